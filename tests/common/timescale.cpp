#include "common/timescale.h"

#include <ctime>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#ifndef KQZT_BUILD_TIME_SCALE
#define KQZT_BUILD_TIME_SCALE 1
#endif

namespace {
// Whether the machine has more work ready to run than cores (the load average of the last minute): tests
// run side by side with ctest -j at twice the cores, or beside a build.
bool MachineBusy()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    const double load = QString::fromLatin1(loadavg.readLine()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok && load >= double(QThread::idealThreadCount());
}
} // namespace

double TestTimeScale()
{
    static const double scale = [] {
        bool ok = false;
        const double fromEnvironment = qEnvironmentVariable("KQZT_TEST_TIME_SCALE").toDouble(&ok);
        if (ok && fromEnvironment >= 1) return fromEnvironment;
        // On a busy machine every test runs its clock at half its speed: replies travel in real time, and a
        // reply time-out on a clock 50 times faster than real leaves a source only a few real milliseconds
        // that a busy machine's scheduling can take.
        return double(KQZT_BUILD_TIME_SCALE) * (MachineBusy() ? 2.0 : 1.0);
    }();
    return scale;
}

int ScaledMs(int ms)
{
    return int(double(ms) * TestTimeScale());
}

namespace {
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
} // namespace

void ThreadCpuTimer::start() { mStartMs = ThreadCpuMs(); }

qint64 ThreadCpuTimer::elapsed() const { return qint64(ThreadCpuMs() - mStartMs); }
