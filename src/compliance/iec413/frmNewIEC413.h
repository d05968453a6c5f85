#pragma once
// The IEC 61000-4-13 harmonics and interharmonics immunity test window: the EUT class and nominal
// frequency, the levels and times of the five test groups with their entry checks, the ".413" test
// files, and the source's iec413 test mode around the window's life. The run, its pre-checks,
// measurements, graphs, data files and reports build on it; their load steps are the marked seams.
#include "compliance/iec413/iec413_data.h"
#include "compliance/iec413/iec413_logic.h"
#include "compliance/iec413/iec413_report.h"
#include "compliance/iec413/iec413_run.h"
#include "compliance/iec413/state.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "io/readpass.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <array>
#include <optional>
#include <functional>
#include <utility>
#include <vector>

struct Iec413Regulation;
class Graph;
class Grid;
class QAction;
class QCheckBox;
class QColor;
class QGridLayout;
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
class QTextEdit;
class QTimer;

class frmNewIEC413 : public QDialog {
    Q_OBJECT
public:
    explicit frmNewIEC413(QWidget* owner = nullptr);
    ~frmNewIEC413() override;

    // ---- Controls.
    QMenuBar* menuBar = nullptr;
    QMenu *mnuFile = nullptr, *mnuRun = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr,
            *mnuFDataOpen = nullptr, *mnuFDataSave = nullptr, *mnuFPrint = nullptr, *mnuFExit = nullptr;
    QAction *mnuRAll = nullptr, *mnuRStop = nullptr, *mnuHelp = nullptr;

    QTabWidget* TabStrip1 = nullptr;
    std::array<QWidget*, 7> fraIEC413{};
    // Test setup.
    QLineEdit* txtPreTest = nullptr;
    QGroupBox* fraUserData = nullptr;
    QLineEdit *txtTestedBy = nullptr, *txtEUT = nullptr, *txtComment = nullptr, *txtSite = nullptr;
    QLineEdit *txtTemp = nullptr, *txtHumidity = nullptr, *txtPressure = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    std::array<QCheckBox*, kTestGroupCount> chkMode{};
    std::array<QLabel*, kTestGroupCount> lblTestResult{};
    std::array<QRadioButton*, 2> optFrequency{};
    std::array<QLineEdit*, 1> txtParm{};
    QLabel* lblPhaseMode = nullptr;
    std::array<QCheckBox*, 4> chkOptions{};
    QGroupBox* fraTableSelect = nullptr;
    std::array<QRadioButton*, 4> optTableSelect{};
    QLabel* lblRegulationResult = nullptr;
    std::array<QRadioButton*, 4> optClass{};
    QLabel* lblResPointScan = nullptr;
    // Waveforms.
    std::array<QLineEdit*, 3> txtFlatCurve{};
    std::array<QLineEdit*, 6> txtOverSwing{};
    std::array<Graph*, 2> pegoCurve{};
    // Test levels.
    std::array<Grid*, 3> grdSweep{};
    Grid* grdHarms = nullptr;
    QGroupBox *fraLevHarm = nullptr, *fraLevMeister = nullptr;
    std::array<QLineEdit*, 4> txtDwellTime{};
    std::array<QLineEdit*, 4> txtPauseTime{};
    // Voltage THD, waveform display, resonance points, observations.
    Grid* grdVoltTHD = nullptr;
    QTabBar* tbsPhaseVTHD = nullptr;
    std::array<QLabel*, 3> lblVTHD{};
    QLabel* lblTHDResult = nullptr;
    Graph* pegoScope = nullptr;
    Grid *grdCurrData = nullptr, *grdResData = nullptr;
    Graph* pegoCurrData = nullptr;
    QTabBar* tbsPhaseResults = nullptr;
    QLabel* lblResPointsFound = nullptr;
    QTextEdit* txtObservations = nullptr;
    // Outside the tabs.
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr, *cmdPause = nullptr, *cmdPrint = nullptr;
    QCheckBox* chkReportOnePhs = nullptr;
    QLabel *lblDemoMode = nullptr, *lblResult = nullptr, *imgOutput = nullptr, *lblOutput = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> Panels{};

    // ---- The window's model.
    QString TestFileName;
    bool SettingsChanged = false;
    bool ClassSetByProgram = false;
    bool TestRunning = false;     // set and cleared by the run
    bool StopRequested = false;   // polled by the run
    int16_t SavedCurrProt = 0;
    int16_t PreTestDelay = 0;
    Iec413Settings Settings;
    Iec413Limits Limits;
    Iec413ReportData ReportData;
    Iec413Results Results;

    // ---- Handlers.
    void Form_Activate();
    // The close request: false keeps the window open (a run in progress).
    bool Form_QueryUnload();
    void optClass_Click(int index);
    void optFrequency_Click(int index);
    void chkMode_Click(int index);
    void TabStrip1_Click();
    void txtObservations_DblClick();
    void mnuFNew_Click();
    // File > Open, Save and Save As over the test file (mSetupFile); Save As returns whether the file was
    // written.
    void mnuFOpen_Click() { mSetupFile.Open(); }
    void mnuFSave_Click() { mSetupFile.Save(); }
    bool mnuFSAs_Click() { return mSetupFile.SaveAs(); }
    void mnuFPrint_Click();
    void mnuFExit_Click();
    void mnuHelp_Click();

    // ---- Files.
    // Reads a test file into the settings and the user-data and nominal controls; on an error shows it
    // and changes nothing.
    bool ReadTestFile(const QString& path);
    // Takes the grids into the settings and writes the file; on an error shows it.
    bool WriteTestFile(const QString& path);

    // ---- Showing and checking the settings.
    // Shows a test file Open has read: its settings, and the class its name gives.
    void ShowOpenedFile(const QString& name);
    void ShowTestFileData();
    void SetupLevelGrid(int k);
    void ShowFlatCurveSettings();
    void ShowOverswingSettings();
    void ShowSweepLevels();
    void ShowInterharmonicLevels();
    void ShowHarmonicLevels();
    void ShowMeisterLevels();
    void CheckFlatCurveEntry(int k);
    void CheckOverswingEntry(int k);
    void CheckDwellEntry(int k);
    void CheckPauseEntry(int k);
    bool CheckNominalVoltage(int k);
    void CheckSweepGrid();
    void CheckInterharmonicGrid();
    void CheckHarmonicGrid();
    void CheckMeisterGrid();

    // ---- Programming the source's test groups (the run calls these).
    bool SendDwellPause(int group);
    void SendTestLevels(int group);
    void SendStepList(int group);
    int SelectedHarmonicTable() const;
    void QuerySourceLimits();

    // ---- Pre-checks, results and graphs.
    // Measures phase 0..2's distortion, shows its reading and judges it.
    void MeasureVTHD(int phase);
    // Fills the table from the phase's stored spectrum, judges every row and sets the phase's verdict.
    void JudgeVTHD(int phase);
    void SetupVTHDGrid();
    Iec413Regulation CheckSourceRegulation(float nominal);
    void SetReferenceImpedance();
    void tbsPhaseVTHD_Click();
    void tbsPhaseResults_Click();
    // The phase a phase tab bar shows (the second tab is phase C on a split-phase source).
    int TabPhase(const QTabBar* bar) const;
    void SetupSweepGrid(int rows);
    void SetupResonanceGrid();
    void FillSweepGrid(int phase);
    void FillResonanceGrid(int phase);
    // Reads the sampling interval and lays the scope out again when it changed.
    void SetupScopeTimebase();
    // Fetches a trace (a new acquisition with `acquire`) with a source and shows ScopeTrace.
    void CaptureScopeTrace(bool acquire);
    // Lays out both previews and hands them their curves.
    void PlotTestCurves();
    void SimulateFlatTopTrace(int phase);
    void SimulateSineTrace(int phase);
    void SimulateOverswingTrace(int phase);

    // ---- Result data files.
    void mnuFDataSave_Click();
    void mnuFDataOpen_Click();
    // Writes the record's items and the result tables; on an error shows it.
    bool SaveResultData(const QString& path);
    // Reads a data file into the record and the tables and shows it; false (after the read's own error
    // box, when it has one) when the file was not read whole: nothing changed then.
    bool LoadResultData(const QString& path);
    Iec413ResultTables ResultTables() const;

    // ---- Reports.
    // The print command: the operator's texts into the record, then the report gReportFormat names.
    void PrintIEC413Report();
    void RefuseTextReport();
    // The printed report: every page its own print job.
    void PrintIEC413Pages();
    // The document report from the template; nothing is written when the name is cancelled.
    void Print_IEC413_Word();

    // ---- The run.
    // Run > All and Start: the run, once no exchange step is on the stack (startgate.h).
    void mnuRAll_Click();
    void mnuRStop_Click();
    void cmdPause_Click();
    void RunIEC413Test();
    // Fills the report record from the controls; the previous run's result and end time are cleared.
    void FillReportRecord();
    void ShowGroupResult(int group, bool passed);
    void ClearGrid(Grid& grid);

    // The selected class option (the highest selected; 0 when none).
    int SelectedClass() const;
    void SetStatus(const QString& text);

Q_SIGNALS:
    // Every status text the window shows in panel 1, as it is shown.
    void StatusChanged(const QString& text);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildWindow();
    QWidget* BuildSetupPage();
    QWidget* BuildWaveformsPage();
    QWidget* BuildLevelsPage();
    QWidget* BuildResultPages();
    void ConnectSignals();
    // Stops a run as a close does: "abort", the Stop request, the run's pass halted.
    void StopRunAsClosed();
    void Form_Load();
    void ApplyClassFrameRule(int classIndex);
    void ApplyFileExtras(const Iec413FileExtras& extras);
    void SelectFrequencyOption(int option);
    void DisablePrint();
    void ShowRangeGrid(Grid& grid, const RangeLevels& ranges);
    void CheckRangeGrid(int k, RangeLevels& ranges);
    // The load step that lays out the result grids and graphs.
    void SetupResultDisplays();
    // The scope display laid out for a trace of `traceLength` points at the present interval.
    void SetupScopeDisplay(int traceLength);

    // ---- The run's steps; each that ends the run throws RunEnded to the end sequence.
    struct RunEnded {};
    void PrepareRun();
    // One group as its entry of Iec413GroupRuns says: begun, programmed and checked for a refusal, then each
    // of its parts selected and confirmed, started with the scope read around the start, and counted down;
    // the operator's verdict at its end.
    void RunGroup(const Iec413GroupRun& run);
    bool BeginGroup(int group);
    // The group's levels (and the harmonics' table).
    void ProgramGroup(int group);
    void StartWaits(int group);
    // The part's select command (after a mode-off where the part says so).
    void SelectGroupPart(int group, const Iec413GroupPart& part);
    // The part selected and its test mode started, confirmed as the part says (Iec413Confirm).
    void StartGroupPart(int group, const Iec413GroupPart& part);
    // The overswing's confirmation: the select until "iec413:gro?" answers the part's name, then "syst:err?".
    void ConfirmGroupReply(int group, const Iec413GroupPart& part);
    // The confirmed start: the select and the test mode until the source names the part and reports the
    // mode on; a source that never does ends the run after kConfirmTries tries.
    void ConfirmedStart(int group, const Iec413GroupPart& part);
    // The scope around the part's start (the simulated trace without a source).
    void CapturePartTrace(const Iec413GroupPart& part);
    // The part's countdown and its end (Iec413Countdown).
    void CountDownPart(int group, const Iec413GroupPart& part);
    // The sweep after its countdown: the resonance scan polled until idle, the sweep and resonance data.
    void SweepResults(int group);
    // The harmonics' countdown step: the scope refreshed every `interval` seconds while its page shows.
    std::function<void(qint32&)> ScopeRefresher(int interval);
    // Counts `count` seconds with the status `text(k)`; `refresh` (when given) runs after each second.
    void Countdown(qint32 count, const std::function<QString(qint32)>& text,
                   const std::function<void(qint32&)>& refresh = {});
    void FinishPoll(int group, bool waitBeforeQuery);
    // Asks "iec413:run?"; true when the source is idle. A reply left out ends the run (the read pass
    // keeps it); a source still busy after `deadlineMs` ends it naming the group.
    bool RunIdle(int group, qint64 deadlineMs);
    void EndGroup(int group);
    void ModeOffWait();
    // Ends the run (to the end sequence) on a Stop or a reply the source left out.
    void ThrowIfStopped();
    // A command of the run; after a Stop or a lost reply the run ends instead (ThrowIfStopped).
    void RunSend(const QString& command);
    // The exchange of the programming steps: the link's, and during a run RunSend and a query that ends
    // the run on a Stop or a lost reply.
    Iec413Exchange RunExchange();
    // Ends the run with a failure of its own, `text` naming why (shown now, and again after the end's
    // mode-off wait); a refusal or lost source that ended it first stays its end.
    [[noreturn]] void FailRun(const QString& text);
    // Reads the queues of the units the run commanded after the commands that set the group's levels or
    // start it, before anything clears it: a refusal ends the run naming the source's errors (shown now, a
    // box once the end sequence has gone out); a check left unanswered ends it as a lost source.
    void EndIfRefused();
    void FinalResult();
    void EndSequence(bool nominalRefused);
    void SetLabel(QLabel* label, const QString& text, const QColor& colour);
    // The printed pages (page numbers and the total from the plan).
    // The pages of one print share its time; the distortion pages print in the summary's font (returned).
    QFont PrintSummaryPage(int pages, const QDateTime& when);
    void PrintVTHDPage(int phase, int page, int pages, const QDateTime& when, const QFont& font);
    // The grid print of phase `phase`'s distortion table, its first sheet page `page` of `pages`.
    GridPrintOptions VthdPrintOptions(int phase, int page, int pages, const QDateTime& when, const QFont& font) const;
    void PrintTestLevelsPage(int page, int pages);
    // The page plan of the report of the run in the record.
    Iec413PagePlan ReportPlan() const;
    void PrintVoltageTracePage(int page, int pages);
    void PrintResonancePage(int phase, int page, int pages);
    // The caption of a group box of the levels page, found by its name.
    QString FrameCaption(const char* name) const;
    void SetPauseLook(bool paused, bool enabled);

    TestRun mRun{[this] { return StopRequested; }};
    int mRunClass = Class1;        // the class the run programs (Class 1 until the class step)
    bool mAskAtEnd = false;
    int mGroup = -1;                // the group in progress (its label shows "BUSY"), -1 between groups
    std::optional<ReadPass> mPass;  // the run's pass of queries (none outside the run)

    QTimer* mClock = nullptr;
    QGridLayout* mLevelsLayout = nullptr;
    bool mLoaded = false;
    bool mClosing = false;
    bool mUnloaded = false;
    SetupFileCommands mSetupFile;   // the test file's File commands
    std::vector<std::pair<QObject*, std::function<void()>>> mChecks;   // box or grid -> its check
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
