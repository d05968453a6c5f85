#include "compliance/settings.h"

#include "compliance/state.h"

void AddComplianceSettingsRows(SettingsStore::Table& t)
{
    using namespace SettingsStore;
    AddInt(t, QStringLiteral("UserPreferences"), QStringLiteral("IEC411_Standard"), &gIec411Standard,
           ComplianceDefaults::Iec411Standard);
}
