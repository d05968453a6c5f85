#include "setup/settings.h"

#include "setup/state.h"

void AddSetupSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
