#pragma once
// The plain functions of the output calibration window for old-syntax sources: the calibration steps
// (coefficient command, output set-up, status text) from range, parameter and Engage; the limits of
// the operator's entries; the read-back of a coefficient onto the scroll bar; the commands of a step.
#include "io/queryanswer.h"

#include <QList>
#include <QString>
#include <optional>

// The step number: 6 x range (0 low, 1 high) + parameter (0..4); 12 with Engage ticked.
int OcisStepNumber(int range, int parameter, bool engage);

// The parameters: 0 AC offset, 1 AC full scale 60 Hz (never offered), 2 AC full scale 400 Hz, 3 DC
// offset, 4 DC full scale.
inline constexpr int kOcisDcOffsetParam = 3;
inline constexpr int kOcisDcFullScaleParam = 4;

struct OcisStep {
    int number = 0;
    QString coefficient;   // "CAL:VOLT:AC:LRAN:ZERO"
    QString setup;         // the output set-up command
    QString status;        // the status-bar text
    bool typedReading = false;   // full scale: the operator types the DMM reading (scroll bar off)
};
// The step with its texts. `lowMax` and `highMax` are the model's AC range maxima; `syncVolt` and
// `syncFreq` the texts of "@ Voltage" and "@ Freq" (step 12). nullopt for a step that does not exist
// (the 60 Hz steps 1 and 7, and anything else outside the table).
std::optional<OcisStep> OcisStepFor(int number, float lowMax, float highMax, const QString& syncVolt,
                                    const QString& syncFreq);

// The range captions: at loading the model's maxima with " V"; after a parameter is chosen "200" and
// "400" for the DC parameters, else "150" and "300".
QString OcisLoadRangeCaption(float max);
QList<QString> OcisParamRangeCaptions(int parameter);

// The scroll bar's limits: -127..128 counts, or -3600..3600 tenths of a degree with Engage.
struct OcisScrollRange {
    int minimum = -127;
    int maximum = 128;
    QString minText, maxText;   // the limit labels
};
OcisScrollRange OcisScrollRangeFor(bool engage);
// The entry box's text for a scroll value: the value with "##0", or with Engage a tenth of it with
// "##0.0" (the locale's decimal sign).
QString OcisScrollText(int value, bool engage);
// The value of an adjustment command for a scroll value: as the box shows it, with a point.
QString OcisScrollArgument(int value, bool engage);
// The scroll value for a typed entry (Enter in a scroll-bar step): rounded, limited to -127..128; with
// Engage the degrees rounded to a whole degree, limited to -360..360, times ten. A text that is no
// number counts as 0.
int OcisEntryToScroll(const QString& typed, bool engage);
// The scroll value for a coefficient read back: rounded; outside -127..128 (Engage: -360..360 degrees,
// then times ten) it becomes 0. nullopt when the reading was not taken: the read failed.
std::optional<int> OcisReadBackToScroll(const SourceReading& reply, bool engage);
// A full-scale read-back as the entry box shows it; nullopt when the reading was not taken.
std::optional<QString> OcisReadBackText(const SourceReading& reply);

// The typed DMM reading of a full-scale step as the command's argument ("##0.0#"), or nullopt when it
// is no number (it is refused, never sent as 0).
std::optional<QString> OcisReadingArgument(const QString& typed);
// The adjustment command: the coefficient command, a blank and the value.
QString OcisAdjustCommand(const QString& coefficient, const QString& value);
// Phase selection of a single source before a step: "INST:COUP NONE;NSEL 2" (phase 1 = B).
QString OcisPhaseSelect(int phase);
// The units that the reset at unloading reaches: 0, 1, 2 on a multi-unit system (0 and 2 when
// split-phase), else 0.
QList<int> OcisResetUnits(bool multiUnit, bool splitPhase);

// The settle wait after a set-up: "*OPC?" once a second, at most this many times.
inline constexpr int kOcisSettlePolls = 10;
// The longest wait for Done in one step; then the step ends without committing.
inline constexpr double kOcisStepTimeoutSeconds = 2 * 3600;

inline constexpr const char* kOcisReady = "Select Range and Parameter and press Calibrate button...";
inline constexpr const char* kOcisReadFailed =
    "Reading the present coefficient failed. No adjustment is sent; press Done and try again.";
inline constexpr const char* kOcisNotANumber = "DMM reading is not a number. Nothing was sent.";
inline constexpr const char* kOcisStepTimedOut = "Step ended without Done: the new value was not saved.";
