// The runs' reading of the source's error queue: one outcome of a read (clear, refused with the source's
// entries, check lost), the units of a multi-unit system read each at its own address and named by phase,
// exactly the units a run commanded through itself (also from inside its waits, and not after it left by
// an exception), the read that empties the queue before a run, a check queued behind a query that is made
// when the query returns, and the one end a run takes.
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "core/globals.h"
#include "core/host.h"
#include "common/timescale.h"
#include "link/runerrors.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/events/clock.h"

#include <QThread>
#include <QTimer>
#include <memory>
#include <optional>
#include <stdexcept>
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
    // A multi-unit system on the NI-488.2 bus: unit 0 at address 1, `unitB` at 2 and `unitC` at 3.
    void UseThreeUnits(FakeSource& unitB, FakeSource& unitC)
    {
        gModelIndex = 17;
        link.UseNiGpib(1);
        link.AttachUnit(2, &unitB);
        link.AttachUnit(3, &unitC);
    }
    static qsizetype EsrReads(const FakeSource& unit) { return unit.Lines().count(QStringLiteral("*esr?")); }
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
        const RunErrors read = ReadRunErrors({0});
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
    const RunErrors read = ReadRunErrors({0});
    EXPECT_TRUE(read.IsLost());
    EXPECT_EQ(read.Entries(), QStringList{"-221,\"Settings conflict\""});
    EXPECT_EQ(read.LostCause(), QStringLiteral("the source did not answer the program's check"));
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

// A run's reads cover exactly the units it commanded through itself: unit 0, and each further unit a
// command of the run went to. A command a handler sends inside one of the run's waits (a Stop) is not the
// run's, nor one sent after the run; the read that empties the queues reads every unit. Over an interface
// that reaches the one connected source whatever the offset, a command to a further unit is one to unit 0.
TEST_F(RunErrorsTest, ARunReadsExactlyTheUnitsItCommanded)
{
    FakeSource unitB, unitC;
    UseThreeUnits(unitB, unitC);
    unitC.PushError(-222, QStringLiteral("Data out of range"));   // left by someone else before the run

    RunOutcome run;
    {
        const RunOutcome::Scope scope = run.Begin();
        EXPECT_TRUE(DiscardRunErrors().IsClear());
        EXPECT_EQ(EsrReads(link.Source()) + EsrReads(unitB) + EsrReads(unitC), 3);
        EXPECT_TRUE(unitC.ErrorQueue().isEmpty());
        run.SendNoCheck(1, QStringLiteral("volt 10"));
        // A Stop pressed while the run waits sends to unit C: a handler's command, not the run's.
        QTimer::singleShot(1, [] { SendCommandNoCheck(2, QStringLiteral("abort")); });
        WaitSeconds(0.2f);
        ASSERT_TRUE(unitC.WaitForLines(2));
        unitB.PushError(-221, QStringLiteral("Settings conflict"));
        unitC.PushError(-221, QStringLiteral("Settings conflict"));
        EXPECT_EQ(run.Units(), (QList<int>{0, 1}));
        const RunErrors read = run.ReadErrors();
        EXPECT_TRUE(read.IsRefused());
        EXPECT_EQ(read.text, QStringLiteral("Phase B: -221,\"Settings conflict\"\r\n"));
        EXPECT_EQ(EsrReads(unitC), 1);   // only the emptying read's
        EXPECT_EQ(run.ReadErrors().text, QString());
    }
    EXPECT_FALSE(run.Running());
    // After the run, commands to a further unit are no run's; a read outside a run asks the units its own
    // code commanded.
    SendCommandNoCheck(2, QStringLiteral("volt 10"));
    EXPECT_EQ(run.Units(), (QList<int>{0, 1}));
    const qsizetype before = EsrReads(unitB);
    EXPECT_TRUE(ReadRunErrors({0}).IsClear());
    EXPECT_EQ(EsrReads(unitB), before);
    EXPECT_EQ(EsrReads(unitC), 1);

    ResetInterfaceObjects();
    FakeLink lan;
    ASSERT_TRUE(lan.UseLan());
    RunOutcome overLan;
    const RunOutcome::Scope scope = overLan.Begin();
    overLan.SendNoCheck(1, QStringLiteral("volt 10"));
    EXPECT_EQ(overLan.Units(), QList<int>{0});
    EXPECT_TRUE(overLan.ReadErrors().IsClear());
    ASSERT_TRUE(lan.Source().WaitForLines(2));
    EXPECT_EQ(lan.Source().Lines(), (QStringList{"volt 10", "*esr?"}));
}

// A run that leaves its body by an exception: its scope finishes it. Neither the next run nor a read
// outside any run asks the unit it commanded, nor sees the entry that unit queued afterwards.
TEST_F(RunErrorsTest, ARunLeftByAnExceptionLeavesNoUnitBehind)
{
    FakeSource unitB, unitC;
    UseThreeUnits(unitB, unitC);
    RunOutcome run;
    const auto body = [&run] {
        const RunOutcome::Scope scope = run.Begin();
        run.SendNoCheck(1, QStringLiteral("volt 10"));
        throw std::runtime_error("the run's own failure");
    };
    EXPECT_THROW(body(), std::runtime_error);
    EXPECT_FALSE(run.Running());
    ASSERT_TRUE(unitB.WaitForLines(1));
    unitB.PushError(-221, QStringLiteral("Settings conflict"));

    EXPECT_TRUE(ReadRunErrors({0}).IsClear());
    {
        const RunOutcome::Scope scope = run.Begin();
        EXPECT_EQ(run.Units(), QList<int>{0});
        EXPECT_TRUE(run.ReadErrors().IsClear());
    }
    EXPECT_EQ(EsrReads(link.Source()), 2);
    EXPECT_EQ(unitB.Lines(), QStringList{"volt 10"});
    EXPECT_EQ(unitB.ErrorQueue().size(), 1);
}

// A run's query that gets no reply loses the run its source, with what became of it: left unanswered, or
// not written because the link still owes that reply. From then on the run asks the source nothing: no
// query, no error check, and its commands go out unchecked. A query refused because another exchange step
// was in progress is no lost source: the run ends as failed, saying so.
TEST_F(RunErrorsTest, ARunsQueryLeftUnansweredLosesItsSourceAndNothingMoreIsAsked)
{
    link.UseNiGpib(1);
    Clock::SetSpeed(20);
    RunOutcome run;
    run.SetLostWords([](const QString& cause) { return QStringLiteral("Run ended: ") + cause; });
    {
        const RunOutcome::Scope scope = run.Begin();
        EXPECT_EQ(run.Ask(0, QStringLiteral("freq?"), 2).AsItCame(), QStringLiteral("60"));
        EXPECT_FALSE(run.Ended());
        FakeFaults silent;
        silent.silentAt = QStringLiteral("volt?");
        link.Source().SetFaults(silent);
        link.Source().ClearLog();
        LinkLoss loss;
        QueryAnswer answer = run.Ask(0, QStringLiteral("volt?"), 2);
        loss = answer.Loss();
        EXPECT_EQ(answer.AsItCame(), QString());
        EXPECT_EQ(loss.kind, LinkLoss::Kind::Silent);
        EXPECT_EQ(run.Ending(), RunOutcome::End::LinkLost);
        EXPECT_EQ(run.LinkFailure(), QStringLiteral("Run ended: no reply from the source to \"volt?\""));
        EXPECT_EQ(run.TheEnd().loss.query, QStringLiteral("volt?"));
        // Asked nothing more: the next query, the check and a checked command's check are not written.
        answer = run.Ask(0, QStringLiteral("curr?"), 2);
        loss = answer.Loss();
        EXPECT_EQ(answer.AsItCame(), QString());
        EXPECT_EQ(loss.query, QStringLiteral("volt?"));
        EXPECT_TRUE(run.ReadErrors().IsLost());
        EXPECT_TRUE(run.Send(0, QStringLiteral("outp 0")).IsLost());
        EXPECT_TRUE(run.DiscardEndsRun());
        ASSERT_TRUE(link.Source().WaitForLastLine(QStringLiteral("outp 0")));
        EXPECT_EQ(link.Source().Lines(), (QStringList{"volt?", "outp 0"}));
    }
    // A new run of the outcome asks again; a query the link cannot write while it is out of step is named as
    // not sent: the device clear ended the reply owed, and the program's own error read after it is
    // unanswered, which is named as the program's check of the link, never as "*esr?".
    {
        const RunOutcome::Scope scope = run.Begin();
        LinkLoss loss;
        loss = run.Ask(0, QStringLiteral("curr?"), 2).Loss();
        EXPECT_EQ(loss.kind, LinkLoss::Kind::OutOfStep);
        EXPECT_EQ(run.LinkFailure(), QStringLiteral("Run ended: \"curr?\" not sent: the source has not answered the program's "
                                                    "check of the link"));
    }
    link.Source().SetFaults({});
    ResetInterfaceObjects();
    FakeLink healthy;
    ASSERT_TRUE(healthy.UseLan());
    // Inside another exchange step's wait (a handler's query), the run's query is refused: no lost source.
    {
        const RunOutcome::Scope scope = run.Begin();
        FakeFaults slow;
        slow.lateAt = QStringLiteral("*idn?");
        slow.lateAtMs = 500;
        healthy.Source().SetFaults(slow);
        QTimer::singleShot(1, [&run] { run.Ask(0, QStringLiteral("freq?"), 2); });
        (void)QueryCommand(0, QStringLiteral("*idn?"), 2);
        EXPECT_EQ(run.Ending(), RunOutcome::End::Failed);
        EXPECT_FALSE(run.LinkLost());
        EXPECT_EQ(run.TheEnd().failure, QStringLiteral("\"freq?\" not sent: another exchange with the source was in progress."));
    }
}

// A scope finishes the run it began: when the outcome began another run while the scope stood (a handler
// inside one of the first run's waits), the first scope's end leaves the newer run running and recording.
TEST_F(RunErrorsTest, AScopeFinishesOnlyTheRunItBegan)
{
    FakeSource unitB, unitC;
    UseThreeUnits(unitB, unitC);
    RunOutcome run;
    std::optional<RunOutcome::Scope> newer;
    {
        const RunOutcome::Scope older = run.Begin();
        newer.emplace(run.Begin());
    }
    EXPECT_TRUE(run.Running());
    run.SendNoCheck(1, QStringLiteral("volt 10"));
    ASSERT_TRUE(unitB.WaitForLines(1));
    EXPECT_EQ(run.Units(), (QList<int>{0, 1}));
    newer.reset();
    EXPECT_FALSE(run.Running());
}

// A command the run sends from inside one of its waits (the wait's condition) is the run's; one a handler
// sends in the same wait (a Stop's) is not: the run's read asks units 0 and 1 at their addresses, never 2.
TEST_F(RunErrorsTest, ARunsCommandFromInsideItsWaitIsItsOwnAndAHandlersIsNot)
{
    FakeSource unitB, unitC;
    UseThreeUnits(unitB, unitC);
    RunOutcome run;
    const RunOutcome::Scope scope = run.Begin();
    bool handled = false;
    QTimer::singleShot(1, [&handled] {
        SendCommandNoCheck(2, QStringLiteral("abort"));
        handled = true;
    });
    bool sent = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (handled && !sent) {
                run.SendNoCheck(1, QStringLiteral("volt 10"));
                sent = true;
            }
            return sent;
        },
        3000));
    ASSERT_TRUE(unitB.WaitForLines(1));
    ASSERT_TRUE(unitC.WaitForLines(1));
    unitB.PushError(-221, QStringLiteral("Settings conflict"));
    unitC.PushError(-222, QStringLiteral("Data out of range"));

    EXPECT_EQ(run.Units(), (QList<int>{0, 1}));
    const RunErrors read = run.ReadErrors();
    EXPECT_TRUE(read.IsRefused());
    EXPECT_EQ(read.text, QStringLiteral("Phase B: -221,\"Settings conflict\"\r\n"));
    EXPECT_EQ(link.Source().Lines(), QStringList{"*esr?"});
    EXPECT_EQ(EsrReads(unitB), 1);
    EXPECT_EQ(unitC.Lines(), QStringList{"abort"});
    EXPECT_EQ(unitC.ErrorQueue().size(), 1);
}

// A step asked for inside a query's wait (a handler's, a Stop's) is queued behind the query. A checked send
// queued so is no refusal, and a read asked for then cannot go out: both say so (`deferred`). Each check is
// made when the query returns, and what it finds goes to the status bar, never dropped.
TEST_F(RunErrorsTest, AChecksQueuedBehindAQueryGoToTheStatusBar)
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
        bool checkedSend;   // a run's checked send; else a plain send and a read of unit 0
    } cases[] = {{"a checked send", true}, {"a plain send and a read", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host().SetStatusText(1, QString());
        RunOutcome run;
        const RunOutcome::Scope scope = run.Begin();
        RunErrors told;
        QTimer::singleShot(50, [&] {
            if (c.checkedSend) {
                told = run.Send(0, QStringLiteral("volt 999"));
            } else {
                SendCommandNoCheck(0, QStringLiteral("volt 999"));
                told = ReadRunErrors({0});
            }
        });
        EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 2), link.Source().Profile().identity);
        EXPECT_TRUE(told.IsClear()) << told.text.toStdString();
        EXPECT_TRUE(told.deferred);
        EXPECT_EQ(QueuedCommandCount(), 0);
        EXPECT_EQ(host().StatusText(1), refusal);
        link.Source().ClearLog();
    }
}

// Another window's check made while a run goes on (from a handler inside one of the run's waits, or queued
// behind the run's query) is told what it found, and the run's next read gets it too: an entry the run's
// command made is never taken from the run. Once the run is over nothing is held.
TEST_F(RunErrorsTest, AnotherWindowsCheckDuringARunLeavesTheRunItsEntries)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().Register(QStringLiteral("VOLTage"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-222, QStringLiteral("Data out of range"));
    });
    const QString entry = QStringLiteral("-222,\"Data out of range\"");
    enum class Beside { CheckInAWait, ReadQueuedBehindAQuery, RunEndsUnread };
    for (const Beside beside : {Beside::CheckInAWait, Beside::ReadQueuedBehindAQuery, Beside::RunEndsUnread}) {
        SCOPED_TRACE(int(beside));
        host().SetStatusText(1, QString());
        QString othersFinding;
        {
            RunOutcome run;
            const RunOutcome::Scope scope = run.Begin();
            run.SendNoCheck(0, QStringLiteral("volt 999"));
            if (beside == Beside::ReadQueuedBehindAQuery) {
                FakeFaults f;
                f.replyDelayMs = 1000;
                link.Source().SetFaults(f);
                QTimer::singleShot(1, [] { EXPECT_TRUE(ReadSourceErrorQueue(0).deferred); });
                EXPECT_EQ(run.Ask(0, QStringLiteral("*idn?"), 2).AsItCame(), link.Source().Profile().identity);
                link.Source().SetFaults({});
                othersFinding = host().StatusText(1);
            } else {
                QTimer::singleShot(1, [&othersFinding] { othersFinding = SendCommand(0, QStringLiteral("outp on")); });
                EXPECT_TRUE(WaitUntil([&othersFinding] { return !othersFinding.isEmpty(); }, 10000));   // the run's wait
            }
            EXPECT_EQ(othersFinding, entry + QStringLiteral("\r\n"));
            EXPECT_EQ(RunHeldErrors(), QStringList{entry});
            if (beside != Beside::RunEndsUnread) {
                const RunErrors read = run.ReadErrors();
                EXPECT_TRUE(read.IsRefused());
                EXPECT_EQ(read.text, entry + QStringLiteral("\r\n"));
                EXPECT_TRUE(RunHeldErrors().isEmpty());
            }
        }
        EXPECT_TRUE(RunHeldErrors().isEmpty());
        EXPECT_EQ(GetSourceErrors(), QString());
        link.Source().ClearLog();
    }
}

// Another window's command refused inside one of a run's waits: its check is told the refusal, and the run,
// which wrote no command of its own unchecked, holds nothing of it: the entry is no failure of the run.
TEST_F(RunErrorsTest, AnotherWindowsRefusedCommandDuringARunIsNoFailureOfTheRun)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().Register(QStringLiteral("VOLTage"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-222, QStringLiteral("Data out of range"));
    });
    const QString entry = QStringLiteral("-222,\"Data out of range\"");
    QString othersFinding;
    {
        RunOutcome run;
        const RunOutcome::Scope scope = run.Begin();
        EXPECT_TRUE(run.Send(0, QStringLiteral("outp on")).IsClear());
        QTimer::singleShot(1, [&othersFinding] { othersFinding = SendCommand(0, QStringLiteral("volt 999")); });
        EXPECT_TRUE(WaitUntil([&othersFinding] { return !othersFinding.isEmpty(); }, 10000));   // the run's wait
        EXPECT_EQ(othersFinding, entry + QStringLiteral("\r\n"));
        EXPECT_TRUE(RunHeldErrors().isEmpty());
        const RunErrors read = run.ReadErrors();
        EXPECT_TRUE(read.IsClear()) << read.text.toStdString();
        EXPECT_FALSE(run.TakeEndsRun(read));
    }
    EXPECT_EQ(GetSourceErrors(), QString());
}

// The run's end: the first refusal, lost source or failure of its own ends it and stays its end; a Stop
// ends it only when nothing else did. The end carries what the run's texts are made of.
TEST_F(RunErrorsTest, TheFirstRefusalOrLossIsTheRunsEnd)
{
    RunErrors refused;
    refused.state = RunErrors::State::Refused;
    refused.text = QStringLiteral("-221,\"Settings conflict\"\r\n");
    RunErrors lost;
    lost.state = RunErrors::State::CheckLost;
    lost.text = QStringLiteral("ERROR: the source did not answer the program's check");
    using Kind = RunEnd::Kind;

    RunOutcome outcome;
    EXPECT_FALSE(outcome.TakeEndsRun(RunErrors()));
    EXPECT_EQ(outcome.TheEnd().kind, Kind::Completed);
    outcome.Stop();
    EXPECT_EQ(outcome.TheEnd().kind, Kind::Stopped);
    EXPECT_TRUE(outcome.TakeEndsRun(refused));
    outcome.Stop();
    EXPECT_TRUE(outcome.TakeEndsRun(lost));
    EXPECT_EQ(outcome.Ending(), RunOutcome::End::Refused);
    EXPECT_EQ(outcome.TheEnd().kind, Kind::Refused);
    EXPECT_EQ(outcome.TheEnd().read.Named(), QStringLiteral("-221,\"Settings conflict\""));
    // The loss after the refusal still tells the run to ask the source nothing more.
    EXPECT_TRUE(outcome.LinkLost());

    {
        const RunOutcome::Scope scope = outcome.Begin();
        EXPECT_TRUE(outcome.TakeEndsRun(lost));
        EXPECT_TRUE(outcome.TakeEndsRun(refused));
    }
    EXPECT_EQ(outcome.TheEnd().kind, Kind::LinkLost);
    EXPECT_EQ(outcome.TheEnd().failure, QStringLiteral("the source did not answer the program's check"));
    EXPECT_EQ(outcome.TheEnd().read.text, lost.text);
    {
        const RunOutcome::Scope scope = outcome.Begin();
        outcome.LoseLink(QStringLiteral("no reply to \"trig:stat?\""));
        outcome.TakeEndsRun(refused);
    }
    EXPECT_EQ(outcome.TheEnd().kind, Kind::LinkLost);
    EXPECT_EQ(outcome.TheEnd().failure, QStringLiteral("no reply to \"trig:stat?\""));

    {
        const RunOutcome::Scope scope = outcome.Begin();
        outcome.Fail(QStringLiteral("the transient did not end"));
        outcome.TakeEndsRun(refused);
        outcome.Stop();
    }
    EXPECT_EQ(outcome.TheEnd().kind, Kind::Failed);
    EXPECT_EQ(outcome.TheEnd().failure, QStringLiteral("the transient did not end"));
    EXPECT_FALSE(outcome.LinkLost());
    // A new run of the outcome starts from nothing.
    const RunOutcome::Scope scope = outcome.Begin();
    EXPECT_EQ(outcome.Ending(), RunOutcome::End::Completed);
}

} // namespace

// A run that lost the source keeps what lost it, and gives the status and report result every window uses.
TEST(RunOutcomeLoss, ARunLostToTheSourceGivesTheSharedTexts)
{
    RunOutcome run;
    const auto scope = run.Begin();
    const LinkLoss loss = LinkLoss::OutOfStep(QStringLiteral("trig:stat?"), QStringLiteral("meas:freq?"));
    run.LoseLink(loss);
    run.LoseLink(LinkLoss::Silent(QStringLiteral("*esr?")));   // the first loss stays
    const RunEnd end = run.TheEnd();
    EXPECT_EQ(end.kind, RunEnd::Kind::LinkLost);
    EXPECT_EQ(end.loss.kind, LinkLoss::Kind::OutOfStep);
    EXPECT_EQ(end.failure, LostLinkCause(loss));
    EXPECT_EQ(LostRunStatus(end), LostLinkStatus(loss));
    EXPECT_EQ(LostRunResult(end), LostLinkResult(loss));
    // Another end has none.
    RunOutcome stopped;
    const auto other = stopped.Begin();
    stopped.Stop();
    EXPECT_TRUE(LostRunStatus(stopped.TheEnd()).isEmpty());
    EXPECT_TRUE(LostRunResult(stopped.TheEnd()).isEmpty());
}

// A run's own sentence around its lost source ("Test aborted: ... .") is left out of the shared texts: the
// status and the result name the cause alone, whatever words the run noted it in.
TEST(RunOutcomeLoss, TheSharedTextsNameTheCauseTheRunsWordsHold)
{
    const struct {
        const char* failure;
        const char* cause;
    } cases[] = {
        {"Test aborted: no reply from the source to \"trig:stat?\".", "no reply from the source to \"trig:stat?\""},
        {"Test aborted: ERROR: the connection to the source was closed (the program's check)",
         "the connection to the source was closed (the program's check)"},
        {"\"*esr?\" not sent: the source has not answered \"meas:volt?\"", "\"*esr?\" not sent: the source has not answered \"meas:volt?\""},
        {"Test ended: the connection to the source was closed.", "the connection to the source was closed"},
        {"Test aborted: ERROR: The source did not reply to the output voltage measurement.",
         "the source did not reply to the output voltage measurement"},
    };
    for (const auto& c : cases) {
        RunOutcome run;
        const auto scope = run.Begin();
        run.LoseLink(QLatin1String(c.failure));
        const RunEnd end = run.TheEnd();
        EXPECT_EQ(LostRunResult(end), QStringLiteral("NONE, Source lost: ") + QLatin1String(c.cause)) << c.failure;
        EXPECT_EQ(LostRunStatus(end), QStringLiteral("Source lost: ") + QLatin1String(c.cause) + QStringLiteral(". ")
                                          + QLatin1String(kWayBackText))
            << c.failure;
        EXPECT_EQ(LostRunStatus(QLatin1String(c.failure)), LostRunStatus(end));
    }
}

// The moment a run's end is decided is kept with it (the first end's), for the report's end time; a Stop
// and a completed run have none: they end when their end comes.
TEST(RunOutcomeLoss, TheEndKeepsTheMomentItWasDecided)
{
    RunOutcome run;
    const auto scope = run.Begin();
    run.Stop();
    EXPECT_FALSE(run.TheEnd().at.isValid());
    const QDateTime before = QDateTime::currentDateTime();
    run.LoseLink(LinkLoss::Closed(QStringLiteral("*esr?")));
    const QDateTime decided = run.TheEnd().at;
    EXPECT_TRUE(decided.isValid());
    EXPECT_GE(decided, before);
    EXPECT_LE(decided, QDateTime::currentDateTime());
    QThread::msleep(20);
    run.Fail(QStringLiteral("a bound passed"));
    EXPECT_EQ(run.TheEnd().at, decided);
    EXPECT_EQ(run.TheEnd().EndedAt(), decided);
    RunOutcome completed;
    const auto other = completed.Begin();
    EXPECT_FALSE(completed.TheEnd().at.isValid());
    EXPECT_TRUE(completed.TheEnd().EndedAt().isValid());
}
