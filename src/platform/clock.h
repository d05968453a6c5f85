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

} // namespace Clock

// Yields once to the event queue (processes pending events without waiting for new ones).
void DoEvents();

// Runs a nested event loop until `done()` returns true or `timeoutMs` (on the program's clock) has passed.
// Returns true when `done()` became true, false on time-out. The time-out is always bounded: a value of 0
// or less means "check once after one yield". `pollMs` is the real-time poll interval.
template <typename Pred> bool WaitUntil(Pred done, double timeoutMs, int pollMs = 2);

// Implementation detail of WaitUntil.
bool WaitUntilImpl(bool (*check)(void*), void* ctx, double timeoutMs, int pollMs);

template <typename Pred> bool WaitUntil(Pred done, double timeoutMs, int pollMs)
{
    return WaitUntilImpl([](void* c) { return (*static_cast<Pred*>(c))(); }, &done, timeoutMs, pollMs);
}
