#pragma once
// The settings-store rows of the test-table windows: the revision each window starts with.
#include "core/settingsrows.h"

void AddAvionicsTablesSettingsRows(SettingsStore::Table& table);
