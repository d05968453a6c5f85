#pragma once
// The settings-store rows of the variables this folder owns.
#include "core/settingsrows.h"

void AddComplianceServicesSettingsRows(SettingsStore::Table& table);
