#pragma once
// The watt-hour meter's plain rules: the elapsed-time text, the plot time, the phases read, the plot
// ring and the simulated meter.
#include "io/queryanswer.h"
#include "link/reading.h"
#include "setup/state.h"

#include <QList>
#include <QString>
#include <optional>

// A meter reading not taken (no reply, an empty reply, one that is no number), as the window shows it:
// the link layer's text.
inline constexpr const char* kWattHourNotRead = kReadingNotTaken;
// A plot slot that holds no reading (not sampled yet, or its total was not read at the sample): the
// graph draws no point there.
inline constexpr float kWattHourNoSample = -1.0e30f;

// The "whm:etim?" reply "h,m,s,ms" as "hh:mm:ss:mmm": every field before the last comma as two digits
// and ":", the last as three digits. `label` gets the text before the last field (the graphs' time
// label). An empty reply, or one with a field that is no number, gives an empty text and label (not read).
QString ElapsedTimeText(const ReplyFields& reply, QString* label = nullptr);
// A "whm:who?" reply as a total in kWh: the reply's reading by the one rule (ReplyReading). Nothing when
// the reply is empty or no reading ("12abc", "1.#QNAN", SCPI's 9.91E37 "not a number" and its infinities).
std::optional<double> WattHourReading(const SourceReading& reply);
// What the source sent for a total that is no reading, for the window's note: "the source sent 9.91E37,
// not a number", "the source sent \"x\", not a number"; empty for a reading and an empty reply.
QString WattHourSentText(const SourceReading& reply);
// The plot time box: a whole number of hours (halves to even) in 1..168, read by the locale; a text that
// is no number counts as 1. `shown` gets the box's new text. Returns hours x 15 (ticks per sample).
int ReadPlotTime(const QString& text, QString* shown = nullptr);
// The phase indexes read: A only in single-phase mode; A, B, C in three-phase mode; A and C on
// split-phase models.
QList<int> WattHourPhases(int phaseMode, bool splitPhase);
// A "whm:stat?" reply that says the meter runs ("on" in any case, or "1").
bool WattHourRunningReply(const StateReply& reply);
// Counts a tick; true when a plot sample is due (the count is then back at 0).
bool WattHourTickDue(WattHourState& s);
// Stores the totals of `graphs` at the present slot (kWattHourNoSample for a total not read at the latest
// tick) and moves to the next, wrapping at 241 points.
void StoreWattHourSample(WattHourState& s, const QList<int>& graphs);
// Simulation: one second at the programmed voltage and current limit of each phase.
void SimulateWattHourSecond(WattHourState& s, const std::array<float, 3>& volts, const std::array<float, 3>& amps);
// The simulated meter's elapsed time "hh:mm:ss" (wraps after a day).
QString SimulatedElapsedText(long seconds);
