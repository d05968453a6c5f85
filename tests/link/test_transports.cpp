// The interface transports against the fake source: loopback TCP and a pseudo-terminal.
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "io/programreset.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/lantransport.h"
#include "link/predicates.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "io/transportsteps.h"
#include "link/interfacefacts.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "common/testutil.h"
#include "common/timescale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Fixture with the program connected to the fake source over loopback TCP. The delays are zeroed
// so that measured times come from the transport alone. The step is taken last, once the link is
// up, and is declared after the link so that it is released before the link goes. If UseLan fails,
// the assertion ends SetUp and the test body does not run.
class LanTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 0;
        gLanRecDelay = 0;
        ASSERT_TRUE(link.UseLan());
        step.emplace();
    }
    FakeLink link;
    // A transport writes only inside the exchange's step: its own tests hold one as the exchange does.
    std::optional<ExchangeHold> step;
};

// The serial counterpart, over a pseudo-terminal. SetUp leaves Comm1 closed; the first RS232Write
// opens it, so the tests need no Open call of their own.
class SerialTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 0;
        ASSERT_TRUE(link.UseSerial(3));
        step.emplace();
    }
    FakeLink link;
    // A transport writes only inside the exchange's step: its own tests hold one as the exchange does.
    std::optional<ExchangeHold> step;
};

// The 254 byte values from 1 to 255 without the line feed, which would end the line early and
// upset the count of lines at the source. The counter is an int because a char could not reach the
// end of the range.
const QByteArray kAllBytes = [] {
    QByteArray b;
    for (int c = 1; c < 256; ++c)
        if (c != '\n') b += char(c);
    return b;
}();

} // namespace

TEST_F(LanTransportTest, CommandBytesArriveExactlyAsSent)
{
    LanSend(Winsock1(), QStringLiteral("volt 10.5;:freq 60"));
    LanSend(Winsock1(), kAllBytes);
    // The source receives on its own time, so the comparison has to wait for both lines. Each
    // LanSend adds one line feed and kAllBytes holds none, which makes exactly two.
    ASSERT_TRUE(link.Source().WaitForLines(2));
    EXPECT_EQ(link.Source().ReceivedBytes(), QByteArray("volt 10.5;:freq 60\n") + kAllBytes + '\n');
    EXPECT_EQ(link.Source().Lines().first(), QStringLiteral("volt 10.5;:freq 60"));
}

TEST_F(LanTransportTest, ReplyIsFramedAtTheLineFeed)
{
    link.Source().Register(QStringLiteral("TWO?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QByteArray("first\nsecond\n"));
    });
    LanSend(Winsock1(), QStringLiteral("two?"));
    EXPECT_EQ(LanReceive(Winsock1()), QStringLiteral("first"));
    // No second query is sent: this line is what the first receive left in the buffer. Another
    // LanSend in between would have dropped it as stale input.
    EXPECT_EQ(LanReceive(Winsock1()), QStringLiteral("second"));
}

TEST_F(LanTransportTest, ReplySplitInTwoArrivesWhole)
{
    FakeFaults f;
    // The two parts come 150 ms apart, so the receive must go on waiting for the line feed instead
    // of returning the first part it sees.
    f.splitReply = true;
    f.splitGapMs = 150;
    link.Source().SetFaults(f);
    LanSend(Winsock1(), QStringLiteral("*IDN?"));
    EXPECT_EQ(LanReceive(Winsock1()), link.Source().Profile().identity);
}

TEST_F(LanTransportTest, LeadingNulAndCrLfAreNotPartOfTheReply)
{
    FakeFaults f;
    f.leadingNul = true;
    f.crlf = true;
    link.Source().SetFaults(f);
    LanSend(Winsock1(), QStringLiteral("*opc?"));
    EXPECT_EQ(LanReceive(Winsock1()), QStringLiteral("1"));
}

TEST_F(LanTransportTest, StaleInputIsDroppedBeforeACommand)
{
    const QByteArray stale("0,\"No error\"\n");
    link.Source().Emit(stale);
    // Without this wait the stale line could arrive after the send had cleared the input, and
    // would then be read as the reply to "*opc?".
    ASSERT_TRUE(link.WaitForProgramToHold(stale.size()));
    LanSend(Winsock1(), QStringLiteral("*opc?"));
    EXPECT_EQ(LanReceive(Winsock1()), QStringLiteral("1"));
}

TEST_F(LanTransportTest, SilentSourceEndsInABoundedTimeOut)
{
    FakeFaults f;
    f.silent = true;
    link.Source().SetFaults(f);
    SetLanTimeout(300);
    LanSend(Winsock1(), QStringLiteral("*IDN?"));
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(LanReceive(Winsock1()), QString());
    const qint64 took = Clock::NowMs() - start;
    // The lower bound shows that the time-out was really waited for, with 10 ms of slack for timer
    // rounding; only the upper bound is stretched for slow machines.
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 300 + ScaledMs(1200));
}

namespace {
// A source whose thread a loaded machine holds back past the reply's time-out is no silent one: the time-out
// waits while the query lies unread at the source, then takes the reply; a silent source still ends at its
// time-out once it has read the query. `exchange` sends "*IDN?" and gives the reply.
void ExpectAHeldBackSourceStillAnswers(FakeLink& link, const std::function<QString()>& exchange)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        FakeFaults f;
        f.silent = silent;
        link.Source().SetFaults(f);
        link.Server().HoldThread(400);   // real ms, as a loaded machine holds a thread back
        QElapsedTimer took;
        took.start();
        const QString reply = exchange();
        EXPECT_EQ(reply, silent ? QString() : link.Source().Profile().identity);
        // The callers use a time-out of 100 ms, so reaching 350 ms shows that the wait lasted
        // through the hold of 400 ms. Without it the answering case would give up early and return
        // an empty reply.
        EXPECT_GE(took.elapsed(), 350);
        EXPECT_LT(took.elapsed(), ScaledMs(3000));
    }
}
} // namespace

TEST_F(LanTransportTest, ASourceHeldBackPastTheTimeOutStillAnswers)
{
    // This must stay well below the 400 ms for which the helper holds the source's thread, or the
    // test would no longer reach the case it is about.
    SetLanTimeout(100);
    ExpectAHeldBackSourceStillAnswers(link, [] {
        LanSend(Winsock1(), QStringLiteral("*IDN?"));
        return LanReceive(Winsock1());
    });
}

TEST_F(LanTransportTest, ReceiveBytesReadsADefiniteLengthBlockWhole)
{
    QByteArray payload;
    for (int i = 0; i < 3000; ++i) payload += char(i % 256);   // holds line feeds and NULs
    // The header "#43000" says that four digits follow and that they give 3000 bytes. The fixed 4
    // fits only payloads of 1000 to 9999 bytes. The payload has a line feed at index 10, so a
    // reader that framed by line would stop there.
    const QByteArray block = "#4" + QByteArray::number(payload.size()) + payload;
    link.Source().Register(QStringLiteral("DATA?"), [block](FakeSource& s, const ScpiCommand&) {
        s.Reply(block + '\n');
    });
    FakeFaults f;
    f.splitReply = true;   // the raw reply is not split by the fake, but keep the path realistic
    link.Source().SetFaults(f);
    LanSend(Winsock1(), QStringLiteral("data?"));
    // Unlike LanReceive, the byte reading returns everything: header, payload and the closing line
    // feed.
    EXPECT_EQ(LanReceiveBytes(Winsock1()), block + '\n');
}

TEST_F(LanTransportTest, ReceiveBytesRaises999WhenNothingComes)
{
    SetLanTimeout(200);
    try {
        // Nothing was sent, so nothing can come. Where LanReceive returns an empty string on a
        // time-out, this call raises an error, and its text carries the time-out set above.
        LanReceiveBytes(Winsock1());
        FAIL() << "no error raised";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.Number(), 999);
        EXPECT_EQ(e.Description(), QStringLiteral("Timeout occured. Timeout =  200 msec"));
    }
}

// Runs without the fixture, so no link is up and the socket stays closed. A receive then returns
// empty without waiting for its time-out, while a send raises an error.
TEST(LanTransport, ReceiveOnAClosedSocketReturnsEmptyAtOnce)
{
    ResetProgramState();
    const ExchangeHold step;
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(LanReceive(Winsock1()), QString());
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(100));
    EXPECT_EQ(Winsock1().State(), LanClosed);
    EXPECT_THROW(LanSend(Winsock1(), QStringLiteral("*cls")), ProgramError);
}

TEST(LanTransport, RefusedConnectEndsInErrorStateWithinItsTimeOut)
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nobody listens on that
    // number, so the connection is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();   // nobody listens there now
    Winsock1().SetRemote(QStringLiteral("127.0.0.1"), port);
    const qint64 start = Clock::NowMs();
    EXPECT_FALSE(Winsock1().Connect(2000));
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(2500));
    EXPECT_EQ(Winsock1().State(), LanError);
    EXPECT_EQ(LanStateText(Winsock1()), QStringLiteral("Connection Status: Error"));
}

TEST(LanTransport, StateTexts)
{
    // The position in the list is the state code, so the order must not change. Code 10 is the
    // first past the end and gets the text for an unknown state.
    const QStringList names = {"Closed",     "Open",      "Listening", "Connection Pending", "Resolving Host",
                               "Host Resolved", "Connecting", "Connected", "Closing", "Error"};
    for (int s = 0; s < names.size(); ++s)
        EXPECT_EQ(LanStateText(s), QStringLiteral("Connection Status: ") + names[s]);
    EXPECT_EQ(LanStateText(10), QStringLiteral("Connection Status: ERROR:\r\n UNKNOWN CONNECTION STATE"));
}

TEST_F(SerialTransportTest, WriteSendsTheCommandAndALineFeed)
{
    EXPECT_EQ(RS232Write(QStringLiteral("syst:rem")), 0);
    // The raw write adds no line feed, so these bytes and the following "*cls" reach the source as
    // one line. That is why three writes make only two lines.
    EXPECT_EQ(RS232WriteRaw(kAllBytes), 0);
    EXPECT_EQ(RS232Write(QStringLiteral("*cls")), 0);
    ASSERT_TRUE(link.Source().WaitForLines(2));
    EXPECT_EQ(link.Source().ReceivedBytes(), QByteArray("syst:rem\n") + kAllBytes + "*cls\n");
}

TEST_F(SerialTransportTest, ReplyIsFramedAtTheLineFeedAndArrivesWhole)
{
    FakeFaults f;
    f.splitReply = true;
    f.splitGapMs = 100;
    f.crlf = true;
    link.Source().SetFaults(f);
    ASSERT_EQ(RS232Write(QStringLiteral("*idn?")), 0);
    // Starts as false, and in the silent test below as true, so that each check proves ReceiveLine
    // itself set the flag. The split of 100 ms lies well within the time-out of 2000 ms.
    bool complete = false;
    EXPECT_EQ(TransportSteps(Comm1()).ReceiveLine(2000, &complete), link.Source().Profile().identity.toLatin1());
    EXPECT_TRUE(complete);
}

TEST_F(SerialTransportTest, SilentSourceEndsInABoundedTimeOut)
{
    FakeFaults f;
    f.silent = true;
    link.Source().SetFaults(f);
    ASSERT_EQ(RS232Write(QStringLiteral("*idn?")), 0);
    const qint64 start = Clock::NowMs();
    bool complete = true;
    EXPECT_TRUE(TransportSteps(Comm1()).ReceiveLine(250, &complete).isEmpty());
    EXPECT_FALSE(complete);
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(1000));
}

TEST_F(SerialTransportTest, ASourceHeldBackPastTheTimeOutStillAnswers)
{
    ExpectAHeldBackSourceStillAnswers(link, [] {
        EXPECT_EQ(RS232Write(QStringLiteral("*IDN?")), 0);
        return QString::fromLatin1(TransportSteps(Comm1()).ReceiveLine(100));
    });
}

TEST_F(SerialTransportTest, WriteRefusedWhileAnotherWriteIsInProgressKeepsItsFlag)
{
    TransportSteps steps(Comm1());
    // Stands for a write still under way; the flag stays up until the end of the scope. The
    // refused write must return -1 without lowering it, or a further write could break into the
    // first.
    const ScopedFlag paced = steps.PacedWriteInProgress();
    EXPECT_EQ(RS232Write(QStringLiteral("outp on")), -1);
    EXPECT_TRUE(steps.WriteBusy());
    const ScopedFlag raw = steps.RawWriteInProgress();
    EXPECT_EQ(RS232WriteRaw(QByteArray("abc")), -1);
    EXPECT_TRUE(steps.RawWriteBusy());
    // Gives anything wrongly queued a chance to go out; without it the empty buffer below would
    // prove little.
    DoEvents();
    EXPECT_TRUE(link.Source().ReceivedBytes().isEmpty());
}

TEST_F(SerialTransportTest, WriteOnAnotherInterfaceWritesNothing)
{
    // With another interface selected the write reports success and still waits out the command
    // delay, but the serial port is not even opened.
    gInterfaceType = InterfaceLan;
    gCmdDelay = 30;
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(RS232Write(QStringLiteral("outp on")), 0);
    EXPECT_GE(Clock::NowMs() - start, 29);
    EXPECT_FALSE(Comm1().IsOpen());
}

TEST(SerialTransport, PortThatCannotBeOpenedIsError68AfterOneRetry)
{
    ResetProgramState();
    TempDir dir;
    MapSerialPort(4, dir.file(QStringLiteral("no-such-tty")));
    gInterfaceType = InterfaceRs232;
    gCmdDelay = 0;
    Comm1().SetPortNumber(4);
    EXPECT_THROW(Comm1().Open(), ProgramError);
    // The EXPECT_THROW above proves that an error is raised; this second attempt reads its number.
    // On its own the try block would pass silently if nothing were thrown.
    try {
        Comm1().Open();
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.Number(), 68);
    }
    const qint64 start = Clock::NowMs();
    // Here the error does not reach the caller: the write waits 200 ms, tries once more, returns
    // -1 and shows the text in status panel 1. The retry mark and the busy flag must both be down
    // afterwards, so that a later write is not turned away.
    EXPECT_EQ(RS232Write(QStringLiteral("*cls")), -1);
    EXPECT_GE(Clock::NowMs() - start, 195);   // the retry waited 200 ms
    EXPECT_FALSE(gRetryOnce);
    EXPECT_FALSE(TransportSteps(Comm1()).WriteBusy());
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Device unavailable"));
}

TEST(SerialTransport, DevicePathDefaultsToTtyS)
{
    TempDir dir;
    // Points the user's settings at an empty folder, so that a port mapping stored on this machine
    // cannot hide the default. Ports count from 1 and devices from 0, hence port 12 is ttyS11.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    EXPECT_EQ(SerialDevicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(SerialDevicePath(12), QStringLiteral("/dev/ttyS11"));
}

TEST_F(SerialTransportTest, RawWriteClosingWaitFollowsTheLength)
{
    gCmdDelay = 30;
    qint64 start = Clock::NowMs();
    // At half a millisecond per character 50 bytes need 25 ms, less than the command delay, so the
    // wait is 30 ms. The 400 bytes below need 200 ms, and there the length decides.
    EXPECT_EQ(RS232WriteRaw(QByteArray(50, 'a')), 0);
    EXPECT_GE(Clock::NowMs() - start, 30);
    EXPECT_LT(Clock::NowMs() - start, 30 + ScaledMs(120));
    start = Clock::NowMs();
    EXPECT_EQ(RS232WriteRaw(QByteArray(400, 'b')), 0);   // half a millisecond per character
    EXPECT_GE(Clock::NowMs() - start, 200);
    EXPECT_FALSE(TransportSteps(Comm1()).RawWriteBusy());
    // The write can return before the source has read everything, so this waits up to 2 s for all
    // 450 bytes.
    WaitUntil([&] { return link.Source().ReceivedBytes().size() == 450; }, 2000);
    EXPECT_EQ(link.Source().ReceivedBytes(), QByteArray(50, 'a') + QByteArray(400, 'b'));
}

// What the windows ask of the interface in use, per interface: the measurement window's modality for old
// syntax, the byte-stream pacing, the binary arrays, the remote commands and the polled line errors.
TEST(SourceTransport, EachInterfaceTellsItsCallersHowItBehaves)
{
    struct Case {
        int interfaceType;
        bool modalMeasurement;
        bool byteStream;
        bool binaryArrays;
        bool remoteCommands;
    };
    const Case cases[] = {
        {InterfaceRs232, true, true, true, true},
        {InterfaceLan, false, true, false, false},
        {InterfaceNiGpib, false, false, true, false},
        {InterfaceSiclGpib, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaceType);
        // Each row starts from a reset state with only the interface type set. No link is made:
        // the checks concern what a transport says of itself, not what it sends.
        ResetProgramState();
        gInterfaceType = c.interfaceType;
        Transport* t = SourceTransport();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->InterfaceCode(), c.interfaceType);
        EXPECT_EQ(SourceWindowFacts().modalMeasurementWindow, c.modalMeasurement);
        // Only the NI GPIB row expects this; the SICL GPIB row, alike in every column of the
        // table, does not.
        EXPECT_EQ(SourceWindowFacts().sharesBusWithInstruments, c.interfaceType == InterfaceNiGpib);
        EXPECT_EQ(SourceWindowFacts().waveformDeleteSettleMs, c.interfaceType == InterfaceRs232 ? 1500 : 1200);
        EXPECT_EQ(t->Traits().byteStream, c.byteStream);
        EXPECT_EQ(t->Traits().carriesBinaryArrays, c.binaryArrays);
        EXPECT_EQ(t->Traits().needsRemoteCommands, c.remoteCommands);
        if (c.interfaceType != InterfaceRs232) {
            EXPECT_TRUE(PollSourceLineEvents().isEmpty());
        }
    }
    // After a reset no interface is chosen, so there is no transport, and SourceConnected must
    // answer false rather than rely on one.
    ResetProgramState();
    EXPECT_EQ(SourceTransport(), nullptr);
    EXPECT_FALSE(SourceConnected());
    ResetInterfaceObjects();
}
