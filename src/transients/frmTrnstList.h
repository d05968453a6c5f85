#pragma once
// The raw list controller window ("Transient List Controller"): the fourteen lists of the source's list
// system as grid columns, their selections, trigger, step, repeat, phase-synchronisation and
// trigger-pulse settings, a comment, the output indicator and a status bar. The list logic is in
// rawlist_logic.h and rawlist_exchange.h; the grid rules in trnstlist_logic.h.
#include "transients/rawlist_exchange.h"
#include "transients/rawlist_logic.h"
#include "shell/runregistry.h"
#include "link/startgate.h"

#include <QMainWindow>
#include <array>

class Grid;
struct ListGridLayout;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class frmTrnstList : public QMainWindow {
    Q_OBJECT
public:
    explicit frmTrnstList(QWidget* parent = nullptr);
    ~frmTrnstList() override;

    QGroupBox* fraTrigSource = nullptr;
    std::array<QRadioButton*, 3> optTrigSource{};
    QGroupBox* fraStep = nullptr;
    QRadioButton* optAuto = nullptr;
    QRadioButton* optOnce = nullptr;
    QGroupBox* fraSelection = nullptr;
    std::array<QCheckBox*, 4> chkSelect{};
    QCheckBox* chkReturnSteady = nullptr;
    QCheckBox* chkRetrigger = nullptr;
    QLabel* lblRepeat = nullptr;
    QLineEdit* txtRepeat = nullptr;
    QGroupBox* fraPhaseAngle = nullptr;
    std::array<QRadioButton*, 2> optPhaseAngle{};
    QLineEdit* txtPhaseAngle = nullptr;
    QGroupBox* fraTrigPulse = nullptr;
    std::array<QRadioButton*, 2> chkTrigPulse{};
    Grid* grdTransList = nullptr;
    QLabel* lblComment = nullptr;
    QLineEdit* txtComment = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QFrame* imgOutput = nullptr;
    QLabel* lblOutput = nullptr;

    QAction *mnuFule = nullptr, *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFAs = nullptr,
            *mnuFPrint = nullptr, *mnuFExit = nullptr;
    QAction *mnuEdit = nullptr, *mnuEInsert = nullptr, *mnuEDelete = nullptr;
    QAction *mnuTrans = nullptr, *mnuTRun = nullptr, *mnuTStop = nullptr, *mnuTRead = nullptr, *mnuTWrite = nullptr;
    QAction* mnuHelp = nullptr;

    // The lists the window holds and the file they were last kept in.
    ListData& Lists() { return mLists; }
    const QString& TrlFileName() const { return mTrlFileName; }
    // What the controls say, and the controls set from a record (after a file was read).
    RawListSettings Settings() const;
    void ApplySettings(const RawListSettings& s);
    bool Running() const { return mRunner.IsRunning(); }

    // Handlers.
    void Form_Activate();
    // Start and Run: the run, once no exchange step is on the stack (startgate.h).
    void cmdStart_Click();
    void cmdStop_Click();
    void mnuTRead_Click();
    void mnuTWrite_Click();
    void mnuEInsert_Click();
    void mnuEDelete_Click();
    void mnuFPrint_Click();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFAs_Click();
    void optTrigSource_Click(int index);
    void chkTrigPulse_Click(int index);
    void ValidateRepeatCount();
    void ValidatePhaseAngle();
    void ClearGrid();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildTriggerSource(QWidget* central, QHBoxLayout* top);
    void BuildSelections(QWidget* central, QHBoxLayout* top);
    void BuildRunOptions(QWidget* central, QHBoxLayout* top);
    void BuildPulseAndButtons(QWidget* central, QHBoxLayout* top);
    void BuildListAndComment(QWidget* central, QVBoxLayout* root);
    void ConnectControls();   // the handlers of the options, buttons and boxes
    void BuildMenus();
    void Form_Load();
    void SetupListGrid(bool boxes);
    void ShowSelectionBoxes(const ListGridLayout& layout);
    void ShowTriggerColumn();
    void SetRunning(bool running);
    void RestoreFixedModes();
    void SaveTo(const QString& path);

    ListData mLists;
    RawListRunner mRunner;
    QString mTrlFileName;
    int mGridRows = kRawListPoints;
    bool mGridReady = false;
    bool mCloseRequested = false;
    bool mClosing = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
