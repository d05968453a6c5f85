// A source that sends more than it was asked is never read as answers: lines that come after a reply (a faulty
// source, a stuck buffer) put the link out of step, and it comes back through the marker before the next query
// is read. Every value is its own query's reply, or not taken and named; the pass after the flood reads right.
#include "common/testutil.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "core/host.h"
#include "fakesource/fakelink.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/interfaceobjects.h"
#include "io/owedreply.h"
#include "io/readpass.h"
#include "io/waits.h"
#include "io/rawreply.h"
#include "latewire.h"
#include "link/reading.h"
#include "platform/events/clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <iostream>
#include <optional>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

constexpr int kFloodTimeoutSeconds = 2;
// The trigger query of the measurement window, answered with the voltage the pass carries.
constexpr const char* kTriggerQuery = "inst:nsel 1;:meas:volt:ac?";
constexpr const char* kTriggerReply = "130.25";

// The readings of a pass: the late-reply pass with the trigger query after the frequency, each reply unlike the
// others.
QList<QPair<QString, QString>> FloodPass()
{
    QList<QPair<QString, QString>> pass;
    for (const LateAsked& a : kLatePass) {
        pass << qMakePair(QString::fromLatin1(a.query), QString::fromLatin1(a.reply));
        if (pass.size() == 1) pass << qMakePair(QString::fromLatin1(kTriggerQuery), QString::fromLatin1(kTriggerReply));
    }
    return pass;
}

// Asks the pass; every value is its own query's reply, or not taken with what became of it named. With
// `untakenFrom`, the reply of the query holding it and every one after it are not taken (the lines that came
// behind it were seen). Returns how many were taken.
int ExpectPassOwnOrNamed(const char* which, const char* untakenFrom = nullptr)
{
    SCOPED_TRACE(which);
    // Asked as one pass, as a window asks its readings: once one is lost, the rest is not asked.
    std::optional<ReadPass> pass;
    if (untakenFrom) pass.emplace(QStringLiteral("The flooded pass"));
    int taken = 0;
    bool untaken = false;
    for (const auto& [query, reply] : FloodPass()) {
        SCOPED_TRACE(query.toStdString());
        untaken = untaken || (untakenFrom && query.contains(QLatin1String(untakenFrom)));
        LinkLoss loss;
        const QString got = QueryCommand(0, query, kFloodTimeoutSeconds, &loss);
        const SourceReading reading = SourceReading::FromReply(got, loss.Lost(), query);
        if (untaken) EXPECT_FALSE(reading.Taken()) << "a reply with lines nobody asked for behind it taken";
        if (reading.Taken()) {
            EXPECT_EQ(*reading.Value(), reply.toFloat()) << "another query's reply taken";
            ++taken;
        } else if (pass && pass->Lost() && !loss.Lost()) {
            // Not asked: the pass lost its link at an earlier reading, and its report names it.
            EXPECT_FALSE(pass->Report().isEmpty());
        } else {
            EXPECT_TRUE(loss.Lost());
            EXPECT_FALSE(LostLinkCause(loss).isEmpty());
        }
    }
    return taken;
}

void PrepareFloodWire(FakeLink& link, LateWire wire)
{
    PrepareLateWire(link, wire);
    // The program's own pauses after a write and before a socket's read.
    gCmdDelay = 50;
    gLanRecDelay = 20;
    // Each line of a flood its own write, a millisecond after the one before.
    Clock::SetSpeed(1);
    gLanTimeout = kFloodTimeoutSeconds * 1000;
    link.Source().Register(QStringLiteral("MEASure:VOLTage:AC?"),
                           [](FakeSource& s, const ScpiCommand&) { s.Reply(QString::fromLatin1(kTriggerReply)); });
}

struct FloodRow {
    const char* name;
    int lines;
    const char* floodAt;   // the query whose reply floods
    int gapMs = 1;         // the gap between two lines of the flood ...
    int gapMaxMs = 0;      // ... or drawn from gapMs..gapMaxMs (seeded) when above it
};

const FloodRow kFloods[] = {
    {"1000 lines after the current", 1000, "fetc:curr:ac?"},
    {"100 lines after the current", 100, "fetc:curr:ac?"},
    {"5000 lines after the current", 5000, "fetc:curr:ac?"},
    {"1000 lines after the trigger query", 1000, "meas:volt:ac?"},
    {"1000 lines after the frequency", 1000, "meas:freq?"},
    // Gaps that vary as a busy source's do: a line may come after the next query was written.
    {"1000 lines 0-20 ms apart after the current", 1000, "fetc:curr:ac?", 0, 20},
    {"1000 lines 0-20 ms apart after the pass's last query", 1000, "fetc:curr:ampl:max?", 0, 20},
};

// The seed of a flood's gaps: KQZT_FLOOD_SEED when set (to replay a run), else a new one each run, printed.
quint32 FloodSeed()
{
    bool ok = false;
    const quint32 set = qEnvironmentVariable("KQZT_FLOOD_SEED").toUInt(&ok);
    const quint32 seed = ok ? set : QRandomGenerator::global()->generate();
    std::cout << "[ SEED     ] flood gaps seeded " << seed << " (KQZT_FLOOD_SEED)" << std::endl;
    return seed;
}

class FloodStream : public ::testing::TestWithParam<LateWireCase> {};

} // namespace

// One query answered with its reply and then a flood of the same line, each line its own write 1 ms apart:
// no value of that pass or the next is a flood line; the pass after the flood reads every value right.
TEST_P(FloodStream, LinesAfterAReplyAreNeverTakenForTheNextQueriesReplies)
{
    for (const FloodRow& row : kFloods) {
        SCOPED_TRACE(row.name);
        FakeLink link;
        PrepareFloodWire(link, GetParam().wire);
        EXPECT_EQ(ExpectPassOwnOrNamed("before"), FloodPass().size());
        FakeFaults flood;
        flood.floodAt = QLatin1String(row.floodAt);
        flood.floodLines = row.lines;
        flood.floodGapMs = row.gapMs;
        flood.floodGapMaxMs = row.gapMaxMs;
        flood.floodSeed = FloodSeed();
        link.Source().SetFaults(flood);
        ExpectPassOwnOrNamed("the flooded pass", row.floodAt);
        ExpectPassOwnOrNamed("the pass after");
        // Once the flood is all on its way, the next pass reads every value right.
        ServeEventsUntil([&link] { return !link.Source().HoldsReplies() && !link.OwesWork(); }, ScaledMs(20000));
        EXPECT_EQ(ExpectPassOwnOrNamed("once the flood has ended"), FloodPass().size());
        EXPECT_EQ(OwedReplies(), 0);
        EndLateWire();
    }
}

// Lines nobody asked for that come slower than the look behind each reply cannot be told at the moment of
// reading: they may be taken for the replies of the queries after them. The next pass finds them waiting, drops
// them and names the pass before as in doubt, in status-bar panel 1 and on the bus monitor.
TEST_P(FloodStream, LinesSlowerThanTheLookNameTheLastPassInDoubt)
{
    for (const int gapMs : {100, 200, 500}) {
        SCOPED_TRACE(gapMs);
        FakeLink link;
        PrepareFloodWire(link, GetParam().wire);
        FakeFaults flood;
        flood.floodAt = QStringLiteral("fetc:curr:ac?");
        flood.floodLines = 21;   // the reply and 20 lines after it
        flood.floodGapMs = gapMs;
        link.Source().SetFaults(flood);
        host().SetStatusText(1, QString());
        {
            ReadPass pass(QStringLiteral("The flooded pass"));
            for (const auto& asked : FloodPass()) QueryCommand(0, asked.first, kFloodTimeoutSeconds);
        }
        // The next pass comes a while later (a meter's tick, the operator's click): lines have come meanwhile.
        Delay(2.0f * float(gapMs));
        const QStringList flooded = BusMonitor::Instance().Lines();
        BusMonitor::Instance().Clear();
        {
            ReadPass next(QStringLiteral("The next pass"));
            QueryCommand(0, QStringLiteral("meas:freq?"), kFloodTimeoutSeconds);
        }
        static const QRegularExpression inDoubt(
            QStringLiteral("^The last pass may hold replies the source sent unasked: [1-9][0-9]* lines? came after it\\."));
        EXPECT_TRUE(inDoubt.match(host().StatusText(1)).hasMatch())
            << qPrintable(host().StatusText(1)) << "\nthe flooded pass: " << qPrintable(flooded.join('|'));
        const QStringList lines = BusMonitor::Instance().Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return inDoubt.match(l.mid(l.indexOf(QLatin1String("The last")))).hasMatch(); }))
            << qPrintable(lines.join('|'));
        EndLateWire();
    }
}

// A reply with a second line behind it in the same read is no reading, named; the link is brought back in step
// and the next query reads its own reply. A single reply ending in CR LF, or LF alone, is read.
TEST_P(FloodStream, AReplyWithASecondLineInTheSameReadIsNoReading)
{
    struct Row {
        const char* name;
        QByteArray bytes;   // what the source sends for the current, in one write
        bool taken;
    };
    const Row rows[] = {
        {"a second line", "5.5\n5.5\n", false},
        {"a second line of another value", "5.5\n230.1\n", false},
        {"a blank line behind", "5.5\n\n", false},
        {"CR LF", "5.5\r\n", true},
        {"LF alone", "5.5\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLink link;
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kFloodTimeoutSeconds * 1000;
        const QByteArray bytes = row.bytes;
        link.Source().Register(QStringLiteral("FETCh:CURRent:AC?"), [bytes](FakeSource& s, const ScpiCommand&) { s.Reply(bytes); });
        BusMonitor::Instance().Clear();
        LinkLoss loss;
        const QString reply = QueryCommand(0, QStringLiteral("fetc:curr:ac?"), kFloodTimeoutSeconds, &loss);
        if (row.taken) {
            EXPECT_EQ(reply, QStringLiteral("5.5"));
            EXPECT_FALSE(loss.Lost());
        } else {
            EXPECT_TRUE(reply.isEmpty()) << qPrintable(reply);
            EXPECT_EQ(loss.kind, LinkLoss::Kind::Unreadable);
            EXPECT_EQ(LostLinkCause(loss),
                      QStringLiteral("the reply to \"fetc:curr:ac?\" is no reading (the source sent more than one reply)"));
        }
        // The next query reads its own reply; a link brought back in step owes nothing after it.
        EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:volt:ac?"), kFloodTimeoutSeconds), QStringLiteral("230.1"))
            << qPrintable(BusMonitor::Instance().Lines().join('|'));
        EXPECT_EQ(OwedReplies(), 0);
        EndLateWire();
    }
}

INSTANTIATE_TEST_SUITE_P(Wires, FloodStream, ::testing::Values(kLateWires[0], kLateWires[1]), LateWireName);
