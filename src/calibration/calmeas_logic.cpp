#include "calibration/calmeas_logic.h"
#include "calibration/calreading.h"

#include "core/conversions.h"
#include "link/reading.h"

#include <cmath>

int MeasCalPointCode(bool dc, int parameter)
{
    return (dc ? 4 : 0) + parameter;
}

bool MeasCalPointOffered(int code, bool newSyntax)
{
    switch (code) {
    case 0: case 2: case 4: case 6: return true;
    case 5: case 7: return !newSyntax;
    default: return false;
    }
}

bool MeasCalElevated(float internalTemperature, bool newSyntax)
{
    return !newSyntax && internalTemperature >= kElevatedTemperature;
}

QString MeasCalTemperatureWord(bool elevated)
{
    return elevated ? QStringLiteral(":temp") : QStringLiteral(":amb");
}

std::optional<MeasCalPoint> MeasCalPointFor(int code, bool newSyntax, bool elevated, float imax)
{
    if (code < 0 || code > 7 || code == 1 || code == 3) return std::nullopt;
    const QString word = MeasCalTemperatureWord(elevated);
    const QString dcCurrentSetup = QStringLiteral("outp 0;:source:mode dc;:volt:rang min;:volt:dc 135.0;:outp 1");
    MeasCalPoint p;
    p.code = code;
    p.presetMask = QStringLiteral("##0.0");
    switch (code) {
    case 0:
        p.command = QStringLiteral("cal:meas:volt") + word + QStringLiteral(":ac");
        p.setup = QStringLiteral("outp 0;:source:mode ac;:volt:rang max;:volt 240.0;:freq 60;:outp 1");
        p.preset = 240.0;
        p.instruction = QStringLiteral("Enter reference voltage AC reading");
        break;
    case 2:
        p.command = QStringLiteral("cal:meas:curr") + word + QStringLiteral(":ac");
        p.setup = QStringLiteral("outp 0;:source:mode ac;:volt:rang min;:volt 135.0;:freq 60;:outp 1");
        p.preset = std::trunc(double(imax) / 3.0);
        p.presetMask = QStringLiteral("##0.000");
        p.instruction = QStringLiteral("Apply 1.2 Ohm (KQ-45, KQ-15) or 1.8 Ohm (KQ-30) load. Enter AC current reading");
        p.voltageEntry = false;
        break;
    case 4:
        p.command = QStringLiteral("cal:meas:volt") + word + QStringLiteral(":dc");
        p.setup = newSyntax ? QStringLiteral("outp 0;:source:mode dc;:volt:rang max;:volt:dc 320.0;:outp 1")
                            : QStringLiteral("outp 0;:source:mode dc;:volt:rang max;:volt:dc 240.0;:outp 1");
        p.preset = newSyntax ? 320.0 : 240.0;
        p.instruction = QStringLiteral("Enter reference voltage DC reading");
        break;
    case 5:
        p.command = QStringLiteral("cal:meas:volt") + word + QStringLiteral(":dc:zero");
        p.setup = QStringLiteral("outp 0;:source:mode dc;:volt:rang min;:volt:dc 2.0;:outp 1");
        p.preset = 2.0;
        p.instruction = QStringLiteral("Enter zero value");
        break;
    case 6:
        p.command = QStringLiteral("cal:meas:curr") + word + QStringLiteral(":dc");
        p.setup = dcCurrentSetup;
        p.preset = 56.25;
        p.presetMask = QStringLiteral("##0.00");
        p.instruction = QStringLiteral("Apply 2.4 Ohm (KQ-45, KQ-15) or 3.5 Ohm (KQ-30) load. Enter DC current reading");
        p.voltageEntry = false;
        break;
    case 7:
        p.command = QStringLiteral("cal:meas:curr") + word + QStringLiteral(":dc:zero");
        p.setup = dcCurrentSetup;
        p.preset = 2.0;
        p.instruction = QStringLiteral("Apply 80 Ohm load. Enter DC current reading.");
        p.voltageEntry = false;
        break;
    }
    return p;
}

QString MeasCalTemperatureNotReadText(const QString& cause)
{
    return QStringLiteral("The internal temperature was not read: %1.\r\n"
                          "It chooses the ambient or the elevated calibration point; nothing was sent.")
        .arg(cause);
}

QString MeasCalPresetText(const MeasCalPoint& point)
{
    return FormatDisplay(point.preset, point.presetMask);
}

MeasCalCoefficient SplitMeasCalReply(const QueryAnswer& reply)
{
    MeasCalCoefficient out;
    const ReplyFields fields = reply.Fields();
    const std::optional<float> v = CalReadingValue(fields.Field(0));
    out.coefficient = v ? FormatDisplay(*v, QStringLiteral("#0.0")) : QString::fromLatin1(kReadingNotTaken);
    // The temperature, the field after the coefficient, is a reading too: "n/a" when it is none.
    if (fields.Count() >= 2) {
        const std::optional<float> t = CalReadingValue(fields.Field(1));
        out.temperature = t ? FormatDisplay(*t, QStringLiteral("#0.0")) : QString::fromLatin1(kReadingNotTaken);
    }
    return out;
}

std::optional<QString> MeasCalReadingArgument(const QString& typed)
{
    float reading = 0;
    if (!TryParseSingle(typed, reading)) return std::nullopt;
    return FormatNumber(reading, QStringLiteral("##0.0#"));
}

QString MeasCalCommand(const MeasCalPoint& point, const QString& argument)
{
    return point.command + QLatin1Char(' ') + argument;
}

QString MeasCalDoneQuery(bool newSyntax)
{
    return newSyntax ? QStringLiteral("*opc?") : QStringLiteral("stat:oper:even?");
}

QString MeasCalWaitingText(int code, bool newSyntax)
{
    if (newSyntax && code == 0) return QStringLiteral("AC voltage meas cal takes 2.5 mins, please wait...");
    return QStringLiteral("Waiting for calibration acknowledge from AC Source, stand by...");
}
