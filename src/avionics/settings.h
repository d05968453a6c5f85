#pragma once
// The settings-store rows of the variables the avionics folders own.
#include "core/settingsrows.h"

void AddAvionicsSettingsRows(SettingsStore::Table& table);
