// The way back in step never waits for ever: a marker whose answer does not come within its wait is given up
// and the next step writes another, so a source that answers again (after a silent pass, its marker answer
// lost, garbled or late) is read right at the first pass after, with no "Verify Connection...". The way back
// leaves the source's error queue as it found it: its own entries dropped, an earlier command's named as that
// command's and never as a later one's. It sets the event status enable register back once, and not over an
// operator's own setting. What floods in is let go as it is read.
#include "common/residentmemory.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "core/globals.h"
#include "core/host.h"
#include "fakesource/fakelink.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/interfaceobjects.h"
#include "io/owedreply.h"
#include "latewire.h"
#include "link/reading.h"
#include "link/runerrors.h"
#include "platform/events/clock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// The time-out of every query of these tests.
constexpr int kWayBackTimeoutSeconds = 2;
// The operator's setting of the event status enable register, which the way back leaves as it was.
constexpr int kWayBackOperatorEse = 36;

// Asks each reading of the pass; for each, its value when taken. `losses` gets what became of each not taken.
QList<std::optional<float>> WayBackPass(QList<LinkLoss>* losses = nullptr)
{
    QList<std::optional<float>> values;
    for (const LateAsked& a : kLatePass) {
        LinkLoss loss;
        const QString query = QLatin1String(a.query);
        const QString reply = QueryCommand(0, query, kWayBackTimeoutSeconds, &loss);
        values << SourceReading::FromReply(reply, loss.Lost(), query).Value();
        if (losses && loss.Lost()) *losses << loss;
    }
    return values;
}

// Every reading of `values` is its own query's reply; with `all`, every one was taken.
void ExpectOwnReadings(const QList<std::optional<float>>& values, bool all)
{
    ASSERT_EQ(values.size(), qsizetype(std::size(kLatePass)));
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(kLatePass[i].query);
        if (values[i]) EXPECT_EQ(*values[i], QString::fromLatin1(kLatePass[i].reply).toFloat());
        else EXPECT_FALSE(all) << "not taken";
    }
}

// The markers among the lines the source received (not their set-backs).
int MarkersWritten(const FakeSource& source)
{
    static const QRegularExpression marker(QStringLiteral("^\\*ESE\\?;"));
    int count = 0;
    for (const QString& line : source.Lines()) count += marker.match(line.trimmed()).hasMatch() ? 1 : 0;
    return count;
}

const LateWireCase kWayBackStreams[] = {kLateWires[0], kLateWires[1]};

// The event status enable register as the operator set it, and nothing of the way back's left in the queue
// for the next command.
void ExpectTheLinkAsTheOperatorLeftIt(FakeSource& source)
{
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*ese?"), kWayBackTimeoutSeconds), QString::number(kWayBackOperatorEse));
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString()) << qPrintable(BusMonitor::Instance().Lines().join('|'));
    EXPECT_TRUE(source.ErrorQueue().isEmpty()) << qPrintable(source.ErrorQueue().join('|'));
}

// The voltage's reply lost, and the marker that brings the link back answered 3 s late.
void LoseTheVoltageAndAnswerTheMarker3sLate(FakeFaults& f)
{
    f.unansweredAt = QStringLiteral("fetc:volt:ac?");
    f.unansweredRepeat = 1;
    f.lateAt = QStringLiteral("*ESE?");
    f.lateAtMs = 3000;
    f.lateRepeat = 1;
}

class WayBackStream : public ::testing::TestWithParam<LateWireCase> {};

} // namespace

// A prompt pass; then trouble for one pass; then the source answers again: the next pass reads every value
// right by itself. No step writes more than one marker, a silent source costs each step one time-out, no
// loss names the program's marker, and the operator's enable setting is as it was.
TEST_P(WayBackStream, TheFirstPassAfterTheSourceAnswersAgainReadsEveryValueRight)
{
    struct Row {
        const char* name;
        bool strict;                             // the source keeps IEEE 488.2's rules of the message exchange
        std::function<void(FakeFaults&)> fault;  // the trouble of the pass
        int markersAtMost;                       // over the trouble pass and the pass after
    };
    const Row rows[] = {
        {"silent for a pass", true, [](FakeFaults& f) { f.silent = true; }, 6},
        {"one marker answer lost", true,
         [](FakeFaults& f) {
             f.unansweredAt = QStringLiteral("fetc:volt:ac?|*ESE?");
             f.unansweredRepeat = 2;
         },
         2},
        {"a marker answered with a carriage return alone", true,
         [](FakeFaults& f) {
             f.unansweredAt = QStringLiteral("fetc:volt:ac?");
             f.unansweredRepeat = 1;
             f.crOnlyAt = QStringLiteral("*ESE?");
             f.crOnlyRepeat = 1;
         },
         2},
        {"a marker answered 3 s late", false, LoseTheVoltageAndAnswerTheMarker3sLate, 2},
        {"a marker answered 3 s late, IEEE 488.2's rules", true, LoseTheVoltageAndAnswerTheMarker3sLate, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLink link;
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kWayBackTimeoutSeconds * 1000;
        FakeFaults rules;
        rules.ieee4882 = row.strict;
        link.Source().SetFaults(rules);
        ASSERT_EQ(SendCommand(0, QStringLiteral("*ese %1").arg(kWayBackOperatorEse)), QString());
        ExpectOwnReadings(WayBackPass(), true);

        FakeFaults trouble = rules;
        row.fault(trouble);
        link.Source().SetFaults(trouble);
        link.Source().ClearLog();
        QList<LinkLoss> losses;
        const qint64 start = Clock::NowMs();
        ExpectOwnReadings(WayBackPass(&losses), false);
        const qint64 took = Clock::NowMs() - start;
        // Each step waits at most its own query's time-out.
        EXPECT_LE(took, qint64(std::size(kLatePass)) * kWayBackTimeoutSeconds * 1000 + ScaledMs(qint64(2000)));
        EXPECT_FALSE(losses.isEmpty());
        for (const LinkLoss& loss : losses) {
            EXPECT_FALSE(loss.owed.contains(QLatin1String("*ESE"), Qt::CaseInsensitive)) << qPrintable(LostLinkCause(loss));
            if (loss.kind == LinkLoss::Kind::OutOfStep) {
                EXPECT_FALSE(loss.owed.isEmpty());
            }
        }

        // The source answers again: the next pass reads every value right, with no click of the operator's.
        link.Source().SetFaults(rules);
        ExpectOwnReadings(WayBackPass(), true);
        EXPECT_EQ(OwedReplies(), 0);
        const int markers = MarkersWritten(link.Source());
        EXPECT_GE(markers, 1);
        EXPECT_LE(markers, row.markersAtMost) << qPrintable(link.Source().Lines().join('|'));
        ExpectTheLinkAsTheOperatorLeftIt(link.Source());
        EndLateWire();
    }
}

// An operator's "*ese 50" written while a marker is owed is not undone: the register is set back to it (as the
// marker written after it read it), never to the value before it nor to a marker's own setting; with the
// marker's answer lost, and with it late.
TEST_P(WayBackStream, AnOperatorsEnableSettingWrittenWhileAMarkerIsOwedIsKept)
{
    struct Row {
        const char* name;
        std::function<void(FakeFaults&)> fault;   // the trouble of the marker that goes out first
    };
    const Row rows[] = {
        {"its answer lost", [](FakeFaults& f) { f.unansweredAt = QStringLiteral("*ESE?"); }},
        {"its answer 3 s late",
         [](FakeFaults& f) {
             f.lateAt = QStringLiteral("*ESE?");
             f.lateAtMs = 3000;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLink link;
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kWayBackTimeoutSeconds * 1000;
        ASSERT_EQ(SendCommand(0, QStringLiteral("*ese %1").arg(kWayBackOperatorEse)), QString());
        FakeFaults lost;
        lost.unansweredAt = QStringLiteral("fetc:volt:ac?");
        lost.unansweredRepeat = 1;
        link.Source().SetFaults(lost);
        EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kWayBackTimeoutSeconds).Taken());
        FakeFaults marker;
        row.fault(marker);
        marker.unansweredRepeat = 1;
        marker.lateRepeat = 1;
        link.Source().SetFaults(marker);
        EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:curr:ac?"), kWayBackTimeoutSeconds).Taken());
        ASSERT_GT(OwedReplies(), 0);
        SendCommandNoCheck(0, QStringLiteral("*ese 50"));
        ASSERT_TRUE(link.Source().WaitForLastLine(QStringLiteral("*ese 50")));
        EXPECT_EQ(QueryReading(0, QStringLiteral("fetc:pow:ac?"), kWayBackTimeoutSeconds).Value(), std::optional<float>(1.1f));
        EXPECT_EQ(OwedReplies(), 0);
        EXPECT_EQ(QueryCommand(0, QStringLiteral("*ese?"), kWayBackTimeoutSeconds), QStringLiteral("50"));
        const QStringList setBacks = link.Source().Lines().filter(QRegularExpression(QStringLiteral("^\\*ESE \\d+$")));
        EXPECT_TRUE(setBacks.isEmpty() || setBacks == QStringList{QStringLiteral("*ESE 50")}) << qPrintable(setBacks.join('|'));
        EndLateWire();
    }
}

// "Verify Connection..." (the link started afresh) while a marker is unanswered leaves the event status enable
// register at the value it held before the markers (the operator's), never at a marker's own setting.
TEST_P(WayBackStream, StartingTheLinkAfreshSetsTheRegisterBackToItsValueBeforeTheMarkers)
{
    FakeLink link;
    PrepareLateWire(link, GetParam().wire);
    gLanTimeout = kWayBackTimeoutSeconds * 1000;
    ASSERT_EQ(SendCommand(0, QStringLiteral("*ese %1").arg(kWayBackOperatorEse)), QString());
    FakeFaults f;
    f.unansweredAt = QStringLiteral("fetc:volt:ac?|*ESE?");
    f.unansweredRepeat = 2;
    link.Source().SetFaults(f);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kWayBackTimeoutSeconds).Taken());
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:curr:ac?"), kWayBackTimeoutSeconds).Taken());
    ASSERT_GT(OwedReplies(), 0);
    link.WaitForWritten();
    ASSERT_EQ(MarkersWritten(link.Source()), 1);
    link.Source().SetFaults({});
    EXPECT_TRUE(StartSourceLinkAfresh());
    EXPECT_EQ(OwedReplies(), 0);
    EXPECT_EQ(QueryCommand(0, QStringLiteral("*ese?"), kWayBackTimeoutSeconds), QString::number(kWayBackOperatorEse));
    EndLateWire();
}

// The meter's pass: each reading asked in turn, nothing more once the source is lost to the pass.
QList<std::optional<float>> MeterPass()
{
    ReadingPass pass;
    QList<std::optional<float>> values;
    for (const LateAsked& a : kLatePass) values << pass.Ask(0, QLatin1String(a.query), kWayBackTimeoutSeconds).Value();
    return values;
}

// A pass whose voltage reply is lost, and whose marker the source answers 1 ms after it was written with a
// cut answer (a carriage return alone, or a line without its end): the line was quiet for 1 ms less than the
// marker's wait when that wait ended. The next step tests the marker again, gives it up and writes a new one,
// so the first pass after, the source answering again, reads every value right.
TEST_P(WayBackStream, AMarkerAnsweredCutJustAfterItsWriteIsGivenUpAndThePassAfterReadsRight)
{
    const struct {
        const char* name;
        std::function<void(FakeFaults&)> cut;
    } rows[] = {
        {"a carriage return alone",
         [](FakeFaults& f) {
             f.crOnlyAt = QStringLiteral("*ESE?");
             f.crOnlyRepeat = 1;
         }},
        {"a line cut short",
         [](FakeFaults& f) {
             f.cutAt = QStringLiteral("*ESE?");
             f.cutRepeat = 1;
             f.cutKeeps = 5;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLink link;
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = kWayBackTimeoutSeconds * 1000;
        FakeFaults rules;
        rules.ieee4882 = true;
        link.Source().SetFaults(rules);
        ASSERT_EQ(SendCommand(0, QStringLiteral("*ese %1").arg(kWayBackOperatorEse)), QString());
        ExpectOwnReadings(MeterPass(), true);

        FakeFaults trouble = rules;
        trouble.unansweredAt = QStringLiteral("fetc:volt:ac?");
        trouble.unansweredRepeat = 1;
        trouble.lateAt = QStringLiteral("*ESE?");
        trouble.lateAtMs = 1;
        trouble.lateRepeat = 1;
        row.cut(trouble);
        link.Source().SetFaults(trouble);
        link.Source().ClearLog();
        ExpectOwnReadings(MeterPass(), false);
        ASSERT_EQ(MarkersWritten(link.Source()), 1) << qPrintable(link.Source().Lines().join('|'));

        // The source answers again: the first pass after reads every value right.
        link.Source().SetFaults(rules);
        link.Source().ClearLog();
        ExpectOwnReadings(MeterPass(), true);
        EXPECT_EQ(OwedReplies(), 0);
        EXPECT_EQ(MarkersWritten(link.Source()), 1) << qPrintable(link.Source().Lines().join('|'));
        ExpectTheLinkAsTheOperatorLeftIt(link.Source());
        EndLateWire();
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, WayBackStream, ::testing::ValuesIn(kWayBackStreams), LateWireName);

namespace {
class WayBackQueue : public ::testing::TestWithParam<LateWireCase> {
protected:
    // `link`'s source over the wire, keeping IEEE 488.2's rules; "volt 999" refused (-222) once, with its
    // "*esr?" answered late: that check is lost.
    void RefuseVoltWithItsCheckLate(FakeLink& link)
    {
        PrepareLateWire(link, GetParam().wire);
        gLanTimeout = 3000;
        host().SetStatusText(1, QString());
        FakeFaults f;
        f.ieee4882 = true;
        f.refuseAt = QStringLiteral("volt 999");
        f.refuseRepeat = 1;
        f.lateAt = QStringLiteral("*esr?");
        f.lateAtMs = GetParam().lateMs;
        f.lateRepeat = 1;
        link.Source().SetFaults(f);
        const QString refused = SendCommand(0, QStringLiteral("volt 999"));
        EXPECT_TRUE(ErrorCheckLost(refused)) << qPrintable(refused);
    }
};
} // namespace

// The source refuses "volt 999" (-222) and answers its "*esr?" late: that check is lost, and the entry is named
// as "volt 999"'s once the link is back in step; "outp on" then succeeds, and a later refusal is reported as
// itself, never as the earlier entry. On every wire, against a source that keeps IEEE 488.2's rules.
TEST_P(WayBackQueue, ARefusedCommandsEntryIsNeverALaterCommandsRefusal)
{
    FakeLink link;
    RefuseVoltWithItsCheckLate(link);
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString()) << qPrintable(BusMonitor::Instance().Lines().join('|'));
    EXPECT_EQ(host().StatusText(1),
              QStringLiteral("The source's error queue held, for \"volt 999\": -222,\"Data out of range\""));
    FakeFaults g;
    g.ieee4882 = true;
    g.refuseAt = QStringLiteral("outp:prot:cle");
    g.errorCode = -113;
    g.errorText = QStringLiteral("Undefined header");
    link.Source().SetFaults(g);
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp:prot:cle")), QStringLiteral("-113,\"Undefined header\"\r\n"));
    EXPECT_EQ(SendCommand(0, QStringLiteral("outp on")), QString());
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << qPrintable(link.Source().ErrorQueue().join('|'));
    EXPECT_EQ(OwedReplies(), 0);
    EndLateWire();
}

// The same refusal outside any run, then a run whose first step is a checked command: the run's command
// succeeds and the run does not fail, for the entry is none of its commands'; it is named in the status bar as
// "volt 999"'s. A run holds only what its own commands may have made.
TEST_P(WayBackQueue, AnEntryOfACommandBeforeTheRunIsNoFailureOfTheRun)
{
    FakeLink link;
    RefuseVoltWithItsCheckLate(link);
    {
        RunOutcome run;
        const RunOutcome::Scope scope = run.Begin();
        const RunErrors sent = run.Send(0, QStringLiteral("outp on"));
        EXPECT_TRUE(sent.IsClear()) << qPrintable(sent.text);
        EXPECT_FALSE(run.TakeEndsRun(sent));
        EXPECT_TRUE(RunHeldErrors().isEmpty()) << qPrintable(RunHeldErrors().join('|'));
        const RunErrors read = run.ReadErrors();
        EXPECT_TRUE(read.IsClear()) << qPrintable(read.text);
        EXPECT_FALSE(run.TakeEndsRun(read));
        EXPECT_EQ(run.TheEnd().kind, RunEnd::Kind::Completed);
    }
    EXPECT_EQ(host().StatusText(1),
              QStringLiteral("The source's error queue held, for \"volt 999\": -222,\"Data out of range\""));
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << qPrintable(link.Source().ErrorQueue().join('|'));
    EXPECT_EQ(OwedReplies(), 0);
    EndLateWire();
}

INSTANTIATE_TEST_SUITE_P(Wires, WayBackQueue, ::testing::ValuesIn(kLateWires), LateWireName);

// A 10 MB reply without a line feed, with the bus monitor logging: what the way back drops it lets go as it
// reads (nothing of it held after a step), the bus monitor gets one line for the whole run, the event loop
// answers throughout, and the pass after the source behaves again reads every value right.
TEST(WayBackFlood, ATenMegabyteReplyIsLetGoAsItIsReadAndTheLinkComesBack)
{
    constexpr qsizetype kFlood = 10 * 1024 * 1024;
    FakeLink link;
    PrepareLateWire(link, LateWire::Lan);
    gLanTimeout = kWayBackTimeoutSeconds * 1000;
    auto flood = std::make_shared<bool>(false);
    link.Source().Register(QStringLiteral("FETCh:CURRent:AC?"), [flood](FakeSource& s, const ScpiCommand&) {
        if (std::exchange(*flood, false)) s.Reply(QByteArray(kFlood, '7'));
        else s.Reply(s.Value(QStringLiteral("currAc")));
    });
    ExpectOwnReadings(WayBackPass(), true);
    const qint64 before = ResidentKb();

    // The event loop's answers, timed by a timer of 10 ms.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 slowest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        slowest = qMax(slowest, sinceTick.restart());
    });
    tick.start();
    *flood = true;
    BusMonitor::Instance().Clear();
    qsizetype heldMost = 0;
    bool floodedAsked = false;
    for (const LateAsked& a : kLatePass) {
        LinkLoss loss;
        QueryCommand(0, QLatin1String(a.query), kWayBackTimeoutSeconds, &loss);
        // After the flooded query's own read, each step holds nothing of what it dropped.
        if (floodedAsked) heldMost = qMax(heldMost, HeldInputBytes(*SourceTransport()));
        floodedAsked = floodedAsked || QLatin1String(a.query) == QLatin1String("fetc:curr:ac?");
    }
    const QList<std::optional<float>> first = WayBackPass();
    ExpectOwnReadings(first, false);
    ExpectOwnReadings(WayBackPass(), true);
    tick.stop();
    const qint64 after = ResidentKb();
    EXPECT_EQ(heldMost, 0);
    EXPECT_EQ(OwedReplies(), 0);
    // One line for the whole flood: its first bytes and its size.
    const QStringList lines = BusMonitor::Instance().Lines().filter(QStringLiteral("7777777777"));
    ASSERT_EQ(lines.size(), 1) << qPrintable(lines.join('|').left(2000));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<-- late reply to \"fetc:curr:ac?\", dropped: 7777"))) << qPrintable(lines[0]);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("\\((\\d+) bytes\\)$")).match(lines[0]);
    ASSERT_TRUE(size.hasMatch()) << qPrintable(lines[0]);
    EXPECT_GE(size.captured(1).toLongLong(), kFlood);
    EXPECT_LE(slowest, ScaledMs(qint64(500)));
    std::cout << "[ MEASURED ] slowest event-loop answer " << slowest << " ms; resident memory " << before / 1024
              << " MB before, " << after / 1024 << " MB after" << std::endl;
    EndLateWire();
}

// Starting afresh (as "Verify Connection..." does) on a line that owes a reply and is flooded with whole lines:
// what waits is read until quiet and let go as it is read, shown as the late reply and one line for the rest
// (its first bytes and its size), and the next query reads its own reply.
TEST(WayBackFlood, StartingAfreshLetsGoOfAFloodOfWholeLines)
{
    FakeLink link;
    PrepareLateWire(link, LateWire::Lan);
    gLanTimeout = kWayBackTimeoutSeconds * 1000;
    FakeFaults lost;
    lost.unansweredAt = QStringLiteral("fetc:volt:ac?");
    lost.unansweredRepeat = 1;
    link.Source().SetFaults(lost);
    EXPECT_FALSE(QueryReading(0, QStringLiteral("fetc:volt:ac?"), kWayBackTimeoutSeconds).Taken());
    ASSERT_EQ(OwedReplies(), 1);
    BusMonitor::Instance().Clear();
    QByteArray lines;
    for (int i = 0; i < 200000; ++i) lines += "7.7\n";
    link.Source().Emit(lines);
    // The drain is bounded by the owed time-out and a second (quiet for the time-out), the time a source
    // sending without pause is given to stop. Judged once the flood is all on its way (the source holds none
    // of it and its server has written it out), and on the program's own clock: the wire's fast clock would
    // make that bound a few hundred real milliseconds, which a loaded machine's pauses outlast.
    ServeEventsUntil([&link] { return !link.Source().HoldsReplies() && !link.OwesWork(); }, ScaledMs(20000));
    ASSERT_TRUE(link.WaitForProgramToHold(4));   // the late reply, at least, waits at the program's end
    const double speed = Clock::Speed();
    Clock::SetSpeed(1);
    const bool started = StartSourceLinkAfresh();
    Clock::SetSpeed(speed);
    ASSERT_TRUE(started);
    EXPECT_EQ(HeldInputBytes(*SourceTransport()), 0);
    EXPECT_EQ(OwedReplies(), 0);
    EXPECT_EQ(BusMonitor::Instance().Lines(),
              (QStringList{QStringLiteral("<-- late reply to \"fetc:volt:ac?\", dropped: 7.7"),
                           QStringLiteral("<-- reply nobody asked for, dropped: 7.7\\n7.7\\n7.7\\n7.7\\n7.7\\n7.7\\n7.7\\n7.7\\n... (%1 bytes)")
                               .arg(lines.size() - 4)}));
    EXPECT_EQ(QueryReading(0, QStringLiteral("fetc:curr:ac?"), kWayBackTimeoutSeconds).Value(), std::optional<float>(5.5f));
    EndLateWire();
}
