// The runs' reading of the source's error queue: one outcome of a read (clear, refused with the source's
// entries, check lost), the units of a multi-unit system read each at its own address and named by phase,
// the read that empties the queue before a run, and the one end a run takes from its reads.
#include "fakesource/fakelink.h"
#include "link/exchange.h"
#include "link/globals.h"
#include "link/runerrors.h"
#include "link/transports.h"
#include "platform/clock.h"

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

// Each unit a run commanded is read at its own address; a further unit's entries are named by its phase,
// also when it is read alone for a run that commanded several; the read that empties the queues leaves
// nothing of theirs. A unit the interface cannot ask (a further unit over RS-232) counts as clear.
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
    EXPECT_EQ(ReadRunErrors({2}).text, QStringLiteral("-222,\"Data out of range\"\r\n"));
    unitC.PushError(-222, QStringLiteral("Data out of range"));
    EXPECT_EQ(ReadRunErrors({2}, true).text, QStringLiteral("Phase C: -222,\"Data out of range\"\r\n"));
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

// The run's end: the first refusal or lost source ends it and stays its end; a Stop ends it only when
// nothing else did, and the run's own words are picked by the end.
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
}

} // namespace
