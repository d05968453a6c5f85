#pragma once
// Small predicates on the connected model and checks of the present output setup that many windows share.
#include "link/runerrors.h"

#include <QString>
#include <functional>

// True for the multi-controller systems (codes 17 and 18), whose units answer at the source address,
// the address + 1 and the address + 2.
// A source is connected: the interface is not simulation.
bool SourceConnected();
bool bIsMultiController(int modelCode);
// True when the outputs are split-phase (gModelPhaseAngle 180). The code plays no part.
bool IsSplitPhase(int modelCode);
// True for the models with a programmable output impedance.
bool HasProgrammableImpedance(int modelCode);

// Preconditions of the firmware-mode avionics tests and of the MIL-STD-704 tables window.
bool CheckMs704Setup();
bool CheckDo160Setup();
bool CheckPhaseAngles();

// Puts the phase angles of a three-phase source to A 0, B 240, C 120 (asks first when the output is
// closed). Returns false only when the operator declined.
bool EnsurePhaseRotation();

// Waits for the source's transient trigger system to reach `state` ("IDLE"): asks "trig:stat?" and reads
// the error queue until the state is reached, a pass reports no error, `abort` becomes true, a query or
// check gets no reply, or the wait has lasted kTrigStateWaitLimitMs (the last two are said in status-bar
// panel 1). Returns the error text the passes read ("" when none).
// AbortAndWaitTrigState sends "abort" (and waits 200 ms) before each query.
constexpr double kTrigStateWaitLimitMs = 30000;
QString WaitTrigState(const bool& abort, const QString& state);
QString AbortAndWaitTrigState(const bool& abort, const QString& state);

// The same wait for a run that must know how it ended. `Reached`: the state came, or a pass reported no
// error (and in simulation at once); `Stopped`: `abort` became true; `TimedOut`: the bound passed;
// `LostReply`: a query or the error check got no reply (a silent source, a closed connection), which ends
// the wait at once. `errors` is the run's read of every pass (ReadRunErrors), in order (lost with the
// unanswered check's text for a lost check); `lostQuery` the query that got no reply ("" when it was the
// check). `afterExchange`, when given, runs after each query and each error check.
enum class TrigStateEnd { Reached, Stopped, TimedOut, LostReply };
struct TrigStateWait {
    TrigStateEnd end = TrigStateEnd::Reached;
    RunErrors errors;
    QString lostQuery;
    LinkLoss loss;   // what became of the query that got no reply (with lostQuery)
};
// `run`, when given, is the run the wait belongs to: its abort goes out as the run's, it asks as the run
// (a query left without a reply is the run's lost source, RunOutcome::Query), and it reads the queues of the
// units the run commanded (else unit 0's).
class RunOutcome;
TrigStateWait WaitForTrigState(const bool& abort, const QString& state, bool sendAbort,
                               const std::function<void()>& afterExchange = {}, RunOutcome* run = nullptr);
// The status text of a wait that timed out ("Time-out waiting for the trigger state IDLE").
QString TrigStateTimeoutText(const QString& state);
