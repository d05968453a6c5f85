#include "calibration/calocis_logic.h"
#include "calibration/calreading.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
const char* const kAdjustPrefix = "Adjust output read by external DMM to ";

QString Max(float v)
{
    return FormatNumber(v, QStringLiteral("##0.0"));
}

// A rounded value kept inside the 16-bit range the window works in.
double Rounded(double v)
{
    return std::clamp(double(RoundHalfEven(v)), -32768.0, 32767.0);
}
} // namespace

int OcisStepNumber(int range, int parameter, bool engage)
{
    return engage ? 12 : 6 * range + parameter;
}

std::optional<OcisStep> OcisStepFor(int number, float lowMax, float highMax, const QString& syncVolt,
                                    const QString& syncFreq)
{
    OcisStep s;
    s.number = number;
    const QString prefix = QLatin1String(kAdjustPrefix);
    const QString dcLow = FormatNumber(200.0f, QStringLiteral("##0.0"));
    const QString dcHigh = FormatNumber(400.0f, QStringLiteral("##0.0"));
    switch (number) {
    case 0:
    case 6: {
        const bool high = number == 6;
        s.coefficient = high ? QStringLiteral("CAL:VOLT:AC:HRAN:ZERO") : QStringLiteral("CAL:VOLT:AC:LRAN:ZERO");
        s.setup = QStringLiteral("SOURCE:MODE AC;VOLT:RANG ") + Max(high ? highMax : lowMax)
                  + QStringLiteral(";:VOLT 0;:FREQ 60;:OUTP 1");
        s.status = prefix + QStringLiteral("0 Volt DC");
        break;
    }
    case 2:
    case 8: {
        const bool high = number == 8;
        s.coefficient = high ? QStringLiteral("CAL:VOLT:AC:HRAN:HFR") : QStringLiteral("CAL:VOLT:AC:LRAN:HFR");
        s.setup = QStringLiteral("SOURCE:MODE AC;VOLT:RANG ") + Max(high ? highMax : lowMax)
                  + QStringLiteral(";:VOLT:ALC OFF;:VOLT ") + (high ? QStringLiteral("240") : QStringLiteral("120"))
                  + QStringLiteral(";:FREQ 400;:OUTP 1");
        s.status = prefix + (high ? QStringLiteral("240 Volt AC @ 400 Hz") : QStringLiteral("120 Volt AC @ 400 Hz"));
        break;
    }
    case 3:
    case 9: {
        const bool high = number == 9;
        s.coefficient = high ? QStringLiteral("CAL:VOLT:DC:HRAN:ZERO") : QStringLiteral("CAL:VOLT:DC:LRAN:ZERO");
        s.setup = QStringLiteral("SOURCE:MODE DC;VOLT:RANG ") + (high ? dcHigh : dcLow) + QStringLiteral(";:VOLT:DC 0;:OUTP 1");
        s.status = prefix + QStringLiteral("0 Volt DC");
        break;
    }
    case 4:
    case 10: {
        const bool high = number == 10;
        const QString volts = high ? QStringLiteral("240") : QStringLiteral("160");
        s.coefficient = high ? QStringLiteral("CAL:VOLT:DC:HRAN") : QStringLiteral("CAL:VOLT:DC:LRAN");
        s.setup = QStringLiteral("SOURCE:MODE DC;VOLT:RANG ") + (high ? dcHigh : dcLow) + QStringLiteral(";:VOLT:DC ")
                  + volts + QStringLiteral(";:OUTP 1;:VOLT:ALC ON");
        s.status = QStringLiteral("Allow output to settle at ") + volts + QStringLiteral(" Volt DC");
        s.typedReading = true;
        break;
    }
    case 12: {
        const float volt = ToSingle(syncVolt);
        const float freq = ToSingle(syncFreq);
        s.coefficient = QStringLiteral("CAL:PHASE");
        s.setup = QStringLiteral("SOURCE:MODE AC;VOLT:RANG ") + Max(volt > lowMax ? highMax : lowMax)
                  + QStringLiteral(";:VOLT ") + FormatNumber(volt, QStringLiteral("##0.00")) + QStringLiteral(";:FREQ ")
                  + FormatNumber(freq, QStringLiteral("##0.00")) + QStringLiteral(";:OUTP 1");
        s.status = QStringLiteral("Adjust phase offset");
        break;
    }
    default:
        return std::nullopt;
    }
    return s;
}

QString OcisLoadRangeCaption(float max)
{
    return QString::number(double(max)) + QStringLiteral(" V");
}

QList<QString> OcisParamRangeCaptions(int parameter)
{
    if (parameter == kOcisDcOffsetParam || parameter == kOcisDcFullScaleParam)
        return {QStringLiteral("200"), QStringLiteral("400")};
    return {QStringLiteral("150"), QStringLiteral("300")};
}

OcisScrollRange OcisScrollRangeFor(bool engage)
{
    if (engage) return {-3600, 3600, FormatDisplay(-360.0, QStringLiteral("##0.0")), FormatDisplay(360.0, QStringLiteral("##0.0"))};
    return {-127, 128, QStringLiteral("-127"), QStringLiteral("128")};
}

QString OcisScrollText(int value, bool engage)
{
    if (engage) return FormatDisplay(double(value) / 10.0, QStringLiteral("##0.0"));
    return FormatDisplay(value, QStringLiteral("##0"));
}

QString OcisScrollArgument(int value, bool engage)
{
    if (engage) return FormatNumber(double(value) / 10.0, QStringLiteral("##0.0"));
    return FormatNumber(value, QStringLiteral("##0"));
}

int OcisEntryToScroll(const QString& typed, bool engage)
{
    const double v = Rounded(double(ToSingle(typed)));
    if (engage) return int(std::clamp(v, -360.0, 360.0)) * 10;
    return int(std::clamp(v, -127.0, 128.0));
}

std::optional<int> OcisReadBackToScroll(const SourceReading& reply, bool engage)
{
    // SCPI's "not a number" is no coefficient read: no 0 stands in for it.
    const std::optional<float> value = CalReadingValue(reply);
    if (!value) return std::nullopt;
    const double v = Rounded(double(*value));
    if (engage) return (v < -360 || v > 360) ? 0 : int(v) * 10;
    return (v < -127 || v > 128) ? 0 : int(v);
}

std::optional<QString> OcisReadBackText(const SourceReading& reply)
{
    const std::optional<float> value = CalReadingValue(reply);
    if (!value) return std::nullopt;
    return QLocale().toString(double(*value), 'g', 7);
}

std::optional<QString> OcisReadingArgument(const QString& typed)
{
    float reading = 0;
    if (!TryParseSingle(typed, reading)) return std::nullopt;
    return FormatNumber(reading, QStringLiteral("##0.0#"));
}

QString OcisAdjustCommand(const QString& coefficient, const QString& value)
{
    return coefficient + QLatin1Char(' ') + value;
}

QString OcisPhaseSelect(int phase)
{
    return QStringLiteral("INST:COUP NONE;NSEL %1").arg(phase + 1);
}

QList<int> OcisResetUnits(bool multiUnit, bool splitPhase)
{
    if (!multiUnit) return {0};
    if (splitPhase) return {0, 2};
    return {0, 1, 2};
}
