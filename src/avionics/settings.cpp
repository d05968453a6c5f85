/*
 * Hands the caller's settings table on to the tables folder's function.
 */
#include "avionics/settings.h"

#include "avionics/state.h"
#include "avionics/tables/settings.h"

void AddAvionicsSettingsRows(SettingsStore::Table& table)
{
    AddAvionicsTablesSettingsRows(table);
}
