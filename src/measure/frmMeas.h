#pragma once
// The standard measurement window ("AC Source Measurements"): phases and readouts to measure, one
// measurement or a cycle at an interval, each measurement logged as a line of a data log file. Every
// measurement is one MeasData pass (meas_logic.h); the window is its sink.
#include "shell/runregistry.h"
#include "link/startgate.h"
#include "measure/meas_logic.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class frmMeas : public QDialog, public MeasSink {
    Q_OBJECT
public:
    explicit frmMeas(QWidget* parent = nullptr);
    ~frmMeas() override;

    QGroupBox* fraMode = nullptr;
    QPushButton* cmdMeas = nullptr;
    QPushButton* cmdStop = nullptr;
    std::array<QRadioButton*, 2> optMode{};   // "Once", "Cycle"
    QGroupBox* fraLog = nullptr;
    QCheckBox* chkLog = nullptr;
    QLineEdit* txtLog = nullptr;
    QLabel* lblLogtime = nullptr;
    QLabel* lblLog = nullptr;
    QPushButton* cmdLogFileSelect = nullptr;
    QCheckBox* chkOnTop = nullptr;
    QCheckBox* chkLLMeas = nullptr;
    QGroupBox* fraLLMeas = nullptr;
    QGroupBox* fraMeas = nullptr;
    std::array<QCheckBox*, 3> chkPhase{};
    std::array<QCheckBox*, 12> chkReadout{};
    // The readout labels by readout k (0..8: amp, cur, phs, pwr, app, pwf, pkc, crf, dcoff) and phase.
    std::array<std::array<QLabel*, 3>, 9> lblReadout{};
    QLabel* lblVAC = nullptr;
    QLabel* lblVAB = nullptr;
    QLabel* lblVBC = nullptr;
    QPushButton* cmdPeakzero = nullptr;
    QLabel* lblFreq = nullptr;
    QLabel* Freq = nullptr;
    QFrame* shpFLed = nullptr;
    std::array<QFrame*, 27> shpLed{};
    // What the last pass did not take, or why a cycle ended (empty when all went well).
    QLabel* lblNote = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;

    QLabel* amp(int p) const { return lblReadout[0][size_t(p)]; }
    QLabel* pkc(int p) const { return lblReadout[6][size_t(p)]; }

    // One pass into `log` (may be null); the transient editor calls it with its own log. Called by a run
    // it is that run's own step: it does not skip for the run under way, as a cycle's turn does.
    MeasPassOutcome MeasData(DataLogFile* log);
    // A log is open elsewhere (the transient editor): the selection is fixed until it is released.
    void LockSelection(bool locked);
    bool Running() const { return mRunning; }

    // Handlers.
    void Form_Activate();
    // "&Meas.": a pass ("Once") or a cycle ("Cycle"), started once neither an exchange step nor a
    // watt-hour meter reading is in progress (startgate.h); a pass, too, once no other window's run goes
    // on. A cycle is a timer's turns: nothing of it is on the stack between two passes, and a turn that
    // comes while another window's run goes on skips, the caption naming the run.
    void cmdMeas_Click();
    void RunMeasurement();
    void cmdStop_Click();
    void cmdPeakzero_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdLogFileSelect_Click();
    void ShowPhaseReadouts(int phase, bool ticked);
    void EnableLineToLine();
    void ShowLineToLineFrame();

    // MeasSink.
    void PhaseModeChanged(int phaseMode) override;
    MeasSelection Selection() const override;
    void SetCaption(const QString& caption) override;
    void SetFrequency(const QString& text) override;
    QString Frequency() const override;
    void SetReadout(int phase, int k, const QString& text) override;
    QString Readout(int phase, int k) const override;
    void ShowFrequencyLamp(bool visible) override;
    void ShowLamp(int phase, int k, bool visible) override;
    void ShowPassNote(const QString& text) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void Form_Load();
    void SetPhaseBoxesForMode(bool keepHvtPhaseC);
    void chkPhase_Click(int i);
    void chkReadout_Click(int k);
    void txtLog_Change();
    bool TickedAndEnabled(const QCheckBox* box) const;
    MeasSelection LiveSelection() const;
    void SetRunningControls(bool running);
    // One turn of the cycle: a pass, or a skip; then the next turn is timed.
    void CycleTurn();
    // Ends the run (its log closed, the controls back); the window goes when its close was asked.
    void EndRun();
    // A stop taken during a pass: the window says the pass completes first.
    void SayStoppingAfterPass();

    bool mRunning = false;
    DataLogFile mLog;                 // the run's log (open while a logging run goes on)
    QTimer* tmrCycle = nullptr;       // the next turn of a cycle
    RunStartGate* mStartGate = nullptr;   // &Meas. refused during another window's run or a step in progress
    int mPassDepth = 0;           // passes in progress (the window's run or the transient editor's)
    int mLostPasses = 0;          // passes of the run that lost the source
    bool mCloseRequested = false;
    bool mLocked = false;
    bool mLoading = false;
    MeasSelection mLockedSelection;
    RunRegistration mRunRegistration;
};

namespace Forms {
// The measurement window, created hidden (its load step runs) when it is not loaded.
::frmMeas* frmMeas();
bool frmMeasLoaded();
} // namespace Forms
