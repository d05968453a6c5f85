/*
 * Leaves the settings table untouched: this folder adds no rows.
 */
#include "compliance/services/settings.h"

#include "compliance/services/state.h"

void AddComplianceServicesSettingsRows(SettingsStore::Table& table)
{
    (void)table;
}
