#pragma once
// The transient list window ("Transient List"): the event table in its grid, the data mode, the phases,
// the trigger pulse, trigger source, step, count and run settings, the list files, the report, the
// readouts, and the run of trans_run.h. The rules live in transwin_logic.h, trans_grid.h and trans_file.h.
#include "measure/datalog.h"
#include "transients/trans_file.h"
#include "transients/trans_logic.h"
#include "transients/trans_run.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QDialog>
#include <array>

class Grid;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

class frmTrans : public QDialog {
    Q_OBJECT
public:
    explicit frmTrans(QWidget* parent = nullptr);
    ~frmTrans() override;

    Grid* grdRegs = nullptr;
    QLabel* lblGrid = nullptr;
    QLabel* lblComment = nullptr;
    QLineEdit* txtComment = nullptr;
    QGroupBox* fraMode = nullptr;
    std::array<QRadioButton*, 2> optData{};
    QCheckBox* chkSteady = nullptr;
    QLabel* lblVnom = nullptr;
    QLineEdit* txtVnom = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtFnom = nullptr;
    QCheckBox* chkCycles = nullptr;
    QGroupBox* fraPhase = nullptr;
    std::array<QCheckBox*, 3> chkPhase{};
    QGroupBox* fraTrlstTrigger = nullptr;
    std::array<QRadioButton*, 2> chkTrigPulse{};
    QLabel* lblTrigger = nullptr;
    QLineEdit* txtTrigger = nullptr;
    std::array<QPushButton*, 2> spnTrigger{};   // 0 one up, 1 one down
    QGroupBox* fraTrans = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QCheckBox* chkReturnSteady = nullptr;
    QGroupBox* fraTrigSource = nullptr;
    std::array<QRadioButton*, 3> optTrigSource{};
    QGroupBox* fraStep = nullptr;
    QRadioButton* optAuto = nullptr;
    QRadioButton* optOnce = nullptr;
    std::array<QRadioButton*, 2> optMode{};   // 0 "Conti&nuous", 1 "R&un"
    QLineEdit* txtMode = nullptr;
    QLabel* lblMode = nullptr;
    QCheckBox* chkBanner = nullptr;
    QCheckBox* chkMonitor = nullptr;
    QGroupBox* fraMeasurements = nullptr;
    std::array<QLabel*, 3> lblVA{}, lblIA{}, lblMP{};
    QPushButton *cmdInsert = nullptr, *cmdDelete = nullptr, *cmdClear = nullptr, *cmdLoad = nullptr,
                *cmdSave = nullptr, *cmdPrint = nullptr, *cmdHelp = nullptr, *cmdCancel = nullptr, *cmdOK = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    RowEventTypes& RowEventType() { return mRowType; }
    TransientRunSettings RunSettings() const;
    TransientContext Context() const;
    bool Running() const { return mRunner.IsRunning(); }
    // The window's content as a list file holds it, and the controls set from one.
    TransientListFile ListFile() const;
    void ApplyListFile(const TransientListFile& list);
    // Reads a list file into the window; false (the message shown) when it cannot be read.
    bool LoadTransientList(const QString& path);
    bool SaveTransientList(const QString& path);

    // Handlers and public procedures.
    // Start: the run, once no exchange step is on the stack (startgate.h).
    void cmdStart_Click();
    void cmdStop_Click();
    void cmdOK_Click();
    void cmdClear_Click();
    void cmdInsert_Click();
    void cmdDelete_Click();
    void cmdLoad_Click();
    void cmdSave_Click();
    void cmdPrint_Click();
    void optData_Click(int index);
    void chkCycles_Click();
    void chkMonitor_Click();
    void chkTrigPulse_Click(int index);
    void optTrigSource_Click(int index);
    void optMode_Click(int index);
    void spnTrigger_Click(int index);
    void txtTrigger_Enter();
    void CheckNominal(bool voltage);
    void CheckCellOnLeave(int row, int col);
    void ClearCellOnRightClick(int row, int col);
    void EnableTransientControls(bool enabled);
    void Form_Activate();
    // The run's log (gLogSettings(0)) opened, its header written for a new file; null when it cannot be
    // opened (the message shown).
    DataLogFile* GetDataFileHandle();
    DataLogFile* RunLogFile() { return mRunLog.IsOpen() ? &mRunLog : nullptr; }
    void QueryVoltCurrent();
    void QueryPhaseVoltCurr(int iPhase, const QString& strCmd);
    void PrintTransientReport(int lastRow, const QString& dataModeText);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();
    void BuildMeasurementsFrame();
    void BuildModeFrame();
    void Connect();
    void Form_Load();
    void SetRunning(bool running);
    void BeginMonitor();
    void EndMonitor();

    RowEventTypes mRowType{};
    QString mListName = QStringLiteral("<NEW>");   // the list file the grid shows, as the caption names it
    TransientRunner mRunner;
    DataLogFile mRunLog;
    bool mMonitorLog = false;
    bool mCloseRequested = false;
    bool mClosing = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
