// Start, Abort, Off and the close on the fake source's log, with the clock sped up; the reset at load,
// the fixed modes at close, and the simulated run.
#include "switchingrig.h"
#include "common/lostrunreport.h"
#include "common/readablereport.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/offboxes.h"
#include "common/stopinquery.h"
#include "common/mainwindowopen.h"
#include "common/timescale.h"

#include "core/globals.h"
#include "link/runerrors.h"
#include "platform/events/clock.h"
#include "platform/documents/docx.h"
#include "platform/widgets/grid.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QCoreApplication>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class SwitchingRun : public SwitchingRig {
protected:
    int Count(const QString& line) { return int(Lines(0).count(line)); }
};

} // namespace

TEST_F(SwitchingRun, LoadResetsTheListsAndCloseReturnsToFixedModes)
{
    UseSource();
    gOption[OptAdv] = 1;
    auto* w = new frmABD0100Dips;
    ListResetConditions c;
    c.threePhase = true;
    c.frequency = 400;
    EXPECT_EQ(Commands(), ResetListCommands(c));
    EXPECT_EQ(Commands().mid(0, 6), (QStringList{"list:dwell 1", "list:freq 400.0", "list:volt:slew max",
                                                  "inst:coup none;:inst:nsel 1", "list:volt 0", "list:volt:slew max"}));
    Unit(0).ClearLog();
    w->close();
    EXPECT_EQ(Commands(), (QStringList{"abort", "freq:mode fix;:freq:slew:mode fix", "inst:coup all",
                                       "volt:mode fix;:volt:slew:mode fix", "func:mode fix"}));
    delete w;
}

TEST_F(SwitchingRun, ResetAndFixedModesByModeAndSeries)
{
    ListResetConditions dc;
    dc.dc = true;
    EXPECT_EQ(ResetListCommands(dc), (QStringList{"list:dwell 1", "inst:coup none;:inst:nsel 1", "list:volt 0",
                                                   "list:volt:slew max", "list:rep 0", "list:ttlt 0"}));
    ListResetConditions split;
    split.threePhase = true;
    split.splitPhase = true;
    split.hvt = true;
    split.frequency = 60;
    EXPECT_EQ(ResetListCommands(split),
              (QStringList{"list:dwell 1", "list:freq 60.0", "list:volt:slew max", "inst:coup none;:inst:nsel 1",
                           "list:volt 0", "list:volt:slew max", "", "inst:nsel 3", "list:volt 0", "list:volt:slew max", "",
                           "list:rep 0", ""}));
    EXPECT_EQ(GetListResetCommand(0, split), "");
    EXPECT_EQ(GetListResetCommand(15, split), "");
    EXPECT_EQ(SetFixedModesCommands(true, true, false),
              (QStringList{"inst:coup all", "volt:mode fix;:volt:slew:mode fix"}));
    EXPECT_EQ(SetFixedModesCommands(false, true, true).size(), 3);
}

TEST_F(SwitchingRun, StartOnTheWire)
{
    UseSource();
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w, 2);
    w.chkPhase[1]->setChecked(false);
    gOutputOn = 0;
    answers = {vbOK};   // close the relay
    Unit(0).ClearLog();
    w.cmdStart->click();
    const QStringList c = Commands();
    const int firstInit = int(c.indexOf(":init"));
    ASSERT_GE(firstInit, 0);
    EXPECT_EQ(c.mid(0, 12),
              (QStringList{"outp 1", "freq 400.0", "inst:nsel 1;:volt:ac 115.0", "inst:nsel 3;:volt:ac 115.0",
                           "inst:coup none", "inst:nsel 1;:volt:mode list;:volt:slew:mode list",
                           "inst:nsel 2;:volt:mode fix;:volt:slew:mode fix", "inst:nsel 3;:volt:mode list;:volt:slew:mode list",
                           "trig:tran:source imm;:list:step auto;:list:coun 1", "trig:coun all",
                           "outp:ttlt 1;ttlt:sour bot", ":init:cont 0;:trig:sync:sour imm"}));
    EXPECT_EQ(c[12], "inst:coup all;:list:rep 0;:list:ttlt 1");
    EXPECT_TRUE(c[13].startsWith("list:volt 115.0,"));
    EXPECT_TRUE(c[14].startsWith("list:volt:slew max,"));
    EXPECT_TRUE(c[15].startsWith("list:dwell 0.01,"));
    EXPECT_EQ(c[16], "freq:mode fix");
    EXPECT_EQ(c[17], ":init");
    EXPECT_EQ(c[18], "abort");
    EXPECT_EQ(Count(":init"), 2);
    EXPECT_EQ(Count("abort"), 2);
    // Polled while the list ran: at least once "BUSY", then idle.
    EXPECT_GE(Count("trig:stat?"), 2);
    EXPECT_EQ(SwitchingWindowState().record.TestResult, "COMPLETED");
    EXPECT_FALSE(SwitchingWindowState().record.EndTime.isEmpty());
    EXPECT_EQ(statuses.last(), "Execution completed...");
    EXPECT_TRUE(statuses.contains("Executing row 2"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_TRUE(w.fraTestSelection->isEnabled());
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    EXPECT_FALSE(w.TestRunning());
}

TEST_F(SwitchingRun, Table2SendsTheFrequencyListAndDcProgramsDcVoltage)
{
    UseSource();
    gOutputOn = 1;
    {
        frmABD0100Dips w;
        w.optTestTable[3]->setChecked(true);
        w.txtUserDelay->setText(QStringLiteral("0.100"));
        Unit(0).ClearLog();
        w.cmdStart->click();
        const QStringList c = Commands();
        const int mode = int(c.indexOf("freq:mode list"));
        ASSERT_GE(mode, 0);
        EXPECT_EQ(c[mode + 1], "list:freq:slew max");
        EXPECT_TRUE(c[mode + 2].startsWith("list:freq "));
        EXPECT_EQ(c[mode + 3], ":init");
    }
    gOutputMode = ModeDc;
    gPhaseMode = PhaseSingle;
    Unit(0).ClearLog();
    frmABD0100Dips w;
    ShortRows(w, 1);
    Unit(0).ClearLog();
    w.cmdStart->click();
    const QStringList c = Commands();
    EXPECT_EQ(c.mid(0, 3), (QStringList{"inst:nsel 1;:volt:dc 28.0", "inst:coup none",
                                        "inst:nsel 1;:volt:mode list;:volt:slew:mode list"}));
    EXPECT_FALSE(c.join('|').contains("freq "));
    EXPECT_TRUE(c.contains("freq:mode fix"));
}

TEST_F(SwitchingRun, AbortInRowTwoSkipsTheRest)
{
    UseSource();
    gOutputOn = 1;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    int polls = 0;
    onStatus = [&](const QString& t) {
        if (t.startsWith("Transient in progress") && ++polls == 2) w.cmdAbort->click();
    };
    w.cmdStart->click();
    EXPECT_EQ(Count(":init"), 2);
    EXPECT_TRUE(statuses.contains("Executing row 2"));
    EXPECT_FALSE(statuses.contains("Executing row 3"));
    // An abort is not a completion: neither the row's nor the run's.
    EXPECT_EQ(statuses.last(), "Execution aborted by user...");
    EXPECT_EQ(statuses.count("Transient execution completed."), 1);
    EXPECT_EQ(SwitchingWindowState().record.TestResult, "USER ABORT");
    EXPECT_FALSE(w.AbortRequested());
}

TEST_F(SwitchingRun, AbortWhileARowIsSentIsKept)
{
    UseSource();
    gOutputOn = 1;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    // Abort as row 2 is being built, before its poll starts.
    onStatus = [&](const QString& t) {
        if (t == "Executing row 2") w.cmdAbort->click();
    };
    w.cmdStart->click();
    EXPECT_EQ(Count(":init"), 2);   // row 2 is started and ended at once; 3 and 4 are skipped
    EXPECT_FALSE(statuses.contains("Executing row 3"));
    EXPECT_EQ(SwitchingWindowState().record.TestResult, "USER ABORT");
}

TEST_F(SwitchingRun, OffDuringARunAsksFirst)
{
    UseSource();
    gOutputOn = 1;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    onStatus = [&, done = false](const QString& t) mutable {
        if (!done && t.startsWith("Transient in progress")) {
            done = true;
            answers = {vbNo};
            w.cmdOutputOff->click();
            EXPECT_EQ(gOutputOn, 1);
            answers = {vbYes};
            w.cmdOutputOff->click();
        }
    };
    w.cmdStart->click();
    EXPECT_EQ(Prompts().count(QStringLiteral("WARNING: Test is in progress. Opening output relay\r\nwill cause test to be "
                                             "aborted.\r\nDo you wish to proceed anyway?")),
              2);
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(Count(":init"), 1);
    const QStringList c = Commands();
    EXPECT_LT(c.indexOf("abort"), c.indexOf("outp 0"));
    EXPECT_EQ(SwitchingWindowState().record.TestResult, "USER ABORT");
}

// The Off confirmed during a run over a source whose error queue never empties and whose replies are 500 ms
// late: the transient's "abort" and "outp 0" are the next lines the source gets, within one query's time of the
// confirmation, before the abort's error read and before any box.
TEST_F(SwitchingRun, OffOverANeverEmptyingQueueGoesOutBeforeTheAbortsRead)
{
    UseSource();
    gOutputOn = 1;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    FakeFaults faults;
    faults.replyDelayMs = 500;
    faults.queueNeverEmpty = true;
    const OffBoxes boxes(Unit(0), [this] { Unit(0).SetFaults({}); });
    onStatus = [&, done = false](const QString& t) mutable {
        if (done || !t.startsWith("Transient in progress")) return;
        done = true;
        Unit(0).SetFaults(faults);
        w.cmdOutputOff->click();
    };
    w.cmdStart->click();
    Unit(0).SetFaults({});
    RecordProperty("OffLatencyClockMs", int(boxes.ExpectOffFirst(faults.replyDelayMs)));
    EXPECT_EQ(gOutputOn, 0);
}

// The operator's Off (the window's own, Yes to its question, or the main window's Open) while a row's lists
// are being set up: that row is not started (no ":init" for it, the relay not closed again), the rows after
// it are skipped, and the window is idle. Met before the first row started, the Start says it did not start.
TEST_F(SwitchingRun, AnOffDuringARowsSetUpEndsTheStartBeforeItsRunCommand)
{
    struct Case { const char* name; bool ownOff; int row; };
    const Case cases[] = {
        {"own Off before row 1", true, 1},
        {"main window's Open before row 1", false, 1},
        {"own Off before row 2", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseSource();
        gOutputOn = 1;
        statuses.clear();
        frmABD0100Dips w;
        Watch(w);
        ShortRows(w);
        qsizetype offAt = -1;
        onStatus = [&](const QString& t) {
            if (offAt >= 0 || t != QStringLiteral("Executing row %1").arg(c.row)) return;
            offAt = Commands().size();
            if (c.ownOff) {
                answers = {vbYes};
                w.cmdOutputOff->click();
            } else {
                OpenRelayAsTheMainWindowDoes();
            }
        };
        Unit(0).ClearLog();
        w.cmdStart->click();
        onStatus = nullptr;
        const QStringList after = Commands().mid(offAt);
        const QString all = Commands().join(QLatin1String(" | "));
        ASSERT_GE(offAt, 0) << qPrintable(all);
        EXPECT_EQ(after.value(0), c.ownOff ? QStringLiteral("abort") : QStringLiteral("abort;:outp off")) << qPrintable(all);
        EXPECT_FALSE(after.contains(QStringLiteral(":init"))) << qPrintable(all);
        EXPECT_FALSE(after.contains(QStringLiteral("outp 1"))) << qPrintable(all);
        EXPECT_EQ(Count(QStringLiteral(":init")), c.row - 1);
        EXPECT_EQ(gOutputOn, 0);
        EXPECT_FALSE(statuses.contains(QStringLiteral("Executing row %1").arg(c.row + 1)));
        if (c.row == 1) EXPECT_EQ(statuses.last(), QLatin1String(kNotStartedOutputOpenedText));
        else EXPECT_NE(statuses.last(), QLatin1String(kNotStartedOutputOpenedText));
        EXPECT_FALSE(w.TestRunning());
        EXPECT_TRUE(w.cmdStart->isEnabled());
        EXPECT_TRUE(w.fraTestSelection->isEnabled());
        Unit(0).SetFaults({});
    }
}

// The operator's stop (Abort, or the close) given while the row's poll is on the wire, its reply 1 s late:
// the transient's "abort" is the next line the source gets, within that query's time, before any box.
TEST_F(SwitchingRun, AStopWhileARunsQueryIsOnTheWireSendsTheAbortWithinOneQuerysTime)
{
    struct Case { const char* name; bool close; };
    const Case cases[] = {{"Abort", false}, {"close", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseSource();
        gOutputOn = 1;
        frmABD0100Dips w;
        Watch(w);
        ShortRows(w);
        FakeFaults late;
        late.replyDelayMs = 1000;
        const OffBoxes boxes(Unit(0));
        StopInQuery stop(Unit(0), &w, [&] {
            if (c.close) w.close();
            else w.cmdAbort->click();
        });
        onStatus = [&](const QString& t) {
            if (t.startsWith("Transient in progress")) stop.Arm(late);
        };
        w.cmdStart->click();
        onStatus = nullptr;
        Unit(0).SetFaults({});
        RecordProperty(std::string("AbortLatencyClockMs ") + c.name, int(stop.ExpectStopNext(QStringLiteral("abort"), late.replyDelayMs)));
        for (const qsizetype atBox : boxes.linesAtBoxes) EXPECT_GT(atBox, stop.linesAtStop);
        // Nothing is started after the stop (a loaded machine may give it in a later row's poll).
        const QStringList after = Unit(0).Lines().mid(stop.linesAtStop);
        EXPECT_FALSE(std::any_of(after.cbegin(), after.cend(), [](const QString& l) { return l.contains(QLatin1String(":init")); }))
            << qPrintable(after.join(QLatin1String(" | ")));
        EXPECT_EQ(SwitchingWindowState().record.TestResult, "USER ABORT");
    }
}

TEST_F(SwitchingRun, ASourceErrorSkipsTheRest)
{
    UseSource();
    gOutputOn = 1;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    FakeFaults f;
    f.errorAfter = QStringLiteral(":init");
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    Unit(0).SetFaults(f);
    w.cmdStart->click();
    EXPECT_EQ(Count(":init"), 1);
    EXPECT_TRUE(Prompts().last().startsWith("Source Error: \r\n-221")) << Prompts().last().toStdString();
    EXPECT_EQ(SwitchingWindowState().record.TestResult, "SOURCE ERROR");
    // The row the source reported an error for is not called completed, and the end names the error.
    for (const QString& t : statuses) EXPECT_FALSE(t.contains("completed")) << t.toStdString();
    EXPECT_EQ(statuses.last(), "Execution stopped: the source reported -221,\"Settings conflict\".");
    // Its box came once the row's abort had gone out.
    EXPECT_TRUE(Commands().endsWith("abort")) << Commands().join(" | ").toStdString();
}

TEST_F(SwitchingRun, APollWithoutReplyIsNamed)
{
    UseSource();
    gOutputOn = 1;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    FakeFaults f;
    f.silentAt = QStringLiteral("trig:stat?");
    Unit(0).ClearLog();
    Unit(0).SetFaults(f);
    w.cmdStart->click();
    EXPECT_EQ(Count(":init"), 1);
    // One box names the lost reply; the abort's unanswered error check is not a second one.
    EXPECT_EQ(Prompts().size(), 1);
    EXPECT_TRUE(Prompts().join('\n').contains("No reply from the source to \"trig:stat?\""));
    EXPECT_EQ(SwitchingWindowState().record.TestResult, "NONE, Source lost: no reply from the source to \"trig:stat?\"");
    // The status names how the run ended and the way back; nothing completed.
    EXPECT_EQ(statuses.last(), QStringLiteral("Source lost: no reply from the source to \"trig:stat?\". ") + QLatin1String(kWayBackText));
    for (const QString& t : statuses) EXPECT_FALSE(t.contains("completed")) << t.toStdString();
    EXPECT_EQ(w.StatusText(), statuses.last());
}

// The connection closed at a status poll (LAN): the status names the way back to the source, and the
// document gives the lost source as its result and the run's end (not the moment its box was answered).
TEST_F(SwitchingRun, AConnectionClosedInAPollIsReported)
{
    TempDir reports;
    SetReportIdentityForTest(QStringLiteral("SN18006"), reports.path());
    ASSERT_TRUE(link.UseLan());
    Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    Unit(0).SetValue(QStringLiteral("trigBusyText"), QStringLiteral("BUSY"));
    gOutputOn = 1;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    const QString query = QStringLiteral("trig:stat?");
    FakeFaults f;
    f.closeAt = query;
    Unit(0).SetFaults(f);
    const auto held = HoldTheLostSourceBox();
    w.cmdStart->click();
    EXPECT_EQ(*held, 1);
    const LinkLoss loss = LinkLoss::Closed(query);
    EXPECT_EQ(w.StatusText(), LostLinkStatus(loss));
    EXPECT_EQ(SwitchingWindowState().record.TestResult, LostLinkResult(loss));
    gReportFormat = ReportWord;
    w.cmdPrint->click();
    const QStringList written = QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    DocxDocument doc;
    doc.open(reports.file(written.first()));
    ExpectReportOfALostRun({QStringLiteral("ABD0100"), PartText(doc.partData(QStringLiteral("word/document.xml"))), query,
                            QStringLiteral("Test ended:"), [](const QDateTime& t) { return SystemDateTime(t); }},
                           WhenSourceTook(Unit(0), query, 0));
}

TEST(SwitchingEnd, TheStatusNamesHowTheRunEnded)
{
    EXPECT_EQ(SwitchingEndText(kSwitchingCompleted, {}), "Execution completed...");
    EXPECT_EQ(SwitchingEndText(kSwitchingAborted, {}), "Execution aborted by user...");
    EXPECT_EQ(SwitchingEndText(kSwitchingSourceError, {}), "Execution stopped: source error.");
    EXPECT_EQ(SwitchingEndText(kSwitchingSourceError, "the source reported -221,\"Settings conflict\""),
              "Execution stopped: the source reported -221,\"Settings conflict\".");
    EXPECT_EQ(SwitchingEndText(kSwitchingNotCompleted, "the transient did not end within 12 s"),
              "Execution stopped: the transient did not end within 12 s.");
    EXPECT_EQ(SwitchingEndText(kSwitchingNotCompleted, {}), "Execution stopped: not every row was run.");
}

TEST(SwitchingEnd, TheResultAndStatusOfEachEnd)
{
    const struct {
        RunEnd::Kind kind;
        bool everyRowRan;
        const char* failure;
        const char* result;
        const char* status;
    } cases[] = {
        {RunEnd::Kind::Completed, true, "", "COMPLETED", "Execution completed..."},
        {RunEnd::Kind::Completed, false, "", "NOT COMPLETED", "Execution stopped: not every row was run."},
        {RunEnd::Kind::Stopped, true, "", "USER ABORT", "Execution aborted by user..."},
        {RunEnd::Kind::Refused, true, "", "SOURCE ERROR",
         "Execution stopped: the source reported -221,\"Settings conflict\"; -113,\"Undefined header\"."},
        {RunEnd::Kind::LinkLost, true, "no reply from the source to \"trig:stat?\"",
         "NONE, Source lost: no reply from the source to \"trig:stat?\"",
         "Source lost: no reply from the source to \"trig:stat?\". Check the source, then click \"Verify Connection...\" in "
         "Source > Interface... to connect again."},
        {RunEnd::Kind::Failed, true, "the transient did not end within 12 s", "NOT COMPLETED",
         "Execution stopped: the transient did not end within 12 s."},
    };
    for (const auto& c : cases) {
        RunEnd end;
        end.kind = c.kind;
        end.read.state = RunErrors::State::Refused;
        end.read.text = QStringLiteral("-221,\"Settings conflict\"\r\n-113,\"Undefined header\"\r\n");
        end.failure = QLatin1String(c.failure);
        const SwitchingEndTexts texts = SwitchingEndTextsFor(end, c.everyRowRan);
        EXPECT_EQ(texts.result, QLatin1String(c.result)) << c.status;
        EXPECT_EQ(texts.status, QLatin1String(c.status));
    }
}

TEST_F(SwitchingRun, StartWithoutPhaseOrWithCancelSendsNothing)
{
    UseSource();
    frmABD0100Dips w;
    for (QCheckBox* b : w.chkPhase) b->setChecked(false);
    Unit(0).ClearLog();
    w.cmdStart->click();
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_TRUE(Prompts().last().startsWith("No phase selected. Execution sequence did not start."));
    EXPECT_FALSE(SwitchingWindowState().record.EndTime.isEmpty());
    w.chkPhase[0]->setChecked(true);
    gOutputOn = 0;
    answers = {vbCancel};
    w.cmdStart->click();
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

TEST_F(SwitchingRun, SimulationStepsThroughWithTheDelay)
{
    gInterfaceType = InterfaceSimulation;
    gOutputOn = 1;
    // The upper bound tells one delay per row from more: at 5 times the speed it leaves 800 real ms for a
    // busy machine's late wake-ups, where at 20 it left 200.
    Clock::SetSpeed(5);
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w);
    w.txtUserDelay->setText(QStringLiteral("0.500"));
    const qint64 start = Clock::NowMs();
    w.cmdStart->click();
    EXPECT_GE(Clock::NowMs() - start, 2000);
    EXPECT_LT(Clock::NowMs() - start, 2000 + ScaledMs(4000));
    EXPECT_TRUE(statuses.contains("Executing row 4"));
    EXPECT_EQ(SwitchingWindowState().record.TestResult, "COMPLETED");
}

TEST_F(SwitchingRun, ACloseDuringARunWaitsForItToUnwind)
{
    UseSource();
    gOutputOn = 1;
    auto* w = new frmABD0100Dips;
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmABD0100Dips> alive(w);
    ShortRows(*w);
    Watch(*w);
    onStatus = [&, done = false](const QString& t) mutable {
        if (!done && t.startsWith("Transient in progress")) {
            done = true;
            EXPECT_FALSE(alive->close());   // refused for now
        }
    };
    w->show();
    w->cmdStart->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(Count(":init"), 1);
    EXPECT_TRUE(Lines(0).contains("volt:mode fix;:volt:slew:mode fix"));
}
