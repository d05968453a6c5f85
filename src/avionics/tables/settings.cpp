#include "avionics/tables/settings.h"

#include "avionics/tables/state.h"

void AddAvionicsTablesSettingsRows(SettingsStore::Table& t)
{
    using SettingsStore::AddInt;
    const QString up = QStringLiteral("UserPreferences");
    AddInt(t, up, QStringLiteral("ABD_Test_Rev"), &gAbdTestRev, 0);
    AddInt(t, up, QStringLiteral("ABD350_Test_Rev"), &gAbd350TestRev, 1);
    AddInt(t, up, QStringLiteral("MS704_Test_Rev"), &gMs704TestRev, 0);
    AddInt(t, up, QStringLiteral("DO160_Test_Rev"), &gDo160TestRev, 4);
    AddInt(t, up, QStringLiteral("B787_Test_Rev"), &gB787TestRev, 0);
    AddInt(t, up, QStringLiteral("AMD24_Test_Rev"), &gAmd24TestRev, 2);
}
