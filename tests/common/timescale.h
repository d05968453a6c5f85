#pragma once
// How much longer the tests' time-outs and waits are than written: a build with the sanitizers runs
// several times slower. The factor is KQZT_TEST_TIME_SCALE from the environment, else the build's
// (the CMake cache entry of that name; 1 in a normal build), twice that on a machine with more work ready to
// run than cores. The shared test main slows the program's
// clock down by it, so every wait, time-out and fake-source delay on the clock stretches with it, and
// ctest's time limits come from the same entry. A test's own real-time bound takes it through ScaledMs.
#include <QString>
#include <QtGlobal>

double TestTimeScale();
// The factor and why it was chosen, in one line ("Test clock: waits and time-outs scaled by 2 (the
// build's factor 1, doubled on a busy machine; load average 9.30 on 8 cores)."); the shared test main prints
// it once when a test program starts.
QString TestTimeScaleText();

// `ms` milliseconds stretched by the factor: for a test's bound on real time ("refused within 1 s",
// timed with QElapsedTimer rather than on the clock), for a test's own timer in real time, and for every
// bound on a time a test measures on the clock, its slack included (a loaded machine holds the program
// back in real time, which a sped-up clock counts many times over).
int ScaledMs(int ms);
qint64 ScaledMs(qint64 ms);

// The calling thread's CPU time since start(), in milliseconds: for a bound on what a reader or a report
// costs. Other processes on the cores of a loaded machine stretch real time, not this.
class ThreadCpuTimer {
public:
    void start();
    qint64 elapsed() const;

private:
    double mStartMs = 0;
};
