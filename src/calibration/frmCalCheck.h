#pragma once
// "Source Output Check": steps one phase's output over the present range and shows the set points,
// readings, differences, currents and powers in a grid that prints with a report header. The check
// itself is calcheck_logic.h's. A reading the source did not give leaves its cell empty, and the print
// names it once.
#include "calibration/calcheck_logic.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QDialog>
#include <QList>

class Grid;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabBar;

class frmCalCheck : public QDialog {
public:
    explicit frmCalCheck(QWidget* owner = nullptr);

    void Form_Load();
    void Form_Activate();
    void tbsPhase_Click(int tab);
    // Test: the check, once no exchange step is on the stack (startgate.h); during a check, its Stop.
    void cmdTest_Click();
    void cmdPrint_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    void RunOutputCheck();
    void ClearCheckGrid();
    void PrintOutputCheckReport();
    // The phase (1..3) of the selected tab; split-phase models have no B tab.
    int SelectedPhase() const;
    bool Running() const { return mRunning; }

    QTabBar* tbsPhase = nullptr;
    Grid* grdCalCheck = nullptr;
    QPushButton *cmdTest = nullptr, *cmdPrint = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr, *cmdHelp = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel *imgOutput = nullptr, *lblOutput = nullptr;

    bool abortRequested = false;

protected:
    void reject() override;   // Esc and the close box: Cancel
    bool event(QEvent* e) override;   // every activation: Form_Activate

private:
    // Close and Cancel: a running check is stopped (the stored voltages go back) before the window goes.
    void CloseWith(int result);
    bool mRunning = false;
    RunSourceRecord mRunSource;   // the source the last check was made with (its report names it)
    int mCloseResult = -1;    // set while a close waits for the running check
    bool mFilling = false;    // tabs being built: no check starts
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
    QList<OutputCheckRow> mRows;   // the steps the grid shows, for the print's line of readings not measured
};

// Opener (registered as "frmCalCheck"): modeless, one window.
void ShowCalCheck(QWidget* owner);
