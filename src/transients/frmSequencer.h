#pragma once
// The "Stimulus / Response Test Sequencer" window: a grid of up to 50 steps with limits (seq_logic), run on
// the phase of a tab once, in a loop or step by step, kept in ".seq" files with a companion ".ini" of user
// data, and printed as a report.
#include "shell/runregistry.h"
#include "link/runsource.h"
#include "link/startgate.h"
#include "transients/seq_logic.h"

#include <QMainWindow>
#include <array>

class Grid;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QTimer;

class frmSequencer : public QMainWindow {
    Q_OBJECT
public:
    explicit frmSequencer(QWidget* parent = nullptr);
    ~frmSequencer() override;

    QTabBar* tbsPhase = nullptr;
    Grid* grdSequence = nullptr;
    QGroupBox* fraUserData = nullptr;
    QLabel *lblTestedBy = nullptr, *lblEUT = nullptr, *lblComment = nullptr;
    QLineEdit *txtTestedBy = nullptr, *txtEUT = nullptr, *txtComment = nullptr;
    QGroupBox* fraTestEnds = nullptr;
    QGroupBox* fraTestOptions = nullptr;
    std::array<QCheckBox*, kSeqOptions> chkTestOption{};
    QLabel* imgOutput = nullptr;
    QLabel* lblOutput = nullptr;
    // StatusBar1's three panels: messages, time, date.
    std::array<QLabel*, 3> StatusBar1{};

    QAction *mnuFile = nullptr, *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr,
            *mnuFPrint = nullptr, *mnuFExit = nullptr;
    QAction *mnuTest = nullptr, *mnuTRun = nullptr, *mnuTStop = nullptr, *mnuTMode = nullptr, *mnuTMNormal = nullptr,
            *mnuTMSingle = nullptr, *mnuTClear = nullptr;
    QAction* mnuHelp = nullptr;

    // Handlers.
    void Form_Activate();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    // Returns whether the grid was saved.
    bool mnuFSAs_Click();
    void mnuFPrint_Click();
    void mnuFExit_Click();
    void mnuTRun_Click() { RunSequence(); }
    void mnuTStop_Click();
    void mnuTMNormal_Click();
    void mnuTMSingle_Click();
    void mnuTClear_Click();
    // A click on tab `index`: selects it and runs the sequence on its phase.
    void tbsPhase_Click(int index);

    // The run and the report. A pass starts once no exchange step is on the stack (startgate.h).
    void RunSequence();
    void PrintSequenceReport(int outputMode, int phase);
    bool bCheckAgainstLimits(int iStep) { return ::bCheckAgainstLimits(*grdSequence, iStep); }
    // The phase (0 = A, 1 = B, 2 = C) of the selected tab.
    int SelectedPhase() const;

    // Window state.
    const QString& SequenceFile() const { return mSequenceFile; }
    bool Changed() const { return mChanged; }
    bool Running() const { return mRunning; }
    QString StatusText() const;
    SeqUserData UserData() const;
    void SetUserData(const SeqUserData& data);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildMenus();
    void Form_Load();
    void SetStatus(const QString& text);
    void ShowFrequencyColumn();
    void SetRunning(bool running);
    // The file dialog's start for Open and Save As.
    QString AskSequencePath(bool save);
    bool ReadUserDataFrom(const QString& path);
    bool WriteUserDataTo(const QString& path);
    SeqServices Services();

    QString mSequenceFile;
    QString mDialogPath;     // the last name chosen in this window's dialog
    bool mChanged = false;
    bool mRunning = false;
    RunSourceRecord mRunSource;   // the source the last run was made with (its report names it)
    bool mCloseRequested = false;
    bool mStopQuietly = false;   // the pass ends at its next step as on a close, and the window stays
    bool mInBox = false;         // a box of the pass is open
    bool mPassSent = false;      // the pass has sent all it sends
    QTimer* mClock = nullptr;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
