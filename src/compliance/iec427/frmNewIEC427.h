#pragma once
// The IEC 61000-4-27 voltage and phase unbalance immunity test window: the class tables and setup files
// of the level grid, the run of each ticked test number in three phase rotations with a capture of every
// application, the capture files and their list, and the reports.
#include "compliance/iec427/iec427_logic.h"
#include "compliance/services/testframe.h"

#include <array>
#include <vector>

class Graph;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QProgressBar;
class QRadioButton;

class frmNewIEC427 : public TestWindowFrame {
    Q_OBJECT
public:
    explicit frmNewIEC427(QWidget* owner = nullptr);

    // ---- Controls (the frame holds the menus, observations, user data, run buttons and status bar).
    std::array<QWidget*, 4> fraIEC427{};
    QGroupBox *fraClass = nullptr, *fraNominal = nullptr, *fraTestNumber = nullptr, *fraCriterion = nullptr,
              *fraRunParams = nullptr, *fraPhaseMode = nullptr;
    std::array<QRadioButton*, 3> optClass{};
    std::array<QLineEdit*, 1> txtParm{};
    std::array<QRadioButton*, 2> optFrequency{};
    std::array<QCheckBox*, 3> chkTestNo{};
    std::array<QRadioButton*, 4> optCriterion{};
    QLineEdit *txtSequences = nullptr, *txtSeqDelay = nullptr, *txtPreTest = nullptr;
    QCheckBox* chkDebug = nullptr;
    Grid* grdLevels = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblProgress = nullptr;
    Graph* pegoScope = nullptr;
    QComboBox* cmbWaveform = nullptr;
    QLabel* lblTimeStamp = nullptr;
    QLabel* lblDemoMode = nullptr;

    // ---- Window state.
    QString TestFileName;
    // The folder of the capture files; empty: the program folder's "IEC_Test".
    QString CaptureFolder;
    QString CaptureFilePath(const QString& name) const;
    bool TableChanged = false;
    bool TestRunning = false;
    bool WaveListReady = true;
    Iec427RunParameters Run;
    Iec427TestLevels Test;
    QString CaptureTime;
    std::array<float, kPhaseSamplesMax> PhaseSamples{};
    std::array<float, 3 * kTracePoints + 1> ScopeData{};
    // The scope shows a capture: one the run took (or simulated) since it began, or a capture file shown.
    // Without one the reports say "Not measured" in place of the capture's graph.
    bool ScopeCaptured = false;
    // Which phases of the scope the last capture (or the capture file shown) gave: a phase whose fetch
    // failed holds no samples; neither the graph nor the reports draw it, its capture file names it as not
    // captured, and the file read back keeps it so.
    std::array<bool, 3> PhaseCaptured{};
    // A capture of at least one phase is shown (the reports draw it).
    bool CaptureShown() const { return ScopeCaptured && (PhaseCaptured[0] || PhaseCaptured[1] || PhaseCaptured[2]); }
    TestReportData Record;

    // ---- Files, settings and grid.
    void SetupLevelGrid();
    void LabelLevelGrid();
    void ClearLevelGrid(Grid& grid);
    // Reads a setup file into the controls, whole or not at all. False when it was not read (a missing
    // file says nothing; a damaged one says why).
    bool Load_settings(const QString& path);
    bool Save_settings(const QString& path);
    Iec427Setup SettingsOfControls() const;
    void ApplySettings(const Iec427Setup& setup);
    void optClass_Click(int index);
    void txtSequences_Change();
    void TabStrip1_Click();
    void MarkGridChanged();
    void mnuFNew_Click() override;
    void mnuHelp_Click() override;
    bool Form_QueryUnload() override;

    // ---- The run.
    void RunAll() override;
    void mnuRAbort_Click() override;
    // The run: its steps (RunSteps), then its end as the outcome says (EndThroughOutcome), or its verdict's.
    void RunIECTest();
    void RunSteps();
    bool InitSourceNominal(float unom, QString& message);
    bool CheckPhaseRotation();
    // The runs of one test number: true when they ran to their end, false when the run ends (a refusal, a
    // lost source, a failure of the test or a Stop: the outcome says which).
    bool RunUnbalanceTest(int test);
    void SetResultLabel(bool passed);
    bool StopRequested() const { return mRun.StopRequested(); }

    // ---- Capture.
    void SetupScopeDisplay(int points, float peak, float interval);
    void FetchPhaseWaveforms(int rotation);
    // Reads one phase's array; false (the target unchanged or filled as far as the reply went) when the
    // fetch failed, with the reason in `why`.
    bool FetchScopeWaveform(int phase, QString& why);
    void ShowScopeData();
    bool SaveWaveformFile(const QString& path);
    bool LoadWaveformFile(const QString& path);
    void ShowWaveformFile(const QString& path);
    void SetGraphColors(Graph& graph, bool printing);
    void cmbWaveform_Click();

    // ---- Reports.
    void FillReportRecord();
    void PrintReport() override;
    void Print_IEC427_Printer(TestReportData& record, int pages);
    void RefuseTextReport();
    void Print_IEC427_Word();

    QString SelectedClassCaption() const;
    QString SelectedCriterionCaption() const;

private:
    void BuildWindow();
    QWidget* BuildSetupPage();
    QWidget* BuildLevelsPage();
    QWidget* BuildWaveformPage();
    void Form_Load();
    void DisablePrint();
    // The part of every end after its sequence: the run state, the progress, the waveform list, and "ABORT"
    // on the result label of a run without a verdict.
    void EndTail();
    // The result label's "ABORT": the run ended without a verdict.
    void ShowNoVerdict();
    // The end of a run that went through its tests: the completed status and the operator's verdict.
    void VerdictEnd();
    // The end of every run that did not reach its verdict, as its outcome says: the end sequence (the stop
    // sequence and the standard phase angles when a test's list may still run), the Stop's own read, the box
    // of a lost source or of the test's failure (saying whether the source took the abort and the angles),
    // and the status and the report's result (Iec427EndTextsFor).
    void EndThroughOutcome();
    // Where the run stood when it ended (Iec427RunStage).
    Iec427RunStage mEndAt = Iec427RunStage::Entry;
    QString mNominalMessage;   // the nominal check's report
    QString mEntryRefusal;     // the box of an entry the run refused before its first test
    bool mFinished = false;    // the run went through to its verdict
    // Whether the window is closing during the run: from then on the run sends nothing but its stop
    // sequence (RunSend), its waits end (RunWait returns false), and it unwinds at its next step.
    bool Closing() const;
    void RunSend(const QString& command, int unit = 0);
    void RunToAllUnits(const QString& command);
    bool RunWait(float seconds);
    Iec427CaptureTally mCaptureTally;   // the captures this run saved, and the phases they did not give
};
