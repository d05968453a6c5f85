#include "transients/trans_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "measure/state.h"
#include "core/roundhalfeven.h"
#include "link/runerrors.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"

#include <charconv>
#include <cmath>

namespace {

const QString kProgramError = QStringLiteral("Transient Step program error.\r\n");

const char* const kEventTexts[] = {"Empty",   "V Drop",    "V Step",  "V Srg/Sag", "V Sweep", "F Step",
                                   "F Srg/Sag", "F Sweep", "VF Step", "VF Sweep", "Delay"};

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// A cell the expansion reads as a number (ToSingle) that holds something else: it would go out as 0, so
// the check names it and leaves it for the operator to correct.
bool NoNumber(const QString& text)
{
    float value = 0;
    return !IsBlank(text) && !TryParseSingle(text, value);
}
QString NoNumberMessage(const char* what, const QString& text, const QString& rowNumber)
{
    return kProgramError + QLatin1String(what) + QStringLiteral(" value \"") + text + QStringLiteral("\" for entry ") + rowNumber
         + QStringLiteral(" is not a number.") + kCrLf + QStringLiteral("Correct the entry before running the program.");
}

// The shortest decimal text of a single-precision value ("16", "905", "47.3").
QString ShortestText(float value)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// Events followed by a 0.001 s return point.
bool HasReturnPoint(int type) { return type == EvVoltDrop || type == EvVoltSurgeSag || type == EvFreqSurgeSag; }

// The AC voltage limit of the present range (the cell check's L).
float VoltageLimit(const TransientContext& ctx)
{
    if (ctx.outputMode == ModeDc) return ctx.voltRange != RangeLow ? gVdcHighMax : gVdcLowMax;
    if (ctx.voltRange == RangeLow) return gVacLowMax;
    if (ctx.voltRange == RangeOptional && gVacOptMax > 0) return gVacOptMax;
    return gVacHighMax;
}

// A list under construction: its start text and the entries, each followed by ",".
struct List {
    QString text;
    void add(const QString& entry) { text += entry + QLatin1Char(','); }
    QString done() const { return text.endsWith(QLatin1Char(',')) ? text.chopped(1) : text; }
};

QString Dwell(float seconds) { return FormatNumber(seconds, QStringLiteral("###0.000")); }
QString Freq(float hz) { return FormatNumber(hz, QStringLiteral("###0.0#")); }
QString Volt(float v) { return FormatNumber(v, QStringLiteral("##0.0#")); }
QString ReturnDwell() { return FormatNumber(0.001, QStringLiteral("###0.0##")); }

// The sweep slew from old to new over d seconds: rounded to 3 decimals, halves to even, plus 0.001.
QString Slew(float newValue, float oldValue, float d)
{
    const double rate = std::fabs(double(newValue) - double(oldValue)) / double(d);
    const double rounded = std::nearbyint(rate * 1000.0) / 1000.0 + 0.001;
    return FormatNumber(rounded, QStringLiteral("##0.000"));
}

QString RepeatEntry(const QString& text)
{
    if (IsBlank(text)) return QStringLiteral("0");
    return QString::number(static_cast<long long>(std::trunc(double(ToSingle(text)))));
}

QString TriggerEntry(int row, const TransientContext& ctx)
{
    return float(row) == ctx.triggerStep ? QStringLiteral("1") : QStringLiteral("0");
}

QString FunctionEntry(const QString& waveform)
{
    if (waveform.isEmpty() || waveform == QLatin1String("SINEWAVE")) return QStringLiteral("SIN");
    if (waveform == QLatin1String("SQUARE")) return QStringLiteral("SQU");
    if (waveform == QLatin1String("CLIPSINE")) return QStringLiteral("CSIN");
    return waveform;
}

float Divide(float value, float by)
{
    if (by == 0) throw ProgramError(kErrDivisionByZero, QStringLiteral("Division by zero"));
    return value / by;
}

// The row's voltage and frequency in volts and hertz.
float RowVoltage(const TransientRowTexts& r, const TransientContext& ctx)
{
    const float v = ToSingle(r[ColVoltage]);
    return ctx.absolute ? v : v * ctx.vnom / 100.0f;
}
float RowFrequency(const TransientRowTexts& r, const TransientContext& ctx)
{
    const float f = ToSingle(r[ColFrequency]);
    return ctx.absolute ? f : f * ctx.fnom / 100.0f;
}

bool IsFrequencyEvent(int type) { return type >= EvFreqStep && type <= EvVoltFreqSweep; }

} // namespace

QStringList TransientEventList(int outputMode)
{
    QStringList list;
    for (int code = EvEmpty; code <= EvDelay; ++code)
        if (outputMode != ModeDc || !IsFrequencyEvent(code)) list << QString::fromLatin1(kEventTexts[code]);
    return list;
}

QString TransientEventText(int code)
{
    return code >= EvEmpty && code <= EvDelay ? QString::fromLatin1(kEventTexts[code]) : QString();
}

int EventTypeCode(const QString& text)
{
    const QString lower = text.toLower();
    for (int code = EvVoltDrop; code <= EvDelay; ++code)
        if (lower == QString::fromLatin1(kEventTexts[code]).toLower()) return code;
    return EvEmpty;
}

bool EndsTransientFileRows(const QString& typeText)
{
    const QString t = typeText.trimmed();
    return t.isEmpty() || t.compare(QLatin1String("Empty"), Qt::CaseInsensitive) == 0;
}

bool TransientCellUsed(int eventType, int col)
{
    if (col < ColDuration || col > ColStartPhase) return false;
    switch (eventType) {
    case EvEmpty: return false;
    case EvDelay: return col == ColDuration;
    case EvVoltDrop: return col != ColVoltage && col != ColFrequency && col != ColRepeat;
    case EvVoltStep:
    case EvVoltSweep: return col != ColFrequency;
    case EvVoltSurgeSag: return col != ColFrequency && col != ColRepeat;
    case EvFreqStep:
    case EvFreqSweep: return col != ColVoltage;
    case EvFreqSurgeSag: return col != ColVoltage && col != ColRepeat;
    case EvVoltFreqStep:
    case EvVoltFreqSweep: return true;
    default: return true;
    }
}

void TransientTable::setRow(int row, const QString& type, const QString& duration, const QString& voltage,
                            const QString& frequency, const QString& repeat, const QString& waveform,
                            const QString& startPhase)
{
    rows[size_t(row)] = {QString(), type, duration, voltage, frequency, repeat, waveform, startPhase};
    rowType[size_t(row)] = int16_t(EventTypeCode(type));
}

TransientContext TransientContextFromProgramState()
{
    TransientContext ctx;
    ctx.outputMode = gOutputMode;
    ctx.voltRange = gVoltRange;
    ctx.series = gSeries;
    ctx.acqSync = gAcqSyncToTransient == 1;
    ctx.newSyntax = UsesNewSyntax();
    ctx.steadyFreq = gFreq;
    for (size_t p = 0; p < 3; ++p) ctx.steadyVolt[p] = gPhase[p].Voltage;
    return ctx;
}

void ClearUnusedCells(TransientRowTexts& row, int eventType)
{
    if (eventType < EvEmpty || eventType > EvDelay) return;
    for (int c = ColDuration; c <= ColStartPhase; ++c)
        if (!TransientCellUsed(eventType, c)) row[size_t(c)].clear();
}

QString CheckTransientCell(TransientRowTexts& row, int16_t& rowType, int rowNumber, int col,
                           const TransientContext& ctx, bool* highlight)
{
    const QString n = QString::number(rowNumber);
    QString& cell = row[size_t(col)];
    const int type = rowType;
    const bool relative = !ctx.absolute;
    switch (col) {
    case ColType:
        rowType = int16_t(EventTypeCode(cell));
        ClearUnusedCells(row, rowType);
        return {};
    case ColDuration: {
        if (type < EvVoltDrop) return {};
        const QString minMs = QStringLiteral("1");
        const QString one = FormatDisplay(1.0, QStringLiteral("0.000"));
        const QString least = FormatDisplay(double(kMinEventDuration), QStringLiteral("0.000"));
        if (IsBlank(cell)) {
            if (ctx.cycles) {
                cell = one;
                return kProgramError + QStringLiteral("You must provide the number of cycles for entry ") + n
                     + QStringLiteral(".") + kCrLf + QStringLiteral("Cycles field set to one.");
            }
            cell = least;
            return kProgramError + QStringLiteral("You must provide a Duration time value for entry ") + n
                 + QStringLiteral(".") + kCrLf + QStringLiteral("Duration time set to minimum.");
        }
        if (NoNumber(cell)) return NoNumberMessage(ctx.cycles ? "Cycles" : "Duration time", cell, n);
        if (ToSingle(cell) < kMinEventDuration) {
            if (ctx.cycles) {
                cell = one;
                return kProgramError + QStringLiteral("Cycles value for entry ") + n + QStringLiteral(" must be at least ")
                     + kCrLf + minMs + QStringLiteral(" ms. Cycles field set to one.");
            }
            cell = least;
            return kProgramError + QStringLiteral("Duration time value for entry ") + n
                 + QStringLiteral(" must be at least ") + kCrLf + minMs
                 + QStringLiteral(" ms. Duration time set to minimum.");
        }
        return {};
    }
    case ColVoltage: {
        if (type != EvVoltStep && type != EvVoltSurgeSag && type != EvVoltSweep && type != EvVoltFreqStep
            && type != EvVoltFreqSweep) {
            cell.clear();
            return {};
        }
        if (NoNumber(cell)) return NoNumberMessage("Voltage", cell, n);
        const float limit = VoltageLimit(ctx);
        float v = ToSingle(cell);
        if (relative) v = v * ctx.vnom * 0.01f;
        const QString zero = FormatDisplay(0.0, QStringLiteral("0.0"));
        if (IsBlank(cell)) {
            cell = zero;
            return kProgramError + QStringLiteral("You must provide a Voltage value for entry ") + n
                 + QStringLiteral(".") + kCrLf + QStringLiteral("Voltage set to 0 Volt.");
        }
        if (v < 0 && ctx.outputMode == ModeAc) {
            cell = zero;
            return kProgramError + QStringLiteral("Negative data values for Vrms are not allowed") + kCrLf
                 + QStringLiteral("in AC mode. Voltage data at entry ") + n + QStringLiteral(" set to 0 Volt.");
        }
        if (std::fabs(v) > limit) {
            const QString head = kProgramError + QStringLiteral("Voltage for entry ") + n
                               + QStringLiteral(" exceeds high range limit.") + kCrLf;
            if (relative) {
                cell = FormatDisplay(100.0, QStringLiteral("##0.0"));
                return head + QStringLiteral("Voltage set to 100 % of Vnom.");
            }
            cell = zero;
            return head + QStringLiteral("Voltage set to 0 Volt.");
        }
        return {};
    }
    case ColFrequency: {
        if (ctx.outputMode == ModeDc) return {};
        if (type < EvFreqStep || type > EvVoltFreqSweep) {
            cell.clear();
            return {};
        }
        if (NoNumber(cell)) return NoNumberMessage("Frequency", cell, n);
        float v = ToSingle(cell);
        if (relative) v = v * ctx.fnom * 0.01f;
        if (IsBlank(cell)) {
            const QString head = kProgramError + QStringLiteral("You must provide a Frequency value for entry ") + n
                               + QStringLiteral(".") + kCrLf;
            if (relative) {
                cell = FormatDisplay(100.0, QStringLiteral("##0.00"));
                return head + QStringLiteral("Frequency set to 100 % on Fnom.");
            }
            cell = FormatDisplay(60.0, QStringLiteral("#0.00"));
            return head + QStringLiteral("Frequency set to 60 Hz.");
        }
        QString e;
        float x = 0;
        if (v < gFreqMin) {
            e = QStringLiteral("Frequency value must be larger than ");
            x = gFreqMin;
        } else if (v > gFreqMax) {
            e = QStringLiteral("Frequency value must be less than ");
            x = gFreqMax;
        } else {
            return {};
        }
        const QString xText = ShortestText(x);
        const QString head = kProgramError + e + xText + QStringLiteral("  for entry ") + n + QStringLiteral(".") + kCrLf;
        if (relative) {
            cell = FormatDisplay(100.0, QStringLiteral("##0.0"));
            return head + QStringLiteral("Frequency set to 100 % of Fnom.");
        }
        cell = ToLocaleDecimal(xText);
        return head + QStringLiteral("Frequency set to ") + xText + QStringLiteral(" Hz.");
    }
    case ColRepeat:
        if (type == EvEmpty || type == EvVoltDrop || type == EvVoltSurgeSag || type == EvFreqSurgeSag || type == EvDelay)
            cell.clear();
        else if (IsBlank(cell))
            cell = QStringLiteral("0");
        else if (NoNumber(cell))
            return NoNumberMessage("Repeat", cell, n);
        return {};
    case ColStartPhase:
        if (type == EvEmpty || type == EvDelay) cell.clear();
        if (highlight) *highlight = !cell.isEmpty();
        if (NoNumber(cell)) return NoNumberMessage("Start phase", cell, n);
        return {};
    default:
        return {};
    }
}

QString CheckTransientCell(TransientTable& table, int row, int col, const TransientContext& ctx)
{
    if (row < 1 || row > kTransientRows) return {};
    return CheckTransientCell(table.rows[size_t(row)], table.rowType[size_t(row)], row, col, ctx);
}

int FindLastEventRow(const TransientTable& table, int firstRow)
{
    int r = firstRow;
    while (r >= 0 && r < kTransientRows && EventTypeCode(table.at(r + 1, ColType)) != EvEmpty) ++r;
    return r;
}

float SumRowDuration(const TransientTable& table, int firstRow, int lastRow, const TransientContext& ctx)
{
    float sum = 0;
    for (int r = std::max(1, firstRow); r <= std::min(lastRow, kTransientRows); ++r) {
        const QString& repeat = table.at(r, ColRepeat);
        const int n = IsBlank(repeat) ? 1 : RoundHalfEven(double(ToSingle(repeat) + 1.0f));
        const float d = ToSingle(table.at(r, ColDuration));
        float seconds = float(n) * d;
        if (ctx.cycles) seconds /= ctx.steadyFreq;
        sum += seconds;
    }
    return sum;
}

QString BuildACList(const TransientTable& table, const TransientContext& ctx, int firstRow, int lastRow,
                    TransientRunningState& running)
{
    List rep{QStringLiteral(":LIST:REP ")}, dwel{QStringLiteral(":LIST:DWEL ")}, freq{QStringLiteral(":LIST:FREQ ")},
        fslew{QStringLiteral(":LIST:FREQ:SLEW ")}, ttlt{QStringLiteral(":LIST:TTLT ")};
    std::array<List, 3> volt, vslew, func;
    for (int p = 0; p < 3; ++p) {
        volt[size_t(p)].text = QStringLiteral(":INST:NSEL %1;:LIST:VOLT ").arg(p + 1);
        vslew[size_t(p)].text = QStringLiteral(":LIST:VOLT:SLEW ");
        func[size_t(p)].text = QStringLiteral(":LIST:FUNC ");
    }
    TransientRunningState st = running;
    for (int r = std::max(1, firstRow); r <= std::min(lastRow, kTransientRows); ++r) {
        const TransientRowTexts& row = table.rows[size_t(r)];
        const int type = EventTypeCode(row[ColType]);
        const float v = RowVoltage(row, ctx);
        const float f = RowFrequency(row, ctx);
        const float value = ToSingle(row[ColDuration]);
        const bool atNewFreq = type == EvFreqStep || type == EvVoltFreqStep;
        const float d = ctx.cycles ? Divide(value, atNewFreq ? f : st.freq) : value;
        QString dwelEntry = Dwell(d), freqEntry = Freq(st.freq), fslewEntry = kStepSlew;
        std::array<QString, 3> voltEntry, vslewEntry;
        for (size_t p = 0; p < 3; ++p) {
            voltEntry[p] = Volt(st.volt[p]);
            vslewEntry[p] = kStepSlew;
        }
        TransientRunningState after = st;
        switch (type) {
        case EvVoltDrop:
            voltEntry.fill(QStringLiteral("0"));
            break;
        case EvVoltStep:
        case EvVoltSurgeSag:
            voltEntry.fill(Volt(v));
            if (type == EvVoltStep) after.volt.fill(v);
            break;
        case EvVoltSweep:
            for (size_t p = 0; p < 3; ++p) {
                voltEntry[p] = Volt(v);
                vslewEntry[p] = Slew(v, st.volt[p], d);
            }
            after.volt.fill(v);
            break;
        case EvFreqStep:
        case EvFreqSurgeSag:
            freqEntry = Freq(f);
            if (type == EvFreqStep) after.freq = f;
            break;
        case EvFreqSweep:
            freqEntry = Freq(f);
            fslewEntry = Slew(f, st.freq, d);
            after.freq = f;
            break;
        case EvVoltFreqStep:
            freqEntry = Freq(f);
            voltEntry.fill(Volt(v));
            after.freq = f;
            after.volt.fill(v);
            break;
        case EvVoltFreqSweep:
            freqEntry = Freq(f);
            fslewEntry = Slew(f, st.freq, d);
            for (size_t p = 0; p < 3; ++p) {
                voltEntry[p] = Volt(v);
                vslewEntry[p] = Slew(v, st.volt[p], d);
            }
            after.freq = f;
            after.volt.fill(v);
            break;
        default: // "Delay" (and a text that is no event) holds the present output
            break;
        }
        const QString function = FunctionEntry(row[ColWaveform]);
        dwel.add(dwelEntry);
        freq.add(freqEntry);
        fslew.add(fslewEntry);
        for (size_t p = 0; p < 3; ++p) {
            volt[p].add(voltEntry[p]);
            vslew[p].add(vslewEntry[p]);
            func[p].add(function);
        }
        rep.add(RepeatEntry(row[ColRepeat]));
        ttlt.add(TriggerEntry(r, ctx));
        if (HasReturnPoint(type)) {
            dwel.add(ReturnDwell());
            freq.add(Freq(ctx.steadyFreq));
            fslew.add(kStepSlew);
            for (size_t p = 0; p < 3; ++p) {
                volt[p].add(Volt(ctx.steadyVolt[p]));
                vslew[p].add(kStepSlew);
                func[p].add(function);
            }
            rep.add(QStringLiteral("0"));
            ttlt.add(QStringLiteral("0"));
        }
        st = after;
    }
    const bool functions = ctx.series != QLatin1String("HVT");
    QStringList parts;
    for (size_t p = 0; p < 3; ++p) {
        if (!(ctx.phaseMask & (1 << p))) continue;
        QString part = volt[p].done() + QLatin1Char(';') + vslew[p].done();
        if (functions) part += QLatin1Char(';') + func[p].done();
        parts << part;
    }
    running = st;
    return rep.done() + QLatin1Char(';') + dwel.done() + QLatin1Char(';') + freq.done() + QLatin1Char(';')
         + fslew.done() + QLatin1Char(';') + ttlt.done() + QLatin1Char(';') + parts.join(QLatin1Char(';'));
}

QString CheckDcEventTypes(const TransientTable& table, int firstRow, int lastRow)
{
    for (int r = std::max(1, firstRow); r <= std::min(lastRow, kTransientRows); ++r) {
        const QString& text = table.at(r, ColType);
        if (IsFrequencyEvent(EventTypeCode(text)))
            return kProgramError + QStringLiteral("Event type ") + text + QStringLiteral(" at entry ")
                 + QString::number(r) + QStringLiteral(" is not available in DC mode.");
    }
    return {};
}

QString BuildDCList(const TransientTable& table, const TransientContext& ctx, int firstRow, int lastRow,
                    TransientRunningState& running)
{
    const QString refused = CheckDcEventTypes(table, firstRow, lastRow);
    if (!refused.isEmpty()) throw ProgramError(kErrEventNotInDcMode, refused);
    List dwel{QStringLiteral(":list:dwel ")}, rep{QStringLiteral(":list:rep ")}, ttlt{QStringLiteral(":list:ttlt ")};
    std::array<List, 3> volt, vslew;
    for (int p = 0; p < 3; ++p) {
        volt[size_t(p)].text = QStringLiteral(":inst:nsel %1;:list:volt ").arg(p + 1);
        vslew[size_t(p)].text = QStringLiteral(":list:volt:slew ");
    }
    TransientRunningState st = running;
    for (int r = std::max(1, firstRow); r <= std::min(lastRow, kTransientRows); ++r) {
        const TransientRowTexts& row = table.rows[size_t(r)];
        const int type = EventTypeCode(row[ColType]);
        const float v = RowVoltage(row, ctx);
        const float d = ToSingle(row[ColDuration]);
        dwel.add(Dwell(d));
        for (size_t p = 0; p < 3; ++p) {
            switch (type) {
            case EvVoltDrop:
                volt[p].add(QStringLiteral("0"));
                vslew[p].add(kStepSlew);
                break;
            case EvVoltStep:
            case EvVoltSurgeSag:
                volt[p].add(Volt(v));
                vslew[p].add(kStepSlew);
                break;
            case EvVoltSweep:
                volt[p].add(Volt(v));
                vslew[p].add(Slew(v, st.volt[p], d));
                break;
            default:
                volt[p].add(Volt(st.volt[p]));
                vslew[p].add(kStepSlew);
                break;
            }
            if (type == EvVoltStep || type == EvVoltSweep) st.volt[p] = v;
        }
        rep.add(RepeatEntry(row[ColRepeat]));
        ttlt.add(TriggerEntry(r, ctx));
        if (HasReturnPoint(type)) {
            dwel.add(ReturnDwell());
            for (size_t p = 0; p < 3; ++p) {
                volt[p].add(Volt(st.volt[p]));
                vslew[p].add(kStepSlew);
            }
            rep.add(QStringLiteral("0"));
            ttlt.add(QStringLiteral("0"));
        }
    }
    QStringList lines{dwel.done()};
    for (size_t p = 0; p < 3; ++p)
        if (ctx.phaseMask & (1 << p)) lines << volt[p].done() << vslew[p].done();
    lines << rep.done();
    if (ctx.acqSync) lines << ttlt.done();
    running = st;
    return lines.join(kCrLf);
}

QString CheckListCapacity(const TransientTable& table, const TransientContext& ctx)
{
    const int limit = ctx.newSyntax ? 100 : 32;
    int count = 0;
    for (int r = 1; r <= kTransientRows; ++r) {
        if (!table.at(r, ColStartPhase).isEmpty()) count = 0;
        const int type = EventTypeCode(table.at(r, ColType));
        if (type == EvEmpty) break;
        count += HasReturnPoint(type) ? 2 : 1;
        if (count > limit)
            return QStringLiteral("ERROR: Analysis of the transient data you entered "
                                  "reveals that the number of data points exceeds the "
                                  "capability of the unit at row number ")
                 + QString::number(r)
                 + QStringLiteral(". Suggest putting a start phase angle in this row "
                                  "which will cause the transient program to be broken "
                                  "up into smaller lists.");
    }
    return {};
}

QString TransientRefusedStatus(const QString& errors)
{
    return QString::fromLatin1(kTransientErrorLead) + QStringLiteral("the source reported ")
           + SourceErrorEntries(errors).join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString TransientRefusedMessage(const QString& errors)
{
    return QStringLiteral("Please ensure the parameters and their combination are valid in the transient table.\r\n")
           + errors;
}

QString TransientStopStatus(const RunEnd& end)
{
    return end.outputOpened ? QString::fromLatin1(kRunStoppedOutputOpenedText) : QStringLiteral("Transient Execution aborted by operator");
}

TransientEndTexts TransientEndTextsFor(const RunEnd& end, bool popup)
{
    TransientEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed:
    case RunEnd::Kind::Stopped:
        if (end.outputOpened) {
            // Cut short by the operator's power cut: never told as completed.
            texts.status = QString::fromLatin1(kRunStoppedOutputOpenedText);
            if (popup) texts.box = texts.status;
            texts.icon = int(vbInformation);
            break;
        }
        // A stop shows its own text once its commands have gone out.
        texts.status = QStringLiteral("Transient execution completed");
        if (popup) texts.box = QStringLiteral("Transient Execution Completed");
        texts.icon = int(vbInformation);
        break;
    case RunEnd::Kind::Refused:
        texts.status = TransientRefusedStatus(end.read.text);
        texts.box = TransientRefusedMessage(end.read.text);
        texts.icon = int(vbInformation);
        break;
    case RunEnd::Kind::LinkLost:
        // A source that stopped answering is no failure of the list: the texts say it was lost and how to get
        // it back.
        texts.status = texts.box = QString::fromLatin1(kTransientErrorLead) + LostRunStatus(end);
        texts.icon = int(vbExclamation);
        break;
    case RunEnd::Kind::Failed:
        texts.status = texts.box = QString::fromLatin1(kTransientErrorLead) + end.failure;
        texts.icon = int(vbExclamation);
        break;
    }
    return texts;
}
