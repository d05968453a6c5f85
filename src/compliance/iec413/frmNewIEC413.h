#pragma once
// The IEC 61000-4-13 harmonics and interharmonics immunity test window: the EUT class and nominal
// frequency, the levels and times of the five test groups with their entry checks, the ".413" test
// files, and the source's iec413 test mode around the window's life. The run, its pre-checks,
// measurements, graphs, data files and reports build on it; their load steps are the marked seams.
#include "compliance/iec413/iec413_logic.h"
#include "compliance/iec413/state.h"

#include <QDialog>
#include <array>
#include <functional>
#include <utility>
#include <vector>

class Graph;
class Grid;
class QAction;
class QCheckBox;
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
    void mnuFOpen_Click();
    void mnuFSave_Click();
    // Returns whether the file was written.
    bool mnuFSAs_Click();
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

    // The selected class option (the highest selected; 0 when none).
    int SelectedClass() const;
    void SetStatus(const QString& text);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void BuildWindow();
    QWidget* BuildSetupPage();
    QWidget* BuildWaveformsPage();
    QWidget* BuildLevelsPage();
    QWidget* BuildResultPages();
    void ConnectSignals();
    void Form_Load();
    void ApplyClassFrameRule(int classIndex);
    void ApplyFileExtras(const Iec413FileExtras& extras);
    void SelectFrequencyOption(int option);
    void DisablePrint();
    void ShowRangeGrid(Grid& grid, const RangeLevels& ranges);
    void CheckRangeGrid(int k, RangeLevels& ranges);
    // Seams of the measurement, graph and result work: the load steps that lay out the result grids and
    // graphs, draw the curve previews and capture the present output trace.
    void SetupResultDisplays();
    void PlotTestCurves();
    void SetupScopeDisplay(int traceLength);
    void CaptureScopeTrace();

    QTimer* mClock = nullptr;
    QGridLayout* mLevelsLayout = nullptr;
    bool mLoaded = false;
    bool mClosing = false;
    bool mUnloaded = false;
    QString mDialogName;   // the test file dialog's file name
    std::vector<std::pair<QObject*, std::function<void()>>> mChecks;   // box or grid -> its check
};
