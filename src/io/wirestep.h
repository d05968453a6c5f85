#pragma once
// The one way onto the wire. Every command and query the program sends (checked and plain commands, queries,
// error-queue reads, block fetches and transfers, the lock's remote and local, the queue when it drains, the
// Interface window's lines, the close's steps, the operator's power-off, the identification) passes one step.
// The step decides, in this order:
//   1. released: once the source has been returned to local control ("SYST:LOC") nothing more goes out;
//   2. owned: while another window's run is under way, what any other window's code asks is refused, never
//      queued, with the run's text (the run's own code, its stop, a lock the exchange ticks for the run's step,
//      the operator's Open and the close's own steps go out: SourceOwnershipLifted);
//   3. in step: a link that owes a reply is brought back in step first (wayback.cpp);
//   4. paced: a checked command waits its pacing and has its error check read (exchange.cpp, errorqueue.cpp).
// Decisions 1 and 2 are AdmitToWire, asked once where a way onto the wire begins; the window callers that
// decide for themselves before they ask (the panel, the relay, the menus, the closes) ask the same predicate,
// SourceOwnedElsewhere (exchange.h). The step itself is WireStepScope: only while one is held, at the wait depth
// it was made at, may a transport write (RequireWireStep); a handler run inside a step's wait is deeper and
// cannot write.
#include <QString>
#include <functional>

// The one step's admission for what the code that runs now asks of the source.
struct WireAdmission {
    bool released = false;   // the source was returned to local control: nothing goes out
    QString refusal;         // another window's run owns the source: its text (said in status-bar panel 1)
    bool Goes() const { return !released && refusal.isEmpty(); }
};
// Released first, then owned. A refusal is said in status-bar panel 1.
WireAdmission AdmitToWire();

// Whether a transport may write now: a wire step is held, and the code that runs is the step's own (not a
// handler inside one of its waits).
bool WireStepOpenHere();

// Called by every transport before bytes leave it: outside the step the write is refused (ProgramError, nothing
// written) and the watch (when set) is told, naming `what`.
void RequireWireStep(const QString& what);

// Told of every write refused for coming outside the step (the tests fail the test that made it).
using WireWatch = std::function<void(const QString& what)>;
void SetWireWatch(WireWatch watch);
