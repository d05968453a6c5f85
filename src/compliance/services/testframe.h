#pragma once
// The frame every grid-sequence test window stands on: the menus (captions as string numbers for
// LoadFormResources), the tab strip with the sequence grid and the observations, the user data frame,
// the output indicator, the run buttons and the result, the status bar with its three panels and their
// clock, the Run/Stop state with the controls locked while running, a close while running (the run is
// stopped and the window closes once it has unwound), Escape that never closes the window, and the
// hand-over of the report. A window derives from it and keeps only what differs.
#include "compliance/services/dcreport.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <array>
#include <functional>
#include <optional>

class Grid;
class QAction;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;

// The colours a result label tells a run's state by: the label's background, its text black or white,
// whichever reads on it.
namespace ResultColour {
inline const QColor Busy(0, 255, 255), Passed(0, 255, 0), Failed(255, 0, 0);
}

// Shows `text` in `label` on `background` (an empty text shows no colour).
void ShowColouredResult(QLabel* label, const QString& text, const QColor& background);

class TestWindowFrame : public QDialog {
    Q_OBJECT
public:
    ~TestWindowFrame() override;

    // ---- Controls every test window has.
    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFPrint = nullptr,
            *mnuFExit = nullptr;
    // "Report Setup..." after Print: the report set-up over the window while no test runs
    // (AddReportSetupEntry).
    QAction* mnuFReportSetup = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction *mnuEInsert = nullptr, *mnuEDelete = nullptr;
    QMenu* mnuRun = nullptr;
    QAction *mnuRAll = nullptr, *mnuRAbort = nullptr;
    QAction* mnuHelp = nullptr;

    QTabWidget* TabStrip1 = nullptr;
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

    // The folder of the test windows' setup files beside the program.
    static QString IecTestFolder();

    // ---- The window's own handlers of the frame's commands.
    virtual void Form_Activate() {}
    // Asks about unsaved changes as the window goes; false keeps it open.
    virtual bool Form_QueryUnload() { return true; }
    virtual void mnuFNew_Click() = 0;
    // File > Open, Save and Save As over the window's setup file (mSetupFile); Save As returns whether the
    // file was written.
    virtual void mnuFOpen_Click() { mSetupFile.Open(); }
    void mnuFSave_Click() { mSetupFile.Save(); }
    bool mnuFSAs_Click() { return mSetupFile.SaveAs(); }
    virtual void mnuHelp_Click() = 0;
    // Run > All and Start: the window's run (RunAll), started once no exchange step is on the stack
    // (startgate.h), refused while another window's run goes on; panel 1 shows that the start waits, or
    // the refusal.
    void mnuRAll_Click();
    virtual void mnuRAbort_Click() = 0;
    virtual void PrintReport() = 0;

    // ---- The frame's handlers.
    void mnuFExit_Click();
    // A row inserted or deleted at the active row (row 1 when none) of the sequence grid; the setup
    // counts as changed. A window of several grids chooses its own.
    virtual void mnuEInsert_Click();
    virtual void mnuEDelete_Click();
    void mnuFPrint_Click() { PrintReport(); }
    void cmdStart_Click() { mnuRAll_Click(); }
    void cmdAbort_Click() { mnuRAbort_Click(); }
    void cmdPrint_Click() { PrintReport(); }

    bool Running() const { return mRun.Running(); }
    QString StatusText() const;

Q_SIGNALS:
    // Every status text the window shows in panel 1, as it is shown.
    void StatusChanged(const QString& text);

protected:
    TestWindowFrame(QWidget* owner, Qt::WindowFlags flags);

    // The window's run of Run > All.
    virtual void RunAll() = 0;

    // ---- Building, in this order: the frame (menus, the body row, the status bar), the pages, the side.
    // The body row between the menus and the status bar; the menus get their shortcut keys when
    // `shortcuts`.
    QHBoxLayout* BuildFrame(bool shortcuts);
    // The sequence grid on `page` (headers wider than their columns take two lines rather than being cut).
    void BuildSequencePage(QWidget* page);
    // The observations box on `page`.
    void BuildObservationPage(QWidget* page);
    // A run button (no default button: Enter in a box never starts or stops anything).
    QPushButton* RunButton(const QString& text, const char* name);
    // Start and Stop side by side (captions with their access keys), Print Report under both.
    QGridLayout* StartStopPrintButtons(const QString& start, const QString& stop);
    // The red "DEMO MODE ONLY !!!" of a window that runs without a source.
    QLabel* DemoModeLabel();
    // The side column: user data and output indicator; the window adds its run buttons, then
    // EndSideColumn adds them and the result label (sunken, centred; bold when `bold`).
    QVBoxLayout* BuildSideColumn();
    void EndSideColumn(QVBoxLayout* column, QLayout* buttons, bool bold);
    // Connects the menus and the run buttons to the handlers above.
    void ConnectFrame();
    // Shows the date and time panels and keeps them current.
    void StartClock();

    // ---- Status and run state.
    void SetStatus(const QString& text);
    void UpdateClockPanels();
    // Start, Stop and printing as a run starts or ends; the controls of mLockedWhileRunning and
    // mActionsLockedWhileRunning are locked while it runs.
    void SetRunLook(bool running);
    // The operator's Stop: the Stop controls go grey, which is the request the run reads.
    void RequestStop();
    // The run has unwound: the run state ends and a close asked for meanwhile happens now.
    void EndRun();
    // A run ended on a lost reply: its text (TestRun::LinkFailure) in a box, and the lost source's status
    // (which names the way back to it).
    void ReportLinkFailure();
    // The print request (RunPrintRequest) that hands the grid and `record`, with the operator's fields and
    // observations, to the report back-end (DispatchTestReport); the status shows `busy`, then where the
    // report went (`done` when nothing was made) or `failed`.
    bool PrintTestReport(TestReportData& record, const QString& busy, const QString& done, const QString& failed);
    // Starts the DC test windows' report record of a run titled `title` (string number) from `testFilePath`
    // and the operator's fields, at the present time.
    void BeginDcReport(DcReportData& record, int title, const QString& testFilePath) const;

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;

    TestRun mRun;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
    bool mChanged = false;    // the setup changed since it was last opened or saved
    bool mLoaded = false;     // the window's load has run: activations reach Form_Activate
    bool mUnloaded = false;   // the closing question has been asked for this showing
    SetupFileCommands mSetupFile;   // File > Open, Save and Save As: the window sets it up with its file
    QList<QWidget*> mLockedWhileRunning;
    QList<QAction*> mActionsLockedWhileRunning;

private:
    QTimer* mClock = nullptr;
    RunRegistration mRunRegistration;
};
