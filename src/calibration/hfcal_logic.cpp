#include "calibration/hfcal_logic.h"

#include "calibration/calreading.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "link/reading.h"
#include "io/waits.h"

#include <cmath>

QString FormatHfFactor(float factor) { return FormatDisplay(factor, QStringLiteral("#0.0000")); }

float TypedHfFactor(const QString& text)
{
    const float v = ToSingle(text);
    return v == 0.0f ? 1.0f : v;
}

QString HfZeroVoltMessage()
{
    return QStringLiteral("ERROR: Set voltage cannot be zero volts. Use voltage\r\nclose to full scale of selected voltage range.");
}

QString HfDiscrepancyMessage()
{
    return QStringLiteral("ERROR: Output discrepancy > 10 % is too large to calibrate out.\r\n"
                          "Check standard output and or measurement calibration settings.");
}

QString HfNotReadMessage(int index, int count, const QString& cause)
{
    return QStringLiteral("ERROR: Output voltage reading %1 of %2 was not taken: %3.\r\n"
                          "No correction factor was changed.")
        .arg(index)
        .arg(count)
        .arg(cause);
}

QString HfSaveQuestion()
{
    return QStringLiteral("New calibration coefficients were generated. Do you\r\nwish to save these new coefficients?");
}

HfJudgement JudgeHfCalibration(float setVolt, float measured)
{
    HfJudgement j;
    if (!(setVolt > 0.0f)) {
        j.message = HfZeroVoltMessage();
        return j;
    }
    if (!(measured > 0.0f) || std::fabs(setVolt - measured) / setVolt > 0.1f) {
        j.message = HfDiscrepancyMessage();
        return j;
    }
    j.accepted = true;
    j.factor = setVolt / measured;
    return j;
}

HfCalibration RunHfCalibration(int phase, const QString& setVoltText, const QString& setFreqText,
                               const std::function<void()>& outputOn)
{
    HfCalibration r;
    SendCommandNoCheck(0, QStringLiteral("inst:nsel ") + QString::number(phase));
    const float v = ToSingle(setVoltText);
    if (!(v > 0.0f)) {
        r.judgement = JudgeHfCalibration(v, 0.0f);
        return r;
    }
    SendCommandNoCheck(0, QStringLiteral("source:mode ac"));
    SendCommandNoCheck(0, QStringLiteral("FREQ ") + FormatNumber(ToSingle(setFreqText), QStringLiteral("#0.0")));
    SendCommandNoCheck(0, QStringLiteral("outp 1"));
    gOutputOn = 1;
    if (outputOn) outputOn();
    SendCommandNoCheck(0, QStringLiteral("volt:mode step"));
    SendCommandNoCheck(0, QStringLiteral("volt:trig ") + FormatNumber(v, QStringLiteral("#0.0")));
    SendCommandNoCheck(0, QStringLiteral("init"));
    WaitSeconds(2.0f);
    QString notTaken;
    if (SourceConnected()) {
        constexpr int kReadings = 8;
        double sum = 0;
        for (int i = 0; i < kReadings; ++i) {
            const SourceReading reading = QueryReading(0, QStringLiteral("meas:volt:ac?"), 2);
            const std::optional<float> value = CalReadingValue(reading);
            if (!value) {
                // A lost reading (or SCPI's "not a number") would skew the mean: nothing is averaged
                // without all of them.
                notTaken = HfNotReadMessage(i + 1, kReadings, CalReadingCause(reading));
                break;
            }
            sum += double(*value);
            Delay(100);
        }
        if (notTaken.isEmpty()) r.measured = float(sum / kReadings);
    } else {
        r.measured = v;
    }
    SendCommandNoCheck(0, QStringLiteral("volt:mode fix"));
    r.measuredShown = true;
    if (r.measured) {
        r.judgement = JudgeHfCalibration(v, *r.measured);
    } else {
        r.judgement = HfJudgement{};
        r.judgement.message = notTaken;
    }
    return r;
}
