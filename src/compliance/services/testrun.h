#pragma once
// The run controller of the test windows that step through rows with waits: the running flag, the Stop
// request (as the window keeps it, read through a predicate), bounded waits on the platform clock that a
// Stop ends within one slice, the progress of the run (row, repeat, elapsed time), and a close of the
// window during the run that waits until the run has unwound.
#include <QtGlobal>
#include <functional>

class TestRun {
public:
    // `stopRequested` answers whether the operator asked the run to stop (the window's Stop control).
    explicit TestRun(std::function<bool()> stopRequested) : mStopRequested(std::move(stopRequested)) {}

    // The slice of every wait: a Stop is seen at the latest this long after it was asked for.
    static constexpr float kSliceSeconds = 0.02f;

    // A run starts: running, no close pending, progress from zero, the elapsed time from now.
    void Begin(int totalRows = 0);
    // The run has unwound. True when the window was closed meanwhile: the caller closes it now.
    bool End();
    bool Running() const { return mRunning; }
    bool StopRequested() const { return mStopRequested && mStopRequested(); }

    // A close of the window while the run goes on: noted, so the window closes once End() is reached.
    // The caller asks the run to stop itself.
    void CloseAfterRun() { mCloseAfter = true; }
    bool CloseAfter() const { return mCloseAfter; }

    // Waits `seconds` on the platform clock in slices; false as soon as a Stop is seen (at once when one
    // is pending).
    bool Wait(float seconds);

    // One tick of the seconds-of-day timer. `NextWholeSecond` waits until the clock passes its next whole
    // second, `FullSecond` a whole second from now; either ends early on a Stop when `honourStop`, and near
    // midnight (where the seconds of the day start again) simply delays a second. False when a Stop was
    // seen (only when `honourStop`).
    enum class Tick { NextWholeSecond, FullSecond };
    bool WaitOneSecond(Tick tick, bool honourStop = true);

    // Polls `done` until it answers true, a Stop comes, or the clock passes `deadlineMs` (Clock::NowMs()
    // time). Each round lets events in, then reads Stop, then `done`, then the deadline, then waits
    // `sliceSeconds` (none when 0: `done` itself waits, as a query does).
    enum class Outcome { Done, Stopped, TimedOut };
    Outcome WaitFor(const std::function<bool()>& done, qint64 deadlineMs, float sliceSeconds);

    // ---- Progress.
    int row = 0;         // the row being run (1-based; 0 before the first)
    int repeat = 0;      // the repeat of that row (1-based)
    int totalRows = 0;   // the rows the run will step through (0 when not known beforehand)
    qint64 ElapsedMs() const;

private:
    std::function<bool()> mStopRequested;
    bool mRunning = false;
    bool mCloseAfter = false;
    qint64 mStartMs = 0;
};
