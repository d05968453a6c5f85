#include "transients/rawlist_exchange.h"
#include "io/programreset.h"

#include "rawlistdata.h"
#include "sourcelog.h"

#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "io/owedreply.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "common/mainwindowopen.h"
#include "common/timescale.h"
#include "link/runerrors.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class RawListExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        Clock::SetSpeed(20);
        ASSERT_TRUE(link.UseLan());
        link.Source().ClearLog();
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    // The lines the source received, once `count` have arrived (bounded wait).
    QStringList Lines(qsizetype count)
    {
        QElapsedTimer t;
        t.start();
        while (link.Source().Lines().size() < count && t.elapsed() < ScaledMs(2000)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return link.Source().Lines();
    }
    // Waits (bounded) until the source has received `line`, which every run sends last.
    void WaitForLine(const QString& line)
    {
        QElapsedTimer t;
        t.start();
        while (!SourceCommands(link.Source()).contains(line) && t.elapsed() < ScaledMs(2000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    FakeLink link;
};

// Lists written to the source come back as the source answers them; the queries go in the read-back order.
TEST_F(RawListExchange, WriteAndReadBack)
{
    RawListContext ctx;
    ctx.advanced = true;
    ctx.series = "KQ";
    ctx.threePhase = true;
    ListData d;
    SetList(d, ListDwell, {"0.5", "1"});
    SetList(d, ListVoltA, {"120", "100"});
    SetList(d, ListSlewA, {"1000", "1000"});
    SetList(d, ListFuncA, {"sin", "square"});
    SetList(d, ListVoltC, {"5"});
    SetList(d, ListRepeat, {"0", "0"});
    const QStringList sent{"inst:coup none", BuildListCommand(d, ListDwell, ctx), BuildListCommand(d, ListVoltA, ctx),
                           BuildListCommand(d, ListSlewA, ctx), BuildListCommand(d, ListFuncA, ctx),
                           BuildListCommand(d, ListVoltC, ctx), BuildListCommand(d, ListRepeat, ctx), "list:coun 5"};
    SendListCommands(sent);
    Lines(sent.size());
    link.Source().ClearLog();

    ListData back;
    ReadSourceLists(back, ctx);
    EXPECT_EQ(ReadRepeatCount(), "5");
    EXPECT_EQ(back.count(ListDwell), 2);
    EXPECT_EQ(back.at(ListDwell, 2), ListCell::FromNumber(1));
    EXPECT_EQ(back.at(ListFuncA, 2), ListCell::FromText("SQUARE"));
    EXPECT_EQ(back.count(ListVoltB), 0);
    EXPECT_EQ(back.at(ListVoltC, 1), ListCell::FromNumber(5));
    const QStringList received = SourceCommands(link.Source());
    EXPECT_EQ(received, QStringList({"list:dwell:points?", "list:dwell?", "list:freq:points?", "list:freq:slew:points?",
                                     "inst:nsel 1;:list:volt:points?", "inst:nsel 1;:list:volt?",
                                     "list:volt:slew:points?", "list:volt:slew?",
                                     "inst:nsel 1;:list:func:points?", "inst:nsel 1;:list:func?",
                                     "inst:nsel 2;:list:volt:points?", "list:volt:slew:points?",
                                     "inst:nsel 2;:list:func:points?", "inst:nsel 3;:list:volt:points?",
                                     "inst:nsel 3;:list:volt?", "list:volt:slew:points?",
                                     "inst:nsel 3;:list:func:points?", "list:rep:points?", "list:rep?",
                                     "list:ttlt:points?", "list:coun?"}));
}

TEST(RawListSimulation, NoReplyReadsEmpty)
{
    ResetProgramState();
    ListData d;
    SetList(d, ListDwell, {"7"});
    ReadSourceLists(d, RawListContext{});
    EXPECT_EQ(d.count(ListDwell), 0);
    EXPECT_EQ(d.at(ListDwell, 1), ListCell::FromText("7"));   // the points stay as they were
    EXPECT_EQ(ReadRepeatCount(), "1");
}

} // namespace

namespace {

struct RunLog {
    QStringList warnings, status;
    int outputChanged = 0, clearSync = 0;
    QList<bool> running;
    RawListRunner::Hooks hooks()
    {
        return {[this](bool r) { running << r; }, [this](const QString& t) { status << t; },
                [this](const QString& t) { warnings << t; }, [this] { ++outputChanged; }, [this] { ++clearSync; }};
    }
};

RawListContext Ac()
{
    RawListContext ctx;
    ctx.advanced = true;
    ctx.series = "KQ";
    return ctx;
}

QStringList Commands(const FakeSource& src) { return SourceCommands(src); }

} // namespace

TEST_F(RawListExchange, RunPollsUntilIdleThenStops)
{
    link.Source().SetValue("TRIG:STAT", "IDLE");
    RawListSettings s;
    s.select = {true, true, false, false};
    RunLog log;
    RawListRunner runner(log.hooks());
    gOutputOn = 0;
    runner.Run(TwoPointLists(false), s, Ac(), false);
    const QStringList lines = Lines(40);
    const QStringList c = Commands(link.Source());
    ASSERT_GE(c.size(), 3);
    EXPECT_EQ(c.mid(0, 3), QStringList({"OUTP:TTLT:MODE TRIG", "OUTP:TTLT:STAT ON", "outp:ttlt:sour list;:outp:ttlt 1"}));
    EXPECT_TRUE(c.contains("LIST:TTLT 1"));
    EXPECT_EQ(log.clearSync, 1);
    const qsizetype init = c.indexOf(":init");
    ASSERT_GT(init, 0) << c.join(" | ").toStdString() << log.warnings.join("|").toStdString();
    EXPECT_EQ(c[init - 1], "outp 1");
    EXPECT_EQ(c.mid(init + 1), QStringList({"trig:stat?", "abort", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(log.outputChanged, 1);
    EXPECT_EQ(log.status.last(), "Transient execution completed.");
    EXPECT_EQ(log.running, QList<bool>({true, false}));
    EXPECT_TRUE(log.warnings.isEmpty());
}

// The main window's Open while the lists are set up (a query of the set-up on the wire, the source slow): the
// run ends before its ":init", the relay is not closed again, and the run says it did not start.
TEST_F(RawListExchange, TheMainWindowsOpenDuringTheSetUpEndsTheRunBeforeItsRunCommand)
{
    link.Source().SetValue("TRIG:STAT", "IDLE");
    RawListSettings s;
    s.select = {true, true, false, false};
    RunLog log;
    RawListRunner runner(log.hooks());
    gOutputOn = 1;
    FakeFaults f;
    f.replyDelayMs = 200;
    link.Source().SetFaults(f);
    qsizetype openedAt = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ExchangeWaitingQuery().isEmpty() || !Commands(link.Source()).contains("LIST:TTLT 1")) return;
        poll.stop();
        openedAt = Commands(link.Source()).size();
        OpenRelayAsTheMainWindowDoes();
        // As the window's registration is asked to stop.
        RunWhenStepEnds([&runner] { runner.RequestStop(); });
    });
    poll.start();
    runner.Run(TwoPointLists(false), s, Ac(), false);
    WaitForLine("OUTP:TTLT:MODE FSTR");
    link.Source().SetFaults({});
    const QStringList c = Commands(link.Source());
    ASSERT_GE(openedAt, 0) << c.join(" | ").toStdString();
    EXPECT_TRUE(c.mid(openedAt).contains("abort;:outp off")) << c.join(" | ").toStdString();
    EXPECT_FALSE(c.contains(":init")) << c.join(" | ").toStdString();
    EXPECT_FALSE(c.mid(openedAt).contains("outp 1")) << c.join(" | ").toStdString();
    EXPECT_EQ(gOutputOn, 0);
    ASSERT_FALSE(log.status.isEmpty());
    EXPECT_EQ(log.status.last(), QLatin1String(kNotStartedOutputOpenedText));
    EXPECT_FALSE(runner.IsRunning());
}

// A Run that ends before its list starts returns the trigger output to its normal mode.
TEST_F(RawListExchange, RefusedDownloadRestoresTheTriggerOutput)
{
    RawListSettings s;
    s.select = {false, false, false, false};
    RunLog log;
    RawListRunner runner(log.hooks());
    runner.Run(TwoPointLists(false), s, Ac(), false);
    WaitForLine("OUTP:TTLT:MODE FSTR");
    const QStringList c = Commands(link.Source());
    EXPECT_EQ(log.warnings, QStringList({"None of the available list systems\r\nis selected. Nothing do to."}));
    EXPECT_FALSE(c.contains(":init"));
    EXPECT_FALSE(c.contains("list:dwell 0.5000,1.0000"));
    EXPECT_EQ(c.mid(c.size() - 2), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
}

// A point that is no number refuses the run before anything is sent.
TEST_F(RawListExchange, APointThatIsNoNumberRefusesTheRunBeforeAnythingIsSent)
{
    RawListSettings s;
    s.select = {true, true, false, false};
    ListData d = TwoPointLists(false);
    d.at(ListVoltA, 1) = ListCell::FromText("115;:VOLT:AC 300");
    RunLog log;
    RawListRunner runner(log.hooks());
    runner.Run(d, s, Ac(), false);
    QCoreApplication::processEvents();
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.warnings[0].startsWith("List Volt(A), point 1 holds")) << log.warnings[0].toStdString();
    EXPECT_TRUE(link.Source().Lines().isEmpty()) << link.Source().Lines().join(" | ").toStdString();
    EXPECT_FALSE(runner.IsRunning());
}

// An error the download makes aborts the run before its start; one left in the queue before the run is not
// the run's: the read before its first command drops it, the list runs, and nothing names it.
TEST_F(RawListExchange, AnErrorOfTheDownloadAbortsTheRunOneLeftBeforeItIsDropped)
{
    const struct {
        const char* name;
        bool before;   // queued before the run (else after the voltage list)
    } cases[] = {{"after the download", false}, {"before the run", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        link.Source().SetFaults({});
        link.Source().ClearLog();
        link.Source().SetValue("TRIG:STAT", "IDLE");
        FakeFaults f;
        f.errorAfter = "LIST:VOLT";
        if (k.before) link.Source().PushError(-222, "Data out of range");
        else link.Source().SetFaults(f);
        RawListSettings s;
        s.select = {true, true, false, false};
        RunLog log;
        RawListRunner runner(log.hooks());
        runner.Run(TwoPointLists(false), s, Ac(), false);
        WaitForLine("OUTP:TTLT:MODE FSTR");
        const QStringList c = Commands(link.Source());
        EXPECT_EQ(c.mid(c.size() - 2), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
        if (k.before) {
            QStringList lines;
            for (const QString& l : link.Source().Lines()) lines << l.trimmed();
            EXPECT_EQ(lines.mid(0, 3), QStringList({"*esr?", "SYST:ERR?", "SYST:ERR?"}));
            EXPECT_TRUE(c.contains(":init"));
            EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.value(0).toStdString();
            EXPECT_EQ(log.status.value(log.status.size() - 1), "Transient execution completed.");
        } else {
            ASSERT_EQ(log.warnings.size(), 1);
            EXPECT_TRUE(log.warnings[0].startsWith("Programming Error. Transient run aborted.\r\n-222")) << log.warnings[0].toStdString();
            EXPECT_FALSE(c.contains(":init"));
        }
    }
}

// The run's boxes come once its stop and restore have gone out, and the run no longer counts as running
// while they are open: the source's errors after the download, and after the list ran.
TEST_F(RawListExchange, TheRunsBoxesComeAfterItsRestoreAndHoldNothing)
{
    const struct {
        const char* name;
        const char* errorAfter;
        const char* warning;
    } cases[] = {{"after the download", "LIST:VOLT", "Programming Error. Transient run aborted.\r\n-221"},
                 {"while the list ran", nullptr, "Source Error: \r\n-221"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        link.Source().SetFaults({});
        link.Source().ClearLog();
        link.Source().SetValue("TRIG:STAT", "IDLE");
        FakeFaults f;
        f.errorAfter = QLatin1String(k.errorAfter);
        f.errorCode = -221;
        f.errorText = "Settings conflict";
        if (k.errorAfter) link.Source().SetFaults(f);
        RawListSettings s;
        s.select = {true, true, false, false};
        RunLog log;
        RawListRunner::Hooks h = log.hooks();
        if (!k.errorAfter)
            h.status = [&](const QString& t) {
                log.status << t;
                if (t.startsWith("Transient in progress")) link.Source().PushError(-221, "Settings conflict");
            };
        RawListRunner* self = nullptr;
        bool runningInBox = true;
        QStringList atBox;
        h.warning = [&](const QString& t) {
            log.warnings << t;
            runningInBox = self->HoldsSource();
            WaitForLine("OUTP:TTLT:MODE FSTR");
            atBox = Commands(link.Source());
        };
        RawListRunner runner(h);
        self = &runner;
        runner.Run(TwoPointLists(false), s, Ac(), false);
        ASSERT_EQ(log.warnings.size(), 1);
        EXPECT_TRUE(log.warnings[0].startsWith(QLatin1String(k.warning))) << log.warnings[0].toStdString();
        EXPECT_FALSE(runningInBox);
        EXPECT_EQ(atBox.mid(atBox.size() - 2), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
        EXPECT_EQ(Commands(link.Source()), atBox);
        EXPECT_FALSE(log.status.contains("Transient execution completed."));
    }
}

TEST(RawListSimulation, RunPollsUntilStop)
{
    ResetProgramState();
    Clock::SetSpeed(20);
    RunLog log;
    RawListRunner runner(log.hooks());
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(runner.IsRunning());
        runner.RequestStop();
    });
    RawListSettings s;
    s.select = {true, true, false, false};
    runner.Run(TwoPointLists(false), s, Ac(), true);
    Clock::SetSpeed(1);
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(log.status.last(), "Transient execution completed.");
}

// A source that stops answering, before the lists run (the read that empties the queue), at the poll or at
// the stop sequence's error check: the first unanswered query loses the run its source. Status and box say
// so, naming the query and the way back, never "completed" nor a programming or source error; only what
// is left of the stop sequence follows it (nothing more is asked of the source).
TEST_F(RawListExchange, ASilentSourceEndsTheRunAsALostSourceWithTheWayBack)
{
    const struct {
        const char* name;
        const char* silentAt;
        int count;
        QStringList after;   // what the source receives from the unanswered query on
        const char* cause;   // how the loss is named (the program's check by the command it followed)
    } cases[] = {
        {"the read before the run", "*esr?", 1, {"*esr?"}, "the source did not answer the program's check"},
        {"the poll", "trig:stat?", 1, {"trig:stat?", "abort", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"},
         "no reply from the source to \"trig:stat?\""},
        // the first empties the queue, the second checks the download; the third is the stop sequence's
        {"the stop sequence's check", "*esr?", 3, {"*esr?", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"},
         "the source did not answer the program's check after \"abort\""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ResetExchange();
        link.Source().SetFaults({});
        link.Source().ClearLog();
        link.Source().SetValue("TRIG:STAT", "IDLE");
        FakeFaults f;
        f.silentAt = QLatin1String(k.silentAt);
        f.silentAtCount = k.count;
        link.Source().SetFaults(f);
        RawListSettings s;
        s.select = {true, true, false, false};
        RunLog log;
        RawListRunner runner(log.hooks());
        // A poll that went on would be ended by this stop (and the test fail on its texts).
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { runner.RequestStop(); });
        watchdog.start(ScaledMs(5000));
        runner.Run(TwoPointLists(false), s, Ac(), false);
        const QString failure = QStringLiteral("Transient execution error: Source lost: %1. ").arg(QLatin1String(k.cause))
                              + QLatin1String(kWayBackText);
        EXPECT_EQ(log.warnings, QStringList{failure});
        ASSERT_FALSE(log.status.isEmpty());
        EXPECT_EQ(log.status.last(), failure);
        EXPECT_FALSE(log.status.contains("Transient execution completed."));
        QStringList lines;
        for (const QString& l : link.Source().Lines())
            if (!IsLinkMarker(l)) lines << l.trimmed();
        const qsizetype lost = lines.lastIndexOf(QLatin1String(k.silentAt));
        ASSERT_GE(lost, 0) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines.mid(lost), k.after) << lines.join(" | ").toStdString();
        EXPECT_FALSE(runner.IsRunning());
    }
}
