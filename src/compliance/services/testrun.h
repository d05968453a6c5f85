#pragma once
// The run controller of the test windows that step through rows with waits: the running flag, the Stop
// request (as the window keeps it, read through a predicate), bounded waits on the platform clock that a
// Stop ends within one slice, the progress of the run (row, repeat, elapsed time), a reply the source
// left out (which ends the run with one report), and a close of the window during the run that waits
// until the run has unwound.
#include "link/runerrors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// The texts of a run that lost its source: "Test aborted: no reply from the source to "<query>"." when
// the source stayed silent, "Test aborted: the connection to the source was closed ("<query>")." when the
// interface closed.
QString NoReplyText(const QString& query);

// The end of a run after an error check: a check the source did not answer says so ("Test aborted: " and
// the line of `errors` that names the unanswered read), rather than that the source reported an error.
QString ErrorCheckEndText(const QString& errors);

// The end of a run the source refused a command of (`errors` as GetSourceErrors gives them, answered):
// "Test aborted: the source reported -113,"Undefined header"." (entries joined by "; ").
QString SourceErrorEndText(const QString& errors);
inline QString SourceErrorEndText(const RunErrors& refusal) { return SourceErrorEndText(refusal.text); }

// The report's result of a run that ended without its verdict on a failure of its own: "NONE, " and the
// cause as its box tells it, on one line, its leads left off ("ERROR: ", and "Test aborted: " or "Test
// aborted. ": "NONE, " says so already).
QString NoVerdictResult(const QString& cause);
// The result of a run that ended because no row of its sequence was defined: it applied nothing.
inline constexpr const char* kNoSequenceResult = "NONE, No test sequence defined.";

// The texts of a run that ended without its verdict, where the end alone decides them: the status, or the
// window's report of the lost source (its box, and the status that names the way back); the report's result
// when the end names one (a Stop keeps none; a lost source's begins "NONE, " as a Stop's does). `box` is
// empty here: a window that names a refusal in a box of its own adds it.
struct TestEndTexts {
    QString status;
    QString box;
    bool lostReport = false;
    bool resultSet = false;
    QString result;
};
// `stoppedStatus`: the status of a run the operator stopped.
TestEndTexts TestEndTextsFor(const RunEnd& end, const QString& stoppedStatus);

// The end of a run after the wait for the trigger state `state` (WaitForTrigState): a query or check
// left without a reply says so, a wait past its bound says "Test aborted: Time-out waiting for the
// trigger state IDLE."; empty when the state came or the wait was stopped.
struct TrigStateWait;
QString TrigStateWaitEndText(const TrigStateWait& wait, const QString& state);

class TestRun {
public:
    // `stopRequested` answers whether the operator asked the run to stop (the window's Stop control).
    explicit TestRun(std::function<bool()> stopRequested);

    // The slice of every wait: a Stop is seen at the latest this long after it was asked for.
    static constexpr float kSliceSeconds = 0.02f;

    // A run starts: running, no close pending, no lost reply, progress from zero, the elapsed time from now.
    // Hold the scope for the run's body: it finishes the run's outcome on every way out.
    [[nodiscard]] RunOutcome::Scope Begin(int totalRows = 0);
    // The run has unwound. True when the window was closed meanwhile: the caller closes it now.
    bool End();
    bool Running() const { return mRunning; }
    bool StopRequested() const { return mStopRequested && mStopRequested(); }

    // A close of the window while the run goes on: noted, so the window closes once End() is reached.
    // The caller asks the run to stop itself.
    void CloseAfterRun() { mCloseAfter = mEndsAsClosed = true; }
    // The program's end while the run goes on: the run ends as on a close, but the window stays (the
    // program ends after it). The caller asks the run to stop itself.
    void EndWithProgram() { mEndsAsClosed = true; }
    // Whether the run ends as on a close (CloseAfterRun or EndWithProgram).
    bool CloseAfter() const { return mEndsAsClosed; }

    // Waits `seconds` on the platform clock in slices; false as soon as a Stop is seen (at once when one
    // is pending).
    bool Wait(float seconds);

    // One tick of the seconds-of-day timer. `NextWholeSecond` waits until the clock passes its next whole
    // second, `FullSecond` a whole second from now; either ends early on a Stop when `honourStop`, and near
    // midnight (where the seconds of the day start again) simply delays a second. False when a Stop was
    // seen (only when `honourStop`).
    enum class Tick { NextWholeSecond, FullSecond };
    bool WaitOneSecond(Tick tick, bool honourStop = true);

    // Polls `done` until it answers true, a Stop comes, or the clock passes `deadlineMs` (Clock::NowMs()
    // time). Each round lets events in, then reads Stop, then `done`, then the deadline, then waits
    // `sliceSeconds` (none when 0: `done` itself waits, as a query does). A `done` that asks the source
    // through the run (Ask) ends the wait at once with Lost when the run lost its source.
    enum class Outcome { Done, Stopped, TimedOut, Lost };
    Outcome WaitFor(const std::function<bool()>& done, qint64 deadlineMs, float sliceSeconds);

    // ---- How the run ends (link/runerrors.h). The first query or error check of the run that got no
    // reply (a silent source, a closed connection, a query not sent because the link still owes a reply) is
    // kept; the run ends at its next look at LinkLost(), reports LinkFailure() once ("Test aborted: <cause>."),
    // asks no verdict and sends nothing more but its restore, unchecked. The first read that found the source
    // refusing a command ends it as refused (Refused(), Refusal()). The verbs that may end the run say so in
    // their names: true when the run has ended.
    // A query of the run (RunOutcome::Ask): its answer (io/queryanswer.h), the reply in the form it is read
    // by; a reply left out ends the run as lost, naming the query.
    QueryAnswer Ask(int offset, const QString& query, int timeoutSeconds) { return mOutcome.Ask(offset, query, timeoutSeconds); }
    // Notes what lost the source (the first loss only).
    void NoteLoss(const LinkLoss& loss) { mOutcome.LoseLink(loss); }
    // Takes a queue read of the run (ReadRunErrors): true when it ends the run, refused or with its check
    // unanswered (noted as ErrorCheckEndText says it).
    bool TakeEndsRun(const RunErrors& read);
    // Reads the queues of the units the run commanded (from Begin on) and takes the read.
    bool ReadErrorsEndsRun() { return TakeEndsRun(mOutcome.ReadErrors()); }
    // The run's traffic (RunOutcome): each send records the unit it commands.
    RunErrors Send(int offset, const QString& command) { return mOutcome.Send(offset, command); }
    void SendNoCheck(int offset, const QString& command) { mOutcome.SendNoCheck(offset, command); }
    void Commanded(int offset) { mOutcome.Commanded(offset); }
    // Reads and drops the queues of every unit of the source (before the run's first command, and where
    // the run only empties the queue); true when a read got no reply, noted as the run's lost source.
    bool DiscardEndsRun() { return TakeEndsRun(mOutcome.LinkLost() ? mOutcome.LostRead() : DiscardRunErrors()); }
    // As above for `units` only: where the run only empties what its commands to those units queued (a
    // capture's "*cls" pair).
    bool DiscardEndsRun(const QList<int>& units)
    {
        return TakeEndsRun(mOutcome.LinkLost() ? mOutcome.LostRead() : DiscardRunErrors(units));
    }
    // The run's outcome: its end (RunOutcome::TheEnd) and its own failures.
    RunOutcome& EndOfRun() { return mOutcome; }
    const RunOutcome& EndOfRun() const { return mOutcome; }
    // Notes a lost reply described by `text` (the first loss only).
    void NoteLinkFailure(const QString& text) { mOutcome.LoseLink(text); }
    bool LinkLost() const { return mOutcome.LinkLost(); }
    const QString& LinkFailure() const { return mOutcome.LinkFailure(); }
    bool Refused() const { return mOutcome.Refused(); }
    const RunErrors& Refusal() const { return mOutcome.Read(); }
    // The run's end: the first refusal or lost source, else a Stop, else completed.
    RunOutcome::End Ending() const;
    // The run's end for its texts (RunOutcome::TheEnd, a Stop asked through the window counted).
    RunEnd TheEnd() const;

    // ---- Progress.
    int row = 0;         // the row being run (1-based; 0 before the first)
    int repeat = 0;      // the repeat of that row (1-based)
    int totalRows = 0;   // the rows the run will step through (0 when not known beforehand)
    qint64 ElapsedMs() const;

private:
    std::function<bool()> mStopRequested;
    bool mRunning = false;
    bool mCloseAfter = false;
    bool mEndsAsClosed = false;
    qint64 mStartMs = 0;
    RunOutcome mOutcome;
};
