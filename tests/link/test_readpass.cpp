// A pass of queries that was halted (a run's Stop) or lost its link skips only its own queries and
// sends: what another window's handler sends or asks inside one of the pass's waits goes to the source.
#include "fakesource/fakelink.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/readpass.h"
#include "io/waits.h"
#include "platform/events/clock.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

class PassOwnSkip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetExchange();
        gCmdDelay = 1;
        gLanRecDelay = 0;
        gFirmwareRevNum = 4.4f;
        host().SetStatusText(1, QString());
        ASSERT_TRUE(link.UseLan());
        link.Source().SetLenient(true);
    }
    void TearDown() override
    {
        ResetExchange();
        Clock::SetSpeed(1);
    }

    // What another window's handler did inside the pass's wait.
    struct Handler {
        bool ran = false;
        QString sent = QStringLiteral("not run");   // SendCommand's result
        QString reply;                              // the query's reply
        bool lost = true;                           // ... lost
        bool ownPassSkipped = false;                // a pass the handler began was skipped (it is not)
    };
    // Runs, from a timer inside the pass's `wait`, another window's handler: "outp off" sent, "*opt?"
    // asked, and a pass of its own begun that asks "*idn?".
    static void HandlerIn(Handler& h, const std::function<void()>& wait)
    {
        QTimer::singleShot(0, [&h] {
            h.ran = true;
            h.sent = SendCommand(0, QStringLiteral("outp off"));
            h.reply = QueryCommand(0, QStringLiteral("*opt?"), 2, &h.lost);
            ReadPass other(QStringLiteral("Another window's pass"));
            h.ownPassSkipped = QueryCommand(0, QStringLiteral("*idn?"), 2).isEmpty();
        });
        wait();
    }

    FakeLink link;
};

} // namespace

// The pass is halted (its run's Stop) or has lost its link (a query left unanswered); then, while it
// waits between its steps, another window's handler sends "outp off" and asks a query: the command
// reaches the source, the query is asked and answered, and the pass's own later query is not asked.
TEST_F(PassOwnSkip, AHaltOrALossSkipsOnlyThePasssOwnTraffic)
{
    for (const bool halt : {true, false}) {
        SCOPED_TRACE(halt ? "halted" : "link lost");
        Handler h;
        {
            ReadPass pass(QStringLiteral("A run's pass"));
            // The run's Stop, or a query of the pass the source left unanswered (as the exchange notes it).
            if (halt) pass.Halt();
            else ReadPass::NoteNoReply(QStringLiteral("meas:volt?"));
            ASSERT_TRUE(ReadPass::Skipping());
            link.Source().ClearLog();
            // The wait between two of the pass's steps.
            HandlerIn(h, [] { WaitSeconds(0.2f); });
            ASSERT_TRUE(h.ran);
            // The pass's own traffic stays skipped after the handler.
            EXPECT_TRUE(ReadPass::Skipping());
            EXPECT_EQ(QueryCommand(0, QStringLiteral("curr?"), 2), QString());
            EXPECT_EQ(pass.Lost(), !halt);
        }
        EXPECT_EQ(h.sent, QString());   // sent and checked
        EXPECT_FALSE(h.lost);
        EXPECT_FALSE(h.reply.isEmpty());
        EXPECT_FALSE(h.ownPassSkipped);
        link.WaitForWritten();
        EXPECT_EQ(WithoutErrorQueueReads(link.Source().Lines(), true), (QStringList{"outp off", "*opt?", "*idn?"}));
        // Only a lost pass reports, naming its own query.
        EXPECT_EQ(host().StatusText(1).contains(QStringLiteral("meas:volt?")), !halt);
        host().SetStatusText(1, QString());
    }
}

// Inside one of the halted pass's own query waits another window's command is queued, and it goes out
// once the step is over: it is not the pass's, so the halt does not drop it.
TEST_F(PassOwnSkip, ACommandQueuedInsideTheHaltedPasssQueryGoesOut)
{
    FakeFaults late;
    late.replyDelayMs = 300;
    link.Source().SetFaults(late);
    QString queued = QStringLiteral("not run");
    {
        ReadPass pass(QStringLiteral("A run's pass"));
        link.Source().ClearLog();
        QTimer::singleShot(0, [&] {
            pass.Halt();   // the run's Stop
            queued = SendCommand(0, QStringLiteral("outp off"));
        });
        EXPECT_FALSE(QueryCommand(0, QStringLiteral("freq?"), 2).isEmpty());
        EXPECT_EQ(queued, QString::fromLatin1(kCommandQueued));
        // The pass's own command after its halt is skipped.
        SendCommandNoCheck(0, QStringLiteral("volt 10"));
    }
    link.Source().SetFaults({});
    link.WaitForWritten();
    EXPECT_EQ(WithoutErrorQueueReads(link.Source().Lines(), true), (QStringList{"freq?", "outp off"}));
    EXPECT_EQ(QueuedCommandCount(), 0);
}

// The run's Stop comes while another window's pass, begun inside the run's wait between two steps, is
// itself waiting: it halts the run's pass, and the other pass goes on asking.
TEST_F(PassOwnSkip, AHaltIsThePasssOwnWhicheverPassWaitsAboveIt)
{
    bool otherSkipping = true;
    QString otherReply = QStringLiteral("not asked");
    {
        ReadPass run(QStringLiteral("A run's pass"));
        QTimer::singleShot(0, [&] {
            ReadPass other(QStringLiteral("Another window's pass"));
            QTimer::singleShot(0, [&run] { run.Halt(); });   // the run's Stop, inside the other pass's wait
            WaitSeconds(0.2f);
            otherSkipping = ReadPass::Skipping();
            otherReply = QueryCommand(0, QStringLiteral("*idn?"), 2);
        });
        WaitSeconds(0.4f);   // the run's wait between two of its steps
        EXPECT_TRUE(ReadPass::Skipping());
        link.Source().ClearLog();
        EXPECT_EQ(QueryCommand(0, QStringLiteral("curr?"), 2), QString());
    }
    EXPECT_FALSE(otherSkipping);
    EXPECT_FALSE(otherReply.isEmpty());
    link.WaitForWritten();
    EXPECT_FALSE(link.Source().Lines().contains(QStringLiteral("curr?")));
}

// A pass that read everything puts status-bar panel 1 back to "Ready" over the report of an earlier lost pass,
// and leaves any other text there as it is.
TEST(ReadPassReport, AWholePassPutsPanelOneBackToReadyOverALostPasssReport)
{
    host().SetStatusText(1, QString());
    {
        ReadPass lost(QStringLiteral("Reading the settings"));
        ReadPass::NoteLoss(LinkLoss::Silent(QStringLiteral("freq?")));
    }
    EXPECT_TRUE(host().StatusText(1).startsWith(QStringLiteral("Reading the settings: "))) << host().StatusText(1).toStdString();
    { const ReadPass whole(QStringLiteral("Reading the settings")); }
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Ready"));
    host().SetStatusText(1, QStringLiteral("Upload complete"));
    { const ReadPass whole(QStringLiteral("Reading the settings")); }
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Upload complete"));
}
