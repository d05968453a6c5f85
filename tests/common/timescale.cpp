#include "common/timescale.h"

#include <QByteArray>

#ifndef KQZT_BUILD_TIME_SCALE
#define KQZT_BUILD_TIME_SCALE 1
#endif

double TestTimeScale()
{
    static const double scale = [] {
        bool ok = false;
        const double fromEnvironment = qEnvironmentVariable("KQZT_TEST_TIME_SCALE").toDouble(&ok);
        return ok && fromEnvironment >= 1 ? fromEnvironment : double(KQZT_BUILD_TIME_SCALE);
    }();
    return scale;
}

int ScaledMs(int ms)
{
    return int(double(ms) * TestTimeScale());
}
