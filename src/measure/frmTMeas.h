#pragma once
// The waveform window ("Waveform Display"): captures the source's output waveforms (AcquireWaveform),
// shows them against time with eight readouts of the phase, saves and loads them as waveform data files
// and prints them as a graph or a table. Its trace and boxes live in the model gWaveTrace
// (measure/state.h); the window shows them.
#include "shell/runregistry.h"
#include "link/startgate.h"
#include "measure/wavecapture.h"

#include <QMainWindow>
#include <array>

class Graph;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolBar;
class QToolButton;

class frmTMeas : public QMainWindow, public WaveSink {
    Q_OBJECT
public:
    explicit frmTMeas(QWidget* parent = nullptr);
    ~frmTMeas() override;

    QToolBar* Toolbar1 = nullptr;
    QLabel* txtParam0 = nullptr;   // "Parameter:"
    QComboBox* cmbParam = nullptr;
    QLabel* txtParam2 = nullptr;   // "Print Format:"
    QComboBox* cmbPrint = nullptr;
    QGroupBox* fraPhase = nullptr;
    std::array<QRadioButton*, 3> optPhs{};
    QCheckBox* chkSync = nullptr;
    QCheckBox* chkContinuous = nullptr;
    QGroupBox* fraAcq = nullptr;
    QLabel* lblOffset = nullptr;
    QLineEdit* txtOffset = nullptr;
    std::array<QToolButton*, 2> spnOffset{};
    QLabel* lblTrigPhase = nullptr;
    QLineEdit* txtTrigPhase = nullptr;
    QLabel* lblPeriod = nullptr;
    QLineEdit* txtPeriod = nullptr;
    std::array<QToolButton*, 2> spnPeriod{};
    QGroupBox* fraPreview = nullptr;
    Graph* Pego1 = nullptr;
    std::array<QLabel*, 8> lblMType{};
    std::array<QLabel*, 8> lblMeas{};
    QPushButton* cmdAbort = nullptr;
    QLabel* StatusBar1 = nullptr;

    // Tool-bar buttons by key ("tb-wavemeas", ...), the menus' items.
    QAction* ToolButton(const QString& key) const;
    QAction *mnuFOpen = nullptr, *mnuFSaveAs = nullptr, *mnuFPrint = nullptr, *mnuFExit = nullptr;
    QAction *mnuAData = nullptr, *mnuASync = nullptr, *mnuAMode = nullptr;
    QAction *mnuGClear = nullptr, *mnuGSetup = nullptr, *mnuHelp = nullptr;
    std::array<QAction*, 6> mnuGPParam{};

    // The window's procedures.
    void Form_Activate();
    // The parameter whose trace is shown: a loaded file's layout, else the list's index.
    int ShownParam() const;
    // Acquire: a capture (continuous: one after the other), once no exchange step is on the stack
    // (startgate.h).
    void RetrieveWaveData();
    void OpenWaveFile();
    void SaveWaveFileAs();
    void ShowTraceSetup();
    void ClearTrace();
    void PrintWaveData();
    void ApplyOffsetEntry();
    void DrawWaveGraph(std::span<const float> samples, int n, int param);
    void ReadWaveReadouts(int phase);
    // Reads a waveform data file into the trace; returns its parameter (0 after an error, nothing changed).
    int LoadWaveData(const QString& path);
    // Writes the trace shown; false after an error (shown), the old file kept.
    bool SaveWaveData(const QString& path);
    bool Retrieving() const { return mRetrieving; }

    // Handlers.
    void cmbParam_Click();
    void txtPeriod_Enter();
    void spnPeriod_Click(int index);
    void spnOffset_Click(int index);
    void cmdAbort_Click();
    void mnuFExit_Click();

    // WaveSink.
    void SetStatus(const QString& text) override;
    void ShowAbort(bool visible) override;
    void SetBusy(bool busy) override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void BuildMenus();
    void BuildToolBar();
    void SetupWaveToolbar();
    void Form_Load();
    void SetupWaveGraph(int subsets, int points, int grid, int leftMode, float leftMax, int rightMode, float rightMax,
                        int color0, int color1);
    void ShowSyncBox();
    void chkSync_Click();
    void chkContinuous_Click();
    void SetPeriod(float value);
    void ApplyThreePhaseMinimum();
    void SetRetrievingControls(bool retrieving);
    // One capture of `param`; false (trace and graph unchanged) when a transfer failed.
    bool CaptureOnce(int param, int phase);
    int SelectedPhase() const;

    bool mRetrieving = false;
    bool mCloseRequested = false;
    bool mStopQuietly = false;   // the retrieval ends at its next turn as on a close, and the window stays
    bool mActivating = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};

namespace Forms {
// The waveform window, created (its load step runs) when it is not loaded.
::frmTMeas* frmTMeas();
bool frmTMeasLoaded();
} // namespace Forms
