#include "transients/rawlist_logic.h"

#include "transients/delimited.h"
#include "transients/trans_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "link/runerrors.h"
#include "core/roundhalfeven.h"
#include "link/waveformtransfer.h"
#include "measure/state.h"
#include "platform/widgets/grid.h"
#include "platform/system/inputfile.h"
#include "platform/system/leadingnumber.h"
#include "platform/system/safefile.h"

#include <QFileInfo>
#include <cmath>
#include <vector>

namespace {


const char* const kCommands[kRawLists + 1] = {
    "",
    "list:dwell", "list:freq", "list:freq:slew",
    "inst:nsel 1;:list:volt", "list:volt:slew", "inst:nsel 1;:list:func",
    "inst:nsel 2;:list:volt", "list:volt:slew", "inst:nsel 2;:list:func",
    "inst:nsel 3;:list:volt", "list:volt:slew", "inst:nsel 3;:list:func",
    "list:rep", "list:ttlt",
};

const char* const kListTitles[kRawLists + 1] = {"",     "Dwell",    "Freq.",   "FSlew", "Volt(A)",  "Slew",   "Function", "Volt(B)",
                                                "Slew", "Function", "Volt(C)", "Slew",  "Function", "Repeat", "Acq Trig"};

bool IsSlewList(int list) { return list == ListFreqSlew || list == ListSlewA || list == ListSlewB || list == ListSlewC; }

// A slew point that reads "MAX" in any letter case: it goes out as "max".
bool IsMaxPoint(int list, const ListCell& c)
{
    return IsSlewList(list) && c.kind == ListCell::Text && c.text.trimmed().compare(QLatin1String("max"), Qt::CaseInsensitive) == 0;
}

// Whether a download sends list `list` (DownloadCommands).
bool ListDownloaded(int list, const RawListSettings& settings, const RawListContext& ctx)
{
    if (list == ListDwell || list == ListRepeat) return true;
    if (list == ListTrigger) return settings.trigAssigned && !ctx.hvt();
    if (list == ListFreq || list == ListFreqSlew) return ctx.outputMode != ModeDc && settings.select[0];
    const int phase = (list - ListVoltA) / 3;
    if (phase < 0 || phase > 2 || (phase > 0 && !ctx.threePhase) || (phase == 1 && ctx.splitPhase)) return false;
    return settings.select[size_t(phase + 1)] && (!IsFunctionList(list) || ctx.functionLists());
}

QString NumberMask(int list)
{
    switch (list) {
    case ListFreq: return QStringLiteral("0.00");
    case ListVoltA:
    case ListVoltB:
    case ListVoltC: return QStringLiteral("##0.0");
    case ListRepeat:
    case ListTrigger: return QStringLiteral("#0");
    default: return QStringLiteral("0.0000");
    }
}

QString DefaultFunction(const RawListContext& ctx) { return ctx.newSyntax ? QStringLiteral("sin") : QStringLiteral("sine"); }

// A table cell of the file (row 0 the point counts, rows 1..100 the points of list `list`): a quoted field
// is text, an unquoted number a number (whole numbers as integers), an empty field an empty cell; any
// other unquoted field is refused naming the list and the point.
ListCell ReadCell(DelimitedReader& in, int list, int row)
{
    const DelimitedField f = in.next();
    if (f.quoted) return ListCell::FromText(f.text);
    if (f.text.isEmpty()) return {};
    if (!IsPointNumber(f.text)) {
        const QString name = QStringLiteral("list %1 (\"%2\")").arg(list).arg(RawListTitle(list));
        const QString where = row == 0 ? QStringLiteral("the point count of ") + name : name + QStringLiteral(", point %1").arg(row);
        throw DelimitedReadError{QStringLiteral("Type mismatch: %1 (line %2) holds \"%3\", which is not a number.")
                                     .arg(where).arg(7 + row).arg(f.text)};
    }
    const double v = LeadingNumber(f.text);
    // No source takes a point of this size: it would go out as hundreds of digits.
    if (!(std::fabs(v) <= kGridNumberMax)) {
        const QString name = QStringLiteral("list %1 (\"%2\")").arg(list).arg(RawListTitle(list));
        const QString where = row == 0 ? QStringLiteral("the point count of ") + name : name + QStringLiteral(", point %1").arg(row);
        throw DelimitedReadError{QStringLiteral("Overflow: %1 (line %2) holds \"%3\", which is out of range.")
                                     .arg(where).arg(7 + row).arg(f.text)};
    }
    const bool whole = !f.text.contains(QLatin1Char('.')) && !f.text.contains(QLatin1Char('e'), Qt::CaseInsensitive)
                    && !f.text.contains(QLatin1Char('d'), Qt::CaseInsensitive) && std::fabs(v) < 9e15;
    return whole ? ListCell::FromInteger((long long)v) : ListCell::FromNumber(v);
}

QString CellField(const ListCell& c)
{
    switch (c.kind) {
    case ListCell::Text: return QuotedField(c.text);
    case ListCell::Integer: return QString::number(c.integer);
    case ListCell::Number: return QString::number(c.number, 'g', 15);
    default: return {};
    }
}

QString OptionFlag(bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); }

} // namespace

bool IsFunctionList(int list) { return list == ListFuncA || list == ListFuncB || list == ListFuncC; }

QString RawListTitle(int list) { return list >= 1 && list <= kRawLists ? QLatin1String(kListTitles[list]) : QString(); }

QString ListCell::displayText() const
{
    switch (kind) {
    case Text: return text;
    case Integer: return QString::number(integer);
    case Number: return ToLocaleDecimal(QString::number(number, 'g', 15));
    default: return {};
    }
}

double ListCell::value() const
{
    switch (kind) {
    case Text: return ToDouble(text);
    case Integer: return double(integer);
    case Number: return number;
    default: return 0;
    }
}

bool ListCell::operator==(const ListCell& o) const
{
    if (kind != o.kind) return false;
    switch (kind) {
    case Text: return text == o.text;
    case Integer: return integer == o.integer;
    case Number: return number == o.number;
    default: return true;
    }
}

int ListData::count(int list) const
{
    if (list < 1 || list > kRawLists) return 0;
    const double v = at(list, 0).value();
    return std::clamp(RoundHalfEven(v), 0, kRawListPoints);
}

void ClearListData(ListData& data)
{
    for (auto& list : data.cells)
        for (auto& cell : list) cell = ListCell::FromInteger(0);
}

RawListContext RawListContextFromProgramState()
{
    RawListContext ctx;
    ctx.outputMode = gOutputMode;
    ctx.threePhase = gPhaseMode == PhaseThree;
    ctx.splitPhase = IsSplitPhase(gModelIndex);
    ctx.advanced = gOption[OptAdv] == 1;
    ctx.series = gSeries;
    ctx.newSyntax = UsesNewSyntax();
    ctx.freq = gFreq;
    ctx.acqOffset = int(gAcqOffset);
    for (size_t p = 0; p < 3; ++p) {
        ctx.steadyVolt[p] = gPhase[p].Voltage;
        ctx.steadyDc[p] = gPhase[p].DcOffset;
    }
    return ctx;
}

QString ListCommandText(int list, const RawListContext& ctx)
{
    if (list < 1 || list > kRawLists) return {};
    if (list == ListTrigger && ctx.hvt()) return {};
    return QString::fromLatin1(kCommands[list]);
}

QString BuildListCommand(const ListData& data, int list, const RawListContext& ctx)
{
    QStringList points;
    const int n = data.count(list);
    for (int r = 1; r <= n; ++r) {
        const ListCell& c = data.at(list, r);
        points << (IsFunctionList(list) ? c.displayText()
                   : IsMaxPoint(list, c)  ? QStringLiteral("max")
                                          : FormatNumber(c.value(), NumberMask(list)));
    }
    return ListCommandText(list, ctx) + QLatin1Char(' ') + points.join(QLatin1Char(','));
}

QString DefaultListCommand(int list, const RawListContext& ctx)
{
    const QString command = ListCommandText(list, ctx);
    if (command.isEmpty()) return {};
    QString point;
    switch (list) {
    case ListDwell: point = QStringLiteral("1"); break;
    case ListFreq: point = FormatNumber(ctx.freq, QStringLiteral("#0.0")); break;
    case ListFreqSlew:
    case ListSlewA:
    case ListSlewB:
    case ListSlewC: point = QStringLiteral("Max"); break;
    case ListFuncA:
    case ListFuncB:
    case ListFuncC: point = DefaultFunction(ctx); break;
    default: point = QStringLiteral("0"); break;
    }
    return command + QLatin1Char(' ') + point;
}

QStringList ResetListMemoryCommands(const RawListSettings& settings, const RawListContext& ctx)
{
    QList<int> lists{ListDwell};
    if (ctx.outputMode != ModeDc) lists << ListFreq << ListFreqSlew;
    lists << ListVoltA << ListSlewA;
    if (ctx.functionLists()) lists << ListFuncA;
    if (ctx.threePhase) {
        if (!ctx.splitPhase) {
            lists << ListVoltB << ListSlewB;
            if (ctx.functionLists()) lists << ListFuncB;
        }
        if (settings.select[3]) {
            lists << ListVoltC << ListSlewC;
            if (ctx.functionLists()) lists << ListFuncC;
        }
    }
    lists << ListRepeat;
    if (!ctx.hvt()) lists << ListTrigger;
    QStringList commands;
    for (int l : lists) commands << DefaultListCommand(l, ctx);
    return commands;
}

QStringList SetListTriggerCommands(const ListData& data, const RawListSettings& settings, const RawListContext& ctx)
{
    QStringList c;
    c << (settings.stepAuto ? QStringLiteral("list:step auto;:list:coun ") : QStringLiteral("list:step once;:list:coun "))
             + settings.repeat;
    c << (settings.trigSource == 2   ? QStringLiteral("trig:tran:source bus")
          : settings.trigSource == 1 ? QStringLiteral("trig:tran:source ext")
                                     : QStringLiteral("trig:tran:source imm"));
    c << (settings.retrigger ? QStringLiteral("trig:coun all") : QStringLiteral("trig:coun none"));
    if (data.count(ListTrigger) > 0) {
        if (ctx.advanced) c << QStringLiteral("sens:swe:offs ") + QString::number(ctx.acqOffset);
        c << QStringLiteral("outp:ttlt:sour list;:outp:ttlt 1;:trig:acq:sour ttlt");
    } else {
        c << QStringLiteral(":init:cont 0;:trig:sync:sour imm");
    }
    if (settings.phaseRandom || ctx.outputMode == ModeDc)
        c << QStringLiteral(":init:cont 0;:trig:sync:sour imm");
    else
        c << QStringLiteral(":init:cont 0;:trig:sync:phas ") + FormatNumber(ToSingle(settings.phaseAngle), QStringLiteral("##0.0"))
                 + QStringLiteral(";:trig:sync:sour phas");
    return c;
}

QString CheckDownload(const ListData& data, const RawListSettings& settings, const RawListContext& ctx)
{
    auto lines = [](const char* a, const char* b) { return QString::fromLatin1(a) + kCrLf + QString::fromLatin1(b); };
    const char* notAll = "all data is entered. Run aborted.";
    if (!settings.select[0] && !settings.select[1] && !settings.select[2] && !settings.select[3])
        return lines("None of the available list systems", "is selected. Nothing do to.");
    if (settings.select[0] && (data.count(ListFreq) == 0 || data.count(ListFreqSlew) == 0))
        return lines("Frequency list is selected but not", notAll);
    const char* phaseText[] = {"Voltage phase A list is selected but not", "Voltage phase B list is selected but not",
                               "Voltage phase C list is selected but not"};
    for (int p = 0; p < 3; ++p) {
        const int volt = ListVoltA + 3 * p;
        if (settings.select[size_t(p + 1)]
            && (data.count(volt) == 0 || data.count(volt + 1) == 0 || (data.count(volt + 2) == 0 && ctx.functionLists())))
            return lines(phaseText[p], notAll);
    }
    if (data.count(ListDwell) == 0 || data.count(ListRepeat) == 0 || (settings.trigAssigned && data.count(ListTrigger) == 0))
        return lines("Dwell, repeat or trigger list", "has no data. Run aborted.");
    const int triggers = data.count(ListTrigger);
    if (triggers > 0) {
        bool any = false;
        for (int r = 1; r <= triggers; ++r) any = any || data.at(ListTrigger, r).value() == 1;
        if (!any) return lines("Trigger list has only zero entries. Please set", "at least one trigger event. Run aborted.");
    }
    return CheckListPoints(data, settings, ctx);
}

QString CheckListPoints(const ListData& data, const RawListSettings& settings, const RawListContext& ctx)
{
    // A function point goes into the command as it stands (from a file or a reply): only a waveform name.
    // Every other point is read as a number (a slew point may also be MAX): a text that is none would go
    // out as 0.
    for (int list = 1; list <= kRawLists; ++list) {
        for (int r = 1; r <= data.count(list) && r <= kRawListPoints; ++r) {
            const ListCell& cell = data.at(list, r);
            if (cell.kind != ListCell::Text) continue;
            if (IsFunctionList(list)) {
                if (!IsCatalogName(cell.text)) return WaveNameWarning(cell.text);
                continue;
            }
            if (!ListDownloaded(list, settings, ctx)) continue;
            double value = 0;
            if (IsMaxPoint(list, cell)) continue;
            if (!TryParseDouble(cell.text, value))
                return QStringLiteral("List %1, point %2 holds \"%3\", which is not a number%4.")
                           .arg(RawListTitle(list))
                           .arg(r)
                           .arg(cell.text, IsSlewList(list) ? QStringLiteral(" nor MAX") : QString())
                     + kCrLf + QStringLiteral("Run aborted.");
        }
    }
    // A number no source takes would go out as hundreds of digits.
    for (int list = 1; list <= kRawLists; ++list) {
        if (IsFunctionList(list) || !ListDownloaded(list, settings, ctx)) continue;
        for (int r = 1; r <= data.count(list) && r <= kRawListPoints; ++r) {
            const ListCell& cell = data.at(list, r);
            if (IsMaxPoint(list, cell) || std::fabs(cell.value()) <= kGridNumberMax) continue;
            return QStringLiteral("List %1, point %2 holds \"%3\", which is out of range.")
                       .arg(RawListTitle(list))
                       .arg(r)
                       .arg(cell.displayText())
                 + kCrLf + QStringLiteral("Run aborted.");
        }
    }
    // The start phase goes out unless the start is random (or in DC).
    float phase = 0;
    if (!settings.phaseRandom && ctx.outputMode != ModeDc && !TryParseSingle(settings.phaseAngle.trimmed(), phase))
        return QStringLiteral("Start phase \"%1\" is not a number.").arg(settings.phaseAngle) + kCrLf + QStringLiteral("Run aborted.");
    return {};
}

QStringList DownloadCommands(const ListData& data, const RawListSettings& settings, const RawListContext& ctx,
                             bool* clearSync)
{
    QStringList c;
    if (clearSync) *clearSync = false;
    c << BuildListCommand(data, ListDwell, ctx) << BuildListCommand(data, ListRepeat, ctx);
    if (settings.trigAssigned) {
        if (!ctx.hvt()) c << BuildListCommand(data, ListTrigger, ctx);
    } else {
        if (!ctx.hvt()) c << QStringLiteral("LIST:TTLT 1");
        if (clearSync) *clearSync = true;
    }
    if (ctx.outputMode != ModeDc) {
        if (settings.select[0]) {
            c << (ctx.hvt() ? QStringLiteral("freq:slew:mode list") : QStringLiteral("freq:mode list;:freq:slew:mode list"));
            c << BuildListCommand(data, ListFreq, ctx) << BuildListCommand(data, ListFreqSlew, ctx);
        } else {
            c << (ctx.hvt() ? QStringLiteral("freq:slew:mode fix") : QStringLiteral("freq:mode fix;:freq:slew:mode fix"));
        }
    }
    c << QStringLiteral("inst:coup none");
    for (int p = 0; p < 3; ++p) {
        if (p == 1 && !ctx.threePhase) break;
        if (p == 1 && ctx.splitPhase) continue;
        const QString nsel = QStringLiteral("inst:nsel %1;:volt:mode ").arg(p + 1);
        if (settings.select[size_t(p + 1)]) {
            const int volt = ListVoltA + 3 * p;
            c << nsel + QStringLiteral("list;:volt:slew:mode list");
            c << BuildListCommand(data, volt, ctx) << BuildListCommand(data, volt + 1, ctx);
            if (ctx.functionLists()) {
                if (!ctx.hvt()) c << QStringLiteral("func:mode list");
                c << BuildListCommand(data, volt + 2, ctx);
            }
        } else {
            c << nsel + QStringLiteral("fix;:volt:slew:mode fix");
        }
    }
    return c;
}

QStringList TriggerOutputRestoreCommands()
{
    return {QStringLiteral("OUTP:TTLT:STAT OFF"), QStringLiteral("OUTP:TTLT:MODE FSTR")};
}

QStringList ReturnToSteadyStateCommands(const RawListContext& ctx)
{
    const bool dc = ctx.outputMode == ModeDc;
    const QString kind = dc ? QStringLiteral("dc ") : QStringLiteral("ac ");
    const auto& values = dc ? ctx.steadyDc : ctx.steadyVolt;
    const QString mask = QStringLiteral("##0.0");
    QStringList c;
    if (ctx.threePhase) {
        for (int p = 0; p < 3; ++p)
            c << (p == 0 ? QStringLiteral("inst:coup none;:") : QString())
                     + QStringLiteral("inst:nsel %1;:volt:mode fix;:volt:").arg(p + 1) + kind
                     + FormatNumber(values[size_t(p)], mask);
    } else {
        c << QStringLiteral("volt:") + kind + FormatNumber(values[0], mask);
    }
    if (!dc && !ctx.hvt()) c << QStringLiteral("freq:mode fix;:freq ") + FormatNumber(ctx.freq, QStringLiteral("##0.00"));
    return c;
}

QStringList RestoreFixedModeCommands(const RawListContext& ctx)
{
    QStringList c;
    if (ctx.outputMode != ModeDc)
        c << (ctx.hvt() ? QStringLiteral("freq:slew:mode fix") : QStringLiteral("freq:mode fix;:freq:slew:mode fix"));
    c << QStringLiteral("inst:coup all") << QStringLiteral("volt:mode fix;:volt:slew:mode fix");
    if (!ctx.hvt() && ctx.functionLists()) c << QStringLiteral("func:mode fix");
    return c;
}

QList<int> ReadBackLists(const RawListContext& ctx)
{
    QList<int> lists{ListDwell};
    if (ctx.outputMode != ModeDc) lists << ListFreq << ListFreqSlew;
    for (int p = 0; p < 3; ++p) {
        if (p == 1 && !ctx.threePhase) break;
        if (p == 1 && ctx.splitPhase) continue;
        const int volt = ListVoltA + 3 * p;
        lists << volt << volt + 1;
        if (ctx.functionLists()) lists << volt + 2;
    }
    lists << ListRepeat;
    if (!ctx.hvt()) lists << ListTrigger;
    return lists;
}

int ParseListReply(ListData& data, int list, const QueryAnswer& reply)
{
    if (list < 1 || list > kRawLists || !reply.Came() || reply.AsItCame().isEmpty()) return 0;
    int n = 0;
    if (IsFunctionList(list)) {
        // A function list names the source's waveforms: each name as it came.
        for (const QString& piece : reply.AsItCame().split(QLatin1Char(','))) {
            if (n == kRawListPoints) break;
            data.at(list, n + 1) = ListCell::FromText(piece.trimmed());
            ++n;
        }
        return n;
    }
    // A number list with a point that is no reading is not read at all: no 0 stands in for the point, and
    // nothing the source did not give is shown or sent back.
    const ReplyFields fields = reply.Fields();
    std::vector<double> numbers;
    for (qsizetype i = 0; i < fields.Count() && i < kRawListPoints; ++i) {
        const std::optional<double> v = fields.Field(i).Exact();
        if (!v) return 0;
        numbers.push_back(*v);
    }
    for (const double v : numbers) data.at(list, ++n) = ListCell::FromNumber(v);
    return n;
}

QString RepeatCountText(const SourceReading& reply)
{
    // A count the source did not give (an empty reply, or one that is no number) is never a 0 that a
    // later download would send back: the box takes the empty reply's "1".
    const std::optional<double> count = reply.Exact();
    if (!count) return QStringLiteral("1");
    return QString::number(*count, 'g', 15);
}

void ReadGridToLists(const Grid& grid, ListData& data, const RawListContext& ctx)
{
    const int rows = std::min(grid.maxRows(), kRawListPoints);
    for (int c = 1; c <= std::min(grid.maxCols(), kRawLists); ++c) {
        int count = rows;
        for (int r = 1; r <= rows; ++r) {
            QString text = grid.text(r, c);
            if (text.isEmpty()) {
                count = r - 1;
                break;
            }
            if (IsFunctionList(c) && (text == QLatin1String("0.00") || text == QLatin1String("0,00"))) text = DefaultFunction(ctx);
            data.at(c, r) = ListCell::FromText(text);
        }
        data.at(c, 0) = ListCell::FromInteger(count);
    }
}

void FillGridFromLists(Grid& grid, const ListData& data)
{
    for (int c = 1; c <= std::min(grid.maxCols(), kRawLists); ++c)
        for (int r = 1; r <= data.count(c) && r <= grid.maxRows(); ++r) grid.setText(r, c, data.at(c, r).displayText());
}

QByteArray TrlFileData(const RawListSettings& s, const ListData& data)
{
    QStringList lines{PlainCommentLine(s.comment)};
    const double repeat = std::clamp(ToDouble(s.repeat), -2147483648.0, 2147483647.0);
    QStringList line2{QString::number(RoundHalfEven(repeat))};
    for (bool on : s.select) line2 << QString::number(on ? 1 : 0);
    line2 << OptionFlag(s.phaseRandom) << OptionFlag(s.phaseAt);
    lines << line2.join(QLatin1Char(','));
    lines << QString::number(double(ToSingle(s.phaseAngle)), 'g', 7);
    lines << QString::number(s.trigSource) << OptionFlag(s.stepAuto) << OptionFlag(s.stepOnce);
    for (int r = 0; r <= kRawListPoints; ++r) {
        QStringList fields;
        for (int l = 1; l <= kRawLists; ++l) fields << CellField(data.at(l, r));
        lines << fields.join(QLatin1Char(','));
    }
    return (lines.join(kCrLf) + kCrLf).toLatin1();
}

bool SaveTrlFile(const QString& path, const RawListSettings& settings, const ListData& data, QString* error)
{
    return WriteFileAtomically(path, TrlFileData(settings, data), error);
}

bool ParseTrlFile(const QByteArray& bytes, RawListSettings& settings, ListData& data, QString* error)
{
    // The settings as far as they were read go to the caller whatever the outcome; the table only when the
    // whole file was read (a refused file leaves it cleared).
    RawListSettings s = settings;
    try {
        const QStringList lines = DelimitedLines(bytes);
        if (lines.isEmpty()) throw DelimitedReadError{QStringLiteral("Input past end of file")};
        ListData d;
        const QString comment = CommaToPoint(lines[0].trimmed());
        if (!comment.isEmpty()) s.comment = comment;
        DelimitedReader in(lines, 1);
        // A value of lines 2 to 6 that is no number is refused naming it.
        const auto named = [&in](const char* what, const auto& read) {
            try {
                return read();
            } catch (DelimitedReadError& e) {
                if (e.reason != QLatin1String("Input past end of file"))
                    e.reason += QStringLiteral(": %1 holds \"%2\".").arg(QLatin1String(what), in.last().text);
                throw;
            }
        };
        const auto flag = [&](const char* what) { return named(what, [&in] { return in.integer16(); }) != 0; };
        s.repeat = QString::number(RoundHalfEven(named("the repeat count (line 2)", [&in] {
            return in.number(-2147483648.0, 2147483647.0);
        })));
        for (bool& on : s.select) on = flag("a list selection (line 2)");
        s.phaseRandom = flag("the \"Start Randomly\" option (line 2)");
        s.phaseAt = flag("the \"Start at:\" option (line 2)");
        s.phaseAngle = FormatDisplay(float(named("the start phase (line 3)", [&in] { return in.number(-3.4e38, 3.4e38); })),
                                     QStringLiteral("##0.0"));
        const int source = named("the trigger source (line 4)", [&in] { return in.integer16(); });
        s.trigSource = source >= 0 && source <= 2 ? source : 0;
        s.stepAuto = flag("the \"Auto\" option (line 5)");
        s.stepOnce = flag("the \"Once\" option (line 6)");
        if (s.stepOnce) s.stepAuto = false;
        for (int r = 0; r <= kRawListPoints; ++r)
            for (int l = 1; l <= kRawLists; ++l) d.at(l, r) = ReadCell(in, l, r);
        for (int l = 1; l <= kRawLists; ++l) {
            const ListCell& c = d.at(l, 0);
            const bool whole = c.kind == ListCell::Empty || c.kind == ListCell::Integer
                            || (c.kind == ListCell::Number && c.number == std::floor(c.number));
            if (c.kind == ListCell::Text || !whole || c.value() < 0 || c.value() > kRawListPoints)
                throw DelimitedReadError{QStringLiteral("Invalid point count of list %1").arg(l)};
        }
        settings = s;
        data = d;
        return true;
    } catch (const DelimitedReadError& e) {
        if (error) *error = e.reason;
        settings = s;
        ClearListData(data);
        return false;
    }
}

bool LoadTrlFile(const QString& path, RawListSettings& settings, ListData& data, QString* error)
{
    QByteArray bytes;
    if (ReadWholeFile(path, bytes, error) && ParseTrlFile(bytes, settings, data, error)) return true;
    if (error) *error = WithFileName(*error, path);
    ClearListData(data);
    return false;
}

QString WithTrlExtension(const QString& name)
{
    return QFileInfo(name).fileName().contains(QLatin1Char('.')) ? name : name + QStringLiteral(".trl");
}

RawListEndTexts RawListEndTextsFor(const RunEnd& end, bool started)
{
    const QString programmingError = QStringLiteral("Programming Error. Transient run aborted.\r\n");
    const QString sourceError = QStringLiteral("Source Error: \r\n");
    RawListEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed:
    case RunEnd::Kind::Stopped:
        texts.status = end.outputOpened ? QString::fromLatin1(kRunStoppedOutputOpenedText)
                                        : QStringLiteral("Transient execution completed.");
        break;
    case RunEnd::Kind::Refused:
        if (started) texts.status = end.read.text;
        texts.box = (started ? sourceError : programmingError) + end.read.text;
        break;
    case RunEnd::Kind::LinkLost:
        // An error check or the poll left unanswered: the source is lost, whatever the lists did.
        texts.status = texts.box = QString::fromLatin1(kTransientErrorLead) + LostRunStatus(end);
        break;
    case RunEnd::Kind::Failed:
        texts.box = end.failure;
        // The lists ran: the status no longer says they are polled.
        if (started && !end.failure.isEmpty()) texts.status = QString::fromLatin1(kTransientErrorLead) + end.failure;
        break;
    }
    return texts;
}
