/*
 * Registers this folder's persistent variables in the settings table, tying each section and key
 * to a global's address and its default from SetupDefaults. The regenerate values and flags go
 * under one section, the bar graph's under another.
 */
#include "setup/settings.h"

#include "setup/state.h"

void AddSetupSettingsRows(SettingsStore::Table& t)
{
    using namespace SettingsStore;
    using namespace SetupDefaults;
    const QString rs = QStringLiteral("RegSinkSettings");
    // The qualified default names matter: regcontrol_logic.h declares global enumerators with the
    // same names, and under the using directive an unqualified name would be ambiguous wherever
    // both are visible.
    AddReal(t, rs, QStringLiteral("UnderVoltage"), &gRegUnderVolt, SetupDefaults::RegUnderVolt, SaveForm::Shortest, Kind::RealStrict);
    AddReal(t, rs, QStringLiteral("OverVoltage"), &gRegOverVolt, SetupDefaults::RegOverVolt, SaveForm::Shortest, Kind::RealStrict);
    AddReal(t, rs, QStringLiteral("dFrequency"), &gRegDFreq, SetupDefaults::RegDFreq, SaveForm::Shortest, Kind::RealStrict);
    AddReal(t, rs, QStringLiteral("DelayF"), &gRegDelayF, SetupDefaults::RegDelayF, SaveForm::Shortest, Kind::RealStrict);
    AddReal(t, rs, QStringLiteral("DelayR"), &gRegDelayR, SetupDefaults::RegDelayR, SaveForm::Shortest, Kind::RealStrict);
    AddReal(t, rs, QStringLiteral("RegenCurr"), &gRegCurr, SetupDefaults::RegCurr, SaveForm::Shortest, Kind::RealStrict);
    // A flag's default is passed as text, so the bool constant is turned into "True" or "False"
    // here.
    AddFlag(t, rs, QStringLiteral("RegenOutputRFlag"), &gRegenOutputRFlag, RegenOutputRFlag ? QStringLiteral("True") : QStringLiteral("False"));
    AddFlag(t, rs, QStringLiteral("RegenModeFlag"), &gRegenModeFlag, RegenModeFlag ? QStringLiteral("True") : QStringLiteral("False"));

    const QString gs = QStringLiteral("GraphSettings");
    // The loop bounds must match the array sizes in state.h, four colours here and two axes below.
    for (int n = 0; n <= 3; ++n) AddInt(t, gs, QStringLiteral("Color_%1").arg(n), &gGraphColor[n], GraphColor[n]);
    for (int n = 0; n <= 1; ++n) {
        AddInt(t, gs, QStringLiteral("YScale_%1").arg(n), &gGraphYScale[n], GraphYScale[n]);
        AddInt(t, gs, QStringLiteral("YMaximum_%1").arg(n), &gGraphYMax[n], GraphYMax[n]);
    }
    AddInt(t, gs, QStringLiteral("Grid"), &gGraphGrid, GraphGrid);
    AddInt(t, gs, QStringLiteral("PrintMode"), &gGraphPrintMode, GraphPrintMode);
}
