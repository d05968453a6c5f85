// Test runs on the source's list system, as the source's log shows them: the worked example, abort with
// and without the steady state, a silent source, and Off and Abort clicked while the run polls.
#include "tableswindow.h"
#include "common/offboxes.h"
#include "common/stopinquery.h"
#include "common/mainwindowopen.h"
#include "common/timescale.h"
#include "shell/runregistry.h"
#include "fakesource/startinwait.h"

#include "io/busmonitor.h"
#include "avionics/tables/tables_run.h"
#include "platform/events/clock.h"
#include "platform/events/windowlifetime.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimer>

namespace {

class TablesRunWire : public TablesWindowRig {
protected:
    void SetUp() override
    {
        TablesWindowRig::SetUp();
        gPhaseMode = PhaseSingle;
        gOutputOn = 1;
    }
    // The lines received since the last clear, repeated "trig:stat?" polls shown once.
    QStringList Collapsed()
    {
        QStringList out;
        for (const QString& l : Lines(0))
            if (!(l == QLatin1String("trig:stat?") && !out.isEmpty() && out.last() == l)) out << l;
        return out;
    }
    // Runs `action` after `ms` of the program's clock once the run has started, unless `context` (the
    // window) has gone by then.
    static void After(double ms, QObject* context, std::function<void()> action)
    {
        QTimer::singleShot(int(std::max<qint64>(1, Clock::ToRealMs(ms))), context, std::move(action));
    }
};

const QStringList kAbortAndWait{"abort", "trig:stat?"};

// Where `run` stands whole in `lines`, searching from `from`; -1 when it does not.
qsizetype IndexOfRun(const QStringList& lines, const QStringList& run, qsizetype from)
{
    for (qsizetype i = from; i + run.size() <= lines.size(); ++i)
        if (lines.mid(i, run.size()) == run) return i;
    return -1;
}

QStringList ExampleChunk()
{
    return {"list:count 1;:list:repeat 0,2", "list:freq 400.0,400.0;:list:freq:slew max,max", "inst:coup none;:inst:nsel 1",
            "list:volt 115.0000,115.0000;:list:volt:slew max,max", "list:func sin,sin", "list:dwell 0.5000,1.0000",
            "list:ttlt 0"};
}

QStringList RunFrame(const QStringList& execution)
{
    return kAbortAndWait
           + QStringList{"freq:mode list;:freq:slew:mode list;:phase:mode list", "inst:coup none;:inst:nsel 1",
                         "volt:mode list;:volt:slew:mode list", "func:mode list", "trig:tran:source imm;:list:step auto",
                         "trig:coun all", "outp:ttlt:mode trig;:outp:ttlt 1", "outp:ttlt:sour bot",
                         ":init:cont 0;:trig:sync:phas 0.0;:trig:sync:sour phas"}
           + execution;
}

const QStringList kRestore{"freq:mode fix;:freq:slew:mode fix", "inst:coup all", "volt:mode fix;:volt:slew:mode fix",
                           "func:mode fix", "OUTP:TTLT:MODE FSTR"};

} // namespace

TEST_F(TablesRunWire, WorkedExampleOnTheWire)
{
    Connect();
    auto w = Open();
    LoadExample(*w);
    link.Source().ClearLog();
    w->cmdStart->click();
    const QStringList execution = kAbortAndWait + kAbortAndWait + ExampleChunk()
                                  + QStringList{"trig:stat?", ":init", "trig:stat?"} + kAbortAndWait;
    EXPECT_EQ(Collapsed(), RunFrame(execution) + kRestore);
    // the error queue is read first of all, and after ":init"
    const QStringList raw = link.Source().Lines();
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_TRUE(IsErrorQueueRead(raw.first()));
    const qsizetype init = raw.indexOf(QStringLiteral(":init"));
    ASSERT_GE(init, 0);
    EXPECT_TRUE(IsErrorQueueRead(raw[init + 1]));
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
    EXPECT_TRUE(w->cmdStart->isEnabled());
    EXPECT_FALSE(w->cmdAbort->isEnabled());
    EXPECT_TRUE(w->lblTestInProgress->isHidden());
}

// Start asked from code while another window's query waits for its reply: refused at once, the status
// naming the exchange in use; nothing of the run reaches the source, then or after.
TEST_F(TablesRunWire, StartAskedWhileAnotherWindowsQueryWaitsIsRefusedAtOnce)
{
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4f;
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    auto w = Open();
    LoadExample(*w);
    const StartInWait s = StartWhileAQueryWaits(
        link, [&] { w->cmdStart->click(); }, [&] { return w->lblStatus->text(); });
    EXPECT_EQ(StartInWaitProblems(s), QString()) << w->lblStatus->text().toStdString();
    EXPECT_TRUE(w->cmdStart->isEnabled());
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Not started: the exchange with the source is in use.")}) << Prompts().join(QStringLiteral(" | ")).toStdString();
}

// Print with no EUT data acquired, asked while another window's query waits for its reply: its
// acquisition is refused at once, and no report is written.
TEST_F(TablesRunWire, PrintAskedWhileAnotherWindowsQueryWaitsIsRefusedAtOnce)
{
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4f;
    gOption[OptAdv] = 0;
    profile = &Amd24Profile();
    auto w = Open();
    w->Form_Activate();
    const QString reports =
        WordReportsWith(QStringLiteral("AMD24_") + PowerGroupCode(*profile, w->Engine().PowerGroup()) + QStringLiteral("_Template.docx"));
    ASSERT_FALSE(w->Meas().EutDataAcquired());
    const StartInWait s = StartWhileAQueryWaits(
        link, [&] { w->cmdPrint_Click(); }, [&] { return w->lblStatus->text(); });
    EXPECT_EQ(StartInWaitProblems(s).toStdString(), "") << w->lblStatus->text().toStdString();
    EXPECT_FALSE(w->Meas().EutDataAcquired());
    EXPECT_TRUE(QDir(reports).entryList({QStringLiteral("AMD24_*-*.docx")}).isEmpty());
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Not started: the exchange with the source is in use.")}) << Prompts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(TablesRunWire, RefusalsBeforeTheRun)
{
    Connect();
    auto w = Open();
    // no step file: the box, then only the closing command
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(Lines(0), QStringList{"OUTP:TTLT:MODE FSTR"});
    EXPECT_EQ(Prompts().last(), QLatin1String(kMsgNoStepData));
    // relay open, Cancel: nothing but the closing command; OK: "outp 1" first
    LoadExample(*w);
    gOutputOn = 0;
    link.Source().ClearLog();
    answers = {vbCancel};
    w->cmdStart->click();
    EXPECT_EQ(Lines(0), QStringList{"OUTP:TTLT:MODE FSTR"});
    EXPECT_TRUE(w->cmdStart->isEnabled());
    link.Source().ClearLog();
    answers = {vbOK};
    w->cmdStart->click();
    EXPECT_EQ(Lines(0).first(), QStringLiteral("outp 1"));
    EXPECT_EQ(gOutputOn, 1);
    // a voltage above the range named by its row; No ends the start
    gVacLowMax = 114.9f;
    link.Source().ClearLog();
    ClearMsgBoxLog();
    w->cmdStart->click();
    EXPECT_TRUE(Prompts().last().startsWith(QLatin1String("WARNING: One or more test voltages specified on row 1\r\n")));
    EXPECT_EQ(Lines(0), QStringList{"OUTP:TTLT:MODE FSTR"});
}

TEST_F(TablesRunWire, SingleStepOnALinkRowSelectsTheRowAfterTheGroup)
{
    auto w = Open();
    LoadSteps(*w, {"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C", "VSlew_C", "Wave_C",
                   "Dwell", "Loop", "Link", "Description"},
              QList<QStringList>(5, QStringList{"400", "MAX", "115", "MAX", "", "", "", "", "", "", "", "0.01", "1", "", "x"}));
    w->grdSettings->setText(2, 14, QStringLiteral("2"));
    w->optExecutionControl[1]->setChecked(true);
    w->SelectStepGridRow(2);
    w->cmdStart->click();
    EXPECT_EQ(w->StepGridActiveRow(), 5);
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
}

TEST_F(TablesRunWire, AbortWithAndWithoutTheSteadyState)
{
    for (bool revert : {true, false}) {
        Connect();
        auto w = Open();
        LoadExample(*w);
        w->chkReturnSteady->setChecked(revert);
        link.Source().ClearLog();
        bool activatedDuringRun = false;
        // once the chunk runs: an activation queries nothing, then Abort
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!Lines(0).contains(QStringLiteral(":init"))) return;
            poll.stop();
            const int before = int(link.Source().Lines().size());
            w->Form_Activate();
            activatedDuringRun = int(link.Source().Lines().size()) == before;
            w->cmdAbort->click();
        });
        poll.start(1);
        w->cmdStart->click();
        EXPECT_TRUE(activatedDuringRun);
        const QStringList lines = Collapsed();
        const QStringList handler = QStringList{"abort"}
                                    + (revert ? QStringList{"volt:mode fix;:volt:ac 115.0", "func sin", "freq:mode fix;:freq 400.00"}
                                              : QStringList{})
                                    + QStringList{"OUTP:TTLT:MODE FSTR"};
        const qsizetype at = lines.indexOf(QStringLiteral(":init"));
        ASSERT_GE(at, 0) << qPrintable(lines.join(QLatin1Char('|')));
        EXPECT_GT(IndexOfRun(lines, handler, at), at) << revert << qPrintable(lines.join(QLatin1Char('|')));
        EXPECT_EQ(lines.mid(lines.size() - kRestore.size()), kRestore);
        EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusUserAborted));
        EXPECT_FALSE(w->cmdAbort->isEnabled());
    }
}

TEST_F(TablesRunWire, AbortDuringTheDownloadSendsNoInit)
{
    ASSERT_TRUE(link.UseLan());   // each plain send lets events run
    gFirmwareRevNum = 4.4f;
    auto w = Open();
    LoadExample(*w);
    link.Source().ClearLog();
    // the abort reaches the run while the chunk's commands go out
    QObject guard;
    int sent = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        const QStringList l = Lines(0);
        if (sent == 0 && l.contains(QStringLiteral("list:count 1;:list:repeat 0,2"))) {
            sent = 1;
            w->Run().RequestAbort();
        }
    });
    poll.start(0);
    gCmdDelay = 20;
    w->cmdStart->click();
    ASSERT_TRUE(link.Source().WaitForLastLines(kRestore)) << qPrintable(Lines(0).join(QLatin1Char('|')));
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(Lines(0).contains(QStringLiteral(":init")));
}

TEST_F(TablesRunWire, LoopOnStepRepeatsUntilAbort)
{
    Connect();
    auto w = Open();
    LoadExample(*w, QStringLiteral("0.2"));
    w->grdSettings->setText(2, 12, QStringLiteral("0.2"));
    w->grdSettings->setText(2, 13, QStringLiteral("1"));
    w->optExecutionControl[2]->setChecked(true);
    w->SelectStepGridRow(1);
    link.Source().ClearLog();
    // Abort once the step has started a second time (at the latest after 30 s of the program's clock).
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Lines(0).count(QStringLiteral(":init")) >= 2) w->cmdAbort->click();
    });
    watch.start(1);
    After(30000, w.get(), [&] { w->cmdAbort->click(); });
    w->cmdStart->click();
    watch.stop();
    EXPECT_GE(Lines(0).count(QStringLiteral(":init")), 2);
}

TEST_F(TablesRunWire, SimulatedChunksLastTheirPlannedTime)
{
    auto w = Open();
    LoadExample(*w);
    // Timed on the clock at its real speed: what a loaded machine holds the program back (the run's frame of
    // commands, the wake-up at the chunk's end) stays that long beside the bound, where a sped-up clock would
    // count it many times over.
    Clock::SetSpeed(1);
    const qint64 start = Clock::NowMs();
    w->cmdStart->click();
    const qint64 took = Clock::NowMs() - start;
    EXPECT_GE(took, 3500);
    EXPECT_LT(took, 3500 + std::min(ScaledMs(2000), 3499));   // not a second chunk's 3.5 s
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
}

TEST_F(TablesRunWire, ASimulatedRunShowsItsProgressRisingWhileItSleepsTowardsTheChunksEnd)
{
    auto w = Open();
    LoadExample(*w);
    // At twice real speed the chunk lasts 1.75 real seconds: a loaded machine that holds the program back a
    // while still sees the percentage shown more than once.
    Clock::SetSpeed(2);
    // The percentage in the status bar, looked at every 100 ms of the program's clock.
    QList<double> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = w->lblStatus->text();
        if (!text.startsWith(QLatin1String("Test Progress: ")) || !text.endsWith(QLatin1Char('%'))) return;
        const double percent = text.mid(15).chopped(1).toDouble();
        if (shown.isEmpty() || shown.last() != percent) shown << percent;
    });
    watch.start(int(std::max<qint64>(1, Clock::ToRealMs(100))));
    w->cmdStart->click();
    watch.stop();
    // The run's one chunk lasts 3.5 s; the percentage is shown every fifth tick of 200 ms, each time further on.
    QStringList texts;
    for (double p : shown) texts << QString::number(p);
    ASSERT_GE(shown.size(), 2) << texts.join(QLatin1Char(' ')).toStdString();
    for (qsizetype i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]) << texts.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(shown.last(), 50.0) << texts.join(QLatin1Char(' ')).toStdString();
}

TEST_F(TablesRunWire, AbortEndsASimulatedRunAtOnceThoughItSleepsTowardsTheChunksEnd)
{
    auto w = Open();
    LoadExample(*w);
    // Timed on the clock at its real speed: what a loaded machine holds back the click or the run's end stays
    // that long beside the bound, where a sped-up clock would count it many times over.
    Clock::SetSpeed(1);
    const qint64 start = Clock::NowMs();
    After(500, w.get(), [&] { w->cmdAbort->click(); });
    w->cmdStart->click();
    const qint64 took = Clock::NowMs() - start;
    EXPECT_GE(took, 500);
    EXPECT_LT(took, 500 + std::min(ScaledMs(2000), 2999));   // not the 3.5 s the chunk lasts
}

TEST_F(TablesRunWire, ASilentSourceEndsTheRun)
{
    Connect();
    auto w = Open();
    LoadExample(*w);
    // the status poll falls silent once the list runs
    QTimer silence;
    QObject::connect(&silence, &QTimer::timeout, [&] {
        if (!Lines(0).contains(QStringLiteral(":init"))) return;
        silence.stop();
        link.Source().SetValue(QStringLiteral("trigStatSilent"), QStringLiteral("1"));
    });
    silence.start(1);
    link.Source().ClearLog();
    ClearMsgBoxLog();
    w->cmdStart->click();
    EXPECT_TRUE(Prompts().contains(QLatin1String(kMsgSourceNotResponding)));
    // the operator did nothing: the status names the source and the way back to it
    EXPECT_EQ(w->lblStatus->text(), LostLinkStatus(LinkLoss::Silent(QStringLiteral("trig:stat?"))));
    const QStringList lines = Lines(0);
    EXPECT_EQ(lines.mid(lines.size() - kRestore.size()), kRestore);
    EXPECT_TRUE(w->cmdStart->isEnabled());
}

TEST_F(TablesRunWire, SourceErrorsAbortTheirChunkOrEndTheRunAndNeverCompleteIt)
{
    struct Case {
        const char* what;
        const char* listVoltMax;   // ":init" refuses a voltage above it
        const char* refuseAt;      // the source refuses this line
        const char* box;           // the end of the box that shows the source's error
        QString status;            // the run's end, in the status and the record
        TableRun::RunEnd end;
    };
    const QString aborted = QStringLiteral("Test incomplete: steps 1 to 2 were aborted by the source.");
    const QString refused = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    const Case cases[] = {
        {"the lists refused at \":init\"", "100", "", "-222,\"Data out of range\"\r\n\r\nExecution step aborted.", aborted,
         TableRun::RunEnd::StepsAborted},
        // read by the wait before ":init", shown with the check after it
        {"a list command refused", "", "list:dwel", "-221,\"Settings conflict\"\r\n\r\nExecution step aborted.", aborted,
         TableRun::RunEnd::StepsAborted},
        // read by the wait before the lists: no list goes out
        {"a list mode refused", "", "func:mode list", "-221,\"Settings conflict\"\r\n\r\nTest aborted.", refused,
         TableRun::RunEnd::SourceError},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = Open();
        LoadExample(*w);
        link.Source().SetValue(QStringLiteral("listVoltMax"), QLatin1String(c.listVoltMax));
        FakeFaults f;
        f.refuseAt = QLatin1String(c.refuseAt);
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        link.Source().SetFaults(f);
        link.Source().ClearLog();
        ClearMsgBoxLog();
        w->cmdStart->click();
        ASSERT_FALSE(Prompts().isEmpty());
        EXPECT_TRUE(Prompts().last().endsWith(QLatin1String(c.box))) << qPrintable(Prompts().last());
        EXPECT_EQ(w->lblStatus->text(), c.status);
        EXPECT_EQ(w->ReportRecord().TestResult, c.status);
        EXPECT_EQ(w->Run().LastEnd(), c.end);
        const QStringList lines = Lines(0);
        const qsizetype init = lines.indexOf(QStringLiteral(":init"));
        if (c.end == TableRun::RunEnd::StepsAborted) {
            // the chunk is stopped as soon as the check after ":init" has found the error
            ASSERT_GE(init, 0);
            EXPECT_EQ(lines.mid(init + 1, 1), QStringList{"abort"});
        } else {
            EXPECT_EQ(init, -1);
            for (const QString& l : lines) EXPECT_FALSE(l.startsWith(QLatin1String("list:"))) << qPrintable(l);
        }
        EXPECT_EQ(lines.mid(lines.size() - kRestore.size()), kRestore);
        link.Source().SetFaults({});
        link.Source().ClearStatus();
    }
}

// The box of a run the source's errors ended comes once the run's restore has gone out: while it is open
// the run holds nothing of the source (the program's end does not wait for it), but the window does not go
// from under it; a close asked then is carried out once the box is answered.
TEST_F(TablesRunWire, TheBoxOfTheRunsEndHoldsNoSourceButKeepsTheWindow)
{
    Connect();
    auto w = Open();
    w->setWindowTitle(QStringLiteral("Test tables"));
    w->show();
    LoadExample(*w);
    FakeFaults f;
    f.refuseAt = QStringLiteral("func:mode list");
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    link.Source().SetFaults(f);
    link.Source().ClearLog();
    ClearMsgBoxLog();
    QStringList atBox, runningAtBox;
    bool hiddenAfterClose = true;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        if (r.prompt.startsWith(QLatin1String("Source Error:"))) {
            atBox = Lines(0);
            runningAtBox = RunRegistry::RunningCaptions();
            w->close();
            hiddenAfterClose = w->isHidden();
        }
        return MsgBoxAnswer{};
    });
    w->cmdStart->click();
    SetMsgBoxResponder({});
    ASSERT_FALSE(atBox.isEmpty()) << qPrintable(Prompts().join(" | "));
    EXPECT_EQ(atBox.mid(atBox.size() - kRestore.size()), kRestore);
    EXPECT_EQ(Lines(0), atBox);
    EXPECT_TRUE(runningAtBox.isEmpty()) << qPrintable(runningAtBox.join(", "));
    EXPECT_FALSE(hiddenAfterClose);
    EXPECT_TRUE(WaitUntil([&w] { return w->isHidden(); }, 2000));
    link.Source().SetFaults({});
}

// The program's end while a question of the run's checks is open (the relay question): the run holds the
// source no longer once asked to stop, and sends nothing after the question, whatever its answer.
TEST_F(TablesRunWire, StoppedDuringItsChecksTheRunSendsNothingMore)
{
    Connect();
    auto w = Open();
    w->setWindowTitle(QStringLiteral("Test tables"));
    LoadExample(*w);
    gOutputOn = 0;
    link.Source().ClearLog();
    QStringList before, after;
    SetMsgBoxResponder([&](const MsgBoxRequest&) {
        before = RunRegistry::RunningCaptions();
        RunRegistry::StopRunning();   // as the main window's close asks
        after = RunRegistry::RunningCaptions();
        MsgBoxAnswer a;
        a.button = vbOK;   // answered once the program's end has gone ahead
        return a;
    });
    w->cmdStart->click();
    SetMsgBoxResponder({});
    EXPECT_EQ(before, QStringList{"Test tables"});
    EXPECT_TRUE(after.isEmpty()) << qPrintable(after.join(", "));
    EXPECT_EQ(Prompts(), QStringList{QLatin1String(kMsgRelayOpen)});
    EXPECT_TRUE(Lines(0).isEmpty()) << qPrintable(Lines(0).join(" | "));
    EXPECT_FALSE(w->Run().InStart());
}

TEST_F(TablesRunWire, OffAndAbortAtRandomMomentsOfThePolling)
{
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4f;
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    FakeFaults faults;
    faults.replyDelayMs = 30;
    link.Source().SetFaults(faults);
    auto w = Open();
    LoadExample(*w);
    w->grdSettings->setText(2, 12, QStringLiteral("0.5"));
    w->grdSettings->setText(2, 13, QStringLiteral("1"));
    // The relay display must not change before "outp 0" goes out: the bus monitor takes each command as
    // it is written (the source's own log would add its thread's reading delay).
    gLogCommands = true;
    bool displayBeforeSend = false;
    QObject::connect(&BusMonitor::Instance(), &BusMonitor::LineAdded, w.get(), [&](int, const QString& line) {
        if (line.trimmed() == QLatin1String("outp 0") && gOutputOn == 0) displayBeforeSend = true;
    });
    QRandomGenerator random(704);
    for (int i = 0; i < 50; ++i) {
        const bool off = i % 2 == 0;
        gOutputOn = 1;
        w->ShowOutputState();
        link.Source().ClearLog();
        answers = {vbYes};
        displayBeforeSend = false;
        After(700 + random.bounded(1200), w.get(), [&] {
            if (off) {
                w->cmdOutputOff->click();
            } else {
                w->cmdAbort->click();
            }
        });
        w->cmdStart->click();
        // The run's last lines may still be on their way through the socket: the whole restore is read here,
        // and none of it is left to come into the next round's log.
        ASSERT_TRUE(link.Source().WaitForLastLines(kRestore)) << i << qPrintable(Lines(0).join(QLatin1Char('|')));
        EXPECT_FALSE(displayBeforeSend) << i;
        const QStringList lines = Lines(0);
        // The Off is the operator's power-off: the list's abort and "outp 0" back to back, the steady state after.
        const QStringList steady{"volt:mode fix;:volt:ac 115.0", "func sin", "freq:mode fix;:freq 400.00"};
        const QStringList handler = off ? QStringList{"abort", "outp 0"} + steady
                                        : QStringList{"abort"} + steady + QStringList{"OUTP:TTLT:MODE FSTR"};
        const qsizetype at = lines.indexOf(steady.first());
        const qsizetype lead = off ? 2 : 1;
        ASSERT_GE(at, lead) << i << qPrintable(lines.join(QLatin1Char('|')));
        EXPECT_EQ(lines.mid(at - lead, handler.size()), handler) << i << qPrintable(lines.join(QLatin1Char('|')));
        if (off) {
            EXPECT_EQ(gOutputOn, 0) << i;
            EXPECT_FALSE(w->cmdOutputOff->isEnabled()) << i;
        }
        EXPECT_TRUE(w->cmdStart->isEnabled()) << i;
    }
}

// The Off confirmed while the run polls, over a source whose error queue never empties and whose replies are
// 500 ms late: the list's "abort" and "outp 0" are the next lines the source gets, within one query's time of the
// confirmation, before the abort's error read and before any box.
TEST_F(TablesRunWire, OffOverANeverEmptyingQueueGoesOutBeforeTheAbortsRead)
{
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4f;
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    auto w = Open();
    LoadExample(*w);
    w->grdSettings->setText(2, 12, QStringLiteral("0.5"));
    w->grdSettings->setText(2, 13, QStringLiteral("1"));
    gOutputOn = 1;
    w->ShowOutputState();
    link.Source().ClearLog();
    FakeFaults faults;
    faults.replyDelayMs = 500;
    faults.queueNeverEmpty = true;
    const OffBoxes boxes(link.Source(), [this] { link.Source().SetFaults({}); });
    After(900, w.get(), [&] {
        link.Source().SetFaults(faults);
        w->cmdOutputOff->click();
    });
    w->cmdStart->click();
    link.Source().SetFaults({});
    ASSERT_TRUE(link.Source().WaitForLastLines(kRestore)) << qPrintable(Lines(0).join(QLatin1Char('|')));
    RecordProperty("OffLatencyClockMs", int(boxes.ExpectOffFirst(faults.replyDelayMs)));
    EXPECT_EQ(gOutputOn, 0);
}

// Abort pressed as each line of the run's preparation is written (the bus monitor takes each command as it
// goes out): nothing more of the preparation and no list follows, only the abort's own steps and the run's
// restore (queries aside), and the restore reaches the source as its last lines.
TEST_F(TablesRunWire, AnAbortAsEachLineOfThePreparationGoesOutEndsInTheRestore)
{
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4f;
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    auto w = Open();
    LoadExample(*w);
    gLogCommands = true;
    const QStringList handler{"abort", "volt:mode fix;:volt:ac 115.0", "func sin", "freq:mode fix;:freq 400.00",
                              "OUTP:TTLT:MODE FSTR"};
    for (const QString& moment : RunFrame({})) {
        SCOPED_TRACE(qPrintable(moment));
        link.Source().ClearLog();
        bool pressed = false;
        QStringList after;   // the commands the program writes after the press
        const QMetaObject::Connection watch =
            QObject::connect(&BusMonitor::Instance(), &BusMonitor::LineAdded, w.get(), [&](int, const QString& line) {
                const QString l = line.trimmed();
                if (pressed) {
                    if (!l.contains(QLatin1Char('?'))) after << l;
                } else if (l == moment) {
                    pressed = true;
                    w->cmdAbort->click();
                }
            });
        w->cmdStart->click();
        QObject::disconnect(watch);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(after, handler + kRestore) << qPrintable(after.join(QLatin1Char('|')));
        EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusUserAborted));
        ASSERT_TRUE(link.Source().WaitForLastLines(kRestore)) << qPrintable(Lines(0).join(QLatin1Char('|')));
        QStringList received = Lines(0);
        received.removeIf([](const QString& l) { return l.contains(QLatin1Char('?')); });
        EXPECT_EQ(received.mid(received.size() - after.size()), after) << qPrintable(received.join(QLatin1Char('|')));
    }
}

// The operator's Off (the window's own, Yes to its question, or the main window's Open) as lines of the run's
// preparation go out (its modes, its trigger, the chunk's lists): the run ends before its ":init", nothing
// closes the relay again, the window says it did not start and is idle, its restore the source's last lines.
TEST_F(TablesRunWire, AnOffDuringThePreparationEndsTheStartBeforeItsRunCommand)
{
    ASSERT_TRUE(link.UseLan());
    gFirmwareRevNum = 4.4f;
    link.Source().SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    auto w = Open();
    LoadExample(*w);
    for (const bool ownOff : {true, false}) {
        for (const QString& moment : {QStringLiteral("trig:coun all"), QStringLiteral("list:func sin,sin"), QStringLiteral("list:ttlt 0")}) {
            SCOPED_TRACE(qPrintable((ownOff ? QStringLiteral("own Off at ") : QStringLiteral("main window's Open at ")) + moment));
            gOutputOn = 1;
            w->ShowOutputState();
            link.Source().ClearLog();
            bool pressed = false;
            QStringList after;   // what the source gets from the press on
            const QMetaObject::Connection watch =
                QObject::connect(&BusMonitor::Instance(), &BusMonitor::LineAdded, w.get(), [&](int, const QString& line) {
                    const QString l = line.trimmed();
                    if (pressed) {
                        after << l;
                    } else if (l == moment) {
                        pressed = true;
                        if (ownOff) {
                            answers = {vbYes};
                            w->cmdOutputOff->click();
                        } else {
                            OpenRelayAsTheMainWindowDoes();
                        }
                    }
                });
            gLogCommands = true;
            w->cmdStart->click();
            QObject::disconnect(watch);
            ASSERT_TRUE(pressed);
            ASSERT_TRUE(link.Source().WaitForLastLines(kRestore)) << qPrintable(Lines(0).join(QLatin1Char('|')));
            const QString all = after.join(QLatin1Char('|'));
            EXPECT_TRUE(after.contains(ownOff ? QStringLiteral("outp 0") : QStringLiteral("abort;:outp off"))) << qPrintable(all);
            EXPECT_FALSE(after.contains(QStringLiteral(":init"))) << qPrintable(all);
            EXPECT_FALSE(Lines(0).contains(QStringLiteral(":init"))) << qPrintable(Lines(0).join(QLatin1Char('|')));
            EXPECT_FALSE(after.contains(QStringLiteral("outp 1"))) << qPrintable(all);
            EXPECT_EQ(gOutputOn, 0);
            EXPECT_EQ(w->lblStatus->text(), QLatin1String(kNotStartedOutputOpenedText));
            EXPECT_FALSE(w->Run().InStart());
            EXPECT_TRUE(w->cmdStart->isEnabled());
        }
    }
}

TEST_F(TablesRunWire, DuringARunRunStartsNothingAndClosingAbortsFirst)
{
    Connect();
    auto w = Open();
    LoadExample(*w);
    link.Source().ClearLog();
    bool closed = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!Lines(0).contains(QStringLiteral(":init"))) return;
        poll.stop();
        w->mnuRStart->trigger();   // a second run does not start
        closed = w->close();       // the run is aborted; the window stays
    });
    poll.start(1);
    w->cmdStart->click();
    EXPECT_FALSE(closed);
    EXPECT_EQ(Lines(0).count(QStringLiteral(":init")), 1);
    EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusUserAborted));
    EXPECT_TRUE(w->close());
}

// The operator's stop (Abort, or the close) given while a query of the running list is on the wire, its reply
// 1 s late: the list's "abort" is the next line the source gets, within that query's time, before any box.
TEST_F(TablesRunWire, AStopWhileARunsQueryIsOnTheWireSendsTheAbortWithinOneQuerysTime)
{
    Connect();
    auto w = Open();
    LoadExample(*w);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "Abort");
        link.Source().ClearLog();
        FakeFaults late;
        late.replyDelayMs = 1000;
        const OffBoxes boxes(link.Source(), [this] { link.Source().SetFaults({}); });
        StopInQuery stop(link.Source(), w.get(), [&] {
            if (close) w->close();
            else w->cmdAbort->click();
        });
        QTimer arm;
        QObject::connect(&arm, &QTimer::timeout, [&] {
            if (Lines(0).contains(QStringLiteral(":init"))) stop.Arm(late);
        });
        arm.start(1);
        w->cmdStart->click();
        arm.stop();
        link.Source().SetFaults({});
        RecordProperty(std::string("AbortLatencyClockMs ") + (close ? "close" : "Abort"),
                       int(stop.ExpectStopNext(QStringLiteral("abort"), late.replyDelayMs)));
        for (const qsizetype atBox : boxes.linesAtBoxes) EXPECT_GT(atBox, stop.linesAtStop);
        EXPECT_EQ(Lines(0).count(QStringLiteral(":init")), 1);
        EXPECT_EQ(w->lblStatus->text(), QLatin1String(kStatusUserAborted));
    }
    EXPECT_TRUE(w->close());
}

TEST_F(TablesRunWire, StopWhileIdleLeavesAbortAlone)
{
    Connect();
    auto w = Open();
    w->chkReturnSteady->setChecked(false);
    link.Source().ClearLog();
    w->mnuRAbort->trigger();
    EXPECT_EQ(Lines(0), (QStringList{"abort", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_FALSE(w->cmdAbort->isEnabled());
}

// Another test-table window closed during this window's run, which owns the source: its close writes
// nothing (no list reset, no trigger output's end), and the run goes on to its own end exactly as alone.
TEST_F(TablesRunWire, AnotherTableWindowClosedDuringTheRunWritesNothing)
{
    Connect();
    auto w = Open();
    LoadExample(*w);
    profile = &Do160Profile();
    auto other = Open();
    profile = nullptr;
    other->show();
    bool closed = false;
    QTimer closeIt(other.get());   // a handler of the other window
    closeIt.setSingleShot(true);
    QObject::connect(&closeIt, &QTimer::timeout, other.get(), [&] { closed = other->close(); });
    closeIt.start(int(Clock::ToRealMs(1000)));
    link.Source().ClearLog();
    w->cmdStart->click();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(other->isHidden());
    const QStringList execution = kAbortAndWait + kAbortAndWait + ExampleChunk()
                                  + QStringList{"trig:stat?", ":init", "trig:stat?"} + kAbortAndWait;
    EXPECT_EQ(Collapsed(), RunFrame(execution) + kRestore);
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
}

// Its own File > Save As chosen during its run: no file dialog stands on the run's wait. The choice is
// refused naming the run, and the run's polls go on with no gap over twice their interval; the run ends by
// its own steps.
TEST_F(TablesRunWire, ItsOwnSaveAsDuringItsRunIsRefusedAndThePollsGoOn)
{
    Connect();
    Clock::SetSpeed(1);   // the gaps in real time, as the operator sees the run go on
    auto w = Open();
    w->show();
    // One step of 1 s.
    LoadSteps(*w, {"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C", "VSlew_C",
                   "Wave_C", "Dwell", "Loop", "Link", "Description"},
              {{"400", "MAX", "115", "MAX", "", "115", "MAX", "", "115", "MAX", "", "1", "1", "", "a"}});
    chosen << program.file(QStringLiteral("chosen during the run.ini"));
    link.Source().ClearLog();
    qint64 initAt = -1, chosenAt = -1;
    QTimer choose(w.get());   // a handler of the window, as the operator's menu pick is
    QObject::connect(&choose, &QTimer::timeout, w.get(), [&] {
        if (initAt < 0 && Lines(0).contains(QStringLiteral(":init"))) initAt = Clock::NowMs();
        if (initAt < 0 || Clock::NowMs() - initAt < 300) return;
        choose.stop();
        chosenAt = Clock::NowMs();
        w->mnuFSAs->trigger();
    });
    choose.start(5);
    {
        const WindowHandlerScope start(w.get());   // the Start click is the window's handler
        w->cmdStart->click();
    }
    ASSERT_GE(chosenAt, 0);
    EXPECT_TRUE(dialogs.isEmpty()) << qPrintable(dialogs.first().title);
    EXPECT_FALSE(QFileInfo::exists(program.file(QStringLiteral("chosen during the run.ini"))));
    const QString refused = RunRegistry::RefusalText(w->windowTitle(), RunRegistry::RunRefusal::DoAction);
    EXPECT_EQ(Prompts(), QStringList{refused});
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(MsgBoxLog().front().noWait);
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Test Completed."));
    // The polls around the choice: those of the step it fell in, each within twice the interval of the last.
    const QList<FakeLogEntry> log = link.Source().Log();
    qsizetype at = 0;
    while (at < log.size() && log[at].timeMs < chosenAt) ++at;
    qsizetype first = at, last = at;
    while (first > 0 && log[first - 1].text() == QLatin1String("trig:stat?")) --first;
    while (last < log.size() && log[last].text() == QLatin1String("trig:stat?")) ++last;
    ASSERT_LT(first, at);
    ASSERT_GT(last, at + 1);
    qint64 largest = 0;
    for (qsizetype i = first + 1; i < last; ++i) largest = std::max(largest, log[i].timeMs - log[i - 1].timeMs);
    EXPECT_LE(largest, ScaledMs(qint64(2 * kStatusPollMs))) << "largest gap between two polls, ms";
}
