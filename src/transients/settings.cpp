#include "transients/settings.h"

#include "transients/state.h"

void AddTransientsSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
