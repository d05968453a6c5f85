// The runs' reading of the source's error queue: one outcome of a read (clear, refused with the source's
// entries, check lost), the units of a multi-unit system read each at its own address and named by phase,
// exactly the units a run commanded on its own path, the read that empties the queue before a run, a check
// queued behind a query that reaches the run's outcome when it is made, and the one end a run takes.
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "core/host.h"
#include "common/timescale.h"
#include "link/runerrors.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/clock.h"

#include <QTimer>
#include <memory>
#include <gtest/gtest.h>

namespace {

class RunErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 0;
        gModelIndex = 1;
        gFirmwareRevNum = 4.4f;
        host().SetStatusText(1, QString());
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    // Replies "*esr?" with `esr` and "SYST:ERR?" with `entries` in turn (then with 0).
    static void Script(FakeSource& source, const QString& esr, const QStringList& entries)
    {
        source.Register(QStringLiteral("*ESR?"), [esr](FakeSource& s, const ScpiCommand&) { s.Reply(esr); });
        auto left = std::make_shared<QStringList>(entries);
        source.Register(QStringLiteral("SYSTem:ERRor?"), [left](FakeSource& s, const ScpiCommand&) {
            s.Reply(left->isEmpty() ? QStringLiteral("0,\"No error\"") : left->takeFirst());
        });
    }
    FakeLink link;
};

// One unit's read by what the source answers; the plain text of GetSourceErrors beside it keeps its
// reading (a flag whose entry holds no number is none there).
TEST_F(RunErrorsTest, OneReadGivesOneOutcome)
{
    const struct {
        const char* name;
        const char* esr;
        QStringList entries;
        RunErrors::State state;
        const char* text;     // the run's text
        const char* plain;    // GetSourceErrors' text
    } cases[] = {
        {"nothing flagged", "0", {}, RunErrors::State::Clear, "", ""},
        {"two entries", "16", {"-221,\"Settings conflict\"", "-113,\"Undefined header\""}, RunErrors::State::Refused,
         "-221,\"Settings conflict\"\r\n-113,\"Undefined header\"\r\n", "-221,\"Settings conflict\"\r\n-113,\"Undefined header\"\r\n"},
        // Another read took the entry and left the flag: no refusal.
        {"flag with an entry of 0", "16", {"0,\"No error\""}, RunErrors::State::Clear, "", ""},
        {"flag with an empty entry", "16", {""}, RunErrors::State::Clear, "", ""},
        {"flag with an entry of no number", "16", {"x"}, RunErrors::State::Refused,
         "an error flagged by \"*esr?\" (16) that \"SYST:ERR?\" did not name (it replied \"x\")\r\n", ""},
        {"a register value that is none", "abc", {"Error"}, RunErrors::State::Refused,
         "an error flagged by \"*esr?\" (abc) that \"SYST:ERR?\" did not name (it replied \"Error\")\r\n", ""},
    };
    ASSERT_TRUE(link.UseLan());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script(link.Source(), QLatin1String(c.esr), c.entries);
        const RunErrors read = ReadRunErrors();
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.text, QLatin1String(c.text));
        Script(link.Source(), QLatin1String(c.esr), c.entries);
        EXPECT_EQ(GetSourceErrors(), QLatin1String(c.plain));
    }
}

// A read without a reply is a lost check, never clear; the entries read before it stand first, and the
// read that empties the queue before a run keeps only the loss.
TEST_F(RunErrorsTest, AReadWithoutAReplyIsALostCheck)
{
    ASSERT_TRUE(link.UseLan());
    SetLanTimeout(300);
    Clock::SetSpeed(10);
    link.Source().PushError(-221, QStringLiteral("Settings conflict"));
    FakeFaults f;
    f.silentAt = QStringLiteral("SYST:ERR?");
    f.silentAtCount = 2;
    link.Source().SetFaults(f);
    link.Source().PushError(-222, QStringLiteral("Data out of range"));
    const RunErrors read = ReadRunErrors();
    EXPECT_TRUE(read.IsLost());
    EXPECT_EQ(read.Entries(), QStringList{"-221,\"Settings conflict\""});
    EXPECT_EQ(read.LostCause(), QStringLiteral("the source did not reply to \"SYST:ERR?\""));
    link.Source().SetFaults({});
    f.silentAtCount = 1;
    link.Source().PushError(-222, QStringLiteral("Data out of range"));
    link.Source().SetFaults(f);
    const RunErrors dropped = DiscardRunErrors();
    EXPECT_TRUE(dropped.IsLost());
    EXPECT_TRUE(dropped.Entries().isEmpty()) << dropped.text.toStdString();
}

// Each unit is read at its own address; a further unit's entries are named by its phase, also when it is
// read alone; the read that empties the queues leaves nothing of theirs. A unit the interface cannot ask (a
// further unit over RS-232) counts as clear.
TEST_F(RunErrorsTest, EachUnitIsReadAtItsAddressAndNamedByPhase)
{
    FakeSource unitB, unitC;
    link.UseNiGpib(1);
    link.AttachUnit(2, &unitB);
    link.AttachUnit(3, &unitC);
    unitB.PushError(-221, QStringLiteral("Settings conflict"));
    unitC.PushError(-222, QStringLiteral("Data out of range"));
    const RunErrors read = ReadRunErrors({0, 1, 2});
    EXPECT_TRUE(read.IsRefused());
    EXPECT_EQ(read.text, QStringLiteral("Phase B: -221,\"Settings conflict\"\r\nPhase C: -222,\"Data out of range\"\r\n"));
    EXPECT_EQ(read.Named(), QStringLiteral("Phase B: -221,\"Settings conflict\"; Phase C: -222,\"Data out of range\""));
    unitC.PushError(-222, QStringLiteral("Data out of range"));
    EXPECT_EQ(ReadRunErrors({2}).text, QStringLiteral("Phase C: -222,\"Data out of range\"\r\n"));
    unitB.PushError(-221, QStringLiteral("Settings conflict"));
    link.Source().PushError(-221, QStringLiteral("Settings conflict"));
    EXPECT_TRUE(DiscardRunErrors({0, 1, 2}).IsClear());
    EXPECT_TRUE(unitB.ErrorQueue().isEmpty());
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());

    ResetInterfaceObjects();
    FakeLink serial;
    ASSERT_TRUE(serial.UseSerial());
    serial.Source().PushError(-221, QStringLiteral("Settings conflict"));
    EXPECT_TRUE(ReadRunErrors({1, 2}).IsClear());
    EXPECT_TRUE(serial.Source().Lines().isEmpty());
}

// A run's reads cover exactly the units it commanded on its own path: unit 0, and each further unit a
// command of the run went to. A command a handler sends inside one of the run's waits (a Stop) is not the
// run's, nor one sent after the run; the read that empties the queues reads every unit. Over an interface
// that reaches the one connected source whatever the offset, a command to a further unit is one to unit 0.
TEST_F(RunErrorsTest, ARunReadsExactlyTheUnitsItCommanded)
{
    gModelIndex = 17;   // a multi-unit system: units at addresses 1, 2 and 3
    FakeSource unitB, unitC;
    link.UseNiGpib(1);
    link.AttachUnit(2, &unitB);
    link.AttachUnit(3, &unitC);
    const auto esrReads = [](FakeSource& unit) { return unit.Lines().count(QStringLiteral("*esr?")); };
    unitC.PushError(-222, QStringLiteral("Data out of range"));   // left by someone else before the run

    RunOutcome run;
    run.Begin();
    EXPECT_TRUE(DiscardRunErrors().IsClear());
    EXPECT_EQ(esrReads(link.Source()) + esrReads(unitB) + esrReads(unitC), 3);
    EXPECT_TRUE(unitC.ErrorQueue().isEmpty());
    SendCommandNoCheck(1, QStringLiteral("volt 10"));
    // A Stop pressed while the run waits sends to unit C: a handler's command, not the run's.
    QTimer::singleShot(1, [] { SendCommandNoCheck(2, QStringLiteral("abort")); });
    WaitSeconds(0.2f);
    ASSERT_TRUE(unitC.WaitForLines(2));
    unitB.PushError(-221, QStringLiteral("Settings conflict"));
    unitC.PushError(-221, QStringLiteral("Settings conflict"));
    EXPECT_EQ(run.Units(), (QList<int>{0, 1}));
    const RunErrors read = ReadRunErrors();
    EXPECT_TRUE(read.IsRefused());
    EXPECT_EQ(read.text, QStringLiteral("Phase B: -221,\"Settings conflict\"\r\n"));
    EXPECT_EQ(esrReads(unitC), 1);   // only the emptying read's
    EXPECT_EQ(run.ReadErrors().text, QString());
    run.Finish();
    // After the run, commands to a further unit are no run's; a read outside a run asks unit 0.
    SendCommandNoCheck(2, QStringLiteral("volt 10"));
    EXPECT_EQ(run.Units(), (QList<int>{0, 1}));
    const qsizetype before = esrReads(unitB);
    EXPECT_TRUE(ReadRunErrors().IsClear());
    EXPECT_EQ(esrReads(unitB), before);
    EXPECT_EQ(esrReads(unitC), 1);

    ResetInterfaceObjects();
    FakeLink lan;
    ASSERT_TRUE(lan.UseLan());
    RunOutcome overLan;
    overLan.Begin();
    SendCommandNoCheck(1, QStringLiteral("volt 10"));
    EXPECT_EQ(overLan.Units(), QList<int>{0});
    EXPECT_TRUE(ReadRunErrors().IsClear());
    ASSERT_TRUE(lan.Source().WaitForLines(2));
    EXPECT_EQ(lan.Source().Lines(), (QStringList{"volt 10", "*esr?"}));
    overLan.Finish();
}

// A run's step taken inside a query's wait (a timer of the run's that fires there): its commands are
// queued behind the query. A checked send queued so is no refusal; a read asked for then cannot go out and
// says so; each check is made when the query returns, and what it finds ends the run (and stands first in
// the run's next read). Once the run is over, a queued check's finding goes to the status bar as any.
TEST_F(RunErrorsTest, AChecksQueuedBehindAQueryReachTheRunsOutcome)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().Register(QStringLiteral("VOLTage"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-222, QStringLiteral("Data out of range"));
    });
    FakeFaults f;
    f.replyDelayMs = 300;
    link.Source().SetFaults(f);
    const QString refusal = QStringLiteral("-222,\"Data out of range\"\r\n");
    const struct {
        const char* name;
        bool checkedSend;   // RunSendCommand; else a plain send and ReadRunErrors
    } cases[] = {{"a checked send", true}, {"a plain send and a read", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOutcome run;
        RunErrors told;
        QTimer::singleShot(50, [&] {
            run.Begin();
            if (c.checkedSend) {
                told = RunSendCommand(0, QStringLiteral("volt 999"));
            } else {
                SendCommandNoCheck(0, QStringLiteral("volt 999"));
                told = ReadRunErrors();
            }
        });
        EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
        EXPECT_TRUE(told.IsClear()) << told.text.toStdString();
        EXPECT_TRUE(told.deferred);
        EXPECT_EQ(QueuedCommandCount(), 0);
        EXPECT_TRUE(run.Refused());
        EXPECT_EQ(run.Read().text, refusal);
        EXPECT_EQ(host().StatusText(1), QString());
        const RunErrors next = run.ReadErrors();
        EXPECT_TRUE(next.IsRefused());
        EXPECT_EQ(next.text, refusal);
        run.Finish();
        link.Source().ClearLog();
    }
    // No run: the queued check's finding goes to the status bar.
    QTimer::singleShot(50, [] {
        SendCommandNoCheck(0, QStringLiteral("volt 998"));
        EXPECT_TRUE(ReadRunErrors().deferred);
    });
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
    EXPECT_EQ(host().StatusText(1), refusal);
}

// The run's end: the first refusal, lost source or failure of its own ends it and stays its end; a Stop
// ends it only when nothing else did, and the run's own words are picked by the end.
TEST_F(RunErrorsTest, TheFirstRefusalOrLossIsTheRunsEnd)
{
    RunErrors refused;
    refused.state = RunErrors::State::Refused;
    refused.text = QStringLiteral("-221,\"Settings conflict\"\r\n");
    RunErrors lost;
    lost.state = RunErrors::State::CheckLost;
    lost.text = QStringLiteral("ERROR: the source did not reply to \"*esr?\"");
    RunEndWords words;
    words.completed = [] { return QStringLiteral("completed"); };
    words.stopped = [] { return QStringLiteral("User Abort"); };
    words.refused = [](const RunErrors& r) { return QStringLiteral("refused: ") + r.Named(); };
    words.lost = [](const QString& failure) { return QStringLiteral("lost: ") + failure; };

    RunOutcome outcome;
    EXPECT_FALSE(outcome.Take(RunErrors()));
    EXPECT_EQ(outcome.Say(words), QStringLiteral("completed"));
    outcome.Stop();
    EXPECT_EQ(outcome.Say(words), QStringLiteral("User Abort"));
    EXPECT_TRUE(outcome.Take(refused));
    outcome.Stop();
    EXPECT_TRUE(outcome.Take(lost));
    EXPECT_EQ(outcome.Ending(), RunOutcome::End::Refused);
    EXPECT_EQ(outcome.Say(words), QStringLiteral("refused: -221,\"Settings conflict\""));
    // The loss after the refusal still tells the run to ask the source nothing more.
    EXPECT_TRUE(outcome.LinkLost());

    outcome.Begin();
    EXPECT_TRUE(outcome.Take(lost));
    EXPECT_TRUE(outcome.Take(refused));
    EXPECT_EQ(outcome.Say(words), QStringLiteral("lost: the source did not reply to \"*esr?\""));
    outcome.Begin();
    outcome.LoseLink(QStringLiteral("no reply to \"trig:stat?\""));
    outcome.Take(refused);
    EXPECT_EQ(outcome.Say(words), QStringLiteral("lost: no reply to \"trig:stat?\""));

    words.failed = [](const QString& failure) { return QStringLiteral("failed: ") + failure; };
    outcome.Begin();
    outcome.Fail(QStringLiteral("the transient did not end"));
    outcome.Take(refused);
    outcome.Stop();
    EXPECT_EQ(outcome.Say(words), QStringLiteral("failed: the transient did not end"));
    EXPECT_FALSE(outcome.LinkLost());
    // A copy is the same run.
    const RunOutcome copy = outcome;
    outcome.Begin();
    EXPECT_EQ(copy.Ending(), RunOutcome::End::Failed);
    EXPECT_EQ(outcome.Ending(), RunOutcome::End::Completed);
}

} // namespace
