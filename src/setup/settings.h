#pragma once
// The settings-store rows of the variables this folder owns.
#include "core/settingsrows.h"

void AddSetupSettingsRows(SettingsStore::Table& table);
