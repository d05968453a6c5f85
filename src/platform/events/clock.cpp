#include "platform/events/clock.h"

#include "platform/events/inputhold.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace {
struct ClockState {
    std::mutex m;
    QElapsedTimer real;      // real time since start
    double speed = 1.0;      // as set
    double slowdown = 1.0;
    double rate = 1.0;       // clock ms per real ms: speed / slowdown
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

void WakeWaits()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
}

namespace Clock {

qint64 NowMs()
{
    auto& s = state();
    std::lock_guard lock(s.m);
    const qint64 r = s.real.elapsed();
    return qint64(s.clockAtChange + double(r - s.realAtChange) * s.rate);
}

double SecondsOfDay()
{
    const qint64 ms = NowMs() + state().midnightOffsetMs;
    return double(ms % 86400000) / 1000.0;
}

qint64 ToRealMs(double clockMs)
{
    const double rate = Rate();
    if (clockMs <= 0) return 0;
    return qint64(clockMs / rate + 0.999);
}

namespace {
// Sets the speed and the slow-down, NowMs staying continuous.
void SetRate(double speed, double slowdown)
{
    auto& s = state();
    {
        std::lock_guard lock(s.m);
        const qint64 r = s.real.elapsed();
        s.clockAtChange = s.clockAtChange + double(r - s.realAtChange) * s.rate;
        s.realAtChange = r;
        s.speed = speed;
        s.slowdown = slowdown;
        s.rate = speed / slowdown;
    }
    // A wait times its end by the rate: it looks again, also when another thread changed it.
    WakeWaits();
}
} // namespace

void SetSpeed(double factor)
{
    if (factor <= 0) factor = 1.0;
    SetRate(factor, Slowdown());
}

double Speed()
{
    auto& s = state();
    std::lock_guard lock(s.m);
    return s.speed;
}

void SetSlowdown(double factor)
{
    if (factor <= 0) factor = 1.0;
    SetRate(Speed(), factor);
}

double Slowdown()
{
    auto& s = state();
    std::lock_guard lock(s.m);
    return s.slowdown;
}

namespace {
// Sets the clock forward to `clockMs` (nothing when it is there already).
void SetForwardTo(double clockMs)
{
    auto& s = state();
    std::lock_guard lock(s.m);
    const qint64 r = s.real.elapsed();
    const double now = s.clockAtChange + double(r - s.realAtChange) * s.rate;
    if (clockMs > now) s.clockAtChange += clockMs - now;
}
} // namespace

double Rate()
{
    auto& s = state();
    std::lock_guard lock(s.m);
    return s.rate;
}

} // namespace Clock

namespace {

// The program's end has been asked (WaitsEndedByExit).
std::atomic<bool> sExitAsked = false;

// A wait after the program's end was asked: timed out at once, the clock at its deadline.
bool EndedByExit(double deadline)
{
    sExitAsked = true;
    Clock::SetForwardTo(deadline);
    return false;
}

// The nesting of the waits on this thread (WaitDepth).
thread_local int tWaitDepth = 0;

// One level deeper while the events of a wait are handled.
class DeeperWait {
public:
    DeeperWait() { ++tWaitDepth; }
    ~DeeperWait() { --tWaitDepth; }
    DeeperWait(const DeeperWait&) = delete;
    DeeperWait& operator=(const DeeperWait&) = delete;
};

} // namespace

int WaitDepth() { return tWaitDepth; }

void DoEvents()
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // The operator's input waits for the code that yields, unless it is let in here: what comes
        // meanwhile is kept (inputhold.h).
        const InputWaitFrame frame(!InputLetInHere(), false);
        const DeeperWait deeper;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

namespace {

// Real milliseconds for a timer that fires once `clockMs` have passed on the program's clock at
// `rate` (clock ms per real ms): never 0 (a zero timer would spin) and never beyond what a timer takes.
int TimerRealMs(double clockMs, double rate)
{
    return int(std::clamp(std::ceil(clockMs / rate), 1.0, double(std::numeric_limits<int>::max() / 2)));
}

// The later look a waiting condition asked for (WaitRecheckIn), while that condition is being looked at.
thread_local double* tRecheckRequest = nullptr;

// Without an application there are no events to wake on: the condition is looked at every millisecond.
bool WaitWithoutEvents(bool (*check)(void*), void* ctx, double deadline)
{
    for (;;) {
        if (check(ctx)) return true;
        if (double(Clock::NowMs()) >= deadline) return false;
        QThread::msleep(1);
    }
}

} // namespace

void WaitRecheckIn(double clockMs)
{
    if (!tRecheckRequest) return;
    if (clockMs < 0) clockMs = 0;
    if (*tRecheckRequest < 0 || clockMs < *tRecheckRequest) *tRecheckRequest = clockMs;
}

void ExitProgram(int code)
{
    sExitAsked = true;
    QCoreApplication::exit(code);
}

bool WaitsEndedByExit() { return sExitAsked; }

bool WaitUntilImpl(bool (*check)(void*), void* ctx, double timeoutMs, int pollMs)
{
    const double deadline = double(Clock::NowMs()) + (timeoutMs > 0 ? timeoutMs : 0);
    // Once the program's end is asked, every loop of the thread returns at once: a wait would only spin.
    if (sExitAsked) return EndedByExit(deadline);
    DoEvents();
    if (check(ctx)) return true;
    if (timeoutMs <= 0) return false;
    if (!QCoreApplication::instance()) return WaitWithoutEvents(check, ctx, deadline);

    // The thread sleeps in the loop until an event comes; before it sleeps again (the dispatcher's
    // aboutToBlock, also inside nested loops) the condition and the time are looked at.
    QEventLoop loop;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(loop.thread());
    QTimer end;     // the time-out
    QTimer recheck; // a look the condition asked for
    QTimer poll;    // a condition no event of this thread announces
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    recheck.setSingleShot(true);
    recheck.setTimerType(Qt::PreciseTimer);
    bool result = false;
    bool finished = false;
    bool looking = false;
    double armedRate = 0;
    // The condition is the waiting code's own: it is looked at at that code's depth, also when a handler
    // deeper down is about to block.
    const int ownDepth = tWaitDepth;
    auto review = [&] {
        if (finished || looking) return;
        looking = true;
        double asked = -1;
        double* outerRequest = std::exchange(tRecheckRequest, &asked);
        const int depth = std::exchange(tWaitDepth, ownDepth);
        const bool met = check(ctx);
        tWaitDepth = depth;
        tRecheckRequest = outerRequest;
        looking = false;
        const double now = double(Clock::NowMs());
        if (met || now >= deadline) {
            result = met;
            finished = true;
            loop.quit();
            return;
        }
        const double rate = Clock::Rate();
        if (!end.isActive() || rate != armedRate) end.start(TimerRealMs(deadline - now, rate));
        armedRate = rate;
        if (asked >= 0) recheck.start(TimerRealMs(std::min(asked, deadline - now), rate));
        else recheck.stop();
    };
    if (dispatcher) QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, review);
    QObject::connect(&end, &QTimer::timeout, &loop, review);
    QObject::connect(&recheck, &QTimer::timeout, &loop, review);
    if (pollMs > 0) {
        poll.setInterval(pollMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, review);
        poll.start();
    }
    review();
    if (!finished) {
        // The operator's input (a click, a key, a window's close) waits for the code that waits, unless it
        // is let in here: it is kept as it comes and handed back, in its order, once that code has returned
        // (inputhold.h).
        const InputWaitFrame frame(!InputLetInHere(), true);
        const DeeperWait deeper;
        loop.exec(QEventLoop::AllEvents);
        // Only the program's end (QCoreApplication::exit) ends the loop before its wait has finished.
        if (!finished) return EndedByExit(deadline);
    }
    return result;
}
