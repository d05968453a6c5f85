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
// The one-minute load average, or a negative number when it cannot be read.
double LoadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const double load = QString::fromLatin1(loadavg.readLine()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? load : -1;
}

struct ChosenScale {
    double scale = 1;
    QString why;
};

const ChosenScale& Chosen()
{
    static const ChosenScale chosen = [] {
        ChosenScale c;
        bool ok = false;
        const QString fromEnvironment = qEnvironmentVariable("KQZT_TEST_TIME_SCALE");
        const double value = fromEnvironment.toDouble(&ok);
        if (ok && value >= 1) {
            c.scale = value;
            c.why = QStringLiteral("KQZT_TEST_TIME_SCALE=%1 in the environment").arg(fromEnvironment);
            return c;
        }
        // Whether the machine has more work ready to run than cores (the load average of the last minute):
        // tests run side by side with ctest -j at twice the cores, or beside a build. On a busy machine every
        // test runs its clock at half its speed: replies travel in real time, and a reply time-out on a clock
        // 50 times faster than real leaves a source only a few real milliseconds that a busy machine's
        // scheduling can take.
        const double load = LoadAverage();
        const int cores = QThread::idealThreadCount();
        const bool busy = load >= double(cores);
        c.scale = double(KQZT_BUILD_TIME_SCALE) * (busy ? 2.0 : 1.0);
        const QString build = QStringLiteral("the build's factor %1").arg(double(KQZT_BUILD_TIME_SCALE));
        if (load < 0)
            c.why = build + QStringLiteral("; the load average could not be read");
        else
            c.why = build + QStringLiteral("%1; load average %2 on %3 cores")
                                .arg(busy ? QStringLiteral(", doubled on a busy machine") : QString())
                                .arg(load, 0, 'f', 2)
                                .arg(cores);
        return c;
    }();
    return chosen;
}
} // namespace

double TestTimeScale() { return Chosen().scale; }

QString TestTimeScaleText()
{
    return QStringLiteral("Test clock: waits and time-outs scaled by %1 (%2).").arg(Chosen().scale).arg(Chosen().why);
}

int ScaledMs(int ms)
{
    return int(double(ms) * TestTimeScale());
}

qint64 ScaledMs(qint64 ms)
{
    return qint64(double(ms) * TestTimeScale());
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
