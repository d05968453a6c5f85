#include "faultsweep.h"
#include "io/programreset.h"

#include "app/frmMain.h"
#include "app/shutdown.h"
#include "common/testutil.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "core/globals.h"
#include "common/timescale.h"
#include "link/runerrors.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QCoreApplication>
#include <QSet>
#include <QSettings>
#include <QTimer>

#include <memory>

#include <iostream>

#include <gtest/gtest.h>

namespace {

// Over LAN, a line the program writes this soon (real time) after an event (a text shown, a close box
// pressed) counts as sent before it, as one that was on its way then. The time is taken on the program's
// side (how far its writes had gone, FakeLink::WrittenUpTo), so however late a line reaches the source's
// log on a loaded machine, it counts where the program wrote it.
constexpr qint64 kInFlightRealMs = 20;

// The source's log once everything the program wrote has reached it (the program has stopped writing:
// its run has returned and its window has gone). A byte still on its way over LAN lands before the log is
// read; one the program's socket dropped (a closed connection) is not waited for.
QList<FakeLogEntry> SettledLog(FakeLink& link)
{
    link.WaitForWritten();
    return link.Source().Log();
}

bool WindowGone(const SweepOperation& op) { return !op.window || !*op.window || (*op.window)->isHidden(); }

void CloseWindow(const SweepOperation& op)
{
    if (op.window && *op.window) (*op.window)->close();
}

// Deletes what is left of the operation's window (one the program deletes on close is gone already).
void DisposeWindow(const SweepOperation& op)
{
    if (!op.window) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete op.window->data();
    *op.window = nullptr;
}

struct RunResult {
    QList<FakeLogEntry> log;
    std::vector<QList<FakeLogEntry>> unitLogs;   // a multi-unit system's further units' logs (unit 1 first)
    SweepReport report;
    QString status;          // the status shown once the run had returned
    qint64 tookMs = 0;
    qint64 returnedAtMs = 0; // clock ms the run returned
    qsizetype linesAtReturn = 0;   // the lines the program had written when the run returned
    bool fired = false;
    qint64 closedAtMs = -1;  // clock ms the window's close box was pressed (-1: it never was)
    qint64 closedUpTo = -1;  // how far the program's writes had gone then (over LAN: kInFlightRealMs later)
    bool windowGone = true;
    bool shutDown = false;   // the main window's shutdown sequence ran (the main-window close)
    qint64 shutDownAtMs = -1;
    qint64 slackMs = 0;      // clock ms a line logged after an event still counts as sent before it
    bool shutDownInBox = false;   // the shutdown ran while the run's box (closeAtBox) was held open
    bool stopPressed = false;     // the operation's Stop was pressed (stopAt)
};

// Whose close box the sweep presses: the operation's window, or the main window (the program's end).
enum class CloseBox { Window, Main };

// The clock ms the main window's close may take once its close box was pressed: the runs' stop, then
// the shutdown sequence's query and its time-out.
constexpr qint64 kMainCloseBoundMs = kRunStopBoundMs + 10000;

// One run of `op` over `via`, with `faults` on the source; the close box of `box` is pressed as the
// source takes line `closeAt` (counted from 0; -1: once the run has returned). With `closeAtBox` (and the
// main window's close box) it is pressed instead when the run shows a box holding that text, and the box is
// held open (as an operator who has not read it yet) until the shutdown has run or its bound has passed.
// The clock runs `slower` times slower than the operation's speed. The faults go to unit `faultUnit` (a
// further unit of a multi-unit system, or the source); the operation's Stop is pressed once a text holding
// `stopAt` was shown (as the operator's click, taken at the run's next turn to its events). With `resume`
// the faulted source answers again once the run has returned (the window's closing meets a sound source).
RunResult RunOnceAt(double slower, const SweepOperation& op, const FakeFaults& faults, SweepLink via, int closeAt,
                    CloseBox box, const QString& closeAtBox, const std::function<void(FakeSource&)>& beforeRun,
                    int faultUnit, const QString& stopAt, bool resume)
{
    ResetProgramState();
    ResetInterfaceObjects();
    Clock::SetSpeed((via == SweepLink::Lan ? qMin(op.speed, kLanSweepSpeed) : op.speed) / slower);
    RunResult result;
    result.slackMs = via == SweepLink::Lan ? qint64(double(kInFlightRealMs) * Clock::Speed()) : 0;
    {
        FakeLink link;
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        // A multi-unit system's further units, on the bus at the addresses after the source's.
        std::vector<std::unique_ptr<FakeSource>> further;
        if (via == SweepLink::Gpib) {
            link.UseNiGpib();
            for (int u = 1; u < op.units; ++u) {
                further.push_back(std::make_unique<FakeSource>());
                link.AttachUnit(gSourceAddress + u, further.back().get());
            }
        } else if (!link.UseLan()) {
            ADD_FAILURE() << "no LAN link to the fake source";
            return result;
        }
        const auto unit = [&](int u) -> FakeSource& {
            return u > 0 && u <= int(further.size()) ? *further[size_t(u - 1)] : link.Source();
        };
        if (op.prepare) op.prepare(link);
        if (op.prepareUnit)
            for (const auto& u : further) op.prepareUnit(*u);
        // The main window of the program, kept from ending the test process when it closes.
        std::unique_ptr<frmMain> main;
        if (box == CloseBox::Main) {
            main = std::make_unique<frmMain>();
            main->EndProgramOnClose = false;
        }
        // Lines the preparation wrote (a window's opening) may still be on their way over LAN: a query
        // answered means the source has taken every line before it, so the log cleared next holds only
        // the run's.
        if (via == SweepLink::Lan) (void)QueryCommand(0, QStringLiteral("*opc?"), 2);
        link.Source().ClearLog();
        for (const auto& u : further) u->ClearLog();
        unit(faultUnit).SetFaults(faults);
        SweepReport& report = result.report;
        // How far the program's writes have gone into `*upTo`: now, then as far as they had gone (over LAN)
        // kInFlightRealMs later or when the program next turned to its events, whichever went further. A
        // command the program was already sending (an event taken inside the send, before its write) goes
        // out before its next turn to the events, however long a busy machine holds it back.
        QObject inFlight;
        const auto noteWritten = [&](const std::function<void(qint64)>& upTo) {
            const auto furthest = std::make_shared<qint64>(link.WrittenUpTo());
            upTo(*furthest);
            const auto later = [&link, upTo, furthest] {
                *furthest = qMax(*furthest, link.WrittenUpTo());
                upTo(*furthest);
            };
            QMetaObject::invokeMethod(&inFlight, later, Qt::QueuedConnection);
            if (result.slackMs > 0)
                QTimer::singleShot(int(qMax<qint64>(1, Clock::ToRealMs(double(result.slackMs)))), &inFlight, later);
        };
        QObject stopper;
        report.noted = [&](qsizetype i) {
            noteWritten([&report, i](qint64 upTo) { report.said[i].writtenUpTo = upTo; });
            if (!stopAt.isEmpty() && !result.stopPressed && op.stop && report.said[i].text.contains(stopAt, Qt::CaseInsensitive)) {
                result.stopPressed = true;
                QTimer::singleShot(0, &stopper, op.stop);
            }
        };
        const auto noteClosed = [&] { noteWritten([&result](qint64 upTo) { result.closedUpTo = upTo; }); };
        const auto pressCloseBox = [&] {
            result.closedAtMs = Clock::NowMs();
            noteClosed();
            if (main) main->close();
            else CloseWindow(op);
        };
        SetMsgBoxResponder([&report, &op, &result, &main, &closeAtBox, &pressCloseBox](const MsgBoxRequest& r) {
            report.Say(r.prompt);
            if (main && !closeAtBox.isEmpty() && result.closedAtMs < 0 && r.prompt.contains(closeAtBox)) {
                // The shutdown in the box is timed on the clock at its real speed: what a loaded machine holds
                // it back, which a sped-up clock counts many times over, stays that long beside the runs' stop
                // bound.
                const double speed = Clock::Speed();
                Clock::SetSpeed(1);
                pressCloseBox();
                result.shutDownInBox = WaitUntil([&main] { return main->HasShutDown(); }, double(kMainCloseBoundMs));
                result.shutDownAtMs = Clock::NowMs();
                Clock::SetSpeed(speed);
            }
            MsgBoxAnswer answer;
            answer.button = op.answer ? op.answer(r) : vbOK;
            return answer;
        });
        QTimer closer;
        if (closeAt >= 0 && op.window) {
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (result.closedAtMs >= 0 || link.Source().Log().size() <= closeAt) return;
                pressCloseBox();
            });
            closer.start(1);
        }
        const qint64 start = Clock::NowMs();
        if (op.open) op.open(link, report);
        if (beforeRun) beforeRun(link.Source());
        op.run(link, report);
        result.returnedAtMs = Clock::NowMs();
        const qint64 returnedUpTo = link.WrittenUpTo();
        if (resume) {
            result.fired = unit(faultUnit).FaultFired();
            unit(faultUnit).SetFaults({});
        }
        result.tookMs = result.returnedAtMs - start;
        closer.stop();
        if (op.status) result.status = op.status();
        if (main) {
            // The program ends: its windows go without their closing steps.
            if (result.closedAtMs < 0) pressCloseBox();
            result.shutDown = WaitUntil([&main] { return main->HasShutDown(); }, double(kMainCloseBoundMs));
            if (!result.shutDownInBox) result.shutDownAtMs = Clock::NowMs();
        } else if (op.window) {
            if (result.closedAtMs < 0) {
                result.closedAtMs = Clock::NowMs();
                noteClosed();
                CloseWindow(op);
            } else if (op.closeAgainAfterRun && !WindowGone(op)) {
                CloseWindow(op);
            }
            result.windowGone = WaitUntil([&op] { return WindowGone(op); }, double(op.closeBoundMs));
        }
        result.log = SettledLog(link);
        for (const auto& u : further) result.unitLogs.push_back(u->Log());
        report.noted = nullptr;
        while (result.linesAtReturn < result.log.size() && result.log[result.linesAtReturn].endByte <= returnedUpTo)
            ++result.linesAtReturn;
        if (!resume) result.fired = link.Source().FaultFired();
        DisposeWindow(op);
        main.reset();
        SetMsgBoxResponder({});
    }
    ResetProgramState();
    return result;
}

// RunOnceAt at the operation's speed. A run past the operation's bound runs once more with the clock at
// half that speed: what the program waits is clock time and takes as long at any speed, while the real
// time a loaded machine holds the program back counts twice as much clock time at the faster speed.
RunResult RunOnce(const SweepOperation& op, const FakeFaults& faults, SweepLink via, int closeAt = -1,
                  CloseBox box = CloseBox::Window, const QString& closeAtBox = {},
                  const std::function<void(FakeSource&)>& beforeRun = {}, int faultUnit = 0, const QString& stopAt = {},
                  bool resume = false)
{
    RunResult result = RunOnceAt(1, op, faults, via, closeAt, box, closeAtBox, beforeRun, faultUnit, stopAt, resume);
    if (result.tookMs > op.boundMs)
        result = RunOnceAt(2, op, faults, via, closeAt, box, closeAtBox, beforeRun, faultUnit, stopAt, resume);
    return result;
}

// The clock time of the first line at or after the one the fault fired at (the `n`-th line containing
// `at`) that is a query, or any line when `anyLine`; -1 when none came.
qint64 FirstLineAtMs(const QList<FakeLogEntry>& log, const QString& at, int n, bool anyLine)
{
    int seen = 0;
    for (const FakeLogEntry& e : log) {
        if (seen < n && e.text().contains(at, Qt::CaseInsensitive)) ++seen;
        if (seen == n && (anyLine || e.text().contains(QLatin1Char('?')))) return e.timeMs;
    }
    return -1;
}

// When the program could first tell a silent source: its first query at or after the fault (-1 when
// none went out: a source that stops answering after the last query cannot be told).
qint64 ToldAtMs(const QList<FakeLogEntry>& log, const QString& at, int n) { return FirstLineAtMs(log, at, n, false); }

bool Allowed(const QString& line, const QStringList& restore)
{
    // The exchange's marker carries nothing of the operation: it only brings the link back in step.
    if (IsLinkMarker(line)) return true;
    for (const QString& r : restore)
        if (line.trimmed().startsWith(r, Qt::CaseInsensitive)) return true;
    return false;
}

// The lines the source took, with their clock times (for a failure's message).
std::string Sent(const RunResult& run)
{
    QStringList lines;
    int n = 0;
    for (const FakeLogEntry& e : run.log) lines << QStringLiteral("%1:%2:%4 %3").arg(++n).arg(e.timeMs).arg(e.text()).arg(e.endByte);
    return lines.join(QStringLiteral(" | ")).toStdString();
}

// What the sweep sends after `fromMs`, when its writes had gone `fromUpTo` far: only the restore, and once
// the close box was pressed its closing steps too.
void CheckOnlyRestoreAfter(const SweepOperation& op, const RunResult& run, qint64 fromMs, qint64 fromUpTo, const char* after)
{
    const QStringList closing = op.restore + op.closing;
    for (const FakeLogEntry& e : run.log) {
        if (e.endByte <= fromUpTo || e.timeMs <= fromMs + run.slackMs) continue;
        // A line of the clock tick the close box was pressed in came from the close.
        const bool closed = run.closedAtMs >= 0 && e.timeMs >= run.closedAtMs;
        EXPECT_TRUE(Allowed(e.text(), closed ? closing : op.restore))
            << "sent after " << after << ": " << e.text().toStdString() << "; sent: " << Sent(run);
    }
}

void CheckWindowWent(const SweepOperation& op, const RunResult& run)
{
    if (op.window) {
        EXPECT_TRUE(run.windowGone) << "the window did not close within " << op.closeBoundMs << " clock ms";
    }
}

void CheckFaultedRun(const SweepOperation& op, const RunResult& run, qint64 toldAtMs, const QString& what)
{
    SCOPED_TRACE((op.name + QStringLiteral(": ") + what).toStdString());
    const QString shown = run.report.Texts().join(QStringLiteral(" | "));
    EXPECT_LE(run.tookMs, ScaledMs(op.boundMs)) << "the run took " << run.tookMs << " clock ms; shown: " << shown.toStdString()
                                      << "; sent: " << Sent(run);
    CheckWindowWent(op, run);
    qint64 reportedAt = -1, reportedUpTo = -1;
    for (const SweepReport::Said& s : run.report.said)
        if (NamesLinkFailure(s.text)) {
            reportedAt = s.atMs;
            reportedUpTo = s.writtenUpTo;
            break;
        }
    EXPECT_GE(reportedAt, 0) << "no text names the failure; shown: " << shown.toStdString();
    // A success text shown before the program could tell the fault was true as far as it could know (one
    // shown in the clock tick of the line the fault came at was shown before that line went out).
    for (const SweepReport::Said& s : run.report.said) {
        if (s.atMs <= toldAtMs) continue;
        for (const QString& success : op.success)
            EXPECT_FALSE(s.text.contains(success, Qt::CaseInsensitive)) << "success text shown: " << s.text.toStdString();
    }
    // The status the run leaves names the failure the run could tell and reported before it returned (not
    // one the window's close met later).
    if (op.status && reportedAt >= 0 && reportedAt <= run.returnedAtMs && toldAtMs < run.returnedAtMs) {
        EXPECT_TRUE(NamesLinkFailure(run.status)) << "the status at the end: " << run.status.toStdString();
    }
    if (reportedAt >= 0) CheckOnlyRestoreAfter(op, run, reportedAt, reportedUpTo, "the failure was reported");
}

// The index of each line to fault at: every line but, with `collapsePolls`, the middle sendings of a
// poll (a block of up to four lines, one of them a query, sent again and again back to back): only its
// first and its last sending stay.
QList<qsizetype> LinesToSweep(const QStringList& sent, bool collapsePolls)
{
    QList<qsizetype> at;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        bool inside = false;
        for (qsizetype p = 1; collapsePolls && !inside && p <= 4; ++p) {
            if (i - p < 0 || i + p >= sent.size()) continue;
            bool repeats = sent[i + p] == sent[i], query = false;
            for (qsizetype k = 0; repeats && k < p; ++k) {
                repeats = sent[i - p + k].compare(sent[i + k], Qt::CaseInsensitive) == 0;
                query = query || sent[i + k].contains(QLatin1Char('?'));
            }
            inside = repeats && query;
        }
        if (!inside) at << i;
    }
    return at;
}

// The sent lines of a healthy run over `via`, checked to be healthy.
QStringList HealthyRun(const SweepOperation& op, SweepLink via)
{
    const RunResult clean = RunOnce(op, {}, via);
    QStringList sent;
    for (const FakeLogEntry& e : clean.log) sent << e.text();
    const char* over = via == SweepLink::Lan ? " (LAN)" : " (GPIB)";
    EXPECT_FALSE(sent.isEmpty()) << op.name.toStdString() << over << ": the healthy run sent nothing";
    for (const QString& text : clean.report.Texts())
        EXPECT_FALSE(NamesLinkFailure(text)) << op.name.toStdString() << over << ": the healthy run failed: " << text.toStdString();
    if (op.window) {
        EXPECT_TRUE(clean.windowGone) << op.name.toStdString() << over << ": the window did not close after a healthy run";
    }
    // KQZT_SWEEP_VERBOSE=1 lists the healthy run, to read a failure's line numbers against.
    if (qEnvironmentVariableIntValue("KQZT_SWEEP_VERBOSE")) {
        std::cout << op.name.toStdString() << over << ":\n" << Sent(clean) << "\n" << clean.report.Texts().join(QStringLiteral(" | ")).toStdString() << "\n";
    }
    return sent;
}

// How many of the lines up to `i` contain line `i` (the source counts a fault's line that way).
int Occurrence(const QStringList& sent, qsizetype i)
{
    int n = 0;
    for (qsizetype j = 0; j <= i; ++j)
        if (sent[j].contains(sent[i], Qt::CaseInsensitive)) ++n;
    return n;
}

class SpeedKeeper {
public:
    SpeedKeeper() : mSpeed(Clock::Speed()) {}
    ~SpeedKeeper() { Clock::SetSpeed(mSpeed); }

private:
    double mSpeed;
};

} // namespace

void SweepReport::Say(const QString& text)
{
    said.append({text, Clock::NowMs()});
    if (noted) noted(said.size() - 1);
}

QStringList SweepReport::Texts() const
{
    QStringList out;
    for (const Said& s : said) out << s.text;
    return out;
}

bool NamesLinkFailure(const QString& text)
{
    static const char* const kWords[] = {"did not reply", "no reply", "stopped answering", "not connected",
                                         "connection", "did not answer", "no waveform data", "not responding",
                                         "the source has not answered"};
    for (const char* w : kWords)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
    return false;
}

QList<qsizetype> RepresentativeLines(const QStringList& sent)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    auto kind = [](const QString& line) { return QString(line).replace(digits, QStringLiteral("#")).trimmed().toLower(); };
    auto asks = [](const QString& line) { return line.contains(QLatin1Char('?')); };
    QSet<QString> seen;
    QList<qsizetype> lines;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const bool last = i + 1 == sent.size();
        // A plain command after a plain command: the program tells a fault there at the same query.
        if (!last && i > 0 && !asks(sent[i]) && !asks(sent[i - 1])) continue;
        const QString key = kind(sent[i]) + QLatin1Char('|') + (i > 0 ? kind(sent[i - 1]) : QString());
        if (!last && seen.contains(key)) continue;
        seen.insert(key);
        lines << i;
    }
    return lines;
}

namespace {
QList<qsizetype> SweptLines(const SweepOperation& op, const QStringList& sent)
{
    return op.faultLines ? op.faultLines(sent) : LinesToSweep(sent, op.collapsePolls);
}
} // namespace

void RunFaultSweep(const SweepOperation& op)
{
    const SpeedKeeper speed;
    const QStringList sent = HealthyRun(op, op.link);
    for (qsizetype i : SweptLines(op, sent)) {
        // A silence from a plain command on is told at the query after it, as one from that query on.
        if (op.silentAtQueriesOnly && !sent[i].contains(QLatin1Char('?')) && i + 1 < sent.size()) continue;
        FakeFaults f;
        f.silentAt = sent[i];
        f.silentAtCount = Occurrence(sent, i);
        const RunResult run = RunOnce(op, f, op.link);
        const QString what = QStringLiteral("silent at line %1 \"%2\"").arg(i + 1).arg(sent[i]);
        if (!run.fired) {
            // A poll is sent as often as the source's timing asks, which a loaded machine shifts by a
            // sending: its last sending may not come again.
            if (!(sent[i].contains(QLatin1Char('?')) && sent.count(sent[i]) > 1))
                ADD_FAILURE() << op.name.toStdString() << ": " << what.toStdString() << " never came in the faulted run";
            continue;
        }
        const qint64 told = ToldAtMs(run.log, sent[i], f.silentAtCount);
        if (told >= 0) CheckFaultedRun(op, run, told, what);
        else CheckWindowWent(op, run);
    }

    // The connection closed, over LAN.
    const QStringList lan = op.link == SweepLink::Lan ? sent : HealthyRun(op, SweepLink::Lan);
    if (lan.isEmpty()) return;
    QList<qsizetype> closeLines;
    if (op.closeAtEachLine) closeLines = SweptLines(op, lan);
    else closeLines << (op.closeAtLine >= 0 ? qMin<qsizetype>(op.closeAtLine, lan.size() - 1) : lan.size() / 2);
    for (qsizetype at : closeLines) {
        FakeFaults f;
        f.closeAt = lan[at];
        f.closeAtCount = Occurrence(lan, at);
        const RunResult closed = RunOnce(op, f, SweepLink::Lan);
        EXPECT_TRUE(closed.fired) << op.name.toStdString() << ": the line to close at never came: " << lan[at].toStdString();
        // Nothing reaches the log once the connection is closed: the program can tell the close when the
        // healthy run asked something at or after that line, and from the close on.
        bool asksLater = false;
        for (qsizetype j = at; j < lan.size(); ++j) asksLater = asksLater || lan[j].contains(QLatin1Char('?'));
        const qint64 told = closed.fired && asksLater ? FirstLineAtMs(closed.log, lan[at], f.closeAtCount, true) : -1;
        if (told >= 0)
            CheckFaultedRun(op, closed, told, QStringLiteral("connection closed at line %1 \"%2\"").arg(at + 1).arg(lan[at]));
    }
}

void RunCloseSweep(const SweepOperation& op)
{
    const SpeedKeeper speed;
    const QStringList sent = HealthyRun(op, op.link);
    for (qsizetype i : SweptLines(op, sent)) {
        const RunResult run = RunOnce(op, {}, op.link, int(i));
        SCOPED_TRACE(QStringLiteral("%1: closed at line %2 \"%3\"").arg(op.name).arg(i + 1).arg(sent[i]).toStdString());
        EXPECT_LE(run.tookMs, ScaledMs(op.boundMs)) << "the run took " << run.tookMs << " clock ms";
        CheckWindowWent(op, run);
        CheckOnlyRestoreAfter(op, run, run.closedAtMs, run.closedUpTo, "the close box was pressed");
    }
}

namespace {

// Where the program's shutdown sequence begins in `log`: at its relay query "OUTP?" (the last one), or at
// the protection and acquisition-interval commands before it. A link that owed a reply the silent source
// never gave asks nothing of it until it answers: the relay query is not written (the marker that would
// bring the link back in step may go out in its place, or may have gone out before), and the sequence is
// then the run of the shutdown's own lines (and markers) that ends the log. -1 when it never came.
qsizetype ShutdownStart(const QList<FakeLogEntry>& log, const QStringList& shutdown)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log[i].text().trimmed() == QLatin1String("OUTP?")) at = i;
    if (at < 0) {
        for (qsizetype i = log.size() - 1; i >= 0; --i) {
            const QString line = log[i].text().trimmed();
            if (!IsLinkMarker(line) && !shutdown.contains(line, Qt::CaseInsensitive)) break;
            at = i;
        }
    }
    while (at > 0 && (log[at - 1].text().trimmed() == QLatin1String("sens:swe:tint min") || log[at - 1].text().trimmed() == QLatin1String("trac:lim on")))
        --at;
    return at;
}

// A main-window close: the shutdown ran within its bound, nothing of the operation came after its first
// line but the operation's stop and restore came before it, and "SYST:LOC" was the last line.
void CheckMainClose(const SweepOperation& op, const RunResult& run)
{
    EXPECT_LE(run.tookMs, ScaledMs(op.boundMs)) << "the run took " << run.tookMs << " clock ms";
    EXPECT_TRUE(run.shutDown) << "the shutdown did not end within " << kMainCloseBoundMs << " clock ms of the run's end";
    ASSERT_FALSE(run.log.isEmpty());
    EXPECT_EQ(run.log.last().text().trimmed(), QStringLiteral("SYST:LOC")) << "sent: " << Sent(run);
    static const QStringList shutdown = {"trac:lim on", "sens:swe:tint min", "OUTP?", "OUTP OFF", "outp?", "*cls", "SYST:LOC"};
    const qsizetype start = ShutdownStart(run.log, shutdown);
    ASSERT_GE(start, 0) << "no shutdown sequence; sent: " << Sent(run);
    const QStringList stopping = op.restore + op.closing;
    for (qsizetype i = 0; i < run.log.size(); ++i) {
        const FakeLogEntry& e = run.log[i];
        if (i >= start) {
            EXPECT_TRUE(shutdown.contains(e.text().trimmed(), Qt::CaseInsensitive) || IsLinkMarker(e.text()))
                << "sent during the shutdown: " << e.text().toStdString()
                                                                          << "; sent: " << Sent(run);
        } else if (run.closedAtMs >= 0 && e.timeMs > run.closedAtMs + run.slackMs && e.endByte > run.closedUpTo) {
            EXPECT_TRUE(Allowed(e.text(), stopping)) << "sent after the main window's close box: " << e.text().toStdString();
        }
    }
}

} // namespace

void RunMainCloseSweep(const SweepOperation& op)
{
    const SpeedKeeper speed;
    // The settings the shutdown saves go to a store of this sweep's own.
    const TempDir store;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    const SweepLink via = SweepLink::Lan;   // "SYST:LOC" is a line on the wire
    // Closed once the run has returned: the shutdown as it always runs.
    const RunResult clean = RunOnce(op, {}, via, -1, CloseBox::Main);
    {
        SCOPED_TRACE(op.name.toStdString() + ": closed after the run");
        CheckMainClose(op, clean);
    }
    QStringList sent;
    for (qsizetype i = 0; i < clean.linesAtReturn && i < clean.log.size(); ++i) sent << clean.log[i].text();
    ASSERT_FALSE(sent.isEmpty()) << op.name.toStdString() << ": the run sent nothing";
    // During the run: at its first query and in its middle; and in its middle with the source silent from
    // there on, where the run's stop waits out the replies left out.
    qsizetype firstQuery = 0;
    while (firstQuery + 1 < sent.size() && !sent[firstQuery].contains(QLatin1Char('?'))) ++firstQuery;
    const qsizetype middle = sent.size() / 2;
    struct Case {
        qsizetype at;
        bool silent;
    };
    for (const Case& c : {Case{firstQuery, false}, Case{middle, false}, Case{middle, true}}) {
        FakeFaults f;
        if (c.silent) {
            f.silentAt = sent[c.at];
            f.silentAtCount = Occurrence(sent, c.at);
        }
        const RunResult run = RunOnce(op, f, via, int(c.at), CloseBox::Main);
        SCOPED_TRACE(QStringLiteral("%1: main window closed at line %2 \"%3\"%4")
                         .arg(op.name)
                         .arg(c.at + 1)
                         .arg(sent[c.at], c.silent ? QStringLiteral(", the source silent from there") : QString())
                         .toStdString());
        EXPECT_GE(run.closedAtMs, 0) << "the line to close at never came";
        CheckMainClose(op, run);
        // KQZT_SWEEP_VERBOSE=1 lists what went out from the close box on.
        if (qEnvironmentVariableIntValue("KQZT_SWEEP_VERBOSE")) {
            QStringList after;
            for (const FakeLogEntry& e : run.log)
                if (e.timeMs >= run.closedAtMs) after << e.text().trimmed();
            std::cout << op.name.toStdString() << " closed at line " << c.at + 1 << (c.silent ? " (silent)" : "") << ": "
                      << after.join(QStringLiteral(" | ")).toStdString() << "\n";
        }
    }
}

std::vector<SweepOperation> WithMainClose(const std::vector<SweepOperation>& ops)
{
    std::vector<SweepOperation> out;
    for (const SweepOperation& op : ops)
        if (op.window && op.mainClose) out.push_back(op);
    return out;
}

void RunRefusal(const SweepRefusalCase& c)
{
    const SpeedKeeper speed;
    const SweepOperation& op = c.op;
    const SweepRefusal& refusal = c.refusal;
    FakeFaults f;
    f.refuseAt = refusal.refuseAt;
    f.refuseRepeat = refusal.repeat;
    f.refuseWholeLine = refusal.wholeLine;
    f.errorCode = kRefusalCode;
    f.errorText = QLatin1String(kRefusalText);
    if (refusal.name.endsWith(QLatin1String("_Unnumbered"))) f.errorReply = QLatin1String(kUnnumberedReply);
    // No line refused: the source queues the error after a line of the run.
    const bool queued = refusal.refuseAt.isEmpty();
    if (queued) {
        f.errorAfter = refusal.errorAfter;
        f.errorAfterSkip = refusal.errorAfterSkip;
    }
    const QString refuseAt = queued ? refusal.errorAfter : refusal.refuseAt;
    int passOver = queued ? refusal.errorAfterSkip : 0;
    const RunResult run = RunOnce(op, f, op.link, -1, CloseBox::Window, {}, {}, refusal.unit, refusal.stopAt);
    SCOPED_TRACE((op.name + QStringLiteral(": unit %1 refuses \"").arg(refusal.unit) + refuseAt + QLatin1Char('"')).toStdString());
    const QString shown = run.report.Texts().join(QStringLiteral(" | "));
    // The first line the source (or the further unit) refused, and the clock ms it came.
    const QList<FakeLogEntry>& refusing = refusal.unit > 0 && refusal.unit <= int(run.unitLogs.size())
                                              ? run.unitLogs[size_t(refusal.unit - 1)]
                                              : run.log;
    qsizetype refusedLine = 0;
    for (; refusedLine < refusing.size(); ++refusedLine) {
        const QString line = refusing[refusedLine].text();
        const bool match = refusal.wholeLine ? line.trimmed().compare(refuseAt, Qt::CaseInsensitive) == 0
                                             : line.contains(refuseAt, Qt::CaseInsensitive);
        if (match && passOver-- == 0) break;
    }
    EXPECT_LT(refusedLine, refusing.size()) << "the line to refuse never came; sent: " << Sent(run);
    if (!refusal.stopAt.isEmpty()) {
        EXPECT_TRUE(run.stopPressed) << "never shown: " << refusal.stopAt.toStdString();
    }
    const qint64 refusedAtMs = refusedLine < refusing.size() ? refusing[refusedLine].timeMs : -1;
    // Where the end sequence is looked for: the source's lines from the refused one on.
    qsizetype at = refusal.unit > 0 ? 0 : refusedLine;
    if (refusal.unit > 0)
        while (at < run.log.size() && run.log[at].timeMs < refusedAtMs) ++at;
    EXPECT_LE(run.tookMs, ScaledMs(op.boundMs)) << "the run took " << run.tookMs << " clock ms; shown: " << shown.toStdString();
    CheckWindowWent(op, run);
    for (const QString& part : refusal.shown)
        EXPECT_TRUE(shown.contains(part, Qt::CaseInsensitive)) << "never shown: " << part.toStdString() << "; shown: " << shown.toStdString();
    for (const QString& part : refusal.status)
        EXPECT_TRUE(run.status.contains(part, Qt::CaseInsensitive))
            << "the status at the end lacks " << part.toStdString() << ": " << run.status.toStdString();
    // The run's end sequence follows the refusal.
    for (const QString& end : refusal.endSequence) {
        while (at < run.log.size() && !run.log[at].text().trimmed().startsWith(end, Qt::CaseInsensitive)) ++at;
        EXPECT_LT(at, run.log.size()) << "the end sequence lacks " << end.toStdString() << " after the refusal; sent: " << Sent(run);
    }
    // A run the source refused a part of is no success, in no words. A step shown completed before the
    // refused line went out (a download, a capture before the test) was true as far as the run could know.
    for (const SweepReport::Said& shownText : run.report.said) {
        const QString& text = shownText.text;
        QString said = text;
        for (const QString& denial : refusal.notCompleted) said.remove(denial, Qt::CaseInsensitive);
        // A run that goes on past what the source reported, as the panel always has, may complete.
        if (refusal.runsOn) continue;
        if (shownText.atMs >= refusedAtMs - run.slackMs) {
            EXPECT_FALSE(said.contains(QStringLiteral("completed"), Qt::CaseInsensitive)) << "shown: " << text.toStdString();
        }
        for (const QString& success : op.success)
            EXPECT_FALSE(said.contains(success, Qt::CaseInsensitive)) << "success text shown: " << text.toStdString();
    }
    if (refusal.endsRun && !refusal.shown.isEmpty()) {
        for (const SweepReport::Said& s : run.report.said)
            if (s.text.contains(refusal.shown.first(), Qt::CaseInsensitive)) {
                CheckOnlyRestoreAfter(op, run, s.atMs, s.writtenUpTo, "the refusal was reported");
                break;
            }
    }
    if (refusal.check) refusal.check();
}

void RunMainCloseAtRunBox(const SweepRefusalCase& c)
{
    const SpeedKeeper speed;
    const TempDir store;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    FakeFaults f;
    f.refuseAt = c.refusal.refuseAt;
    f.refuseRepeat = c.refusal.repeat;
    f.refuseWholeLine = c.refusal.wholeLine;
    f.errorCode = kRefusalCode;
    f.errorText = QLatin1String(kRefusalText);
    const QString boxText = c.refusal.shown.value(0);
    const RunResult run = RunOnce(c.op, f, SweepLink::Lan, -1, CloseBox::Main, boxText);
    SCOPED_TRACE((c.op.name + QStringLiteral(": main window closed at the run's box \"") + boxText + QLatin1Char('"')).toStdString());
    ASSERT_GE(run.closedAtMs, 0) << "no box held " << boxText.toStdString() << "; shown: " << run.report.Texts().join(" | ").toStdString();
    // The run's stop and restore had gone out: its box does not hold the program's end, which says nothing
    // of a run that did not stop.
    EXPECT_TRUE(run.shutDownInBox) << "the shutdown waited for the run's box";
    // (well short of the runs' stop bound, which a close that waited for the run would have taken)
    EXPECT_LT(run.shutDownAtMs - run.closedAtMs, std::min(ScaledMs(kRunStopBoundMs / 3), kRunStopBoundMs)) << "the close waited " << run.shutDownAtMs - run.closedAtMs << " clock ms";
    for (const QString& text : run.report.Texts())
        EXPECT_FALSE(text.contains(QStringLiteral("did not stop"))) << "shown: " << text.toStdString();
    CheckMainClose(c.op, run);
}

namespace {

// Words no run lost to its source ends on: a group blamed for the silence, a step's time-out, a verdict.
const char* const kNotALostEnd[] = {"did not take the group", "still ran the group", "time-out", "timed out", "in time",
                                    "verdict PASS", "verdict FAIL"};

bool NamesALostQuery(const QString& text)
{
    return text.contains(QLatin1String("no reply from the source to"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("did not answer the program's check after"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("\" not sent: "), Qt::CaseInsensitive)
           || text.contains(QLatin1String("connection to the source was closed"), Qt::CaseInsensitive);
}

} // namespace

void RunLost(const SweepLostCase& c)
{
    const SpeedKeeper speed;
    const SweepOperation& op = c.op;
    const SweepLost& lost = c.lost;
    // KQZT_SWEEP_VERBOSE=1 lists the healthy run, to choose the line a case falls silent at.
    if (qEnvironmentVariableIntValue("KQZT_SWEEP_VERBOSE")) (void)HealthyRun(op, op.link);
    FakeFaults f;
    f.silentAt = lost.at;
    f.silentAtCount = lost.count;
    const RunResult run = RunOnce(op, f, op.link, -1, CloseBox::Window, {}, {}, 0, {}, true);
    SCOPED_TRACE((op.name + QStringLiteral(": silent from \"") + lost.at + QStringLiteral("\" (%1)").arg(lost.count)).toStdString());
    const QStringList texts = run.report.Texts() + (op.status ? QStringList{run.status} : QStringList{});
    const QString shown = texts.join(QStringLiteral(" | "));
    // KQZT_SWEEP_VERBOSE=1 also lists what the faulted run showed.
    if (qEnvironmentVariableIntValue("KQZT_SWEEP_VERBOSE")) std::cout << op.name.toStdString() << " lost: " << shown.toStdString() << "\n";
    ASSERT_TRUE(run.fired) << "the line to fall silent at never came; sent: " << Sent(run);
    EXPECT_LE(run.tookMs, ScaledMs(op.boundMs)) << "the run took " << run.tookMs << " clock ms; shown: " << shown.toStdString();
    CheckWindowWent(op, run);
    // The run ends as lost, naming the query the source left unanswered, and no other; the program's error read
    // after a command is named by the last command before it.
    LinkLoss loss = LinkLoss::Silent(lost.query.isEmpty() ? lost.at : lost.query);
    if (IsProgramsOwnQuery(loss.query)) {
        qsizetype silent = 0;
        for (int seen = 0; silent < run.log.size(); ++silent)
            if (run.log[silent].text().contains(lost.at, Qt::CaseInsensitive) && ++seen == lost.count) break;
        for (qsizetype i = qMin(silent, run.log.size()) - 1; i >= 0; --i) {
            const QString line = run.log[i].text().trimmed();
            if (line.contains(QLatin1Char('?')) || IsLinkMarker(line)) continue;
            loss.checked = line;
            break;
        }
        if (!loss.checked.isEmpty() && !shown.contains(LostLinkCause(loss), Qt::CaseInsensitive)) loss.checked.clear();
    }
    const QString cause = LostLinkCause(loss);
    // (A sentence may begin with the cause: its first letter is not compared.)
    EXPECT_TRUE(shown.contains(cause, Qt::CaseInsensitive)) << "never shown: " << cause.toStdString() << "; shown: " << shown.toStdString();
    if (op.status) {
        EXPECT_TRUE(run.status.contains(cause, Qt::CaseInsensitive)) << "the status at the end: " << run.status.toStdString();
    }
    for (const QString& text : texts) {
        if (NamesALostQuery(text)) {
            EXPECT_TRUE(text.contains(cause, Qt::CaseInsensitive)) << "names another query: " << text.toStdString();
        }
        for (const char* word : kNotALostEnd)
            EXPECT_FALSE(text.contains(QLatin1String(word), Qt::CaseInsensitive)) << "shown: " << text.toStdString();
        for (const QString& success : op.success)
            EXPECT_FALSE(text.contains(success, Qt::CaseInsensitive)) << "success text shown: " << text.toStdString();
    }
    // After the silent line only the restore goes out, unchecked: no query, no check, no way back in step.
    qsizetype at = 0;
    for (int seen = 0; at < run.log.size(); ++at)
        if (run.log[at].text().contains(lost.at, Qt::CaseInsensitive) && ++seen == lost.count) break;
    ASSERT_LT(at, run.log.size()) << "sent: " << Sent(run);
    QStringList after;
    for (qsizetype i = at + 1; i < run.linesAtReturn && i < run.log.size(); ++i) after << run.log[i].text().trimmed();
    for (const QString& line : after)
        EXPECT_FALSE(line.contains(QLatin1Char('?')) || IsLinkMarker(line)) << "asked after the loss: " << line.toStdString()
                                                                           << "; sent: " << Sent(run);
    qsizetype next = 0;
    for (const QString& restore : lost.restore) {
        while (next < after.size() && !after[next].startsWith(restore, Qt::CaseInsensitive)) ++next;
        EXPECT_LT(next, after.size()) << "the restore lacks " << restore.toStdString() << " after the loss; sent: " << Sent(run);
    }
}

namespace {

// The source's text as a refusal case names it, and what names the unnumbered entry in its place.
QString RefusedEntryText() { return QString::number(kRefusalCode) + QStringLiteral(",\"") + QLatin1String(kRefusalText) + u'"'; }
QString UnnumberedEntryText() { return UnnamedErrorEntry(QStringLiteral("16"), QLatin1String(kUnnumberedReply)); }

QString WithUnnumberedEntry(QString text)
{
    // The whole entry (or its start), else its text, else its number.
    const QString entry = RefusedEntryText();
    for (const QString& part : {entry, entry.chopped(1), QString::fromLatin1(kRefusalText), QString::number(kRefusalCode)})
        if (text.contains(part)) return text.replace(part, UnnumberedEntryText());
    return text;
}

QStringList WithUnnumberedEntry(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts) out << WithUnnumberedEntry(t);
    return out;
}

} // namespace

SweepRefusalCase UnnumberedCase(const SweepRefusalCase& c)
{
    SweepRefusalCase u = c;
    u.refusal.shown = WithUnnumberedEntry(c.refusal.shown);
    u.refusal.status = WithUnnumberedEntry(c.refusal.status);
    u.refusal.name += QStringLiteral("_Unnumbered");
    return u;
}

std::vector<SweepRefusalCase> UnnumberedCases(const std::vector<SweepRefusalCase>& cases)
{
    std::vector<SweepRefusalCase> out;
    for (const SweepRefusalCase& c : cases)
        if (c.refusal.errorAfter.isEmpty()) out.push_back(UnnumberedCase(c));
    return out;
}

std::vector<SweepRefusalCase> QueuedBeforeCases(const std::vector<SweepRefusalCase>& cases)
{
    std::vector<SweepRefusalCase> out;
    QSet<QString> seen;
    for (const SweepRefusalCase& c : cases) {
        const QString key = c.op.name + QLatin1Char('|') + c.refusal.errorAfter;
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.push_back(c);
    }
    return out;
}

std::string QueuedBeforeTestName(const ::testing::TestParamInfo<SweepRefusalCase>& info)
{
    const SweepRefusalCase& c = info.param;
    return (c.op.name + (c.refusal.errorAfter.isEmpty() ? QString() : QLatin1Char('_') + c.refusal.name)).toStdString();
}

void RunQueuedBefore(const SweepRefusalCase& c)
{
    const SpeedKeeper speed;
    const SweepOperation& op = c.op;
    const RunResult healthy = RunOnce(op, {}, op.link);
    FakeFaults f;
    std::function<void(FakeSource&)> before;
    if (c.refusal.errorAfter.isEmpty()) {
        before = [](FakeSource& source) { source.PushError(kQueuedBeforeCode, QLatin1String(kQueuedBeforeText)); };
    } else {
        f.errorAfter = c.refusal.errorAfter;
        f.errorRepeat = 1;
        f.errorCode = kQueuedBeforeCode;
        f.errorText = QLatin1String(kQueuedBeforeText);
    }
    const RunResult run = RunOnce(op, f, op.link, -1, CloseBox::Window, {}, before);
    SCOPED_TRACE((op.name + QStringLiteral(": an error queued ")
                  + (c.refusal.errorAfter.isEmpty() ? QStringLiteral("before the run") : QStringLiteral("after ") + c.refusal.errorAfter))
                     .toStdString());
    const QString shown = run.report.Texts().join(QStringLiteral(" | "));
    EXPECT_LE(run.tookMs, ScaledMs(op.boundMs)) << "the run took " << run.tookMs << " clock ms; shown: " << shown.toStdString();
    CheckWindowWent(op, run);
    if (!c.refusal.errorAfter.isEmpty()) {
        bool came = false;
        for (const FakeLogEntry& e : run.log) came = came || e.text().contains(c.refusal.errorAfter, Qt::CaseInsensitive);
        EXPECT_TRUE(came) << "the line to queue the error after never came; sent: " << Sent(run);
    }
    // Shown nowhere: not in a box, a status, the status at the end or a report's result.
    const QString code = QString::number(kQueuedBeforeCode);
    for (const QString& text : run.report.Texts() + QStringList{run.status}) {
        EXPECT_FALSE(text.contains(QLatin1String(kQueuedBeforeText), Qt::CaseInsensitive)) << "shown: " << text.toStdString();
        EXPECT_FALSE(text.contains(code)) << "shown: " << text.toStdString();
    }
    // The run ended as the healthy one did.
    EXPECT_EQ(run.status, healthy.status) << "shown: " << shown.toStdString();
    const QString healthyShown = healthy.report.Texts().join(QStringLiteral(" | "));
    for (const QString& success : op.success) {
        if (!healthyShown.contains(success, Qt::CaseInsensitive)) continue;
        EXPECT_TRUE(shown.contains(success, Qt::CaseInsensitive)) << "never shown: " << success.toStdString() << "; shown: "
                                                                  << shown.toStdString();
    }
}

SweepRefusal RefusalOf(const char* name, const char* refuseAt, bool wholeLine, const QStringList& shown,
                       const QStringList& status, const QStringList& endSequence, bool endsRun,
                       const QStringList& notCompleted)
{
    SweepRefusal r;
    r.name = QLatin1String(name);
    r.refuseAt = QLatin1String(refuseAt);
    r.wholeLine = wholeLine;
    r.shown = shown;
    r.status = status;
    r.endsRun = endsRun;
    r.endSequence = endSequence;
    r.notCompleted = notCompleted;
    return r;
}

SweepOperation OnThreeUnits(SweepOperation op)
{
    op.name += QStringLiteral("ThreeUnits");
    op.units = 3;
    op.link = SweepLink::Gpib;
    op.prepare = [prepare = op.prepare](FakeLink& link) {
        const auto multiUnit = [] {
            gModelIndex = 17;
            gModelPhaseAngle = 120;
        };
        multiUnit();
        if (prepare) prepare(link);
        multiUnit();
    };
    return op;
}

std::string RefusalTestName(const ::testing::TestParamInfo<SweepRefusalCase>& info)
{
    return (info.param.op.name + QLatin1Char('_') + info.param.refusal.name).toStdString();
}

std::vector<SweepOperation> WithWindow(const std::vector<SweepOperation>& ops)
{
    std::vector<SweepOperation> out;
    for (const SweepOperation& op : ops)
        if (op.window) out.push_back(op);
    return out;
}

std::string SweepTestName(const ::testing::TestParamInfo<SweepOperation>& info) { return info.param.name.toStdString(); }

TEST_P(FaultSweep, EveryFaultEndsInANamedFailureAndOnlyTheRestoreFollows) { RunFaultSweep(GetParam()); }

TEST_P(CloseSweep, ClosingAtEveryCommandUnwindsAndOnlyTheRestoreFollows) { RunCloseSweep(GetParam()); }

TEST_P(MainCloseSweep, TheRunStopsBeforeTheShutdownAndNothingFollowsTheReturnToLocal) { RunMainCloseSweep(GetParam()); }

TEST_P(RefusalSweep, ARefusedCommandIsShownAndNothingIsCalledDone) { RunRefusal(GetParam()); }

TEST_P(MainCloseAtRunBox, TheRunsBoxAfterItsRestoreDoesNotHoldTheProgramsEnd) { RunMainCloseAtRunBox(GetParam()); }

TEST_P(QueuedBeforeSweep, AnErrorLeftBeforeTheRunIsNotTheRunsAndShownNowhere) { RunQueuedBefore(GetParam()); }

TEST_P(UnnumberedSweep, AFlagWhoseEntryHasNoNumberEndsTheRunAsRefused) { RunRefusal(GetParam()); }

TEST_P(LostSweep, ASilentSourceEndsTheRunAsLostNamingItsQueryAndOnlyTheRestoreFollows) { RunLost(GetParam()); }

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CloseSweep);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MainCloseSweep);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RefusalSweep);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MainCloseAtRunBox);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QueuedBeforeSweep);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UnnumberedSweep);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LostSweep);
