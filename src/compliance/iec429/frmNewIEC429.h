#pragma once
// The IEC 61000-4-29 DC dips, interruptions and variations window: two step grids, the EUT voltages,
// the pre-test delay, the tests and the channel, kept in ".429" files; the run plays each row as a DC
// voltage list at the maximum and the minimum EUT voltage and ends with the operator's verdict.
#include "compliance/iec429/iec429_logic.h"
#include "compliance/services/dcreport.h"
#include "compliance/services/testframe.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
struct StepGridTexts;

class frmNewIEC429 : public TestWindowFrame {
    Q_OBJECT
public:
    explicit frmNewIEC429(QWidget* owner = nullptr);
    ~frmNewIEC429() override;

    // ---- Controls beyond the frame's.
    std::array<QWidget*, 4> fraIEC429{};
    std::array<QCheckBox*, 2> chkDCVolt{};
    std::array<QLineEdit*, 2> txtDCVolt{};
    QLineEdit* txtPreTest = nullptr;
    std::array<QCheckBox*, 2> chkTestSelect{};
    QGroupBox* fraPhase = nullptr;
    std::array<QRadioButton*, 4> optPhase{};
    Grid *grdVDips = nullptr, *grdVars = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblDemoMode = nullptr;

    // ---- The window's state.
    std::array<float, 2> EutVdc{5, 5};
    QString TestFilePath;
    bool SettingsChanged = false;
    bool TestRunning = false;
    DcReportData ReportData;
    // For each EUT voltage (maximum, minimum) whose run went on without the 2 % check, what the reports
    // say of it; empty otherwise. Cleared at each start.
    std::array<QString, 2> RegulationNotes;

    bool StopRequested() const { return mStopFlag || mRun.StopRequested(); }

    // ---- Handlers.
    bool Form_QueryUnload() override;
    void mnuFNew_Click() override;
    void mnuHelp_Click() override;
    void RunAll() override;
    void mnuRAbort_Click() override;
    void mnuEInsert_Click() override;
    void mnuEDelete_Click() override;
    void PrintReport() override;
    void optPhase_Click(int index);
    void CheckTestVoltage(int index);
    void MarkGridChanged() { SettingsChanged = true; }

    // ---- Settings.
    Iec429Settings ControlsToFile() const;
    void FileToControls(const Iec429Settings& settings);
    // Writes the settings to `path`; a failure is shown and gives false.
    bool Save_settings(const QString& path);
    bool Load_settings(const QString& path);
    void ResetSourceLists();

    // ---- The run.
    void RunIECTest();
    // `regulationNote` (when given) receives, for a failed 2 % check, what the report says should the
    // run go on without it; it is emptied otherwise.
    bool InitSourceNominal(int phaseMode, float unom, QString& message, QString* regulationNote = nullptr);
    // False when the run must end (a stop, a source error, or a list the source refused: the errors read
    // after each row's start are kept for the run's end).
    bool RunSequence(int voltageIndex, bool variations);
    bool PreTestCountdown();
    void SetResultLabel(bool passed);
    void FillReportRecord();
    int SelectedChannel() const;
    void Print_IEC429_Printer();
    void Print_IEC429_Word();

private:
    void BuildWindow();
    QWidget* BuildSetupPage();
    void SetupGrid(Grid& grid, bool variations);
    void ConnectSignals();
    void Form_Load();
    void DisablePrint();
    StepTable TableOf(const Grid& grid, int columns) const;
    StepGridTexts GridTexts(const Grid& grid) const;
    void ShowTable(Grid& grid, const StepTable& table, int columns);
    // The run's body: each ticked EUT voltage with its nominal check and the ticked sequences, then the
    // verdict; true when the run ended with the operator's verdict.
    bool RunDipsAndVariations();
    // The run ends as on a Stop by its own decision (the operator kept the EUT range, a nominal voltage
    // beyond the range).
    void StopRunItself();
    bool mStopFlag = false;
};
