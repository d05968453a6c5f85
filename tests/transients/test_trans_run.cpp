#include "transients/trans_run.h"

#include "sourcelog.h"
#include "transfixture.h"

#include "common/qtprinters.h"
#include "fakesource/fakelink.h"
#include "link/globals.h"
#include "measure/state.h"
#include "link/transports.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct RunLog {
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
    RunLog log;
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

// Stop during a pass: "abort" at once, then the run closes with its restore.
TEST_F(TransientRun, StopDuringAPass)
{
    settings.continuous = true;
    link.Source().SetValue("TRIG:STAT", "IDLE");
    TransientRunner runner(log.hooks());
    bool stoppedWhileRunning = false;
    QTimer::singleShot(400, [&] {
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
