#include "avionics/tables/tables_run.h"

#include "avionics/tables/steptiming.h"
#include "compliance/services/testrun.h"
#include "core/conversions.h"
#include "core/listwords.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "link/runerrors.h"
#include "core/roundhalfeven.h"
#include "core/scopedflag.h"
#include "avionics/tables/steptimeline.h"
#include "io/transports.h"
#include "link/waveformtransfer.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QDateTime>
#include <QTimer>
#include <utility>
#include <algorithm>
#include <cmath>

const char* const kMsgNoStepData = "WARNING: No test sequence data is present. Select a test\r\n"
                                   "from the Test Selection Tab first before attempting\r\n"
                                   "to execute. Execution process will be aborted.";
const char* const kMsgRelayOpen = "WARNING: Output relay is not closed. Running this test \r\n"
                                  "will cause the output relay to close and power will\r\n"
                                  "be applied to the EUT. Do you wish to continue?";
const char* const kMsgSourceNotResponding = "Source not responding, test aborted.";
const char* const kMsgTestInProgressOff = "WARNING: Test is in progress. Opening output relay\r\n"
                                          "will cause test to be aborted.\r\n"
                                          "Do you wish to proceed anyway?";
const char* const kStatusUserAborted = "User aborted.";
const char* const kStatusTestCompleted = "Test Completed.";
const char* const kStatusTransientCompleted = "Transient execution completed.";
const char* const kResultUserAbort = "User Abort";
const char* const kMsgExecutionStepAborted = "Execution step aborted.";

QString StepsAbortedBySourceText(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList ranges;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        ranges << (j == i ? QString::number(rows[i]) : QStringLiteral("%1 to %2").arg(rows[i]).arg(rows[j]));
        i = j + 1;
    }
    if (ranges.isEmpty()) return QStringLiteral("Test incomplete: steps were aborted by the source.");
    const QString named = AndJoined(ranges);
    const bool one = rows.size() == 1;
    return QStringLiteral("Test incomplete: ") + (one ? QStringLiteral("step ") : QStringLiteral("steps ")) + named
           + (one ? QStringLiteral(" was") : QStringLiteral(" were")) + QStringLiteral(" aborted by the source.");
}

TablesRunEndTexts TablesRunEndTextsFor(const RunEnd& end, bool ran, const std::vector<int>& abortedRows)
{
    TablesRunEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed:
        if (!ran) {
            texts.end = TableRun::RunEnd::Refused;
        } else if (abortedRows.empty()) {
            texts.end = TableRun::RunEnd::Completed;
            texts.status = QLatin1String(kStatusTestCompleted);
        } else {
            texts.end = TableRun::RunEnd::StepsAborted;
            texts.status = texts.result = StepsAbortedBySourceText(abortedRows);
        }
        break;
    case RunEnd::Kind::Stopped:
        texts.end = ran ? TableRun::RunEnd::UserAbort : TableRun::RunEnd::Refused;
        if (end.outputOpened) {
            texts.status = QLatin1String(kRunStoppedOutputOpenedText);
            if (ran) texts.result = QLatin1String(kRunStoppedOutputOpenedResult);
        }
        break;
    case RunEnd::Kind::Refused:
        texts.end = TableRun::RunEnd::SourceError;
        texts.status = texts.result = SourceErrorEndText(end.read);
        break;
    case RunEnd::Kind::LinkLost:
    case RunEnd::Kind::Failed: {
        // Lost at the queue's read before the relay, the run never went out: it has no result of its own.
        const bool lost = end.kind == RunEnd::Kind::LinkLost;
        texts.end = TableRun::RunEnd::SourceLost;
        texts.status = lost ? LostRunStatus(end) : end.failure;
        if (ran) texts.result = lost ? LostRunResult(end) : end.failure;
        break;
    }
    }
    return texts;
}

namespace {


bool Dc() { return gOutputMode == ModeDc; }
bool Adv() { return gOption[OptAdv] == 1; }

template <typename T> T At(const std::vector<T>& a, int32_t i) { return i >= 0 && size_t(i) < a.size() ? a[size_t(i)] : T{}; }

// The first row whose value in one of `columns` fails `bad` (read as the run reads it; a cell that is
// no number counts 0); 0 when none.
int32_t FirstRow(const GridTable& table, const QList<int>& columns, const std::function<bool(float)>& bad)
{
    for (int r = 1; r <= table.Rows(); ++r)
        for (int c : columns)
            if (c > 0 && bad(StepCellNumber(table.Cell(r, c)).value_or(0.0f))) return r;
    return 0;
}

// A Wave cell as "list:func" takes it: empty and "sine" are the sine; anything else goes as it stands,
// which the run allows only for a catalogue name (FindStepCellProblem).
QString FuncText(const QString& cell)
{
    const QString name = cell.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("sine"), Qt::CaseInsensitive) == 0) return QStringLiteral("sin");
    return name;
}

// The step cells as the run reads them. Each notes the first cell (by row, then column) that is not what
// its column takes; such a cell reads as if it were empty, and the run sends nothing of its points.
class StepCells {
public:
    StepCells(const GridTable& table, std::optional<StepCellProblem>* problem) : mTable(table), mProblem(problem) {}

    // A number: `empty` for an empty cell.
    float Number(int r, int c, float empty)
    {
        const QString text = mTable.Cell(r, c);
        if (text.trimmed().isEmpty()) return empty;
        if (const std::optional<float> value = StepCellNumber(text)) return *value;
        Note(r, c, StepCellTakes::Number, QStringLiteral("column %1").arg(c));
        return empty;
    }
    // A slew: "max" for "MAX" in any letter case, else the number formatted "####0.0000" (an empty cell 0);
    // noted only when `checked` (a slew the commands carry).
    QString Slew(int r, int c, bool checked = true)
    {
        const QString text = mTable.Cell(r, c);
        if (text.trimmed().compare(QLatin1String("max"), Qt::CaseInsensitive) == 0) return QStringLiteral("max");
        float value = 0;
        if (!text.trimmed().isEmpty()) {
            if (const std::optional<float> number = StepCellNumber(text)) value = *number;
            else if (checked) Note(r, c, StepCellTakes::NumberOrMax, QStringLiteral("column %1").arg(c));
        }
        return FormatNumber(value, QStringLiteral("####0.0000"));
    }
    // A loop count: 1 for an empty cell, else the whole number, at least 1.
    int32_t Loop(int r, int c) { return std::max(1, RoundHalfEven(Number(r, c, 1.0f))); }
    // A Wave cell as "list:func" takes it: empty and "sine" are the sine; a catalogue name goes as it stands.
    QString Func(int r, int c, int phase, bool checked)
    {
        const QString name = FuncText(mTable.Cell(r, c));
        if (checked && name != QLatin1String("sin") && !IsCatalogName(name))
            Note(r, c, StepCellTakes::WaveformName, QStringLiteral("Wave_%1").arg(QChar(u'A' + phase)));
        return name;
    }
    // A phase angle formatted "##0.0##", `fallback` for an empty cell or a missing column.
    QString Angle(int r, int c, const char* fallback, bool checked)
    {
        const QString text = mTable.Cell(r, c);
        if (c <= 0 || text.trimmed().isEmpty()) return QLatin1String(fallback);
        if (const std::optional<float> value = StepCellNumber(text)) return FormatNumber(*value, QStringLiteral("##0.0##"));
        if (checked) Note(r, c, StepCellTakes::Number, QStringLiteral("column %1").arg(c));
        return QLatin1String(fallback);
    }
    // A cell the run reads only for a choice it makes (the Link of a group's first row): noted when its
    // text is no number.
    void Check(int r, int c)
    {
        if (c > 0) (void)Number(r, c, 0.0f);
    }

private:
    void Note(int r, int c, StepCellTakes takes, const QString& untitled)
    {
        if (!mProblem) return;
        if (*mProblem && std::pair((*mProblem)->row, (*mProblem)->col) <= std::pair(r, c)) return;
        const QString title = mTable.titles.value(c).trimmed();
        *mProblem = StepCellProblem{r, c, title.isEmpty() ? untitled : title, mTable.Cell(r, c), takes};
    }

    const GridTable& mTable;
    std::optional<StepCellProblem>* mProblem;
};

// Grows every point array to hold index `point` (steps of 20 entries, at least 21).
void Room(RunTimeline& t, int32_t point)
{
    size_t size = std::max<size_t>(t.pointDwell.size(), 21);
    while (size <= size_t(point)) size += 20;
    t.pointDwell.resize(size, 0.0f);
    t.pointLoop.resize(size, 0);
    t.pointLink.resize(size, 0);
    t.chunkEndTime.resize(size, 0.0f);
}

QString Joined(const std::vector<ListPoint>& points, int32_t s, int32_t e, const std::function<QString(const ListPoint&, int32_t)>& text)
{
    QStringList out;
    for (int32_t k = s; k <= e; ++k) out << text(points[size_t(k)], k);
    return out.join(QLatin1Char(','));
}

double Now() { return Clock::SecondsOfDay(); }

} // namespace

// ---- Checks.

float RangeMaxVoltage()
{
    if (Dc()) return gVoltRange == 1 ? gVdcHighMax : gVdcLowMax;
    if (gVoltRange == 1) return gVacHighMax;
    if (gVoltRange == 2) return gVacOptMax;
    return gVacLowMax;
}

bool CheckStepVoltages(const GridTable& table, int32_t& row)
{
    QList<int> columns{FindColumn(table, QStringLiteral("Volt_A"))};
    if (gPhaseMode == PhaseThree)
        columns << FindColumn(table, QStringLiteral("Volt_B")) << FindColumn(table, QStringLiteral("Volt_C"));
    const float max = RangeMaxVoltage();
    row = FirstRow(table, columns, [max](float v) { return v > max; });
    return row != 0;
}

bool CheckStepFrequencies(const GridTable& table, int32_t& row)
{
    row = 0;
    if (Dc()) return false;
    const float lo = gFreqMin, hi = gFreqMax;
    row = FirstRow(table, {FindColumn(table, QStringLiteral("Freq"))}, [lo, hi](float f) { return f > hi || f < lo; });
    return row != 0;
}

QString VoltageCheckMessage(int32_t row)
{
    return QStringLiteral("WARNING: One or more test voltages specified on row ") + QString::number(row) + kCrLf
           + QStringLiteral("exceeds selected voltage range maximum. Execution will") + kCrLf
           + QStringLiteral("result in '-222 Data Out Range Error' from power source.") + kCrLf
           + QStringLiteral("Change to higher voltage range if available from main GUI") + kCrLf
           + QStringLiteral("screen. Do you wish to continue anyway?");
}

QString FrequencyCheckMessage(int32_t row)
{
    return QStringLiteral("WARNING: One or more test frequencies specified on row ") + QString::number(row) + kCrLf
           + QStringLiteral("is outside power source frequency range. Execution will") + kCrLf
           + QStringLiteral("result in '-222 Data Out Range Error' from power source.") + kCrLf
           + QStringLiteral("Programmed frequencies must be between ") + FormatDisplay(gFreqMin, QStringLiteral("##0.0"))
           + QStringLiteral(" Hz") + kCrLf + QStringLiteral("and ") + FormatDisplay(gFreqMax, QStringLiteral("##0.0"))
           + QStringLiteral(" Hz. Do you wish to continue anyway?");
}

// ---- Step cells a run reads.

std::optional<StepCellProblem> FindStepCellProblem(const GridTable& table, int first, int last, int phases)
{
    RunTimeline scratch;
    bool hasPhaseColumns = false;
    std::optional<StepCellProblem> problem;
    ReadListPoints(table, std::max(first, 1), std::min(last, table.Rows()), phases,
                   FindColumn(table, QStringLiteral("Trig")), scratch, hasPhaseColumns, &problem);
    return problem;
}

namespace {
const char* StepCellTakesText(StepCellTakes takes)
{
    return takes == StepCellTakes::WaveformName ? "which is not a waveform name."
           : takes == StepCellTakes::NumberOrMax ? "which is neither a number nor MAX."
                                                  : "which is not a number.";
}
} // namespace

QString StepCellProblemMessage(const StepCellProblem& problem)
{
    return QStringLiteral("WARNING: Row ") + QString::number(problem.row) + QStringLiteral(", cell ") + problem.column
           + QStringLiteral(" holds \"") + problem.text + QStringLiteral("\",") + kCrLf
           + QLatin1String(StepCellTakesText(problem.takes)) + QStringLiteral(" Correct the step table") + kCrLf
           + QStringLiteral("first. Execution process will be aborted.");
}

std::optional<StepCellTakes> StepColumnTakes(const GridTable& table, int col)
{
    // By the column's title, as the operator sees it and as the file names it.
    const QString title = table.titles.value(col).trimmed();
    if (col < 1 || title.isEmpty()) return std::nullopt;
    if (title.contains(QLatin1String("Slew"), Qt::CaseInsensitive)) return StepCellTakes::NumberOrMax;
    for (const char* name : {"Freq", "Volt", "Dwell", "Loop", "Link", "Trig", "Phs"})
        if (title.startsWith(QLatin1String(name), Qt::CaseInsensitive)) return StepCellTakes::Number;
    return std::nullopt;
}

std::optional<StepCellProblem> FindUnsavableStepCell(const GridTable& table)
{
    std::vector<std::optional<StepCellTakes>> takes(size_t(table.Cols()) + 1);
    for (int c = 1; c <= table.Cols(); ++c) takes[size_t(c)] = StepColumnTakes(table, c);
    for (int r = 1; r <= table.Rows(); ++r) {
        for (int c = 1; c <= table.Cols(); ++c) {
            if (!takes[size_t(c)]) continue;
            const QString text = table.Cell(r, c).trimmed();
            if (text.isEmpty() || StepCellNumber(text)) continue;
            if (*takes[size_t(c)] == StepCellTakes::NumberOrMax && text.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0)
                continue;
            const QString title = table.titles.value(c).trimmed();
            return StepCellProblem{r, c, title.isEmpty() ? QStringLiteral("column %1").arg(c) : title, table.Cell(r, c),
                                   *takes[size_t(c)]};
        }
    }
    return std::nullopt;
}

QString StepCellNotSavedText(const StepCellProblem& problem)
{
    return QStringLiteral("The test sequence file was not saved: row ") + QString::number(problem.row)
           + QStringLiteral(", cell ") + problem.column + QStringLiteral(" holds \"") + problem.text + QStringLiteral("\", ")
           + QLatin1String(StepCellTakesText(problem.takes)) + QStringLiteral(" Correct the step table first.");
}

// ---- Mode commands.

QStringList SetListModesCommands(int coupled, bool funcModeAlways)
{
    QStringList c;
    c << (Dc() ? QStringLiteral("freq:mode fix;:freq:slew:mode fix;:phase:mode fix")
               : QStringLiteral("freq:mode list;:freq:slew:mode list;:phase:mode list"));
    c << (coupled != 0 ? QStringLiteral("inst:coup all") : QStringLiteral("inst:coup none;:inst:nsel 1"));
    c << QStringLiteral("volt:mode list;:volt:slew:mode list");
    if ((Adv() || funcModeAlways) && !IsHvt()) c << (Dc() ? QStringLiteral("func:mode fix") : QStringLiteral("func:mode list"));
    return c;
}

QStringList ArmListTriggerCommands(float syncPhase, bool trigBot, bool immediate)
{
    QStringList c{QStringLiteral("trig:tran:source imm;:list:step auto"), QStringLiteral("trig:coun all")};
    c << (UsesNewSyntax() ? QStringLiteral("outp:ttlt:mode trig;:outp:ttlt 1") : QStringLiteral("outp:ttlt 1;ttlt:sour bot"));
    c << (trigBot ? QStringLiteral("outp:ttlt:sour bot") : QStringLiteral("outp:ttlt:sour list"));
    if (Dc() || immediate) c << QStringLiteral(":init:cont 0;:trig:sync:sour imm");
    else
        c << QStringLiteral(":init:cont 0;:trig:sync:phas ") + FormatNumber(syncPhase, QStringLiteral("##0.0"))
                 + QStringLiteral(";:trig:sync:sour phas");
    return c;
}

QStringList RestoreFixedModesCommands()
{
    QStringList c;
    if (!Dc()) c << QStringLiteral("freq:mode fix;:freq:slew:mode fix");
    c << QStringLiteral("inst:coup all") << QStringLiteral("volt:mode fix;:volt:slew:mode fix");
    if (Adv() && !Dc() && !IsHvt()) c << QStringLiteral("func:mode fix");
    return c;
}

QStringList ResetListMemoryCommands(const QString& freqMask)
{
    QStringList c{QStringLiteral("inst:coup all"), QStringLiteral("list:volt 0;:list:volt:slew max")};
    if (!Dc()) {
        c << QStringLiteral("list:freq ") + FormatNumber(gFreq, freqMask) + QStringLiteral(";:list:freq:slew max");
        if (!IsHvt()) c << QStringLiteral("list:func sin");
    }
    c << QStringLiteral("list:ttlt 0;:list:rep 0");
    return c;
}

QStringList SteadyStateCommands()
{
    const QString v = QStringLiteral("##0.0");
    auto phaseValue = [&](int p) { return FormatNumber(Dc() ? gPhase[size_t(p)].DcOffset : gPhase[size_t(p)].Voltage, v); };
    const QString freq = QStringLiteral("freq:mode fix;:freq ") + FormatNumber(gFreq, QStringLiteral("##0.00"));
    QStringList c;
    if (Dc()) {
        if (gPhaseMode != PhaseThree) return {QStringLiteral("volt:dc ") + phaseValue(0)};
        c << QStringLiteral("inst:coup none;:inst:nsel 1;:volt:mode fix;:volt:dc ") + phaseValue(0);
        c << QStringLiteral("inst:nsel 2;:volt:mode fix;:volt:dc ") + phaseValue(1);
        c << QStringLiteral("inst:nsel 3;:volt:mode fix;:volt:dc ") + phaseValue(2);
        return c;
    }
    if (gPhaseMode != PhaseThree) {
        c << QStringLiteral("volt:mode fix;:volt:ac ") + phaseValue(0);
        if (Adv()) c << QStringLiteral("func sin");
        c << freq;
        return c;
    }
    const QString func = Adv() ? QStringLiteral(";:func sin") : QString();
    c << QStringLiteral("inst:coup none;:inst:nsel 1;:volt:mode fix;:volt:ac ") + phaseValue(0) + func;
    c << QStringLiteral("inst:nsel 2;:volt:mode fix;:volt:ac ") + phaseValue(1) + func;
    c << QStringLiteral("inst:nsel 3;:volt:mode fix;:volt:ac ") + phaseValue(2) + func;
    c << freq;
    return c;
}

// ---- List points and chunks.

std::vector<ListPoint> ReadListPoints(const GridTable& table, int first, int last, int phases, int trigColumn,
                                      RunTimeline& timeline, bool& hasPhaseColumns, std::optional<StepCellProblem>* problem)
{
    const int colB = FindColumn(table, QStringLiteral("PhsB"));
    const int colC = FindColumn(table, QStringLiteral("PhsC"));
    hasPhaseColumns = colB > 0 || colC > 0;
    timeline.pointDwell.assign(21, 0.0f);
    timeline.pointLoop.assign(21, 0);
    timeline.pointLink.assign(21, 0);
    timeline.chunkEndTime.assign(21, 0.0f);
    timeline.runFirstRow = first;

    // What the chunk commands carry: no frequency slew, waveform or phase angle in DC, no waveform on an
    // "HVT" source (the frequency stays: its correction factor applies in every mode).
    const bool funcSent = !Dc() && !IsHvt();
    const bool phaseSent = !Dc();
    const int linkCol = FindColumn(table, QStringLiteral("Link"));
    StepCells cells(table, problem);
    std::vector<ListPoint> points;
    int row = first;
    while (row <= last) {
        cells.Check(row, linkCol);
        const int end = std::max(row, LinkedRangeEnd(table, row));
        const int32_t loop = cells.Loop(row, 13);
        for (int r = row; r <= end; ++r) {
            const int32_t k = int32_t(points.size());
            Room(timeline, k);
            ListPoint p;
            timeline.pointLink[size_t(k)] = r == row ? end - row : 0;
            timeline.pointLoop[size_t(k)] = r == row ? loop : 1;
            p.freq = FormatNumber(cells.Number(r, 1, 0.0f), QStringLiteral("##0.0"));
            p.freqSlew = cells.Slew(r, 2, !Dc());
            for (int ph = 0; ph < phases; ++ph) {
                const int base = 3 * (ph + 1);
                p.volt[size_t(ph)] = FormatNumber(cells.Number(r, base, 0.0f), QStringLiteral("##0.0"));
                p.voltSlew[size_t(ph)] = cells.Slew(r, base + 1);
                p.func[size_t(ph)] = cells.Func(r, base + 2, ph, funcSent);
                if (hasPhaseColumns)
                    p.phase[size_t(ph)] = ph == 0 ? QStringLiteral("0.0")
                                          : ph == 1 ? cells.Angle(r, colB, "240.0", phaseSent)
                                                    : cells.Angle(r, colC, "120.0", phaseSent);
            }
            timeline.pointDwell[size_t(k)] = cells.Number(r, 12, 0.0f);
            // The trigger output: on only for the number 1, whatever else the cell holds.
            if (trigColumn > 0)
                p.trig = StepCellNumber(table.Cell(r, trigColumn)) == 1.0f ? QStringLiteral("1") : QStringLiteral("0");
            points.push_back(p);
        }
        row = end + 1;
    }
    return points;
}

int32_t ChunkEnd(const RunTimeline& t, int32_t start, int32_t lastPoint, bool& alone)
{
    const int32_t window = std::min(start + 19, lastPoint);
    int32_t e = StepRunEnd(start, window, t.pointDwell, t.pointLink, t.pointLoop, alone);
    if (e >= start) return e;
    // The chunk would begin at a point without positive dwell: that point (or its linked group) alone.
    alone = false;
    if (At(t.pointLink, start) > 0) {
        alone = true;
        return std::min(lastPoint, start + At(t.pointLink, start));
    }
    if (At(t.pointLoop, start) >= 100) alone = true;
    return start;
}

void PlanTimeline(RunTimeline& t, int32_t lastPoint)
{
    int32_t s = 0;
    float time = 0;
    while (s <= lastPoint) {
        bool alone = false;
        const int32_t e = ChunkEnd(t, s, lastPoint, alone);
        for (int32_t k = s; k <= e; ++k) time += At(t.pointDwell, k) * float(alone ? At(t.pointLoop, s) : At(t.pointLoop, k));
        t.chunkEndTime[size_t(s)] = time;
        s = e + 1;
    }
}

float HfCorrectionFactor(const QString& freqText, int phase)
{
    const double f = LeadingNumber(freqText);   // the point's text: written with a point
    const auto& c = gHFVoltCorr;
    if (f > 700) return c[3][size_t(phase)];
    if (f > 600) return c[2][size_t(phase)];
    if (f > 500) return c[1][size_t(phase)];
    return 1.0f;
}

QStringList ChunkCommands(const std::vector<ListPoint>& points, const RunTimeline& t, int32_t s, int32_t e, bool alone,
                          const ChunkOptions& o)
{
    QStringList c;
    const QString loopS = QString::number(At(t.pointLoop, s));
    if (e == s) c << QStringLiteral("list:count ") + loopS + QStringLiteral(";:list:repeat 0");
    else if (alone)
        c << QStringLiteral("list:count ") + loopS + QStringLiteral(";:list:repeat ")
                 + Joined(points, s, e, [](const ListPoint&, int32_t) { return QStringLiteral("0"); });
    else
        c << QStringLiteral("list:count 1;:list:repeat ")
                 + Joined(points, s, e, [&t](const ListPoint&, int32_t k) { return QString::number(At(t.pointLoop, k) - 1); });
    if (!Dc())
        c << QStringLiteral("list:freq ") + Joined(points, s, e, [](const ListPoint& p, int32_t) { return p.freq; })
                 + QStringLiteral(";:list:freq:slew ") + Joined(points, s, e, [](const ListPoint& p, int32_t) { return p.freqSlew; });
    for (int ph = 0; ph < o.phases; ++ph) {
        const size_t i = size_t(ph);
        c << (ph == 0 ? QStringLiteral("inst:coup none;:inst:nsel 1") : QStringLiteral("inst:nsel %1").arg(ph + 1));
        auto corrected = [ph](const ListPoint& p, const QString& text) {
            if (text == QLatin1String("max")) return text;
            const float value = float(LeadingNumber(text)) * HfCorrectionFactor(p.freq, ph);
            return FormatNumber(value, QStringLiteral("####0.0000"));
        };
        c << QStringLiteral("list:volt ") + Joined(points, s, e, [&](const ListPoint& p, int32_t) { return corrected(p, p.volt[i]); })
                 + QStringLiteral(";:list:volt:slew ")
                 + Joined(points, s, e, [&](const ListPoint& p, int32_t) { return corrected(p, p.voltSlew[i]); });
        if (!Dc() && !IsHvt())
            c << QStringLiteral("list:func ") + Joined(points, s, e, [i](const ListPoint& p, int32_t) { return p.func[i]; });
        if (!Dc() && o.hasPhaseColumns)
            c << QStringLiteral("list:phase ") + Joined(points, s, e, [i](const ListPoint& p, int32_t) { return p.phase[i]; });
    }
    c << QStringLiteral("list:dwell ")
             + Joined(points, s, e, [&t](const ListPoint&, int32_t k) { return FormatNumber(At(t.pointDwell, k), QStringLiteral("###0.0000")); });
    if (o.trigBot) c << QStringLiteral("list:ttlt 0");
    else c << QStringLiteral("list:ttlt ") + Joined(points, s, e, [](const ListPoint& p, int32_t) { return p.trig; });
    return c;
}

// ---- The queue of a handler's commands.

CommandQueue::CommandQueue() = default;

CommandQueue::~CommandQueue() { delete mTimer; }

bool CommandQueue::ExchangeFree() { return !ExchangeInUse(); }

void CommandQueue::Post(Action action)
{
    mActions.push_back(std::move(action));
    Flush();
    if (mActions.empty()) return;
    if (!mTimer) {
        mTimer = new QTimer;
        QObject::connect(mTimer, &QTimer::timeout, [this] { Flush(); });
    }
    mTimer->start(1);
}

void CommandQueue::Flush()
{
    if (mFlushing) return;
    mFlushing = true;
    while (!mActions.empty() && ExchangeFree()) {
        Action a = std::move(mActions.front());
        mActions.pop_front();
        a();
    }
    mFlushing = false;
    if (mActions.empty() && mTimer) mTimer->stop();
}

// ---- The run.

TableRun::TableRun(RunView& view, ProgressView& progress, TestProgress& display, RunTimeline& timeline)
    : mView(view), mProgress(progress), mDisplay(display), mTimeline(timeline)
{
    // A query of the run the source leaves unanswered ends it in these words (NoReplyText's for no reply).
    mOutcome.SetLostWords([](const QString& cause) { return QStringLiteral("Test aborted: ") + cause + QLatin1Char('.'); });
}

void TableRun::Send(const QString& command) { mOutcome.SendNoCheck(0, command); }

void TableRun::SendAll(const QStringList& commands)
{
    for (const QString& c : commands) Send(c);
}

bool TableRun::Going()
{
    mQueue.Flush();
    return !mAbortRun;
}

bool TableRun::SendWhileRunning(const QStringList& commands)
{
    for (const QString& c : commands) {
        if (!Going()) return false;
        Send(c);
    }
    return Going();
}

void TableRun::NoteLost(const QString& status, const QString& box)
{
    // Once: a run's query that got no reply has its loss in the outcome already, in the run's words.
    if (mLossNoted) return;
    mLossNoted = true;
    mOutcome.LoseLink(status);
    mAbortRun = true;   // every loop of the run ends at its next look
    Send(QStringLiteral("abort"));
    BoxAtEnd(box, vbExclamation);
}

void TableRun::BoxAtEnd(const QString& text, int style)
{
    if (mInStart) mEndBoxes.emplace_back(text, style);
    else ShowEndBox(text, style);
}

void TableRun::ShowEndBox(const QString& text, int style)
{
    const ScopedFlag inBox(mInEndBox);
    MsgBox(text, style, gAppTitle);
}

void TableRun::ShowEndBoxes()
{
    const std::vector<std::pair<QString, int>> boxes = std::exchange(mEndBoxes, {});
    for (const auto& [text, style] : boxes) ShowEndBox(text, style);
}

bool TableRun::DiscardBeforeFirstCommand()
{
    if (mDiscarded) return true;
    mDiscarded = true;
    // What the queue holds before the run's first command is not the run's; a read left unanswered ends
    // the run.
    const RunErrors before = DiscardRunErrors();
    mQueue.Flush();
    if (!before.IsLost()) return true;
    NoteLost(ErrorCheckEndText(before.text));
    return false;
}

RunErrors TableRun::ReadErrors()
{
    const RunErrors read = mOutcome.ReadErrors();
    mQueue.Flush();
    if (read.IsLost()) NoteLost(ErrorCheckEndText(read.text));
    return read;
}

RunErrors TableRun::WaitIdle(bool abortFirst, const bool& abort)
{
    // A reply the source left out, or a trigger system still busy at the wait's bound, ends the run.
    if (mOutcome.LinkLost()) return {};
    const TrigStateWait wait = WaitForTrigState(abort, QStringLiteral("IDLE"), abortFirst, [this] { mQueue.Flush(); }, &mOutcome);
    const QString failure = TrigStateWaitEndText(wait, QStringLiteral("IDLE"));
    if (!failure.isEmpty()) {
        // A trigger system still busy at the bound is a failure, not a lost source; the run stops all the same.
        if (wait.end == TrigStateEnd::TimedOut) mOutcome.Fail(failure);
        NoteLost(failure);
        return {};
    }
    return wait.errors;
}

void TableRun::WaitIdleOrEnd(const bool& abort)
{
    // Errors read here belong to no chunk: a list set-up the source refused, or an error it queued while a
    // list ran. The run would otherwise go on (or end) as if all went well.
    const RunErrors errors = WaitIdle(true, abort);
    if (errors.IsRefused()) NoteSourceError(errors);
}

void TableRun::NoteSourceError(const RunErrors& errors)
{
    if (mOutcome.Ended()) return;
    mOutcome.TakeEndsRun(errors);
    mAbortRun = true;   // every loop of the run ends at its next look
    BoxAtEnd(QStringLiteral("Source Error: ") + kCrLf + errors.text + kCrLf + QStringLiteral("Test aborted."), vbCritical);
}

void TableRun::AbortRefusedChunk(const QString& errors, int32_t s, int32_t e)
{
    // The chunk is stopped before the box waits for the operator: a list the source took only in part does
    // not run on meanwhile.
    Send(QStringLiteral("abort"));
    for (int32_t k = s; k <= e; ++k) mAbortedRows.push_back(mTimeline.runFirstRow + int(k));
    // A run asked to stop meanwhile goes on to its restore: its box comes after that.
    const QString box = errors + kCrLf + QLatin1String(kMsgExecutionStepAborted);
    if (mAbortRun) BoxAtEnd(box, vbCritical);
    else MsgBox(box, vbCritical, gAppTitle);
}

bool TableRun::CheckBeforeRun(const GridTable& table)
{
    if (table.Cols() == 1) {
        MsgBox(QLatin1String(kMsgNoStepData), vbInformation, gAppTitle);
        return false;
    }
    if (gOutputOn == 0) {
        // A stop while the question was open (the program's end) is its answer.
        if (MsgBox(QLatin1String(kMsgRelayOpen), vbOKCancel | vbExclamation, gAppTitle) != vbOK || mAbortRun) return false;
        if (!DiscardBeforeFirstCommand()) return false;
        // The window's On sends the relay's command.
        mView.RelayOn();
    }
    if (mView.ClearAcquiredAtRelay()) mView.ClearEutAcquired();
    int32_t row = 0;
    if (CheckStepVoltages(table, row)
        && MsgBox(VoltageCheckMessage(row), vbYesNo | vbExclamation | vbDefaultButton2, gAppTitle) != vbYes)
        return false;
    if (CheckStepFrequencies(table, row)
        && MsgBox(FrequencyCheckMessage(row), vbYesNo | vbExclamation | vbDefaultButton2, gAppTitle) != vbYes)
        return false;
    return !mAbortRun;
}

void TableRun::RunTest()
{
    if (mInStart) return;   // one run at a time
    const GridTable table = mView.StepTable();
    const bool allSteps = mProgress.Execution() == ExecutionControl::AllSteps;
    const int first = allSteps ? 1 : std::max(1, mView.StepGridActiveRow());
    const int last = allSteps ? table.Rows() : LinkedRangeEnd(table, first);
    // Every cell the run's lists carry is read as ExecuteSteps reads it: one that is not what its column
    // takes (a Wave cell that is no waveform name, a number cell that is no number) stops the run before
    // anything is sent.
    if (const std::optional<StepCellProblem> problem = FindStepCellProblem(table, first, last, gPhaseMode != 0 ? 3 : 1)) {
        mLastEnd = RunEnd::Refused;
        MsgBox(StepCellProblemMessage(*problem), vbExclamation, gAppTitle);
        return;
    }
    mInStart = true;
    mAbortRun = false;
    mRelayOpened = false;
    mListStarted = false;
    mEndBoxes.clear();
    const auto scope = mOutcome.Begin();
    mLossNoted = false;
    mAbortedRows.clear();
    mLastEnd = RunEnd::Refused;
    mView.SetRunning(true);
    mView.NoteAtStart();
    // The table's total: the caption shows it again at the end, also when a check refuses the run.
    mTotalTestTime = RoundHalfEven(::TotalTestTime(table, 1, table.Rows()));
    bool ran = false;
    bool checked = false;
    mDiscarded = false;
    {
        const ScopedFlag checking(mChecking);
        checked = CheckBeforeRun(table);
    }
    // Stopped while a question of the checks was open (the program's end): nothing of the run goes out.
    const bool stoppedInChecks = mAbortRun;
    if (checked) {
        ran = true;
        if (mView.ClearAcquiredAtRelay())
            mView.ClearMeasuredFrequencies();
        else
            mView.ClearAcquiredData();
        mProgress.SetBarCaption(ProgressBar::Test, ProgressText(QStringLiteral("Complete test: "), 0, mTotalTestTime));
        mProgress.SetBarMax(ProgressBar::Test, std::max(1, mTotalTestTime));
        mView.FillReportRecord();
        mView.EnablePrint();
        mTestRunning = true;
        DiscardBeforeFirstCommand();
        if (Going()) WaitIdleOrEnd(mAbortRun);
        // Once Abort is pressed (or the source is lost) no further mode, trigger or list command goes out.
        if (SendWhileRunning(SetListModesCommands(gPhaseMode, mView.ListFuncModeWithoutAdv()))
            && SendWhileRunning(ArmListTriggerCommands(0.0f, mView.TrigBot(), mView.ListTriggerImmediate()))) {
            mTimeline.shownStepRow = 0;
            if (allSteps) {
                mProgress.SetStatusText(QStringLiteral("Setting up test step(s)"));
                ExecuteSteps(1, table.Rows(), gPhaseMode);
                if (table.Rows() > 1) mView.SelectStepGridRow(table.Rows());
            } else {
                mProgress.SetStatusText(first == last ? QStringLiteral("Executing test step %1").arg(first)
                                                      : QStringLiteral("Executing test steps %1 through %2").arg(first).arg(last));
                ExecuteSteps(first, last, gPhaseMode);
                if (last < table.Rows()) mView.SelectStepGridRow(last + 1);
            }
        }
        mQueue.Flush();
        if (mAbortRun && !mOutcome.Ended()) mProgress.SetStatusText(QLatin1String(kStatusUserAborted));
        // A lost source, or one whose errors ended the run, gets the steady state back as an Abort would give
        // it, without asking it anything.
        if (mOutcome.Ended() && mView.ReturnSteady()) SendAll(SteadyStateCommands());
        SendAll(RestoreFixedModesCommands());
        // A connection that closed under the restore leaves the source in the list modes (the other end's
        // close reaches the interface's state through the event queue).
        DoEvents();
        if (!mOutcome.LinkLost() && SourceConnectionClosed()) {
            mOutcome.LoseLink(QStringLiteral("Test ended: ") + ConnectionClosedText() + QLatin1Char('.'));
            mAbortRun = true;
        }
    }
    // The run's end: an Abort (or a close) that ended nothing else is the operator's stop.
    if (mAbortRun) mOutcome.Stop();
    const ::RunEnd end = mOutcome.TheEnd();
    const TablesRunEndTexts texts = TablesRunEndTextsFor(end, ran, mAbortedRows);
    mLastEnd = texts.end;
    if (mLastEnd == RunEnd::Completed || mLastEnd == RunEnd::StepsAborted) {
        if (!texts.result.isEmpty()) mView.SetReportResult(texts.result);
        // An acquisition that failed has said so; its text stays.
        std::optional<QString> written = QString();
        if (mView.AutoAcquire() && !IsHvt()) written = mView.AcquireEutData();
        if (written) mProgress.SetStatusText(texts.status + (written->isEmpty() ? QString() : QLatin1Char(' ') + *written));
    } else {
        if (!texts.status.isEmpty()) mProgress.SetStatusText(texts.status);
        if (!texts.result.isEmpty()) mView.SetReportResult(texts.result);
    }
    // The operator opened the relay while the run was set up: it ended before its ":init", nothing started.
    if (ran && mRelayOpened && !mListStarted) mProgress.SetStatusText(QLatin1String(kNotStartedOutputOpenedText));
    std::optional<bool> cutShort;
    if (ran) cutShort = mLastEnd == RunEnd::UserAbort || mLastEnd == RunEnd::SourceLost || mLastEnd == RunEnd::SourceError;
    // The run ended when its end was decided, not after its restore or its boxes.
    EndRun(!stoppedInChecks, cutShort, end.EndedAt());
    // The boxes of the run's stop come once its restore has gone out.
    ShowEndBoxes();
}

void TableRun::EndRun(bool sendEnd, std::optional<bool> cutShort, const QDateTime& ended)
{
    mOutcome.Finish();
    mProgress.SetBarCaption(ProgressBar::Test, ProgressText(QStringLiteral("Complete test: "), 0, mTotalTestTime));
    if (cutShort) mView.StampReportEndTime(*cutShort, ended);
    mView.SetRunning(false);
    mTestRunning = false;
    mInStart = false;
    if (sendEnd) Send(QStringLiteral("OUTP:TTLT:MODE FSTR"));
}

void TableRun::OutputOn()
{
    // The display follows the relay once the command has gone out (after a query in progress).
    mQueue.Post([this] {
        Send(QStringLiteral("outp 1"));
        gOutputOn = 1;
        mView.ShowOutputState();
    });
}

void TableRun::OutputOff()
{
    const bool running = mTestRunning;
    if (running) {
        if (MsgBox(QLatin1String(kMsgTestInProgressOff), vbYesNo | vbQuestion, gAppTitle) != vbYes) return;
        mAbortRun = true;   // the running loop sees it at its next poll
        mRelayOpened = true;
    }
    // The operator's power-off, within one query's time of what is in progress. During a run the list's abort
    // goes with it, back to back; the abort's check and the steady state come after both: the source's error
    // queue never holds the relay's Open. The display follows the relay only once the command has gone out.
    SendWindowsRelayOff(
        running,
        [this, alive = std::weak_ptr<int>(mAlive)] {
            if (!alive.expired()) mView.ShowOutputState();
        },
        [this, alive = std::weak_ptr<int>(mAlive)](const QString& text) {
            if (!alive.expired()) mProgress.SetStatusText(text);
        });
    if (running) mQueue.Post([this] { RevertToSteadyState(true); });
}

void TableRun::Abort()
{
    mAbortRun = true;   // the running loop sees it at its next poll
    const bool running = mTestRunning;
    mQueue.Post([this, running] {
        if (running) {
            mView.SetReportResult(QLatin1String(kResultUserAbort));
            mView.SetAbortEnabled(false);
        }
        RevertToSteadyState();
        if (running && mTestRunning) mView.SetAbortEnabled(true);
        Send(QStringLiteral("OUTP:TTLT:MODE FSTR"));
    });
}

void TableRun::RevertToSteadyState(bool abortSent)
{
    if (!abortSent) Send(QStringLiteral("abort"));
    DoEvents();
    Delay(200);
    const QString errors = GetSourceErrors();
    const QString text = errors.isEmpty() ? QString() : QStringLiteral("Source Error: ") + kCrLf + errors;
    if (!text.isEmpty()) mProgress.SetStatusText(text);
    if (mView.ReturnSteady()) SendAll(SteadyStateCommands());
    // The box comes once the steady state has gone out (during a run, once the run has restored).
    if (!text.isEmpty()) BoxAtEnd(text, vbExclamation);
}

void TableRun::ResetListMemory(const QString& freqMask)
{
    SendAll(ResetListMemoryCommands(freqMask));
    const QString errors = GetSourceErrors();
    if (!errors.isEmpty()) MsgBox(errors, vbExclamation, gAppTitle);
}

bool TableRun::WaitForChunk(int32_t s, double executionStart, float finishedEnd)
{
    const bool connected = SourceConnected();
    const double planned = double(At(mTimeline.chunkEndTime, s)) - double(finishedEnd);
    double lastReply = Now();
    for (;;) {
        const qint64 roundStart = Clock::NowMs();
        DoEvents();
        if (!Going()) return !mOutcome.LinkLost();
        StateReply state;
        if (connected) {
            state = mOutcome.Ask(0, QStringLiteral("trig:stat?"), 2).State();
            mQueue.Flush();
        }
        const double now = Now();
        const float inChunk = ElapsedSeconds(float(now), float(executionStart));
        mTimeline.runElapsed = inChunk + finishedEnd;
        if (!Going()) return !mOutcome.LinkLost();
        if (connected) {
            if (state.StartsWith(QStringLiteral("IDLE"))) return true;
            if (!state.NothingCame()) lastReply = now;
            // A poll the source left unanswered loses the run its source (the run's query, in its words); the
            // box says the source is not responding, or names the closed connection.
            if (mOutcome.LinkLost()) {
                NoteLost(mOutcome.LinkFailure(),
                         SourceConnectionClosed() ? mOutcome.LinkFailure() : QLatin1String(kMsgSourceNotResponding));
                return false;
            }
            const bool silent = ElapsedSeconds(float(now), float(lastReply)) > kSilentSourceSeconds;
            const bool overrun = inChunk > 2.0 * planned + kOverrunSeconds;
            if (silent || overrun) {
                NoteLost(silent ? NoReplyText(QStringLiteral("trig:stat?")) : QLatin1String(kMsgSourceNotResponding),
                         QLatin1String(kMsgSourceNotResponding));
                return false;
            }
        } else if (mTimeline.runElapsed > At(mTimeline.chunkEndTime, s)) {
            return true;
        } else {
            // Sleeps until the chunk's end or an abort (the click wakes the wait); meanwhile each progress
            // tick brings the running point up to date itself.
            const double leftMs = (double(At(mTimeline.chunkEndTime, s)) - double(mTimeline.runElapsed)) * 1000.0;
            mDisplay.SetTickRefresh([this, executionStart, finishedEnd] {
                mTimeline.runElapsed = ElapsedSeconds(float(Now()), float(executionStart)) + finishedEnd;
            });
            WaitUntil([this] { return mAbortRun; }, std::max(leftMs + 1.0, 1.0));
            mDisplay.SetTickRefresh({});
        }
        // The next round no sooner than the poll interval after this one began (an Abort ends the pause).
        const double rest = kStatusPollMs - double(Clock::NowMs() - roundStart);
        if (rest > 0) WaitUntil([this] { return mAbortRun; }, rest);
    }
}

void TableRun::ExecuteSteps(int first, int last, int threePhase)
{
    RunTimeline& t = mTimeline;
    mDisplay.StopTimer();
    WaitIdleOrEnd(mAbortRun);
    if (!Going()) return;   // stopped while the run was set up (or its set-up refused): nothing of the list goes out

    ChunkOptions options;
    options.phases = threePhase != 0 ? 3 : 1;
    options.trigBot = mView.TrigBot();
    const GridTable table = mView.StepTable();
    int trigColumn = FindColumn(table, QStringLiteral("Trig"));
    const std::vector<ListPoint> points = ReadListPoints(table, first, last, options.phases, trigColumn, t, options.hasPhaseColumns);
    const int32_t lastPoint = int32_t(points.size()) - 1;
    PlanTimeline(t, lastPoint);

    auto resetBars = [&] {
        t.runTotal = float(::TotalTestTime(table, first, last));
        t.runSeconds = std::max(1, RoundHalfEven(t.runTotal));
        for (ProgressBar bar : {ProgressBar::Test, ProgressBar::Step}) {
            mProgress.SetBarMax(bar, t.runSeconds);
            mProgress.SetBarValue(bar, 0);
        }
        mProgress.SetBarCaption(ProgressBar::Test, ProgressText(QStringLiteral("Complete test: "), 0, t.runSeconds));
        mProgress.SetBarCaption(ProgressBar::Step, ProgressText(QStringLiteral("Active step: "), 0, t.runSeconds));
    };
    resetBars();

    do {
        t.chunkStart = 0;
        t.chunkEnd = 0;
        t.shownStepRow = -1;
        double downloadTime = 0;
        WaitIdleOrEnd(mAbortRun);
        double executionStart = Now();
        float finishedEnd = 0;
        t.runElapsed = 0;
        mDisplay.StartTimer();
        while (t.chunkStart <= lastPoint && Going()) {
            const double chunkTop = Now();
            const int32_t s = t.chunkStart;
            bool alone = false;
            const int32_t e = ChunkEnd(t, s, lastPoint, alone);
            t.chunkEnd = e;
            // Stopped while the chunk goes out, or before it starts: no ":init".
            if (!SendWhileRunning(ChunkCommands(points, t, s, e, alone, options))) {
                mDisplay.StopTimer();
                return;
            }
            // The wait reads the errors of the chunk's list commands: they are the chunk's, shown with the
            // check after ":init".
            const RunErrors waited = WaitIdle(false, mAbortRun);
            if (!Going()) {
                if (waited.IsRefused()) NoteSourceError(waited);
                mDisplay.StopTimer();
                return;
            }
            Send(QStringLiteral(":init"));
            mListStarted = true;
            executionStart = Now();
            RunErrors errors = waited;
            errors += ReadErrors();
            if (errors.IsLost()) break;
            if (errors.IsRefused()) AbortRefusedChunk(errors.text, s, e);
            if (!WaitForChunk(s, executionStart, finishedEnd)) break;
            finishedEnd = At(t.chunkEndTime, s);
            downloadTime += std::fabs(double(ElapsedSeconds(float(executionStart), float(chunkTop))));
            t.runTotal = float(downloadTime + t.runSeconds);
            mProgress.SetBarMax(ProgressBar::Test, RoundHalfEven(t.runTotal));
            t.chunkStart = e + 1;
        }
        mDisplay.StopTimer();
        resetBars();
    } while (Going() && mProgress.Execution() == ExecutionControl::LoopOnStep);

    mDisplay.StopTimer();
    // A source that stopped answering (or whose errors ended the run) gets no completion text and no further
    // question.
    if (mOutcome.Ended()) return;
    const bool never = false;
    WaitIdleOrEnd(never);
    mQueue.Flush();
    // Nor does a trigger system that did not get idle or reported errors at the end, nor a run in which the
    // source refused chunks.
    if (!mOutcome.Ended() && mAbortedRows.empty())
        mProgress.SetStatusText(QLatin1String(kStatusTransientCompleted));
}
