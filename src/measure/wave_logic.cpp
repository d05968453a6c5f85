#include "measure/wave_logic.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "link/reading.h"
#include "link/waveformtransfer.h"
#include "platform/system/bytelines.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.28318530718;
constexpr double kSqrt2 = 1.414213562373;
} // namespace

// ---- Sampling interval, trigger offset ------------------------------------------------------------------

PeriodLimits SamplingLimits(bool threePhase, bool newSyntax)
{
    const float base = newSyntax ? 10.4f : 25.6f;
    if (threePhase) return {3 * base, 30 * base};
    return {base, 10 * base};
}

namespace {
float RoundToSteps(const QString& entry, float step)
{
    return step * float(RoundHalfEven(double(ToSingle(entry)) / double(step)));
}
} // namespace

float ApplyPeriodEntry(const QString& entry, const PeriodLimits& limits)
{
    const float v = RoundToSteps(entry, limits.step);
    if (v < limits.step) return limits.step;
    if (v >= limits.largest) return limits.largest;
    return v;
}

float StepPeriod(const QString& entry, int index, const PeriodLimits& limits)
{
    const float v = RoundToSteps(entry, limits.step);
    if (index == 0) return v > limits.largest - limits.step ? limits.largest : v + limits.step;
    return v < 2 * limits.step ? limits.step : v - limits.step;
}

int OffsetFloor(bool threePhase) { return threePhase ? -312 : -104; }

int ApplyOffsetValue(const QString& entry, bool threePhase)
{
    return std::clamp(RoundHalfEven(double(ToSingle(entry))), OffsetFloor(threePhase), 1000);
}

int StepOffset(const QString& entry, int index, bool threePhase)
{
    int v = RoundHalfEven(double(ToSingle(entry)));
    if (index == 0) {
        if (v < 1000) ++v;
    } else if (v > OffsetFloor(threePhase)) {
        --v;
    }
    return v;
}

// ---- Trace buffer sliders -----------------------------------------------------------------------------

int BufferLimit(bool ascii) { return ascii ? 8 : kWaveRecordBlocks; }

BufferWindow SetBufferSize(BufferWindow pending, int size, bool ascii)
{
    const int limit = BufferLimit(ascii);
    size = std::clamp(size, 1, limit);
    if (size + pending.offset > limit) pending.offset = limit - size;
    pending.size = size;
    return pending;
}

BufferWindow SetBufferOffset(BufferWindow pending, int offset, bool ascii)
{
    const int limit = BufferLimit(ascii);
    offset = std::clamp(offset, 0, limit - 1);
    if (offset + pending.size > limit) pending.size = limit - offset;
    pending.offset = offset;
    return pending;
}

BufferWindow LimitBufferForAscii(BufferWindow buffer, bool ascii)
{
    if (!ascii) return buffer;
    buffer.size = std::min(buffer.size, 8);
    if (buffer.offset > buffer.size) buffer.offset = buffer.size - 1;
    return buffer;
}

float ClampTraceScale(float value, float largest) { return std::clamp(value, 0.01f, largest); }

int TracePrintFlags(bool colour, bool border, bool whiteBackground)
{
    return (colour ? 1 : 0) + (border ? 2 : 0) + (whiteBackground ? 4 : 0);
}

// ---- Fetch query and reply ----------------------------------------------------------------------------

QString FetchQuery(int quantity, bool withBlocks, int bufOffset, int bufSize, bool newSyntax)
{
    QString q = QStringLiteral("fetch:arr:") + (quantity == 1 ? QStringLiteral("curr") : QStringLiteral("volt")) +
                QLatin1Char('?');
    if (withBlocks && !(bufSize == kWaveRecordBlocks && bufOffset == 0))
        q += QLatin1Char(' ') + QString::number(bufOffset) + QLatin1Char(',') + QString::number(bufSize);
    if (!newSyntax) q += QStringLiteral(";*wai");
    return q;
}

// ---- Simulation ---------------------------------------------------------------------------------------

int SimulationStart(int offsetMs, float sampleInterval, int samples)
{
    if (offsetMs >= 0 || sampleInterval <= 0) return 0;
    return std::min(RoundHalfEven(std::abs(double(offsetMs)) * 1000.0 / double(sampleInterval)), samples - 1);
}

std::vector<float> SimulateSamples(const SimulationInput& in, float (*random)())
{
    const int n = std::max(in.samples, 1);
    std::vector<float> out(size_t(n), 0.0f);
    if (!in.relayClosed) {
        for (float& v : out) v = random() * 0.5f - 0.25f;
        return out;
    }
    const double cycles = double(in.interval) * in.freq * 0.000256 * in.bufSize;
    const int s = SimulationStart(in.offsetMs, in.sampleInterval, n);
    const double a0 = (double(in.trigPhase) + in.phaseAngle) * kTwoPi / 360.0;
    const double denom = n > 1 ? double(n - 1) : 1.0;
    for (int m = s; m < n; ++m) {
        const double x = kTwoPi * (m - s) * cycles / denom + a0;
        double v = 0;
        if (in.quantity == 0) {
            if (in.outputMode == 1) v = in.dcOffset;
            else v = in.voltage * kSqrt2 * std::sin(x) + (in.outputMode == 2 ? in.dcOffset : 0.0);
        } else {
            if (in.outputMode == 1) v = in.current;
            else v = in.current * kSqrt2 * std::sin(x + kTwoPi / 8) + (in.outputMode == 2 ? in.dcOffset / 10.0 : 0.0);
        }
        out[size_t(m)] = float(v);
    }
    return out;
}

// ---- Graph ----------------------------------------------------------------------------------------------

int TimeAxisStep(int samples) { return RoundHalfEven(double(samples) / 4096.0 * 390.625); }

QList<AxisLabel> TimeAxisLabels(int samples, float sampleInterval, int offsetMs)
{
    const int s = TimeAxisStep(samples);
    const QString mask = QStringLiteral("##0.0");
    QList<AxisLabel> labels;
    labels.append({0, FormatDisplay(double(offsetMs), mask) + QStringLiteral(" ms")});
    for (int k = 1; k <= 10; ++k) {
        const double ms = double(k) * s * double(sampleInterval) / 1000.0 + offsetMs;
        labels.append({k * s, FormatDisplay(ms, mask) + QStringLiteral(" ms")});
    }
    return labels;
}

QString WaveTitleSuffix(bool dcMode, float freq)
{
    if (dcMode) return QStringLiteral(" in DC mode.");
    return QStringLiteral(" @ ") + FormatDisplay(freq, QStringLiteral("##0.00")) + QStringLiteral(" Hz");
}

namespace {
QString PhaseLetter(int phase) { return QString(QChar(u'A' + std::clamp(phase, 0, 2))); }
} // namespace

QString WaveTitle(int param, int phase, bool dcMode, float freq)
{
    const QString s = WaveTitleSuffix(dcMode, freq);
    switch (param) {
    case ParamVoltage:
    case ParamBoth: return QStringLiteral("Voltage for Phase ") + PhaseLetter(phase) + s;
    case ParamCurrent: return QStringLiteral("Current for Phase ") + PhaseLetter(phase) + s;
    case ParamPower: return QStringLiteral("Power for Phase ") + PhaseLetter(phase) + s;
    case ParamThreeVolt: return QStringLiteral("Three phase voltage") + s;
    case ParamThreeCurr: return QStringLiteral("Three phase current") + s;
    default: return {};
    }
}

namespace {
QString Extremes(const char* a, float max, const char* maskMax, const char* b, float min, const char* c, const char* unit,
                 bool read)
{
    if (!read) {
        const QString none = QLatin1String(kReadingNotTaken);
        return QLatin1String(a) + none + QLatin1String(b) + none + QLatin1String(c) + none;
    }
    const QString u = QLatin1String(unit);
    return QLatin1String(a) + FormatDisplay(max, QLatin1String(maskMax)) + u + QLatin1String(b) +
           FormatDisplay(min, QLatin1String(maskMax)) + u + QLatin1String(c) +
           FormatDisplay(max - min, QStringLiteral("###0.00")) + u;
}
} // namespace

QString VoltageSubtitle(float max, float min, bool read)
{
    return Extremes("Vmax = ", max, "###0.00", ", Vmin = ", min, ", Vpkpk = ", " V", read);
}

QString CurrentSubtitle(float max, float min, bool read)
{
    return Extremes("Imax = ", max, "###0.000", ", Imin = ", min, ", Ipkpk= ", " A", read);
}

QString PowerSubtitle(float max, float min, bool read)
{
    return Extremes("Pmax = ", max, "###0.00", ", Pmin = ", min, ", Ppkpk = ", " W", read);
}

QString WaveKindText(int param, int phase)
{
    switch (param) {
    case ParamVoltage: return QStringLiteral("Voltage phase ") + PhaseLetter(phase);
    case ParamCurrent: return QStringLiteral("Current phase ") + PhaseLetter(phase);
    case ParamPower: return QStringLiteral("Power phase ") + PhaseLetter(phase);
    case ParamBoth: return QStringLiteral("Volt & Curr phase ") + PhaseLetter(phase);
    case ParamThreeVolt: return QStringLiteral("Three phase Voltage");
    case ParamThreeCurr: return QStringLiteral("Three phase Current");
    default: return {};
    }
}

QStringList WaveParamTexts(bool threePhase, bool splitPhase)
{
    QStringList t{QStringLiteral("Voltage"), QStringLiteral("Current"), QStringLiteral("Power"), QStringLiteral("Both")};
    if (threePhase) {
        const QString n = splitPhase ? QStringLiteral("2 Phs ") : QStringLiteral("3 Phs ");
        t << n + QStringLiteral("Voltage") << n + QStringLiteral("Current");
    }
    return t;
}

// ---- Readouts -----------------------------------------------------------------------------------------

QList<ReadoutItem> WaveReadoutPlan(int outputMode)
{
    const bool dc = outputMode == 1, ac = outputMode == 0;
    const QString pct = QStringLiteral(" %");
    QList<ReadoutItem> plan = {
        {dc ? QString() : QStringLiteral("fetc:volt:ac?"), QStringLiteral("##0.00"), {}, 1, QStringLiteral("V rms")},
        {ac ? QString() : QStringLiteral("fetc:volt:dc?"), QStringLiteral("##0.00"), {}, 1, QStringLiteral("V dc")},
        {QStringLiteral("fetc:volt:harm:thd?"), QStringLiteral("##0.00"), pct, 1, QStringLiteral("V THD")},
        {dc ? QString() : QStringLiteral("fetc:curr:ac?"), QStringLiteral("##0.000"), {}, 1, QStringLiteral("I rms")},
        {QStringLiteral("fetc:curr:cres?"), QStringLiteral("##0.000"), {}, 1, QStringLiteral("I CF")},
        {QStringLiteral("fetc:curr:harm:thd?"), QStringLiteral("##0.00"), pct, 1, QStringLiteral("I THD")},
        {QStringLiteral("fetc:pow:ac?"), QStringLiteral("##0.0"), {}, 1000, QStringLiteral("Power")},
        {QStringLiteral("fetc:pow:ac:pfac?"), QStringLiteral("0.000"), {}, 1, QStringLiteral("PF")},
    };
    return plan;
}

SourceReading WaveReadoutReading(int k, const QueryAnswer& answer)
{
    // The power factor: a reply of several fields is read by its first.
    if (k == 7) {
        const ReplyFields fields = answer.Fields();
        if (fields.Count() > 1) return fields.Field(0);
    }
    return answer.Reading();
}

QString WaveReadoutText(const ReadoutItem& item, const SourceReading& reading)
{
    // A value scaled beyond a double's range is no value: "n/a", without its unit.
    const auto shown = [&item](double value) {
        const double v = value * item.scale;
        return std::isfinite(v) ? FormatDisplay(v, item.mask) + item.suffix : QString::fromLatin1(kReadingNotTaken);
    };
    if (item.query.isEmpty()) return shown(0.0);
    return reading.Shown([&shown](float value) { return shown(double(value)); });
}

QString WaveReadoutsNotReadText(const QList<ReadoutItem>& items, const QList<SourceReading>& readings)
{
    QStringList notRead;
    for (qsizetype k = 0; k < items.size() && k < readings.size(); ++k) {
        const SourceReading& r = readings[k];
        if (items[k].query.isEmpty() || r.Taken()) continue;
        QString why;
        switch (r.state()) {
        case SourceReading::State::NoReply: why = QStringLiteral("no reply"); break;
        case SourceReading::State::Empty: why = QStringLiteral("an empty reply"); break;
        case SourceReading::State::NotNumber:
            // SCPI's codes ("9.91E37") are numbers: said as what they stand for.
            why = r.NoReadingMeaning().isEmpty() ? QStringLiteral("\"%1\" is not a number").arg(r.Quoted())
                                                             : r.SentText();
            break;
        case SourceReading::State::TooLong: why = r.SentText(); break;
        case SourceReading::State::Taken: break;
        }
        notRead << items[k].name + QStringLiteral(" (") + why + QLatin1Char(')');
    }
    if (notRead.isEmpty()) return {};
    return QStringLiteral("Not read: ") + notRead.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QStringList SimulatedWaveReadouts(bool relayClosed, float voltage, float dcOffset, float current)
{
    const QList<ReadoutItem> plan = WaveReadoutPlan(2);
    const double closed[8] = {voltage, dcOffset, 2.3, current, 2.2, 2.3, double(voltage) * current * 0.7, 0.7};
    const double open[8] = {0.05, 0.02, 0, 0.15, 1, 0, 0, 1};
    QStringList out;
    for (int k = 0; k < 8; ++k)
        out << FormatDisplay(relayClosed ? closed[k] : open[k], plan[k].mask) + plan[k].suffix;
    return out;
}

// ---- Captured waveform data file ------------------------------------------------------------------------

int WaveFileLayout(const QString& kind)
{
    if (kind.left(7) == QLatin1String("Current")) return ParamCurrent;
    if (kind.left(7) == QLatin1String("Voltage")) return ParamVoltage;
    if (kind.left(5) == QLatin1String("Power")) return ParamPower;
    if (kind == QLatin1String("Three phase Voltage")) return ParamThreeVolt;
    if (kind == QLatin1String("Three phase Current")) return ParamThreeCurr;
    return ParamBoth;
}

int WaveTraces(int param)
{
    if (param == ParamBoth) return 2;
    if (param == ParamThreeVolt || param == ParamThreeCurr) return 3;
    return 1;
}

namespace {
QString InQuotes(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString Unquoted(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QString FileNumber(float v) { return QString::number(double(v), 'g', 7); }

bool ParseFileNumber(const QString& text, double& value)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}
} // namespace

QByteArray WriteWaveFileText(const QString& acqDate, const QString& kind, int count, const QString& offsetText,
                             float interval, int param, std::span<const float> samples, WaveOffsetLine offsetLine)
{
    QString out;
    const QString crlf = QStringLiteral("\r\n");
    out += InQuotes(acqDate) + crlf + InQuotes(kind) + crlf + QString::number(int16_t(count)) + crlf +
           (offsetLine == WaveOffsetLine::Number ? offsetText : InQuotes(offsetText)) + crlf + FileNumber(interval) + crlf;
    if (param >= 0 && param <= ParamThreeCurr) {
        const int traces = WaveTraces(param);
        const qsizetype n = std::max(0, count);
        for (qsizetype i = 0; i < n; ++i)
            for (int t = 0; t < traces; ++t) {
                const qsizetype at = qsizetype(t) * n + i;
                out += FileNumber(at < qsizetype(samples.size()) ? samples[size_t(at)] : 0.0f) + crlf;
            }
    }
    return out.toLatin1();
}

std::optional<WaveFile> ReadWaveFileText(const QByteArray& text, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<WaveFile> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The lines are read as far as the header's count goes; what follows them is never split.
    ByteLines in(text);
    QString head[5];
    if (in.Ahead(5) < 5) return fail(QStringLiteral("Input past end of file"));
    for (QString& line : head) {
        QByteArray bytes;
        in.Next(bytes);
        line = QString::fromLatin1(ByteLines::WithoutCr(bytes));
    }
    WaveFile f;
    f.acqDate = Unquoted(head[0]);
    f.kind = Unquoted(head[1]);
    double count = 0;
    if (!ParseFileNumber(head[2], count)) return fail(QStringLiteral("Type mismatch"));
    f.offsetText = Unquoted(head[3]);
    f.intervalText = head[4].trimmed();
    double interval = 0;
    if (!ParseFileNumber(f.intervalText, interval)) return fail(QStringLiteral("Type mismatch"));
    f.interval = float(interval);
    f.param = WaveFileLayout(f.kind);
    f.count = std::clamp(int(std::lround(count)), 0, kWaveMaxSamples);
    const int traces = WaveTraces(f.param);
    const qsizetype needed = qsizetype(f.count) * traces;
    if (in.Ahead(needed) < needed) return fail(QStringLiteral("Input past end of file"));
    f.samples.assign(size_t(needed), 0.0f);
    for (qsizetype i = 0; i < f.count; ++i)
        for (int t = 0; t < traces; ++t) {
            QByteArray bytes;
            in.Next(bytes);
            double v = 0;
            if (!ParseFileNumber(QString::fromLatin1(ByteLines::WithoutCr(bytes)), v)) return fail(QStringLiteral("Type mismatch"));
            f.samples[size_t(qsizetype(t) * f.count + i)] = float(v);
        }
    // The line after the samples: the mark of the phases a capture did not give, or none of ours (unread).
    if (QByteArray after; in.Next(after)) {
        const QString line = Unquoted(QString::fromLatin1(ByteLines::WithoutCr(after)));
        if (line.startsWith(QLatin1String("Not measured"), Qt::CaseInsensitive)) {
            const std::optional<std::array<bool, 3>> captured = CapturedPhasesOfMark(line);
            if (!captured)
                return fail(QStringLiteral("Line %1: \"%2\" names no phase not captured.").arg(6 + needed).arg(line));
            f.captured = *captured;
        }
    }
    return f;
}

QString UncapturedPhasesText(const std::array<bool, 3>& captured)
{
    QStringList missing;
    for (int p = 0; p < 3; ++p)
        if (!captured[size_t(p)]) missing << QString(QLatin1Char(char('A' + p)));
    if (missing.isEmpty()) return {};
    return QStringLiteral("Not measured: ") + (missing.size() == 1 ? QStringLiteral("phase ") : QStringLiteral("phases ")) +
           missing.join(QStringLiteral(", "));
}

QByteArray UncapturedPhasesLine(const std::array<bool, 3>& captured)
{
    const QString mark = UncapturedPhasesText(captured);
    return mark.isEmpty() ? QByteArray() : (InQuotes(mark) + QStringLiteral("\r\n")).toLatin1();
}

std::optional<std::array<bool, 3>> CapturedPhasesOfMark(const QString& mark)
{
    // Read by the writer's own rule, letter case aside: one of the seven texts it writes.
    for (int missing = 1; missing < 8; ++missing) {
        const std::array<bool, 3> captured{(missing & 1) == 0, (missing & 2) == 0, (missing & 4) == 0};
        if (UncapturedPhasesText(captured).compare(mark, Qt::CaseInsensitive) == 0) return captured;
    }
    return std::nullopt;
}

void MaskUncapturedTraces(std::span<float> samples, int perPhase, const std::array<bool, 3>& captured)
{
    const size_t n = size_t(std::max(perPhase, 0));
    for (size_t p = 0; p < 3; ++p) {
        if (captured[p]) continue;
        const size_t from = std::min(samples.size(), p * n), to = std::min(samples.size(), from + n);
        std::fill(samples.begin() + qsizetype(from), samples.begin() + qsizetype(to), kNoSampleValue);
    }
}

// ---- Table print ----------------------------------------------------------------------------------------

QList<TablePage> WaveTablePages(const QString& kind, float freq, const QString& manufacturer,
                                const QString& acqDate, std::span<const float> samples)
{
    const QString columns = QStringLiteral("Buf#        Value | Buf#        Value | Buf#        Value | Buf#        Value");
    const QString rule = QStringLiteral("----------------- | ----------------- | ----------------- | -----------------");
    QList<TablePage> pages(1);
    pages[0].lines << QStringLiteral("Waveform Data : ") + kind + QStringLiteral(" @ ") +
                          FormatDisplay(freq, QStringLiteral("##0.00")) + QStringLiteral(" Hz")
                   << manufacturer + QStringLiteral(" - Acquisition Date : ") + acqDate << columns << rule;
    const qsizetype n = qsizetype(samples.size());
    int rows = 0;
    for (qsizetype r = 0; r < n; r += 4) {
        if (rows == 58) {
            pages.append(TablePage{{columns, rule}});
            rows = 0;
        }
        QStringList groups;
        for (qsizetype i = r; i < std::min(r + 4, n); ++i)
            groups << QStringLiteral("%1").arg(qlonglong(i), 4, 10, QLatin1Char('0')) + QStringLiteral("  ") +
                          (samples[size_t(i)] == kNoSampleValue ? QStringLiteral("n/a")
                                                                : FormatDisplay(samples[size_t(i)], QStringLiteral("##0.000")));
        pages.last().lines << groups.join(QStringLiteral(" | "));
        ++rows;
    }
    return pages;
}
