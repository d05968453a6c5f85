#pragma once
// The settings-store rows of the variables the test-window folders own.
#include "core/settingsrows.h"

void AddComplianceSettingsRows(SettingsStore::Table& table);
