#pragma once
// The waits every window uses. All of them run on the program's clock (platform/events/clock) and are bounded.
#include <cstdint>

// Loops without yielding until more than `ms` milliseconds have passed: the user interface does not
// respond meanwhile.
void BusyWaitMs(int32_t ms);

// Seconds between two readings of the seconds-of-day timer, allowing for midnight in between.
float ElapsedSeconds(float now, float start);

// Yields to the event queue until `seconds` have passed; always yields at least once.
void WaitSeconds(float seconds);
// As above, and stops at the next yield once an event handler has set `abort` (non-zero).
template <typename Flag> void WaitSeconds(float seconds, const Flag& abort);

// Yields to the event queue for `ms` milliseconds.
void Delay(float ms);

// Implementation detail of the template above.
void WaitSecondsImpl(float seconds, bool (*aborted)(const void*), const void* flag);

template <typename Flag> void WaitSeconds(float seconds, const Flag& abort)
{
    WaitSecondsImpl(seconds, [](const void* f) { return *static_cast<const Flag*>(f) != Flag{}; }, &abort);
}
