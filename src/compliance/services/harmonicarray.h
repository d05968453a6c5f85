#pragma once
// The harmonic spectrum of one phase as the test windows read it: "INST:NSEL <n>;:FETC:ARR:VOLT:HARM?"
// (or ":CURR") with its reply parsed into orders 0 to 50, or a spectrum made up in simulation.
#include "io/queryanswer.h"

#include <QList>
#include <QString>
#include <array>
#include <span>
#include <utility>

class RunOutcome;

// Which orders 0..50 of a spectrum were measured: the reply held a number for them.
using HarmonicsMeasured = std::array<bool, 51>;

// The query for one phase (0..2 for A..C): "INST:NSEL 2;:FETC:ARR:CURR:HARM?".
QString HarmonicArrayQuery(int isCurrent, int phase);
// Reads a reply of comma-separated fields into elements 0..50 (fields after the 51st ignored), each
// field the number at its start (point decimal; no number, or one no reading is, gives 0 and is not
// measured); elements the reply lacks become 0.
// An empty reply (blanks only) is no spectrum: false, `spectrum` untouched. `measured` (when given) says
// which orders the reply gave a number for; the 0 of an order it lacks or left without one is no reading.
bool ParseHarmonicReply(const ReplyFields& reply, std::span<float> spectrum, HarmonicsMeasured* measured = nullptr);
// The spectrum a source would give, made up from the phase's programmed setting (gPhase): voltage
// (k = 0.05) or current limit (k = 3) X; element 0 the DC offset, 1 = X x 0.7 x (1 + 0.05 r), odd n
// X x k / n^2 x (1 + 0.1 r), even n X x k / n^4 x (1 + 0.1 r), r = Rnd() drawn for 1, the odd orders
// and then the even orders.
void SimulatedHarmonicArray(std::span<float> spectrum, int isCurrent, int phase);
// Fills elements 0..50 of `spectrum` with the voltage (isCurrent 0) or current spectrum of phase 0..2,
// from the source, or made up in simulation; shows the busy pointer meanwhile. True when a spectrum was
// got. An empty reply (silence, a failed query) gives false without a message and leaves `spectrum` as
// it was; an array shorter than 51 elements or a phase outside 0..2 shows the reason (information icon)
// and gives false. `measured` (when given) says which orders were measured (none without a spectrum, all
// in simulation). `run`, when given, is the run the query belongs to (RunOutcome::Ask).
bool GetHarmonicArray(std::span<float> spectrum, int isCurrent, int phase, HarmonicsMeasured* measured = nullptr,
                      RunOutcome* run = nullptr);


// Runs of harmonic orders (first, last) as a report names them: "order 7", "orders 7-39", "orders 3, 7-39".
QString HarmonicOrderRunsText(const QList<std::pair<int, int>>& runs);
