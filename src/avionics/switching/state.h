#pragma once
// What the switching-transient window keeps while the program runs, beyond one opening of the window:
// the loaded table, the Edit menu's row, the user test file and its changed flag, the last accepted
// nominal values, the report record, the description of the selection it reports and the rows the last
// Start completed.
#include "avionics/switching/switching_logic.h"
#include "compliance/services/testreport.h"

#include <QString>
#include <array>

struct SwitchingState {
    SwitchingTable table;
    std::array<QString, 3> rowClipboard;
    bool tableChanged = false;
    QString userTestFileName;
    QString dialogName;        // the file dialogs' last name
    float lastVNom = 0;
    float lastFNom = 0;
    TestReportData record;
    QString testSelectionText;
    int runRows = 0;         // the rows of the last Start
    int completedRows = 0;   // of which it completed (from row 1 on)
};

SwitchingState& SwitchingWindowState();

// Restores every variable of this folder to its default (tests).
void ResetAvionicsSwitchingState();
