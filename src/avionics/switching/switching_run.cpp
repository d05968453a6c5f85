#include "avionics/switching/switching_run.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "link/runerrors.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <utility>

QString SwitchingRunner::RunRows(const TransientRunPlan& plan, const std::function<TransientRow(int)>& buildRow)
{
    mRunning = true;
    mAbortRequested = false;   // once per Start: an abort while a row is built and sent is kept
    mRelayOpened = false;
    mRowStarted = false;
    mEndBoxes.clear();
    const auto scope = mOutcome.Begin();
    if (plan.dc) {
        for (int i = 0; i < (plan.threePhase ? 3 : 1); ++i)
            if (plan.ticked[size_t(i)]) gPhase[size_t(i)].DcOffset = plan.voltage;
    } else {
        gFreq = plan.frequency;
        for (int i = 0; i < (plan.threePhase ? 3 : 1); ++i)
            if (plan.ticked[size_t(i)]) gPhase[size_t(i)].Voltage = plan.voltage;
    }
    // What the queue holds before the run's first command is not the run's; a read left unanswered ends the
    // run before anything is sent.
    if (gInterfaceType != InterfaceSimulation && mOutcome.DiscardEndsRun())
        EndWith(SentenceStart(mOutcome.LostRead().LostCause()) + QStringLiteral(" before the run. No row is run."));
    if (!mAbortRequested) {
        SendForRun(NominalCommands(plan.dc, plan.threePhase, plan.ticked, plan.voltage, plan.frequency));
        SendForRun(SetPhaseListModesCommands(plan.ticked, plan.threePhase));
        SendForRun(SetupTriggerCommands(plan.repeatText, plan.retrigger));
    }
    int ran = 0;
    mCompletedRows = 0;
    for (int r = 1; r <= plan.rows; ++r) {
        if (mAbortRequested) continue;
        mView.ShowStatus(QStringLiteral("Executing row %1").arg(r));
        const TransientRow row = buildRow(r);
        if (SendAndRunRow(row, plan) && mCompletedRows == ran) ++mCompletedRows;
        ++ran;
    }
    mRunning = false;
    if (mAbortRequested) mOutcome.Stop();
    mOutcome.Finish();
    // The result and the status say how the run ended: completed only when every row ran to its end; else
    // the first failure, refusal or lost source, or the operator's abort.
    const RunEnd end = mOutcome.TheEnd();
    mEndedAt = end.EndedAt();
    const SwitchingEndTexts texts = SwitchingEndTextsFor(end, ran == plan.rows);
    mView.ShowStatus(mRelayOpened && !mRowStarted ? QLatin1String(kNotStartedOutputOpenedText) : texts.status);
    // The boxes of the failure come once the last row's abort has gone out.
    const QStringList boxes = std::exchange(mEndBoxes, {});
    for (const QString& text : boxes) MsgBox(text, vbExclamation, gAppTitle);
    mAbortRequested = false;
    return texts.result;
}

bool SwitchingRunner::SendAndRunRow(const TransientRow& row, const TransientRunPlan& plan)
{
    SendForRun(RowSendCommands(row, plan.table2, plan.hvt));
    bool ended = true;
    if (gInterfaceType != InterfaceSimulation) ended = RunTransient(row, plan.repeatText);
    else WaitSeconds(row.delay);
    // An abort, a failure or a source error after the row leaves it not completed.
    return ended && !mAbortRequested && !mOutcome.Ended();
}

bool SwitchingRunner::RunTransient(const TransientRow& row, const QString& repeatText)
{
    // The operator opened the relay while the row was set up: it is not started, and the relay stays open.
    if (mRelayOpened) return false;
    mView.EnableStart(false);
    if (gOutputOn == 0) {
        mOutcome.SendNoCheck(0, QStringLiteral("outp 1"));
        gOutputOn = 1;
        mView.ShowOutputIndicator();
        Delay(500);
    }
    mOutcome.SendNoCheck(0, QStringLiteral(":init"));
    mRowStarted = true;
    mView.ShowStatus(QStringLiteral("Transient in progress, polling status..."));
    const qint64 limitMs = qint64(RunLimitSeconds(row, repeatText) * 1000.0);
    const qint64 start = Clock::NowMs();
    bool ended = false;   // the source said the list is no longer running
    for (;;) {
        WaitSeconds(kPollPauseSeconds, mAbortRequested);
        if (mAbortRequested) break;
        // The run's query: a reply left out loses the run its source. A reply that says nothing is no state:
        // the poll goes on (to its limit).
        const StateReply reply = mOutcome.Ask(0, QStringLiteral("trig:stat?"), kPollTimeoutSeconds).State();
        if (!reply.Came()) {
            EndWith(SentenceStart(reply.Cause()) + QStringLiteral(": the transient's end is unknown. The remaining rows are skipped."));
            break;
        }
        if (!reply.NothingCame() && !IsBusyReply(reply)) {
            ended = true;
            break;
        }
        if (mAbortRequested) break;
        if (Clock::NowMs() - start > limitMs) {
            const QString cause = QStringLiteral("the transient did not end within %1 s").arg(limitMs / 1000);
            mOutcome.Fail(cause);
            EndWith(SentenceStart(cause) + QStringLiteral(": it is aborted and the remaining rows are skipped."));
            break;
        }
    }
    AbortTransient();
    // Completed only when the source said so and the error check after the row found nothing; an abort or
    // a failure is named at the run's end.
    if (ended && !mOutcome.Ended()) mView.ShowStatus(QStringLiteral("Transient execution completed."));
    return ended;
}

void SwitchingRunner::SendForRun(const QStringList& commands)
{
    for (const QString& c : commands) mOutcome.SendNoCheck(0, c);
}

void SwitchingRunner::AbortTransient(bool abortSent)
{
    mView.EnableAbort(false);
    mView.EnableStart(true);
    // Unit 0 is every run's: sent through the outcome, the operator's abort records nothing a plain send
    // would not.
    if (!abortSent) mOutcome.SendNoCheck(0, QStringLiteral("abort"));
    Delay(200);
    // The run's read covers the units it commanded; an abort outside a run reads the unit it commanded.
    const RunErrors errors = mRunning ? mOutcome.ReadErrors() : ReadRunErrors({0});
    if (errors.IsLost() && mRunning) {
        // The source left the check unanswered: a lost source, not a source error. Reported once.
        const bool first = !mOutcome.Ended();
        mOutcome.TakeEndsRun(errors);
        if (first) EndWith(SentenceStart(errors.LostCause()) + QStringLiteral(" after the transient. The remaining rows are skipped."));
        mAbortRequested = true;
    } else if (!errors.IsClear()) {
        const QString text = QStringLiteral("Source Error: \r\n") + errors.text;
        mView.ShowStatus(text);
        mAbortRequested = true;
        if (mRunning) {
            mOutcome.TakeEndsRun(errors);
            mEndBoxes << text;
        } else {
            MsgBox(text, vbExclamation, gAppTitle);
        }
    }
    mView.EnableAbort(true);
}

void SwitchingRunner::EndWith(const QString& text)
{
    mAbortRequested = true;
    // Shown at the run's end, once the row's abort has gone out.
    mEndBoxes << text;
}

QString SwitchingNotCompletedText(int completed, int rows)
{
    const int first = qMax(0, completed) + 1;
    if (first > rows) return {};
    if (first == rows) return QStringLiteral("Not completed: row %1.").arg(rows);
    return QStringLiteral("Not completed: rows %1 to %2.").arg(first).arg(rows);
}
