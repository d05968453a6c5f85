#pragma once
// "frmABD0100Dips", the ABD0100.1.8 Appendix 1 switching-transient window: the operator picks a figure
// or table and a transient type, edits the T1/T2/T3 grid, previews each row on the graph and runs the
// rows as list transients (switching_run.h); user test files keep the grid and the settings, and a
// document reports the test with a graph per row (switching_report.h).
#include "avionics/switching/switching_logic.h"
#include "avionics/switching/switching_run.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QMainWindow>
#include <array>
#include <vector>

class Graph;
class Grid;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

class frmABD0100Dips : public QMainWindow, private TransientRunView {
    Q_OBJECT
public:
    explicit frmABD0100Dips(QWidget* owner = nullptr);
    ~frmABD0100Dips() override;

    // ---- Controls.
    QMenuBar* menuBar = nullptr;
    QMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuRun = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFPrint = nullptr,
            *mnuFExit = nullptr, *mnuECut = nullptr, *mnuECopy = nullptr, *mnuEPaste = nullptr, *mnuRStart = nullptr,
            *mnuRAbort = nullptr, *mnuHelp = nullptr;
    QGroupBox *fraTestSelection = nullptr, *fraApp1Table = nullptr, *fraPhase = nullptr, *fraOutputRelay = nullptr;
    std::array<QRadioButton*, 4> optTestTable{};
    QLabel *lblTestType = nullptr, *lblMs = nullptr;
    QComboBox* cmbTestNumber = nullptr;
    QLabel *lblUnominal = nullptr, *lblFNom = nullptr, *lblGapDelay = nullptr, *lblWarning = nullptr, *lblRepeat = nullptr;
    std::array<QLabel*, 3> lblDim{};
    QLineEdit *txtVNom = nullptr, *txtFNom = nullptr, *txtUserDelay = nullptr, *txtRepeat = nullptr;
    QCheckBox* chkRetrigger = nullptr;
    QLabel *lblFreqF1 = nullptr, *lblFreqF2 = nullptr;
    QLineEdit *txtFreqF1 = nullptr, *txtFreqF2 = nullptr;
    QLabel* lblSettingGrid = nullptr;
    Grid* grdSettings = nullptr;
    std::array<QCheckBox*, 3> chkPhase{};
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr, *cmdOutputOn = nullptr, *cmdOutputOff = nullptr,
                *cmdPrint = nullptr;
    QLabel* lblPreViewNo = nullptr;
    Graph* pegoGraphic = nullptr;
    QGroupBox* fraUserData = nullptr;
    QLineEdit *txtTestedBy = nullptr, *txtEUT = nullptr, *txtComment = nullptr, *txtSite = nullptr;
    QLineEdit *txtTemp = nullptr, *txtHumidity = nullptr, *txtPressure = nullptr;
    QLabel *imgOutput = nullptr, *lblOutput = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblStatus = nullptr;

    // ---- Handlers.
    void Form_Activate();
    void cmbTestNumber_Click();
    void optTestTable_Click(int index);
    void PreviewClickedRow(int row, int col);
    void PreviewEditedRow(int row);
    void PreviewNewActiveRow(int row, int newRow, int newCol);
    void txtVNom_Check();
    void txtFNom_Check();
    void txtUserDelay_Check();
    void cmdOutputOn_Click();
    void cmdOutputOff_Click();
    // Start: the run, once no exchange step is on the stack (startgate.h).
    void cmdStart_Click();
    void cmdAbort_Click();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFSAs_Click();
    void mnuFPrint_Click();
    void mnuECut_Click();
    void mnuECopy_Click();
    void mnuEPaste_Click();
    void mnuHelp_Click();

    // ---- Procedures.
    // Builds and previews a grid row (rows beyond the grid are its first or last); with `run` it also
    // sends and runs it. Start's rows go through the runner, which builds each with this.
    TransientRow BuildRowTransient(int row, bool run);
    void ShowTableType(int type);
    void SetupGraph(int titleNumber, int spanMs, float yMin, float yMax);
    void PlotPreview();
    void ClearPreviewData();
    void ResetListSettings();
    void SetFixedModes();
    bool LoadTransientTable(const QString& path);
    bool SaveUserTestFile(const QString& path);
    bool LoadUserTestFile(const QString& path);
    int GetSelectedTable() const;
    void ShowOutputState();
    void FillReportRecord(int outputMode);
    void Print_ABD100_Word();

    // ---- State.
    bool TestRunning() const { return mRunner.Running(); }
    bool AbortRequested() const { return mRunner.AbortRequested(); }
    int PreviewRow = 1;
    const std::vector<float>& PreviewCurve() const { return mPreview; }
    QString StatusText() const;

Q_SIGNALS:
    // Every status text as it is shown.
    void StatusChanged(const QString& text);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildWindow();
    QWidget* BuildSelection();
    QWidget* BuildRightSide();
    void Form_Load();
    void InitSettingsGrid();
    void SetTableLayout(int figure);
    void ShowGraphForVoltage(int titleNumber, float v);
    bool QueryUnload();
    int ShowBox(const QString& text, int style);
    QList<std::array<QString, 3>> GridTexts() const;
    QImage GraphPicture(int row);

    // TransientRunView.
    void ShowStatus(const QString& text) override;
    void EnableStart(bool enabled) override;
    void EnableAbort(bool enabled) override;
    void ShowOutputIndicator() override;

    SwitchingRunner mRunner;
    TransientRunPlan mPlan;
    std::vector<float> mPreview;
    bool mStarting = false;       // Start's handler is running (also between two rows)
    bool mPreparing = false;      // Start's checks and relay question, before the rows' run
    bool mStopAsked = false;      // the program's end asked this Start to stop
    bool mLoaded = false;
    bool mCloseAfterRun = false;
    bool mUnloaded = false;
    bool mSkipActivation = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
