#pragma once
// The firmware-mode test panels: "frmRTCA" (DO-160) and "frmMil704" (MIL-STD-704), one window class
// with one profile each. The operator ticks the tests the source carries in its firmware, sees the time
// estimate, runs them (firmware_run.h) and keeps the choice in a setup file (firmware_logic.h).
#include "avionics/firmware/firmware_logic.h"
#include "avionics/firmware/firmware_report.h"
#include "avionics/firmware/firmware_run.h"
#include "compliance/services/testreport.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QDialog>
#include <QList>
#include <array>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTextEdit;

class frmFirmwareMode : public QDialog, private FirmwareRunView {
    Q_OBJECT
public:
    explicit frmFirmwareMode(FirmwareKind kind, QWidget* owner = nullptr);
    ~frmFirmwareMode() override;

    const FirmwareProfile& Profile() const { return mProfile; }

    // ---- Controls.
    QMenuBar* menuBar = nullptr;
    QMenu *mnuFile = nullptr, *mnuRun = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFPrint = nullptr,
            *mnuFExit = nullptr, *mnuRAll = nullptr, *mnuRStop = nullptr, *mnuHelp = nullptr;
    QTabWidget* tabSections = nullptr;
    std::vector<QWidget*> fraTestMode;          // one page per tab, "Observations" last
    std::vector<QCheckBox*> chkNormal, chkTransient, chkEmergency, chkAbnormal;
    QTextEdit* txtObservations = nullptr;
    QGroupBox *fraStandard = nullptr, *fraGroup = nullptr, *fraDCCat = nullptr, *fraPhase = nullptr;
    std::vector<QRadioButton*> optStandard, optGroup, optDCCat, optPhase;
    QComboBox *cmbFreq = nullptr, *cmbVMod = nullptr, *cmbInt = nullptr;
    QLineEdit* txtRepeat = nullptr;
    QLabel *lblFreq = nullptr, *lblVMod = nullptr, *lblInt = nullptr, *lblRepeat = nullptr;
    QLabel* lblTestTime = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel *imgOutput = nullptr, *lblOutput = nullptr;
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr, *cmdSelect = nullptr, *cmdUnselect = nullptr,
                *cmdPrint = nullptr;
    QGroupBox* fraUserData = nullptr;
    QLineEdit *txtTestedBy = nullptr, *txtEUT = nullptr, *txtComment = nullptr, *txtSite = nullptr;
    QLineEdit *txtTemp = nullptr, *txtHumidity = nullptr, *txtPressure = nullptr;

    // The test box of a table entry.
    QCheckBox* Box(int entry) const { return mBoxes.value(entry); }
    int EntryCount() const { return int(mBoxes.size()); }

    // ---- Handlers.
    void Form_Activate();
    // Start and Run > All: the run, once no exchange step is on the stack (startgate.h).
    void cmdStart_Click();
    void cmdAbort_Click();
    void cmdSelect_Click() { SetAllTestsOnTab(1); }
    void cmdUnselect_Click() { SetAllTestsOnTab(0); }
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFSAs_Click();
    void mnuHelp_Click();
    // The print request (cmdPrint and mnuFPrint): the report of gReportFormat.
    void cmdPrint_Click();
    // What the report reads of the panel now.
    FirmwareReportView ReportView() const;

    // ---- Procedures.
    void SetAllTestsOnTab(int value);
    QString GetTestTimes() const;
    void FillInterruptList();
    // The present choices as the rules and the run see them.
    PanelConditions Conditions() const;
    QList<bool> Ticked() const;
    QStringList TestKeys() const;
    bool LoadTestFile(const QString& name);
    bool SaveTestFile(const QString& name);

    // ---- State.
    QString TestFileName;
    TestReportData& ReportRecord();
    bool Running() const { return mRunner.Running(); }
    bool AbortRequested() const { return mRunner.AbortRequested(); }
    QString StatusText() const;

Q_SIGNALS:
    // Every status text as it is shown.
    void StatusChanged(const QString& text);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void BuildWindow();
    void BuildTestPages();
    void BuildSelections(QLayout* into);
    void Form_Load();
    void ApplyRules();
    void UpdateTimes();
    void StandardClicked();
    void CategoryClicked();
    void RepeatChanged();
    void SetRunLook(bool running);
    void SetPrinting(bool enabled);
    void ApplySetup(const FirmwareSetup& setup);
    bool QueryUnload();
    int Selected(const std::vector<QRadioButton*>& options) const;
    void Select(const std::vector<QRadioButton*>& options, int index);
    int ShowBox(const QString& text, int style);
    QString IecTestPattern() const;

    // FirmwareRunView.
    void ShowStatus(const QString& text) override;
    void ShowProgress(int value, int maximum) override;
    void MarkRunning(int entry, bool running) override;
    void ShowOutputState() override;

    const FirmwareProfile& mProfile;
    QList<QCheckBox*> mBoxes;
    FirmwareRunner mRunner;
    QString mDialogName;
    bool mVoltageLowHidden = false;
    bool mLoaded = false;
    bool mInRepeat = false;
    bool mCloseAfterRun = false;
    bool mUnloaded = false;
    bool mSkipActivation = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
