// A reply belongs to its query. A reply that comes after its query's time-out is waited for and dropped
// before the next query is written (shown in the bus monitor as late), never read as the next query's
// answer; one that does not come within the wait is cleared away. Over LAN, RS-232 and GPIB (the stand-in
// library, both call families), for queries, the error check of a checked send, block fetches and the
// Interface window's terminal; a bus reply longer than the bus buffer is read whole.
#include "core/host.h"
#include "common/timescale.h"
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "core/globals.h"
#include "io/owedreply.h"
#include "io/streamtransport.h"
#include "link/identify.h"
#include "link/idn.h"
#include "link/reading.h"
#include "io/transport.h"
#include "io/interfaceobjects.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "latewire.h"
#include "standinlink.h"

#include <gtest/gtest.h>
#include <optional>
#include <QTimer>

namespace {
// The event status enable bits a source that keeps only the mandatory ones implements.
constexpr int kLateReplyMandatoryEseBits = 0xBD;

// The time-out of every query here: 3 s on each interface (the long class of a bus, a socket's and a serial
// line's time-out of that many seconds).
constexpr int kTimeoutSeconds = 3;

// A block read gives up after one read of 3 s on every interface: a block this late comes 1.5 s after.
constexpr int kBlockLateMs = 4500;

// The fake's block reply to "TEST:BLOCk?": eight data bytes.
const QByteArray kBlockReply = QByteArrayLiteral("#18ABCDEFGH\n");

class LateReply : public ::testing::TestWithParam<LateWireCase> {
protected:
    void SetUp() override
    {
        link.Source().Register(QStringLiteral("TEST:BLOCk?"), [](FakeSource& s, const ScpiCommand&) { s.Reply(kBlockReply); });
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kTimeoutSeconds * 1000;
    }
    void TearDown() override { EndLateWire(); }

    bool OnBus() const { return GetParam().wire == LateWire::NiGpib || GetParam().wire == LateWire::Sicl; }

    // Asks each reading of the pass; for each, its value when taken.
    QList<std::optional<float>> Pass()
    {
        QList<std::optional<float>> values;
        for (const LateAsked& a : kLatePass) values << QueryReading(0, QLatin1String(a.query), kTimeoutSeconds).Value();
        return values;
    }
    static float Right(const LateAsked& a) { return QString::fromLatin1(a.reply).toFloat(); }

    // Every reading of `values` is its own query's reply; with `all`, every one was taken.
    static void ExpectRightOrNotTaken(const QList<std::optional<float>>& values, bool all)
    {
        ASSERT_EQ(values.size(), qsizetype(std::size(kLatePass)));
        for (qsizetype i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(kLatePass[i].query);
            if (values[i]) {
                EXPECT_EQ(*values[i], Right(kLatePass[i]));
            } else {
                EXPECT_FALSE(all) << "not taken";
            }
        }
    }

    // The source answers the lines holding `at` `ms` late.
    void AnswerLate(const char* at, int ms)
    {
        FakeFaults f;
        f.lateAt = QLatin1String(at);
        f.lateAtMs = ms;
        link.Source().SetFaults(f);
    }

    // The bus monitor's lines that show a late reply dropped.
    static QStringList LateLines()
    {
        return BusMonitor::Instance().Lines().filter(QStringLiteral("<-- late reply to "));
    }

    FakeLink link;
};

} // namespace

// A source that answers every query after its time-out, then in time again: each reading of the late pass
// is its own query's or not taken, and the first pass after the source is prompt again reads every value
// right.
TEST_P(LateReply, EachReadingIsItsOwnQuerysOrNotTakenAndThePromptPassAfterReadsAll)
{
    ExpectRightOrNotTaken(Pass(), true);
    FakeFaults late;
    late.replyDelayMs = GetParam().lateMs;
    link.Source().SetFaults(late);
    ExpectRightOrNotTaken(Pass(), false);
    link.Source().SetFaults({});
    ExpectRightOrNotTaken(Pass(), true);
    // The late replies were waited for and dropped, and shown so.
    EXPECT_FALSE(LateLines().isEmpty()) << qPrintable(BusMonitor::Instance().Lines().join('|'));
    EXPECT_EQ(OwedReplies(), 0);
}

// One query answered late: that reading is not taken, and every reading after it is right; the late
// reply is shown with its query. A checked send after a late reply reads the source's own error register.
TEST_P(LateReply, OneLateReplyIsDroppedAndTheReadingsAfterItAreRight)
{
    AnswerLate("fetc:volt:ac?", GetParam().lateMs);
    const QList<std::optional<float>> values = Pass();
    ExpectRightOrNotTaken(values, false);
    EXPECT_FALSE(values[1].has_value());
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i == 1) continue;
        EXPECT_TRUE(values[i].has_value()) << kLatePass[i].query;
    }
    EXPECT_EQ(LateLines(), QStringList{"<-- late reply to \"fetc:volt:ac?\", dropped: 230.1"});

    // The checked send's error check after a late reply: "no error", not the late reading taken for the
    // register.
    BusMonitor::Instance().Clear();
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kTimeoutSeconds).Taken());
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString());
    EXPECT_EQ(LateLines().size(), 1);
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
}

// A block fetch whose block comes after its time-out: the block is owed, waited for before the next query
// and dropped whole; that query reads its own reply.
TEST_P(LateReply, ALateBlockIsDroppedWholeBeforeTheNextQuery)
{
    AnswerLate("test:bloc?", kBlockLateMs);
    BlockFetch fetch;
    fetch.query = QStringLiteral("test:bloc?");
    fetch.read.maxBytes = kBlockReply.size() + 1;
    fetch.read.idleMs = kTimeoutSeconds * 1000;
    fetch.count = 2;
    FetchedBlock got;
    try {
        got = FetchBlock(0, fetch);
    } catch (const ProgramError&) {
        // A SICL read that timed out raises: nothing came.
    }
    EXPECT_FALSE(got.complete);
    ASSERT_EQ(OwedReplies(), 1);
    const SourceReading after = QueryReading(0, QStringLiteral("fetc:curr:ac?"), kTimeoutSeconds);
    ASSERT_TRUE(after.Taken()) << qPrintable(after.Cause());
    EXPECT_EQ(*after.Value(), 5.5f);
    ASSERT_EQ(LateLines().size(), 1) << qPrintable(BusMonitor::Instance().Lines().join('|'));
    EXPECT_TRUE(LateLines()[0].startsWith(QStringLiteral("<-- late reply to \"test:bloc?\", dropped: #18ABCDEFGH")))
        << qPrintable(LateLines()[0]);

    // In time, the block comes whole and nothing is owed.
    link.Source().SetFaults({});
    got = FetchBlock(0, fetch);
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(got.block.status, BlockStatus::Whole);
    EXPECT_EQ(got.block.samples, (std::vector<float>{*DecodeSingleBits("ABCD", false), *DecodeSingleBits("EFGH", false)}));
    EXPECT_EQ(OwedReplies(), 0);
}

// A reply owed holds nothing that expects no reply: a plain command goes out at once, while the reply
// is still on its way.
// A block whose header lies (a count that is no digits) is refused in the link with its status: no
// samples, and the link stays in step.
TEST_P(LateReply, ABlockWhoseHeaderLiesIsRefusedInTheLink)
{
    struct Case {
        QByteArray reply;
        BlockStatus status;
    } const cases[] = {
        {QByteArrayLiteral("#1+ABCDEFGH\n"), BlockStatus::NotBlock},
        {QByteArrayLiteral("#2-8ABCDEFGH\n"), BlockStatus::NotBlock},
        {QByteArrayLiteral("#14ABCD\n"), BlockStatus::Short},   // one sample where two were asked for
        {kBlockReply, BlockStatus::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        link.Source().Register(QStringLiteral("TEST:BLOCk?"), [reply = c.reply](FakeSource& s, const ScpiCommand&) { s.Reply(reply); });
        BlockFetch fetch;
        fetch.query = QStringLiteral("test:bloc?");
        fetch.read.maxBytes = 64;
        fetch.read.idleMs = kTimeoutSeconds * 1000;
        fetch.count = 2;
        const FetchedBlock got = FetchBlock(0, fetch);
        EXPECT_TRUE(got.replied);
        EXPECT_EQ(got.block.status, c.status);
        EXPECT_EQ(got.block.samples.size(), c.status == BlockStatus::Whole ? 2u : 0u);
        const SourceReading after = QueryReading(0, QStringLiteral("fetc:curr:ac?"), kTimeoutSeconds);
        EXPECT_TRUE(after.Taken()) << qPrintable(after.Cause());
    }
}

TEST_P(LateReply, ACommandAfterALostReplyIsNotHeld)
{
    AnswerLate("fetc:volt:ac?", GetParam().lateMs);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kTimeoutSeconds).Taken());
    ASSERT_GT(OwedReplies(), 0);
    SendCommandNoCheck(0, QStringLiteral("abort"));
    EXPECT_TRUE(link.Source().WaitForLastLine(QStringLiteral("abort")));
    // Written without waiting for the reply owed: still owed.
    EXPECT_GT(OwedReplies(), 0);
    EXPECT_TRUE(LateLines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Wires, LateReply, ::testing::ValuesIn(kLateWires), LateWireName);

namespace {

// The bus interfaces, where a reply that does not come within the wait is cleared on the device.
const LateWireCase kBusWires[] = {kLateWires[2], kLateWires[3]};
class LateBusReply : public LateReply {};

} // namespace

// A reply later than the wait for it: the device clear ("DevClear", "iclear") drops it on the device,
// and the next query reads its own reply.
TEST_P(LateBusReply, AReplyThatDoesNotComeWithinTheWaitIsClearedOnTheDevice)
{
    AnswerLate("fetc:volt:ac?", GetParam().beyondMs);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kTimeoutSeconds).Taken());
    link.Gpib().ClearCalls();
    const SourceReading after = QueryReading(0, QStringLiteral("fetc:curr:ac?"), kTimeoutSeconds);
    ASSERT_TRUE(after.Taken()) << qPrintable(after.Cause());
    EXPECT_EQ(*after.Value(), 5.5f);
    const QString clear = GetParam().wire == LateWire::NiGpib ? QStringLiteral("DevClear") : QStringLiteral("iclear");
    const QStringList calls = link.Gpib().CallNames();
    ASSERT_EQ(calls.count(clear), 1) << qPrintable(calls.join(' '));
    // The clear comes before the next query is written.
    const QString write = GetParam().wire == LateWire::NiGpib ? QStringLiteral("Send") : QStringLiteral("iwrite");
    EXPECT_LT(calls.indexOf(clear), calls.indexOf(write));
    EXPECT_TRUE(LateLines().isEmpty());
    EXPECT_TRUE(BusMonitor::Instance().Lines().contains(
        QStringLiteral("(no late reply to \"fetc:volt:ac?\" came: device clear sent)")))
        << qPrintable(BusMonitor::Instance().Lines().join('|'));
}

INSTANTIATE_TEST_SUITE_P(Buses, LateBusReply, ::testing::ValuesIn(kBusWires), LateWireName);

// The Interface window's terminal on a bus: a reply it asked for and that came after the bus's time-out is
// owed (over SICL also by the next session to the same address, as each terminal exchange opens its own),
// and never answers the program's next query; a reply the program owes is never shown as the terminal's.
TEST_P(LateBusReply, TheTerminalsRepliesAndTheProgramsAreEachTheirOwn)
{
    link.Source().SetValue(QStringLiteral("volt"), QStringLiteral("77.7"));
    link.Source().RegisterSetting(QStringLiteral("VOLTage"), QStringLiteral("volt"), QStringLiteral("77.7"), true);
    const bool ni = GetParam().wire == LateWire::NiGpib;
    const auto talk = [ni](const char* command) {
        const QByteArray bytes = QByteArray(command) + (ni ? QByteArray() : QByteArray("\n"));
        TerminalStep step;
        return step.Talk(QLatin1String(command), bytes, true, 3000, {});
    };
    // A new session to the same address, as the terminal opens for each exchange.
    const auto newSession = [ni] {
        if (ni) return;
        gSiclAddress = QStringLiteral("gpib0,%1").arg(kLateWireAddress);
        gSiclSession = iopen(gSiclAddress);
        itimeout(gSiclSession, 1000);
    };
    newSession();

    // The terminal's reply comes after the bus's time-out (1 s as it stands) and its read's retry.
    AnswerLate("volt?", GetParam().lateMs);
    const TerminalAnswer late = talk("volt?");
    EXPECT_TRUE(late.readFailed);
    EXPECT_EQ(OwedReplies(), 1);
    link.Source().SetFaults({});
    newSession();
    const SourceReading after = QueryReading(0, QStringLiteral("fetc:curr:ac?"), kTimeoutSeconds);
    ASSERT_TRUE(after.Taken()) << qPrintable(after.Cause());
    EXPECT_EQ(*after.Value(), 5.5f);
    EXPECT_EQ(OwedReplies(), 0);

    // The program's reply comes after its time-out: the terminal's query reads its own.
    AnswerLate("fetc:curr:ac?", GetParam().lateMs);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:curr:ac?"), kTimeoutSeconds).Taken());
    ASSERT_EQ(OwedReplies(), 1);
    link.Source().SetFaults({});
    newSession();
    const TerminalAnswer own = talk("volt?");
    EXPECT_FALSE(own.readFailed);
    EXPECT_EQ(own.reply, QStringLiteral("77.7"));
    EXPECT_EQ(OwedReplies(), 0);
}

// A raise between a query's write and its read (the bus refuses the query's long time-out) leaves its reply
// owed: the next query reads its own reply, and the late one is shown dropped.
TEST(LateReplyRaise, ARaiseBetweenTheWriteAndTheReadLeavesTheReplyOwed)
{
    FakeLink link;
    PrepareLateWire(link, LateWire::Sicl);
    link.Gpib().FailNext(QStringLiteral("itimeout"), 2);
    LinkLoss loss;
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 6, &loss), QString());
    EXPECT_EQ(loss.kind, LinkLoss::Kind::Silent);
    EXPECT_EQ(OwedReplies(), 1);
    link.Source().SetValue(QStringLiteral("powAc"), QStringLiteral("1.1"));
    EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:pow:ac?"), 2), QStringLiteral("1.1"));
    EXPECT_EQ(OwedReplies(), 0);
    EXPECT_TRUE(BusMonitor::Instance().Lines().contains(QStringLiteral("<-- late reply to \"fetc:curr:ac?\", dropped: 5.5")))
        << qPrintable(BusMonitor::Instance().Lines().join('|'));
    EndLateWire();
}

// A query that was never written owes nothing, and the next query is not held: on a serial line at an
// offset other than 0, refused while another query waits, or with its write failed on the bus.
TEST(LateReplyNotWritten, AQueryNeverWrittenOwesNothing)
{
    struct Case {
        const char* name;
        std::function<bool(FakeLink&)> use;
        std::function<void()> ask;   // asks a query that is not written
    };
    const Case cases[] = {
        {"serial at offset 1", [](FakeLink& l) { return l.UseSerial(1); },
         [] { QueryCommand(1, QStringLiteral("fetc:curr:ac?"), 2); }},
        {"refused while another waits", [](FakeLink& l) { return l.UseLan(); },
         [] {
             const ExchangeHold step;
             QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2);
         }},
        {"failed bus write", [](FakeLink& l) {
             l.UseNiGpib(kLateWireAddress);
             l.Gpib().FailNext(QStringLiteral("Send"));
             return true;
         },
         [] { QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        gCmdDelay = 0;
        gFirmwareRevNum = 4.4f;
        FakeLink link;
        ASSERT_TRUE(c.use(link));
        c.ask();
        ASSERT_NE(SourceTransport(), nullptr);
        EXPECT_EQ(OwedReplies(), 0);
        EXPECT_TRUE(QueryReading(0, QStringLiteral("fetc:curr:ac?"), 2).Taken());
        ResetInterfaceObjects();
    }
}

// ---- A link brought back in step --------------------------------------------------------------------------
// Replies later than the query's wait and its own time-out together, one late query among prompt ones, two
// queries lost in a row, a marker that itself comes late, and the repeat of an empty reply: on every wire,
// against sources of several kinds (keeping IEEE 488.2's rules of the message exchange or not, with an
// identity of three fields or one holding ";", without "*ESE", with an "*ESE?" that answers another value, with
// an enable register that keeps only the bits IEEE 488.2 makes mandatory, answering one line per query), each
// reading of the late pass is its own query's answer or not taken. Where the marker serves the source, the
// link comes back in step by itself and the prompt pass after reads every value right, the operator's event
// status enable setting is as it was,
// and what the way back made the source queue is never the next command's refusal. Where it cannot, nothing
// is taken for another query's reading, the link says it is out of step, and one "Verify Connection..."
// brings the next pass back to every value right.

namespace {

// What kind of source is on the wire.
enum class SourceKind { Plain, Ieee, ThreeFields, Semicolon, NoEse, EseOther, MandatoryEse, LinePerQuery };

struct StepWireCase {
    const char* name;
    LateWire wire;
    SourceKind kind;
};

void PrintTo(const StepWireCase& c, std::ostream* os) { *os << c.name; }

const StepWireCase kStepWires[] = {
    {"Lan", LateWire::Lan, SourceKind::Plain},
    {"LanIeee", LateWire::Lan, SourceKind::Ieee},
    {"LanThreeFieldIdentity", LateWire::Lan, SourceKind::ThreeFields},
    {"LanSemicolonIdentity", LateWire::Lan, SourceKind::Semicolon},
    {"LanNoEse", LateWire::Lan, SourceKind::NoEse},
    {"LanEseAnswersAnother", LateWire::Lan, SourceKind::EseOther},
    {"LanMandatoryEnableBits", LateWire::Lan, SourceKind::MandatoryEse},
    {"LanLinePerQuery", LateWire::Lan, SourceKind::LinePerQuery},
    {"Serial", LateWire::Serial, SourceKind::Plain},
    {"SerialIeee", LateWire::Serial, SourceKind::Ieee},
    {"SerialThreeFieldIdentity", LateWire::Serial, SourceKind::ThreeFields},
    {"SerialSemicolonIdentity", LateWire::Serial, SourceKind::Semicolon},
    {"SerialNoEse", LateWire::Serial, SourceKind::NoEse},
    {"SerialEseAnswersAnother", LateWire::Serial, SourceKind::EseOther},
    {"SerialMandatoryEnableBits", LateWire::Serial, SourceKind::MandatoryEse},
    {"NiGpib", LateWire::NiGpib, SourceKind::Plain},
    {"NiGpibIeee", LateWire::NiGpib, SourceKind::Ieee},
    {"Sicl", LateWire::Sicl, SourceKind::Plain},
    {"SiclIeee", LateWire::Sicl, SourceKind::Ieee},
};

// The time-out class of every query of these rows.
constexpr int kRowTimeoutSeconds = 2;
// The operator's setting of the event status enable register, which the way back must leave as it was.
constexpr int kOperatorEse = 36;

struct LateRow {
    const char* name;
    std::function<void(FakeFaults&)> fault;
    bool repeatEmpty = false;   // an empty reading is asked once more, as a measurement pass does
};

const LateRow kLateRows[] = {
    {"every reply 4.5 s late", [](FakeFaults& f) { f.replyDelayMs = 4500; }},
    {"every reply 8 s late", [](FakeFaults& f) { f.replyDelayMs = 8000; }},
    {"one query 4.5 s late among prompt ones",
     [](FakeFaults& f) {
         f.lateAt = QStringLiteral("fetc:curr:ac?");
         f.lateAtMs = 4500;
         f.lateRepeat = 1;
     }},
    {"two queries lost in a row",
     [](FakeFaults& f) {
         f.unansweredAt = QStringLiteral("fetc:");
         f.unansweredRepeat = 2;
     }},
    {"a marker that itself comes late",
     [](FakeFaults& f) {
         f.unansweredAt = QStringLiteral("fetc:volt:ac?");
         f.unansweredRepeat = 1;
         f.lateAt = QStringLiteral("*ESE");
         f.lateAtMs = 4500;
         f.lateRepeat = 1;
     }},
    {"the repeat of an empty reply",
     [](FakeFaults& f) {
         f.lateAt = QStringLiteral("fetc:curr:ac?");
         f.lateAtMs = 2500;
         f.lateRepeat = 1;
     },
     true},
};

FakeProfile ProfileOf(SourceKind kind)
{
    FakeProfile p;
    if (kind == SourceKind::ThreeFields) p.identity = QStringLiteral("KORVANTH,KQ15-1Ze,HX1234");
    if (kind == SourceKind::Semicolon) p.identity = QStringLiteral("KORVANTH,KQ3000iX;B,12345,REV 4.40");
    return p;
}

class InStepRows : public ::testing::TestWithParam<StepWireCase> {
protected:
    InStepRows() : link(ProfileOf(GetParam().kind)) {}
    void SetUp() override
    {
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kRowTimeoutSeconds * 1000;
        link.Source().SetFaults(Rules());
    }
    void TearDown() override { EndLateWire(); }

    SourceKind Kind() const { return GetParam().kind; }
    // Whether the marker serves this source: it keeps "*ESE", answers it truly and in one response message (a
    // bus needs no marker).
    bool Served() const { return Kind() != SourceKind::NoEse && Kind() != SourceKind::EseOther && Kind() != SourceKind::LinePerQuery; }

    FakeFaults Rules() const
    {
        FakeFaults f;
        f.ieee4882 = Kind() == SourceKind::Ieee;
        f.noEse = Kind() == SourceKind::NoEse;
        f.eseAnswerAdds = Kind() == SourceKind::EseOther ? 1 : 0;
        // The source's own mask, written out: the program's marker must fit what IEEE 488.2 makes mandatory
        // (operation complete, query, device-dependent, execution and command error, power on), whatever
        // the program's constant says.
        f.eseKeeps = Kind() == SourceKind::MandatoryEse ? kLateReplyMandatoryEseBits : 0xFF;
        f.linePerQuery = Kind() == SourceKind::LinePerQuery;
        return f;
    }

    // Asks each reading of the pass (an empty one once more when `repeatEmpty`); for each, its value when
    // taken. `losses` gets what became of each reading not taken.
    static QList<std::optional<float>> Pass(bool repeatEmpty, QList<LinkLoss>* losses = nullptr)
    {
        QList<std::optional<float>> values;
        for (const LateAsked& a : kLatePass) {
            const QString query = QLatin1String(a.query);
            LinkLoss loss;
            QString reply = QueryCommand(0, query, kRowTimeoutSeconds, &loss);
            if (loss.Lost() && repeatEmpty) reply = QueryCommand(0, query, kRowTimeoutSeconds, &loss);
            values << SourceReading::FromReply(reply, loss.Lost(), query).Value();
            if (losses && loss.Lost()) *losses << loss;
        }
        return values;
    }

    // Waits (bounded) until the source has sent every reply it still had on its way (a bus source keeps them
    // until they are read or cleared).
    void LetTheSourceCatchUp()
    {
        if (GetParam().wire == LateWire::NiGpib || GetParam().wire == LateWire::Sicl) return;
        WaitUntil([this] { return !link.Source().HoldsReplies(); }, 12000);
        WaitUntil([] { return false; }, 200);
    }

    // "Verify Connection..." on the link as it is.
    void VerifyConnection()
    {
        QString message = QStringLiteral("127.0.0.1");
        const int16_t code = GetParam().wire == LateWire::Lan ? OpenAndIdentify(InterfaceLan, link.TcpPort(), 0, message)
                                                              : OpenAndIdentify(InterfaceRs232, 1, 0, message);
        EXPECT_NE(code, ModelUnknown) << qPrintable(message);
        gFirmwareRevNum = 4.4f;
    }

    FakeLink link;
};

std::string StepWireName(const ::testing::TestParamInfo<StepWireCase>& info) { return info.param.name; }

// Every reading of `values` is its own query's reply; with `all`, every one was taken.
void ExpectEachOwnOrNotTaken(const QList<std::optional<float>>& values, bool all)
{
    ASSERT_EQ(values.size(), qsizetype(std::size(kLatePass)));
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(kLatePass[i].query);
        if (values[i]) {
            EXPECT_EQ(*values[i], QString::fromLatin1(kLatePass[i].reply).toFloat());
        } else {
            EXPECT_FALSE(all) << "not taken";
        }
    }
}

} // namespace

TEST_P(InStepRows, EachReadingIsItsOwnQuerysOrNotTakenAndThePromptPassAfterReadsAll)
{
    if (Served()) {
        ASSERT_EQ(SendCommand(0, QStringLiteral("*ese %1").arg(kOperatorEse)), QString());
    }
    for (const LateRow& row : kLateRows) {
        SCOPED_TRACE(row.name);
        FakeFaults late = Rules();
        row.fault(late);
        link.Source().SetFaults(late);
        ExpectEachOwnOrNotTaken(Pass(row.repeatEmpty), false);
        link.Source().SetFaults(Rules());
        LetTheSourceCatchUp();
        if (!Served()) {
            // Out of step: nothing is taken, and each reading says the link still owes a reply.
            QList<LinkLoss> losses;
            const QList<std::optional<float>> values = Pass(false, &losses);
            ExpectEachOwnOrNotTaken(values, false);
            ASSERT_FALSE(losses.isEmpty());
            for (const LinkLoss& loss : losses) {
                EXPECT_EQ(loss.kind, LinkLoss::Kind::OutOfStep) << qPrintable(LostLinkCause(loss));
                EXPECT_TRUE(LostLinkStatus(loss).contains(QLatin1String("Verify Connection..."))) << qPrintable(LostLinkStatus(loss));
            }
            VerifyConnection();
        }
        ExpectEachOwnOrNotTaken(Pass(false), true);
        // The way back in step is never the next command's refusal, and no entry of the source's is lost.
        EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString()) << qPrintable(BusMonitor::Instance().Lines().join('|'));
        EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << qPrintable(link.Source().ErrorQueue().join('|'));
        if (Served()) {
            EXPECT_EQ(QueryCommand(0, QStringLiteral("*ese?"), kRowTimeoutSeconds), QString::number(kOperatorEse));
        }
        EXPECT_EQ(OwedReplies(), 0);
        BusMonitor::Instance().Clear();
    }
}

namespace {
// The sources the way back brings in step.
class ServedInStep : public InStepRows {};
QList<StepWireCase> ServedWires()
{
    QList<StepWireCase> served;
    for (const StepWireCase& c : kStepWires)
        if (c.kind != SourceKind::NoEse && c.kind != SourceKind::EseOther && c.kind != SourceKind::LinePerQuery) served << c;
    return served;
}
} // namespace

// What the way back in step reads of the source's queue: its own "-410" is dropped, and an entry the source
// queued for an earlier command is named in the status bar as that command's, never as the next command's
// refusal; none is lost.
TEST_P(ServedInStep, AnEntryReadOnTheWayBackIsNamedAndIsNoLaterCommandsRefusal)
{
    FakeFaults lost = Rules();
    lost.unansweredAt = QStringLiteral("fetc:volt:ac?");
    lost.unansweredRepeat = 1;
    link.Source().SetFaults(lost);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kRowTimeoutSeconds).Value());
    ASSERT_GT(OwedReplies(), 0);
    link.Source().PushError(-410, QStringLiteral("Query INTERRUPTED"));
    link.Source().PushError(-222, QStringLiteral("Data out of range"));
    host().SetStatusText(1, QString());

    // The next query brings the link in step, reads the queue on the way, and is answered.
    EXPECT_EQ(QueryReading(0, QStringLiteral("fetc:curr:ac?"), kRowTimeoutSeconds).Value(), std::optional<float>(5.5f));
    EXPECT_EQ(OwedReplies(), 0);
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << qPrintable(link.Source().ErrorQueue().join('|'));
    EXPECT_EQ(host().StatusText(1),
              QStringLiteral("The source's error queue held, for an earlier command: -222,\"Data out of range\""));
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString());
}

INSTANTIATE_TEST_SUITE_P(Wires, InStepRows, ::testing::ValuesIn(kStepWires), StepWireName);
INSTANTIATE_TEST_SUITE_P(Wires, ServedInStep, ::testing::ValuesIn(ServedWires()), StepWireName);

namespace {
class ByteStreamLink : public ::testing::TestWithParam<LateWireCase> {
protected:
    void SetUp() override
    {
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kRowTimeoutSeconds * 1000;
    }
    void TearDown() override { EndLateWire(); }
    StreamTransport& Stream() { return *static_cast<StreamTransport*>(SourceTransport()); }
    FakeLink link;
};
const LateWireCase kStreamWires[] = {kLateWires[0], kLateWires[1]};
} // namespace

// A late reply shaped exactly like the next marker's answer, come before that marker was written, is no
// answer of it: it is dropped as the late reply it is, the marker's own answer brings the link in step, and
// the next readings are their own.
TEST_P(ByteStreamLink, AnAnswerThatCameBeforeTheMarkerWasWrittenIsNotItsAnswer)
{
    FakeFaults f;
    f.lateAt = QStringLiteral("fetc:curr:ac?");
    f.lateAtMs = 2500;
    f.lateRepeat = 1;
    f.lateReplyText = QStringLiteral("0;7;42;129");
    link.Source().SetFaults(f);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:curr:ac?"), kRowTimeoutSeconds).Taken());
    ASSERT_EQ(OwedReplies(), 1);
    // The look-alike has come to the program before the next marker goes out.
    ASSERT_TRUE(WaitUntil([this] { return Stream().InputCount() >= 11; }, 12000));
    SetNextMarkerSettings({7, 42, 129});
    EXPECT_EQ(QueryReading(0, QStringLiteral("fetc:pow:ac?"), kRowTimeoutSeconds).Value(), std::optional<float>(1.1f));
    EXPECT_EQ(QueryReading(0, QStringLiteral("fetc:pow:ac:pfac?"), kRowTimeoutSeconds).Value(), std::optional<float>(0.91f));
    EXPECT_EQ(OwedReplies(), 0);
    const QStringList lines = BusMonitor::Instance().Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("<-- late reply to \"fetc:curr:ac?\", dropped: 0;7;42;129"))) << qPrintable(lines.join('|'));
    EXPECT_TRUE(lines.contains(QStringLiteral("*ESE?;*ESE 7;*ESE?;*ESE 42;*ESE?;*ESE 129;*ESE?"))) << qPrintable(lines.join('|'));
}

// A source that stops answering and sends a byte a second without a line feed: the marker waits its owed
// query's own time-out each time, so each pass takes no longer than the one before.
TEST_P(ByteStreamLink, ATricklingSourceCostsEachPassNoMoreThanTheOneBefore)
{
    FakeFaults f;
    f.trickleAt = QStringLiteral("meas:freq?");
    f.trickleMs = 1000;
    link.Source().SetFaults(f);
    QList<qint64> took;
    for (int pass = 0; pass < 3; ++pass) {
        const qint64 start = Clock::NowMs();
        for (const LateAsked& a : kLatePass) EXPECT_FALSE(QueryReading(0, QLatin1String(a.query), kRowTimeoutSeconds).Taken());
        took << Clock::NowMs() - start;
    }
    for (qsizetype i = 1; i < took.size(); ++i) EXPECT_LE(took[i], took[i - 1] + ScaledMs(qint64(500))) << took[i - 1] << " " << took[i];
    // Each query of a later pass costs the owed query's time-out, no more.
    EXPECT_LE(took.last(), qint64(std::size(kLatePass)) * kRowTimeoutSeconds * 1000 + ScaledMs(qint64(1500)));
    // One marker only: the later steps wait for it again.
    EXPECT_EQ(link.Source().Lines().filter(QStringLiteral("*ESE?;*ESE")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Streams, ByteStreamLink, ::testing::ValuesIn(kStreamWires), LateWireName);

// A block fetch is one step: a timer's query in its settle wait is refused and writes nothing, a command the
// timer sends goes out after the block, the block is the block (no line of another exchange in it), and
// nothing is owed afterwards.
TEST(FetchStep, ATimersQueryAndCommandInTheSettleWaitStayOffTheWire)
{
    ResetProgramState();
    gCmdDelay = 0;
    gLanRecDelay = 0;
    gFirmwareRevNum = 4.4f;
    FakeLink link;
    link.Source().SetLenient(true);
    link.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("5.5"));
    link.Source().Register(QStringLiteral("TEST:BLOCk?"), [](FakeSource& s, const ScpiCommand&) { s.Reply(kBlockReply); });
    ASSERT_TRUE(link.UseLan());
    gLanTimeout = 3000;
    BlockFetch fetch;
    fetch.query = QStringLiteral("test:bloc?");
    fetch.settleSeconds = 0.5f;
    fetch.read.maxBytes = kBlockReply.size() + 1;
    fetch.read.idleMs = 3000;
    fetch.count = 2;
    QString timerReply = QStringLiteral("not asked");
    bool lost = false;
    bool inside = false;
    QTimer::singleShot(int(Clock::ToRealMs(100)), [&] {
        inside = ExchangeInUse();
        timerReply = QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2, &lost);
        SendCommandNoCheck(0, QStringLiteral("outp on"));
    });
    const FetchedBlock got = FetchBlock(0, fetch);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(got.notSent.isEmpty());
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(got.block.status, BlockStatus::Whole);
    EXPECT_TRUE(timerReply.isEmpty());
    EXPECT_TRUE(lost);
    ASSERT_TRUE(link.Source().WaitForLastLine(QStringLiteral("outp on")));
    EXPECT_EQ(link.Source().Lines(), (QStringList{"test:bloc?", "outp on"}));
    EXPECT_EQ(OwedReplies(), 0);
    // A fetch asked inside another step's wait is not sent, and says so; it does not blame the source.
    FetchedBlock refused;
    {
        const ExchangeHold step;
        refused = FetchBlock(0, fetch);
    }
    EXPECT_EQ(refused.notSent, QString::fromLatin1(kExchangeInUseReason));
    EXPECT_EQ(FetchNotSentText(fetch.query, refused.notSent),
              QStringLiteral("the fetch \"test:bloc?\" was not sent: another exchange with the source was in progress"));
    ResetInterfaceObjects();
}

// The marker's answer is a whole line after the marker's write holding exactly four numbers, the last three
// the marker's settings; it is found the same whether what came is looked at whole or as it comes, a byte
// at a time, and what came before it is handed back reply by reply.
TEST(MarkerAnswer, OnlyAWholeLineAfterTheWriteThatIsExactlyItsAnswer)
{
    const MarkerSettings s{7, 42, 129};
    struct Case {
        const char* name;
        QByteArray data;
        bool eligible;         // the first reply began after the marker was written
        qsizetype answerAt;    // -1: not found
        int before;            // the whole replies before it (or looked at, when not found)
    };
    const Case cases[] = {
        {"alone", "36;7;42;129\n", true, 0, 0},
        {"after a late reply and an empty line", "230.1\n\n0;7;42;129\n", true, 7, 2},
        {"blanks, a NUL and a carriage return", QByteArray("\0 5 ; 7 ;42; 129\r\n", 19), true, 0, 0},
        {"signed fields", "+5;+7;+42;+129\n", true, 0, 0},
        {"the end of a reply cut short", "1.0;0;7;42;129\n", true, -1, 1},
        {"after the rest of a reply begun before the write", "0;7;42;129\n0;7;42;129\n", false, 11, 1},
        {"other settings", "0;42;7;129\n0;7;42;128\n", true, -1, 2},
        {"three fields", "0;7;42\n", true, -1, 1},
        {"five fields", "0;7;42;129;1\n", true, -1, 1},
        {"a field that is no number", "x;7;42;129\n", true, -1, 1},
        {"its fields over two lines", "0;7\n;42;129\n", true, -1, 2},
        {"a carriage return alone for its line end", "0;7;42;129\r", true, -1, 0},
        {"no line feed yet", "0;7;42;129", true, -1, 0},
        {"inside a block", "#211;0;7;42;129\n\n0;7;42;129\n", true, 17, 1},
        // NULs before a reply or a block's header do not hold the header's window short of it.
        {"after a reply behind sixteen NULs", QByteArray(16, '\0') + "1.234\n0;7;42;129\n", true, 22, 1},
        {"after a block whose header NULs push on", QByteArray(10, '\0') + "#15hello\n0;7;42;129\n", true, 19, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerScan whole;
        whole.eligible = c.eligible;
        const MarkerFind found = FindMarkerAnswer(c.data, &s, 64, &whole);
        EXPECT_EQ(found.found, c.answerAt >= 0);
        EXPECT_EQ(found.before.size(), c.before);
        if (c.answerAt >= 0) {
            EXPECT_EQ(found.answerAt, c.answerAt);
            EXPECT_TRUE(IsMarkerAnswer(c.data.mid(found.answerAt, found.consumed - found.answerAt), s));
        }
        // A byte at a time, each look taking up where the last one's unconsumed rest left off.
        MarkerScan piecewise;
        piecewise.eligible = c.eligible;
        QByteArray rest;
        qsizetype offset = 0;
        bool foundAgain = false;
        for (qsizetype n = 0; n < c.data.size() && !foundAgain; ++n) {
            rest += c.data[n];
            const MarkerFind look = FindMarkerAnswer(rest, &s, 64, &piecewise);
            if (look.found) {
                foundAgain = true;
                EXPECT_EQ(offset + look.answerAt, c.answerAt);
            }
            offset += look.consumed;
            rest.remove(0, look.consumed);
        }
        EXPECT_EQ(foundAgain, c.answerAt >= 0);
        // Without settings nothing is an answer.
        MarkerScan none;
        EXPECT_FALSE(FindMarkerAnswer(c.data, nullptr, 64, &none).found);
    }
    // A block cut short before the write, never to be whole: the first line after the write is looked at on
    // its own; the rest of a reply still on its way when the marker went out is no answer.
    {
        const QByteArray cut = "#3100" + QByteArray(50, 'x');
        MarkerScan scan;
        scan.eligible = false;
        scan.writtenAt = cut.size();
        const MarkerFind found = FindMarkerAnswer(cut + "5;7;42;129\n", &s, 200, &scan);
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.answerAt, cut.size());
        ASSERT_EQ(found.before.size(), 1);
        EXPECT_EQ(found.before[0].at, 0);
        EXPECT_EQ(found.before[0].size, cut.size());
        MarkerScan line;
        line.eligible = false;
        line.writtenAt = 4;
        EXPECT_FALSE(FindMarkerAnswer("+1.0e0;7;42;129\n", &s, 0, &line).found);
        EXPECT_EQ(line.writtenAt, -1);
    }
    // A line longer than any reply is handed back in pieces as it comes, none of it left to look at again,
    // and is never an answer, even one at its end; the answer on the next line is.
    {
        MarkerScan scan;
        QByteArray data = QByteArray(kMaxReplyLine + 2, '7');
        MarkerFind look = FindMarkerAnswer(data, &s, 0, &scan);
        EXPECT_FALSE(look.found);
        EXPECT_EQ(look.consumed, data.size());
        ASSERT_EQ(look.before.size(), 1);
        EXPECT_FALSE(look.before[0].reply);
        EXPECT_TRUE(look.before[0].first);
        EXPECT_FALSE(look.before[0].last);
        data = QByteArray(1000, '7') + "0;7;42;129\n" + "36;7;42;129\n";
        look = FindMarkerAnswer(data, &s, 0, &scan);
        EXPECT_TRUE(look.found);
        EXPECT_EQ(look.answerAt, 1011);
        ASSERT_EQ(look.before.size(), 1);
        EXPECT_FALSE(look.before[0].first);
        EXPECT_TRUE(look.before[0].last);
        EXPECT_EQ(look.enable, 36);
    }
    int enable = -1;
    EXPECT_TRUE(IsMarkerAnswer("36;7;42;129\n", s, &enable));
    EXPECT_EQ(enable, 36);
    EXPECT_FALSE(IsMarkerAnswer("\n", s));
    EXPECT_FALSE(IsMarkerAnswer("", s));
    EXPECT_FALSE(IsMarkerAnswer("36;7;42;129;", s));
    EXPECT_FALSE(IsMarkerAnswer("36;;7;42;129", s));
    EXPECT_EQ(MarkerQuery(s), QStringLiteral("*ESE?;*ESE 7;*ESE?;*ESE 42;*ESE?;*ESE 129;*ESE?"));
}

// A fetch that ends early (here its write fails on the bus) still sends, as it ends, the commands queued
// while it held the exchange: nothing is left waiting, and the exchange is free again.
TEST(FetchStep, CommandsQueuedInAFetchThatEndsEarlyGoOutAsItEnds)
{
    ResetProgramState();
    gCmdDelay = 0;
    gFirmwareRevNum = 4.4f;
    FakeLink link;
    link.UseNiGpib(kLateWireAddress);
    BlockFetch fetch;
    fetch.query = QStringLiteral("test:bloc?");
    fetch.read.maxBytes = 64;
    bool queued = false;
    fetch.prepared = [&queued]() {
        SendCommandNoCheck(0, QStringLiteral("outp 0"));
        queued = QueuedCommandCount() == 1;
    };
    link.Gpib().FailNext(QStringLiteral("Send"));
    const FetchedBlock got = FetchBlock(0, fetch);
    EXPECT_TRUE(got.writeFailed);
    EXPECT_TRUE(queued);
    EXPECT_EQ(QueuedCommandCount(), 0);
    EXPECT_FALSE(ExchangeInUse());
    EXPECT_EQ(link.Source().Lines(), QStringList{QStringLiteral("outp 0")});
    ResetInterfaceObjects();
}
