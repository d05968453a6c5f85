// The exchange's steps over a transport that has only the byte operations: a query's write, its reply wait
// and the reads of its reply, the first read's retry and the front-panel lock come from the steps written once
// and the kind's traits row, nothing from the transport but its bytes and line controls.
#include "core/globals.h"
#include "io/programreset.h"
#include "io/replyread.h"
#include "io/transport.h"
#include "io/transportsteps.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

// A bus-like kind: replies in a small room, the long time-out classes set on the bus, the first read retried.
constexpr TransportTraits kByteOnlyTraits{
    .code = InterfaceSiclGpib,
    .sendFailureText = "not written",
    .replyTiming = ReplyTiming::BusClasses,
    .retriesFirstRead = true,
    .lockAbortCommand = "abort",
};

class ByteOnlyTransport final : public Transport {
public:
    ByteOnlyTransport() : Transport(kByteOnlyTraits, 4) {}
    void Open() override {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    QString LinkName() const override { return QStringLiteral("byte-only"); }
    bool Write(const QByteArray& bytes, bool end) override
    {
        writes << (end ? bytes + "<END>" : bytes);
        return true;
    }
    ReadPiece Read(const ReadRequest& request) override
    {
        rooms << request.room;
        return pieces.isEmpty() ? ReadPiece{} : pieces.takeFirst();
    }
    bool SetRemoteState(bool remote) override
    {
        writes << (remote ? "<REMOTE>" : "<LOCAL>");
        return true;
    }
    void SetBusTimeout(int ms) override { timeouts << ms; }

    QList<QByteArray> writes;
    QList<ReadPiece> pieces;
    QList<qsizetype> rooms;
    QList<int> timeouts;
};

ReadPiece Piece(const QByteArray& data, ReadEnd end)
{
    ReadPiece piece;
    piece.data = data;
    piece.end = end;
    return piece;
}

class StepsOverATransport : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

} // namespace

TEST_F(StepsOverATransport, AQueryIsWrittenWaitedForAndReadOnUntilItsReplyComesWhole)
{
    ByteOnlyTransport t;
    ASSERT_TRUE(TransportSteps(t).WriteQuery(QStringLiteral("meas:volt?")));
    EXPECT_EQ(t.writes, QList<QByteArray>{"meas:volt?\n<END>"});
    EXPECT_EQ(gWriteCount, int16_t(QByteArray("meas:volt?\n").size()));

    // A 5 s query: the 10 s class on the bus for its read, 1 s back after it.
    const ReplyWait wait = TransportSteps(t).AwaitReply(QStringLiteral("meas:volt?"), 5);
    EXPECT_EQ(wait.waitMs, 10000);
    EXPECT_EQ(t.timeouts, QList<int>{10000});
    t.pieces = {Piece("1.23", ReadEnd::Full), Piece("4E+0", ReadEnd::Full), Piece("1\n", ReadEnd::End)};
    const ReplyRead read = ReadWholeReply(t, wait);
    TransportSteps(t).EndRead(wait);
    EXPECT_TRUE(read.whole);
    EXPECT_EQ(ReplyLineText(read.data), QByteArray("1.234E+01"));
    EXPECT_EQ(t.rooms, (QList<qsizetype>{4, 4, 4}));
    EXPECT_EQ(t.timeouts, (QList<int>{10000, 1000}));
}

TEST_F(StepsOverATransport, AFirstReadThatRaisedIsRetriedOnceAndALaterOneIsNot)
{
    ByteOnlyTransport t;
    ReadPiece raised = Piece({}, ReadEnd::TimedOut);
    raised.raised = ProgramError(-112, QStringLiteral("timeout"));
    t.pieces = {raised, Piece("1\n", ReadEnd::End)};
    gRetryOnce = true;
    EXPECT_EQ(TransportSteps(t).ReadReply(ReplyWait{}, 4, true).data, QByteArray("1\n"));
    EXPECT_FALSE(gRetryOnce);

    t.pieces = {raised, Piece("1\n", ReadEnd::End)};
    gRetryOnce = true;
    EXPECT_EQ(TransportSteps(t).ReadReply(ReplyWait{}, 4, false).end, ReadEnd::TimedOut);
    EXPECT_TRUE(gRetryOnce);
}

TEST_F(StepsOverATransport, TheFrontPanelLockIsTheBusLineAndTheKindsAbortLine)
{
    ByteOnlyTransport t;
    bool stop = true;
    EXPECT_TRUE(TransportSteps(t).LockFrontPanel(false, &stop).isEmpty());
    EXPECT_FALSE(stop);
    EXPECT_TRUE(TransportSteps(t).UnlockFrontPanel(&stop).isEmpty());
    TransportSteps(t).ReturnToLocal();
    EXPECT_EQ(t.writes, (QList<QByteArray>{"<REMOTE>", "abort\n<END>", "<LOCAL>", "<LOCAL>"}));
}
