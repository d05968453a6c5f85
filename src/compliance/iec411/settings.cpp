#include "compliance/iec411/settings.h"

#include "compliance/iec411/state.h"

void AddIec411SettingsRows(SettingsStore::Table& t)
{
    using namespace SettingsStore;
    AddInt(t, QStringLiteral("UserPreferences"), QStringLiteral("IEC411_Standard"), &gIec411Standard,
           Iec411Defaults::Iec411Standard);
}
