#pragma once
// The IEC 61000-4-11 window: voltage dips, short interruptions and voltage variations as rows of a step
// grid, in edition 1.0 or 2.0 of the standard, on the phases the operator chooses; the setup and user
// data files; the programming of one step into the source's built-in test mode.
#include "compliance/iec11_logic.h"
#include "compliance/services/testreport.h"

#include <QDialog>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QTimer;

class frmIEC11 : public QDialog {
    Q_OBJECT
public:
    explicit frmIEC11(QWidget* owner = nullptr);
    ~frmIEC11() override;

    // ---- Controls.
    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFPrint = nullptr,
            *mnuFExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction *mnuEInsert = nullptr, *mnuEDelete = nullptr;
    QMenu* mnuRun = nullptr;
    QAction *mnuRAll = nullptr, *mnuRAbort = nullptr;
    QAction* mnuHelp = nullptr;

    QTabWidget* TabStrip1 = nullptr;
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
    Grid* grdSequence = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnUnSelectAll = nullptr;
    QTextEdit* txtObservation = nullptr;
    QGroupBox* fraUserData = nullptr;
    QLineEdit *txtTestedBy = nullptr, *txtEUT = nullptr, *txtComment = nullptr, *txtSite = nullptr;
    QLineEdit *txtTemp = nullptr, *txtHumidity = nullptr, *txtPressure = nullptr;
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr, *cmdPause = nullptr, *cmdPrint = nullptr;
    QLabel* lblResult = nullptr;
    QLabel* lblOutput = nullptr;
    QLabel* imgOutput = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> Panels{};

    // ---- Handlers.
    void Form_Activate();
    // Asks about unsaved changes and leaves the test mode. False (the window stays) only when the
    // operator chose to save and the save failed.
    bool Form_QueryUnload();
    void optMain_Click(int index);
    void optStandard_Click(int index);
    void TabStrip1_Click();
    void btnSelectAll_Click();
    void btnUnSelectAll_Click();
    void mnuEInsert_Click();
    void mnuEDelete_Click();
    void mnuFPrint_Click();
    void mnuFExit_Click();
    void mnuHelp_Click();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    // Returns whether the grid was saved.
    bool mnuFSAs_Click();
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
    // Programs the step on the selected phases; returns the errors the source reported meanwhile.
    QString ProgramStep(int mode);
    void SendToSelectedUnits(const QString& command);
    bool bOpcDone();

    // ---- The run.
    void cmdStart_Click();
    void mnuRAll_Click();
    void cmdAbort_Click();
    void mnuRAbort_Click();
    void cmdPause_Click();
    void cmdPrint_Click();
    void RunTestSequence(int mode);
    void ShowTestResult(bool passed);
    void FillReportRecord(int mode);
    void PrintReport();
    // The window's nominal check: Unom on the selected phases, measured within 2 V.
    bool Program_Nominal_Voltage(float unom, QString& message);
    // The peak inrush pre-test; 0 after a stop (then `abort` is set).
    float PeakInrushCurrentTest(bool& abort, float unom);
    bool Running() const { return mRun.running; }
    // The report record of the last run.
    TestReportData Record;

    // ---- Window state.
    bool Changed() const { return mChanged; }
    bool Paused() const { return mPause; }
    QString SetupFileName(int layout) const { return layout == Iec11Dips ? mDipsFile : mVarsFile; }
    Iec11Step& Step(int mode) { return mStep[size_t(mode == Iec11Dips ? 0 : 1)]; }
    const Iec11Step& Step(int mode) const { return mStep[size_t(mode == Iec11Dips ? 0 : 1)]; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void BuildWindow();
    void Form_Load();
    void ApplyChoices(int requestedEdition, int selected);
    void ApplySelectButtonRule();
    bool SaveGridAs(int layout);
    bool SaveGridTo(const QString& name, int layout);
    void SetStatus(const QString& text);
    void UpdateClockPanels();

    bool mChanged = false;
    bool mPause = false;
    bool mLoaded = false;
    bool mUnloaded = false;
    bool mSaveFailed = false;  // the last grid save failed
    int mLayout = Iec11Dips;   // the layout the grid shows
    QString mDipsFile, mVarsFile;
    QString mDialogName;       // the name the file dialog last held
    std::array<Iec11Step, 2> mStep{};
    QTimer* mClock = nullptr;

    // The run in progress: the handlers set the requests, the run's loops read them.
    struct RunModel {
        bool running = false;
        bool closeAfter = false;   // the window was closed during the run
        int row = 0;
        int repeat = 0;
    } mRun;
    bool StopRequested() const;
    // The record's seven operator boxes (EUT to Pressure) from the window.
    void CopyOperatorFields();
    void SetPauseLook(bool paused);
    void EndSequence(int mode);
    void HaltForComment(int row, bool afterRepeat);
    // Waits one second of the seconds-of-day timer; false when Stop was asked for meanwhile.
    bool WaitOneSecond(const std::function<bool()>& stopped);
    bool WaitIdle(bool& abort);
};
