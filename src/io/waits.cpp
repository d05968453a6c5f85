#include "io/waits.h"

#include "platform/events/clock.h"

#include <QThread>

void BusyWaitMs(int32_t ms)
{
    const qint64 start = Clock::NowMs();
    while (Clock::NowMs() - start <= ms) QThread::yieldCurrentThread();
}

float ElapsedSeconds(float now, float start)
{
    const float d = now - start;
    return d >= 0 ? d : now + (86400.0f - start);
}

void WaitSecondsImpl(float seconds, bool (*aborted)(const void*), const void* flag)
{
    // The monotonic clock never passes midnight, so no correction is needed here. The wait sleeps until
    // its time is up or an event handler has set the flag.
    const double ms = seconds > 0 ? double(seconds) * 1000.0 : 0.0;
    WaitUntil([&] { return aborted && aborted(flag); }, ms);
}

void WaitSeconds(float seconds) { WaitSecondsImpl(seconds, nullptr, nullptr); }

void Delay(float ms) { WaitSeconds(ms / 1000.0f); }
