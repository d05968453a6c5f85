#pragma once
// One opening of a DC ripple window: the waveform downloads of its activation, the start sequence (one
// level, or the AMD24 window's two), the list set-up, the run with its countdown, abort, the output
// relay, and the closing steps. The window shows what the session reports through RippleView and
// answers what it asks; no widget is needed.
#include "avionics/ripple/ripple_logic.h"
#include "link/runerrors.h"

#include <QString>
#include <array>
#include <memory>

class RippleView {
public:
    virtual ~RippleView() = default;
    virtual void ShowStatus(const QString& text) = 0;
    // The progress bar and its label.
    virtual void ShowProgress(int value, int maximum, const QString& label) = 0;
    // gOutputOn changed: the relay buttons and the output indicator.
    virtual void ShowOutputState() = 0;
    // Start and the frame "Settings:" usable or not.
    virtual void SetStartEnabled(bool enabled) = 0;
    // The AMD24 level box of the running level (cyan) or no longer.
    virtual void MarkLevel(int level, bool running) = 0;
    // The operator's choices.
    virtual std::array<RipplePhase, 3> Phases() const = 0;
    virtual int Nominal() const = 0;     // 0: 28 Vdc, 1: 14 Vdc
    virtual int Category() const = 0;
    virtual bool LevelTicked(int level) const = 0;
};

class RippleSession {
public:
    RippleSession(const RippleProfile& profile, RippleView& view);

    const RippleProfile& Profile() const { return mProfile; }

    // Form.Load: "trac:lim off", the relay state, the set-up status text.
    void Load();
    // Form.Activate, once per opening (later activations, after the window's own boxes, change nothing):
    // both downloads, the output mode saved and AC+DC switched on, Start enabled.
    void Activate();
    bool Activated() const { return mActivated; }

    // cmdStart.Click: the profile's start sequence.
    void Start();
    // cmdAbort.Click.
    void Abort();
    // cmdOutputOn.Click / cmdOutputOff.Click.
    void OutputOn();
    void OutputOff();

    // Form.QueryUnload: true when the window may close now (the closing steps have run). During a run
    // the operator is asked; Yes stops the run, and the window closes when it has ended (CloseAfterRun).
    // While an activation or a start is going on, the closing waits for its end as well.
    bool QueryUnload();
    bool CloseAfterRun() const { return mCloseAfterRun; }
    // Whether a run, an activation or a start sequence is going on.
    bool Going() const { return mTestRunning || mBusy; }
    // Whether the source is held: while a run, an activation or a start goes on, but not while a box is open
    // once a close or the program's end has asked it to end (nothing of it goes out after the box).
    bool HoldsSource() const { return Going() && !(mInBox && EndsAsClosed()); }
    // A message box of the session (its caption the program's).
    int Box(const QString& text, int style);
    // The program's end: a run is aborted as the close box's Yes does (no question), an activation or a
    // start ends as on a close; the window stays.
    void EndWithProgram();
    // The main window's Open under the session's run or start: a run is aborted (no question), a start being
    // set up ends before its run command (as the window's own Off does); the window stays usable.
    void StopForOutputOpened();

    // The procedures, for the start sequences and tests.
    bool DownloadRippleWaveforms();
    bool DownloadWaveformData(const QString& name, const std::vector<float>& values);
    // The level command and the relay question, the list and its errors, the run. False when the
    // operator declined the relay question or the window is closing (the start sequence ends).
    bool RunLevel(const QString& levelCommand, int level);
    void SetupRippleList();
    void RunRippleTest();
    // "abort" and a read of the queue: the run's own (`runsOwn`, at the end of its level) or the operator's.
    void AbortRipple(bool runsOwn);
    void ResetListMemory();

    bool AbortRequested() const { return mAbortRequested; }
    // How the last level of the present start ended (NotRun until it ran, and when the operator declined).
    RippleEnd LevelEnd() const { return mLevelEnd; }
    // Whether the source was lost during the present start (a reply or an error check left out).
    bool LinkLost() const { return mLinkLost; }
    bool TestRunning() const { return mTestRunning; }
    int TestType() const { return mTestType; }
    void SetTestType(int type) { mTestType = type; }
    int TestSeconds() const { return mTestSeconds; }
    int SavedOutputMode() const { return mSavedOutputMode; }
    RippleView& View() { return mView; }

private:
    void StartOneLevel();
    // An error check the source left unanswered (`errors`): one box names the lost source, the start ends
    // as lost, and the status says so.
    void LoseLink(const RunErrors& errors);
    // Takes a read of the level into its outcome; a first refusal ends the level as `refusedAs`.
    bool TakeRead(const RunErrors& read, RippleEnd refusedAs);
    // The level's end (LevelEnd) and its status, from its outcome.
    void EndLevel();
    // Sends a waveform-protection command (queued while a query waits); a connection that has closed is
    // shown in a box and the status.
    void SendProtection(const QString& command);
    // The box of a run that lost the source (shown for each run that meets it).
    void TellLostSource(const QString& text);
    // A closed connection is told once: true when the connection to the source is closed and a box has
    // told it already (the list reset and the protection command then show nothing). False while the
    // connection is open, and for the first box after it closed, which the caller shows.
    bool ClosedConnectionTold();
    void CloseSteps();
    // The check of an abort that went out (AbortRipple's, or the one the operator's Off sent with the relay's
    // Open): the pause, the read, and its box.
    void CheckAbort(bool runsOwn);
    // The operator opened the relay during the present level's set-up: it ends before its run command.
    bool NotStartedForOutputOpened();

    const RippleProfile& mProfile;
    RippleView& mView;
    bool mAbortRequested = false;
    bool mTestRunning = false;
    bool mLinkLost = false;        // the run ended on a lost source (reported once)
    RippleEnd mLevelEnd = RippleEnd::NotRun;
    RunOutcome mOutcome;           // the start's, then each level's: how it ends, the units it commanded
    // While the session lives: the relay's Off, written later, shows its state only then.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    RippleEnd mRefusedAs = RippleEnd::SourceError;   // the end of the level's first refusal
    bool mClosedTold = false;      // a box has told that the connection to the source closed
    int mSavedOutputMode = 0;
    int mTestType = RippleType28VCatAZ;
    int mTestSeconds = 0;
    bool mActivated = false;
    bool mBusy = false;            // an activation or a start sequence is going on
    bool mCloseAfterRun = false;
    bool mEndWithProgram = false;
    bool mClosed = false;
    bool mInBox = false;           // a box of the session is open
    bool mRelayOpened = false;     // the operator opened the relay while the present start was set up
    // The activation or the start sequence ends as on a close (a close during it, or the program's end).
    bool EndsAsClosed() const { return mCloseAfterRun || mEndWithProgram; }
};

// The AMD24 start: the first and then the second ticked level, each one run, with the boxes between.
void StartOverTwoLevels(RippleSession& session);
