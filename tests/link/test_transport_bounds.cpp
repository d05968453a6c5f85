// Replies that break every bound a reply of the source keeps (endless, over-long, an oversized block):
// each ends its exchange with a failure that names it, while the memory they take stays bounded.
#include "common/testutil.h"
#include "io/programreset.h"
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/lantransport.h"
#include "io/replyread.h"
#include "io/serialtransport.h"
#include "io/streamtransport.h"
#include "io/interfaceobjects.h"
#include "io/transportsteps.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"
#include "common/timescale.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

// A source that answers "*IDN?" with 8 MiB and no line feed: endless for any reader with a bound.
void AnswerWithoutEnd(FakeSource& source)
{
    source.Register(QStringLiteral("*IDN?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QByteArray(8 << 20, 'A'));
    });
}

// A source that answers "DATA?" with `reply`.
void AnswerData(FakeSource& source, const QByteArray& reply)
{
    source.Register(QStringLiteral("DATA?"), [reply](FakeSource& s, const ScpiCommand&) { s.Reply(reply); });
}

class BoundsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 0;
        gLanRecDelay = 0;
        SetMsgBoxResponder([](const MsgBoxRequest&) { return MsgBoxAnswer{}; });
        ClearMsgBoxLog();
        if (GetParam() == InterfaceLan) ASSERT_TRUE(link.UseLan());
        else ASSERT_TRUE(link.UseSerial(3));
        SetLanTimeout(3000);
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        SetMsgBoxResponder({});
    }
    StreamTransport& Stream() { return *static_cast<StreamTransport*>(SourceTransport()); }
    // What the operator was told: the message boxes and status-bar panel 1.
    QString Told() const
    {
        QString all = host().StatusText(1);
        for (const MsgBoxRequest& r : MsgBoxLog()) all += QLatin1Char('|') + r.prompt;
        return all;
    }
    FakeLink link;
};

std::string InterfaceName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == InterfaceLan ? "Lan" : "Serial";
}

} // namespace

TEST_P(BoundsTest, EndlessReplyEndsTheQueryAsTooLongWithBoundedMemory)
{
    AnswerWithoutEnd(link.Source());
    qint64 mostWaiting = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { mostWaiting = std::max(mostWaiting, Stream().InputCount()); });
    watch.start(1);
    const QElapsedTimer took = [] { QElapsedTimer t; t.start(); return t; }();
    LinkLoss loss;
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*idn?"), 3, &loss), QString());
    EXPECT_LT(took.elapsed(), ScaledMs(5000));
    // No reading, said where the query's other failures are said (no box), and the rest of it owed.
    EXPECT_EQ(LostLinkCause(loss), QStringLiteral("the reply to \"*idn?\" is no reading (more than 65536 bytes without a line feed)"));
    EXPECT_TRUE(Told().contains(QStringLiteral("more than 65536 bytes without a line feed"))) << Told().left(300).toStdString();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_GT(OwedReplies(), 0);
    EXPECT_LE(mostWaiting, kReadBufferBytes);
    EXPECT_LE(Stream().InputCount(), kReadBufferBytes);
}

TEST_P(BoundsTest, LineAtTheBoundIsAReplyAndOneByteMoreIsNot)
{
    const QByteArray longest(kMaxReplyLine, '7');
    AnswerData(link.Source(), longest + '\n');
    EXPECT_EQ(QueryCommand(0, QStringLiteral("data?"), 3), QString::fromLatin1(longest));
    EXPECT_FALSE(Told().contains(QStringLiteral("too long")));

    // One byte more: no reading; the reply stays owed, its rest is dropped on the way back in step, and the
    // next query reads its own reply.
    AnswerData(link.Source(), longest + "7\n");
    LinkLoss loss;
    EXPECT_EQ(QueryCommand(0, QStringLiteral("data?"), 3, &loss), QString());
    EXPECT_EQ(loss.kind, LinkLoss::Kind::Unreadable);
    EXPECT_TRUE(Told().contains(QStringLiteral("more than 65536 bytes without a line feed"))) << Told().left(300).toStdString();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(OwedReplies(), 1);
    AnswerData(link.Source(), "own\n");
    EXPECT_EQ(QueryCommand(0, QStringLiteral("data?"), 3), QStringLiteral("own"));
    EXPECT_EQ(OwedReplies(), 0);
}

TEST_P(BoundsTest, BlockLargerThanAskedForFailsAtItsHeader)
{
    struct Case {
        QByteArray reply;
        bool fails;
    };
    const QByteArray payload(1000, '\x01');
    const Case cases[] = {
        {"#41000" + payload + '\n', false},            // exactly what was asked for
        {"#41001" + payload + "\x01\n", true},         // one byte more than asked for
        {"#9999999999" + payload, true},               // a header announcing a gigabyte
        {QByteArray(5000, 'x'), true},                 // no block and no line feed
        {QByteArray(3000, '\0'), true},                // a header that never comes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.left(12).toStdString());
        AnswerData(link.Source(), c.reply);
        SendCommandNoCheck(0, QStringLiteral("data?"));
        BlockRead read;
        read.maxBytes = 1006;
        read.idleMs = 300;
        const BlockAnswer got = TransportSteps(*SourceTransport()).ReadBlock(read);
        if (c.fails) {
            // Past its bound: the read ends there and says which bound; the caller raises it.
            EXPECT_EQ(got.end, ReadEnd::Full);
            EXPECT_FALSE(got.tooLong.isEmpty());
            EXPECT_FALSE(ReplyCameWhole(got.data, got.end, true));
            EXPECT_LE(got.data.size(), read.maxBytes + 2);
        } else {
            EXPECT_TRUE(ReplyCameWhole(got.data, got.end, true));
            EXPECT_TRUE(got.data.startsWith("#41000" + payload));
        }
        Stream().DiscardInput();
    }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, BoundsTest, ::testing::Values(int(InterfaceLan), int(InterfaceRs232)),
                         InterfaceName);

// A serial source that trickles bytes on (never idle, never at the size bound) cannot hold the block
// read longer than twice the time its bytes need on the line, plus the idle time.
TEST(SerialBounds, TricklingReplyEndsWithinTheLineTimeOfItsBytes)
{
    ResetProgramState();
    gCmdDelay = 0;
    FakeLink link;
    ASSERT_TRUE(link.UseSerial(3));
    Comm1().Open();
    // A modest speed: the idle time stays well above the trickle's period even when a loaded machine holds
    // the test's thread or the source's back for some tens of milliseconds.
    Clock::SetSpeed(2);
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { link.Source().Emit("x"); });
    trickle.start(int(Clock::ToRealMs(8)));   // a byte every 8 ms on the clock (4 ms real at this speed)
    BlockRead read;
    read.maxBytes = 1000;   // at 9600 baud about 1 s on the line: at most 2 s + 0.5 s + 1 s in all
    read.idleMs = 500;      // 250 real ms: more than a busy machine holds the trickle back
    const qint64 start = Clock::NowMs();
    const BlockAnswer got = TransportSteps(Comm1()).ReadBlock(read);
    EXPECT_FALSE(ReplyCameWhole(got.data, got.end, true));
    EXPECT_GE(Clock::NowMs() - start, 3000);
    EXPECT_LT(Clock::NowMs() - start, 3000 + ScaledMs(2000));
    trickle.stop();
    Clock::SetSpeed(1);
    ResetInterfaceObjects();
}
