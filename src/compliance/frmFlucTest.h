#pragma once
// The voltage fluctuation (IEC 61000-4-14, "frmNewIEC414") and frequency variation (IEC 61000-4-28,
// "frmNewIEC428") windows: one window class, one profile per test. A sequence grid of test rows, the
// nominal values, an optional source regulation check, the operator's user data, and a run that
// executes the rows as list transients of the source and asks the operator for the verdict.
#include "compliance/fluc_logic.h"
#include "compliance/services/testreport.h"
#include "platform/filedialog.h"

#include <QDialog>
#include <array>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QTimer;

class frmFlucTest : public QDialog {
    Q_OBJECT
public:
    explicit frmFlucTest(FlucTest test, QWidget* owner = nullptr);
    ~frmFlucTest() override;

    const FlucProfile& Profile() const { return mProfile; }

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
    std::array<QWidget*, 3> fraTabs{};            // fraIEC414 / fraIEC428 (0 to 2)
    std::array<QLineEdit*, 2> txtParm{};          // Unom, Fnom
    QGroupBox* fraNominal = nullptr;
    QGroupBox* fraTestOptions = nullptr;
    QCheckBox* chkSourceQualification = nullptr;
    QLabel* lblRegulationResult = nullptr;
    QCheckBox* chkPeakCurrent = nullptr;
    QLabel* lblPeakCurrent = nullptr;
    QLabel* lblDim1 = nullptr;
    Grid* grdSequence = nullptr;
    QTextEdit* txtObservation = nullptr;
    QGroupBox* fraUserData = nullptr;
    QLineEdit *txtTestedBy = nullptr, *txtEUT = nullptr, *txtComment = nullptr, *txtSite = nullptr;
    QLineEdit *txtTemp = nullptr, *txtHumidity = nullptr, *txtPressure = nullptr;
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr, *cmdPrint = nullptr;
    QLabel* lblResult = nullptr;
    QLabel* lblOutput = nullptr;
    QLabel* imgOutput = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> Panels{};

    // ---- Handlers.
    void Form_Activate();
    void Form_QueryUnload();
    void TabStrip1_Click();
    void MarkGridChanged();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    // Returns whether the grid was saved.
    bool mnuFSAs_Click();
    void mnuFPrint_Click();
    void mnuFExit_Click();
    void mnuEInsert_Click();
    void mnuEDelete_Click();
    void mnuHelp_Click();
    void cmdStart_Click();
    void cmdAbort_Click();
    void cmdPrint_Click();
    void mnuRAll_Click();
    void mnuRAbort_Click();

    // ---- Procedures.
    void ReadRow(int row);
    void SetResultLabel(bool passed);
    bool CheckRowParameters() const;
    bool CheckSourceRegulation(float unom, float fnom);
    // How one execution of a row ended.
    enum class RowOutcome { Ran, Stopped, Failed };
    RowOutcome ExecuteRow(int levelRepeats, int row);
    void FillReportRecord();
    void RunIECTest();
    void PrintReport();

    // ---- State.
    RowParams Params{};
    TestReportData ReportRecord;
    bool SetupChanged() const { return mSetupChanged; }
    QString SetupFileName() const { return mSetupFileName; }
    bool Running() const { return mRunning; }
    QString StatusText() const;

Q_SIGNALS:
    // Every status text the window shows in panel 1, as it is shown.
    void StatusChanged(const QString& text);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void BuildWindow();
    void Form_Load();
    void SetStatus(const QString& text);
    void UpdateClockPanels();
    bool SaveGridTo(const QString& name);
    FileDialogRequest SetupFileDialog(FileDialogKind kind, const QString& title) const;
    bool StopRequested() const;
    // One second of the seconds-of-day timer; false when `honourStop` and Stop was pressed meanwhile.
    bool WaitOneSecond(bool honourStop);
    // Polls the source's completion until it reports done or Stop is pressed; false on a time-out.
    bool WaitForCompletion(bool allUnits, qint64 limitMs);
    void SetRunLook(bool running);
    void EndStep(float unom, float fnom);
    void SetResultOfEnd(const QString& result);
    bool CheckSourceRegulation414(float unom);
    bool CheckSourceRegulation428(float unom, float fnom);
    RowOutcome ExecuteRow414(int levelRepeats, int row);
    RowOutcome ExecuteRow428(int levelRepeats, int row);
    // Counts `seconds` (whole) in one-second waits that Stop ends, or delays that long when 1 or less.
    void CountSeconds(float seconds, int textId, bool& stopped);

    const FlucProfile& mProfile;
    bool mSetupChanged = false;
    QString mSetupFileName;
    QString mDialogName;
    bool mLoaded = false;
    bool mRunning = false;
    bool mCloseAfterRun = false;
    bool mUnloaded = false;   // the closing question has been asked for this showing
    QTimer* mClock = nullptr;
};

// Opens the test's window modeless (one per test; a second request brings it forward).
void ShowFlucTestWindow(FlucTest test, QWidget* owner);
