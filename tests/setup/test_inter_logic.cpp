// The interface dialog's logic: tables, entry checks, the scans, the Close step and the terminal.
#include "setuprig.h"
#include "io/programreset.h"
#include "common/timescale.h"

#include "fakesource/fakelink.h"
#include "fakesource/startinwait.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/identifywire.h"
#include "io/interfaceobjects.h"
#include "io/lostlink.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "link/identify.h"
#include "link/reading.h"
#include "link/standinlink.h"
#include "setup/inter_logic.h"
#include "shell/runregistry.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>

TEST(InterTables, BaudRatesAndSettingsText)
{
    const int rates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800};
    for (int i = 0; i < kBaudRateCount; ++i) EXPECT_EQ(BaudRateForIndex(i), rates[i]);
    EXPECT_EQ(SerialSettingsForBaudIndex(4), QStringLiteral("115200,n,8,1"));
    EXPECT_EQ(HandshakeValue(1), 2);
    EXPECT_EQ(HandshakeValue(0), 0);
}

TEST(InterEntries, ComPortAndBoardChecks)
{
    struct Case {
        const char* in;
        const char* out;
        bool message;
    } cases[] = {{"5", "5", false}, {"0", "1", true}, {"33", "1", true}, {"abc", "1", false}, {"32", "32", false}};
    for (const Case& c : cases) {
        const PortEntryCheck r = CheckComPortEntry(QLatin1String(c.in));
        EXPECT_EQ(r.text, QLatin1String(c.out)) << c.in;
        EXPECT_EQ(!r.message.isEmpty(), c.message) << c.in;
    }
    EXPECT_EQ(CheckComPortEntry(QStringLiteral("0")).message,
              QStringLiteral("The entered port number was out of range. The valid number is 1 to 32."));
    EXPECT_EQ(ClampBoardId(QStringLiteral("12")), 7);
    EXPECT_EQ(ClampBoardId(QStringLiteral("-3")), 0);
    EXPECT_EQ(ClampBoardId(QStringLiteral("gpib1")), 0);
    EXPECT_EQ(ClampBoardId(QStringLiteral("2")), 2);
}

// The "IP Port :" box takes a port: a whole number from 1 to 65535. Anything else is refused by Verify,
// the Close step and the terminal alike, with a message that names the box; the Close step then changes
// nothing.
TEST(InterEntries, IpPortIsAWholeNumberFrom1To65535)
{
    const struct {
        const char* in;
        int port;   // 0: refused
    } cases[] = {{"5025", 5025}, {" 5026 ", 5026}, {"1", 1}, {"65535", 65535}, {"05025", 5025},
                 {"0", 0}, {"-1", 0}, {"70000", 0}, {"65536", 0}, {"5025.7", 0}, {"5025.0", 0}, {"+5025", 0},
                 {"5e3", 0}, {"abc", 0}, {"", 0}, {"99999999999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        int port = -7;
        EXPECT_EQ(ParseIpPort(QLatin1String(c.in), port), c.port != 0);
        EXPECT_EQ(port, c.port != 0 ? c.port : -7);
        InterChoice choice;
        choice.type = InterfaceLan;
        choice.ipPort = QLatin1String(c.in);
        const VerifyArguments a = VerifyArgumentsFor(choice);
        if (c.port != 0) {
            EXPECT_EQ(a.error, QString());
            EXPECT_EQ(a.addressOrPort, c.port);
        } else {
            EXPECT_EQ(a.error, IpPortRefusal(QLatin1String(c.in)));
        }
    }
    EXPECT_EQ(IpPortRefusal(QStringLiteral(" 70000 ")),
              QStringLiteral("The \"IP Port :\" box takes a whole number from 1 to 65535: \"70000\" is not a port."));
}

TEST(InterEntries, StoredAddressSplit)
{
    auto f = SplitIpAddress(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(JoinIpAddress(f), QStringLiteral("10.1.2.3"));
    f = SplitIpAddress(QStringLiteral("myhost"));
    EXPECT_TRUE(f[0].isEmpty() && f[1].isEmpty() && f[2].isEmpty());
    EXPECT_EQ(f[3], QStringLiteral("myhost"));
}

// A choice that would open the connection afresh changes it: on RS-232 another port, and also another
// speed or handshake on the same port (Close opens the port again with them).
TEST(InterEntries, WhatChangesTheConnection)
{
    ConnectionInUse serial;
    serial.type = InterfaceRs232;
    serial.commPort = 2;
    serial.baudIndex = 3;
    serial.handshake = 1;
    InterChoice same;
    same.type = InterfaceRs232;
    same.comPort = QStringLiteral("2");
    same.baudIndex = 3;
    same.handshake = 1;
    struct Case {
        const char* name;
        void (*change)(InterChoice&);
        bool changes;
    };
    const Case cases[] = {
        {"the same port, speed and handshake", [](InterChoice&) {}, false},
        {"another port", [](InterChoice& c) { c.comPort = QStringLiteral("3"); }, true},
        {"another speed", [](InterChoice& c) { c.baudIndex = 4; }, true},
        {"another handshake", [](InterChoice& c) { c.handshake = 0; }, true},
        {"a port that is no number", [](InterChoice& c) { c.comPort = QStringLiteral("2x"); }, true},
        {"LAN", [](InterChoice& c) { c.type = InterfaceLan; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterChoice choice = same;
        c.change(choice);
        EXPECT_EQ(ChangesConnection(choice, serial), c.changes);
    }
}

TEST(InterTerminal, KeywordRules)
{
    EXPECT_EQ(TerminalCommand(1, QStringLiteral("meas:volt?"), false), QStringLiteral("meas:volt?;*wai"));
    EXPECT_EQ(TerminalCommand(1, QStringLiteral("fetc:curr?"), false), QStringLiteral("fetc:curr?;*wai"));
    EXPECT_EQ(TerminalCommand(2, QStringLiteral("meas:volt?"), false), QStringLiteral("meas:volt?;*WAI "));
    EXPECT_EQ(TerminalCommand(2, QStringLiteral("fetc:volt?"), false), QStringLiteral("fetc:volt? "));
    EXPECT_EQ(TerminalCommand(3, QStringLiteral("meas:volt?"), false), QStringLiteral("meas:volt?;*WAI"));
    EXPECT_EQ(TerminalCommand(4, QStringLiteral("meas:volt?"), false), QStringLiteral("meas:volt?"));
    EXPECT_EQ(TerminalCommand(1, QStringLiteral("meas:volt?"), true), QStringLiteral("meas:volt?"));
    EXPECT_EQ(TerminalSettleMs(1, QStringLiteral("volt:rang 300")), 2500);
    EXPECT_EQ(TerminalSettleMs(4, QStringLiteral("trac:del 1")), 2200);
    EXPECT_EQ(TerminalSettleMs(0, QStringLiteral("volt:rang 300")), 0);
    EXPECT_EQ(TerminalSerialTimeoutMs(QStringLiteral("*tst?")), 10000);
    EXPECT_EQ(TerminalSerialTimeoutMs(QStringLiteral("*idn?")), 3000);
}

using InterRig = SetupRig;

namespace {
// A program as at start, with quick exchanges and a new-syntax source; every serial port names no device.
void FreshProgram()
{
    ResetProgramState();
    gCmdDelay = 1;
    gLanRecDelay = 1;
    gLanTimeout = 1000;
    gFirmwareRevNum = 4.4f;
    for (int p = 1; p <= kMaxComPort; ++p) MapSerialPort(p, QStringLiteral("/nonexistent/tty%1").arg(p));
}

// `link`'s source at bus address 4 of board 0 over the NI-488.2 stand-in, the interface in use.
void UseNiStandIn(FakeLink& link)
{
    LoadGpibStandIn(link, 4);
    gInterfaceType = InterfaceNiGpib;
    gGpibBoard = 0;
    gSourceAddress = 4;
    ibtmo(0, Gpib::T1s);
}

// The Interface window's LAN choice of `link`'s source, with the model its verification found.
InterChoice LanChoiceOf(FakeLink& link, int model)
{
    InterChoice c;
    c.type = 4;
    c.lanAddress = QStringLiteral("127.0.0.1");
    c.ipPort = QString::number(link.TcpPort());
    c.foundModel = model;
    return c;
}
} // namespace

TEST_F(InterRig, LanCloseQueriesInOrderAndIgnoresOddPhaseLimit)
{
    FakeProfile profile;
    QStringList opts = profile.options.split(QLatin1Char(','));
    opts[18] = QStringLiteral("1");   // SNK
    opts[20] = QStringLiteral("1");   // SNKDC
    profile.options = opts.join(QLatin1Char(','));
    FakeSource& src = Connect(5, 4.4f, profile);
    src.SetValue(QStringLiteral("LIM:PHAS"), QStringLiteral("abc"));
    gDialogResult = 0;
    const CloseResult r = ApplyInterfaceChoice(LanChoiceOf(*link, 7));
    EXPECT_EQ(r.outcome, CloseOutcome::Closed) << r.message.toStdString();
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_EQ(gModelIndex, 7);
    EXPECT_TRUE(gAcRegenAvail);
    EXPECT_TRUE(gDcRegenAvail);
    const QStringList t = Traffic(4);
    const qsizetype lim = t.indexOf(QStringLiteral("lim:volt?"));
    ASSERT_GE(lim, 0) << t.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(t.size(), lim + 4);
    EXPECT_EQ(t.mid(lim, 4), (QStringList{QStringLiteral("lim:volt?"), QStringLiteral("Lim:Phase?"),
                                           QStringLiteral("*opt?"), QStringLiteral("*opt?")}));
}

// Close on a connection that owes replies the way back cannot bring in (a source without "*ESE"): the healthy
// connection is kept, what it owed is forgotten, and the read-back the Close makes reads its own replies.
TEST_F(InterRig, LanCloseStartsALinkThatOwesRepliesAfresh)
{
    Clock::SetSpeed(20);
    FakeSource& src = Connect(5, 4.4f);
    gLanTimeout = 2000;
    FakeFaults never;
    never.unansweredAt = QStringLiteral("fetc:curr:ac?");
    never.noEse = true;
    src.SetFaults(never);
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2), QString());
    LinkLoss loss;
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*opt?"), 2, &loss), QString());
    EXPECT_EQ(loss.kind, LinkLoss::Kind::OutOfStep);
    ASSERT_GT(OwedReplies(), 0);
    src.ClearLog();
    const CloseResult r = ApplyInterfaceChoice(LanChoiceOf(*link, 5));
    EXPECT_EQ(r.outcome, CloseOutcome::Closed) << r.message.toStdString();
    EXPECT_EQ(OwedReplies(), 0);
    const QStringList t = Traffic();
    EXPECT_TRUE(t.contains(QStringLiteral("*opt?"))) << t.join(QLatin1Char('|')).toStdString();
    src.SetValue(QStringLiteral("voltAc"), QStringLiteral("230.1"));
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:volt:ac?"), 2), QStringLiteral("230.1"));
}

TEST_F(InterRig, LanCloseWithoutAnswerAddsTenStatusLines)
{
    Clock::SetSpeed(200);
    InterChoice c;
    c.type = 4;
    c.lanAddress = QStringLiteral("127.0.0.1");
    c.ipPort = QStringLiteral("1");   // nothing listens there
    gDialogResult = 0;
    QStringList lines;
    const CloseResult r = ApplyInterfaceChoice(c, [&](const QString& s) { lines << s; });
    EXPECT_EQ(r.outcome, CloseOutcome::NotConnected);
    EXPECT_TRUE(r.message.endsWith(QStringLiteral("Interface will be set to No Connection.")));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1 sec - ")));
    EXPECT_TRUE(lines[9].startsWith(QStringLiteral("10 sec - ")));
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_FALSE(gLanConnected);
}

TEST_F(InterRig, LanCloseRefusesAPortOutsideItsRangeAndChangesNothing)
{
    for (const char* port : {"0", "-1", "70000", "5025.7"}) {
        SCOPED_TRACE(port);
        gInterfaceType = InterfaceSimulation;
        gIpAddress = QStringLiteral("10.0.0.9");
        gSocketPort = 5025;
        gDialogResult = 0;
        InterChoice c;
        c.type = InterfaceLan;
        c.lanAddress = QStringLiteral("127.0.0.1");
        c.ipPort = QLatin1String(port);
        const CloseResult r = ApplyInterfaceChoice(c);
        EXPECT_EQ(r.outcome, CloseOutcome::EntryRefused);
        EXPECT_EQ(r.message, IpPortRefusal(QLatin1String(port)));
        EXPECT_EQ(gInterfaceType, InterfaceSimulation);
        EXPECT_EQ(gIpAddress, QStringLiteral("10.0.0.9"));
        EXPECT_EQ(gSocketPort, 5025);
        EXPECT_EQ(gDialogResult, 0);

        // The terminal sends nothing and says why.
        TerminalRequest t;
        t.type = InterfaceLan;
        t.command = QStringLiteral("*IDN?");
        t.choice = c;
        t.choice.boxAddress = QStringLiteral("127.0.0.1");
        QStringList receive;
        TerminalExchange(t, {[&](const QString& text) { receive << text; }, {}, {}});
        EXPECT_EQ(receive, QStringList{IpPortRefusal(QLatin1String(port))});
        EXPECT_EQ(gInterfaceType, InterfaceSimulation);
    }
}

TEST_F(InterRig, SimulationCloseSendsNothing)
{
    gInterfaceType = 4;
    gModelIndex = 3;
    InterChoice c;
    c.type = 0;
    c.foundModel = 3;
    EXPECT_EQ(ApplyInterfaceChoice(c).outcome, CloseOutcome::Closed);
    EXPECT_EQ(gInterfaceType, 0);
    EXPECT_EQ(gModelIndex, 3);
    EXPECT_EQ(gDialogResult, 1);
}

TEST_F(InterRig, GpibScanFindsIdentitiesAndReportsNone)
{
    link = std::make_unique<FakeLink>();
    FakeProfile zt;
    zt.identity = QStringLiteral("KORVANTH,ZT1500,1,REV 4.40");
    FakeSource unit(zt);
    link->UseNiGpib(9);
    link->AttachUnit(4, &unit);
    bool abort = false;
    QList<int> tried;
    EXPECT_EQ(ScanGpibAddresses(0, abort, [&](int a) { tried << a; }), QStringLiteral("4"));
    EXPECT_EQ(tried.last(), 4);

    SetGpibBackend(nullptr);
    FakeGpibBackend empty;
    SetGpibBackend(&empty);
    EXPECT_EQ(ScanGpibAddresses(0, abort), QStringLiteral("0"));
    abort = true;
    EXPECT_EQ(ScanGpibAddresses(0, abort), QStringLiteral("0"));   // Cancel ends it at the first address
    SetGpibBackend(nullptr);
}

TEST_F(InterRig, SerialScanFindsHvtAtItsPortAndPassesOthers)
{
    Clock::SetSpeed(5);   // the 1 s wait for the first byte keeps room for the pseudo-terminal on a busy machine
    FakeProfile hvt;
    hvt.identity = QStringLiteral("KORVANTH,HVT-3000,1,REV 4.40");
    link = std::make_unique<FakeLink>(hvt);
    ASSERT_TRUE(link->UseSerial(5));
    // The other ports map to devices that do not exist.
    for (int p = 1; p <= 32; ++p)
        if (p != 5) MapSerialPort(p, QStringLiteral("/nonexistent/tty%1").arg(p));
    gInterfaceType = 0;
    bool abort = false;
    EXPECT_EQ(ScanSerialPorts(0, abort), QStringLiteral("5"));

    // A "KQ" identity is not taken by the serial scan.
    link->Source().SetProfile(FakeProfile{});
    EXPECT_EQ(ScanSerialPorts(0, abort), QStringLiteral("1"));
}

TEST_F(InterRig, SilentSerialPortCostsOneTry)
{
    Clock::SetSpeed(10);   // the port's own open and close stay small on the clock, also on a busy machine
    link = std::make_unique<FakeLink>();
    ASSERT_TRUE(link->UseSerial(5));
    FakeFaults f;
    f.silent = true;
    link->Source().SetFaults(f);
    for (int p = 1; p <= 32; ++p)
        if (p != 5) MapSerialPort(p, QStringLiteral("/nonexistent/tty%1").arg(p));
    bool abort = false;
    qint64 start = 0, spent = 0;
    EXPECT_EQ(ScanSerialPorts(0, abort,
                              [&](int p) {
                                  if (p == 5) start = Clock::NowMs();
                                  if (p == 6) spent = Clock::NowMs() - start;
                              }),
              QStringLiteral("1"));
    EXPECT_GE(spent, 1150);
    EXPECT_LT(spent, 1200 + ScaledMs(1300));   // the identification try (1.2 s) and the port's own open and close
}

TEST_F(InterRig, TerminalHoldsTheExchangeAgainstATimerQuery)
{
    FakeSource& src = Connect(5, 4.4f);
    gInterfaceType = 4;
    TerminalRequest r;
    r.type = 4;
    r.command = QStringLiteral("*IDN?");
    r.choice.boxAddress = QStringLiteral("127.0.0.1");
    r.choice.ipPort = QString::number(link->TcpPort());
    // Another exchange (a window's timer) asks while the terminal holds the line: it gets the empty reply.
    QString timerReply = QStringLiteral("unset");
    QString shown;
    TerminalCallbacks cb;
    cb.setReceive = [&](const QString& s) { shown = s; };
    cb.appendReceive = [&](const QString& s) {
        shown += s;
        timerReply = QueryCommand(0, QStringLiteral("volt?"), 1);
    };
    TerminalExchange(r, cb);
    EXPECT_TRUE(timerReply.isEmpty());
    EXPECT_TRUE(shown.contains(QStringLiteral("KQ3000iX"))) << shown.toStdString();
    EXPECT_FALSE(src.Lines().contains(QStringLiteral("volt?")));
}

TEST_F(InterRig, TerminalShowsQueueErrorAndWaitsOnRange)
{
    FakeSource& src = Connect(5, 4.4f);
    src.SetLenient(true);
    FakeFaults f;
    f.errorAfter = QStringLiteral("volt:rang");
    src.SetFaults(f);
    TerminalRequest r;
    r.type = 4;
    r.command = QStringLiteral("volt:rang 300");
    r.choice.boxAddress = QStringLiteral("127.0.0.1");
    r.choice.ipPort = QString::number(link->TcpPort());
    QString shown;
    TerminalCallbacks cb;
    cb.setReceive = [&](const QString& s) { shown = s; };
    const qint64 start = Clock::NowMs();
    TerminalExchange(r, cb);
    EXPECT_GE(Clock::NowMs() - start, 2200);
    EXPECT_TRUE(shown.contains(QStringLiteral("Data out of range"))) << shown.toStdString();
}

TEST_F(InterRig, TerminalSiclClosesItsPreviousSession)
{
    link = std::make_unique<FakeLink>();
    link->UseSicl(3);
    TerminalRequest r;
    r.type = 3;
    r.command = QStringLiteral("*IDN?");
    r.choice.address = 3;
    r.choice.boardId = QStringLiteral("gpib0");
    QString shown;
    TerminalCallbacks cb;
    cb.setReceive = [&](const QString& s) { shown = s; };
    TerminalExchange(r, cb);
    EXPECT_TRUE(shown.contains(QStringLiteral("KQ3000iX"))) << shown.toStdString();
    const int first = gSiclSession;
    TerminalExchange(r, cb);
    EXPECT_TRUE(link->Gpib().CallNames().contains(QStringLiteral("iclose")));
    bool closedFirst = false;
    for (const FakeGpibCall& c : link->Gpib().Calls())
        if (c.name == QLatin1String("iclose") && c.board == first) closedFirst = true;
    EXPECT_TRUE(closedFirst);
}

// The terminal's exchange is a step of the exchange like any other: a reply the program still owes is
// dropped before the terminal writes (never shown as its answer), and the terminal's own reply, when it
// comes too late, is owed and never taken for the next query's answer. Over a serial line and both GPIB
// libraries; on a bus a read that fails ends the exchange without the error read, so there only the
// terminal's note of what it owes keeps its late reply from the next query.
TEST_F(InterRig, TheTerminalNeitherShowsAnOwedReplyNorLetsItsLateReplyAnswerTheNextQuery)
{
    enum class Wire { Serial, NiGpib, Sicl };
    for (const Wire wire : {Wire::Serial, Wire::NiGpib, Wire::Sicl}) {
        SCOPED_TRACE(wire == Wire::Serial ? "serial" : wire == Wire::NiGpib ? "NI-488.2" : "SICL");
        ResetProgramState();
        gCmdDelay = 1;
        gFirmwareRevNum = 4.4f;
        link = std::make_unique<FakeLink>();
        FakeSource& src = link->Source();
        src.SetLenient(true);
        src.SetValue(QStringLiteral("voltAc"), QStringLiteral("230.1"));
        src.SetValue(QStringLiteral("currAc"), QStringLiteral("5.5"));
        src.Register(QStringLiteral("VOLTage?"), [](FakeSource& s, const ScpiCommand&) { s.Reply(QStringLiteral("77.7")); });
        TerminalRequest r;
        if (wire == Wire::Serial) {
            ASSERT_TRUE(link->UseSerial(2));
            r.type = InterfaceRs232;
            r.choice.comPort = QStringLiteral("2");
        } else if (wire == Wire::NiGpib) {
            UseNiStandIn(*link);
            r.type = InterfaceNiGpib;
            r.choice.address = 4;
        } else {
            link->UseSicl(3);
            gSiclAddress = QStringLiteral("gpib0,3");   // as the identification leaves it
            r.type = InterfaceSiclGpib;
            r.choice.address = 3;
            r.choice.boardId = QStringLiteral("gpib0");
        }
        QString shown;
        QString busError;
        TerminalCallbacks cb;
        cb.setReceive = [&](const QString& s) { shown = s; };
        cb.gpibError = [&](const QString& s) { busError = s; };

        // The program's query answered late (on SICL past the session's 10 s and the read's retry): owed when
        // the terminal asks for the identity.
        FakeFaults late;
        late.lateAt = QStringLiteral("fetc:volt:ac?");
        late.lateAtMs = wire == Wire::Sicl ? 25000 : 3000;
        late.lateRepeat = 1;
        src.SetFaults(late);
        EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), 2).Taken());
        r.command = QStringLiteral("*IDN?");
        TerminalExchange(r, cb);
        EXPECT_TRUE(shown.contains(QStringLiteral("KQ3000iX")) ||
                    (shown.startsWith(QStringLiteral("Source lost: ")) && shown.contains(QStringLiteral("\"Verify Connection...\""))))
            << shown.toStdString();

        // The terminal's own query answered late: past the serial line's first-byte wait of 3 s and its
        // error read; on a bus, after the read has failed (1 s on the NI board, the SICL session's 10 s and
        // its retry) and while the next query reads.
        late.lateAt = QStringLiteral("volt?");
        late.lateAtMs = wire == Wire::Serial ? 5000 : wire == Wire::NiGpib ? 1800 : 25000;
        src.SetFaults(late);
        r.command = QStringLiteral("volt?");
        shown.clear();
        TerminalExchange(r, cb);
        EXPECT_NE(shown, QStringLiteral("77.7"));
        if (wire == Wire::NiGpib) { EXPECT_EQ(busError, QStringLiteral("Error getting reading. ")); }
        if (wire == Wire::Sicl) { EXPECT_EQ(shown, QStringLiteral("Trapped error 132\nInterface will be set to No Connection.")); }
        const SourceReading after = QueryReading(0, QStringLiteral("fetc:curr:ac?"), 2);
        src.SetFaults({});
        if (after.Taken()) {
            EXPECT_EQ(*after.Value(), 5.5f);
        }
        const SourceReading next = QueryReading(0, QStringLiteral("fetc:curr:ac?"), 2);
        ASSERT_TRUE(next.Taken()) << next.Cause().toStdString();
        EXPECT_EQ(*next.Value(), 5.5f);
        ResetInterfaceObjects();
        UnloadGpibStandIn();
        link.reset();
    }
}

// Every loss the terminal meets names the way back ("Verify Connection...") and the operator's own query,
// never the program's check of the link: a query not sent on a link out of step (over LAN and a serial
// line), and a query left without a reply or on a connection the source closed (LAN). Nothing more is asked
// on the lost link (no error read).
TEST_F(InterRig, EveryLossOfTheTerminalNamesTheWayBackAndTheOperatorsQuery)
{
    enum class Loss { OutOfStepLan, OutOfStepSerial, SilentLan };
    for (const Loss loss : {Loss::OutOfStepLan, Loss::OutOfStepSerial, Loss::SilentLan}) {
        SCOPED_TRACE(int(loss));
        FreshProgram();
        link = std::make_unique<FakeLink>();
        FakeSource& src = link->Source();
        src.SetLenient(true);
        TerminalRequest r;
        if (loss == Loss::OutOfStepSerial) {
            ASSERT_TRUE(link->UseSerial(2));
            r.type = InterfaceRs232;
            r.choice.comPort = QStringLiteral("2");
        } else {
            ASSERT_TRUE(link->UseLan());
            r = {};
            r.type = InterfaceLan;
            r.choice.boxAddress = QStringLiteral("127.0.0.1");
            r.choice.ipPort = QString::number(link->TcpPort());
        }
        FakeFaults faults;
        if (loss == Loss::SilentLan) {
            faults.unansweredAt = QStringLiteral("freq?");
        } else {
            // A source that knows no "*ESE" never answers the check, and one reply came late: out of step.
            faults.noEse = true;
            faults.lateAt = QStringLiteral("fetc:volt:ac?");
            faults.lateAtMs = 3000;
            faults.lateRepeat = 1;
        }
        src.SetFaults(faults);
        if (loss != Loss::SilentLan) { EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), 2).Taken()); }
        link->WaitForWritten();
        src.ClearLog();
        QString shown;
        r.command = QStringLiteral("freq?");
        TerminalExchange(r, {[&](const QString& s) { shown = s; }, [&](const QString& s) { shown += s; }, {}});
        const QString wayBack = QStringLiteral(". ") + QLatin1String(kWayBackText);
        EXPECT_TRUE(shown.endsWith(wayBack)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("*ESE"), Qt::CaseInsensitive)) << shown.toStdString();
        if (loss == Loss::SilentLan) {
            EXPECT_EQ(shown, QStringLiteral("Source lost: no reply from the source to \"freq?\"") + wayBack);
        } else {
            // The late reply came (dropped on the way back): only the program's check of the link is unanswered.
            EXPECT_EQ(shown, QStringLiteral("Source lost: \"freq?\" not sent: the source has not answered the program's check "
                                            "of the link") + wayBack);
        }
        link->WaitForWritten();
        for (const QString& line : src.Lines()) {
            EXPECT_NE(line.trimmed().toLower(), QStringLiteral("*esr?"));
            if (loss != Loss::SilentLan) { EXPECT_NE(line.trimmed().toLower(), QStringLiteral("freq?")); }
        }
        ResetInterfaceObjects();
        link.reset();
    }
    // The program's check of the link is named as such.
    EXPECT_EQ(TerminalLossText(LinkLoss::OutOfStep(QStringLiteral("volt?"), QString())),
              QStringLiteral("Source lost: \"volt?\" not sent: the source has not answered the program's check of the link. ") +
                  QLatin1String(kWayBackText));
}

// The terminal on every wire: on a link in step "VOLT 999" writes exactly the typed line and the error read, and
// shows the refusal. Refused again with its "*esr?" answered late, the loss names the program's check of the
// link and the way back; the next line ("outp on") goes out only once the link is back in step, shows no error
// of the earlier one, and the entry is named in the status bar as "volt 999"'s.
TEST_F(InterRig, TheTerminalsLaterCommandShowsNoErrorOfAnEarlierOne)
{
    enum class Wire { Lan, Serial, NiGpib, Sicl };
    for (const Wire wire : {Wire::Lan, Wire::Serial, Wire::NiGpib, Wire::Sicl}) {
        SCOPED_TRACE(int(wire));
        FreshProgram();
        Clock::SetSpeed(5);
        link = std::make_unique<FakeLink>();
        FakeSource& src = link->Source();
        src.SetLenient(true);
        TerminalRequest r;
        switch (wire) {
        case Wire::Lan:
            ASSERT_TRUE(link->UseLan());
            r.type = InterfaceLan;
            r.choice.boxAddress = QStringLiteral("127.0.0.1");
            r.choice.ipPort = QString::number(link->TcpPort());
            gLanTimeout = 3000;
            break;
        case Wire::Serial:
            ASSERT_TRUE(link->UseSerial(2));
            r.type = InterfaceRs232;
            r.choice.comPort = QStringLiteral("2");
            break;
        case Wire::NiGpib:
            UseNiStandIn(*link);
            r.type = InterfaceNiGpib;
            r.choice.address = 4;
            break;
        case Wire::Sicl:
            link->UseSicl(3);
            gSiclAddress = QStringLiteral("gpib0,3");
            r.type = InterfaceSiclGpib;
            r.choice.address = 3;
            r.choice.boardId = QStringLiteral("gpib0");
            break;
        }
        QString shown;
        TerminalCallbacks cb;
        cb.setReceive = [&](const QString& s) { shown = s; };
        cb.appendReceive = [&](const QString& s) { shown += s; };
        const QString entry = QStringLiteral("-222,\"Data out of range\"");

        // In step: the typed line and the error read, nothing more.
        FakeFaults refuse;
        refuse.ieee4882 = true;
        refuse.refuseAt = QStringLiteral("volt 999");
        refuse.refuseRepeat = 1;
        src.SetFaults(refuse);
        src.ClearLog();
        r.command = QStringLiteral("VOLT 999");
        TerminalExchange(r, cb);
        EXPECT_EQ(shown, entry + QStringLiteral("\r\n"));
        link->WaitForWritten();
        QStringList lines;
        for (const QString& l : src.Lines()) lines << l.trimmed();
        EXPECT_EQ(lines, (QStringList{"VOLT 999", "*esr?", "SYST:ERR?", "SYST:ERR?"}));

        // Refused with its check answered late: the loss, in the operator's words.
        FakeFaults late = refuse;
        late.lateAt = QStringLiteral("*esr?");
        late.lateAtMs = wire == Wire::Sicl ? 25000 : 4500;   // SICL: past the session's 10 s and the read's retry
        late.lateRepeat = 1;
        src.SetFaults(late);
        host().SetStatusText(1, QString());
        r.command = QStringLiteral("volt 999");
        TerminalExchange(r, cb);
        // The check is named by the command it checked (a bus names its own failure too), never as a query.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Source lost: the source did not answer the program's check after \"volt 999\""))
                    && shown.endsWith(QLatin1String(kWayBackText)))
            << shown.toStdString();

        // The next command: the link back in step first, its own check clear.
        FakeFaults rules;
        rules.ieee4882 = true;
        src.SetFaults(rules);
        r.command = QStringLiteral("outp on");
        shown = QStringLiteral("(unchanged)");
        TerminalExchange(r, cb);
        EXPECT_FALSE(shown.contains(QStringLiteral("-222"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("ERROR"))) << shown.toStdString();
        EXPECT_EQ(host().StatusText(1), QStringLiteral("The source's error queue held, for \"volt 999\": ") + entry)
            << shown.toStdString() << " | " << src.Lines().join('|').toStdString();
        EXPECT_EQ(OwedReplies(), 0);
        EXPECT_TRUE(src.ErrorQueue().isEmpty()) << src.ErrorQueue().join('|').toStdString();
        ResetInterfaceObjects();
        UnloadGpibStandIn();
        link.reset();
        Clock::SetSpeed(1);
    }
}

// The serial terminal's query answered too late: its own text stays ("Timeout Occurred on RS232C Port. ..."),
// with no error read after it; a command typed while the reply is still owed is not written, and the window
// names the operator's query and the way back, never "*esr?".
TEST_F(InterRig, TheSerialTerminalWritesNoCommandOnALinkOutOfStep)
{
    FreshProgram();
    Clock::SetSpeed(5);
    link = std::make_unique<FakeLink>();
    FakeSource& src = link->Source();
    src.SetLenient(true);
    ASSERT_TRUE(link->UseSerial(2));
    TerminalRequest r;
    r.type = InterfaceRs232;
    r.choice.comPort = QStringLiteral("2");
    QString shown;
    TerminalCallbacks cb;
    cb.setReceive = [&](const QString& s) { shown = s; };
    FakeFaults late;
    late.lateAt = QStringLiteral("outp?");
    late.lateAtMs = 30000;
    late.lateRepeat = 1;
    src.SetFaults(late);
    src.ClearLog();
    r.command = QStringLiteral("outp?");
    TerminalExchange(r, cb);
    EXPECT_EQ(shown, QStringLiteral("Timeout Occurred on RS232C Port. Check AC\nSource for proper RS232C interface settings!\n"
                                    "You could also be using an incorrect cable."));
    r.command = QStringLiteral("outp on");
    TerminalExchange(r, cb);
    EXPECT_EQ(shown, QStringLiteral("Source lost: \"outp on\" not sent: the source has not answered \"outp?\". ") +
                         QLatin1String(kWayBackText));
    link->WaitForWritten();
    for (const QString& line : src.Lines()) {
        EXPECT_NE(line.trimmed().toLower(), QStringLiteral("*esr?"));
        EXPECT_NE(line.trimmed().toLower(), QStringLiteral("outp on"));
    }
    ResetInterfaceObjects();
    link.reset();
    Clock::SetSpeed(1);
}

// What of a flood waits for a step before it begins (FakeLink::WaitForProgramToHold).
constexpr qint64 kFloodHeadBytes = 1024;

// The identification starts from a quiet line: after a source sent some 12 MB of whole lines nobody asked
// for and stopped (over LAN; 2 MB over a serial line), "Verify Connection..." finds the source at the first
// click, the windows answering meanwhile, and the bus monitor shows one line for what was dropped.
TEST_F(InterRig, AVerifyAfterAFloodOfWholeLinesFindsTheSourceAtTheFirstClick)
{
    for (const int type : {int(InterfaceLan), int(InterfaceRs232)}) {
        SCOPED_TRACE(type);
        FreshProgram();
        Clock::SetSpeed(2);
        link = std::make_unique<FakeLink>();
        if (type == InterfaceLan) ASSERT_TRUE(link->UseLan());
        else ASSERT_TRUE(link->UseSerial(2));
        gLogResponses = true;
        BusMonitor::Instance().Reset();
        const int lines = type == InterfaceLan ? 3000000 : 500000;
        link->Source().Emit(QByteArray("7.7\n").repeated(lines));
        // The flood has reached the program's end of the line before the click: its first kilobyte, which a
        // terminal's queue holds with the port still closed.
        ASSERT_TRUE(link->WaitForProgramToHold(kFloodHeadBytes));
        // The event loop's longest pause while the identification runs.
        QElapsedTimer sinceTick;
        qint64 longestPause = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestPause = std::max(longestPause, sinceTick.restart());
        });
        sinceTick.start();
        tick.start(10);
        QString message = QStringLiteral("127.0.0.1");
        const int model = OpenAndIdentify(type, type == InterfaceLan ? link->TcpPort() : 2, 0, message);
        tick.stop();
        EXPECT_GE(model, 0) << message.toStdString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Found:"))) << message.toStdString();
        EXPECT_LT(longestPause, ScaledMs(500));
        QStringList dropped;
        for (const QString& l : BusMonitor::Instance().Lines())
            if (l.startsWith(QStringLiteral("<-- reply nobody asked for, dropped: 7.7\\n7.7\\n"))) dropped << l;
        ASSERT_FALSE(dropped.isEmpty());
        EXPECT_TRUE(dropped.first().endsWith(QStringLiteral(" bytes)"))) << dropped.first().toStdString();
        ResetInterfaceObjects();
        link.reset();
        gLogResponses = false;
    }
}

// A source that never stops sending, a line now and then, is not asked: the identification's drain gives
// the line up once its time-out has passed (the few bytes that came earn next to nothing more), says that no
// source answered, and never writes "*IDN?" into what the source sends.
TEST_F(InterRig, AVerifyOnALineThatOnlyTricklesGivesUpAtTheDrainsTimeOut)
{
    FreshProgram();
    Clock::SetSpeed(5);
    link = std::make_unique<FakeLink>();
    ASSERT_TRUE(link->UseLan());
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { link->Source().Emit(QByteArrayLiteral("7.7\n")); });
    trickle.start(int(Clock::ToRealMs(100)));
    link->Source().ClearLog();
    QString message = QStringLiteral("127.0.0.1");
    const qint64 start = Clock::NowMs();
    const int model = OpenAndIdentify(InterfaceLan, link->TcpPort(), 0, message);
    const qint64 spent = Clock::NowMs() - start;
    trickle.stop();
    EXPECT_LT(model, 0);
    EXPECT_TRUE(message.startsWith(QStringLiteral("No response to *IDN? query on the selected port."))) << message.toStdString();
    EXPECT_GE(spent, kIdentifyDrainMs);
    EXPECT_LT(spent, 2 * kIdentifyDrainMs);
    ASSERT_TRUE(link->WaitForWritten());
    for (const QString& line : link->Source().Lines()) EXPECT_NE(line.trimmed().toLower(), QStringLiteral("*idn?"));
    ResetInterfaceObjects();
    link.reset();
    Clock::SetSpeed(1);
}

// The SICL link is the address it talks to: a session number the library gives again for another address
// reaches that address, and a new session to an address is that address's link.
TEST_F(InterRig, TheSiclLinkIsKeyedByItsAddress)
{
    const auto SourceLinkName = [] { return SourceTransport()->LinkName(); };
    gInterfaceType = InterfaceSiclGpib;
    gSiclSession = 7;
    gSiclAddress = QStringLiteral("gpib0,3");
    const QString first = SourceLinkName();
    gSiclAddress = QStringLiteral("gpib0,5");
    const QString second = SourceLinkName();
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.contains(QStringLiteral("gpib0,5"))) << second.toStdString();
    gSiclSession = 8;
    EXPECT_EQ(SourceLinkName(), second);
}

namespace {
// What the Interface window can ask of the wire, each asked once: the two scans, the Close step's connect
// (LAN to `lanPort`) and its change to another interface (RS-232), the terminal on `type` and the
// identification on `type` (the bus address 4, or `lanPort`). Returns what each said.
QStringList AskEveryWayOntoTheWire(int type, int lanPort)
{
    QStringList said;
    bool abort = false;
    QString refused;
    const QString address = ScanGpibAddresses(0, abort, {}, &refused);
    said << (address.isEmpty() ? refused : QStringLiteral("GPIB scan found ") + address);
    refused.clear();
    const QString port = ScanSerialPorts(0, abort, {}, &refused);
    said << (port.isEmpty() ? refused : QStringLiteral("serial scan found ") + port);
    InterChoice lan;
    lan.type = InterfaceLan;
    lan.lanAddress = QStringLiteral("127.0.0.1");
    lan.ipPort = QString::number(lanPort);
    said << ApplyInterfaceChoice(lan).message;
    InterChoice serial;
    serial.type = InterfaceRs232;
    serial.comPort = QStringLiteral("7");
    said << ApplyInterfaceChoice(serial).message;
    TerminalRequest terminal;
    terminal.type = type;
    terminal.command = QStringLiteral("*IDN?");
    terminal.choice = lan;
    terminal.choice.boxAddress = QStringLiteral("127.0.0.1");
    terminal.choice.address = 4;
    QString shown;
    TerminalExchange(terminal, {[&](const QString& text) { shown = text; }, [&](const QString& text) { shown += text; }, {}});
    said << shown;
    QString message = QStringLiteral("127.0.0.1");
    OpenAndIdentify(type, type == InterfaceLan ? lanPort : 4, 0, message);
    said << message;
    return said;
}

void ExpectEachSaysWhy(const QStringList& said, const QString& why)
{
    ASSERT_EQ(said.size(), 6);
    const QStringList leads = {QStringLiteral("The scan was not started: "), QStringLiteral("The scan was not started: "),
                               QStringLiteral("The interface was not changed: "), QStringLiteral("The interface was not changed: "),
                               QStringLiteral("Not sent: "), QStringLiteral("The source was not identified: ")};
    for (qsizetype i = 0; i < said.size(); ++i) EXPECT_EQ(said[i], leads[i] + why + QLatin1Char('.'));
}
} // namespace

// The Interface window is modal: opened from the menu inside a checked send's pacing wait, everything it
// does runs inside that step. Its scans, connect, change of interface, terminal and identification write
// nothing there and say why, and the send's own refusal (-222) is still its result: nothing came between the
// command and its error check. Over the NI-488.2 library (the bus scan would have written "*idn?" and
// "*cls" there) and LAN.
TEST_F(InterRig, TheWindowsTrafficInsideASendsPacingWaitWritesNothingAndTheSendKeepsItsRefusal)
{
    for (const int type : {int(InterfaceNiGpib), int(InterfaceLan)}) {
        SCOPED_TRACE(type);
        FreshProgram();
        link = std::make_unique<FakeLink>();
        FakeSource& src = link->Source();
        src.SetLenient(true);
        FakeFaults refusal;
        refusal.errorAfter = QStringLiteral("volt:rang");
        src.SetFaults(refusal);
        if (type == InterfaceNiGpib) {
            UseNiStandIn(*link);
        } else {
            ASSERT_TRUE(link->UseLan());
        }
        QStringList said;
        const InsidePacing sent = SendWithPacingVisit(*link, QStringLiteral("volt:rang 300"),
                                                      [&] { said = AskEveryWayOntoTheWire(type, link->TcpPort()); });
        EXPECT_TRUE(sent.ranInWait);
        ExpectEachSaysWhy(said, QString::fromLatin1(kConnectionBusyReason));
        EXPECT_TRUE(sent.checked);
        EXPECT_TRUE(sent.between.isEmpty()) << sent.between.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(sent.result.contains(QStringLiteral("Data out of range"))) << sent.result.toStdString();
        EXPECT_EQ(gInterfaceType, type);
        ResetInterfaceObjects();
        UnloadGpibStandIn();
        link.reset();
    }
}

// Between two steps of a run (a run window registered and going on) the window's traffic is refused naming
// the run, and the run's later steps reach the source it began on; the source the operator pointed the
// window at hears nothing. The run on the NI-488.2 library with a LAN source aside, and the other way round.
TEST_F(InterRig, BetweenTwoStepsOfARunTheWindowsTrafficWritesNothingAndTheRunKeepsItsSource)
{
    for (const int runType : {int(InterfaceNiGpib), int(InterfaceLan)}) {
        SCOPED_TRACE(runType);
        FreshProgram();
        link = std::make_unique<FakeLink>();
        FakeLink aside;
        if (runType == InterfaceNiGpib) {
            ASSERT_TRUE(aside.UseLan());
            UseNiStandIn(*link);
        } else {
            LoadGpibStandIn(aside, 4);
            ASSERT_TRUE(link->UseLan());
        }
        const int asideType = runType == InterfaceNiGpib ? InterfaceLan : InterfaceNiGpib;
        const int asidePort = runType == InterfaceNiGpib ? aside.TcpPort() : link->TcpPort();
        link->WaitForWritten();
        aside.WaitForWritten();
        link->Source().ClearLog();
        aside.Source().ClearLog();

        QWidget runWindow;
        runWindow.setWindowTitle(QStringLiteral("Transient List"));
        const RunRegistration run(&runWindow, RunKind::Run, [] { return true; }, [] {});
        EXPECT_EQ(SendCommand(0, QStringLiteral("volt 120")), QString());
        ExpectEachSaysWhy(AskEveryWayOntoTheWire(asideType, asidePort),
                          QString::fromLatin1(kConnectionBusyReason) + QStringLiteral(" (\"Transient List\" is running)"));
        EXPECT_EQ(gInterfaceType, runType);
        EXPECT_EQ(QueryCommand(0, QStringLiteral("volt?"), 2), QStringLiteral("120"));

        link->WaitForWritten();
        aside.WaitForWritten();
        EXPECT_EQ(Traffic(), (QStringList{QStringLiteral("volt 120"), QStringLiteral("volt?")}));
        EXPECT_TRUE(aside.Source().Lines().isEmpty()) << aside.Source().Lines().join(QLatin1Char('|')).toStdString();
        ResetInterfaceObjects();
        UnloadGpibStandIn();
        link.reset();
    }
}

// A line the source sent that nobody asked for (an answer to "*cls") is dropped before the serial scan's
// "*idn?" and shown in the bus monitor; the scan reads the identity.
TEST_F(InterRig, TheSerialScanShowsWhatItDropsInTheBusMonitor)
{
    Clock::SetSpeed(2);   // the stray line has 100 ms of the clock to come before the scan drops what waits
    FakeProfile hvt;
    hvt.identity = QStringLiteral("KORVANTH,HVT-3000,1,REV 4.40");
    link = std::make_unique<FakeLink>(hvt);
    ASSERT_TRUE(link->UseSerial(5));
    for (int p = 1; p <= kMaxComPort; ++p)
        if (p != 5) MapSerialPort(p, QStringLiteral("/nonexistent/tty%1").arg(p));
    auto answered = std::make_shared<std::atomic<bool>>(false);
    link->Source().Register(QStringLiteral("*CLS"), [answered](FakeSource& s, const ScpiCommand&) {
        if (!answered->exchange(true)) s.Reply(QStringLiteral("stray"));
    });
    gLogResponses = true;
    BusMonitor::Instance().Reset();
    bool abort = false;
    EXPECT_EQ(ScanSerialPorts(0, abort), QStringLiteral("5"));
    EXPECT_TRUE(BusMonitor::Instance().Lines().contains(QStringLiteral("<-- reply nobody asked for, dropped: stray\\n")))
        << BusMonitor::Instance().Lines().join(QLatin1Char('|')).toStdString();
}
