#pragma once
// A MIL-STD-704 test-table window showing one long step at 400 Hz and 115 V on every phase, and the main
// window over LAN with the source the table runs expect, for the tests that act on the source while that
// step runs.
#include "panelrig.h"

#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/tablessource.h"
#include "core/globals.h"

#include <memory>

#include <QString>
#include <QStringList>

inline void ShowOneLongStep(frmTestTables& tables, double dwellMs)
{
    GridTable t;
    t.titles = QStringList{QString(), "Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                           "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "Description"};
    t.widths = QList<double>(t.titles.size(), 100.0 / double(t.titles.size()));
    const QString dwell = QString::number(dwellMs / 1000);
    t.rows = {{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", dwell, "1", "", "long"}};
    tables.ShowStepTable(t, StepGridPresentation(t, false, tables.TrigBot()));
}

// The main window over LAN, single phase with its output on, paced as the table runs' tests pace it; a reply
// is given up after `lanTimeoutMs`.
inline std::unique_ptr<PanelRig> LanRigForTableRuns(int lanTimeoutMs)
{
    auto rig = std::make_unique<PanelRig>(InterfaceLan);
    SetTablesSource();
    gPhaseMode = PhaseSingle;
    gOutputOn = 1;
    gCmdDelay = 1;
    gLanRecDelay = 1;
    gLanTimeout = lanTimeoutMs;
    rig->Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    return rig;
}
