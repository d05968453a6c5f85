#include "faultsweep.h"

#include "link/globals.h"
#include "link/transports.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

constexpr double kSweepSpeed = 20;   // the clock runs this much faster during the sweep
constexpr qint64 kInFlightRealMs = 20;   // bytes written before a report may land this late in the log

// The source's log once it has stopped growing for 50 ms (at most 2 s).
QList<FakeLogEntry> SettledLog(const FakeSource& source)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    qsizetype seen = source.Log().size();
    while (quiet.elapsed() < 50 && total.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qsizetype now = source.Log().size();
        if (now != seen) {
            seen = now;
            quiet.restart();
        }
    }
    return source.Log();
}

struct RunResult {
    QList<FakeLogEntry> log;
    SweepReport report;
    qint64 tookMs = 0;
    bool fired = false;
};

RunResult RunOnce(const SweepOperation& op, const FakeFaults& faults)
{
    ResetProgramState();
    ResetInterfaceObjects();
    RunResult result;
    {
        FakeLink link;
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        if (!link.UseLan()) {
            ADD_FAILURE() << "no LAN link to the fake source";
            return result;
        }
        if (op.prepare) op.prepare(link);
        link.Source().ClearLog();
        link.Source().SetFaults(faults);
        SweepReport& report = result.report;
        SetMsgBoxResponder([&report](const MsgBoxRequest& r) {
            report.Say(r.prompt);
            MsgBoxAnswer answer;
            answer.button = vbOK;
            return answer;
        });
        const qint64 start = Clock::NowMs();
        op.run(link, report);
        result.tookMs = Clock::NowMs() - start;
        result.log = SettledLog(link.Source());
        result.fired = link.Source().FaultFired();
        SetMsgBoxResponder({});
        ResetInterfaceObjects();
    }
    ResetProgramState();
    return result;
}

// Whether the program could tell the fault: a query went out at or after the line the fault fired at
// (the `n`-th line containing `at`). A source that stops answering after the last query cannot be told.
bool Observable(const QList<FakeLogEntry>& log, const QString& at, int n)
{
    int seen = 0;
    for (const FakeLogEntry& e : log) {
        if (seen < n && e.text().contains(at, Qt::CaseInsensitive)) ++seen;
        if (seen == n && e.text().contains(QLatin1Char('?'))) return true;
    }
    return false;
}

bool Allowed(const QString& line, const QStringList& restore)
{
    for (const QString& r : restore)
        if (line.trimmed().startsWith(r, Qt::CaseInsensitive)) return true;
    return false;
}

void CheckFaultedRun(const SweepOperation& op, const RunResult& run, const QString& what)
{
    SCOPED_TRACE((op.name + QStringLiteral(": ") + what).toStdString());
    const QString shown = run.report.Texts().join(QStringLiteral(" | "));
    EXPECT_LE(run.tookMs, op.boundMs) << "the run took " << run.tookMs << " clock ms";
    qint64 reportedAt = -1;
    for (const SweepReport::Said& s : run.report.said)
        if (NamesLinkFailure(s.text)) {
            reportedAt = s.atMs;
            break;
        }
    EXPECT_GE(reportedAt, 0) << "no text names the failure; shown: " << shown.toStdString();
    for (const QString& text : run.report.Texts())
        for (const QString& success : op.success)
            EXPECT_FALSE(text.contains(success, Qt::CaseInsensitive)) << "success text shown: " << text.toStdString();
    if (reportedAt < 0) return;
    const qint64 slack = qint64(double(kInFlightRealMs) * Clock::Speed());
    for (const FakeLogEntry& e : run.log)
        if (e.timeMs > reportedAt + slack) {
            EXPECT_TRUE(Allowed(e.text(), op.restore)) << "sent after the failure was reported: " << e.text().toStdString();
        }
}

} // namespace

void SweepReport::Say(const QString& text) { said.append({text, Clock::NowMs()}); }

QStringList SweepReport::Texts() const
{
    QStringList out;
    for (const Said& s : said) out << s.text;
    return out;
}

bool NamesLinkFailure(const QString& text)
{
    static const char* const kWords[] = {"did not reply", "no reply", "stopped answering", "not connected",
                                         "connection", "did not answer", "no waveform data"};
    for (const char* w : kWords)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
    return false;
}

void RunFaultSweep(const SweepOperation& op)
{
    const double speed = Clock::Speed();
    Clock::SetSpeed(kSweepSpeed);
    const RunResult clean = RunOnce(op, {});
    QStringList sent;
    for (const FakeLogEntry& e : clean.log) sent << e.text();
    EXPECT_FALSE(sent.isEmpty()) << op.name.toStdString() << ": the healthy run sent nothing";
    for (const QString& text : clean.report.Texts())
        EXPECT_FALSE(NamesLinkFailure(text)) << op.name.toStdString() << ": the healthy run failed: " << text.toStdString();

    for (qsizetype i = 0; i < sent.size(); ++i) {
        // The fault fires at the n-th line containing this one, as the source counts.
        int n = 0;
        for (qsizetype j = 0; j <= i; ++j)
            if (sent[j].contains(sent[i], Qt::CaseInsensitive)) ++n;
        FakeFaults f;
        f.silentAt = sent[i];
        f.silentAtCount = n;
        const RunResult run = RunOnce(op, f);
        const QString what = QStringLiteral("silent at line %1 \"%2\"").arg(i + 1).arg(sent[i]);
        if (!run.fired) {
            ADD_FAILURE() << op.name.toStdString() << ": " << what.toStdString() << " never came in the faulted run";
            continue;
        }
        if (Observable(run.log, sent[i], n)) CheckFaultedRun(op, run, what);
    }

    if (sent.isEmpty()) return Clock::SetSpeed(speed);
    const qsizetype at = op.closeAtLine >= 0 ? qMin<qsizetype>(op.closeAtLine, sent.size() - 1) : sent.size() / 2;
    int n = 0;
    for (qsizetype j = 0; j <= at; ++j)
        if (sent[j].contains(sent[at], Qt::CaseInsensitive)) ++n;
    FakeFaults f;
    f.closeAt = sent[at];
    f.closeAtCount = n;
    const RunResult closed = RunOnce(op, f);
    EXPECT_TRUE(closed.fired) << op.name.toStdString() << ": the line to close at never came";
    if (closed.fired && Observable(closed.log, sent[at], n))
        CheckFaultedRun(op, closed, QStringLiteral("connection closed at line %1 \"%2\"").arg(at + 1).arg(sent[at]));
    Clock::SetSpeed(speed);
}
