#pragma once
// The plain functions of the measurement calibration window: the calibration points (their commands,
// output set-ups, entry presets and instructions), the temperature word, the coefficient reply, the
// operator's meter reading as it goes on the wire, and the acknowledgement wait's bounds.
#include "io/queryanswer.h"

#include <QString>
#include <optional>

// The point code: 4 x the output mode (0 AC, 1 DC) plus the parameter (0 "Volt: Full Scale",
// 1 "Volt: DC Offset", 2 "Current: Full Scale", 3 "Current: DC Offset").
int MeasCalPointCode(bool dc, int parameter);
// Whether the window offers the point: AC has no DC offsets; the new syntax has no DC offsets at all.
bool MeasCalPointOffered(int code, bool newSyntax);

// The internal temperature from which a point takes its elevated form (old syntax only).
inline constexpr float kElevatedTemperature = 37.0f;
// Whether the point is calibrated in its elevated form: old syntax at 37.0 degrees or more.
bool MeasCalElevated(float internalTemperature, bool newSyntax);
// The temperature word: ":temp" (elevated) or ":amb".
QString MeasCalTemperatureWord(bool elevated);
// The message when the old syntax needs the internal temperature to choose the point and it was not read
// (`cause` as SourceReading::Cause gives it): nothing is sent.
QString MeasCalTemperatureNotReadText(const QString& cause);

struct MeasCalPoint {
    int code = 0;
    QString command;       // "cal:meas:curr:amb:dc": without "?" or argument
    QString setup;         // the output set-up command
    double preset = 0;     // the value the entry box is given
    QString presetMask;    // its display mask
    QString instruction;   // the status-bar instruction
    bool voltageEntry = true;   // the reading goes into the voltage box (else the current box)
};
// The point of `code` with its temperature word, or nullopt for a code the window never offers.
// `imax` is the model's low-range current (the AC current preset is its third, whole amperes).
std::optional<MeasCalPoint> MeasCalPointFor(int code, bool newSyntax, bool elevated, float imax);
// The preset as the entry box shows it (the locale's decimal sign).
QString MeasCalPresetText(const MeasCalPoint& point);

// A reply to a calibration query: the coefficient before the first comma, shown with "#0.0" (kReadingNotTaken
// when it is no number or the reply is empty), and the calibration temperature after it, a reading shown the
// same way (none when the reply holds no comma).
struct MeasCalCoefficient {
    QString coefficient;
    std::optional<QString> temperature;
};
MeasCalCoefficient SplitMeasCalReply(const QueryAnswer& reply);

// The typed meter reading as the calibration command's argument ("##0.0#", a point), or nullopt when
// the text is no number (such a reading is refused, never sent as 0).
std::optional<QString> MeasCalReadingArgument(const QString& typed);
// The calibration command with its argument: "cal:meas:curr:amb:dc 56.25".
QString MeasCalCommand(const MeasCalPoint& point, const QString& argument);

// The query that tells the calibration has finished: "*opc?" (new syntax) or "stat:oper:even?".
QString MeasCalDoneQuery(bool newSyntax);
// The longest wait for the source's acknowledgement (the AC voltage point takes about 2.5 minutes).
inline constexpr double kMeasCalAckTimeoutSeconds = 600;
// The status text while the source calibrates.
QString MeasCalWaitingText(int code, bool newSyntax);

// The window's fixed texts.
inline constexpr const char* kMeasCalReady = "Select Range and Parameter and press 'Go' button...";
inline constexpr const char* kMeasCalSending = "Sending calibration command to AC Source, stand by...";
inline constexpr const char* kMeasCalResetWait = "Waiting for RESET completion...";
inline constexpr const char* kMeasCalNotANumber = "Meter reading is not a number. Nothing was sent.";
inline constexpr const char* kMeasCalAckTimedOut =
    "No calibration acknowledge from AC Source within 10 minutes. Check the source and try again.";
// The internal temperature used with no source connected.
inline constexpr float kMeasCalSimulatedTemperature = 25.8f;
