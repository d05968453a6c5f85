#pragma once
// The IEC 61000-4-11 window: voltage dips, short interruptions and voltage variations as rows of a step
// grid, in edition 1.0 or 2.0 of the standard, on the phases the operator chooses; the setup and user
// data files; the programming of one step into the source's built-in test mode.
#include "compliance/iec411/iec11_logic.h"
#include "compliance/services/testframe.h"

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmIEC11 : public TestWindowFrame {
    Q_OBJECT
public:
    explicit frmIEC11(QWidget* owner = nullptr);

    // ---- Controls (the frame holds the menus, grid, observations, user data, run buttons and status).
    std::array<QWidget*, 3> fraIEC411{};
    QLineEdit* txtFnom = nullptr;
    QLineEdit* txtParm = nullptr;
    QGroupBox* fraStandard = nullptr;
    std::array<QRadioButton*, 2> optStandard{};
    QGroupBox* fraTestOptions = nullptr;
    QCheckBox* chkPeakCurrent = nullptr;
    QLabel* lblPeakCurrent = nullptr;
    QGroupBox* fraTestMode = nullptr;
    std::array<QRadioButton*, 2> optMain{};
    QGroupBox* fraPhase = nullptr;
    std::array<QRadioButton*, PhaseChoiceCount> optPhase{};
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnUnSelectAll = nullptr;
    QPushButton* cmdPause = nullptr;

    // ---- Handlers.
    void Form_Activate() override;
    // Asks about unsaved changes and leaves the test mode. False (the window stays) only when the
    // operator chose to save and the save failed.
    bool Form_QueryUnload() override;
    void optMain_Click(int index);
    void optStandard_Click(int index);
    void TabStrip1_Click();
    void btnSelectAll_Click();
    void btnUnSelectAll_Click();
    void mnuHelp_Click() override;
    void mnuFNew_Click() override;
    void CheckChangedCell(int col, int row);

    // ---- Files.
    void SaveUserFile(const QString& fileName);
    void LoadUserFile(const QString& fileName);

    // ---- Phase choice and steps.
    int SelectedPhaseIndex() const;
    // The test mode of optMain (0 dips, 1 variations).
    int TestMode() const;
    void GetStepValues(int mode, int row);
    bool CheckStepValues(int mode) const;
    float StepDuration(int mode) const;
    // Programs the step on the selected phases, as the run's commands; returns the errors the source
    // reported meanwhile (a check the source left unanswered ends the programming).
    RunErrors ProgramStep(int mode);
    // Sends `command` to every selected unit, as the run's command.
    void SendToSelectedUnits(const QString& command);
    // Whether the source reports the step complete, asked as the run's query (a reply left out loses the
    // run its source).
    bool bOpcDone();

    // ---- The run.
    void RunAll() override;
    void mnuRAbort_Click() override;
    void cmdPause_Click();
    void RunTestSequence(int mode);
    void ShowTestResult(bool passed);
    void FillReportRecord(int mode);
    void PrintReport() override;
    // The window's nominal check: Unom on the selected phases, measured within 2 V. A reply the source
    // left out fails it and is the run's lost reply.
    // `refused` (when given) receives the errors of a nominal programming the source refused.
    bool Program_Nominal_Voltage(float unom, QString& message);
    // The peak inrush pre-test; 0 after a stop (then `abort` is set) and after a reply the source left
    // out (the run's lost reply).
    float PeakInrushCurrentTest(bool& abort, float unom);
    // The report record of the last run.
    TestReportData Record;

    // ---- Window state.
    bool Changed() const { return mChanged; }
    bool Paused() const { return mPause; }
    QString SetupFileName(int layout) const { return layout == Iec11Dips ? mDipsFile : mVarsFile; }
    Iec11Step& Step(int mode) { return mStep[size_t(mode == Iec11Dips ? 0 : 1)]; }
    const Iec11Step& Step(int mode) const { return mStep[size_t(mode == Iec11Dips ? 0 : 1)]; }

private:
    void BuildWindow();
    QWidget* BuildSetupPage();
    void Form_Load();
    void ApplyChoices(int requestedEdition, int selected);
    void ApplySelectButtonRule();
    // The setup file of a layout: its dialog texts and names.
    SetupFileKind SetupKind(int layout) const;
    // The layout whose file the File commands handle: the test mode's, or the one SaveGridAs saves.
    int FileLayout() const { return mFileLayout.value_or(TestMode()); }
    // Save As of the steps of `layout` (the grid shows them while the test mode already names another).
    bool SaveGridAs(int layout);
    // The grid's load or save in the present layout, and the user data file beside it whatever that
    // answered (a grid that could not be read or written is said in a box); true when the grid was read or
    // written.
    bool LoadGridFrom(const QString& name);
    bool SaveGridTo(const QString& name);

    bool mPause = false;
    std::optional<float> mPeakRead;   // the largest peak current the inrush check read (none: nothing read)
    bool mSaveFailed = false;  // the last grid save failed
    int mLayout = Iec11Dips;   // the layout the grid shows
    std::optional<int> mFileLayout;   // set while SaveGridAs runs
    QString mDipsFile, mVarsFile;
    std::array<Iec11Step, 2> mStep{};

    bool StopRequested() const { return mRun.StopRequested(); }
    // The record's seven operator boxes (EUT to Pressure) from the window.
    void CopyOperatorFields();
    void SetPauseLook(bool paused);
    void EndSequence(int mode);
    void HaltForComment(int row, bool afterRepeat);
    bool WaitIdle(bool& abort);
    // Sends a command of the run unchanged and waits the given seconds after it.
    void SendAndWait(int unit, const QString& command, float seconds);
    // The run's parts; each is false when the run ends there (its outcome, and `where`, say how).
    bool RunSequenceBody(int mode, Iec411EndPlace& where);
    // The queues emptied, the peak inrush pre-test, the phase rotation.
    bool RunPreTests(int mode, Iec411EndPlace& where);
    // The test mode, the frequency, the outputs and the nominal programming.
    bool RunSetup(int mode, Iec411EndPlace& where);
    // The ticked steps in order, each programmed, repeated and followed by its delay.
    bool RunSteps(int mode, Iec411EndPlace& where);
    // The repeats of the step at `where.row`.
    bool RunStepRepeats(int mode, Iec411EndPlace& where);
    // Ends the run with a failure of its own, by what failed: its texts come from the run's end (Iec411EndTextsFor).
    void FailSequence(Iec411EndPlace& where, Iec411Failure failure);
};
