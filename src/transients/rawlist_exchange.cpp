#include "transients/rawlist_exchange.h"

#include <utility>

#include "core/conversions.h"
#include "io/exchange.h"
#include "io/queryanswer.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "link/runerrors.h"
#include "measure/state.h"
#include "transients/trans_run.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/leadingnumber.h"


namespace {
constexpr int kQueryTimeout = 2;
}

void SendListCommands(const QStringList& commands, RunOutcome* run)
{
    for (const QString& c : commands) {
        if (run) run->SendNoCheck(0, c);
        else SendCommandNoCheck(0, c);
    }
}

void ReadSourceList(ListData& data, int list, const RawListContext& ctx)
{
    const QString command = ListCommandText(list, ctx);
    if (command.isEmpty()) return;
    int stored = 0;
    if (AskSource(0, command + QStringLiteral(":points?"), kQueryTimeout).Reading().Exact().value_or(0.0) > 0)
        stored = ParseListReply(data, list, AskSource(0, command + QLatin1Char('?'), kQueryTimeout));
    data.at(list, 0) = ListCell::FromInteger(stored);
}

void ReadSourceLists(ListData& data, const RawListContext& ctx)
{
    for (int list : ReadBackLists(ctx)) ReadSourceList(data, list, ctx);
}

QString ReadRepeatCount()
{
    return RepeatCountText(AskSource(0, QStringLiteral("list:coun?"), kQueryTimeout).Reading());
}

QString DownloadLists(const ListData& data, const RawListSettings& settings, const RawListContext& ctx, bool* clearSync,
                      RunOutcome* run)
{
    const QString refused = CheckDownload(data, settings, ctx);
    if (clearSync) *clearSync = false;
    if (refused.isEmpty()) SendListCommands(DownloadCommands(data, settings, ctx, clearSync), run);
    return refused;
}

void SetTransSyncBox(int value)
{
    if (!Forms::WriteCheckBox(QStringLiteral("frmTMeas.chkSync"), value)) gAcqSyncToTransient = value != 0 ? 1 : 0;
}

namespace {
template <typename F, typename... A> void Call(const F& f, A&&... a)
{
    if (f) f(std::forward<A>(a)...);
}
} // namespace

RawListRunner::RawListRunner(Hooks hooks) : mHooks(std::move(hooks)) {}

void RawListRunner::Run(const ListData& data, const RawListSettings& settings, const RawListContext& ctx,
                        bool returnSteady)
{
    if (mRunning) return;
    // A point or start phase that would go out as something the grid does not show: nothing is sent.
    if (const QString refused = CheckListPoints(data, settings, ctx); !refused.isEmpty()) {
        Call(mHooks.warning, refused);
        return;
    }
    mRunning = true;
    mReleased = false;
    mStopRequested = false;
    // The run lasts for this call: its scope finishes it on every way out.
    const RunOutcome::Scope scope = mOutcome.Begin();
    bool triggerOutputInListMode = false;
    bool started = false;   // the lists were started: the run's end is said as one of a running list
    bool notStarted = false;   // the operator opened the relay before they were
    try {
        // What the queue holds before the run's first command is not the run's; a read left unanswered
        // ends the run before anything is sent.
        if (!mOutcome.DiscardEndsRun()) {
            SendListCommands({QStringLiteral("OUTP:TTLT:MODE TRIG"), QStringLiteral("OUTP:TTLT:STAT ON"),
                              QStringLiteral("outp:ttlt:sour list;:outp:ttlt 1")},
                             &mOutcome);
            triggerOutputInListMode = true;
            SendListCommands(ResetListMemoryCommands(settings, ctx), &mOutcome);
            SendListCommands(SetListTriggerCommands(data, settings, ctx), &mOutcome);
            bool clearSync = false;
            const QString refused = DownloadLists(data, settings, ctx, &clearSync, &mOutcome);
            if (!refused.isEmpty()) {
                mOutcome.Fail(refused);
            } else {
                if (clearSync) Call(mHooks.clearTransSync);
                // The lists and their set-up the source refused (or a check it left unanswered): nothing starts.
                // Nor when the operator opened the relay while they were set up: not with the output open.
                const bool refusedNow = mOutcome.TakeEndsRun(mOutcome.ReadErrors());
                if (!refusedNow && mOutcome.TheEnd().outputOpened) {
                    notStarted = true;
                } else if (!refusedNow) {
                    started = true;
                    Stop(ctx, returnSteady, Poll(data));
                    triggerOutputInListMode = false;
                }
            }
            // A run that ends before its list starts leaves the trigger output in its normal mode too.
            if (!started) SendListCommands(TriggerOutputRestoreCommands(), &mOutcome);
        }
    } catch (const std::exception&) {
        mStopRequested = true;
        started = false;   // what the source refused then is said as a programming error
        mOutcome.TakeEndsRun(mOutcome.ReadErrors());
        // Nothing more is said of a run that ended so, unless the source refused something of it.
        mOutcome.Fail(QString());
        if (triggerOutputInListMode) SendListCommands(TriggerOutputRestoreCommands(), &mOutcome);
        Call(mHooks.setRunning, false);
    }
    if (notStarted) Call(mHooks.status, QString::fromLatin1(kNotStartedOutputOpenedText));
    else ShowEnd(started);
    mOutcome.Finish();
    // The boxes of the run come once its stop and restore have gone out: they hold nothing of the source.
    mReleased = true;
    const QStringList warnings = std::exchange(mWarnings, {});
    for (const QString& text : warnings) Call(mHooks.warning, text);
    mRunning = false;
}

void RawListRunner::ShowEnd(bool started)
{
    const RawListEndTexts texts = RawListEndTextsFor(mOutcome.TheEnd(), started);
    if (!texts.status.isEmpty()) Call(mHooks.status, texts.status);
    if (!texts.box.isEmpty()) Warn(texts.box);
}

void RawListRunner::Warn(const QString& text)
{
    if (mRunning && !mReleased) mWarnings << text;
    else Call(mHooks.warning, text);
}

bool RawListRunner::Poll(const ListData& data)
{
    Call(mHooks.setRunning, true);
    if (gOutputOn == 0) {
        mOutcome.SendNoCheck(0, QStringLiteral("outp 1"));
        gOutputOn = 1;
        Call(mHooks.outputChanged);
        Delay(500);
    }
    if (data.count(ListTrigger) > 0) {
        mOutcome.SendNoCheck(0, QStringLiteral(":init:acq;:init"));
        gTransientStarted = true;
    } else {
        mOutcome.SendNoCheck(0, QStringLiteral(":init"));
    }
    Call(mHooks.status, QStringLiteral("Transient in progress, polling status..."));
    Delay(300);
    // A poll the source leaves unanswered loses the run its source (the run's query).
    while (!mStopRequested) {
        DoEvents();
        Delay(500);
        if (mStopRequested) break;
        const StateReply state = mOutcome.Ask(0, QStringLiteral("trig:stat?"), kQueryTimeout).State();
        if (mOutcome.LinkLost()) return false;
        // A reply the run could not have with the link sound: its end is decided, the poll goes no further.
        if (mOutcome.Ended()) break;
        if (state.StartsWith(QStringLiteral("IDLE"))) break;
    }
    return true;
}

void RawListRunner::Stop(const RawListContext& ctx, bool returnSteady, bool answered)
{
    Call(mHooks.setRunning, false);
    mOutcome.SendNoCheck(0, QStringLiteral("abort"));
    Delay(200);
    // A source the run has lost is asked nothing more: its restore goes out unchecked.
    if (answered) mOutcome.TakeEndsRun(mOutcome.ReadErrors());
    SendListCommands(TriggerOutputRestoreCommands(), &mOutcome);
    if (returnSteady) SendListCommands(ReturnToSteadyStateCommands(ctx), &mOutcome);
}
