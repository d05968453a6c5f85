#pragma once
// The program's error policy "retry once": a failing step is repeated once after 200 ms while the
// program-wide flag gRetryOnce is set (the retry clears it); a further failure is reported.
#include "platform/system/programerror.h"

// Runs `step`; when it raises ProgramError and gRetryOnce is set, clears the flag, waits 200 ms (yielding)
// and runs it once more. Otherwise, and when the second run fails too, the error goes to the caller.
template <typename F> auto RunWithRetry(F&& step) -> decltype(step());

// The report of the exchange procedures: the error's description in status-bar panel 1, the main window
// redrawn, one yield.
void ReportExchangeError(const ProgramError& error);
// The report of procedures that name the source: "<source>: <description>" in status-bar panel 1.
void ReportErrorWithSource(const ProgramError& error);

bool TakeRetryOnce();   // implementation detail: tests and clears gRetryOnce, waiting 200 ms when it was set

template <typename F> auto RunWithRetry(F&& step) -> decltype(step())
{
    try {
        return step();
    } catch (const ProgramError&) {
        if (!TakeRetryOnce()) throw;
    }
    return step();
}
