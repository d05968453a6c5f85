// The fake source itself: SCPI parsing, error queue, per-phase state, faults, and the GPIB test backend.
#include "fakesource/fakegpib.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "fakesource/fakelink.h"
#include "fakesource/fakesource.h"
#include "io/exchange.h"
#include "io/interfaceobjects.h"
#include "io/programreset.h"
#include "platform/events/clock.h"

#include <gtest/gtest.h>

namespace {
// Feeds one line and returns the output that is due at once.
QByteArray Ask(FakeSource& s, const QByteArray& line)
{
    s.Feed(line + '\n');
    return s.TakeOutput(Clock::NowMs() + 1000000);
}
} // namespace

TEST(FakeSource, ShortAndLongFormsInAnyCase)
{
    FakeSource s;
    const QByteArray idn = s.Profile().identity.toLatin1() + '\n';
    EXPECT_EQ(Ask(s, "*idn?"), idn);
    EXPECT_EQ(Ask(s, "*IDN? "), idn);
    EXPECT_EQ(Ask(s, "syst:err?"), QByteArray("0,\"No error\"\n"));
    EXPECT_EQ(Ask(s, "SYSTEM:ERROR:NEXT?"), QByteArray("0,\"No error\"\n"));
    EXPECT_EQ(Ask(s, "System:Err?"), QByteArray("0,\"No error\"\n"));
    EXPECT_EQ(Ask(s, "syste:err?"), QByteArray());   // neither the short nor the long form
    EXPECT_EQ(s.ErrorQueue(), QStringList{QStringLiteral("-113,\"Undefined header\"")});
}

TEST(FakeSource, CompoundsWaiAndRelativePaths)
{
    FakeSource s;
    s.RegisterSetting(QStringLiteral("[SOURce:]VOLTage[:LEVel]"), QStringLiteral("VOLT"), QStringLiteral("0"), true);
    s.RegisterSetting(QStringLiteral("[SOURce:]FREQuency"), QStringLiteral("FREQ"), QStringLiteral("60"), false);
    EXPECT_EQ(Ask(s, "inst:nsel 2;:volt 10.5;:freq 400;*wai"), QByteArray());
    EXPECT_EQ(Ask(s, "sour:volt?;freq?"), QByteArray("10.5;400\n"));   // "freq?" continues under SOUR
    EXPECT_EQ(s.PhaseValue(QStringLiteral("VOLT"), 1), QStringLiteral("0"));
    EXPECT_EQ(s.PhaseValue(QStringLiteral("VOLT"), 2), QStringLiteral("10.5"));
    EXPECT_EQ(Ask(s, "inst:coup all;:volt 20"), QByteArray());
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(s.PhaseValue(QStringLiteral("VOLT"), p), QStringLiteral("20"));
    EXPECT_EQ(Ask(s, "meas:bogus?;*wai "), QByteArray());      // unknown query: error, no reply
    EXPECT_TRUE(s.ErrorQueue().size() == 1);
}

TEST(FakeSource, ErrorQueueAndEventStatus)
{
    FakeSource s;
    Ask(s, "bogus");
    s.PushError(-222, QStringLiteral("Data out of range"));
    EXPECT_EQ(Ask(s, "*esr?"), QByteArray("48\n"));   // command and execution error bits
    EXPECT_EQ(Ask(s, "*esr?"), QByteArray("0\n"));    // reading clears it
    EXPECT_EQ(Ask(s, "SYST:ERR?"), QByteArray("-113,\"Undefined header\"\n"));
    EXPECT_EQ(Ask(s, "SYST:ERR?"), QByteArray("-222,\"Data out of range\"\n"));
    EXPECT_EQ(Ask(s, "SYST:ERR?"), QByteArray("0,\"No error\"\n"));
    Ask(s, "bogus");
    Ask(s, "*cls");
    EXPECT_EQ(Ask(s, "*esr?"), QByteArray("0\n"));
    EXPECT_TRUE(s.ErrorQueue().isEmpty());
}

TEST(FakeSource, InjectedErrorAfterACommand)
{
    FakeSource s;
    FakeFaults f;
    f.errorAfter = QStringLiteral("volt");
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    s.SetFaults(f);
    s.Register(QStringLiteral("VOLTage"), [](FakeSource&, const ScpiCommand&) {});
    Ask(s, "volt 500");
    EXPECT_EQ(s.ErrorQueue(), QStringList{QStringLiteral("-221,\"Settings conflict\"")});
    Ask(s, "volt 500");   // fires once
    EXPECT_EQ(s.ErrorQueue().size(), 1);
}

TEST(FakeSource, ARefusedLineIsNotCarriedOutAndQueuesTheError)
{
    FakeSource s;
    s.RegisterSetting(QStringLiteral("[SOURce:]FREQuency"), QStringLiteral("FREQ"), QStringLiteral("400"), false);
    FakeFaults f;
    f.refuseAt = QStringLiteral("freq");
    f.refuseRepeat = 2;
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    s.SetFaults(f);
    EXPECT_EQ(Ask(s, "freq 360;:freq?"), QByteArray());   // neither the command nor the query is carried out
    EXPECT_EQ(Ask(s, "freq?"), QByteArray());
    EXPECT_EQ(s.ErrorQueue(), QStringList(2, QStringLiteral("-221,\"Settings conflict\"")));
    EXPECT_EQ(Ask(s, "freq?"), QByteArray("400\n"));      // the third line is taken: the frequency never changed
    EXPECT_EQ(s.Lines().size(), 3);
    // Refused only as the whole line.
    f.refuseAt = QStringLiteral("freq?");
    f.refuseWholeLine = true;
    s.SetFaults(f);
    EXPECT_EQ(Ask(s, "freq 360;:freq?"), QByteArray("360\n"));
    EXPECT_EQ(Ask(s, "FREQ? "), QByteArray());
    EXPECT_EQ(s.ErrorQueue().size(), 3);
}

TEST(FakeSource, FaultsShapeTheReply)
{
    FakeSource s;
    FakeFaults f;
    f.leadingNul = true;
    f.crlf = true;
    f.replyDelayMs = 100;
    s.SetFaults(f);
    s.Feed("*opc?\n");
    qint64 next = -1;
    EXPECT_TRUE(s.TakeOutput(Clock::NowMs(), &next).isEmpty());
    EXPECT_GT(next, Clock::NowMs() + 50);
    EXPECT_EQ(s.TakeOutput(next), QByteArray("\0" "1\r\n", 4));
    f = {};
    f.silent = true;
    s.SetFaults(f);
    EXPECT_EQ(Ask(s, "*opc?"), QByteArray());
}

TEST(FakeSource, LogKeepsLinesAndTimeStamps)
{
    FakeSource s;
    const qint64 before = Clock::NowMs();
    s.Feed("outp on \r\n*cl");
    s.Feed("s\n");
    ASSERT_EQ(s.Log().size(), 2);
    EXPECT_EQ(s.Lines(), (QStringList{QStringLiteral("outp on \r"), QStringLiteral("*cls")}));
    EXPECT_GE(s.Log()[0].timeMs, before);
    EXPECT_EQ(s.ReceivedBytes(), QByteArray("outp on \r\n*cls\n"));
}

TEST(FakeSource, BinaryBlockWithLineFeedsIsOneLine)
{
    FakeSource s;
    QByteArray got;
    s.Register(QStringLiteral("TRACe:DATA"), [&](FakeSource&, const ScpiCommand& c) { got = c.argText.toLatin1(); });
    const QByteArray block = QByteArray("#15") + QByteArray("a\nb\0c", 5);
    s.Feed("trac:data " + block + "\n");
    EXPECT_EQ(s.Log().size(), 1);
    EXPECT_EQ(got, block);
}

TEST(FakeGpib, ReachesOneSourcePerAddressAndRecordsCalls)
{
    FakeSource unit1, unit2;
    unit2.SetProfile([] {
        FakeProfile p;
        p.identity = QStringLiteral("KORVANTH,KQ3000iX,22222,REV 4.40");
        return p;
    }());
    FakeGpibBackend bus;
    bus.Attach(5, &unit1);
    bus.Attach(6, &unit2);
    SetGpibBackend(&bus);
    SendIFC(0);
    EnableRemote(0, {Gpib::NOADDR});
    ibtmo(0, Gpib::T3s);
    Send(0, 6, "*idn?", Gpib::NLend);
    EXPECT_FALSE(ibsta & Gpib::ERR);
    QByteArray buffer(2048, ' ');
    Receive(0, 6, buffer, 1);
    EXPECT_FALSE(ibsta & Gpib::ERR);
    EXPECT_EQ(ibcnt, long(unit2.Profile().identity.size() + 1));
    EXPECT_TRUE(buffer.startsWith(unit2.Profile().identity.toLatin1() + '\n'));
    EXPECT_EQ(buffer.size(), 2048);
    EXPECT_TRUE(unit1.Log().isEmpty());
    EXPECT_EQ(unit2.Lines(), QStringList{QStringLiteral("*idn?")});
    EnableLocal(0, {5, Gpib::NOADDR});
    EXPECT_EQ(bus.CallNames(), (QStringList{"SendIFC", "EnableRemote", "ibtmo", "Send", "Receive", "EnableLocal"}));
    EXPECT_EQ(bus.Calls()[2].value, Gpib::T3s);
    EXPECT_EQ(bus.Calls()[5].addresses, (QList<int>{5, -1}));
    Send(0, 9, "*idn?", Gpib::NLend);   // nobody at 9
    EXPECT_TRUE(ibsta & Gpib::ERR);
    EXPECT_EQ(iberr, Gpib::ENOL);
    SetGpibBackend(nullptr);
}

TEST(FakeGpib, SilentSourceTimesOutAfterTheBoardTimeOut)
{
    FakeSource unit;
    FakeFaults f;
    f.silent = true;
    unit.SetFaults(f);
    FakeGpibBackend bus;
    bus.Attach(1, &unit);
    SetGpibBackend(&bus);
    ibtmo(0, Gpib::T300ms);
    Send(0, 1, "*idn?", Gpib::NLend);
    const qint64 start = Clock::NowMs();
    QByteArray buffer(255, ' ');
    Receive(0, 1, buffer, Gpib::STOPend);
    EXPECT_TRUE(ibsta & Gpib::ERR);
    EXPECT_TRUE(ibsta & Gpib::TIMO);
    EXPECT_GE(Clock::NowMs() - start, 295);
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(1000));
    SetGpibBackend(nullptr);
}

TEST(FakeGpib, SiclSessionWritesReadsAndRaisesOnTimeOut)
{
    FakeSource unit;
    FakeGpibBackend bus;
    bus.Attach(3, &unit);
    SetGpibBackend(&bus);
    const int session = iopen(QStringLiteral("gpib0,3"));
    itimeout(session, 200);
    iwrite(session, "*opc?\n", 6, 1);
    QByteArray buffer(1024, ' ');
    qsizetype count = 0;
    iread(session, buffer, 1024, nullptr, &count);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(buffer.startsWith("1\n"));
    EXPECT_THROW(iread(session, buffer, 1024), SiclError);   // nothing asked, nothing comes
    iremote(session);
    EXPECT_TRUE(bus.Remote());
    ilocal(session);
    EXPECT_FALSE(bus.Remote());
    SetGpibBackend(nullptr);
}

// IEEE 488.2's rules of the message exchange, kept when asked (FakeFaults::ieee4882): a new message while a
// reply is unread drops that reply and queues -410; a bus read with nothing to say queues -420 and times out;
// a query after "*IDN?" in one message is not answered and queues -440. Without them the source keeps every
// reply and queues nothing.
TEST(FakeSource, TheIeee4882RulesOfTheMessageExchange)
{
    for (const bool rules : {false, true}) {
        SCOPED_TRACE(rules ? "with the rules" : "without");
        FakeSource s;
        FakeFaults f;
        f.ieee4882 = rules;
        f.replyDelayMs = 1000;
        s.SetFaults(f);
        s.Feed("*idn?\n");
        EXPECT_TRUE(s.HoldsReplies());
        s.Feed("*opc?\n");   // the next message while the identity is still unread
        const QByteArray out = s.TakeOutput(Clock::NowMs() + 1000000);
        if (rules) {
            EXPECT_EQ(out, QByteArray("1\n"));
            EXPECT_EQ(s.ErrorQueue(), QStringList{QStringLiteral("-410,\"Query INTERRUPTED\"")});
            EXPECT_EQ(s.EventStatus() & 4, 4);
        } else {
            EXPECT_EQ(out, s.Profile().identity.toLatin1() + "\n1\n");
            EXPECT_TRUE(s.ErrorQueue().isEmpty());
        }
        // The marker the exchange writes to find its place again: one response message of four numbers.
        EXPECT_EQ(Ask(s, "*ESE?;*ESE 7;*ESE?;*ESE 42;*ESE?;*ESE 129;*ESE?"), "0;7;42;129\n");
        EXPECT_EQ(MarkerAnswerFor(QStringLiteral("*ESE?;*ESE 7;*ESE?;*ESE 42;*ESE?;*ESE 129;*ESE?"), 0),
                  QByteArray("0;7;42;129"));
        s.SetValue(QStringLiteral("ese"), QStringLiteral("0"));
        // A query after "*IDN?" (an indefinite response) in the same message: under the rules not answered,
        // and -440 queued.
        s.ClearStatus();
        const QByteArray identity = s.Profile().identity.toLatin1();
        EXPECT_EQ(Ask(s, "*IDN?;*OPC?"), rules ? identity + "\n" : identity + ";1\n");
        EXPECT_EQ(s.ErrorQueue(), rules ? QStringList{QStringLiteral("-440,\"Query UNTERMINATED after indefinite response\"")}
                                        : QStringList{});
        EXPECT_EQ(Ask(s, "*OPC?;*IDN?"), "1;" + identity + "\n");
    }

    // On the bus: addressed to talk with nothing to say.
    for (const bool rules : {false, true}) {
        SCOPED_TRACE(rules ? "bus, with the rules" : "bus, without");
        FakeSource unit;
        FakeFaults f;
        f.ieee4882 = rules;
        unit.SetFaults(f);
        FakeGpibBackend bus;
        bus.Attach(4, &unit);
        bus.SetTimeout(0, Gpib::T300ms);
        QByteArray buffer(64, ' ');
        const GpibStatus status = bus.Receive(0, 4, buffer, 1);
        EXPECT_TRUE(status.sta & Gpib::ERR);
        EXPECT_EQ(unit.ErrorQueue(), rules ? QStringList{QStringLiteral("-420,\"Query UNTERMINATED\"")} : QStringList{});
    }
}

// The event status enable register as sources differ: one that knows no "*ESE" (each an undefined header, no
// reply), one whose "*ESE?" answers another value, one that keeps only the mandatory bits; replies that end
// with a carriage return alone, and one line per query; a late reply that says something else; a source that
// trickles a byte at a time without a line feed.
TEST(FakeSource, TheMarkersRegisterAndTheLateRepliesAsSourcesDiffer)
{
    FakeSource s;
    EXPECT_EQ(Ask(s, "*ESE 36;*ESE?"), "36\n");
    FakeFaults mandatory;
    mandatory.eseKeeps = 0xBD;
    s.SetFaults(mandatory);
    EXPECT_EQ(Ask(s, "*ESE?;*ESE 255;*ESE?;*ESE 66;*ESE?"), "36;189;0\n");
    FakeFaults shapes;
    shapes.crOnlyAt = QStringLiteral("*ESE?");
    shapes.crOnlyRepeat = 1;
    s.SetFaults(shapes);
    EXPECT_EQ(Ask(s, "*ESE?;*ESE 36;*ESE?"), "0;36\r");
    EXPECT_EQ(Ask(s, "*ESE?"), "36\n");
    shapes = {};
    shapes.linePerQuery = true;
    s.SetFaults(shapes);
    EXPECT_EQ(Ask(s, "*ESE?;*ESE 5;*ESE?"), "36\n5\n");
    s.SetFaults({});
    EXPECT_EQ(Ask(s, "*ESE 36"), QByteArray());
    FakeFaults other;
    other.eseAnswerAdds = 1;
    s.SetFaults(other);
    EXPECT_EQ(Ask(s, "*ESE?;*ESE 255;*ESE?"), "37;0\n");
    FakeFaults none;
    none.noEse = true;
    s.SetFaults(none);
    s.ClearStatus();
    EXPECT_EQ(Ask(s, "*ESE?;*ESE 7;*ESE?"), QByteArray());
    EXPECT_EQ(s.ErrorQueue().size(), 3);
    EXPECT_TRUE(s.ErrorQueue().first().startsWith(QStringLiteral("-113,")));

    FakeSource t;
    FakeFaults late;
    late.lateAt = QStringLiteral("*opc?");
    late.lateAtMs = 500;
    late.lateReplyText = QStringLiteral("0;7;42");
    t.SetFaults(late);
    t.Feed("*opc?\n");
    EXPECT_EQ(t.TakeOutput(Clock::NowMs()), QByteArray());
    EXPECT_EQ(t.TakeOutput(Clock::NowMs() + 1000), QByteArray("0;7;42\n"));

    FakeSource u;
    FakeFaults trickle;
    trickle.trickleAt = QStringLiteral("*opc?");
    trickle.trickleMs = 100;
    trickle.trickleBytes = 5;
    u.SetFaults(trickle);
    u.Feed("*opc?\n");
    EXPECT_EQ(u.TakeOutput(Clock::NowMs() + 250), QByteArray("77"));
    EXPECT_EQ(u.TakeOutput(Clock::NowMs() + 1000), QByteArray("777"));
    EXPECT_EQ(Ask(u, "*idn?"), QByteArray());
}

// A bus read whose buffer the reply fills stops there without END; the next read takes the rest, with END.
TEST(FakeGpib, AReadThatFillsItsBufferEndsWithoutEnd)
{
    FakeSource unit;
    unit.Register(QStringLiteral("DATA?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(QString(10, QLatin1Char('7'))); });
    FakeGpibBackend bus;
    bus.Attach(2, &unit);
    SetGpibBackend(&bus);
    ibtmo(0, Gpib::T1s);
    Send(0, 2, "data?", Gpib::NLend);
    QByteArray buffer(8, ' ');
    Receive(0, 2, buffer, Gpib::STOPend);
    EXPECT_FALSE(ibsta & (Gpib::ERR | Gpib::END));
    EXPECT_EQ(ibcnt, 8);
    Receive(0, 2, buffer, Gpib::STOPend);
    EXPECT_FALSE(ibsta & Gpib::ERR);
    EXPECT_TRUE(ibsta & Gpib::END);
    EXPECT_EQ(buffer.left(int(ibcnt)), QByteArray("77\n"));
    SetGpibBackend(nullptr);
}

// What the program wrote belongs to the log it was written before, however late a loaded machine brings it: a
// command written and the log cleared at once leaves nothing of it in the cleared log, on every wire, and the
// source has had each byte.
TEST(FakeLinkLog, ACommandWrittenAndTheLogClearedAtOnceIsNeverInTheClearedLog)
{
    for (const int type : {int(InterfaceLan), int(InterfaceRs232), int(InterfaceNiGpib)}) {
        SCOPED_TRACE(type);
        ResetProgramState();
        gCmdDelay = 0;
        FakeLink link;
        link.Source().SetLenient(true);
        if (type == InterfaceLan) ASSERT_TRUE(link.UseLan());
        else if (type == InterfaceRs232) ASSERT_TRUE(link.UseSerial(4));
        else link.UseNiGpib(3);
        const qint64 before = link.Source().BytesReceived();
        qint64 written = 0;
        for (int i = 0; i < 1000; ++i) {
            const QString command = QStringLiteral("volt %1").arg(i);
            SendCommandNoCheck(0, command);
            written += command.size() + 1;
            link.Source().ClearLog();
            const QStringList after = link.Source().Lines();
            if (!after.isEmpty()) {
                ADD_FAILURE() << "after \"" << command.toStdString() << "\" the cleared log holds "
                              << after.join('|').toStdString();
                break;
            }
        }
        EXPECT_EQ(link.Source().BytesReceived() - before, written);
        ResetInterfaceObjects();
    }
}
