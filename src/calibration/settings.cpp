#include "calibration/settings.h"

#include "calibration/state.h"

void AddCalibrationSettingsRows(SettingsStore::Table& t)
{
    using namespace SettingsStore;
    AddText(t, QStringLiteral("UserPreferences"), QStringLiteral("CalSaveDirectory"), &gCalSaveDir,
            [](const LoadContext&) { return QString(); });
}
