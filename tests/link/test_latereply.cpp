// A reply belongs to its query. A reply that comes after its query's time-out is waited for and dropped
// before the next query is written (shown in the bus monitor as late), never read as the next query's
// answer; one that does not come within the wait is cleared away. Over LAN, RS-232 and GPIB (the stand-in
// library, both call families), for queries, the error check of a checked send and block fetches.
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/owedreply.h"
#include "link/reading.h"
#include "io/transport.h"
#include "io/interfaceobjects.h"
#include "platform/clock.h"
#include "platform/gpib/gpib.h"
#include "standinlink.h"

#include <gtest/gtest.h>
#include <optional>
#include <QTimer>

namespace {

enum class LateWire { Lan, Serial, NiGpib, Sicl };

// The time-out of every query here: 3 s on each interface (the long class of a bus, a socket's and a serial
// line's time-out of that many seconds).
constexpr int kTimeoutSeconds = 3;

struct LateWireCase {
    const char* name;
    LateWire wire;
    int lateMs;     // a reply this late comes 1.5 s after its query gave up (SICL reads twice before it does)
    int beyondMs;   // a reply this late comes after the wait for it too
};

void PrintTo(const LateWireCase& c, std::ostream* os) { *os << c.name; }

const LateWireCase kLateWires[] = {{"Lan", LateWire::Lan, 4500, 0},
                                   {"Serial", LateWire::Serial, 4500, 0},
                                   {"NiGpib", LateWire::NiGpib, 4500, 9000},
                                   {"Sicl", LateWire::Sicl, 7700, 12500}};

// One reading of a pass: its query and the source's own reply to it, each unlike the others.
struct LateAsked {
    const char* query;
    const char* key;     // the fake source's value behind it
    const char* reply;
};
const LateAsked kLatePass[] = {{"meas:freq?", "measFreq", "60.0"},   {"fetc:volt:ac?", "voltAc", "230.1"},
                               {"fetc:curr:ac?", "currAc", "5.5"},   {"fetc:pow:ac?", "powAc", "1.1"},
                               {"fetc:pow:ac:pfac?", "pfac", "0.91"}, {"fetc:curr:ampl:max?", "ipk", "14.5"}};

constexpr int kAddress = 4;
// A block read gives up after one read of 3 s on every interface: a block this late comes 1.5 s after.
constexpr int kBlockLateMs = 4500;

// The fake's block reply to "TEST:BLOCk?": eight data bytes.
const QByteArray kBlockReply = QByteArrayLiteral("#18ABCDEFGH\n");

// The program's state for these tests, and `link`'s source reached over `wire`, its readings each their own.
void PrepareLateWire(FakeLink& link, LateWire wire)
{
    ResetProgramState();
    BusMonitor::Instance().Reset();
    gCmdDelay = 0;
    gLanRecDelay = 0;
    gFirmwareRevNum = 4.4f;
    gLogCommands = gLogResponses = true;
    Clock::SetSpeed(10);
    for (const LateAsked& a : kLatePass) link.Source().SetValue(QLatin1String(a.key), QLatin1String(a.reply));
    link.Source().SetLenient(true);
    switch (wire) {
    case LateWire::Lan:
        ASSERT_TRUE(link.UseLan());
        break;
    case LateWire::Serial:
        ASSERT_TRUE(link.UseSerial(1));
        break;
    case LateWire::NiGpib:
        LoadGpibStandIn(link, kAddress);
        gInterfaceType = InterfaceNiGpib;
        gGpibBoard = 0;
        gSourceAddress = kAddress;
        ibtmo(0, Gpib::T1s);   // as the identification leaves the board
        break;
    case LateWire::Sicl:
        LoadGpibStandIn(link, kAddress);
        gInterfaceType = InterfaceSiclGpib;
        gSourceAddress = kAddress;
        gSiclSession = iopen(QStringLiteral("gpib0,%1").arg(kAddress));
        itimeout(gSiclSession, 1000);
        break;
    }
}

// Undoes PrepareLateWire.
void EndLateWire()
{
    ResetInterfaceObjects();
    UnloadGpibStandIn();
    Clock::SetSpeed(1);
}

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

std::string LateWireName(const ::testing::TestParamInfo<LateWireCase>& info) { return info.param.name; }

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
    EXPECT_TRUE(got.data.startsWith("#18ABCDEFGH"));
    EXPECT_EQ(OwedReplies(), 0);
}

// A reply owed holds nothing that expects no reply: a plain command goes out at once, while the reply
// is still on its way.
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
             l.UseNiGpib(kAddress);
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
// with the source keeping IEEE 488.2's rules of the message exchange and without, each reading of the late
// pass is its own query's answer or not taken; once the source has caught up, the prompt pass after reads
// every value right; and what the way back in step made the source queue is never the next command's
// refusal.

namespace {

struct StepWireCase {
    const char* name;
    LateWire wire;
    bool ieee4882;
};

void PrintTo(const StepWireCase& c, std::ostream* os) { *os << c.name; }

const StepWireCase kStepWires[] = {{"Lan", LateWire::Lan, false},       {"LanIeee", LateWire::Lan, true},
                                   {"Serial", LateWire::Serial, false}, {"SerialIeee", LateWire::Serial, true},
                                   {"NiGpib", LateWire::NiGpib, false}, {"NiGpibIeee", LateWire::NiGpib, true},
                                   {"Sicl", LateWire::Sicl, false},     {"SiclIeee", LateWire::Sicl, true}};

// The time-out class of every query of these rows.
constexpr int kRowTimeoutSeconds = 2;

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

class InStepRows : public ::testing::TestWithParam<StepWireCase> {
protected:
    void SetUp() override
    {
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kRowTimeoutSeconds * 1000;
    }
    void TearDown() override { EndLateWire(); }

    FakeFaults Rules() const
    {
        FakeFaults f;
        f.ieee4882 = GetParam().ieee4882;
        return f;
    }

    // Asks each reading of the pass (an empty one once more when `repeatEmpty`); for each, its value when taken.
    static QList<std::optional<float>> Pass(bool repeatEmpty)
    {
        QList<std::optional<float>> values;
        for (const LateAsked& a : kLatePass) {
            std::optional<float> value = QueryReading(0, QLatin1String(a.query), kRowTimeoutSeconds).Value();
            if (!value && repeatEmpty) value = QueryReading(0, QLatin1String(a.query), kRowTimeoutSeconds).Value();
            values << value;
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
    for (const LateRow& row : kLateRows) {
        SCOPED_TRACE(row.name);
        FakeFaults late = Rules();
        row.fault(late);
        link.Source().SetFaults(late);
        ExpectEachOwnOrNotTaken(Pass(row.repeatEmpty), false);
        link.Source().SetFaults(Rules());
        LetTheSourceCatchUp();
        ExpectEachOwnOrNotTaken(Pass(false), true);
        // The way back in step is never the next command's refusal, and no entry of the source's is lost.
        EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString()) << qPrintable(BusMonitor::Instance().Lines().join('|'));
        EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << qPrintable(link.Source().ErrorQueue().join('|'));
        EXPECT_EQ(OwedReplies(), 0);
        BusMonitor::Instance().Clear();
    }
}

// What the way back in step reads of the source's queue: its own "-410" is dropped, and an entry the source
// queued for something else is handed to the link's next check, which names it; none is lost.
TEST_P(InStepRows, ARealEntryReadOnTheWayBackGoesToTheNextCheck)
{
    FakeFaults lost = Rules();
    lost.unansweredAt = QStringLiteral("fetc:volt:ac?");
    lost.unansweredRepeat = 1;
    link.Source().SetFaults(lost);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kRowTimeoutSeconds).Value());
    ASSERT_GT(OwedReplies(), 0);
    link.Source().PushError(-410, QStringLiteral("Query INTERRUPTED"));
    link.Source().PushError(-222, QStringLiteral("Data out of range"));

    // The next query brings the link in step, reads the queue on the way, and is answered.
    EXPECT_EQ(QueryReading(0, QStringLiteral("fetc:curr:ac?"), kRowTimeoutSeconds).Value(), std::optional<float>(5.5f));
    EXPECT_EQ(OwedReplies(), 0);
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << qPrintable(link.Source().ErrorQueue().join('|'));
    const QString refused = SendCommand(0, QStringLiteral("outp on"));
    EXPECT_TRUE(refused.contains(QLatin1String("-222"))) << qPrintable(refused);
    EXPECT_FALSE(refused.contains(QLatin1String("-410"))) << qPrintable(refused);
    // Handed once: the check after it is clear.
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString());
}

INSTANTIATE_TEST_SUITE_P(Wires, InStepRows, ::testing::ValuesIn(kStepWires), StepWireName);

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
    EXPECT_EQ(got.data, kBlockReply);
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

// The marker's answer is looked for at the end of each line, within that line only, and is found the same
// whether what came is looked at whole or as it comes, a byte at a time.
TEST(MarkerAnswer, FoundAtTheEndOfItsOwnLineOnly)
{
    struct Case {
        const char* name;
        QByteArray data;
        qsizetype start;   // -1: not found
        qsizetype end;
    };
    const Case cases[] = {
        {"alone", "7;A,B,C,D;7\n", 0, 12},
        {"after an empty line", "\n7;A,B,C,D;7\n", 1, 13},
        {"after a line of blanks", QByteArray("\r\0 \n7;A,B,C,D;7\r\n", 17), 4, 17},
        {"after a reply cut short", "+1.0;7;A,B,C,D;7\n", 5, 17},
        {"after lines without a field", "+1.0\n+2.0\n\n7;A,B,C,D;7\n", 11, 23},
        {"its fields over two lines", "7;A,B\n,C,D;7\n", -1, -1},
        {"an empty line after fields", "7;A,B,C,D;\n\n", -1, -1},
        {"another token", "\n8;A,B,C,D;8\n", -1, -1},
        {"led by a digit", "17;A,B,C,D;7\n", -1, -1},
        {"no line feed yet", "\n7;A,B,C,D;7", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerSearch whole;
        qsizetype start = -1;
        const qsizetype end = FindMarkerAnswer(c.data, 7, &whole, &start);
        EXPECT_EQ(end, c.end);
        if (c.end >= 0) {
            EXPECT_EQ(start, c.start);
            EXPECT_TRUE(IsMarkerAnswer(c.data.mid(start, end - start), 7));
        }
        MarkerSearch piecewise;
        qsizetype startAgain = -1, endAgain = -1;
        for (qsizetype n = 0; n <= c.data.size() && endAgain < 0; ++n)
            endAgain = FindMarkerAnswer(c.data.left(n), 7, &piecewise, &startAgain);
        EXPECT_EQ(endAgain, c.end);
        if (c.end >= 0) {
            EXPECT_EQ(startAgain, c.start);
        }
    }
    EXPECT_FALSE(IsMarkerAnswer("\n", 7));
    EXPECT_FALSE(IsMarkerAnswer("", 7));
    EXPECT_FALSE(IsMarkerAnswer("\n7;A,B,C,D;7\n", 7));
    EXPECT_TRUE(IsMarkerAnswer(" 7 ; A,B,C,D ; 7\r\n", 7));
}

// A fetch that ends early (here its write fails on the bus) still sends, as it ends, the commands queued
// while it held the exchange: nothing is left waiting, and the exchange is free again.
TEST(FetchStep, CommandsQueuedInAFetchThatEndsEarlyGoOutAsItEnds)
{
    ResetProgramState();
    gCmdDelay = 0;
    gFirmwareRevNum = 4.4f;
    FakeLink link;
    link.UseNiGpib(kAddress);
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
