#include "measure/measaccess.h"

namespace {
MeasWindowAccess& installed()
{
    static MeasWindowAccess access;
    return access;
}
} // namespace

void SetMeasWindowAccess(MeasWindowAccess access)
{
    MeasWindowAccess& a = installed();
    a = std::move(access);
    if (!a.visible) a.visible = [] { return false; };
    if (!a.show) a.show = [] {};
    if (!a.logTicked) a.logTicked = [] { return false; };
    if (!a.selection) a.selection = [] { return MeasSelection{}; };
    if (!a.setModeEnabled) a.setModeEnabled = [](bool) {};
    if (!a.lockSelection) a.lockSelection = [](bool) {};
    if (!a.measData) a.measData = [](DataLogFile*) {};
}

const MeasWindowAccess& MeasWindow()
{
    MeasWindowAccess& a = installed();
    if (!a.visible) SetMeasWindowAccess({});
    return a;
}
