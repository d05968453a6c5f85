#pragma once
// A run of the transient program of frmTrans on the source, without its window: refusals, the relay
// question, the abort loop, the TTL output, trigger, step and count, the list modes, the acquisition
// link, the list and its start, the pass loop with its error check, the idle poll, the restore of fixed
// modes, the return to steady state and the TTL output's normal mode. The window supplies its settings
// and hooks; Stop is a request the run notices at its next wait or poll.
#include "link/runerrors.h"
#include "transients/trans_logic.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

// What the window's controls say for a run.
struct TransientRunSettings {
    std::array<bool, 3> phase{true, true, true}; // chkPhase (three-phase mode)
    bool trigAssigned = false;   // chkTrigPulse(1) "only on assigned data point(s)"
    int trigSource = 0;          // 0 immediate, 1 "External Trigger", 2 "GPIB bus GET"
    bool stepAuto = true;        // optAuto (else optOnce)
    bool continuous = false;     // optMode(0)
    QString count = QStringLiteral("1");  // txtMode
    bool returnSteady = false;   // chkReturnSteady
    bool useSteady = false;      // chkSteady "Use Steady State"
    bool monitor = false;        // chkMonitor "Monitor output."
    bool popup = false;          // "Show Popup when done"
};

// The first command of the list set-up (step and count, list modes of frequency or DC voltage).
QString TransientListSetupCommand(const TransientRunSettings& s, const TransientContext& ctx, long long count);
// The list-mode command of phase p (0..2), list or fixed by the phase mask.
QString TransientPhaseModeCommand(int phase, bool list, const TransientContext& ctx, bool advanced);
// The one command that returns the source to fixed modes after a run.
QString TransientFixedModeCommand(const TransientContext& ctx, bool threePhase, bool acqSync);
// The steady state again and the list end mode ("Return to Steady State" ticked or not).
QStringList TransientSteadyStateCommands(const TransientContext& ctx, bool threePhase, bool returnSteady,
                                         const std::array<float, 3>& steadyDc);

class TransientRunner {
public:
    struct Hooks {
        std::function<void(const QString&)> status;                 // the status bar's text
        std::function<int(const QString&, int style)> message;      // a message box; its answer
        std::function<void(bool running)> setRunning;               // cmdStart, cmdOK, cmdCancel, the grid
        std::function<void(bool enabled)> enableControls;           // EnableTransientControls; Start only while !IsRunning()
        std::function<void()> beginMonitor;                         // chkMonitor disabled; the log opened when wanted
        std::function<void()> measurePass;                          // one MeasData pass with the run's log
        std::function<void()> endMonitor;                           // the log closed, the measurement window's mode
                                                                    // frame and chkMonitor back
        std::function<void()> clearTransSync;                       // "Trans. Sync." cleared
        std::function<void()> outputChanged;                        // gOutputOn changed
    };
    explicit TransientRunner(Hooks hooks) : mHooks(std::move(hooks)) {}

    // Runs the program of `table` (its cells checked and corrected in place); returns after the end of run.
    void Run(TransientTable& table, TransientContext ctx, const TransientRunSettings& settings);
    // Stop: the request, "abort", the error clear, the TTL output restored, then (once those have gone
    // out, also when queued behind the run's poll) the stop text and the controls (not Start) back.
    void Stop(const TransientRunSettings& settings);
    bool IsRunning() const { return mRunning; }
    // Whether the run still has the source in its hands: from its start until its stop and restore (and the
    // end-of-run measurement pass) have gone out. A box the run shows after that does not count; nor does
    // the relay question once a Stop has come during it (nothing of the run went out, nor will).
    bool HoldsSource() const { return mRunning && !mReleased; }
    bool StopRequested() const { return mStopRequested; }

private:
    // The table, the phases or the list's size refuse the run: the box says why, nothing is sent. Sets the
    // run's phase mask.
    bool StartRefused(TransientTable& table, TransientContext& ctx, const TransientRunSettings& s);
    void Sequence(TransientTable& table, TransientContext& ctx, const TransientRunSettings& s, bool& restored);
    void Restore(const TransientContext& ctx, const TransientRunSettings& s);
    // One "TRIG:STAT?" poll of the run: a reply left out ends the run as a lost source.
    StateReply PollTrigState(const QString& query);
    Hooks mHooks;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);   // queued stop texts run only while it lives
    bool mStopRequested = false;
    bool mRunning = false;
    bool mSent = false;       // the run has sent its first command
    bool mListStarted = false;   // the run has sent its ":init"
    bool mReleased = false;   // the run sends nothing more (see HoldsSource)
    RunOutcome mOutcome;      // the list refused by the source, or the source lost
};
