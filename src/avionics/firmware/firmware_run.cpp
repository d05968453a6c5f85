#include "avionics/firmware/firmware_run.h"

#include "compliance/services/testreport.h"
#include "compliance/services/testwindow.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "core/globals.h"
#include "io/transports.h"
#include "link/predicates.h"
#include "link/runerrors.h"
#include "core/scopedflag.h"
#include "io/waits.h"
#include "platform/events/msgbox.h"

#include <QDateTime>

namespace {

bool MultiUnit() { return bIsMultiController(gModelIndex); }
bool Simulated() { return gInterfaceType == InterfaceSimulation || !SourceConnected(); }

// The end of the run in the form of its start (FillReportRecord).
QString EndDateTime() { return SystemDateTime(QDateTime::currentDateTime()); }

} // namespace

int OverdueRounds(int nominalSeconds) { return nominalSeconds + 60; }

void FirmwareRunner::Report(const QString& text)
{
    if (mReported) return;
    mReported = true;
    const ScopedFlag inBox(mInBox);
    MsgBox(text, vbExclamation, gAppTitle);
}

FirmwareRunResult FirmwareRunner::RunSelectedTests(const FirmwareRunPlan& plan, QString* testResult)
{
    mPlan = plan;
    mProfile = plan.profile;
    const FirmwareProfile& p = *mProfile;
    const PanelConditions& c = plan.conditions;
    const bool multi = MultiUnit();
    mUnits = TestUnits(c.phase, multi, IsSplitPhase(gModelIndex));
    mRunning = true;
    mAbortRequested = false;
    mClosing = false;
    mReported = false;
    mNotes.clear();
    mEntry = -1;
    if (testResult) *testResult = QLatin1String(kResultRunning);
    FirmwareRunResult result;
    // The run sends through its outcome, which records the units it commands: its reads cover exactly those.
    const auto scope = mOutcome.Begin();

    // What the queues hold before the run's first command is not the run's; a read left unanswered ends
    // the run before anything is sent.
    if (mOutcome.DiscardEndsRun()) {
        EndOnLostRead(QString(), mOutcome.LostRead(), LostAt::BeforeCommand);
    } else {
        for (const SetupCommand& s : RunSetupCommands(p, c, multi)) {
            // A close during the set-up ends the run before its first test.
            if (mClosing) break;
            if (s.allUnits) SendToAllUnits(s.command, &mOutcome);
            else mOutcome.SendNoCheck(0, s.command);
            if (s.waitSeconds > 0) WaitSeconds(float(s.waitSeconds));
        }
    }

    const FirmwareTable table = RunTable(p, c);
    bool unfinished = false;   // a ticked test did not complete
    for (int e = 0; e < p.entries && !mOutcome.Ended() && !mClosing; ++e) {
        if (plan.ticked.value(e)) {
            mEntry = e;
            mView.MarkRunning(e, true);
            const bool interruption = p.kind == FirmwareKind::Do160 && e == 7;
            if (interruption) ApplyInterruptionRule();
            const int runs = interruption ? qBound(1, plan.repeat, 9) : 1;
            // Completed only when every run of the test went to its end.
            bool completed = true;
            for (int r = 0; r < runs && !mOutcome.Ended(); ++r) {
                const TestEnd end = RunFirmwareTest(table[e].suffix, table[e].seconds, IsFlaggedTest(p, c, e));
                if (end != TestEnd::Completed) completed = false;
                if (mClosing || mAbortRequested) completed = false;
                if (mClosing) break;
            }
            if (completed) result.completed << e;
            else unfinished = true;
            mView.MarkRunning(e, false);
        }
        if (mAbortRequested) break;
    }
    mEntry = -1;

    // The run's end: a lost source or a test never completed ends it with no known end time; the operator's
    // abort next; else it went to its end, completed only when every ticked test did (a test the source
    // refused ran no part of it).
    if (mAbortRequested) mOutcome.Stop();
    const FirmwareEndTexts texts = FirmwareEndTextsFor(mOutcome.TheEnd(), unfinished);
    result.testResult = texts.result;
    result.endTime = texts.endTimeKnown ? EndDateTime() : QLatin1String(kEndNone);
    if (!texts.status.isEmpty()) mView.ShowStatus(texts.status);
    result.sourceNotes = mNotes;
    mOutcome.Finish();
    if (testResult) *testResult = result.testResult;
    mRunning = false;
    return result;
}

void FirmwareRunner::NoteSourceReport(const RunErrors& read, const char* when)
{
    // The source's entries are never silent: the test's lines of the report and the status line name them,
    // each entry whole.
    const FirmwareSourceNote note{QLatin1String(when), read.Entries()};
    if (mEntry >= 0 && !mNotes[mEntry].contains(note)) mNotes[mEntry] << note;
    mTestNotes << note;
    mView.ShowStatus(FirmwareTestStatus(QString(), mTestNotes));
}

void FirmwareRunner::ApplyInterruptionRule()
{
    const PanelConditions& c = mPlan.conditions;
    const int phase = (c.phase == PhaseOptAll || MultiUnit() || c.phase < 0) ? 0 : c.phase;
    const bool dc = c.outputMode == ModeDc;
    float& setting = dc ? gPhase[size_t(phase)].DcOffset : gPhase[size_t(phase)].Voltage;
    const std::optional<float> v = InterruptionVoltage(gFirmwareRevNum, setting);
    if (!v) return;
    setting = *v;
    if (c.phase == PhaseOptAll)
        for (size_t i : {size_t(1), size_t(2)}) (dc ? gPhase[i].DcOffset : gPhase[i].Voltage) = *v;
    mOutcome.SendNoCheck(0, InterruptionVoltageCommand(c.outputMode, *v));
}

FirmwareRunner::TestEnd FirmwareRunner::RunFirmwareTest(const QString& suffix, int seconds, bool flagged)
{
    const bool do160 = mProfile->kind == FirmwareKind::Do160;
    const QString command = QLatin1String(mProfile->commandPrefix) + suffix;
    mTestNotes.clear();
    mView.ShowProgress(0, seconds);
    auto pause = [do160](float s) {
        if (do160) WaitSeconds(s);
    };
    auto outputOn = [this] {
        gOutputOn = 1;
        mView.ShowOutputState();
    };

    // The checks before the command: the queues of the units the run commanded are read. What they hold
    // (an error of the set-up, a keyword an older firmware lacks) does not stop the test, but it is named in
    // the test's line of the report and in the status line; a check the source left unanswered ends the run
    // as a lost source.
    const auto readBefore = [this]() {
        const RunErrors before = mOutcome.ReadErrors();
        if (before.IsRefused()) NoteSourceReport(before, "before the test");
        return before;
    };
    RunErrors errors;
    if (MultiUnit()) {
        // The checks before the command: the test runs on the units that have had it.
        LostAt checks = LostAt::BeforeCommand;
        for (int unit : mUnits) {
            mOutcome.SendNoCheck(unit, QStringLiteral("inst:coup all"));
            mOutcome.SendNoCheck(unit, QStringLiteral("outp on"));
            outputOn();
            pause(0.1f);
            const RunErrors before = readBefore();
            if (before.IsLost()) return EndOnLostRead(command, before, checks);
            if (do160) Delay(30);
            if (IsTestComplete(0) == Check::NoReply) return EndOnLostReply(command, mLostCompletion, checks);
            // The window is closing: no test is started any more.
            if (mClosing) return TestEnd::Aborted;
            mOutcome.SendNoCheck(unit, command);
            checks = LostAt::Running;
            pause(0.1f);
            if (flagged && do160) {
                Delay(100);
                mOutcome.SendNoCheck(unit, QStringLiteral("outp on"));
                WaitSeconds(0.1f);
            }
            errors = mOutcome.ReadErrors();
            if (!errors.IsClear()) break;
            mView.ShowStatus(QStringLiteral("Command '") + command + QStringLiteral("' in progress..."));
        }
    } else {
        mOutcome.SendNoCheck(0, QStringLiteral("outp on"));
        pause(0.1f);
        outputOn();
        // The checks before the command: nothing of this test runs yet.
        const RunErrors before = readBefore();
        if (before.IsLost()) return EndOnLostRead(command, before, LostAt::BeforeCommand);
        if (IsTestComplete(0) == Check::NoReply) return EndOnLostReply(command, mLostCompletion, LostAt::BeforeCommand);
        if (mClosing) return TestEnd::Aborted;
        mOutcome.SendNoCheck(0, command);
        pause(0.1f);
        if (flagged && do160) {
            Delay(100);
            mOutcome.SendNoCheck(0, QStringLiteral("outp on"));
            WaitSeconds(0.5f);
        }
        errors = mOutcome.ReadErrors();
        if (errors.IsClear()) mView.ShowStatus(command + QStringLiteral(" in progress"));
    }

    // An error check the source left unanswered is a lost source, not a command error.
    if (errors.IsLost()) return EndOnLostRead(command, errors);
    TestEnd end = TestEnd::Completed;
    bool sourceEnded = false;   // the source said the test was over (completed, or ended as asked)
    if (errors.IsRefused()) {
        const ScopedFlag inBox(mInBox);
        MsgBox(errors.text + QStringLiteral("\r\nTEST EXECUTION ERROR : Could not issue '\r\n") + command
                   + QStringLiteral("' successfully."),
               vbInformation, gAppTitle);
        mView.ShowStatus(FirmwareTestStatus(QStringLiteral("Command Execution Error..."), mTestNotes));
        end = TestEnd::CommandError;
    } else {
        // One check a round; the DO-160 surge tests get their output on again before each check, the
        // MIL-STD-704 ripple test is first checked once its nominal time has passed.
        bool holdChecks = flagged && !do160;
        int remaining = seconds;
        int value = 0;
        for (;;) {
            --remaining;
            if (flagged && do160) {
                mOutcome.SendNoCheck(0, QStringLiteral("outp on"));
                WaitSeconds(0.5f);
            }
            const Check check = (holdChecks && remaining >= 0) ? Check::Busy : IsTestComplete(remaining);
            if (check == Check::NoReply) return EndOnLostReply(command, mLostCompletion);
            if (value < seconds) mView.ShowProgress(++value, seconds);
            if (check == Check::Done) break;
            if (-remaining > OverdueRounds(seconds)) {
                // The source still runs the test: it is aborted once, and the report says if that failed.
                const QString overdue = QStringLiteral("'") + command
                                        + QStringLiteral("' did not complete: the source still reported it running %1 s "
                                                         "after its nominal %2 s.")
                                              .arg(seconds - remaining)
                                              .arg(seconds);
                mOutcome.Fail(overdue);
                Report(overdue + QStringLiteral("\r\nThe test sequence has ended.") + AbortAfterFailure());
                mView.ShowStatus(QStringLiteral("Test did not complete: test sequence ended"));
                end = TestEnd::Overdue;
                break;
            }
            WaitSeconds(1.0f);
            if (holdChecks && mAbortRequested) holdChecks = false;
        }
        if (end == TestEnd::Completed) {
            sourceEnded = true;
            // The source ended the test as asked by an abort or a close: it did not complete.
            if (mAbortRequested || mClosing) end = TestEnd::Aborted;
        }
    }
    // A close (or the program's end) that came while the command error's box was open: nothing more goes out.
    if (end == TestEnd::CommandError && mClosing) return end;
    if (end == TestEnd::Completed || end == TestEnd::CommandError || end == TestEnd::Aborted) {
        // The read after the test covers the units the test commanded; what it finds leaves the test as it
        // ended, named in the status line and the test's line of the report.
        const RunErrors after = mOutcome.ReadErrors();
        if (after.IsLost()) return EndOnLostRead(command, after, LostAt::AfterCommand);
        if (after.IsRefused()) NoteSourceReport(after, "after the test");
        // "Completed" only once that read is clear; what the source reported before the test stays said
        // beside it.
        else if (sourceEnded) mView.ShowStatus(FirmwareTestStatus(QStringLiteral("Completed"), mTestNotes));
        if (sourceEnded) mView.ShowProgress(0, seconds);
    }
    return end;
}

FirmwareRunner::Check FirmwareRunner::IsTestComplete(int remaining)
{
    if (Simulated()) return (mAbortRequested || remaining <= 0) ? Check::Done : Check::Busy;
    // Closing the window: the test being polled ends here.
    if (mClosing) return Check::Done;
    // Complete only when every unit that got the command says so; each is asked, so no reply is left
    // pending on the bus. A reply a unit leaves out loses the run its source (the run's query): the units
    // after it are not asked.
    bool all = true;
    for (int unit : mUnits) {
        const OpcReply reply = mOutcome.Ask(unit, QStringLiteral("*OPC?"), kCompletionTimeoutSeconds).Opc();
        if (!reply.Came()) {
            mLostCompletion = reply.Cause();
            return Check::NoReply;
        }
        if (!reply.Complete()) all = false;
    }
    return all ? Check::Done : Check::Busy;
}

QString FirmwareRunner::LostCheck(const QString& errors)
{
    QString cause = LostCheckCause(errors);
    if (cause.isEmpty()) return {};
    if (SourceConnectionClosed()) cause += QStringLiteral(": ") + ConnectionClosedText();
    return cause;
}

FirmwareRunner::TestEnd FirmwareRunner::EndOnLostRead(const QString& command, const RunErrors& read, LostAt at)
{
    mOutcome.TakeEndsRun(read);
    // The check named by this command: the sentence names the command once, saying when.
    QString cause = LostCheck(read.text);
    if (at != LostAt::BeforeCommand && !read.loss.checked.isEmpty() && read.loss.checked == command.trimmed())
        cause.replace(QStringLiteral(" after \"%1\"").arg(read.loss.checked), QString());
    return EndOnLostReply(command, cause, at);
}

FirmwareRunner::TestEnd FirmwareRunner::EndOnLostReply(const QString& command, const QString& cause, LostAt at)
{
    QString when;
    if (at == LostAt::Running) when = QStringLiteral(" while '") + command + QStringLiteral("' was running");
    if (at == LostAt::AfterCommand) when = QStringLiteral(" after '") + command + QStringLiteral("' had ended");
    mOutcome.LoseLink(cause);
    Report(SentenceStart(cause) + when + QStringLiteral(".\r\nThe test sequence has ended.") + AbortAfterFailure());
    mView.ShowStatus(QStringLiteral("Test sequence ended: ") + cause);
    return TestEnd::NoReply;
}

QString FirmwareRunner::AbortAfterFailure()
{
    // A source the run has lost is asked nothing more: the abort goes out unchecked, and the source may still
    // run the test.
    if (mOutcome.LinkLost()) {
        for (int unit : mUnits) mOutcome.SendNoCheck(unit, QStringLiteral("ABORT"));
        if (SourceConnectionClosed())
            return QStringLiteral("\r\nThe test may still be running: the abort sent to the source failed (") + ConnectionClosedText() +
                   QStringLiteral(").");
        return QStringLiteral("\r\nThe test may still be running: the abort went out, but the source did not answer to confirm it.");
    }
    // The abort the operator's Abort sends, tried once: the source may still run the test.
    QString failed;
    for (int unit : mUnits) {
        const AbortSent sent = SendAbort(unit, &mOutcome);
        if (failed.isEmpty() && !sent.error.isEmpty())
            failed = sent.lost.isEmpty() ? sent.error.section(QLatin1Char('\n'), 0, 0).trimmed() : sent.lost;
    }
    if (failed.isEmpty()) return {};
    return QStringLiteral("\r\nThe test may still be running: the abort sent to the source failed (") + failed +
           QStringLiteral(").");
}

FirmwareRunner::AbortSent FirmwareRunner::SendAbort(int unit, RunOutcome* run)
{
    AbortSent sent;
    // Pressed while a poll waits for its reply, the abort is queued behind that query and goes out when it
    // returns: no failure (its check's finding then goes where any queued check's goes). The run's own
    // abort is a command of the run; its text is the exchange's as it stands.
    if (run) run->Commanded(unit);
    ErrorQueueRead check;
    sent.error = SendCommandRead(unit, QStringLiteral("ABORT"), &check);
    sent.lost = LostCheck(sent.error);
    // A write on a closed connection fails with no error text of its own: the abort never left.
    if (sent.error.isEmpty() && SourceConnectionClosed()) sent.error = sent.lost = ConnectionClosedText();
    return sent;
}

void FirmwareRunner::AbortFirmwareTest(const FirmwareProfile& profile, int phase)
{
    if (!Simulated()) {
        const bool multi = MultiUnit();
        const bool all = multi && phase == PhaseOptAll;
        const QList<int> units = all ? UnitOffsets() : TestUnits(phase, multi, IsSplitPhase(gModelIndex));
        // Every unit's abort goes out before any box: a box of one unit's failure holds no other unit's stop, nor
        // the run's.
        QStringList failures;
        for (int unit : units) {
            // A check the source left unanswered is named: the abort's fate is unknown.
            const AbortSent sent = SendAbort(unit, nullptr);
            if (!sent.error.isEmpty())
                failures << AbortFailureText(profile, multi, all, unit) +
                                (sent.lost.isEmpty() ? QString() : QStringLiteral("\r\n") + sent.lost);
        }
        mAbortRequested = true;
        for (const QString& failure : std::as_const(failures)) MsgBox(failure, vbInformation, gAppTitle);
    }
    mAbortRequested = true;
}

void FirmwareRunner::AbortForClose(const FirmwareProfile& profile, int phase)
{
    AbortFirmwareTest(profile, phase);
    mClosing = true;
}
