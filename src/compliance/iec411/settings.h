#pragma once
// The settings-store rows of the variables this folder owns.
#include "core/settingsrows.h"

void AddIec411SettingsRows(SettingsStore::Table& table);
