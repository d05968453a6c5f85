#pragma once
// The "Modulation Control" window: modulates the output voltage (AC or DC) or the output frequency on the
// source's list system for a run time, and keeps both kinds of settings in ".mod" files. Modal; opened by
// the name "frmModulation".
//
// Closing during a run sets the abort flag; the run ends through its own restoring steps, then the
// closing sequence runs and the window goes.
#include "shell/runregistry.h"
#include "link/startgate.h"
#include "platform/events/filedialog.h"
#include "waveforms/modulation_logic.h"

#include <QDialog>
#include <array>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabBar;

class frmModulation : public QDialog {
    Q_OBJECT
public:
    explicit frmModulation(QWidget* parent = nullptr);

    // Controls (element 0 in the voltage frame, 1 in the frequency frame).
    QTabBar* tabModulation = nullptr;
    std::array<QGroupBox*, 2> fraModMode{};
    std::array<QLineEdit*, 2> txtVnom{}, txtModDepth{}, txtModFreq{}, txtRunTime{};
    std::array<QLabel*, 2> lblVnom{}, lblVDim{}, lblModDepth{}, lblModDim{}, lblModFreq{}, lblFDim{}, lblRunTime{},
        lblSecs{};
    QGroupBox* fraPhase = nullptr;
    std::array<QCheckBox*, 3> chkPhase{};
    QPushButton *cmdStart = nullptr, *cmdAbort = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel *lblOutput = nullptr, *imgOutput = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction *mnuFNew = nullptr, *mnuFOpen = nullptr, *mnuFSave = nullptr, *mnuFSAs = nullptr, *mnuFExit = nullptr,
            *mnuHelp = nullptr;

    // Window state.
    ModulationRecords Settings{};
    int Mode = ModVoltage;
    bool AbortFlag = false;
    bool Changed = false;
    QString FileName;

    // Procedures.
    void SetModulationDefaults(int mode);
    void ShowModulationSettings(int mode);
    void GetModulationEntries(int mode);
    void NormalizeDepthEntry(int mode);
    void NormalizeRepRateEntry(int mode);
    void NormalizeRunTimeEntry(int mode);
    bool Save_To_IniFile(const QString& path);
    bool ReadFromIniFile(const QString& path);

    // Handlers (public for the tests, as the operator's actions).
    void tabModulation_Click();
    // Start: the modulation, once no exchange step is on the stack (startgate.h).
    void cmdStart_Click();
    void cmdAbort_Click();
    void mnuFNew_Click();
    void mnuFOpen_Click();
    void mnuFSave_Click();
    void mnuFSAs_Click();
    void mnuFExit_Click();
    void mnuHelp_Click();

    bool Running() const { return mRunning; }
    QString StatusText() const;

public slots:
    void reject() override;   // the close box, Escape and "E&xit": the closing sequence, once

protected:
    bool event(QEvent* event) override;   // activation shows the output state
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildFrame(int mode);
    void BuildMenus();
    void Form_Load();
    void SetStatus(const QString& text);
    void EntryDone(QLineEdit* box);
    bool Form_QueryUnload();
    void SaveAs();
    // The open or save dialog; the chosen name with ".mod" added when it has no ".", or empty on Cancel.
    QString ChooseFile(FileDialogKind kind, const QString& title) const;

    bool mRunning = false;
    bool mClosePending = false;
    bool mUnloaded = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};
