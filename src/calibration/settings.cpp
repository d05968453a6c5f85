#include "calibration/settings.h"

#include "calibration/state.h"

void AddCalibrationSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
