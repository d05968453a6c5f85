#include "measure/harmonic_logic.h"

#include "core/conversions.h"
#include "measure/datalog.h"
#include "platform/system/rnd.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

QChar HarmonicPhaseLetter(int phase)
{
    return QChar(char16_t(u'A' + std::clamp(phase, 0, 2)));
}

QString HarmonicKindText(int quantity, int phase)
{
    return (quantity == HarmCurrent ? QStringLiteral("Current phase ") : QStringLiteral("Voltage phase "))
         + HarmonicPhaseLetter(phase);
}

bool IsCurrentKind(const QString& kind)
{
    return kind.left(7) == QLatin1String("Current");
}

QChar KindPhaseLetter(const QString& kind)
{
    const QString t = kind.trimmed();
    if (t.size() < 2 || t[t.size() - 2] != QLatin1Char(' ')) return {};
    const QChar c = t.back();
    return (c == u'A' || c == u'B' || c == u'C') ? c : QChar();
}

QString HarmonicTimeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(" , ") + when.toString(QStringLiteral("HH:mm:ss"));
}

// ---- Acquisition ---------------------------------------------------------------------------------------

namespace {

// Firmware comparisons are made in single precision, 1.14 as a single.
bool FirmwareAtLeast114(float firmware)
{
    return firmware >= 1.14f;
}

QString QuantityWord(int quantity)
{
    return quantity == HarmCurrent ? QStringLiteral("curr") : QStringLiteral("volt");
}

} // namespace

bool HarmonicCouplingApplies(float firmware, int outputMode)
{
    return FirmwareAtLeast114(firmware) && outputMode == ModeAc;
}

QString HarmonicAmplitudeQuery(int quantity, int phase)
{
    return QStringLiteral("inst:nsel ") + QString::number(phase + 1) + QStringLiteral(";:meas:arr:") +
           QuantityWord(quantity) + QStringLiteral(":harm?");
}

QString HarmonicPhaseQuery(int quantity)
{
    return QStringLiteral("fetch:arr:") + QuantityWord(quantity) + QStringLiteral(":harm:phas?");
}

QueryAnswer HarmonicPhaseReplyList(const QueryAnswer& reply, float firmware, int quantity)
{
    if (FirmwareAtLeast114(firmware) || quantity != HarmCurrent) return reply;
    return reply.WithoutFirstResponse();
}

std::optional<std::array<float, kHarmonics>> ParseHarmonicList(const ReplyFields& reply, QString* error,
                                                               const std::function<void(int)>& beforeEach)
{
    auto refuse = [error](const QString& why) -> std::optional<std::array<float, kHarmonics>> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (reply.Count() == 0) return refuse(QStringLiteral("the reply is empty"));
    std::array<float, kHarmonics> values{};
    for (int n = 0; n < kHarmonics && n < reply.Count(); ++n) {
        const SourceReading field = reply.Field(n);
        if (!field.Taken()) {
            // A number no reading is (SCPI's 9.91E37, "not a number") is named as what it stands for.
            const QString meaning = field.NoReadingMeaning();
            return refuse(QStringLiteral("harmonic %1 reads \"%2\"").arg(n).arg(field.Quoted())
                          + (meaning.isEmpty() ? QString() : QStringLiteral(", ") + meaning));
        }
        if (beforeEach) beforeEach(n);
        values[size_t(n)] = *field.Value();
    }
    return values;
}

void SimulateHarmonicSpectrum(HarmonicSpectrum& spectrum, int quantity, const PhaseSetting& phase,
                              const std::function<void(int)>& beforeEach)
{
    spectrum.Amplitude[0] = 0;
    spectrum.Phase[0] = 0;
    if (quantity == HarmCurrent) {
        spectrum.Amplitude[1] = phase.CurrLimit;
        spectrum.Phase[1] = 0;
    } else {
        spectrum.Amplitude[1] = phase.Voltage;
        spectrum.Phase[1] = phase.PhaseAngle;
    }
    for (int n = 2; n < kHarmonics; ++n) {
        if (beforeEach) beforeEach(n);
        const double r1 = Rnd(), r2 = Rnd();
        const double k = (n % 2 == 1) ? 10.0 : 1.0;
        spectrum.Amplitude[size_t(n)] = float(r1 * double(50 - n) * k * 0.001 * double(phase.Voltage));
        spectrum.Phase[size_t(n)] = float((r2 - 0.5) * 5.0);
    }
}

QStringList ThdQueries(int phase, bool newSyntax)
{
    const QString n = QString::number(phase + 1);
    const QString wai = newSyntax ? QString() : QStringLiteral(";*WAI");
    return {QStringLiteral("INST:COUP NONE;:INST:NSEL ") + n + QStringLiteral(";:MEAS:VOLT:HARM:THD?") + wai,
            QStringLiteral("INST:NSEL ") + n + QStringLiteral(";:MEAS:CURR:HARM:THD?") + wai};
}

ThdReading ThdOf(const SourceReading& reading)
{
    ThdReading thd;
    thd.value = reading.Value();
    thd.shown = reading.Shown([](float v) { return FormatDisplay(v, QStringLiteral("##0.00")); });
    return thd;
}

QString ThdText(const SourceReading& reading) { return ThdOf(reading).shown; }

// ---- Window: grids and graphs --------------------------------------------------------------------------

HarmonicRowTexts HarmonicGridRow(const HarmonicSpectrum& s, int row, bool even)
{
    const int n = std::clamp(even ? 2 * row : 2 * row - 1, 1, kHarmonics - 1);
    const float fund = s.Amplitude[1];
    HarmonicRowTexts t;
    t.rms = FormatDisplay(s.Amplitude[size_t(n)], QStringLiteral("##0.000"));
    // A ratio beyond the single range (a fundamental near 0) is no percentage: "n/a".
    if (fund != 0) t.rel = FormatDisplay(s.Amplitude[size_t(n)] / (fund / 100.0f), QStringLiteral("##0.00"));
    t.phase = FormatDisplay(s.Phase[size_t(n)], QStringLiteral("##0.00"));
    return t;
}

HarmonicRowTexts HarmonicGridRowNotRead()
{
    return {QLatin1String(kReadingNotTaken), QString(), QLatin1String(kReadingNotTaken)};
}

QStringList HarmonicRowHeaders(bool even)
{
    QStringList h;
    for (int r = 1; r <= 25; ++r) {
        const int n = even ? 2 * r : 2 * r - 1;
        h << (n == 1 ? QStringLiteral("Fund") : QString::number(n));
    }
    return h;
}

QList<float> HarmonicBarData(const HarmonicSpectrum& s, bool relative)
{
    const float f = (relative && s.Amplitude[1] != 0) ? s.Amplitude[1] / 100.0f : 1.0f;
    QList<float> data;
    data.reserve(50);
    for (int p = 0; p < 25; ++p) data << s.Amplitude[size_t(2 * p + 1)] / f;
    for (int p = 0; p < 25; ++p) data << s.Amplitude[size_t(2 * p + 2)] / f;
    return data;
}

QList<float> HarmonicTimeDomain(const HarmonicSpectrum& s)
{
    const double twoPi = 8.0 * std::atan(1.0);
    std::array<double, 360> y{};
    for (int n = 1; n < kHarmonics; ++n) {
        const double a = s.Amplitude[size_t(n)];
        if (a == 0) continue;
        double phi = s.Phase[size_t(n)];
        if (phi < 0) phi += 360;
        const float phiR = float(phi / 360.0 * twoPi);
        for (int k = 0; k < 360; ++k) y[size_t(k)] += a * std::sin(twoPi / 360.0 * n * k + double(phiR));
    }
    QList<float> out;
    out.reserve(360);
    for (double v : y) out << float(v);
    return out;
}

QString HarmonicGraphTitle(int kind, int quantity, QChar phaseLetter, float freq)
{
    const QString q = quantity == HarmVoltage ? QStringLiteral("Voltage") : QStringLiteral("Current");
    const QString tail = QStringLiteral(" for Phase ") + phaseLetter + QStringLiteral(" @ ") +
                         FormatDisplay(freq, QStringLiteral("##0.00")) + QStringLiteral(" Hz");
    switch (kind) {
    case 0: return QStringLiteral("Graph : Absolute ") + q + QStringLiteral(" Harmonics") + tail;
    case 1: return QStringLiteral("Graph : Relative ") + q + QStringLiteral(" Harmonics") + tail;
    default: return QStringLiteral("Graph : ") + q + QStringLiteral(" Time Domain Reconstruction") + tail;
    }
}

// ---- Harmonic data file --------------------------------------------------------------------------------

QString ShortestSingleText(float value)
{
    if (!std::isfinite(value)) return {};
    if (value == 0) return QStringLiteral("0");
    // The fewest significant digits that give the same single back.
    QString sci;
    for (int digits = 1; digits <= 9; ++digits) {
        sci = QString::number(double(value), 'e', digits - 1);
        if (sci.toFloat() == value) break;
    }
    // sci: [-]d[.ddd]e[+-]xx
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    const bool negative = sci.startsWith(QLatin1Char('-'));
    QString mantissa = sci.mid(negative ? 1 : 0, e - (negative ? 1 : 0));
    const int exponent = sci.mid(e + 1).toInt();
    mantissa.remove(QLatin1Char('.'));
    const float magnitude = std::fabs(value);
    QString out;
    if (magnitude < 1e-4f || magnitude >= 1e7f) {
        out = mantissa.left(1);
        if (mantissa.size() > 1) out += QLatin1Char('.') + mantissa.mid(1);
        out += QStringLiteral("E%1%2").arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent < 0) {
        out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + mantissa;
    } else if (mantissa.size() <= exponent + 1) {
        out = mantissa + QString(exponent + 1 - mantissa.size(), QLatin1Char('0'));
    } else {
        out = mantissa.left(exponent + 1) + QLatin1Char('.') + mantissa.mid(exponent + 1);
    }
    return negative ? QLatin1Char('-') + out : out;
}

namespace {

// The fields of one line as the sequential read takes them: separated by commas outside double quotes;
// a quoted field loses its quotes, and two quotes inside it stand for one. (A file whose texts held no
// quote reads as it always did.)
QStringList ReadFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            quoted = true;
            wasQuoted = true;
            field.clear();
        } else if (c == u',') {
            fields << (wasQuoted ? field : field.trimmed());
            field.clear();
            wasQuoted = false;
        } else if (!wasQuoted) {
            field += c;
        }
    }
    fields << (wasQuoted ? field : field.trimmed());
    return fields;
}

// A number of the file: a value the source gave, so what is no reading of the source is none here either.
bool FileNumber(const QString& text, float& value)
{
    double v = 0;
    if (!IsPointNumber(text, &v) || !IsReadingValue(v)) return false;
    value = float(v);
    return true;
}

} // namespace

ThdReading ThdOfFileField(const QString& field)
{
    ThdReading thd;
    float v = 0;
    if (!FileNumber(field, v)) return thd;
    thd.value = v;
    thd.shown = ToLocaleDecimal(field);
    return thd;
}

QByteArray WriteHarmonicFile(const HarmonicAcquisition& acq, std::optional<float> voltThd,
                             std::optional<float> currThd, const HarmonicSpectrum& spectrum)
{
    const QString crlf = QStringLiteral("\r\n");
    // A THD not read is an empty field: the line keeps its comma.
    const auto thd = [](std::optional<float> v) { return v ? ShortestSingleText(*v) : QString(); };
    QString out = DoubleQuotedText(acq.Time) + crlf + DoubleQuotedText(acq.Kind) + crlf + ShortestSingleText(acq.Freq) + crlf +
                  thd(voltThd) + QLatin1Char(',') + thd(currThd) + crlf;
    for (int n = 0; n < kHarmonics; ++n)
        out += ShortestSingleText(spectrum.Amplitude[size_t(n)]) + QLatin1Char(',') +
               ShortestSingleText(spectrum.Phase[size_t(n)]) + crlf;
    return out.toUtf8();
}

std::optional<HarmonicFile> ReadHarmonicFile(const QByteArray& data, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<HarmonicFile> {
        if (error) *error = why;
        return std::nullopt;
    };
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (lines.size() < 55) return fail(QStringLiteral("Input past end of file"));
    HarmonicFile f;
    f.acq.Time = ReadFields(lines[0]).value(0);
    f.acq.Kind = ReadFields(lines[1]).value(0);
    if (!FileNumber(ReadFields(lines[2]).value(0), f.acq.Freq)) return fail(QStringLiteral("Type mismatch"));
    const QStringList thd = ReadFields(lines[3]);
    if (thd.size() < 2) return fail(QStringLiteral("Input past end of file"));
    // A THD field is a number, or empty for a THD not read with the spectrum; any other text is no THD.
    for (int i = 0; i < 2; ++i) {
        float thdValue = 0;
        if (!thd[i].isEmpty() && !FileNumber(thd[i], thdValue))
            return fail(QStringLiteral("Type mismatch in line 4: the %1 THD \"%2\" is not a number.")
                            .arg(i == 0 ? QStringLiteral("voltage") : QStringLiteral("current"), thd[i]));
    }
    f.voltThd = thd[0];
    f.currThd = thd[1];
    for (int n = 0; n < kHarmonics; ++n) {
        const QStringList pair = ReadFields(lines[4 + n]);
        if (pair.size() < 2) return fail(QStringLiteral("Input past end of file"));
        if (!FileNumber(pair[0], f.spectrum.Amplitude[size_t(n)]) || !FileNumber(pair[1], f.spectrum.Phase[size_t(n)]))
            return fail(QStringLiteral("Type mismatch"));
    }
    return f;
}

QString HarmonicSaveRefusal(bool held)
{
    if (!held) return QStringLiteral("No harmonic data were measured or loaded: there is nothing to save.");
    return {};
}

QString HarmonicValuesRefusal(const HarmonicAcquisition& acq, const HarmonicSpectrum& spectrum)
{
    auto refused = [](const QString& what) {
        return QStringLiteral("The harmonic data were not saved: %1 is not a number.").arg(what);
    };
    if (!std::isfinite(acq.Freq)) return refused(QStringLiteral("the frequency"));
    for (int n = 0; n < kHarmonics; ++n) {
        if (!std::isfinite(spectrum.Amplitude[size_t(n)])) return refused(QStringLiteral("the amplitude of harmonic %1").arg(n));
        if (!std::isfinite(spectrum.Phase[size_t(n)])) return refused(QStringLiteral("the phase angle of harmonic %1").arg(n));
    }
    return {};
}

QString HarmonicFileNameWithExtension(const QString& path)
{
    return path.contains(QLatin1Char('.')) ? path : path + QStringLiteral(".hmd");
}

// ---- Harmonic log --------------------------------------------------------------------------------------

QString HarmonicLogHeader2(int asciiStamp, bool angles, QChar separator)
{
    QStringList names;
    if (asciiStamp != 0) names << QStringLiteral("Date") << QStringLiteral("Time");
    else names << QStringLiteral("Time_serial");
    names << QStringLiteral("Phase") << QStringLiteral("DC");
    if (angles) names << QStringLiteral("blank");
    for (int n = 1; n < kHarmonics; ++n) {
        names << QString::number(n);
        if (angles) names << QStringLiteral("Ph") + QString::number(n);
    }
    const QString joint = QStringLiteral("\"") + separator + QStringLiteral("\"");
    return QLatin1Char('"') + names.join(joint) + QLatin1Char('"');
}

QString ScientificText(float value)
{
    // A value that is not finite has no text: an empty field, never a 0.
    if (!std::isfinite(value)) return {};
    double v = double(value);
    if (v == 0) v = 0;   // no sign before a zero
    return ToLocaleDecimal(QString::number(v, 'E', 2));   // "1.23E+02", "0.00E+00"
}

QString FormatHarmonicLogRecord(const HarmonicSpectrum* spectrum, int phase, const QDateTime& when,
                                int asciiStamp, bool angles, QChar separator)
{
    QString line = LogTimeStamp(when, asciiStamp, separator) + separator + HarmonicPhaseLetter(phase);
    for (int n = 0; n < kHarmonics; ++n) {
        line += separator;
        if (spectrum) line += ScientificText(spectrum->Amplitude[size_t(n)]);
        if (angles) {
            line += separator;
            if (spectrum) line += ScientificText(spectrum->Phase[size_t(n)]);
        }
    }
    return line;
}

QString HarmonicLogLostText(const QString& status)
{
    return status + QStringLiteral(" Nothing of this cycle was logged; the log file keeps what it held.");
}

QString HarmonicLogCycleStatus(const QString& lostText, const QTime& at, const QStringList& notRead, int lostCycles)
{
    QString text;
    if (!lostText.isEmpty()) {
        text = at.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + lostText + QStringLiteral(" The log goes on.");
    } else {
        text = QStringLiteral("Counting down Acquisition Interval...");
        if (!notRead.isEmpty()) text += QStringLiteral(" Not read: phase ") + notRead.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    if (lostCycles > 0) text += QStringLiteral(" Cycles lost since the log began: %1.").arg(lostCycles);
    return text;
}
