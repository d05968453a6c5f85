#include "avionics/ripple/ripple_run.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "link/runerrors.h"
#include "core/scopedflag.h"
#include "io/transports.h"
#include "io/waits.h"
#include "link/waveformtransfer.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

namespace {

void Send(const QString& command) { SendCommandNoCheck(0, command); }

} // namespace

int RippleSession::Box(const QString& text, int style)
{
    const ScopedFlag inBox(mInBox);
    return MsgBox(text, style, gAppTitle);
}

RippleSession::RippleSession(const RippleProfile& profile, RippleView& view)
    : mProfile(profile), mView(view), mSavedOutputMode(gOutputMode)
{
    mOutcome.SetLostWords([](const QString& cause) { return QLatin1String(RippleText::kTransientAborted) + cause; });
}

void RippleSession::Load()
{
    mView.ShowOutputState();
    mView.ShowStatus(QLatin1String(RippleText::kSettingUp));
    SendProtection(QStringLiteral("trac:lim off"));
}

void RippleSession::SendProtection(const QString& command)
{
    // Unchecked, and queued behind a query that waits for its reply, never dropped. A write on a closed
    // connection leaves no error to the caller: the box and the status say the command did not go out.
    Send(command);
    if (!SourceConnectionClosed() || ClosedConnectionTold()) return;
    const QString text = RippleText::ProtectionNotSent(command, ConnectionClosedText());
    Box(text, vbExclamation);
    mView.ShowStatus(text);
}

void RippleSession::TellLostSource(const QString& text)
{
    Box(text, vbExclamation);
    if (SourceConnectionClosed()) mClosedTold = true;
}

bool RippleSession::ClosedConnectionTold()
{
    if (!SourceConnectionClosed()) {
        mClosedTold = false;
        return false;
    }
    if (mClosedTold) return true;
    mClosedTold = true;   // the box the caller shows now tells it
    return false;
}

void RippleSession::Activate()
{
    if (mActivated || mClosed) return;
    mActivated = true;
    {
        ScopedFlag busy(mBusy);
        mView.SetStartEnabled(false);
        mSavedOutputMode = gOutputMode;
        // One pass: once the source leaves a reply out, nothing more of the opening is sent.
        ReadPass pass(QStringLiteral("Opening the DC ripple test"));
        const bool downloaded = DownloadRippleWaveforms();
        if (pass.Lost()) {
            mView.ShowStatus(pass.Report());
        } else if (!EndsAsClosed()) {
            Send(QStringLiteral("source:mode acdc"));
            gOutputMode = ModeAcDc;
            // A failed download keeps its status: the window is not ready as the operator expects.
            if (downloaded) mView.ShowStatus(QLatin1String(RippleText::kReady));
        }
        mView.SetStartEnabled(true);
    }
}

bool RippleSession::DownloadRippleWaveforms()
{
    bool ok = true;
    for (const auto& [name, cycles] : {std::pair{kRippleWave2, 2}, std::pair{kRippleWave16, 16}}) {
        // A close during the opening ends it: the window goes once the download under way is over.
        if (EndsAsClosed()) break;
        if (!DownloadWaveformData(QLatin1String(name), RippleWaveform(cycles))) {
            mView.ShowStatus(QLatin1String(RippleText::kDownloadFailed));
            ok = false;
            break;
        }
        WaitSeconds(2.0f);
    }
    if (mProfile.hourglassForDownload) host().SetBusyPointer(false);
    return ok;
}

bool RippleSession::DownloadWaveformData(const QString& name, const std::vector<float>& values)
{
    if (UsesOneCommandDownload()) {
        if (mProfile.hourglassForDownload) host().SetBusyPointer(true);
        return DownloadArbWaveform(name, kDcRipplePoints - 1, values);
    }
    return ChunkedDownload(name, kDcRipplePoints - 1, values, RippleDownloadOptions()) == DownloadResult::Done;
}

void RippleSession::Start()
{
    if (mBusy || mClosed) return;
    ScopedFlag busy(mBusy);
    mLinkLost = false;
    if (mProfile.clearAbortAtStart) mAbortRequested = false;
    // What the queue holds before the run's first command is not the run's; a read left unanswered ends
    // the run before anything is sent.
    const auto scope = mOutcome.Begin();
    if (mOutcome.DiscardEndsRun()) {
        LoseLink(mOutcome.LostRead());
    } else if (mProfile.start) {
        mProfile.start(*this);
    } else {
        StartOneLevel();
    }
}

void RippleSession::StartOneLevel()
{
    mView.SetStartEnabled(false);
    if (!mProfile.fullListAlways) mTestType = RippleTestTypeFor(mView.Nominal(), mView.Category());
    const QString level = mProfile.fullListAlways || mView.Nominal() == 0 ? QStringLiteral("28") : QStringLiteral("14");
    RunLevel(QStringLiteral("volt:ac 0;:volt:offs ") + level, -1);
    mView.SetStartEnabled(true);
}

bool RippleSession::TakeRead(const RunErrors& read, RippleEnd refusedAs)
{
    if (read.IsRefused() && !mOutcome.Ended()) mRefusedAs = refusedAs;
    return mOutcome.TakeEndsRun(read);
}

void RippleSession::EndLevel()
{
    if (mAbortRequested) mOutcome.Stop();
    // The level's end and its status: the first refusal (named by where it came), lost source or early end
    // of the source's own, else the operator's abort, else completed.
    const RippleLevelEndTexts texts = RippleLevelEndTextsFor(mOutcome.TheEnd(), mRefusedAs, mOutcome.LinkFailure());
    mLevelEnd = texts.level;
    mView.ShowStatus(texts.status);
}

bool RippleSession::RunLevel(const QString& levelCommand, int level)
{
    mLevelEnd = RippleEnd::NotRun;
    mRelayOpened = false;
    // A close asked for while the start sequence runs ends it before anything more is programmed.
    if (EndsAsClosed()) return false;
    // Each level is a run of its own (a new run of the session's outcome): it reads the units it commanded,
    // and ends through its outcome. A source lost before it (by the start's own read, or the level before)
    // stays lost: the level begins lost, with what lost it.
    const bool lostBefore = mOutcome.LinkLost();
    const LinkLoss lossBefore = mOutcome.TheEnd().loss;
    const QString lostWords = mOutcome.LinkFailure();
    const auto scope = mOutcome.Begin();
    if (lostBefore) mOutcome.LoseLink(lossBefore, lostWords);
    mOutcome.SendNoCheck(0, QStringLiteral("inst:coup all"));
    mOutcome.SendNoCheck(0, levelCommand);
    if (gOutputOn == 0) {
        if (Box(RippleText::RelayWarning(), vbOKCancel | vbExclamation) != vbOK) return false;
        // A close (or the program's end) while the question was open: the relay stays as it is.
        if (EndsAsClosed()) return false;
        OutputOn();
    }
    if (EndsAsClosed()) return false;
    SetupRippleList();
    const RunErrors errors = mOutcome.ReadErrors();
    // A check the source left unanswered: the source is lost, not the list.
    if (errors.IsLost()) {
        LoseLink(errors);
        EndLevel();
        return true;
    }
    if (TakeRead(errors, RippleEnd::ProgrammingError)) {
        Box(RippleText::ProgrammingError(errors.text), vbExclamation);
        // The status says it too: no earlier run's text stands for a list that never ran.
        EndLevel();
        return true;
    }
    if (EndsAsClosed() || NotStartedForOutputOpened()) return false;
    if (level >= 0) mView.MarkLevel(level, true);
    RunRippleTest();
    if (level >= 0) mView.MarkLevel(level, false);
    return true;
}

void RippleSession::SetupRippleList()
{
    const RippleList list =
        RippleListCommands(mProfile, mTestType, mView.Phases(), gSeries == QLatin1String("HVT"));
    for (const QString& command : list.commands) mOutcome.SendNoCheck(0, command);
    mTestSeconds = list.seconds;
}

void RippleSession::RunRippleTest()
{
    const int total = mTestSeconds;
    mView.ShowProgress(0, total, RippleProgressText(0, total));
    mAbortRequested = false;
    mTestRunning = true;
    mOutcome.SendNoCheck(0, QStringLiteral(":init"));
    const RunErrors errors = mOutcome.ReadErrors();
    QString refused;   // the box of a start the source refused: it comes once the abort has gone out
    if (errors.IsLost()) {
        LoseLink(errors);
    } else if (TakeRead(errors, RippleEnd::ExecutionFailed)) {
        refused = RippleText::ExecutionError(errors.text);
        mView.ShowStatus(QLatin1String(RippleText::kExecutionFailed));
    } else {
        mView.ShowStatus(QLatin1String(mProfile.runStatus));
        Delay(300);
        int elapsed = 0;
        bool endedEarly = false;
        QString lostCause;
        for (;;) {
            DoEvents();
            WaitSeconds(float(mProfile.passMs) / 1000.0f, mAbortRequested);
            if (mAbortRequested) break;
            ++elapsed;
            if (elapsed <= total) mView.ShowProgress(elapsed, total, RippleProgressText(elapsed, total));
            const QString statusQuery = QStringLiteral("trig:stat?");
            StateReply reply = SimulatedState(statusQuery, QStringLiteral("BUSY"));
            if (!SourceConnected()) {
                // Nothing answers in simulation: the run lasts its test time.
                if (elapsed >= total) reply = SimulatedState(statusQuery, QStringLiteral("IDLE"));
            } else if (SourceConnectionClosed()) {
                // The link's own error: seen at once, without asking.
                mLinkLost = true;
                lostCause = ConnectionClosedText();
                break;
            } else {
                // The profile's own status queries, and between them a check at a slow pace that the
                // source still answers (a silent source has no link error to see). The check waits as long
                // as the interface's standing time-out.
                const bool regular = QueryStatusThisPass(mProfile, elapsed, total);
                if (regular || RippleLinkCheckThisPass(elapsed)) {
                    // The run's query: a reply left out loses the run its source.
                    reply = mOutcome.Ask(0, statusQuery, regular ? 2 : 1).State();
                    if (!reply.Came() && !mAbortRequested) {
                        mLinkLost = true;
                        lostCause = reply.Cause();
                        break;
                    }
                    endedEarly = !regular && RippleRunEnded(reply);
                }
            }
            if (RippleRunEnded(reply) || mAbortRequested) break;
        }
        if (!lostCause.isEmpty()) {
            const bool closed = SourceConnectionClosed();
            // A closed connection seen without asking: the run's own words.
            mOutcome.LoseLink(RippleText::LinkLostStatus(closed));
            mLinkLost = true;
            TellLostSource(RippleText::NoReply(lostCause));
        } else if (endedEarly) {
            // The source stopped the list before its time: the ripple is no longer applied.
            mOutcome.Fail(RippleText::EndedEarly(elapsed, total));
        }
        // (A source lost at the check of an abort pressed during the run was reported there.)
    }
    AbortRipple(true);
    EndLevel();
    mView.ShowProgress(0, total, RippleProgressText(0, total));
    if (!refused.isEmpty()) Box(refused, vbCritical);
}

bool RippleSession::NotStartedForOutputOpened()
{
    // The relay the start closed was opened by the operator meanwhile: nothing is started with the output open.
    if (!mRelayOpened && gOutputOn != 0) return false;
    mRelayOpened = false;
    mView.ShowStatus(QLatin1String(kNotStartedOutputOpenedText));
    return true;
}

void RippleSession::AbortRipple(bool runsOwn)
{
    // Unit 0 is every run's: sent through the outcome, the operator's abort records nothing a plain send
    // would not.
    mOutcome.SendNoCheck(0, QStringLiteral("abort"));
    CheckAbort(runsOwn);
}

void RippleSession::CheckAbort(bool runsOwn)
{
    DoEvents();
    Delay(200);
    // The run's own abort reads the units the level commanded, and what it finds is the level's: an error
    // the source queued during the run makes it no completion. An abort the operator asked for reads the
    // unit it commanded and keeps what it finds: its box, and the level's end stays the abort's.
    const RunErrors errors = runsOwn ? mOutcome.ReadErrors() : ReadRunErrors({0});
    if (errors.IsLost()) {
        // A source already reported lost is not reported again for the check it left unanswered.
        if (!mLinkLost) LoseLink(errors);
    } else if (errors.IsRefused()) {
        const QString text = RippleText::SourceError(errors.text);
        if (runsOwn) TakeRead(errors, RippleEnd::SourceError);
        mView.ShowStatus(text);
        // The run has ended with the abort: its box does not stand for a run still going.
        mTestRunning = false;
        Box(text, vbExclamation);
    }
    mTestRunning = false;
}

void RippleSession::LoseLink(const RunErrors& errors)
{
    mLinkLost = true;
    // The run's lost source, with what lost it (in the run's words, "Transient run aborted: <cause>").
    mOutcome.TakeEndsRun(errors);
    const QString cause = errors.LostCause();
    const bool closed = SourceConnectionClosed();
    mLevelEnd = RippleEnd::SourceLost;
    TellLostSource(RippleText::NoReply(closed ? cause + QStringLiteral(": ") + ConnectionClosedText() : cause));
    mView.ShowStatus(mOutcome.LinkFailure());
}

void RippleSession::Abort()
{
    mAbortRequested = true;
    AbortRipple(false);
}

void RippleSession::OutputOn()
{
    mOutcome.SendNoCheck(0, QStringLiteral("outp 1"));
    gOutputOn = 1;
    mView.ShowOutputState();
}

void RippleSession::OutputOff()
{
    const bool running = mTestRunning;
    if (running) {
        if (Box(RippleText::OffDuringRun(), vbYesNo | vbQuestion) != vbYes) return;
        mAbortRequested = true;
    }
    // A start being set up ends before its run command.
    if (mBusy) mRelayOpened = true;
    // The operator's power-off, within one query's time of what is in progress. During a run the run's abort
    // goes with it, back to back; the abort's check, and its box, come after both: the source's error queue
    // never holds the relay's Open.
    SendWindowsRelayOff(
        running,
        [this, alive = std::weak_ptr<int>(mAlive)] {
            if (!alive.expired()) mView.ShowOutputState();
        },
        [this, alive = std::weak_ptr<int>(mAlive)](const QString& text) {
            if (!alive.expired()) mView.ShowStatus(text);
        });
    if (running) CheckAbort(false);
}

void RippleSession::ResetListMemory()
{
    for (const QString& command : ResetListCommands(mProfile, gOutputMode, gFreq, gSeries == QLatin1String("HVT")))
        Send(command);
    const QString errors = GetSourceErrors();
    if (!errors.isEmpty() && !ClosedConnectionTold()) Box(errors, vbExclamation);
}

bool RippleSession::QueryUnload()
{
    if (mClosed) return true;
    if (mTestRunning) {
        if (mCloseAfterRun) return false;
        if (Box(RippleText::CloseDuringRun(), vbYesNo | vbQuestion) != vbYes) return false;
        mAbortRequested = true;
        AbortRipple(false);
        mCloseAfterRun = true;
        return false;
    }
    if (mBusy) {
        // The activation or the start sequence ends first; the window closes then.
        mCloseAfterRun = true;
        mAbortRequested = true;
        return false;
    }
    CloseSteps();
    return true;
}

void RippleSession::EndWithProgram()
{
    mEndWithProgram = true;
    if (mTestRunning && !mAbortRequested) {
        mAbortRequested = true;
        AbortRipple(false);
    } else if (mBusy) {
        mAbortRequested = true;
    }
}

void RippleSession::StopForOutputOpened()
{
    if (mTestRunning && !mAbortRequested) {
        mAbortRequested = true;
        AbortRipple(false);
    } else if (mBusy) {
        mRelayOpened = true;
    }
    mView.ShowOutputState();
}

void RippleSession::CloseSteps()
{
    mClosed = true;
    ResetListMemory();
    Send(QStringLiteral("trac:del ") + QLatin1String(kRippleWave2));
    WaitSeconds(2.0f);
    Send(QStringLiteral("trac:del ") + QLatin1String(kRippleWave16));
    WaitSeconds(2.0f);
    SendProtection(ProtectionCommand(gArbRestriction));
    Send(OutputModeCommand(mSavedOutputMode));
    gOutputMode = mSavedOutputMode;
}

void StartOverTwoLevels(RippleSession& session)
{
    const auto Box = [&session](const QString& text, int style) { return session.Box(text, style); };
    RippleView& view = session.View();
    view.SetStartEnabled(false);
    const int category = view.Category();
    session.SetTestType(category);
    auto level = [&](int index) {
        return QStringLiteral("volt:ac 0;:volt:offs ") + AmdLevelText(category, index);
    };
    bool declined = false;
    RippleEnd first = RippleEnd::NotRun, second = RippleEnd::NotRun;
    if (view.LevelTicked(0) && !session.AbortRequested()) {
        declined = !session.RunLevel(level(0), 0);
        first = session.LevelEnd();
    }
    // A source lost in the first level gets no second one.
    if (!declined && !session.LinkLost()) {
        Box(RippleText::SecondRun(session.AbortRequested()), vbInformation);
        if (view.LevelTicked(1) && !session.AbortRequested()) {
            Box(RippleText::SendingLevel(AmdLevelText(category, 1)), vbInformation);
            session.RunLevel(level(1), 1);
            second = session.LevelEnd();
        }
    }
    // Both levels asked for and not both completed: the status names each, so the last level's text does
    // not stand for the other's. A lost source keeps its own text: it ended the start.
    const bool bothTicked = view.LevelTicked(0) && view.LevelTicked(1);
    const bool firstOffered = first != RippleEnd::NotRun || !view.LevelTicked(0);
    if (bothTicked && firstOffered && !session.CloseAfterRun() && !session.LinkLost()
        && !(first == RippleEnd::Completed && second == RippleEnd::Completed))
        view.ShowStatus(RippleText::LevelsStatus(AmdLevelCaption(category, 0), first, AmdLevelCaption(category, 1), second));
    view.SetStartEnabled(true);
}
