#pragma once
// The one source of time for the program: waits, time-outs, timers of runs.
// Tests may run it faster than real time (a speed factor); the in-process fake source shares it.
#include <QtGlobal>

namespace Clock {

// Milliseconds on the program's clock since an arbitrary fixed start (monotonic).
qint64 NowMs();
// Seconds since local midnight on the program's clock (the "seconds-of-day timer").
double SecondsOfDay();
// Real milliseconds that correspond to `clockMs` on the program's clock.
qint64 ToRealMs(double clockMs);

// Speed factor: 1 is real time, 10 makes the clock run ten times faster. Changing it keeps NowMs continuous.
void SetSpeed(double factor);
double Speed();

// Slow-down for a slower build of the tests (with the sanitizers): the clock runs `factor` times slower
// than its speed says, so every wait and time-out on it lasts `factor` times longer in real time, and a
// test's real-time bound written as `ms * Speed()` clock ms with it. Speed() keeps reporting the speed
// that was set. 1, the default, for the program.
void SetSlowdown(double factor);
double Slowdown();
// Clock milliseconds per real millisecond: Speed() / Slowdown().
double Rate();

} // namespace Clock

// Yields once to the event queue (processes pending events without waiting for new ones).
void DoEvents();

// How deeply the waits below (WaitUntil, DoEvents and the waits built on them) are nested where the code
// runs now: 0 in a turn of the program's own event loop, one more in each handler such a wait runs. Code
// that waits runs at its own depth, and so does its wait's condition; a handler the wait lets run (a
// click, another window's timer) runs deeper. What belongs to the code that waits (its pass of queries)
// tells its own steps from the handlers' by it.
int WaitDepth();

// Runs a nested event loop until `done()` returns true or `timeoutMs` (on the program's clock) has passed.
// Returns true when `done()` became true, false on time-out. The time-out is always bounded: a value of 0
// or less means "check once after one yield".
//
// The wait sleeps while nothing happens: `done()` is looked at after the events that woke the thread
// (a reply, a click, a timer of the program) have run, and one timer ends the wait at its time-out,
// re-armed when the clock's speed changes meanwhile. A condition that changes with time alone asks for
// its next look with WaitRecheckIn; one that another thread or process changes, with no event here,
// passes `pollMs` > 0: it is then also looked at every `pollMs` real milliseconds.
template <typename Pred> bool WaitUntil(Pred done, double timeoutMs, int pollMs = 0);

// Called from inside a waiting condition: look at it again after `clockMs` on the program's clock even
// when no event comes (a reply that is whole once no byte has come for a while). Ignored elsewhere.
void WaitRecheckIn(double clockMs);

// Makes the waits of the user-interface thread look at their conditions again (any thread may call it):
// for a thread that changes what such a wait waits for.
void WakeWaits();

// Ends the program's event loop (QCoreApplication::exit with `code`) and, with it, every wait that would
// still run: see WaitsEndedByExit.
void ExitProgram(int code);
// Whether the program's end has been asked (ExitProgram, or QCoreApplication::exit called directly, which a
// wait finds when its loop ends unasked). From then on no wait yields: each ends at once as timed out, the
// program's clock set forward to that wait's deadline, so code that polls on waits reaches its bound at once
// rather than spinning on loops that return at once.
bool WaitsEndedByExit();

// Implementation detail of WaitUntil.
bool WaitUntilImpl(bool (*check)(void*), void* ctx, double timeoutMs, int pollMs);

template <typename Pred> bool WaitUntil(Pred done, double timeoutMs, int pollMs)
{
    return WaitUntilImpl([](void* c) { return (*static_cast<Pred*>(c))(); }, &done, timeoutMs, pollMs);
}
