#include "avionics/settings.h"

#include "avionics/state.h"

void AddAvionicsSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
