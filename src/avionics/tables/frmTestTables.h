#pragma once
// The test-table window: one class for every standard, made one standard's window by its profile
// (profiles.h). Three main tabs: "Test Selection" (revision, power groups, test table, present output
// settings), "Test Control" (step table, execution, progress) and "EUT Performance Measurements" (the
// measurement page, TablesMeasPanel). The window is thin: set-up, activation and closing are the step
// lists of tables_setup.h, the run is tables_run.h, the tables are TableEngine, the measurement is
// MeasEngine, the Edit and File menus are tables_edit.h and tables_files.h, the report tables_report.h.
#include "avionics/tables/progress.h"
#include "avionics/tables/tables_edit.h"
#include "avionics/tables/tables_logic.h"
#include "avionics/tables/tables_report.h"
#include "avionics/tables/tables_run.h"
#include "avionics/tables/tables_setup.h"
#include "compliance/services/testreport.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QMainWindow>
#include <array>
#include <memory>

class Grid;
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
class QTabBar;
class QTabWidget;
class TablesMeasPanel;
class QTextEdit;
class QTimer;

class frmTestTables : public QMainWindow, public TablesView, public RunView, public SetupView {
    Q_OBJECT
public:
    frmTestTables(const TableProfile& profile, QWidget* owner = nullptr, const QString& programFolder = {});
    ~frmTestTables() override;

    const TableProfile& Profile() const { return mProfile; }
    TableEngine& Engine() { return *mEngine; }
    TableRun& Run() { return *mRun; }
    TableWindowSteps& Steps() { return *mSteps; }
    TablesWindowState& State() { return mState; }
    // The measurement page and its engine.
    TablesMeasPanel& Measurement() { return *panMeas; }
    MeasEngine& Meas();
    // The window's report record (filled at set-up and at each run's start).
    TestReportData& ReportRecord() { return mReport; }
    // What the report shows of the window now (the measurement part reloads the data files as needed).
    ReportSnapshot TakeReportSnapshot();

    // Event handlers (the system's names).
    void Form_Activate();
    void tabSections_Click(int tab);
    // Start and Run > Start: the run, once no exchange step is on the stack (startgate.h).
    void cmdStart_Click();
    void cmdAbort_Click();
    void mnuRStart_Click();
    void cmdOutputOn_Click();
    void cmdOutputOff_Click();
    void optFuncStrobe_Click();
    void optTrigOut_Click();
    void chkPhaseDisplay_Click();
    void cmbTestFrequency_Click(int item);
    void mnuHelp_Click();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFSAs_Click();
    void mnuFPrint_Click();
    void cmdPrint_Click();
    void mnuEdit_Click(EditCommand command);

    // TablesView / ProgressView.
    int BarValue(ProgressBar bar) const override;
    int BarMax(ProgressBar bar) const override;
    void SetBarValue(ProgressBar bar, int value) override;
    void SetBarMax(ProgressBar bar, int max) override;
    void SetBarCaption(ProgressBar bar, const QString& text) override;
    void SelectStepRow(int row) override;
    void SetStatusText(const QString& text) override;
    ExecutionControl Execution() const override;
    void ProcessEvents() override;
    void ShowTestTable(const GridTable& table) override;
    void SetTableHeader(const QString& text) override;
    void SetGroupLabel(const QString& text) override;
    bool GroupTicked(int group) const override;
    void TickGroup(int group) override;
    void SetGroupEnabled(int group, bool enabled) override;
    void SetGroupCaption(int group, const QString& caption) override;
    void SelectTestFrequency(int item, bool enabled) override;
    bool FirstMeasurementTabSelected() const override;
    void SetEutCategoryVisible(bool visible) override;
    void ShowStepTable(const GridTable& table, const StepGridLook& look) override;
    QString TestFileHeader() const override;
    void SetTestFileHeader(const QString& text) override;
    void SetStepDescription(const QString& text) override;
    bool PhaseDisplayTicked() const override;
    void UntickPhaseDisplay() override;
    void ShowPhaseBCColumns(bool show) override;
    bool TrigBot() const override;
    void SetGroupHidden(int group, bool hidden) override;
    void ShowTableLink(const QList<int>& rows, int column, const QString& text, const QColor& color) override;
    void RevisionChanged(int revision) override;
    void LoadGroupDistortionLimits(int limitSet) override { LoadDistortionLimits(limitSet); }
    bool SaveEditedStepTable() override;

    // RunView.
    GridTable StepTable() const override;
    int StepGridActiveRow() const override;
    void SelectStepGridRow(int row) override;
    void SetRunning(bool running) override;
    bool ReturnSteady() const override;
    bool AutoAcquire() const override;
    void SetAbortEnabled(bool enabled) override;
    void RelayOn() override;
    void ShowOutputState() override;
    void NoteAtStart() override;
    bool ListTriggerImmediate() const override { return mProfile.listTriggerImmediate; }
    void FillReportRecord() override;
    void SetReportResult(const QString& text) override;
    void StampReportEndTime(bool cutShort, const QDateTime& when) override;
    void EnablePrint() override;
    std::optional<QString> AcquireEutData() override;
    void ClearAcquiredData() override;
    void ClearEutAcquired() override;
    void ClearMeasuredFrequencies() override;
    bool ClearAcquiredAtRelay() const override { return mProfile.clearAcquiredAtRelay; }
    bool ListFuncModeWithoutAdv() const override { return mProfile.listFuncModeWithoutAdv; }

    // SetupView.
    void StopStatusTimer() override;
    void ApplyStringTable() override;
    void ShowSection(int tab) override;
    void FillTestFrequencies(const QStringList& entries) override;
    void SelectTestFrequencyEntry(int item) override;
    int SelectedTestFrequencyEntry() const override;
    void SetTestFrequencyEnabled(bool enabled) override;
    void FillRevisions(const QStringList& items) override;
    void SelectRevision(int index) override;
    int SelectedRevision() const override;
    void FillWaveformLists(const QStringList& names, const std::array<int, 3>& select) override;
    std::array<int, 3> WaveformListCounts() const override;
    void ShowOutputPanel(const OutputPanel& panel) override;
    void SetDemoVisible(bool visible) override;
    void ShowPhaseBCDisplays(bool show) override;
    void SetPhaseDisplayEnabled(bool enabled) override;
    void ShowFrequencyColumns(bool show) override;
    void SetMeasurementCaptions(bool dc, const QString& unbalance) override;
    void ShowStatus(const QString& text) override;
    void LoadDistortionLimits(int limitSet) override;
    void InitMeasurementDisplays(int sampleCount) override;
    void SetAdvancedDisplaysVisible(bool visible) override;
    void FillReportRecordAtSetup() override;
    void ClearMeasuredData() override;
    void SaveStepTableAs() override;

    // Controls (the system's names).
    QMenuBar* menuBar = nullptr;
    QMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuRun = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFPrint = nullptr,
            *mnuFExit = nullptr;
    QAction *mnuECut = nullptr, *mnuECopy = nullptr, *mnuEPaste = nullptr, *mnuEInsert = nullptr, *mnuEDelete = nullptr;
    QAction *mnuRStart = nullptr, *mnuRAbort = nullptr, *mnuHelp = nullptr;

    QTabWidget* tabSections = nullptr;
    std::array<QWidget*, 3> fraTestMode{};
    // Test Selection.
    QComboBox* cmbAirFrame = nullptr;
    QGroupBox* fraPowerGroup = nullptr;
    std::array<QRadioButton*, 14> optTestTable{};   // as many as the largest profile has groups
    QGroupBox* fraOutputSettings = nullptr;
    QLineEdit *txtOprnMode = nullptr, *txtFrequency = nullptr;
    std::array<QLineEdit*, 3> txtAmplitude{}, txtCurrent{}, txtPhaseAngle{};
    std::array<QComboBox*, 3> cmbWaveform{};
    QLabel* lblAmplitude = nullptr;
    QLabel *lblTableHeader = nullptr;
    Grid* grdTestNumbers = nullptr;
    // Test Control.
    Grid* grdSettings = nullptr;
    QLineEdit* txtTestFileHeader = nullptr;
    QTextEdit* txtStepDescription = nullptr;
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr;
    QGroupBox* fraExecOptions = nullptr;
    std::array<QRadioButton*, 3> optExecutionControl{};
    QCheckBox* chkReturnSteady = nullptr;
    QGroupBox* fraOptions = nullptr;
    QRadioButton *optFuncStrobe = nullptr, *optTrigOut = nullptr;
    QCheckBox *chkAutoAcquire = nullptr, *chkPhaseDisplay = nullptr;
    QLabel *lblProgressStep = nullptr, *lblProgressTest = nullptr, *lblGroupLabel = nullptr;
    QProgressBar *pgbProgressStep = nullptr, *pgbProgressTest = nullptr;
    // EUT Performance Measurements: the measurement page; the controls below are the page's.
    TablesMeasPanel* panMeas = nullptr;
    QTabBar* tabLoadMeas = nullptr;
    std::array<QWidget*, 5> fraMeas{};   // index 1..4
    QComboBox* cmbTestFrequency = nullptr;
    QLabel *lblVoltRMS = nullptr, *lblCurrRMS = nullptr, *lblFreqMeas = nullptr, *lblPowerlev = nullptr, *lblUnBal = nullptr;
    QGroupBox* fraEutCategory = nullptr;
    std::array<QRadioButton*, 3> optEutCategory{};
    // Outside the tabs.
    QLineEdit* txtMaxFreqSlew = nullptr;
    QPushButton* cmdPrint = nullptr;
    QGroupBox* fraUserData = nullptr;
    QLineEdit *txtTestedBy = nullptr, *txtEUT = nullptr, *txtComment = nullptr, *txtSite = nullptr, *txtTemp = nullptr,
              *txtHumidity = nullptr, *txtPressure = nullptr;
    QLineEdit* txtInput = nullptr;   // "Input:" in the "User Data:" frame (profiles with hasInputControl)
    QGroupBox* fraOutputRelay = nullptr;
    QPushButton *cmdOutputOn = nullptr, *cmdOutputOff = nullptr;
    QLabel *imgOutput = nullptr, *lblOutput = nullptr;
    QLabel *lblTestInProgress = nullptr, *lblDemo = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblStatus = nullptr;

Q_SIGNALS:
    // A text went to the status bar (as the operator sees it, at that moment).
    void statusShown(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildWindow();
    QWidget* BuildSelectionPage();
    QWidget* BuildControlPage();
    QWidget* BuildMeasurementPage();
    QWidget* BuildSideColumn();
    void ConnectControls();
    // The File, Edit, Start and Print commands follow the run, the measurement and the tab.
    void UpdateCommandStates();
    // A run, a measurement, a print, the activation checks or steps of a button wait with the event queue
    // running: the window must not go from under them.
    bool OperationStanding() const;
    // What of a standing operation the program's end waits for: all of it but a box shown once its
    // commands have gone out.
    bool HoldsSource() const;
    // Stops what of a standing operation can stop: the run aborted, the measurement ended as "Abort
    // Meas." ends it (a close, and the program's end).
    void StopStandingOperation();
    // The step grid as the engine's step table (before a save).
    void TakeStepTableFromGrid();
    ReportUserData UserData() const;

    const TableProfile& mProfile;
    QString mProgramFolder;
    TablesWindowState mState;
    RunTimeline mTimeline;
    std::unique_ptr<TableEngine> mEngine;
    std::unique_ptr<TestProgress> mProgress;
    std::unique_ptr<TableRun> mRun;
    std::unique_ptr<TableWindowSteps> mSteps;
    // The column widths (percent) of the table each grid shows: kept when the grid changes its size.
    QList<double> mTestWidths, mStepWidths;
    bool mSettingUp = false;
    bool mActivating = false;
    bool mRunning = false;    // Start pressed until the run's end (checks included)
    bool mPrinting = false;
    // Closes the window once no operation stands on it any more: active while a close the operator asked
    // for during an operation waits.
    QTimer* mDeferredClose = nullptr;
    bool mTestStarted = false;   // a run has started (its checks passed): Print from then on
    EditBuffers mEditBuffers;
    TestReportData mReport;
    bool mReportCutShort = false;   // the record's end time is that of a run cut short
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
