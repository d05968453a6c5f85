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
// Status-bar panel 1 shows `text`, the exchange's report of a reply or pass lost.
void ShowExchangeReport(const QString& text);
// After a pass that read everything it asked: status-bar panel 1 back to "Ready" when it still shows the
// exchange's last report (any other text there stays).
void ReadyOverExchangeReport();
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
