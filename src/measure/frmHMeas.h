#pragma once
// The harmonic analysis window ("Harmonic Analysis"): measures the harmonic spectrum of a phase's
// voltage or current, shows it in two tables (odd and even harmonics) and as an absolute or relative bar
// chart or a time-domain reconstruction, logs spectra cyclically, saves and loads them as harmonic data
// files (".hmd") and prints the tables or the graph.
#include "shell/runregistry.h"
#include "link/startgate.h"
#include "measure/harmonic_acquire.h"

#include "measure/datalog.h"

#include <QMainWindow>
#include <array>

class Graph;
class Grid;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QTimer;
class QPushButton;
class QRadioButton;
class QToolBar;

class frmHMeas : public QMainWindow, public HarmonicSink {
    Q_OBJECT
public:
    explicit frmHMeas(QWidget* parent = nullptr);
    ~frmHMeas() override;

    QToolBar* Toolbar1 = nullptr;
    std::array<QLabel*, 3> txtParam{};   // "Parameter:", "Graph:", "Print Format:"
    QComboBox* cmbParam = nullptr;
    QComboBox* cmbGraph = nullptr;
    QComboBox* cmbPrint = nullptr;
    QLabel* lblOdd = nullptr;
    Grid* grdOdd = nullptr;
    QLabel* lblEven = nullptr;
    Grid* grdEven = nullptr;
    QGroupBox* fraPreview = nullptr;
    Graph* Pego1 = nullptr;
    QGroupBox* fraTHD = nullptr;
    QLabel* lblTHDV = nullptr;
    QLabel* lblVthd = nullptr;
    QLabel* lblTHDC = nullptr;
    QLabel* lblCthd = nullptr;
    QCheckBox* chkTHD = nullptr;
    QGroupBox* fraPhase = nullptr;
    std::array<QRadioButton*, 3> optPhs{};
    QPushButton* cmdMeas = nullptr;
    QPushButton* cmdLog = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdSetup = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdOk = nullptr;
    QLabel* StatusBar1 = nullptr;

    // The window's data: for each quantity the spectrum it holds with that spectrum's own fields and THD.
    HarmonicSpectrum& Spectrum(int quantity) { return Held(quantity).spectrum; }
    // The fields of the spectrum shown (the quantity of cmbParam).
    const HarmonicAcquisition& Acquisition() const;
    int SelectedPhase() const { return mSelectedPhase; }
    bool Logging() const { return mLogLoop; }
    bool Measuring() const { return mMeasuring; }
    // Gives the spectrum of the kind's quantity these fields, its THD not read (as an acquisition does),
    // and shows it.
    void SetAcquisition(const HarmonicAcquisition& acq);
    // The THD read with the spectrum shown (none: not read).
    void SetThd(std::optional<float> voltage, std::optional<float> current);

    // Handlers.
    void Form_Activate();
    void optPhs_Click(int index);
    void cmbParam_Click();
    void cmbGraph_Click();
    // Measure and Log start once no exchange step is on the stack (startgate.h).
    void cmdMeas_Click();
    void cmdLog_Click();
    void cmdLoad_Click();
    void cmdSaveAs_Click();
    void cmdPrint_Click();
    void cmdSetup_Click();
    void cmdOk_Click();

    // Procedures.
    void InitHarmonicGrids();
    // `read`: the spectrum was measured or loaded; one that was not shows no value ("n/a").
    void FillHarmonicGrids(const HarmonicSpectrum& spectrum, bool read = true);
    void GraphData(const HarmonicSpectrum& spectrum, int quantity, int kind);
    void SetupHarmonicGraph(int subsets, int points, int grid, int oddColor, int evenColor, bool autoScale, int maximum);
    void SetGraphToLine(int subsets, int points, int grid);
    // Writes the ".hmd" file of the kind text's spectrum atomically; false after an error (shown).
    bool SaveHarmonicData(const QString& path);
    // Reads a ".hmd" file into the window; false (shown, nothing changed) when it is damaged.
    bool LoadHarmonicData(const QString& path);
    // Prints the odd and then the even grid, each as a job of its own; false after an error (shown).
    bool PrintHarmonicData(const QString& thdText);
    void PrintHarmonicGraph();

    // HarmonicSink.
    void SetStatus(const QString& text) override;
    void SetBusy(bool busy) override;
    void Tell(const QString& text, int style) override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What the window holds for one quantity. A spectrum never measured or loaded is not held: its kind
    // names the quantity and the selected phase, and there is nothing to save.
    struct HeldSpectrum {
        HarmonicSpectrum spectrum;
        HarmonicAcquisition acq;
        // The THD read with this spectrum (not read until a measurement or a file gives it).
        ThdReading voltThd, currThd;
        bool held = false;
    };
    HeldSpectrum& Held(int quantity) { return mHeld[quantity == HarmCurrent ? 1 : 0]; }
    const HeldSpectrum& Held(int quantity) const { return mHeld[quantity == HarmCurrent ? 1 : 0]; }
    int ShownQuantity() const;
    // An acquisition that took effect becomes the quantity's spectrum (its THD not read yet).
    void Take(int quantity, const HarmonicReading& reading);
    // The grids, the graph and the THD of the spectrum shown.
    void ShowHeld();
    // The kind of each spectrum not held follows the selected phase.
    void RenameUnheld();
    void Build();
    void Form_Load();
    void UpdateRunButtons();
    void RedrawSelected();
    void CloseIfRequested();
    // The log stops: at once between two cycles, else when the cycle has returned; its file is closed
    // as it ends.
    void StopLogLoop();
    // One cycle of the log (a line of each phase logged), or a skip; then the next cycle is timed. The log
    // is a timer's turns: nothing of it is on the stack between two cycles, and a cycle that comes while
    // another window's run goes on skips, the status naming the run.
    void LogTurn();
    // Ends the log: its file closed, the button back, the status saying why.
    void EndLog();

    std::array<HeldSpectrum, 2> mHeld{};
    int mSelectedPhase = 0;
    bool mLogging = false;        // the log's flag: cleared by Stop
    bool mLogLoop = false;        // the log runs (its file is open)
    bool mInLogTurn = false;      // a cycle of the log is in progress
    LogSettings mLogSettings;     // the log's settings, as it started
    int mLogQuantity = 0;         // the quantity it logs
    QString mLogLost;             // the last cycle lost the source: why (with the way back), said when the log ends
    int mLostCycles = 0;          // cycles of the log that lost the source
    DataLogFile mLog;             // the log's file
    QTimer* tmrLog = nullptr;     // the log's next cycle
    static constexpr double kLogLookMs = 50;   // how soon a cycle that came inside another step looks again
    bool mMeasuring = false;
    bool mCloseRequested = false;
    bool mLoading = false;
    RunRegistration mRunRegistration;
    RunStartGate* mStartGate = nullptr;   // refuses a Start during another window's run or a step in progress
};

namespace Forms {
// The harmonic analysis window, created (its load step runs) when it is not loaded.
::frmHMeas* frmHMeas();
bool frmHMeasLoaded();
} // namespace Forms
