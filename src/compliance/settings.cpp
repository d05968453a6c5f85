#include "compliance/settings.h"

#include "compliance/state.h"

void AddComplianceSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
