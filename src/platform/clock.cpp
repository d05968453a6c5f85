/*
 * Runs one process-wide clock that scales real elapsed time by a factor, and builds event-loop
 * waits on it. The shared state is created on first use, and its mutex guards the speed and the
 * point where it last changed. Waits measure their time-out on this clock but poll in real time,
 * so a faster clock shortens them.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <atomic>
#include <mutex>

namespace {
struct ClockState {
    std::mutex m;
    QElapsedTimer real;      // real time since start
    double speed = 1.0;
    qint64 realAtChange = 0; // real ms when the speed last changed
    double clockAtChange = 0; // clock ms at that moment
    qint64 midnightOffsetMs = 0; // ms since local midnight at start
    ClockState()
    {
        real.start();
        midnightOffsetMs = QTime::currentTime().msecsSinceStartOfDay();
    }
};
ClockState& state()
{
    static ClockState s;
    return s;
}
} // namespace

namespace Clock {

qint64 NowMs()
{
    auto& s = state();
    std::lock_guard lock(s.m);
    const qint64 r = s.real.elapsed();
    return qint64(s.clockAtChange + double(r - s.realAtChange) * s.speed);
}

double SecondsOfDay()
{
    const qint64 ms = NowMs() + state().midnightOffsetMs;
    // The remainder wraps the sum back to zero at midnight.
    return double(ms % 86400000) / 1000.0;
}

qint64 ToRealMs(double clockMs)
{
    const double sp = Speed();
    if (clockMs <= 0) return 0;
    // Adding 0.999 before truncating rounds fractions up: 25 clock ms at speed 10 are 2.5 real ms
    // and give 3.
    return qint64(clockMs / sp + 0.999);
}

void SetSpeed(double factor)
{
    if (factor <= 0) factor = 1.0;
    auto& s = state();
    std::lock_guard lock(s.m);
    const qint64 r = s.real.elapsed();
    // Time so far is banked at the old speed first, or NowMs would jump. Going from 1 to 10 at
    // 1000 ms, 100 real ms later reads 1000 + 100 * 10 = 2000.
    s.clockAtChange = s.clockAtChange + double(r - s.realAtChange) * s.speed;
    s.realAtChange = r;
    s.speed = factor;
}

double Speed()
{
    auto& s = state();
    std::lock_guard lock(s.m);
    return s.speed;
}

} // namespace Clock

void DoEvents()
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitUntilImpl(bool (*check)(void*), void* ctx, double timeoutMs, int pollMs)
{
    const qint64 start = Clock::NowMs();
    DoEvents();
    if (check(ctx)) return true;
    if (timeoutMs <= 0) return false;
    QEventLoop loop;
    QTimer poll;
    bool result = false;
    poll.setInterval(pollMs < 1 ? 1 : pollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The condition is tested before the time-out, so one that comes true by the last poll
        // still counts.
        if (check(ctx)) {
            result = true;
            loop.quit();
        } else if (double(Clock::NowMs() - start) >= timeoutMs) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return result;
}
