// Opening the interface and identifying the source: LAN, serial (pseudo-terminal), both GPIB layers.
#include "fakesource/fakelink.h"
#include "common/timescale.h"
#include "link/fakesourcetest.h"
#include "core/globals.h"
#include "core/host.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/owedreply.h"
#include "link/identify.h"
#include "link/idn.h"
#include "io/lantransport.h"
#include "io/serialtransport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kNoResponse = QStringLiteral("No response to *IDN? query on the selected port.") + kCrLf + kCrLf +
                            QStringLiteral("Program will default to simulation mode !");

QString Found(const QString& reply)
{
    return QStringLiteral("Found:") + kCrLf + reply + kCrLf + QStringLiteral("on selected port.");
}

enum class Wire { Lan, Serial, NiGpib, Sicl };

struct ReplyCase {
    const char* name;
    const char* identity;   // nullptr: the source is silent
    int code;
    const char* idnModel;
    const char* serial;     // gSerialNumber afterwards (preset "OLD")
    const char* message;    // nullptr: "Found:" with the reply; "" : the no-response text
};

const ReplyCase kReplies[] = {
    {"Maker", "KORVANTH,KQ45-3Ze,123,REV 4.40", 5, "KQ45-3Ze", "123", nullptr},
    {"Partner", "PELLIX,KLD5590-90-3ZE,77,REV 4.20", 6, "KLD5590-90-3ZE", "77", nullptr},
    {"UnlistedMaker", "KORVANTH,KQ99-9,5,REV 4.40", ModelGeneric, "KQ99-9", "5", nullptr},
    {"OtherMaker", "ACME,PS-1000,5,REV 1.0", ModelUnknown, "PS-1000", "5",
     "PS-1000 is not a supported AC Source.\r\n\r\nProgram will default to simulation mode !"},
    {"TwoFields", "KORVANTH,KQ45-3Ze", ModelUnknown, "KQ45-3Ze", "OLD", ""},
    {"Empty", "", ModelUnknown, "", "OLD", ""},
    {"Silent", nullptr, ModelUnknown, "", "OLD", ""},
};

struct IdentifyCase {
    Wire wire;
    ReplyCase reply;
};

std::string WireName(Wire w)
{
    switch (w) {
    case Wire::Lan: return "Lan";
    case Wire::Serial: return "Serial";
    case Wire::NiGpib: return "NiGpib";
    case Wire::Sicl: return "Sicl";
    }
    return "?";
}

void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << WireName(c.wire) << ' ' << c.reply.name; }

class Identify : public FakeSourceTest, public ::testing::WithParamInterface<IdentifyCase> {
protected:
    void SetUp() override
    {
        clockSpeed = 1;
        FakeSourceTest::SetUp();
        gLanTimeout = 1500;
        gSerialNumber = QStringLiteral("OLD");
    }
};

} // namespace

TEST_P(Identify, ReplyGivesCodeGlobalsAndMessage)
{
    const IdentifyCase& c = GetParam();
    FakeProfile profile;
    FakeFaults faults;
    if (c.reply.identity)
        profile.identity = QString::fromUtf8(c.reply.identity);
    else
        faults.silent = true;
    FakeLink link(profile);
    link.Source().SetFaults(faults);

    QString message;
    int16_t code = 0;
    switch (c.wire) {
    case Wire::Lan: {
        const quint16 port = link.Server().StartTcp();
        ASSERT_NE(port, 0);
        message = QStringLiteral("127.0.0.1");
        code = OpenAndIdentify(InterfaceLan, port, 0, message);
        EXPECT_TRUE(gLanConnected);
        EXPECT_EQ(Winsock1().State(), LanConnected);
        break;
    }
    case Wire::Serial:
        ASSERT_TRUE(link.UseSerial(2));
        code = OpenAndIdentify(InterfaceRs232, 2, 3, message);
        EXPECT_EQ(Comm1().Settings(), QStringLiteral("57600,n,8,1"));
        EXPECT_FALSE(Comm1().IsOpen());
        break;
    case Wire::NiGpib:
        link.UseNiGpib(5);
        code = OpenAndIdentify(InterfaceNiGpib, 5, 0, message);
        EXPECT_EQ(link.Gpib().TimeoutCode(0), 11);
        break;
    case Wire::Sicl:
        link.UseNiGpib(4);
        gSiclInterface = QStringLiteral("gpib1");
        code = OpenAndIdentify(InterfaceSiclGpib, 4, 0, message);
        EXPECT_EQ(gSiclAddress, QStringLiteral("gpib1,4"));
        break;
    }

    EXPECT_EQ(code, c.reply.code);
    EXPECT_EQ(gIdnModel, QString::fromUtf8(c.reply.idnModel));
    EXPECT_EQ(gSerialNumber, QString::fromUtf8(c.reply.serial));
    const QStringList lines = link.Source().Lines();
    const int idnQueries = lines.filter(QStringLiteral("IDN?"), Qt::CaseInsensitive).size();
    if (c.wire == Wire::Sicl && !c.reply.identity) {
        // A SICL read that times out raises: the trapped-error box, the message stays as it was.
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("Trapped error ")));
        EXPECT_TRUE(MsgBoxLog()[0].prompt.endsWith(QStringLiteral("\r\nInterface will be set to No Connection.")));
        EXPECT_EQ(message, QString());
        EXPECT_EQ(idnQueries, 1);
        return;
    }
    if (!c.reply.message)
        EXPECT_EQ(message, Found(QString::fromUtf8(c.reply.identity)));
    else if (*c.reply.message == '\0')
        EXPECT_EQ(message, kNoResponse);
    else
        EXPECT_EQ(message, QString::fromUtf8(c.reply.message));
    // Two fields only: the model field cannot be cut (trapped), the firmware number is cleared.
    const bool twoFields = QByteArray(c.reply.name) == "TwoFields";
    EXPECT_EQ(MsgBoxLog().size(), twoFields ? 1 : 0);
    if (twoFields) {
        EXPECT_EQ(gFirmwareRevNum, 0.0f);
    }
    // The identification query went out twice on every wire but a silent serial port.
    EXPECT_EQ(idnQueries, (c.wire == Wire::Serial && !c.reply.identity) ? 1 : 2) << lines.join(QLatin1Char('|')).toStdString();
}

namespace {

std::vector<IdentifyCase> AllCases()
{
    std::vector<IdentifyCase> v;
    for (Wire w : {Wire::Lan, Wire::Serial, Wire::NiGpib, Wire::Sicl})
        for (const ReplyCase& r : kReplies) v.push_back({w, r});
    return v;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Wires, Identify, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return WireName(info.param.wire) + info.param.reply.name;
});

namespace {

class IdentifyEdge : public FakeSourceTest {
protected:
    void SetUp() override
    {
        clockSpeed = 1;
        FakeSourceTest::SetUp();
        gLanTimeout = 1500;
    }
};

FakeProfile WithIdentity(const char* identity)
{
    FakeProfile p;
    p.identity = QString::fromUtf8(identity);
    return p;
}

} // namespace

TEST(IdentifyBaud, SettingsTextByIndex)
{
    EXPECT_EQ(SerialSettingsForBaudIndex(0), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(SerialSettingsForBaudIndex(1), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(SerialSettingsForBaudIndex(2), QStringLiteral("38400,n,8,1"));
    EXPECT_EQ(SerialSettingsForBaudIndex(3), QStringLiteral("57600,n,8,1"));
    EXPECT_EQ(SerialSettingsForBaudIndex(5), QStringLiteral("230400,n,8,1"));
    EXPECT_EQ(SerialSettingsForBaudIndex(6), QStringLiteral("460800,n,8,1"));
}

TEST_F(IdentifyEdge, Code12SetsTheRegenerativeMenus)
{
    FakeLink link(WithIdentity("KORVANTH,KQ15-1Ze,9,REV 4.50 VER 1"));
    const quint16 port = link.Server().StartTcp();
    QString msg = QStringLiteral("127.0.0.1");
    EXPECT_EQ(OpenAndIdentify(InterfaceLan, port, 0, msg), 12);
    EXPECT_EQ(host().ReGenMenuCalls(), 1);
    EXPECT_TRUE(host().LastReGenMenuFlag());
}

TEST_F(IdentifyEdge, LanVerifiesTheNewAddressWhenConnectedElsewhere)
{
    FakeLink first(WithIdentity("KORVANTH,KQ45-3Ze,1,REV 4.40"));
    FakeLink second(WithIdentity("KORVANTH,HVT90-3,2,REV 4.40"));
    const quint16 p1 = first.Server().StartTcp();
    const quint16 p2 = second.Server().StartTcp();
    QString msg = QStringLiteral("127.0.0.1");
    EXPECT_EQ(OpenAndIdentify(InterfaceLan, p1, 0, msg), 5);
    // The same address again: the connected socket is used as it is.
    msg = QStringLiteral("127.0.0.1");
    EXPECT_EQ(OpenAndIdentify(InterfaceLan, p1, 0, msg), 5);
    EXPECT_EQ(first.Source().Lines().filter(QStringLiteral("idn?")).size(), 4);
    // Another port: the socket connects there and identifies the other source.
    msg = QStringLiteral("127.0.0.1");
    EXPECT_EQ(OpenAndIdentify(InterfaceLan, p2, 0, msg), 36);
    EXPECT_EQ(gSerialNumber, QStringLiteral("2"));
    EXPECT_EQ(Winsock1().RemotePort(), p2);
    EXPECT_EQ(second.Source().Lines().filter(QStringLiteral("idn?")).size(), 2);
}

// The source closes the connection while a reply is owed, and listens again: the socket is left closed, not
// in its error state, and the first "Verify Connection..." connects and finds the source.
TEST_F(IdentifyEdge, AfterTheSourceClosedTheConnectionTheFirstVerifyFindsIt)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.closeAt = QStringLiteral("fetc:curr:ac?");
    link.Source().SetFaults(f);
    LinkLoss loss;
    EXPECT_TRUE(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2, &loss).isEmpty());
    EXPECT_EQ(loss.kind, LinkLoss::Kind::Closed);
    EXPECT_TRUE(WaitUntil([] { return Winsock1().State() != LanConnected; }, 5000));
    EXPECT_EQ(Winsock1().State(), LanClosed);
    link.Source().SetFaults({});
    link.Source().ClearLog();
    QString msg = QStringLiteral("127.0.0.1");
    const qint64 start = Clock::NowMs();
    EXPECT_GE(OpenAndIdentify(InterfaceLan, link.TcpPort(), 0, msg), 0) << msg.toStdString();
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Found:"))) << msg.toStdString();
    EXPECT_LE(Clock::NowMs() - start, ScaledMs(qint64(5000)));
    EXPECT_TRUE(gLanConnected);
    EXPECT_EQ(Winsock1().State(), LanConnected);
}

TEST_F(IdentifyEdge, LanConnectFailureIsBoundedAndReported)
{
    // A port nobody listens on: take a free port and close it again.
    quint16 port = 0;
    {
        FakeLink probe;
        port = probe.Server().StartTcp();
        probe.Server().Stop();
    }
    QString msg = QStringLiteral("127.0.0.1");
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(OpenAndIdentify(InterfaceLan, port, 0, msg), ModelUnknown);
    EXPECT_LE(Clock::NowMs() - start, kLanConnectTimeoutMs + ScaledMs(1000));
    EXPECT_EQ(msg, QStringLiteral("TCP Port is in Error State. Can't connect. retrying.."));
    EXPECT_FALSE(gLanConnected);
    EXPECT_NE(Winsock1().State(), LanConnected);
}

TEST_F(IdentifyEdge, SerialPortUnavailable)
{
    FakeLink link;
    ASSERT_TRUE(link.UseSerial(2));
    {
        const QString app = QCoreApplication::applicationName();
        QSettings store(QSettings::IniFormat, QSettings::UserScope, app, app);
        store.setValue(SerialDevicePathKey(9), QStringLiteral("/dev/kqzt-no-such-port"));
    }
    QString msg;
    EXPECT_EQ(OpenAndIdentify(InterfaceRs232, 9, 0, msg), ModelUnknown);
    EXPECT_EQ(msg, QStringLiteral("RS232 Port unavailable error. COM port in use\r\nby other Program or not "
                                  "available on this PC!\r\nInterface will be set to No Connection."));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(IdentifyEdge, SerialSourceAnsweringOnlyTheFirstQueryIsSilent)
{
    FakeLink link;
    ASSERT_TRUE(link.UseSerial(2));
    int asked = 0;
    link.Source().Register(QStringLiteral("*IDN?"), [&asked](FakeSource& s, const ScpiCommand&) {
        if (asked++ == 0) s.Reply(QStringLiteral("KORVANTH,KQ45-3Ze,1,REV 4.40"));
    });
    QString msg;
    EXPECT_EQ(OpenAndIdentify(InterfaceRs232, 2, 0, msg), ModelUnknown);
    EXPECT_EQ(msg, kNoResponse);
}

TEST_F(IdentifyEdge, SerialLineWithoutLineFeedIsBounded)
{
    FakeLink link;
    ASSERT_TRUE(link.UseSerial(2));
    link.Source().Register(QStringLiteral("*IDN?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QByteArray("KORVANTH,KQ45-3Ze,1,REV 4.40 but never ending"));
    });
    Clock::SetSpeed(10);
    QString msg;
    const qint64 start = Clock::NowMs();
    EXPECT_EQ(OpenAndIdentify(InterfaceRs232, 2, 0, msg), ModelUnknown);
    // The reads' bounds on the clock, and half a second of real time for the steps around them (on a clock
    // ten times fast, the steps' real time counts ten times).
    EXPECT_LE(Clock::NowMs() - start, 2 * (kSerialFirstCharMs + kSerialLineMs) + qint64(ScaledMs(500) * Clock::Rate()));
}

TEST_F(IdentifyEdge, NiGpibCallsAndLongReply)
{
    FakeLink link(WithIdentity("KORVANTH,KQ45-3Ze,1,REV 4.40"));
    link.UseNiGpib(7, 0);
    QString msg;
    EXPECT_EQ(OpenAndIdentify(InterfaceNiGpib, 7, 0, msg), 5);
    const QStringList expected = {"ibtmo", "EnableRemote", "SendIFC", "Send", "Send", "Receive", "Send",
                                  "Send", "Send", "Receive", "Send", "ibtmo"};
    EXPECT_EQ(link.Gpib().CallNames(), expected);
    const QList<FakeGpibCall> calls = link.Gpib().Calls();
    EXPECT_EQ(calls[0].value, 10);
    EXPECT_EQ(calls[1].addresses, QList<int>{-1});
    EXPECT_EQ(calls[3].data, QByteArray("*CLS "));
    EXPECT_EQ(calls[4].data, QByteArray("*IDN? "));
    EXPECT_EQ(calls.last().value, 11);

    // A reply longer than the 255-byte buffer has no line feed in it: no reply.
    link.Source().Register(QStringLiteral("*IDN?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QStringLiteral("KORVANTH,KQ45-3Ze,1,REV 4.40,") + QString(260, QLatin1Char('x')));
    });
    EXPECT_EQ(OpenAndIdentify(InterfaceNiGpib, 7, 0, msg), ModelUnknown);
    EXPECT_EQ(msg, kNoResponse);
}

TEST_F(IdentifyEdge, SiclReplyOf80CharactersIsEmpty)
{
    FakeLink link;
    link.UseNiGpib(3);
    link.Source().Register(QStringLiteral("*IDN?"), [](FakeSource& s, const ScpiCommand&) {
        s.Reply(QStringLiteral("KORVANTH,KQ45-3Ze,1,REV 4.40,") + QString(60, QLatin1Char('x')));
    });
    QString msg;
    EXPECT_EQ(OpenAndIdentify(InterfaceSiclGpib, 3, 0, msg), ModelUnknown);
    EXPECT_EQ(msg, kNoResponse);
    EXPECT_NE(gSiclSession, 0);
}

TEST_F(IdentifyEdge, LeadingNulIsDroppedFromTheMessage)
{
    FakeLink link(WithIdentity("KORVANTH,KQ45-3Ze,1,REV 4.40"));
    FakeFaults f;
    f.leadingNul = true;
    link.Source().SetFaults(f);
    const quint16 port = link.Server().StartTcp();
    QString msg = QStringLiteral("127.0.0.1");
    EXPECT_EQ(OpenAndIdentify(InterfaceLan, port, 0, msg), 5);
    EXPECT_EQ(msg, Found(QStringLiteral("KORVANTH,KQ45-3Ze,1,REV 4.40")));
}

TEST_F(IdentifyEdge, SerialSourceAnsweringAfterTheTimeOutIsSilent)
{
    FakeLink link(WithIdentity("KORVANTH,KQ45-3Ze,1,REV 4.40"));
    ASSERT_TRUE(link.UseSerial(2));
    FakeFaults slow;
    slow.replyDelayMs = kSerialFirstCharMs + 300;
    link.Source().SetFaults(slow);
    QString msg;
    EXPECT_EQ(OpenAndIdentify(InterfaceRs232, 2, 0, msg), ModelUnknown);
    EXPECT_EQ(msg, kNoResponse);
}

TEST_F(IdentifyEdge, LanUsesOnlyTheSecondAnswer)
{
    FakeLink link;
    int asked = 0;
    link.Source().Register(QStringLiteral("*IDN?"), [&asked](FakeSource& s, const ScpiCommand&) {
        s.Reply(asked++ == 0 ? QStringLiteral("KORVANTH,KQ45-3Ze,1,REV 4.40") : QString());
    });
    const quint16 port = link.Server().StartTcp();
    QString msg = QStringLiteral("127.0.0.1");
    EXPECT_EQ(OpenAndIdentify(InterfaceLan, port, 0, msg), ModelUnknown);
    EXPECT_EQ(msg, kNoResponse);
    EXPECT_EQ(link.Source().Lines(), (QStringList{"*cls", "*idn?", "*idn?"}));
}

// An "*IDN?" of the identification that got no whole reply in time is owed: its reply, coming later, is
// dropped on the way back in step and is never the answer of the next query on that link (a serial line
// whose identification gave up, a socket whose first answer came only for the second read).
TEST_F(IdentifyEdge, ALateIdentificationReplyIsOwedNotTheNextQuerysAnswer)
{
    struct Case {
        const char* name;
        Wire wire;
        int lateMs;      // the first "*IDN?" is answered this late
        int16_t code;    // what the identification gives
    };
    const Case cases[] = {
        {"serial", Wire::Serial, kSerialFirstCharMs + 800, ModelUnknown},
        {"LAN", Wire::Lan, 1500 + 500, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSourceTest::SetUp();
        Clock::SetSpeed(2);
        gLanTimeout = 1500;
        BusMonitor::Instance().Reset();
        gLogCommands = gLogResponses = true;
        FakeLink link(WithIdentity("KORVANTH,KQ45-3Ze,1,REV 4.40"));
        link.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("5.5"));
        FakeFaults late;
        late.lateAt = QStringLiteral("*idn?");
        late.lateAtMs = c.lateMs;
        late.lateRepeat = 1;
        link.Source().SetFaults(late);
        QString msg;
        int16_t code = ModelUnknown;
        if (c.wire == Wire::Serial) {
            ASSERT_TRUE(link.UseSerial(2));
            code = OpenAndIdentify(InterfaceRs232, 2, 0, msg);
            EXPECT_EQ(OwedReplyCount(Comm1()), 1);
        } else {
            const quint16 port = link.Server().StartTcp();
            ASSERT_NE(port, 0);
            msg = QStringLiteral("127.0.0.1");
            code = OpenAndIdentify(InterfaceLan, port, 0, msg);
            gInterfaceType = InterfaceLan;
            EXPECT_EQ(OwedReplyCount(Winsock1()), 1);
        }
        EXPECT_EQ(code, c.code);
        gFirmwareRevNum = 4.4f;
        EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2), QStringLiteral("5.5"));
        EXPECT_EQ(OwedReplies(), 0);
        EXPECT_EQ(BusMonitor::Instance().Lines().filter(QStringLiteral("late reply to \"*IDN?\"")).size(), 1)
            << qPrintable(BusMonitor::Instance().Lines().join('|'));
        FakeSourceTest::TearDown();
    }
}

// "Verify Connection..." on a serial link whose source went away while the link owed it a reply, with a new
// source come up at the same device path: the port is closed and opened again first, so the first click finds
// the new source; what the old link owed is forgotten, and nothing more goes to the device that went away.
TEST_F(IdentifyEdge, SerialVerifyFindsTheNewSourceAtTheSamePathAtOnce)
{
    Clock::SetSpeed(10);
    gFirmwareRevNum = 4.4f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyKQZT"));
    FakeLink gone;
    ASSERT_TRUE(gone.UseSerial(3));
    ASSERT_TRUE(QFile::link(gone.PtyPath(), path));
    MapSerialPort(3, path);
    gone.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("5.5"));
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2), QStringLiteral("5.5"));
    // The source goes away: its last query is owed.
    FakeFaults silent;
    silent.silent = true;
    gone.Source().SetFaults(silent);
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2), QString());
    ASSERT_EQ(OwedReplies(), 1);
    gone.Source().ClearLog();
    // A new source at the same path.
    FakeLink fresh;
    const QString freshPty = fresh.Server().StartPty();
    ASSERT_FALSE(freshPty.isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(freshPty, path));
    QString msg;
    EXPECT_NE(OpenAndIdentify(InterfaceRs232, 3, 0, msg), ModelUnknown) << qPrintable(msg);
    EXPECT_EQ(msg, Found(fresh.Source().Profile().identity));
    EXPECT_EQ(OwedReplies(), 0);
    EXPECT_TRUE(gone.Source().Lines().isEmpty()) << qPrintable(gone.Source().Lines().join('|'));
    EXPECT_TRUE(fresh.Source().Lines().contains(QStringLiteral("*IDN?")));
}

// "Verify Connection..." on a socket that owes replies: the healthy connection is kept, what waits on it is
// dropped (shown in the bus monitor) and what it owed forgotten, and the identification reads its own answers.
TEST_F(IdentifyEdge, LanVerifyKeepsTheConnectionAndForgetsWhatItOwed)
{
    Clock::SetSpeed(10);
    gFirmwareRevNum = 4.4f;
    gLanTimeout = 2000;
    BusMonitor::Instance().Reset();
    gLogCommands = gLogResponses = true;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("5.5"));
    FakeFaults never;
    never.unansweredAt = QStringLiteral("fetc:curr:ac?");
    never.unansweredRepeat = 1;
    never.noEse = true;   // the marker cannot bring this link back: only the identification can
    link.Source().SetFaults(never);
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2), QString());
    LinkLoss loss;
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2, &loss), QString());
    EXPECT_EQ(loss.kind, LinkLoss::Kind::OutOfStep);
    EXPECT_EQ(loss.owed, QStringLiteral("fetc:curr:ac?"));
    link.Source().Emit("stale\n");
    ASSERT_TRUE(link.WaitForProgramToHold(6));   // the late reply has come before the identification starts
    const QTcpSocket* before = &Winsock1().Socket();
    const qint64 connectedSince = link.Source().BytesReceived();
    QString msg = QStringLiteral("127.0.0.1");
    EXPECT_NE(OpenAndIdentify(InterfaceLan, link.TcpPort(), 0, msg), ModelUnknown) << qPrintable(msg);
    EXPECT_EQ(&Winsock1().Socket(), before);
    EXPECT_EQ(Winsock1().State(), LanConnected);
    EXPECT_GT(link.Source().BytesReceived(), connectedSince);
    EXPECT_EQ(msg, Found(link.Source().Profile().identity));
    EXPECT_TRUE(BusMonitor::Instance().Lines().contains(QStringLiteral("<-- late reply to \"fetc:curr:ac?\", dropped: stale")))
        << qPrintable(BusMonitor::Instance().Lines().join('|'));
    link.Source().SetFaults({});
    gInterfaceType = InterfaceLan;
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2), QStringLiteral("5.5"));
    EXPECT_EQ(OwedReplies(), 0);
}
