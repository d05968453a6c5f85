#pragma once
// The high-frequency output correction without its window: the factor arithmetic, the typed factor,
// and the Calibrate sequence over the exchange.
#include <QString>
#include <functional>

// Factors as shown: "#0.0000" with the locale's decimal character.
QString FormatHfFactor(float factor);
// A typed factor: the box's number (either decimal character), 0 standing for 1.0.
float TypedHfFactor(const QString& text);

QString HfZeroVoltMessage();
QString HfDiscrepancyMessage();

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
    float measured = 0;      // the mean of the readings (the set voltage in simulation)
    bool measuredShown = false;   // the measurement ran (lblMeasVolt is to show `measured`)
};
// The Calibrate sequence for `phase` (1..3): phase selection, then (for a usable set voltage) mode,
// frequency, output on (`outputOn` is called after gOutputOn is set), step trigger, eight readings,
// fixed mode. Stores nothing in gHFVoltCorr.
HfCalibration RunHfCalibration(int phase, const QString& setVoltText, const QString& setFreqText,
                               const std::function<void()>& outputOn = {});

// The closing question's text.
QString HfSaveQuestion();
