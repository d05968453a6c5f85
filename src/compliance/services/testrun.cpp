#include "compliance/services/testrun.h"

#include "io/exchange.h"
#include "link/predicates.h"
#include "io/readpass.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/clock.h"

#include <cmath>

QString NoReplyText(const QString& query) { return QStringLiteral("Test aborted: ") + LostReplyText(query) + QLatin1Char('.'); }

QString ErrorCheckEndText(const QString& errors)
{
    if (!ErrorCheckLost(errors)) return QStringLiteral("Test aborted. Source reported error.");
    // The line that says which read got no reply: the entries read before it stand first.
    for (const QString& line : errors.split(QLatin1Char('\n')))
        if (ErrorCheckLost(line)) return QStringLiteral("Test aborted: ") + line.trimmed();
    return QStringLiteral("Test aborted: ") + errors.trimmed();
}

QString SourceErrorEndText(const QString& errors)
{
    return QStringLiteral("Test aborted: the source reported ") + SourceErrorEntries(errors).join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString NoVerdictResult(const QString& cause)
{
    QStringList lines;
    for (const QString& line : cause.split(QLatin1Char('\n'))) {
        const QString l = line.simplified();
        if (!l.isEmpty()) lines << l;
    }
    QString text = lines.join(QLatin1Char(' '));
    if (text.startsWith(QLatin1String("NONE, "))) return text;
    for (const char* lead : {"Test aborted: ", "Test aborted. ", "ERROR: "})
        if (text.startsWith(QLatin1String(lead))) text = text.mid(qsizetype(qstrlen(lead)));
    return QStringLiteral("NONE, ") + text;
}

TestEndTexts TestEndTextsFor(const RunEnd& end, const QString& stoppedStatus)
{
    TestEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed: break;
    case RunEnd::Kind::Stopped:
        texts.status = end.outputOpened ? QString::fromLatin1(kRunStoppedOutputOpenedText) : stoppedStatus;
        if (end.outputOpened) {
            texts.resultSet = true;
            texts.result = QString::fromLatin1(kRunStoppedOutputOpenedResult);
        }
        break;
    case RunEnd::Kind::LinkLost:
        texts.lostReport = true;
        texts.status = LostRunStatus(end);
        texts.resultSet = true;
        texts.result = LostRunResult(end);
        break;
    case RunEnd::Kind::Refused:
        texts.status = texts.result = SourceErrorEndText(end.read);
        texts.resultSet = true;
        break;
    case RunEnd::Kind::Failed:
        texts.status = end.failure;
        texts.result = NoVerdictResult(end.failure);
        texts.resultSet = true;
        break;
    }
    return texts;
}

QString TrigStateWaitEndText(const TrigStateWait& wait, const QString& state)
{
    switch (wait.end) {
    case TrigStateEnd::LostReply:
        if (wait.lostQuery.isEmpty()) return ErrorCheckEndText(wait.errors.text);
        return QStringLiteral("Test aborted: ") + LostLinkCause(wait.loss) + QLatin1Char('.');
    case TrigStateEnd::TimedOut: return QStringLiteral("Test aborted: ") + TrigStateTimeoutText(state) + QLatin1Char('.');
    case TrigStateEnd::Reached:
    case TrigStateEnd::Stopped: break;
    }
    return {};
}

RunOutcome::Scope TestRun::Begin(int rows)
{
    mRunning = true;
    mCloseAfter = mEndsAsClosed = false;
    row = 0;
    repeat = 0;
    totalRows = rows;
    mStartMs = Clock::NowMs();
    return mOutcome.Begin();
}

bool TestRun::End()
{
    // The run stays running until its end is complete: the end may still wait (for its checks), and a
    // Start asked meanwhile must find the run under way.
    mOutcome.Finish();
    mRunning = false;
    const bool close = mCloseAfter;
    mCloseAfter = mEndsAsClosed = false;
    return close;
}

qint64 TestRun::ElapsedMs() const { return mRunning ? Clock::NowMs() - mStartMs : 0; }

bool TestRun::Wait(float seconds)
{
    const qint64 until = Clock::NowMs() + qint64(std::llround(double(seconds) * 1000.0));
    do {
        if (StopRequested()) return false;
        WaitSeconds(kSliceSeconds);
    } while (Clock::NowMs() < until);
    return !StopRequested();
}

bool TestRun::WaitOneSecond(Tick tick, bool honourStop)
{
    const auto stopped = [&] { return honourStop && StopRequested(); };
    const double start = Clock::SecondsOfDay();
    const double until = tick == Tick::NextWholeSecond ? std::floor(start) + 1.0 : start + 1.0;
    // Near midnight the seconds of the day start again: a plain second's delay.
    const bool nearMidnight = tick == Tick::NextWholeSecond ? start >= 86399.0 : 86400.0 - start <= 1.0;
    if (nearMidnight) {
        Delay(1000);
        return !stopped();
    }
    while (Clock::SecondsOfDay() < until && Clock::SecondsOfDay() >= start) {
        if (stopped()) return false;
        WaitSeconds(kSliceSeconds);
    }
    return !stopped();
}

TestRun::TestRun(std::function<bool()> stopRequested) : mStopRequested(std::move(stopRequested))
{
    mOutcome.SetLostWords([](const QString& cause) { return QStringLiteral("Test aborted: ") + cause + QLatin1Char('.'); });
}

TestRun::Outcome TestRun::WaitFor(const std::function<bool()>& done, qint64 deadlineMs, float sliceSeconds)
{
    for (;;) {
        DoEvents();
        if (StopRequested()) return Outcome::Stopped;
        const bool finished = done();
        // The run's query in `done` got no reply: nothing more is asked.
        if (mOutcome.LinkLost()) return Outcome::Lost;
        if (finished) return Outcome::Done;
        if (Clock::NowMs() > deadlineMs) return Outcome::TimedOut;
        if (sliceSeconds > 0) WaitSeconds(sliceSeconds);
    }
}

bool TestRun::TakeEndsRun(const RunErrors& read)
{
    if (read.IsLost()) {
        // A read pass that lost the source made no check: the reply it lost is the run's.
        if (ReadPass::LinkLost()) NoteLoss(ReadPass::Loss());
        else if (!mOutcome.LinkLost()) mOutcome.LoseLink(read.loss, ErrorCheckEndText(read.text));
    }
    return mOutcome.TakeEndsRun(read);
}

RunEnd TestRun::TheEnd() const
{
    RunEnd end = mOutcome.TheEnd();
    // A Stop asked through the window counts as the outcome's own.
    if (!mOutcome.Ended() && StopRequested()) end.kind = RunEnd::Kind::Stopped;
    return end;
}

RunOutcome::End TestRun::Ending() const
{
    // A Stop asked through the window counts as the outcome's own.
    if (!mOutcome.Ended() && StopRequested()) return RunOutcome::End::Stopped;
    return mOutcome.Ending();
}
