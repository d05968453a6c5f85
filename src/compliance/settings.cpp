#include "compliance/settings.h"

#include "compliance/iec411/settings.h"

void AddComplianceSettingsRows(SettingsStore::Table& t)
{
    AddIec411SettingsRows(t);
}
