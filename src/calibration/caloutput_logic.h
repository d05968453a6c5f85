#pragma once
// The plain functions of the output calibration window for new-syntax sources: which phases it serves
// and which unit each reaches, the coefficient commands, the limits of the operator's entries, the
// calibration set point's commands, and the values shown with no source connected.
#include "link/reading.h"

#include <QList>
#include <QString>
#include <QStringList>

// The phases the window's loops serve (0 = A): A alone in single-phase mode; A, B, C in three-phase
// mode, A and C on a split-phase model.
QList<int> ServedPhases();
// The address offset of a phase's reads and gain sends: the phase on a multi-unit system, else 0.
int CalUnitOf(int phase);
// Phase selection before the reads of a phase: "inst:coup none;nsel 2" (phase 1 = B).
QString ReadPhaseSelect(int phase);
// Phase selection when an entry control gets the focus: "inst:coup none;:inst:nsel 2".
QString FocusPhaseSelect(int phase);

// The coefficient commands; `value` is the text the entry was accepted as (always with a point).
QString GainCommand(const QString& value);
QString PhaseOffsetCommand(const QString& value);
// The DC offset: "cal:volt:dc:hran:zero " in DC mode; in AC mode "cal:volt:hran:zero " from firmware
// 4.23 on at 820 Hz and above, else "cal:volt:lran:zero ".
QString DcOffsetCommand(const QString& value, int outputMode, float firmwareRevNum, float freq);

// The limits of the entries.
inline constexpr int kGainMax = 32767;          // the set point is a 16-bit count
inline constexpr int kFactoryGain = 28000;
inline constexpr int kDcOffsetLimit = 127;
inline constexpr float kPhaseOffsetLimit = 180.0f;
inline constexpr int kDefaultDcSliderMax = 127;  // when the source gives no usable maximum

// What an entry box held when the operator left it: a number (sent), nothing (an empty box: nothing is
// sent, the box stays empty), or a text that is no number (refused: nothing is sent, the text stays).
enum class CalEntryHeld { Number, Empty, NotNumber };

// An entry as accepted: the value, its text for the command (a point), its text for the box (the
// locale's decimal sign), and whether it was limited (-1 to the minimum, 1 to the maximum, 0 not).
// Only an entry that held a number has a command; nothing else ever reaches the source.
struct CalEntry {
    double value = 0;
    QString command;
    QString shown;
    int limited = 0;
    CalEntryHeld held = CalEntryHeld::Number;
    bool Sendable() const { return held == CalEntryHeld::Number; }
};
// The status text and beep of a limited entry: "Data entry error. Value set to minimum allowed" or
// "... maximum allowed"; empty for 0.
QString EntryLimitText(int limited);
// The status text of an entry that is no number: nothing was sent.
QString EntryNotNumberText(const QString& typed);
// Gain: rounded to a whole count (half to even), below 0 becomes 0, above 32767 becomes 32767.
CalEntry GainEntry(const QString& typed);
// DC offset: limited to -127..127, shown with "#0".
CalEntry DcOffsetEntry(const QString& typed);
// Phase offset in degrees: limited to -180..180, shown with "#0.0"; `slider` is ten times the value.
CalEntry PhaseOffsetEntry(const QString& typed);
int PhaseSliderValue(double degrees);
// A phase slider's position (tenths of a degree) as an entry.
CalEntry PhaseOffsetFromSlider(int tenths);

// The DC sliders' maximum from the reading of "cal:volt? max": its whole number, or 127 when it is no
// positive reading (the slider's own limit, never sent).
int DcSliderMaximum(const SourceReading& reply);

// A coefficient read at loading as its box shows it (`mask`, the locale's decimal sign); an empty box
// for a coefficient not read, so that nothing unread is ever sent back.
QString CoefficientBoxText(const SourceReading& reading, const QString& mask);
// A measured phase angle as "Measure:" shows it: "#0.0", or kReadingNotTaken.
QString MeasuredPhaseText(const SourceReading& reading);

// The calibration set point (Program Output(s)) as commands, with the program-wide state it leaves.
// Reads gOutputMode, gVoltRange, gOutputOn and the range maxima.
struct SetPointPlan {
    QStringList commands;     // in order, starting with "inst:coup all"
    bool refused = false;     // the frequency was 0 or no number: beep, "60.0" in the box, nothing more sent
    float freq = 0;           // AC mode: the new gFreq
    float voltage = 0;        // the voltage of all three phases
    int range = 0;            // the new gVoltRange
    bool outputOpened = false;   // "outp 0" went before the range change
};
SetPointPlan PlanCalSetPoint(const QString& freqText, const QString& voltText, bool highRange);

// The values shown with no source connected, from a uniform random number r in [0, 1).
int SimulatedDcOffset(double r);          // whole part of r * 255 - 127
double SimulatedPhaseOffset(double r);    // r - 0.5
