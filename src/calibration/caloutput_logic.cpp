#include "calibration/caloutput_logic.h"
#include "calibration/calreading.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"

#include <cmath>
#include <optional>

QList<int> ServedPhases()
{
    if (gPhaseMode != PhaseThree) return {0};
    if (IsSplitPhase(gModelIndex)) return {0, 2};
    return {0, 1, 2};
}

int CalUnitOf(int phase)
{
    return bIsMultiController(gModelIndex) ? phase : 0;
}

QString ReadPhaseSelect(int phase)
{
    return QStringLiteral("inst:coup none;nsel %1").arg(phase + 1);
}

QString FocusPhaseSelect(int phase)
{
    return QStringLiteral("inst:coup none;:inst:nsel %1").arg(phase + 1);
}

QString GainCommand(const QString& value)
{
    return QStringLiteral("cal:volt:hran ") + value;
}

QString PhaseOffsetCommand(const QString& value)
{
    return QStringLiteral("cal:phas ") + value;
}

QString DcOffsetCommand(const QString& value, int outputMode, float firmwareRevNum, float freq)
{
    if (outputMode == ModeDc) return QStringLiteral("cal:volt:dc:hran:zero ") + value;
    if (firmwareRevNum >= 4.23f && freq >= 820.0f) return QStringLiteral("cal:volt:hran:zero ") + value;
    return QStringLiteral("cal:volt:lran:zero ") + value;
}

QString EntryLimitText(int limited)
{
    if (limited < 0) return QStringLiteral("Data entry error. Value set to minimum allowed");
    if (limited > 0) return QStringLiteral("Data entry error. Value set to maximum allowed");
    return {};
}

QString EntryNotNumberText(const QString& typed)
{
    return QStringLiteral("Data entry error. \"%1\" is not a number: nothing was sent.").arg(typed.trimmed());
}

namespace {
// The number an entry box holds, or an entry that holds none (an empty box, a text that is no number).
std::optional<double> TypedNumber(const QString& typed, CalEntry& entry)
{
    float v = 0;
    if (typed.trimmed().isEmpty()) entry.held = CalEntryHeld::Empty;
    else if (!TryParseSingle(typed, v)) entry.held = CalEntryHeld::NotNumber;
    else return double(v);
    entry.shown = typed;
    return std::nullopt;
}

CalEntry Limited(double value, double low, double high, const QString& mask)
{
    CalEntry e;
    if (value < low) {
        value = low;
        e.limited = -1;
    } else if (value > high) {
        value = high;
        e.limited = 1;
    }
    e.value = value;
    e.command = FormatNumber(value, mask);
    e.shown = FormatDisplay(value, mask);
    return e;
}
} // namespace

CalEntry GainEntry(const QString& typed)
{
    CalEntry none;
    const std::optional<double> v = TypedNumber(typed, none);
    if (!v) return none;
    // Rounded first, so 27999.6 is taken as 28000; the limits then hold the 16-bit count.
    return Limited(double(RoundHalfEven(*v)), 0, kGainMax, QStringLiteral("0"));
}

CalEntry DcOffsetEntry(const QString& typed)
{
    CalEntry none;
    const std::optional<double> v = TypedNumber(typed, none);
    if (!v) return none;
    CalEntry e = Limited(*v, -kDcOffsetLimit, kDcOffsetLimit, QStringLiteral("#0"));
    e.value = e.command.toDouble();
    return e;
}

CalEntry PhaseOffsetEntry(const QString& typed)
{
    CalEntry none;
    const std::optional<double> v = TypedNumber(typed, none);
    if (!v) return none;
    return Limited(*v, -kPhaseOffsetLimit, kPhaseOffsetLimit, QStringLiteral("#0.0"));
}

int PhaseSliderValue(double degrees)
{
    return int(std::lround(degrees * 10.0));
}

CalEntry PhaseOffsetFromSlider(int tenths)
{
    return Limited(tenths / 10.0, -kPhaseOffsetLimit, kPhaseOffsetLimit, QStringLiteral("#0.0"));
}

int DcSliderMaximum(const SourceReading& reply)
{
    const std::optional<float> v = CalReadingValue(reply);
    if (!v || !(*v >= 1) || *v > 1e6f) return kDefaultDcSliderMax;
    return int(*v);
}

QString CoefficientBoxText(const SourceReading& reading, const QString& mask)
{
    const std::optional<float> v = CalReadingValue(reading);
    return v ? FormatDisplay(*v, mask) : QString();
}

QString MeasuredPhaseText(const SourceReading& reading)
{
    const std::optional<float> v = CalReadingValue(reading);
    return v ? FormatDisplay(*v, QStringLiteral("#0.0")) : QString::fromLatin1(kReadingNotTaken);
}

SetPointPlan PlanCalSetPoint(const QString& freqText, const QString& voltText, bool highRange)
{
    SetPointPlan plan;
    plan.commands << QStringLiteral("inst:coup all");
    const bool dc = gOutputMode == ModeDc;
    plan.freq = gFreq;
    if (!dc) {
        const float f = ToSingle(freqText);
        if (f == 0) {
            plan.refused = true;
            return plan;
        }
        plan.commands << QStringLiteral("freq ") + FormatNumber(f, QStringLiteral("##0.0"));
        plan.freq = f;
    }
    const float max = highRange ? (dc ? gVdcHighMax : gVacHighMax) : (dc ? gVdcLowMax : gVacLowMax);
    plan.range = highRange ? RangeHigh : RangeLow;
    const int other = highRange ? RangeLow : RangeHigh;
    if (gVoltRange == other && gOutputOn == 1) {
        plan.commands << QStringLiteral("outp 0");
        plan.outputOpened = true;
    }
    plan.commands << QStringLiteral("volt:rang ") + FormatNumber(max, QStringLiteral("##0.0"));
    plan.voltage = ToSingle(voltText);
    plan.commands << (dc ? QStringLiteral("volt:dc ") : QStringLiteral("volt "))
                         + FormatNumber(plan.voltage, QStringLiteral("##0.0"));
    return plan;
}

int SimulatedDcOffset(double r)
{
    return int(std::floor(r * 255.0)) - 127;
}

double SimulatedPhaseOffset(double r)
{
    return r - 0.5;
}
