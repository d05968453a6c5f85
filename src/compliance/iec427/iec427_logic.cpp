#include "compliance/iec427/iec427_logic.h"

#include "compliance/services/testrun.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "io/exchange.h"
#include "shell/stringtable.h"
#include "measure/wave_logic.h"

#include <QChar>
#include <algorithm>
#include <cmath>

namespace {

// A number of a box or a cell, read as typed.
bool Number(const QString& text, float& value) { return TryParseSingle(text.trimmed(), value); }

// A number of a setup file: written as its box showed it, in the locale of the machine that wrote it, so
// with either decimal character (at most one, no grouping), whatever the locale that reads it.
bool SetupFileNumber(const QString& text, float& value)
{
    double v = 0;
    value = 0;
    if (!IsPointNumber(CommaToPoint(text), &v) || !std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
    value = float(v);
    return true;
}

// A whole-number box: the number rounded half to even into a 16-bit integer; false on overflow.
bool WholeNumber(const QString& text, int16_t& out)
{
    float v = 0;
    TryParseSingle(text.trimmed(), v);
    const double r = std::nearbyint(double(v));   // half to even in the default rounding mode
    if (r < -32768.0 || r > 32767.0) return false;
    out = int16_t(r);
    return true;
}


} // namespace

// ---- Run parameters --------------------------------------------------------------------------------------

Iec427ParameterCheck CheckRunParameters(const Iec427RunInput& in, Iec427RunParameters& params)
{
    Iec427ParameterCheck r;
    params.unom = ToSingle(in.unom.trimmed());
    if (params.unom > in.vacHighMax) {
        r.message = QStringLiteral("Selected nominal voltage exceeds available high voltage range.");
        return r;
    }
    params.fnom = in.fifty ? 50.0f : 60.0f;
    if (params.fnom < in.freqMin || params.fnom > in.freqMax) {
        r.message = QStringLiteral("Selected frequency is out of range.");
        return r;
    }
    const struct {
        const QString* text;
        int16_t* target;
    } boxes[] = {{&in.sequences, &params.sequences}, {&in.seqDelay, &params.seqDelay}, {&in.preTest, &params.preTest}};
    for (const auto& b : boxes) {
        if (!WholeNumber(*b.text, *b.target)) {
            r.error = QStringLiteral("Overflow");
            return r;
        }
        if (b.target == &params.sequences && params.sequences <= 0) {
            r.message = QStringLiteral("Must set at least one test sequence per test number.");
            return r;
        }
        if (b.target == &params.seqDelay && params.seqDelay <= 0) {
            r.message = QStringLiteral("Delay between sequences must be at least ") + QStringLiteral("1") +
                        QStringLiteral(" mins.");
            return r;
        }
        if (b.target == &params.preTest && params.preTest < 0) {
            r.message = QStringLiteral("Pre test delay cannot be a negative number.");
            return r;
        }
    }
    r.ok = true;
    return r;
}

std::optional<QString> SequenceBoxCorrection(const QString& text)
{
    float v = 0;
    TryParseSingle(text.trimmed(), v);
    const int n = RoundHalfEven(double(v));
    if (n < 1) return QStringLiteral("1");
    if (n > 3) return QStringLiteral("3");
    return std::nullopt;
}

// ---- Source programming --------------------------------------------------------------------------------

QStringList NominalInitCommands(float unom)
{
    return {QStringLiteral("source:mode ac"), QStringLiteral(":inst:coup all"),
            QStringLiteral("abort;:trig:tran:source imm;:list:step auto"),
            QStringLiteral(":outp:ttlt:sour list;:outp:ttlt 1;:trig:acq:sour imm"),
            QStringLiteral(":volt:ac ") + FormatNumber(unom, QStringLiteral("##0.0"))};
}

bool WithinRegulation(float measured, float unom)
{
    return 0.98 * double(unom) < double(measured) && double(measured) < 1.02 * double(unom);
}

QString RegulationFailureText(float unom, float measured)
{
    return QStringLiteral("Output voltage out of 2% regulation limit.") + kCrLf + QStringLiteral("Expected ") +
           FormatNumber(unom, QStringLiteral("##0.00")) + QStringLiteral("V, found ") +
           FormatNumber(measured, QStringLiteral("##0.00")) + QStringLiteral(" V.");
}

QString RegulationUnreadText(const SourceReading& reply)
{
    return QStringLiteral("The output voltage could not be measured: the source gave no reading (it replied \"") + reply.Quoted() +
           QStringLiteral("\").");
}

QStringList RunSetupCommands(float unom, float fnom, int32_t acqOffset, bool hvtSeries)
{
    QStringList c;
    c << QStringLiteral("inst:coup all") << QStringLiteral("volt:ac ") + FormatNumber(unom, QStringLiteral("##0.0"))
      << QStringLiteral("freq ") + FormatNumber(fnom, QStringLiteral("#0.0")) << QStringLiteral("freq:mode fix");
    if (!hvtSeries) c << QStringLiteral("func:mode fix");
    c << QStringLiteral("list:volt:slew max");
    if (!hvtSeries) c << QStringLiteral("list:ttlt 1,0");
    c << QStringLiteral("list:rep 0") << QStringLiteral("list:count 1");
    if (!hvtSeries) c << QStringLiteral("list:func sine");
    c << QStringLiteral("sens:swe:offs ") + QString::number(acqOffset)
      << QStringLiteral(":OUTP:TTLT:SOUR LIST;:OUTP:TTLT 1;:TRIG:ACQ:SOUR ttlt");
    return c;
}

QStringList RunClosingCommands()
{
    return {QStringLiteral("inst:coup all"), QStringLiteral("volt:mode fix"), QStringLiteral("volt:slew:mode fix")};
}

QString StandardAnglesCommand() { return QStringLiteral("inst:nsel 2;:phase 120;:inst:nsel 3;:phase 240"); }

// ---- One test number ---------------------------------------------------------------------------------------

std::optional<Iec427TestLevels> ReadTestLevels(const std::array<std::array<QString, 3>, 3>& rows)
{
    Iec427TestLevels t;
    std::array<float, 3> dwell{};
    for (size_t n = 0; n < 3; ++n) {
        float angle = 0;
        if (!Number(rows[n][0], t.levels[n]) || !Number(rows[n][1], angle) || !Number(rows[n][2], dwell[n]))
            return std::nullopt;
        const double a = std::nearbyint(double(angle));
        if (a < -32768.0 || a > 32767.0) return std::nullopt;
        t.angles[n] = int16_t(a);
    }
    if (dwell[0] != dwell[1] || dwell[0] != dwell[2]) return std::nullopt;
    t.dwell = dwell[0];
    return t;
}

QString LevelColumnTitle(int col)
{
    static const char* const kTitles[] = {"Test #", "Output", "% of Unom", "Angle °", "Ku2", "Time (s)"};
    return col >= 1 && col <= kLevelCols ? QString::fromUtf8(kTitles[col - 1]) : QString();
}

QString LevelCellProblem(const Iec427LevelCells& cells, const std::array<bool, 3>& runs)
{
    for (size_t test = 0; test < 3; ++test) {
        if (!runs[test]) continue;
        for (size_t k = 0; k < 3; ++k) {
            const size_t row = 3 * test + k;
            for (int col : {3, 4, 6}) {
                const QString& text = cells[row][size_t(col - 1)];
                float value = 0;
                if (Number(text, value)) continue;
                const QString what = text.trimmed().isEmpty() ? QStringLiteral("is empty")
                                                               : QStringLiteral("holds \"%1\", which is not a number").arg(text);
                return QStringLiteral("Step %1, column \"%2\" %3.").arg(row + 1).arg(LevelColumnTitle(col), what) + kCrLf
                       + QStringLiteral("Test execution will be aborted.");
            }
        }
    }
    return {};
}

QString RotationName(int rotation)
{
    static const char* const kNames[] = {"L1 L2 L3", "L2 L3 L1", "L3 L1 L2"};
    return QLatin1String(kNames[std::clamp(rotation, 0, 2)]);
}

int RotationRow(int rotation, int phase) { return (phase + rotation) % 3; }

QStringList ApplicationListCommands(const Iec427TestLevels& test, float unom, int rotation)
{
    QStringList c{QStringLiteral("inst:coup none")};
    const QString nominal = FormatNumber(unom, QStringLiteral("##0.0"));
    for (int p = 0; p < 3; ++p) {
        const float u = test.levels[size_t(RotationRow(rotation, p))] / 100.0f * unom;
        c << QStringLiteral("inst:nsel %1;:volt:mode list;:volt:slew:mode list").arg(p + 1)
          << QStringLiteral("list:volt ") + FormatNumber(u, QStringLiteral("##0.0")) + QLatin1Char(',') + nominal;
    }
    return c;
}

QString DwellCommand(float dwell)
{
    return QStringLiteral("list:dwell ") + FormatNumber(dwell, QStringLiteral("###0.000")) + QStringLiteral(",0.001");
}

QString TestAnglesCommand(const Iec427TestLevels& test)
{
    return QStringLiteral("inst:nsel 2;:phase ") + FormatNumber(float(test.angles[1]), QStringLiteral("#0.0")) +
           QStringLiteral(";:inst:nsel 3;:phase ") + FormatNumber(float(test.angles[2]), QStringLiteral("#0.0"));
}

QString ApplicationStatus(int test, int sequence, int sequences, int rotation, float dwell)
{
    return QStringLiteral("Test # %1, Sequence run %2 out of %3, Phase rotation = ").arg(test).arg(sequence).arg(sequences) +
           RotationName(rotation) + QStringLiteral(", Time = ") + QString::number(double(dwell)) +
           QStringLiteral(" secs...");
}

QString CaptureFileName(int test, int sequence, int rotation)
{
    return QStringLiteral("W427_%1%2%3.wfd").arg(test).arg(sequence).arg(rotation);
}

QString CaptureListItem(int test, int sequence, int rotation)
{
    static const char kLetters[] = "ABC";
    return QStringLiteral("Test %1, Seq. %2, Phs ").arg(test).arg(sequence) + QLatin1Char(kLetters[std::clamp(rotation, 0, 2)]) +
           QStringLiteral(" -  ") + CaptureFileName(test, sequence, rotation);
}

QString CaptureFileOfItem(const QString& item) { return item.right(12); }

int TestProgressMaximum(int seqDelayMinutes, float dwell, int sequences)
{
    return RoundHalfEven((double(seqDelayMinutes) * 60.0 + double(dwell)) * double(sequences) * 3.0);
}

void Iec427CaptureTally::Take(const std::array<bool, 3>& captured, const QString& file)
{
    ++captures;
    if (captured == std::array<bool, 3>{true, true, true}) return;
    if (incomplete++ == 0) firstIncomplete = file;
    for (size_t p = 0; p < 3; ++p) everyCaptured[p] = everyCaptured[p] && captured[p];
}

QString RunCompletedStatus(const QString& completed, const Iec427CaptureTally& tally)
{
    if (tally.incomplete == 0) return completed;
    return completed + QStringLiteral(". ") + UncapturedPhasesText(tally.everyCaptured) +
           QStringLiteral(" in %1 of %2 captures (%3%4).")
               .arg(tally.incomplete)
               .arg(tally.captures)
               .arg(tally.incomplete > 1 ? QStringLiteral("the first ") : QString(), tally.firstIncomplete);
}

// ---- Capture ------------------------------------------------------------------------------------------------

std::vector<float> SimulatePhaseWaveform(const Iec427Synthesis& in, int rotation, int phase)
{
    const int last = std::clamp(in.lastIndex, 0, kPhaseSamplesMax - 1);
    const int n = last + 1;
    const double interval = in.interval > 0 ? double(in.interval) : double(in.fallbackInterval);
    const double cycles = double(n) * double(in.fnom) * interval / 1000000.0;
    const int pre = std::min(RoundHalfEven(std::abs(double(in.offsetMs)) * 1000.0 / interval), last);
    const int o = rotation < 0 ? 0 : std::clamp(rotation, 0, 2);
    const int p = std::clamp(phase, 0, 2);
    const double twoPi = 8.0 * std::atan(1.0);
    const double shift = in.fnom == 60.0f ? 60.0 : 0.0;
    const double phi0 = (double(in.programmed[size_t(o)]) + double(in.programmed[size_t(p)]) - shift) * twoPi / 360.0;
    const double phi1 = (double(in.angles[size_t(p)]) + double(in.programmed[size_t(o)]) - shift) * twoPi / 360.0;
    const double peak = std::sqrt(2.0) * double(in.unom);
    const double level = rotation < 0 ? 1.0 : double(in.levels[size_t((o + p) % 3)]) / 100.0;
    std::vector<float> out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double x = twoPi * cycles * double(k) / double(n);
        out[size_t(k)] = float(k < pre ? peak * std::sin(x + phi0) : peak * level * std::sin(x + phi1));
    }
    return out;
}

std::vector<Iec427AxisLabel> ScopeTimeLabels(int points, float interval, int32_t offsetMs, float fallbackInterval)
{
    const double dt = interval > 0 ? double(interval) : double(fallbackInterval);
    std::vector<Iec427AxisLabel> out;
    if (dt <= 0 || points <= 0) return out;
    const int step = std::max(1, RoundHalfEven(8000.0 / dt));
    // The scope's time axis, in the operator's notation.
    out.push_back({0, FormatDisplay(double(offsetMs), QStringLiteral("##0.0"))});
    const int count = RoundHalfEven(double(points) / double(step)) + 1;
    for (int m = 1; m <= count; ++m) {
        const int point = m * step;
        if (point >= points) break;
        out.push_back({point, FormatDisplay(dt * double(point) / 1000.0 + double(offsetMs), QStringLiteral("##0.0"))});
    }
    return out;
}

QString PhaseFetchQuery(bool newSyntax)
{
    return newSyntax ? QStringLiteral("fetc:array:volt? 0,8") : QStringLiteral("fetc:array:volt? 0,4;*WAI");
}

QByteArray WriteCaptureFile(const QString& captureTime, int32_t offsetMs, float interval, std::span<const float> scope,
                            const std::array<bool, 3>& captured)
{
    // No earlier samples stand in the column of a phase this capture did not give.
    std::vector<float> samples(scope.begin(), scope.begin() + qsizetype(std::min<size_t>(scope.size(), 3 * kTracePoints)));
    samples.resize(3 * kTracePoints, 0.0f);
    for (int p = 0; p < 3; ++p)
        if (!captured[size_t(p)]) std::fill_n(samples.begin() + p * kTracePoints, kTracePoints, 0.0f);
    QByteArray text = WriteWaveFileText(captureTime, QStringLiteral("Three phase Voltage"), kTracePoints,
                                        QString::number(offsetMs), interval, ParamThreeVolt, samples, WaveOffsetLine::Number);
    return text + UncapturedPhasesLine(captured);
}

void MaskUncapturedPhases(std::span<float> scope, const std::array<bool, 3>& captured)
{
    MaskUncapturedTraces(scope, kTracePoints, captured);
}

std::optional<Iec427Capture> ReadCaptureFile(const QByteArray& text, QString* error)
{
    const std::optional<WaveFile> f = ReadWaveFileText(text, error);
    if (!f) return std::nullopt;
    Iec427Capture c;
    c.captureTime = f->acqDate;
    float offset = 0;
    if (!TryParseSingle(f->offsetText.trimmed(), offset)) {
        if (error) *error = QStringLiteral("Type mismatch");
        return std::nullopt;
    }
    c.offsetMs = int32_t(std::clamp(std::nearbyint(double(offset)), -2147483648.0, 2147483647.0));
    c.interval = f->interval;
    // The values in the order the file holds them, read as triples whatever the file's kind.
    const int traces = WaveTraces(f->param);
    std::vector<float> order;
    order.reserve(f->samples.size());
    for (int i = 0; i < f->count; ++i)
        for (int t = 0; t < traces; ++t) order.push_back(f->samples[size_t(t) * size_t(f->count) + size_t(i)]);
    c.count = std::min({f->count, kTracePoints, int(order.size() / 3)});
    c.triples.assign(order.begin(), order.begin() + qsizetype(c.count) * 3);
    // The phases the file marks as not captured (the reader has checked the mark).
    c.captured = f->captured;
    return c;
}

// ---- Setup file -----------------------------------------------------------------------------------------------

QString LevelRowTest(int row) { return QString::number((row - 1) / 3 + 1); }

QString LevelRowPhase(int row)
{
    static const char* const kPhases[] = {"Ua", "Ub", "Uc"};
    return QLatin1String(kPhases[(row - 1) % 3]);
}

Qt::CheckState Iec427TestBoxState(int fileValue)
{
    switch (fileValue) {
    case 1: return Qt::Checked;
    case 2: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
    }
}

int Iec427TestBoxValue(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

QByteArray WriteSetupFile(const Iec427Setup& s)
{
    QStringList lines;
    lines << QStringLiteral("Step\tTest no.\tPhase\t% Unom\tAngle\tKu2\tTime");
    for (int r = 0; r < kLevelRows; ++r) {
        const auto& row = s.cells[size_t(r)];
        if (row[0].isEmpty()) continue;
        QStringList fields{QString::number(r + 1)};
        for (int c = 0; c < kLevelCols; ++c) fields << (c >= 2 ? CommaToPoint(row[size_t(c)]) : row[size_t(c)]);
        lines << fields.join(QLatin1Char('\t'));
    }
    lines << QStringLiteral(" ") << QStringLiteral("Nominal settings:") << s.unom << QString::number(s.frequency)
          << QStringLiteral("EUT EMC Class:") << QString::number(s.eutClass) << QStringLiteral("Test number:");
    for (int i = 0; i < 3; ++i) lines << QStringLiteral("Test %1 : %2").arg(i + 1).arg(s.tests[size_t(i)]);
    lines << QStringLiteral("Performance Criterion:") << QString::number(s.criterion)
          << QStringLiteral("Execution parameters:") << s.sequences << s.seqDelay << s.preTest
          << QStringLiteral("User Provided Information");
    for (const QString* t : {&s.testedBy, &s.site, &s.eut, &s.comment}) lines << (t->isEmpty() ? QStringLiteral(" ") : *t);
    return (lines.join(kCrLf) + kCrLf).toLocal8Bit();
}

std::optional<Iec427Setup> ReadSetupFile(const QByteArray& text, QString* error)
{
    QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype at = 0;
    struct Failure {
        QString why;
    };
    auto next = [&]() -> QString {
        if (at >= lines.size()) throw Failure{QStringLiteral("Input past end of file")};
        return lines[at++];
    };
    // A number line: empty reads 0; any other text must be a number.
    auto number = [&](const QString& text, float& v) {
        v = 0;
        if (!text.trimmed().isEmpty() && !SetupFileNumber(text, v))
            throw Failure{QStringLiteral("Line %1: \"%2\" is not a number").arg(at).arg(text)};
    };
    auto index = [&](int options) {
        float v = 0;
        number(next(), v);
        const int i = RoundHalfEven(double(v));
        if (i < 0 || i >= options) throw Failure{QStringLiteral("Control array element '%1' doesn't exist").arg(i)};
        return i;
    };
    auto shortest = [&]() {
        float v = 0;
        number(next(), v);
        return QString::number(double(v));
    };
    try {
        Iec427Setup s;
        for (auto& row : s.cells) row.fill(QString());
        next();
        for (;;) {
            const QString line = next();
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            float v = 0;
            if (tab >= 0) SetupFileNumber(line.left(tab), v);
            const int row = RoundHalfEven(double(v));
            if (tab < 0 || row < 1 || row > kLevelRows) break;
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() < 7)
                throw Failure{QStringLiteral("Row %1 has fewer than seven fields").arg(row)};
            auto& cells = s.cells[size_t(row - 1)];
            for (int c = 0; c < 5; ++c) cells[size_t(c)] = fields[c + 1];
            cells[5] = fields.mid(6).join(QLatin1Char('\t'));
        }
        next();
        float unom = 0;
        number(next(), unom);
        s.unom = FormatNumber(unom, QStringLiteral("#0.0"));
        s.frequency = index(2);
        next();
        s.eutClass = index(3);
        next();
        for (int& t : s.tests) {
            float v = 0;
            number(next().right(2), v);
            t = RoundHalfEven(double(v));
            if (t < 0 || t > 2) throw Failure{QStringLiteral("Invalid property value")};
        }
        next();
        s.criterion = index(4);
        next();
        s.sequences = shortest();
        s.seqDelay = shortest();
        s.preTest = shortest();
        next();
        for (QString* t : {&s.testedBy, &s.site, &s.eut, &s.comment}) *t = next();
        return s;
    } catch (const Failure& f) {
        if (error) *error = f.why;
        return std::nullopt;
    }
}

Iec427EndTexts Iec427EndTextsFor(const RunEnd& end, const Iec427EndPlace& where)
{
    const bool testRan = where.stage == Iec427RunStage::Test;
    const bool nominal = where.stage == Iec427RunStage::Nominal;
    const QString nominalStatus = QStringLiteral("Test aborted: ") + where.nominalMessage.section(QStringLiteral("\r\n"), 0, 0);
    const QString nominalResult = QStringLiteral("Test aborted: ") + where.nominalMessage.simplified();
    // The same box as the lost source's or the failure's says whether the source took the abort and the angles.
    QString note;
    if (ErrorCheckLost(where.sequenceErrors))
        note = kCrLf + QStringLiteral("The abort and the phase angles A 0°, B 120°, C 240° could not be confirmed: ")
               + LostCheckCause(where.sequenceErrors) + QLatin1Char('.');
    else if (!where.sequenceErrors.isEmpty())
        note = kCrLf + QStringLiteral("The source reported an error to the abort and the phase angles: ")
               + where.sequenceErrors.trimmed();
    Iec427EndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed: texts.endTimeSet = nominal; break;
    case RunEnd::Kind::Stopped:
        // The Stop's own read: what the source reported is shown as it is.
        texts.box = where.sequenceErrors;
        texts.icon = vbCritical;
        texts.status = end.outputOpened ? QString::fromLatin1(kRunStoppedOutputOpenedText) : LoadResString(2062);
        if (end.outputOpened) texts.result = QString::fromLatin1(kRunStoppedOutputOpenedResult);
        texts.endTimeSet = true;
        break;
    case RunEnd::Kind::Refused:
        if (nominal) {
            texts.status = nominalStatus;
            texts.result = nominalResult;
        } else {
            texts.status = texts.result = SourceErrorEndText(end.read);
        }
        // A refusal of the set-up ends the run before its tests: no end time.
        texts.endTimeSet = where.stage != Iec427RunStage::Setup;
        break;
    case RunEnd::Kind::LinkLost:
        // The result says the run was aborted and why, as a stopped run's does; the status names the way back.
        texts.box = end.failure + note;
        texts.status = LostRunStatus(end);
        texts.result = LostRunResult(end);
        texts.endTimeSet = true;
        break;
    case RunEnd::Kind::Failed:
        // A failure of the run's own gives no verdict: the result says "NONE, " and the cause.
        if (testRan) texts.box = end.failure + note;
        if (nominal) {
            texts.status = texts.result = texts.label = NoVerdictResult(where.nominalMessage);
        } else {
            texts.status = end.failure;
            if (testRan) texts.result = NoVerdictResult(end.failure);
            else if (!where.entryRefusal.isEmpty()) texts.result = NoVerdictResult(where.entryRefusal);
        }
        texts.endTimeSet = testRan || nominal || !texts.result.isEmpty();
        break;
    }
    return texts;
}
