// A run owns the source, decided at the exchange: while a window's run is under way, what another window's
// handler asks of the source is refused with the run's text and never goes out later; the run's own
// window, code no window runs, and the operator's power cut go out. A power cut under a run ends the run as
// stopped with the output opened, and until that run has ended nothing closes the relay again.
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "io/programreset.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/runerrors.h"
#include "platform/clock.h"
#include "shell/runregistry.h"

#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

class SourceOwnerExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 0;
        gModelIndex = 1;
        gFirmwareRevNum = 4.4f;
        ASSERT_TRUE(link.UseLan());
        runWindow.setWindowTitle(QStringLiteral("Output Sequencer"));
        other.setWindowTitle(QStringLiteral("Transient List"));
        host().SetStatusText(1, QString());
    }
    void TearDown() override { ResetInterfaceObjects(); }
    // Runs `action` as a handler of `window` (a timer of it), and waits for it.
    static void AsHandlerOf(QWidget& window, const std::function<void()>& action)
    {
        bool done = false;
        QTimer timer(&window);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &window, [&] {
            action();
            done = true;
        });
        timer.start(0);
        ASSERT_TRUE(WaitUntil([&] { return done; }, 5000));
    }
    QStringList Sent()
    {
        link.WaitForWritten();
        return link.Source().Lines();
    }

    FakeLink link;
    QWidget runWindow;
    QWidget other;
    bool running = true;
    RunRegistration registration{&runWindow, RunKind::Run, [this] { return running; }, [] {}};
};

const QString kOwnedText =
    RunRegistry::RefusalText(QStringLiteral("Output Sequencer"), RunRegistry::RunRefusal::DoAction);

} // namespace

TEST_F(SourceOwnerExchange, AnotherWindowsCommandsAndQueriesAreRefusedNotQueued)
{
    QString sent;
    LinkLoss loss;
    QString reply = QStringLiteral("not asked");
    ErrorQueueRead read;
    FetchedBlock fetched;
    AsHandlerOf(other, [&] {
        EXPECT_EQ(SourceOwnedElsewhere(), kOwnedText);
        sent = SendCommand(0, QStringLiteral("volt 100"));
        SendCommandNoCheck(0, QStringLiteral("abort"));
        SendMeasurementCommand(0, QStringLiteral("meas:volt?"));
        reply = QueryCommand(0, QStringLiteral("trig:stat?"), 2, &loss);
        read = ReadSourceErrorQueue(0);
        BlockFetch fetch;
        fetch.query = QStringLiteral("trac:data? 1");
        fetched = FetchBlock(0, fetch);
    });
    EXPECT_EQ(sent, kOwnedText);
    EXPECT_EQ(reply, QString());
    EXPECT_EQ(loss.kind, LinkLoss::Kind::InUse);
    EXPECT_EQ(LostLinkCause(loss), QStringLiteral("\"trig:stat?\" not sent: the run in \"Output Sequencer\" is under "
                                                  "way; do this after it ends or is stopped"));
    EXPECT_TRUE(read.text.isEmpty());
    EXPECT_EQ(fetched.notSent, kOwnedText);
    EXPECT_EQ(host().StatusText(1), kOwnedText);
    EXPECT_EQ(QueuedCommandCount(), 0);
    // Nothing goes out later either: the run ends, and the exchange is used again.
    running = false;
    AsHandlerOf(other, [] { SendCommandNoCheck(0, QStringLiteral("*cls")); });
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("*cls")});
}

TEST_F(SourceOwnerExchange, TheRunsOwnWindowCodeNoWindowRunsAndThePowerCutGoOut)
{
    AsHandlerOf(runWindow, [] { SendCommandNoCheck(0, QStringLiteral("list:dwell 1")); });
    SendCommandNoCheck(0, QStringLiteral("trig:coun 1"));   // no window's handler: the program's own code
    AsHandlerOf(other, [] {
        const OperatorPowerCut cut;
        SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
    });
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("list:dwell 1"), QStringLiteral("trig:coun 1"), QStringLiteral("abort;:outp off")}));
}

TEST_F(SourceOwnerExchange, ThePowerCutEndsTheRunAsStoppedAndKeepsTheRelayOpenUntilTheRunHasEnded)
{
    RunOutcome outcome;
    RunOutcome later;
    {
        const auto scope = outcome.Begin();
        AsHandlerOf(other, [] {
            RunOutcome::EndRunsForOutputOpened();
            const OperatorPowerCut cut;
            SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
        });
        // The run's polls find its list aborted: it fails nothing more, and ends as the operator stopped it.
        outcome.Fail(QStringLiteral("Test aborted: the list stopped."));
        EXPECT_EQ(outcome.Ending(), RunOutcome::End::Stopped);
        EXPECT_TRUE(outcome.TheEnd().outputOpened);
        // Its restore, or anyone's, closes nothing while it goes on.
        link.Source().ClearLog();
        AsHandlerOf(runWindow, [] {
            SendCommandNoCheck(0, QStringLiteral("volt:mode fix;:outp on"));
            EXPECT_EQ(SendCommand(0, QStringLiteral("outp 1")), QString());
            SendCommandNoCheck(0, QStringLiteral("OUTP:STAT ON"));
            SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
        });
        EXPECT_EQ(Sent(), QStringList{QStringLiteral("inst:coup all")});
    }
    running = false;
    // The next run is the operator's own again: its relay closes, and its stop is an ordinary one.
    link.Source().ClearLog();
    const auto scope = later.Begin();
    SendCommandNoCheck(0, QStringLiteral("outp 1"));
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("outp 1")});
    later.Stop();
    EXPECT_FALSE(later.TheEnd().outputOpened);
}

TEST(SourceOwnerRelay, WhatClosesTheOutputRelay)
{
    for (const char* closes : {"outp on", "OUTP 1", ":outp:stat on", "abort;:outp on", "output:state ON", "volt 10;:OUTP ON "})
        EXPECT_TRUE(ClosesOutputRelay(QString::fromLatin1(closes))) << closes;
    for (const char* leaves : {"outp off", "outp 0", "abort;:outp off", "outp?", "OUTP:TTLT:STAT ON", "outp:ttlt 1",
                               "OUTP:TTLT:MODE FSTR", "outp:prot:cle"})
        EXPECT_FALSE(ClosesOutputRelay(QString::fromLatin1(leaves))) << leaves;
}
