#include "measure/settings.h"

#include "measure/state.h"

void AddMeasureSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
