#include "transients/trans_run.h"
#include "io/programreset.h"

#include "sourcelog.h"
#include "transfixture.h"

#include "common/qtprinters.h"
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "measure/state.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "common/mainwindowopen.h"
#include "common/timescale.h"
#include "link/runerrors.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

struct TransRunLog {
    QStringList status, messages;
    QList<bool> controls;
    int passes = 0, clearSync = 0;
    int answer = vbOK;
    TransientRunner::Hooks hooks()
    {
        TransientRunner::Hooks h;
        h.status = [this](const QString& t) { status << t; };
        h.message = [this](const QString& t, int) { messages << t; return answer; };
        h.enableControls = [this](bool on) { controls << on; };
        h.measurePass = [this] { ++passes; };
        h.clearTransSync = [this] { ++clearSync; gAcqSyncToTransient = 0; };
        return h;
    }
};

class TransientRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        SetTransientSourceLimits();
        gSeries = "KQ";
        gOutputOn = 1;
        Clock::SetSpeed(20);
        ASSERT_TRUE(link.UseLan());
        link.Source().SetValue("TRIG:STAT", "IDLE");
        link.Source().ClearLog();
        ctx = TransientContextFromProgramState();
        table.setRow(1, "V Step", "0.5", "100");
        table.setRow(2, "V Drop", "0.1");
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    QStringList Commands() { return SettledSourceCommands(link.Source()); }
    FakeLink link;
    TransientContext ctx;
    TransientTable table;
    TransientRunSettings settings;
    TransRunLog log;
};

TEST_F(TransientRun, SinglePhaseAcSequence)
{
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    const QStringList c = Commands();
    const qsizetype list = c.indexOf(QRegularExpression("^:LIST:REP .*"));
    ASSERT_GT(list, 0) << c.join(" | ").toStdString() << log.messages.join("|").toStdString();
    EXPECT_EQ(c.mid(0, 11), QStringList({"abort", "trig:stat?", "OUTP:TTLT:MODE TRIG", "OUTP:TTLT:STAT ON",
                                         "outp:ttlt:sour list;:outp:ttlt 1", "LIST:TTLT 1", "trig:tran:sour imm",
                                         "list:step auto", "abort",
                                         "ABORT;:INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 1;:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST",
                                         ":inst:nsel 1;:volt:mode list;:volt:slew:mode list"}));
    EXPECT_EQ(c.mid(11, 3), QStringList({"inst:nsel 1;:volt:ac?", "inst:coup all", "freq?"}));
    EXPECT_EQ(c.mid(list + 1, 2), QStringList({"trig:sync:sour imm", ":init"}));
    EXPECT_EQ(c.mid(c.size() - 4), QStringList({"FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
                                                "LIST:MODE EOT", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(log.status.last(), "Transient execution completed");
    EXPECT_EQ(log.clearSync, 1);
    EXPECT_EQ(log.controls, QList<bool>({false, true}));
    EXPECT_FALSE(runner.IsRunning());
}

// A cell the expansion would read as 0 (text that is no number) refuses the run before anything is sent.
TEST_F(TransientRun, ACellThatIsNoNumberRefusesTheRunBeforeAnythingIsSent)
{
    for (const auto& [col, text] : {std::pair(int(ColVoltage), "115;:VOLT:AC 300"), std::pair(int(ColRepeat), "2;*RST"),
                                    std::pair(int(ColStartPhase), "abc")}) {
        TransientTable t = table;
        t.at(1, col) = QString::fromLatin1(text);
        log.messages.clear();
        link.Source().ClearLog();
        TransientRunner runner(log.hooks());
        runner.Run(t, ctx, settings);
        ASSERT_EQ(log.messages.size(), 1) << text;
        EXPECT_TRUE(log.messages[0].contains(QStringLiteral("\"%1\" for entry 1 is not a number").arg(QLatin1String(text))))
            << log.messages[0].toStdString();
        EXPECT_TRUE(link.Source().Lines().isEmpty()) << link.Source().Lines().join(" | ").toStdString();
        EXPECT_FALSE(runner.IsRunning());
    }
}

TEST_F(TransientRun, StartPhaseDcAndSteadyState)
{
    table.at(1, ColStartPhase) = "90";
    settings.returnSteady = true;
    settings.stepAuto = false;
    settings.trigSource = 1;
    gPhase[0].Voltage = 115;
    ctx = TransientContextFromProgramState();
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    QStringList c = Commands();
    EXPECT_TRUE(c.contains("trig:tran:sour ext"));
    EXPECT_TRUE(c.contains("list:step once"));
    EXPECT_TRUE(c.contains("ABORT;:INST:COUP NONE;:list:step once;:LIST:COUN 1;:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST"));
    EXPECT_TRUE(c.contains(":init:cont 0;:trig:sync:phas 90.0;:trig:sync:sour phas"));
    EXPECT_TRUE(c.contains("volt:ac 115.0"));
    EXPECT_EQ(c.indexOf("freq 60.00") + 1, c.indexOf("LIST:MODE BOT"));

    link.Source().ClearLog();
    gOutputMode = ModeDc;
    gPhaseMode = PhaseThree;
    settings = {};
    settings.phase = {true, false, false};
    ctx = TransientContextFromProgramState();
    TransientTable dc;
    dc.setRow(1, "V Step", "0.5", "10");
    runner.Run(dc, ctx, settings);
    c = Commands();
    EXPECT_TRUE(c.contains(":INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 1;:volt:mode list;:volt:slew:mode list"))
        << c.join(" | ").toStdString() << log.messages.join("|").toStdString();
    EXPECT_TRUE(c.contains(":inst:nsel 2;:volt:mode fix;:volt:slew:mode fix"));
    EXPECT_TRUE(c.contains(":INST:COUP ALL;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"));
    EXPECT_TRUE(c.contains("inst:nsel 3;:volt:dc?"));
}

TEST_F(TransientRun, RefusalsSendNothingAndGiveTheControlsBack)
{
    TransientRunner runner(log.hooks());
    TransientTable empty;
    runner.Run(empty, ctx, settings);
    gPhaseMode = PhaseThree;
    settings.phase = {false, false, false};
    runner.Run(table, ctx, settings);
    EXPECT_EQ(log.messages, QStringList({"First list data point is empty. Nothing to do.",
                                         "WARNING : No phase selected for transient\r\nexecution. You MUST select at "
                                         "least one phase.\r\nExecution will be aborted."}));
    EXPECT_EQ(log.controls, QList<bool>({false, true}));
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(TransientRun, RelayCancelEndsWithTheMeasurementPass)
{
    gOutputOn = 0;
    settings.monitor = true;
    log.answer = vbCancel;
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    EXPECT_TRUE(log.messages.value(0).startsWith("WARNING: Output relay is not closed."));
    EXPECT_EQ(log.passes, 1);
    EXPECT_EQ(log.status.last(), "Transient execution completed");
    EXPECT_TRUE(Commands().isEmpty());
}

// A Stop during the abort loop ends the set-up: no list and no start go out, the restore does.
TEST_F(TransientRun, StopDuringTheAbortLoop)
{
    link.Source().SetValue("TRIG:STAT", "RUNNING");
    link.Source().Register("ABORt", [](FakeSource&, const ScpiCommand&) {});   // a source slow to go idle
    TransientRunner runner(log.hooks());
    QTimer::singleShot(150, [&] {
        runner.Stop(settings);
        link.Source().SetValue("TRIG:STAT", "IDLE");
    });
    runner.Run(table, ctx, settings);
    const QStringList c = Commands();
    EXPECT_FALSE(c.contains(":init"));
    EXPECT_FALSE(c.contains(QRegularExpression("^:LIST:REP")));
    EXPECT_EQ(c.mid(c.size() - 2), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_TRUE(log.status.contains("Transient Execution aborted by operator"));
    EXPECT_EQ(log.status.last(), "Transient execution completed");
}

// The main window's Open while the run is set up (in the wait after the start closed the relay, or while the
// idle poll before the lists is on the wire, the source slow): the run ends before its ":init", the relay stays
// open, and the run says it did not start.
TEST_F(TransientRun, TheMainWindowsOpenDuringTheSetUpEndsTheRunBeforeItsRunCommand)
{
    struct Case { const char* name; bool relayOpen; const char* at; };
    const Case cases[] = {
        {"in the relay's wait", true, "outp 1"},
        {"in the idle poll", false, "trig:stat?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.Source().ClearLog();
        log = TransRunLog{};
        gOutputOn = c.relayOpen ? 0 : 1;
        FakeFaults f;
        f.replyDelayMs = 200;
        link.Source().SetFaults(f);
        TransientRunner runner(log.hooks());
        qsizetype openedAt = -1;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!link.Source().Lines().contains(QLatin1String(c.at))) return;
            poll.stop();
            openedAt = link.Source().Lines().size();
            OpenRelayAsTheMainWindowDoes();
            // As the window's registration is asked to stop.
            RunWhenStepEnds([&] { runner.Stop(settings); });
        });
        poll.start();
        runner.Run(table, ctx, settings);
        link.Source().SetFaults({});
        const QStringList lines = SettledSourceCommands(link.Source());
        const QString all = lines.join(QLatin1String(" | "));
        ASSERT_GE(openedAt, 0) << qPrintable(all);
        EXPECT_TRUE(lines.contains(QStringLiteral("abort;:outp off"))) << qPrintable(all);
        EXPECT_FALSE(lines.contains(QStringLiteral(":init"))) << qPrintable(all);
        EXPECT_EQ(lines.count(QStringLiteral("outp 1")), c.relayOpen ? 1 : 0) << qPrintable(all);
        EXPECT_EQ(gOutputOn, 0);
        ASSERT_FALSE(log.status.isEmpty());
        EXPECT_EQ(log.status.last(), QLatin1String(kNotStartedOutputOpenedText));
        EXPECT_FALSE(runner.IsRunning());
        EXPECT_EQ(log.controls.value(log.controls.size() - 1), true);
    }
}

// Stop during a pass: "abort" at once, then the run closes with its restore.
TEST_F(TransientRun, StopDuringAPass)
{
    settings.continuous = true;
    link.Source().SetValue("TRIG:STAT", "IDLE");
    TransientRunner runner(log.hooks());
    bool stoppedWhileRunning = false;
    QTimer::singleShot(ScaledMs(400), [&] {
        stoppedWhileRunning = runner.IsRunning();
        link.Source().ClearLog();
        runner.Stop(settings);
    });
    table.setRow(1, "V Step", "60", "100");   // a pass far longer than the test
    table.setRow(2, "Empty");
    runner.Run(table, ctx, settings);
    EXPECT_TRUE(stoppedWhileRunning);
    const QStringList c = Commands();
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c.first(), "abort");
    EXPECT_EQ(c.mid(c.size() - 2), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_TRUE(c.contains("LIST:MODE EOT"));
    EXPECT_TRUE(log.status.contains("Transient Execution in continuous mode..."));
    EXPECT_EQ(log.status.last(), "Transient execution completed");
}

// A run-time error still returns the source and its trigger output to fixed mode.
TEST_F(TransientRun, ErrorStillRestores)
{
    gOutputMode = ModeDc;
    ctx = TransientContextFromProgramState();
    table.setRow(2, "F Step", "0.1", "", "50");   // no DC form: the list cannot be built
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    EXPECT_TRUE(log.status.last().startsWith("Transient execution error: ")) << log.status.last().toStdString();
    const QStringList c = Commands();
    EXPECT_FALSE(c.contains(":init"));
    EXPECT_TRUE(c.contains(":INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"));
    EXPECT_EQ(c.mid(c.size() - 2), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(log.controls.last(), true);
}

// A start voltage or a running frequency the source does not give as a number ends the run before the
// list, built from it, goes out: the end names the reply, and the source is restored.
TEST_F(TransientRun, AStartReadingThatIsNoNumberEndsTheRunBeforeTheList)
{
    struct Case { const char* pattern; const char* reply; const char* query; bool steady; };
    // The frequency first: a handler stays registered for the cases after it.
    const Case cases[] = {{"[SOURce:]FREQuency?", "x", "freq?", true},
                          {"[SOURce:]VOLTage:AC?", "x", "inst:nsel 1;:volt:ac?", false},
                          {"[SOURce:]VOLTage:AC?", "", "inst:nsel 1;:volt:ac?", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " \"" + c.reply + "\"");
        const QString reply = QLatin1String(c.reply);
        link.Source().Register(QLatin1String(c.pattern), [reply](FakeSource& s, const ScpiCommand&) { s.Reply(reply); });
        link.Source().ClearLog();
        log.status.clear();
        ctx = TransientContextFromProgramState();
        ctx.absolute = !c.steady;
        TransientRunSettings s = settings;
        s.useSteady = c.steady;
        TransientRunner runner(log.hooks());
        runner.Run(table, ctx, s);
        ASSERT_FALSE(log.status.isEmpty());
        EXPECT_TRUE(log.status.last().startsWith("Transient execution error: ")) << log.status.last().toStdString();
        EXPECT_TRUE(log.status.last().contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.query)))) << log.status.last().toStdString();
        EXPECT_TRUE(log.status.last().contains("was not sent")) << log.status.last().toStdString();
        const QStringList sent = Commands();
        EXPECT_FALSE(sent.contains(":init"));
        for (const QString& line : sent) EXPECT_FALSE(line.startsWith(":LIST:REP", Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_EQ(sent.mid(sent.size() - 2), QStringList({"OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
        EXPECT_FALSE(runner.IsRunning());
    }
}

// In simulation a table in cycles meets a frequency of 0.
TEST_F(TransientRun, SimulationCyclesDivideByZero)
{
    ResetInterfaceObjects();
    gInterfaceType = InterfaceSimulation;
    ctx.cycles = true;
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    EXPECT_EQ(log.status.last(), "Transient execution error: Division by zero");
    EXPECT_FALSE(runner.IsRunning());
}

} // namespace

namespace {

// Whether `want` appears in `c` in this order (other commands between them allowed).
::testing::AssertionResult InOrder(const QStringList& c, const QStringList& want)
{
    qsizetype at = 0;
    for (const QString& w : want) {
        const qsizetype i = c.indexOf(w, at);
        if (i < 0)
            return ::testing::AssertionFailure() << "missing or out of order: \"" << w.toStdString() << "\" in\n  "
                                                 << c.join("\n  ").toStdString();
        at = i + 1;
    }
    return ::testing::AssertionSuccess();
}

bool AnyStartsWith(const QStringList& c, const QString& prefix)
{
    return std::any_of(c.begin(), c.end(), [&](const QString& x) { return x.startsWith(prefix); });
}

// The set-up, phase modes and restore of the list run for models and options that change them.
TEST_F(TransientRun, ModelAndOptionVariants)
{
    struct Case {
        const char* name;
        std::function<void(TransientRunSettings&)> setUp;
        QStringList inOrder;
        QStringList absentPrefixes;
    } cases[] = {
        {"split-phase, phases A and C",
         [](TransientRunSettings& s) {
             gPhaseMode = PhaseThree;
             gModelPhaseAngle = 180;
             s.phase = {true, false, true};
         },
         {"ABORT;:INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 1;:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST",
          ":inst:nsel 1;:volt:mode list;:volt:slew:mode list", ":inst:nsel 3;:volt:mode list;:volt:slew:mode list",
          "inst:nsel 1;:volt:ac?", "inst:nsel 2;:volt:ac?", "inst:nsel 3;:volt:ac?", "inst:coup all", ":init",
          "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:COUP ALL;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"},
         {":inst:nsel 2;:volt:mode"}},
        {"three-phase, phase B off",
         [](TransientRunSettings& s) {
             gPhaseMode = PhaseThree;
             s.phase = {true, false, true};
         },
         {":inst:nsel 1;:volt:mode list;:volt:slew:mode list", ":inst:nsel 2;:volt:mode fix;:volt:slew:mode fix",
          ":inst:nsel 3;:volt:mode list;:volt:slew:mode list"},
         {}},
        {"HVT with the advanced option",
         [](TransientRunSettings&) {
             gSeries = "HVT";
             gOption[OptAdv] = 1;
         },
         {"outp:ttlt:sour list;:outp:ttlt 1", "trig:tran:sour imm",
          "ABORT;:INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 1;:FREQ:SLEW:MODE LIST",
          ":inst:nsel 1;:volt:mode list;:volt:slew:mode list", ":init",
          "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"},
         {"LIST:TTLT 1", ":inst:nsel 1;:volt:mode list;:volt:slew:mode list;"}},
        {"advanced option",
         [](TransientRunSettings&) { gOption[OptAdv] = 1; },
         {"LIST:TTLT 1", ":inst:nsel 1;:volt:mode list;:volt:slew:mode list;:func:mode list"},
         {}},
        {"return to steady state, three-phase",
         [](TransientRunSettings& s) {
             gPhaseMode = PhaseThree;
             gPhase[0].Voltage = 115;
             gPhase[1].Voltage = 116;
             gPhase[2].Voltage = 117.4f;
             gFreq = 50;
             s.returnSteady = true;
         },
         {"FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:COUP ALL;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
          "inst:coup none;:inst:nsel 1;:volt:ac 115.0", "inst:nsel 2;:volt:ac 116.0", "inst:nsel 3;:volt:ac 117.4",
          "freq 50.00", "LIST:MODE BOT", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"},
         {"LIST:MODE EOT"}},
        {"DC three-phase, steady state",
         [](TransientRunSettings& s) {
             gOutputMode = ModeDc;
             gPhaseMode = PhaseThree;
             gPhase[0].DcOffset = -12.5f;
             gPhase[1].DcOffset = 0;
             gPhase[2].DcOffset = 30;
             s.phase = {true, false, false};
             s.returnSteady = true;
         },
         {":INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 1;:volt:mode list;:volt:slew:mode list",
          ":inst:nsel 1;:volt:mode list;:volt:slew:mode list", ":inst:nsel 2;:volt:mode fix;:volt:slew:mode fix",
          "inst:nsel 1;:volt:dc?", "inst:nsel 3;:volt:dc?", ":INST:COUP ALL;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
          "inst:coup none;:inst:nsel 1;:volt:dc -12.5", "inst:nsel 2;:volt:dc 0.0", "inst:nsel 3;:volt:dc 30.0",
          "LIST:MODE BOT"},
         {"freq", "trig:sync:sour", "FREQ:MODE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TransientRunSettings s;
        c.setUp(s);
        ctx = TransientContextFromProgramState();
        TransientRunner runner(log.hooks());
        runner.Run(table, ctx, s);
        const QStringList cmds = Commands();
        EXPECT_TRUE(InOrder(cmds, c.inOrder));
        for (const QString& absent : c.absentPrefixes) EXPECT_FALSE(AnyStartsWith(cmds, absent)) << absent.toStdString();
        EXPECT_EQ(log.status.last(), "Transient execution completed");
        TearDown();
    }
}

// Continuous mode: the count sent is 200000000, no pass numbers, the run ends when the source is idle.
TEST_F(TransientRun, ContinuousModeEndsWhenTheSourceIsIdle)
{
    settings.continuous = true;
    link.Source().SetValue("trigBusyMs", "900");
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    const QStringList c = Commands();
    EXPECT_TRUE(InOrder(c, {"ABORT;:INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 200000000;:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST",
                            ":init", "TRIG:STAT?", "TRIG:STAT?", "LIST:MODE EOT", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(log.status, QStringList({"Transient Execution in continuous mode...", "Transient execution completed"}));
}

// A run of 3 follows the source's list time: three pass numbers, one measurement before each pass wait
// and one at the end, the log opened and closed once.
TEST_F(TransientRun, RunCountWithMonitoring)
{
    link.Source().SetValue("listTiming", "1");
    table.setRow(1, "V Step", "3", "100");   // passes far longer than the exchanges between them
    settings.count = "3";
    settings.monitor = true;
    int begins = 0, ends = 0;
    TransientRunner::Hooks h = log.hooks();
    h.beginMonitor = [&] { ++begins; };
    h.endMonitor = [&] { ++ends; };
    TransientRunner runner(h);
    runner.Run(table, ctx, settings);
    EXPECT_TRUE(Commands().contains("ABORT;:INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 3;:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST"));
    EXPECT_EQ(log.status, QStringList({"Transient Execution pass number 1", "Transient Execution pass number 2",
                                       "Transient Execution pass number 3", "Transient execution completed"}));
    EXPECT_EQ(log.passes, 4);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
}

// The acquisition link: the capture is armed only when the trigger step lies within the program.
TEST_F(TransientRun, AcquisitionLinkArmsOnlyWithinTheProgram)
{
    for (int rows : {2, 3}) {
        SCOPED_TRACE(rows);
        SetUp();
        gAcqSyncToTransient = 1;
        gAcqOffset = -20;
        gAcqInterval = 10.4f;
        settings.trigAssigned = true;
        ctx = TransientContextFromProgramState();
        ctx.triggerStep = 3;
        if (rows == 3) table.setRow(3, "V Step", "0.1", "90");
        TransientRunner runner(log.hooks());
        runner.Run(table, ctx, settings);
        const QStringList c = Commands();
        EXPECT_FALSE(c.contains("LIST:TTLT 1"));
        EXPECT_EQ(log.clearSync, 0);
        EXPECT_TRUE(InOrder(c, {"ABORT;:INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 1;:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST",
                                ":sens:swe:offs -20.0;:sens:swe:tint 10.4;:outp:ttlt:sour list;:outp:ttlt 1;:trig:acq:sour ttlt",
                                ":inst:nsel 1;:volt:mode list;:volt:slew:mode list", "sens:swe:tint?", "inst:nsel 1;:volt:ac?",
                                "trig:sync:sour imm", rows == 3 ? ":init:acq;:init" : ":init",
                                "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:OUTP:TTLT:SOUR BOT;:OUTP:TTLT 0;"
                                ":INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"}));
        EXPECT_EQ(c.contains(":init:acq;:init"), rows == 3);
        EXPECT_EQ(gTransientStarted, rows == 3);
        TearDown();
    }
}

// A multi-unit system: no list and no start; the restore reaches units 1 and 2; Stop aborts the units of
// the ticked phases at their own bus addresses.
TEST_F(TransientRun, MultiUnitSystem)
{
    ResetInterfaceObjects();
    FakeLink bus;   // a source on the bus alone
    bus.Source().SetValue("TRIG:STAT", "IDLE");
    FakeSource unit1, unit2;
    bus.UseNiGpib(5);
    bus.AttachUnit(6, &unit1);
    bus.AttachUnit(7, &unit2);
    gModelIndex = 17;
    gPhaseMode = PhaseThree;
    settings.phase = {false, true, false};
    bus.Source().ClearLog();
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    QStringList c = SourceCommands(bus.Source());
    EXPECT_FALSE(c.contains(":init"));
    EXPECT_FALSE(AnyStartsWith(c, ":LIST:"));
    EXPECT_FALSE(AnyStartsWith(c, "inst:coup all"));
    EXPECT_TRUE(InOrder(c, {"OUTP:TTLT:MODE TRIG", ":inst:nsel 1;:volt:mode fix;:volt:slew:mode fix",
                            ":inst:nsel 2;:volt:mode list;:volt:slew:mode list", "LIST:MODE EOT",
                            "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(SourceCommands(unit1), QStringList{"VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"});
    EXPECT_EQ(SourceCommands(unit2), QStringList{"VOLT:MODE FIX;:VOLT:SLEW:MODE FIX"});
    EXPECT_EQ(log.status.last(), "Transient execution completed");

    unit1.ClearLog();
    unit2.ClearLog();
    runner.Stop(settings);
    EXPECT_EQ(SourceCommands(unit1), QStringList{"abort"});
    EXPECT_TRUE(SourceCommands(unit2).isEmpty());
}

// Over the pseudo-terminal the run's sequence is the same.
TEST_F(TransientRun, OverThePseudoTerminal)
{
    ResetInterfaceObjects();
    FakeLink line;   // a source on the line alone
    ASSERT_TRUE(line.UseSerial(1));
    line.Source().SetValue("listTiming", "1");
    line.Source().ClearLog();
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    const QStringList c = SettledSourceCommands(line.Source());
    EXPECT_TRUE(InOrder(c, {"abort", "trig:stat?", "OUTP:TTLT:MODE TRIG", "OUTP:TTLT:STAT ON",
                            "outp:ttlt:sour list;:outp:ttlt 1", "LIST:TTLT 1", "trig:tran:sour imm", "list:step auto",
                            "abort", "ABORT;:INST:COUP NONE;:LIST:STEP AUTO;:LIST:COUN 1;:FREQ:MODE LIST;:FREQ:SLEW:MODE LIST",
                            ":inst:nsel 1;:volt:mode list;:volt:slew:mode list", "inst:nsel 1;:volt:ac?", "inst:coup all",
                            "freq?", "trig:sync:sour imm", ":init", "TRIG:STAT?",
                            "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
                            "LIST:MODE EOT", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_TRUE(AnyStartsWith(c, ":LIST:REP 0,0,0;:LIST:DWEL 0.500,0.100,0.001;"));
    EXPECT_EQ(log.status.last(), "Transient execution completed");
}

// A source error after a pass ends the pass loop: the list is aborted as a Stop aborts it, the run
// restores, and only then the box shows the source's text; the end names the error, never a completion.
TEST_F(TransientRun, SourceErrorAfterAPass)
{
    // The source reports the error while the first pass runs (the queue read at the start is emptied).
    settings.count = "5";
    settings.monitor = true;
    TransientRunner::Hooks h = log.hooks();
    bool pushed = false;
    h.measurePass = [&] {
        ++log.passes;
        if (!pushed) link.Source().PushError(-221, "Settings conflict");
        pushed = true;
    };
    TransientRunner runner(h);
    runner.Run(table, ctx, settings);
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].startsWith("Please ensure the parameters and their combination are valid in the "
                                           "transient table.\r\n"));
    EXPECT_TRUE(log.messages[0].contains("Settings conflict"));
    EXPECT_EQ(log.status, QStringList({"Transient Execution pass number 1",
                                       "Transient execution error: the source reported -221,\"Settings conflict\"."}));
    EXPECT_TRUE(InOrder(Commands(), {":init", "abort", "TRIG:STAT?", "LIST:MODE EOT", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(log.passes, 2);   // the pass's own and the end's, before the box
}

// A program beyond the source's list length is refused: nothing sent and the controls come back.
TEST_F(TransientRun, CapacityRefusalGivesTheControlsBack)
{
    gFirmwareRevNum = 3.0f;   // 32 list points
    ctx = TransientContextFromProgramState();
    for (int r = 1; r <= 40; ++r) table.setRow(r, "V Step", "0.1", "100");
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].startsWith("ERROR: Analysis of the transient data you entered"));
    EXPECT_EQ(log.controls, QList<bool>({false, true}));
    EXPECT_TRUE(Commands().isEmpty());
    EXPECT_FALSE(runner.IsRunning());
}

// A Stop pressed while no run was going is not carried into the next run.
TEST_F(TransientRun, EarlierStopIsForgotten)
{
    TransientRunner runner(log.hooks());
    runner.Stop(settings);
    link.Source().ClearLog();
    runner.Run(table, ctx, settings);
    EXPECT_TRUE(InOrder(Commands(), {"inst:coup all", ":init", "LIST:MODE EOT"}));
    EXPECT_EQ(log.status.last(), "Transient execution completed");
}

// The relay question answered OK closes the relay before the run.
TEST_F(TransientRun, RelayClosedOnOk)
{
    gOutputOn = 0;
    TransientRunner runner(log.hooks());
    runner.Run(table, ctx, settings);
    const QStringList c = Commands();
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c.first(), "outp 1");
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_TRUE(c.contains(":init"));
}

} // namespace

// A source that stops answering once the list runs: the status poll is bounded, the run restores and
// says so, and never calls itself completed.
TEST_F(TransientRun, SilentSourceAfterTheListStartedEndsTheRunAndRestores)
{
    FakeFaults f;
    f.silentAt = "TRIG:STAT?";
    f.silentAtCount = 2;   // the first is the set-up's "trig:stat?": silent at the list's first poll
    link.Source().SetFaults(f);
    settings.popup = true;
    TransientRunner runner(log.hooks());
    // Today's endless poll would be ended by this Stop (and the test fail on its texts).
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { runner.Stop(settings); });
    watchdog.start(ScaledMs(5000));
    const qint64 start = Clock::NowMs();
    runner.Run(table, ctx, settings);
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(20000));
    // The source lost, named as every window names it, with the way back: no failure of the list's.
    const QString failure = QStringLiteral("Transient execution error: Source lost: no reply from the source to \"TRIG:STAT?\". ")
                          + QLatin1String(kWayBackText);
    EXPECT_EQ(log.status.last(), failure);
    EXPECT_FALSE(log.status.contains("Transient execution completed"));
    EXPECT_FALSE(log.status.contains("Transient Execution aborted by operator"));
    EXPECT_EQ(log.messages, QStringList{failure});   // and no "Transient Execution Completed" popup
    const QStringList c = Commands();
    // The first poll left unanswered loses the run its source: nothing more is asked of it (no way back in
    // step).
    EXPECT_EQ(c.count("TRIG:STAT?"), 1);
    const qsizetype last = c.lastIndexOf("TRIG:STAT?");
    ASSERT_GE(last, 0);
    // A source that only stopped replying may still run the list: one abort, then the restore.
    EXPECT_EQ(c.mid(last + 1), QStringList({"abort",
                                            "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
                                            "LIST:MODE EOT", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(log.controls.last(), true);
    EXPECT_FALSE(runner.IsRunning());
}

// Stop clicked while the poll waits for a source that went silent: its commands are queued, not lost,
// and go out once the poll has returned; the stop shows only then; the run says the source stopped
// answering, never "completed".
TEST_F(TransientRun, StopWhileThePollWaitsIsQueuedAndTheRunReportsTheSilence)
{
    FakeFaults f;
    f.silentAt = "TRIG:STAT?";
    f.silentAtCount = 2;   // the first is the set-up's "trig:stat?": silent at the list's first poll
    link.Source().SetFaults(f);
    TransientRunner::Hooks h = log.hooks();
    bool stopShownDuringThePoll = false;
    TransientRunner runner(h);
    bool stopped = false;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (stopped || !link.Source().FaultFired() || !ExchangeInUse()) return;
        stopped = true;
        runner.Stop(settings);
        stopShownDuringThePoll = log.status.contains("Transient Execution aborted by operator");
    });
    clicker.start(2);
    runner.Run(table, ctx, settings);
    clicker.stop();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopShownDuringThePoll);
    const qsizetype shown = log.status.indexOf("Transient Execution aborted by operator");
    ASSERT_GE(shown, 0);
    EXPECT_EQ(log.status.mid(shown + 1),
              QStringList{"Transient execution error: Source lost: no reply from the source to \"TRIG:STAT?\". "
                          + QLatin1String(kWayBackText)});
    const QStringList c = Commands();
    const qsizetype poll = c.indexOf("TRIG:STAT?");
    EXPECT_EQ(c.mid(poll + 1), QStringList({"abort", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR",
                                            "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
                                            "LIST:MODE EOT", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    EXPECT_EQ(QueuedCommandCount(), 0);
}

// A reply lost once the list has started, at the status poll or at an error check: the run sends the
// abort once, right after the query that got no reply, then the restore, and ends with the error.
TEST_F(TransientRun, ALostReplyAbortsTheRunningListOnceBeforeTheRestore)
{
    struct Case {
        const char* silentAt;
        int count;
        const char* lostQuery;
        const char* failure;
    };
    const Case cases[] = {
        {"TRIG:STAT?", 2, "TRIG:STAT?", "Transient execution error: Source lost: no reply from the source to \"TRIG:STAT?\". "},
        // the error check right after the start of the list (the first empties the queue before the run): the
        // cause is named once
        {"*esr?", 2, "*esr?",
         "Transient execution error: Source lost: the source did not answer the program's check after \":init\". "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.silentAt);
        // Each case starts on a link in step.
        ResetExchange();
        link.Source().SetFaults({});
        link.Source().ClearLog();
        TransRunLog runLog;
        FakeFaults f;
        f.silentAt = QString::fromLatin1(k.silentAt);
        f.silentAtCount = k.count;
        link.Source().SetFaults(f);
        TransientRunner runner(runLog.hooks());
        runner.Run(table, ctx, settings);
        ASSERT_FALSE(runLog.status.isEmpty());
        EXPECT_EQ(runLog.status.last(), QLatin1String(k.failure) + QLatin1String(kWayBackText));
        const QStringList c = SettledSourceCommands(link.Source(), false);
        const qsizetype started = c.indexOf(":init");
        ASSERT_GE(started, 0) << c.join('|').toStdString();
        const qsizetype lost = c.lastIndexOf(QString::fromLatin1(k.lostQuery));
        ASSERT_GT(lost, started) << c.join('|').toStdString();
        // The markers the run's later reads wrote (the link owed the lost reply) carry nothing of the run.
        QStringList after = c.mid(lost + 1);
        after.removeIf([](const QString& line) { return IsLinkMarker(line); });
        EXPECT_EQ(after,
                  QStringList({"abort",
                               "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
                               "LIST:MODE EOT", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}))
            << c.join('|').toStdString();
        EXPECT_FALSE(runner.IsRunning());
    }
}

namespace {

// A list the source refuses (a part of the list, or its start): the errors read right after ":init" are
// shown with the source's text once the list is aborted and the source restored; the status names the
// refusal; no pass runs, nothing says "completed" and no popup says so.
TEST_F(TransientRun, ARefusedListIsAbortedRestoredAndNamed)
{
    const struct {
        const char* name;
        const char* refuseAt;
        bool wholeLine;
    } cases[] = {{"the voltage list", "LIST:VOLT", false}, {"the start", ":init", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        link.Source().SetFaults({});
        link.Source().ClearLog();
        FakeFaults f;
        f.refuseAt = QString::fromLatin1(k.refuseAt);
        f.refuseWholeLine = k.wholeLine;
        f.errorCode = -222;
        f.errorText = "Data out of range";
        link.Source().SetFaults(f);
        TransRunLog runLog;
        settings.popup = true;
        settings.monitor = true;
        TransientRunner runner(runLog.hooks());
        runner.Run(table, ctx, settings);
        EXPECT_EQ(runLog.messages, QStringList{TransientRefusedMessage("-222,\"Data out of range\"\r\n")});
        ASSERT_FALSE(runLog.status.isEmpty());
        EXPECT_EQ(runLog.status.last(), "Transient execution error: the source reported -222,\"Data out of range\".");
        for (const QString& t : runLog.status + runLog.messages) {
            EXPECT_FALSE(t.contains("completed", Qt::CaseInsensitive)) << t.toStdString();
            EXPECT_FALSE(t.startsWith("Transient Execution pass number")) << t.toStdString();
        }
        EXPECT_EQ(runLog.passes, 1);   // the end's measurement pass only
        // After the error read: the abort, the idle poll and the restore, nothing else.
        const QStringList c = SettledSourceCommands(link.Source(), false);
        const qsizetype read = c.lastIndexOf(QRegularExpression("SYST:ERR.*", QRegularExpression::CaseInsensitiveOption));
        ASSERT_GT(read, c.indexOf(":init")) << c.join('|').toStdString();
        EXPECT_EQ(SourceCommands(link.Source()).mid(SourceCommands(link.Source()).indexOf(":init") + 1),
                  QStringList({"abort", "TRIG:STAT?",
                               "FREQ:MODE FIX;:FREQ:SLEW:MODE FIX;:FUNC:MODE FIX;:INST:NSEL 1;:VOLT:MODE FIX;:VOLT:SLEW:MODE FIX",
                               "LIST:MODE EOT", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}))
            << c.join('|').toStdString();
        EXPECT_FALSE(runner.IsRunning());
        EXPECT_EQ(runLog.controls.last(), true);
    }
}

// The run holds the source until its restore has gone out: its end box does not, and a Stop then sends
// nothing. A Stop while the relay question is open (the program's end) leaves nothing of the run to send.
TEST_F(TransientRun, TheRunHoldsTheSourceUntilItsRestoreHasGoneOut)
{
    {
        SCOPED_TRACE("the end box of a refused list");
        FakeFaults f;
        f.refuseAt = ":init";
        f.refuseWholeLine = true;
        link.Source().SetFaults(f);
        TransientRunner::Hooks h = log.hooks();
        TransientRunner* self = nullptr;
        bool heldInBox = true, runningInBox = false;
        qsizetype linesAtBox = -1;
        h.message = [&](const QString& t, int) {
            log.messages << t;
            heldInBox = self->HoldsSource();
            runningInBox = self->IsRunning();
            link.Source().SetFaults({});
            linesAtBox = SettledSourceCommands(link.Source(), false).size();
            self->Stop(settings);   // the program's end during the box: nothing more goes out
            return int(vbOK);
        };
        TransientRunner runner(h);
        self = &runner;
        runner.Run(table, ctx, settings);
        ASSERT_EQ(log.messages.size(), 1);
        EXPECT_FALSE(heldInBox);
        EXPECT_TRUE(runningInBox);
        EXPECT_EQ(SettledSourceCommands(link.Source(), false).size(), linesAtBox);
        EXPECT_TRUE(SourceCommands(link.Source()).endsWith("OUTP:TTLT:MODE FSTR"));
    }
    {
        SCOPED_TRACE("a Stop during the relay question");
        link.Source().SetFaults({});
        link.Source().ClearLog();
        gOutputOn = 0;
        settings.monitor = true;
        TransRunLog relay;
        TransientRunner::Hooks h = relay.hooks();
        TransientRunner* self = nullptr;
        bool heldAfterStop = true;
        h.message = [&](const QString& t, int) {
            relay.messages << t;
            self->Stop(settings);
            heldAfterStop = self->HoldsSource();
            return int(vbOK);   // answered OK after the Stop: nothing of the run goes out
        };
        TransientRunner runner(h);
        self = &runner;
        runner.Run(table, ctx, settings);
        EXPECT_FALSE(heldAfterStop);
        EXPECT_EQ(gOutputOn, 0);
        EXPECT_EQ(relay.passes, 0);
        // Only the Stop's own commands.
        EXPECT_EQ(SettledSourceCommands(link.Source()), QStringList({"abort", "OUTP:TTLT:STAT OFF", "OUTP:TTLT:MODE FSTR"}));
    }
}

} // namespace
