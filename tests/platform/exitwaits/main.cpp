// The program's end asked inside a handler's wait (QCoreApplication::exit, as the close does): the handler
// resumes, and its poll, bounded by a deadline on the program's clock, ends at once as timed out instead of
// spinning on waits that return at once. A wait asked after that ends as timed out, even one whose condition
// holds, with the clock at its deadline.
#include "platform/events/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool polled = false;
    bool timedOut = false;
    int slicesAfterExit = 0;
    qint64 realAfterExitMs = -1;
    bool laterWaitMet = true;
    double laterWaitClockMs = 0;
    QTimer::singleShot(0, &app, [&] {
        // The handler: a completion poll of 60 s on the program's clock, in slices of 20 ms. The close comes
        // from a timer inside one of its waits.
        bool exitAsked = false;
        QTimer::singleShot(50, &app, [&] {
            exitAsked = true;
            QCoreApplication::exit(0);
        });
        QElapsedTimer real;
        const qint64 deadline = Clock::NowMs() + 60000;
        for (;;) {
            if (Clock::NowMs() > deadline) {
                timedOut = true;
                break;
            }
            if (exitAsked && !real.isValid()) real.start();
            if (exitAsked) ++slicesAfterExit;
            WaitUntil([] { return false; }, 20);
        }
        if (real.isValid()) realAfterExitMs = real.elapsed();
        polled = true;
        const qint64 before = Clock::NowMs();
        laterWaitMet = WaitUntil([] { return true; }, 1000);
        laterWaitClockMs = double(Clock::NowMs() - before);
    });
    QElapsedTimer whole;
    whole.start();
    app.exec();
    if (!polled) return Fail("The handler's poll did not run.");
    if (!timedOut) return Fail("The poll did not end as timed out.");
    if (!WaitsEndedByExit()) return Fail("The waits do not say the program's end was asked.");
    if (realAfterExitMs < 0) return Fail("The program's end was not asked inside the poll.");
    // 60 s of clock in 20 ms slices is at most 3,000 slices; spinning, a poll takes 60 s of real time.
    if (slicesAfterExit > 3001) return Fail("The poll went on spinning after the program's end was asked.");
    if (realAfterExitMs > 5000 || whole.elapsed() > 20000) return Fail("The poll did not end at once after the program's end was asked.");
    if (laterWaitMet) return Fail("A wait after the program's end was asked did not end as timed out.");
    if (laterWaitClockMs < 1000) return Fail("A wait after the program's end was asked left the clock before its deadline.");
    std::printf("After the program's end was asked, the poll ended at once as timed out (%d slices, %lld ms).\n",
                slicesAfterExit, static_cast<long long>(realAfterExitMs));
    return 0;
}
