#include "compliance/services/testrun.h"

#include "link/waits.h"
#include "platform/clock.h"

#include <cmath>

void TestRun::Begin(int rows)
{
    mRunning = true;
    mCloseAfter = false;
    row = 0;
    repeat = 0;
    totalRows = rows;
    mStartMs = Clock::NowMs();
}

bool TestRun::End()
{
    mRunning = false;
    const bool close = mCloseAfter;
    mCloseAfter = false;
    return close;
}

qint64 TestRun::ElapsedMs() const { return mRunning ? Clock::NowMs() - mStartMs : 0; }

bool TestRun::Wait(float seconds)
{
    const qint64 until = Clock::NowMs() + qint64(std::llround(double(seconds) * 1000.0));
    do {
        if (StopRequested()) return false;
        WaitSeconds(kSliceSeconds);
    } while (Clock::NowMs() < until);
    return !StopRequested();
}

bool TestRun::WaitOneSecond(Tick tick, bool honourStop)
{
    const auto stopped = [&] { return honourStop && StopRequested(); };
    const double start = Clock::SecondsOfDay();
    const double until = tick == Tick::NextWholeSecond ? std::floor(start) + 1.0 : start + 1.0;
    // Near midnight the seconds of the day start again: a plain second's delay.
    const bool nearMidnight = tick == Tick::NextWholeSecond ? start >= 86399.0 : 86400.0 - start <= 1.0;
    if (nearMidnight) {
        Delay(1000);
        return !stopped();
    }
    while (Clock::SecondsOfDay() < until && Clock::SecondsOfDay() >= start) {
        if (stopped()) return false;
        WaitSeconds(kSliceSeconds);
    }
    return !stopped();
}

TestRun::Outcome TestRun::WaitFor(const std::function<bool()>& done, qint64 deadlineMs, float sliceSeconds)
{
    for (;;) {
        DoEvents();
        if (StopRequested()) return Outcome::Stopped;
        if (done()) return Outcome::Done;
        if (Clock::NowMs() > deadlineMs) return Outcome::TimedOut;
        if (sliceSeconds > 0) WaitSeconds(sliceSeconds);
    }
}
