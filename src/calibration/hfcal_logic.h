#pragma once
// The high-frequency output correction without its window: the factor arithmetic, the typed factor,
// and the Calibrate sequence over the exchange.
#include <QString>
#include <functional>
#include <optional>

// Factors as shown: "#0.0000" with the locale's decimal character.
QString FormatHfFactor(float factor);
// A typed factor: the box's number (either decimal character), 0 standing for 1.0.
float TypedHfFactor(const QString& text);

QString HfZeroVoltMessage();
QString HfDiscrepancyMessage();
// A reading of the output that was not taken: the measurement ends and no factor changes.
// `cause` is the reading's own (SourceReading::Cause), `index` counts from 1 of `count`.
QString HfNotReadMessage(int index, int count, const QString& cause);

struct HfJudgement {
    bool accepted = false;
    float factor = 1.0f;     // set / measured when accepted
    QString message;         // the refusal's message
};
// Judges a measurement: a set voltage of 0 or below gets the zero-volt message; a mean of 0 or below,
// or one more than 10 % from the set voltage, the discrepancy message.
HfJudgement JudgeHfCalibration(float setVolt, float measured);

struct HfCalibration {
    HfJudgement judgement;
    std::optional<float> measured;   // the mean of the readings (the set voltage in simulation); none when one was not taken
    bool measuredShown = false;   // the measurement ran (lblMeasVolt is to show `measured`, or kReadingNotTaken)
};
// The Calibrate sequence for `phase` (1..3): phase selection, then (for a usable set voltage) mode,
// frequency, output on (`outputOn` is called after gOutputOn is set), step trigger, eight readings,
// fixed mode. The first reading not taken ends the readings: no mean, no factor, and the judgement's
// message names the reading. Stores nothing in gHFVoltCorr.
HfCalibration RunHfCalibration(int phase, const QString& setVoltText, const QString& setFreqText,
                               const std::function<void()>& outputOn = {});

// The closing question's text.
QString HfSaveQuestion();
