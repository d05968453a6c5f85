// The watt-hour meter window: its rules, and its commands against the fake source.
#include "fakesource/fakelink.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "io/transports.h"
#include "io/exchange.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "setup/frmWattHour.h"
#include "setup/setupfixture.h"
#include "setup/state.h"
#include "setup/watthour_logic.h"
#include "shell/runregistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include "common/replyof.h"
#include "common/runoncewhen.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowqueue.h"
#include "platform/events/inputhold.h"

#include <QWidget>
#include "platform/events/windowlifetime.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

TEST(WattHourLogic, ElapsedTimeText)
{
    QString label;
    EXPECT_EQ(ElapsedTimeText(ReplyOf("1,2,3,45").Fields(), &label), QStringLiteral("01:02:03:045"));
    EXPECT_EQ(label, QStringLiteral("01:02:03:"));
    EXPECT_EQ(ElapsedTimeText(ReplyOf("7").Fields(), &label), QStringLiteral("007"));
    EXPECT_EQ(label, QString());
    EXPECT_EQ(ElapsedTimeText(ReplyOf(QString()).Fields(), &label), QString());
    // A field that is no number is no elapsed time (never "00"): not read.
    for (const char* reply : {"x", "1,x,3,4", "1,2,3,", "1,2,3,4 ms"}) {
        EXPECT_EQ(ElapsedTimeText(ReplyOf(reply).Fields(), &label), QString()) << reply;
        EXPECT_EQ(label, QString()) << reply;
    }
    // A total: the reply's reading by the one rule; nothing for a reply that is none (a unit after the
    // number included).
    EXPECT_EQ(WattHourReading(ReplyOf(" 2.5 ").Reading()), 2.5);
    EXPECT_EQ(WattHourReading(ReplyOf("0.000").Reading()), 0.0);
    for (const char* reply : {"", "x", "kWh 2.5", "2.5 kWh", "12abc", "1.#QNAN"}) EXPECT_FALSE(WattHourReading(ReplyOf(reply).Reading())) << reply;
    EXPECT_EQ(SimulatedElapsedText(3661), QStringLiteral("01:01:01"));
    EXPECT_EQ(SimulatedElapsedText(86400 + 5), QStringLiteral("00:00:05"));
}

TEST(WattHourLogic, PlotTime)
{
    struct { const char* text; const char* shown; int spacing; } cases[] = {
        {"1", "1", 15}, {"0", "1", 15}, {"-3", "1", 15}, {"200", "168", 2520}, {"2.5", "2", 30},
        {"3.5", "4", 60}, {"abc", "1", 15}, {"", "1", 15}, {"24", "24", 360},
    };
    for (const auto& c : cases) {
        QString shown;
        EXPECT_EQ(ReadPlotTime(QString::fromLatin1(c.text), &shown), c.spacing) << c.text;
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.text;
    }
}

TEST(WattHourLogic, PhasesRunningReplyAndRing)
{
    EXPECT_EQ(WattHourPhases(0, false), QList<int>{0});
    EXPECT_EQ(WattHourPhases(1, false), (QList<int>{0, 1, 2}));
    EXPECT_EQ(WattHourPhases(1, true), (QList<int>{0, 2}));
    for (const char* r : {"ON", "on", "1"}) EXPECT_TRUE(WattHourRunningReply(ReplyOf(r).State())) << r;
    for (const char* r : {"0", "OFF", ""}) EXPECT_FALSE(WattHourRunningReply(ReplyOf(r).State())) << r;

    WattHourState s;
    s.PlotSpacing = 15;
    s.Read[0] = true;
    int samples = 0;
    for (int tick = 1; tick <= 15 * 242; ++tick) {
        s.WattHours[0] = tick;
        if (WattHourTickDue(s)) {
            EXPECT_EQ(tick % 15, 0);
            StoreWattHourSample(s, {0});
            ++samples;
        }
    }
    EXPECT_EQ(samples, 242);
    // The 242nd sample overwrote slot 0.
    EXPECT_EQ(s.PlotPos, 1);
    EXPECT_EQ(s.PlotData[0][0], float(15 * 242));
    EXPECT_EQ(s.PlotData[0][1], float(15 * 2));
    // A total not read at the sample leaves its slot without a point.
    s.Read[0] = false;
    StoreWattHourSample(s, {0});
    EXPECT_EQ(s.PlotData[0][1], kWattHourNoSample);
    // Lowering the spacing below the ticks counted samples at the next tick.
    for (int i = 0; i < 10; ++i) WattHourTickDue(s);
    s.PlotSpacing = 5;
    EXPECT_TRUE(WattHourTickDue(s));
}

using WattHour = SetupFixture;

TEST_F(WattHour, StartTickAndStopByPhaseMode)
{
    struct Case {
        int phaseMode;
        bool split;
        QStringList tick;
        QStringList tabs;
    } cases[] = {
        {PhaseSingle, false, {"whm:etim?", "inst:coup none", "inst:nsel 1", "whm:who?"}, {"Phase A"}},
        {PhaseThree, false,
         {"whm:etim?", "inst:coup none", "inst:nsel 1", "whm:who?", "inst:nsel 2", "whm:who?", "inst:nsel 3",
          "whm:who?", "inst:coup all", "whm:who?"},
         {"Phase A", "Phase B", "Phase C", "Phase Sum"}},
        {PhaseThree, true,
         {"whm:etim?", "inst:coup none", "inst:nsel 1", "whm:who?", "inst:nsel 3", "whm:who?", "inst:coup all",
          "whm:who?"},
         {"Phase A", "Phase C", "Phase Sum"}},
    };
    for (const Case& c : cases) {
        SetUp();
        gPhaseMode = c.phaseMode;
        gModelPhaseAngle = c.split ? 180 : 120;
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        link.Source().SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
        link.Source().SetValue(QStringLiteral("whmWho3"), QStringLiteral("2.5"));
        link.Source().SetValue(QStringLiteral("whmWhoSum"), QStringLiteral("4.000"));
        auto* w = new frmWattHour;
        EXPECT_EQ(Traffic(link.Source().Lines()), QStringList{"whm:stat?"});
        EXPECT_TRUE(w->cmdStart->isEnabled());
        QStringList tabs;
        for (int i = 0; i < w->tbsPhase->count(); ++i) tabs << w->tbsPhase->tabText(i);
        EXPECT_EQ(tabs, c.tabs);
        link.Source().ClearLog();
        w->StartWattHour();
        w->tmrUpdate->stop();   // the test ticks by hand
        w->RetrieveWHMData();
        w->StopWattHour();
        QStringList expected{"whm:stat 1"};
        expected << c.tick << QStringLiteral("whm:stat 0");
        // The stop ends in a plain send: wait (bounded) for it to reach the source.
        WaitUntil([&] { return Traffic(link.Source().Lines()).size() >= expected.size(); }, 2000.0 * Clock::Speed());
        EXPECT_EQ(Traffic(link.Source().Lines()), expected) << c.phaseMode << c.split;
        EXPECT_EQ(w->lblMELT->text(), QStringLiteral("01:02:03:045"));
        if (c.phaseMode == PhaseThree) {
            EXPECT_EQ(w->lblMWattHour[2]->text(), QStringLiteral("2.5"));
            EXPECT_DOUBLE_EQ(gWattHour.WattHours[2], 2.5);
            EXPECT_DOUBLE_EQ(gWattHour.WattHours[3], 4.0);
        }
        EXPECT_FALSE(gWattHourBusy);
        EXPECT_FALSE(w->tmrUpdate->isActive());
        delete w;
        TearDown();
    }
}

TEST_F(WattHour, ARunningMeterOpensTheWindowRunning)
{
    for (const char* reply : {"ON", "1", "0", "OFF"}) {
        SetUp();
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        link.Source().SetValue(QStringLiteral("whmState"), QString::fromLatin1(reply));
        auto* w = new frmWattHour;
        const bool running = QByteArray(reply) == "ON" || QByteArray(reply) == "1";
        EXPECT_EQ(w->tmrUpdate->isActive(), running) << reply;
        EXPECT_EQ(w->cmdStop->isEnabled(), running) << reply;
        delete w;
        TearDown();
    }
}

// A tick while a standard measurement pass reads (also from inside one of the pass's query waits) or
// while another window's run goes on only says why in the caption: nothing read, no tick counted.
TEST_F(WattHour, WhileAPassOrARunGoesOnTicksOnlyChangeTheCaption)
{
    enum class During { Pass, PassQuery, Run };
    for (const During during : {During::Pass, During::PassQuery, During::Run}) {
        SCOPED_TRACE(int(during));
        SetUp();
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        auto* w = new frmWattHour;
        w->StartWattHour();
        w->tmrUpdate->stop();
        link.WaitForWritten();
        link.Source().ClearLog();
        QWidget runWindow;
        runWindow.setWindowTitle(QStringLiteral("Sequencer"));
        bool running = during == During::Run;
        const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [] {});
        gMeasBusy = during != During::Run;
        gWattHourBusy = true;
        const int ticks = gWattHour.TickCount;
        {
            std::optional<ExchangeHold> step;
            if (during == During::PassQuery) step.emplace();
            w->RetrieveWHMData();
        }
        EXPECT_EQ(w->windowTitle(), during == During::Run ? QStringLiteral("Waiting for the run in \"Sequencer\"")
                                                          : QStringLiteral("Waiting for Meas cycle"));
        EXPECT_FALSE(gWattHourBusy);
        EXPECT_EQ(gWattHour.TickCount, ticks);
        link.WaitForWritten();
        EXPECT_TRUE(Traffic(link.Source().Lines()).isEmpty());
        // Once the pass or the run is over the next tick reads, under the meter's caption.
        gMeasBusy = false;
        running = false;
        w->RetrieveWHMData();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Watt Hour Measurement"));
        EXPECT_EQ(gWattHour.TickCount, ticks + 1);
        delete w;
        TearDown();
    }
}

// A tick inside another exchange step's wait (another window's query) reads nothing: its queries would be
// refused. The window keeps what its last reading showed, and the next tick reads.
TEST_F(WattHour, ATickInsideAnotherStepsWaitReadsNothingAndKeepsTheLastReading)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
    auto* w = new frmWattHour;
    w->StartWattHour();
    w->tmrUpdate->stop();   // the test ticks by hand
    w->RetrieveWHMData();
    ASSERT_EQ(w->lblMELT->text(), QStringLiteral("01:02:03:045"));
    link.WaitForWritten();
    link.Source().ClearLog();
    const int ticks = gWattHour.TickCount;
    {
        const ExchangeHold step;
        w->RetrieveWHMData();
    }
    EXPECT_EQ(w->lblMELT->text(), QStringLiteral("01:02:03:045"));
    EXPECT_EQ(gWattHour.TickCount, ticks);
    EXPECT_FALSE(gWattHourBusy);
    link.WaitForWritten();
    EXPECT_TRUE(Traffic(link.Source().Lines()).isEmpty());
    w->RetrieveWHMData();
    EXPECT_EQ(gWattHour.TickCount, ticks + 1);
    delete w;
}

TEST_F(WattHour, SimulationSamplesEveryFifteenTimesTTicksOnTheClock)
{
    gPhaseMode = PhaseThree;
    for (auto& p : gPhase) {
        p.Voltage = 120;
        p.CurrLimit = 10;
    }
    Clock::SetSpeed(200);
    auto* w = new frmWattHour;
    w->txtPlotTime->setText(QStringLiteral("1"));
    w->ReadPlotTimeBox();
    w->StartWattHour();
    // 30 ticks of the timer on the sped-up clock: two samples.
    // Bounded by 20 s of real time for a loaded machine.
    ASSERT_TRUE(WaitUntil([] { return gWattHour.SimSeconds >= 30; }, 20000.0 * Clock::Speed()));
    w->StopWattHour();
    const long secs = gWattHour.SimSeconds;
    EXPECT_EQ(gWattHour.PlotPos, secs / 15);
    // 1.2 kW a phase for 15 s, sampled in slot 0.
    EXPECT_NEAR(gWattHour.PlotData[0][0], 1.2 * 15 / 3600, 1e-6);
    EXPECT_NEAR(gWattHour.PlotData[3][0], 3 * 1.2 * 15 / 3600, 1e-6);
    EXPECT_EQ(w->lblMELT->text(), SimulatedElapsedText(secs));
    EXPECT_NEAR(gWattHour.WattHours[3], 3 * 1.2 * secs / 3600, 1e-9);
    // A new start begins every total from zero: none shows the last run's.
    w->StartWattHour();
    w->tmrUpdate->stop();
    for (const QLabel* l : w->lblMWattHour) EXPECT_EQ(l->text(), FormatDisplay(0.0, QStringLiteral("#0.000")));
    w->StopWattHour();
    delete w;
}

namespace {

// A meter whose readings fail.
class FailingMeter : public frmWattHour {
public:
    int reads = 0;

protected:
    void ReadOnce() override
    {
        ++reads;
        throw std::runtime_error("link lost");
    }
};

} // namespace

TEST_F(WattHour, ATickWhileTheErrorMessageIsOpenDoesNothing)
{
    auto* w = new FailingMeter;
    int boxes = 0;
    SetMsgBoxResponder([&](const MsgBoxRequest&) {
        ++boxes;
        // Ticks keep coming while the message is open.
        w->RetrieveWHMData();
        w->RetrieveWHMData();
        return MsgBoxAnswer{};
    });
    w->RetrieveWHMData();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(w->reads, 1);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("Error in RetrieveWHMData: link lost"));
    EXPECT_FALSE(gWattHourBusy);
    // Once it is closed the next tick tries again.
    w->RetrieveWHMData();
    EXPECT_EQ(w->reads, 2);
    delete w;
}

namespace {

// A meter closed by the operator while its reading waits for the source.
class ClosedWhileReading : public frmWattHour {
public:
    bool stillOpenAfterClose = false;
    bool* destroyed = nullptr;
    ~ClosedWhileReading() override
    {
        if (destroyed) *destroyed = true;
    }

protected:
    void ReadOnce() override
    {
        close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stillOpenAfterClose = true;   // `this` is still here
    }
};

} // namespace

TEST_F(WattHour, ClosingDuringAReadingClosesWhenItHasReturned)
{
    bool destroyed = false;
    auto* w = new ClosedWhileReading;
    w->destroyed = &destroyed;
    QPointer<frmWattHour> guard(w);
    w->RetrieveWHMData();
    EXPECT_TRUE(w->stillOpenAfterClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(guard.isNull());
}

// Readings the source did not give (an empty reply, one that is no number, none) show "n/a" beside the
// others, never 0 nor an earlier value, and leave their plot slots without a point.
TEST_F(WattHour, AReadingNotTakenShowsNaAndNoPlotPoint)
{
    gPhaseMode = PhaseThree;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& src = link.Source();
    src.SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
    src.SetValue(QStringLiteral("whmWho1"), QStringLiteral("1.250"));
    src.SetValue(QStringLiteral("whmWho2"), QStringLiteral("2.000"));
    src.SetValue(QStringLiteral("whmWho3"), QStringLiteral("3.000"));
    src.SetValue(QStringLiteral("whmWhoSum"), QStringLiteral("6.250"));
    auto* w = new frmWattHour;
    // Nothing is shown as read before the meter was read.
    EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w->lblMELT->text(), QStringLiteral("n/a"));
    w->txtPlotTime->setText(QStringLiteral("1"));
    w->ReadPlotTimeBox();
    gWattHour.PlotSpacing = 1;   // a sample at every tick
    w->StartWattHour();
    w->tmrUpdate->stop();   // the test ticks by hand
    EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("n/a"));
    w->RetrieveWHMData();
    EXPECT_EQ(w->lblMWattHour[1]->text(), QStringLiteral("2.000"));
    // Phase B answers empty, phase C "x", the sum not at all; the elapsed time is no number.
    src.SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,x,45"));
    src.Register(QStringLiteral("WHM:WHOur?"), [](FakeSource& s, const ScpiCommand&) {
        if (s.Coupled()) return;   // the sum: no reply
        static const char* kReplies[4] = {"", "1.500", "", "x"};
        s.Reply(QString::fromLatin1(kReplies[s.SelectedPhase() & 3]));
    });
    ClearMsgBoxLog();
    w->RetrieveWHMData();
    EXPECT_EQ(w->lblMELT->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("1.500"));
    for (int i : {1, 2, 3}) EXPECT_EQ(w->lblMWattHour[size_t(i)]->text(), QStringLiteral("n/a")) << i;
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    // Slot 0 holds the first tick's totals, slot 1 only phase A's.
    EXPECT_EQ(gWattHour.PlotPos, 2);
    EXPECT_FLOAT_EQ(gWattHour.PlotData[1][0], 2.0f);
    EXPECT_FLOAT_EQ(gWattHour.PlotData[0][1], 1.5f);
    for (int g : {1, 2, 3}) EXPECT_EQ(gWattHour.PlotData[size_t(g)][1], kWattHourNoSample) << g;
    EXPECT_TRUE(w->pegoPlot[1]->isNoData(float(w->pegoPlot[1]->value(0, 1))));
    EXPECT_FALSE(gWattHourBusy);
    w->StopWattHour();
    delete w;
}

// SCPI's codes for a value the source does not have (9.91E37 "not a number", 9.9E37 and -9.9E37 the
// infinities) and 1e39 are no meter readings: "n/a", no plot point, and the window's note names what the
// source sent; 1e-308 is a reading (0.000 kWh). The note is empty again once every total was read.
TEST_F(WattHour, SCPIsCodesAreNoMeterReadings)
{
    for (const ScpiCodeReply& c : kScpiCodeReplies) {
        SCOPED_TRACE(c.reply);
        SetUp();
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        link.Source().SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
        link.Source().SetValue(QStringLiteral("whmWho1"), QString::fromLatin1(c.reply));
        auto* w = new frmWattHour;
        gWattHour.PlotSpacing = 1;   // a sample at every tick
        w->StartWattHour();
        w->tmrUpdate->stop();   // the test ticks by hand
        w->RetrieveWHMData();
        EXPECT_EQ(w->lblMELT->text(), QStringLiteral("01:02:03:045"));
        if (c.meaning) {
            EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("n/a"));
            EXPECT_EQ(gWattHour.PlotData[0][0], kWattHourNoSample);
            EXPECT_EQ(w->lblNote->text(), QStringLiteral("Not read: KWatt Hours \u00f8A (the source sent %1, %2).")
                                              .arg(QString::fromLatin1(c.reply), QString::fromLatin1(c.meaning)));
        } else {
            EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("1e-308"));
            EXPECT_EQ(gWattHour.PlotData[0][0], 0.0f);
            EXPECT_EQ(w->lblNote->text(), QString());
        }
        link.Source().SetValue(QStringLiteral("whmWho1"), QStringLiteral("1.250"));
        w->RetrieveWHMData();
        EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("1.250"));
        EXPECT_EQ(w->lblNote->text(), QString());
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        w->StopWattHour();
        delete w;
        TearDown();
    }
}

// A total whose reply is no reading by the one rule ("1.#QNAN", a C runtime's not-a-number, and "12abc",
// whose leading digits would read 1 and 12 kWh, and a number with a unit after it) is no meter reading:
// "n/a" with the note naming the reply,
// the total kept at its last value and no plot point made of it, as with an empty reply.
TEST_F(WattHour, ATotalThatIsNoReadingKeepsTheLastTotalAndPlotsNothing)
{
    for (const char* reply : {"1.#QNAN", "12abc", "5 5", "0x1A", "2.5 kWh"}) {
        SCOPED_TRACE(reply);
        SetUp();
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        link.Source().SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
        link.Source().SetValue(QStringLiteral("whmWho1"), QStringLiteral("2.500"));
        auto* w = new frmWattHour;
        gWattHour.PlotSpacing = 1;   // a sample at every tick
        w->StartWattHour();
        w->tmrUpdate->stop();   // the test ticks by hand
        w->RetrieveWHMData();
        EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("2.500"));
        EXPECT_FLOAT_EQ(gWattHour.PlotData[0][0], 2.5f);
        link.Source().SetValue(QStringLiteral("whmWho1"), QString::fromLatin1(reply));
        w->RetrieveWHMData();
        EXPECT_EQ(w->lblMELT->text(), QStringLiteral("01:02:03:045"));
        EXPECT_EQ(w->lblMWattHour[0]->text(), QStringLiteral("n/a"));
        EXPECT_EQ(w->lblNote->text(), QStringLiteral("Not read: KWatt Hours \u00f8A (the source sent \"%1\", not a number).")
                                          .arg(QString::fromLatin1(reply)));
        EXPECT_DOUBLE_EQ(gWattHour.WattHours[0], 2.5);
        EXPECT_EQ(gWattHour.PlotPos, 2);
        EXPECT_FLOAT_EQ(gWattHour.PlotData[0][0], 2.5f);
        EXPECT_EQ(gWattHour.PlotData[0][1], kWattHourNoSample);
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        w->StopWattHour();
        delete w;
        TearDown();
    }
}

// What the meter's elapsed time keeps: "h,m,s,ms" read field by field.
TEST_F(WattHour, TheElapsedTimeStillReadsItsFields)
{
    EXPECT_EQ(ElapsedTimeText(ReplyOf("1,2,3,45").Fields()), QStringLiteral("01:02:03:045"));
}

// A meter whose source falls silent: the tick that finds the link out of step asks and sends nothing more,
// its readings show "n/a", and the note names the way back (never the program's own check of the link); the
// meter keeps ticking.
TEST_F(WattHour, ALostSourceNamesTheWayBack)
{
    Clock::SetSpeed(5);
    gPhaseMode = PhaseThree;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
    auto* w = new frmWattHour;
    w->StartWattHour();
    w->tmrUpdate->stop();   // the test ticks by hand
    w->RetrieveWHMData();
    EXPECT_EQ(w->lblNote->text(), QString());
    FakeFaults f;
    f.silentAt = QStringLiteral("whm:etim?");
    link.Source().SetFaults(f);
    link.Source().ClearLog();
    w->RetrieveWHMData();
    EXPECT_EQ(w->lblMELT->text(), QStringLiteral("n/a"));
    for (QLabel* l : w->lblMWattHour) EXPECT_EQ(l->text(), QStringLiteral("n/a"));
    const QString note = w->lblNote->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Source lost: \"whm:who?\" not sent: the source has not answered \"whm:etim?\"")))
        << note.toStdString();
    EXPECT_TRUE(note.endsWith(QString::fromLatin1(kWayBackText))) << note.toStdString();
    // Nothing after the query that found the link out of step: that "whm:who?" not written, no other phase
    // chosen, no sum asked.
    link.WaitForWritten();
    const QStringList asked = Traffic(link.Source().Lines());
    EXPECT_FALSE(asked.contains(QStringLiteral("whm:who?"))) << asked.join(QLatin1Char('|')).toStdString();
    for (const char* later : {"inst:nsel 2", "inst:nsel 3", "inst:coup all"})
        EXPECT_FALSE(asked.contains(QString::fromLatin1(later))) << later;
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    delete w;
}

// Start and Stop under another window's run, which owns the source, are refused and named, the window stays
// as it was, and nothing of them goes out once the run has ended.
TEST_F(WattHour, StartOrStopUnderAnotherWindowsRunIsRefusedAndNamed)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Mil-Std 704 Test Tables"));
    bool running = true;
    const RunRegistration run(&runWindow, RunKind::Run, [&running] { return running; }, [] {});
    auto* w = new frmWattHour;
    const bool startEnabled = w->cmdStart->isEnabled(), stopEnabled = w->cmdStop->isEnabled();
    link.Source().ClearLog();
    // As the buttons' handlers run them.
    const auto asTheWindow = [w](void (frmWattHour::*handler)()) {
        const WindowHandlerScope own(w);
        (w->*handler)();
    };
    asTheWindow(&frmWattHour::StartWattHour);
    EXPECT_TRUE(w->lblNote->text().contains(QStringLiteral("Mil-Std 704 Test Tables"))) << w->lblNote->text().toStdString();
    EXPECT_EQ(w->cmdStart->isEnabled(), startEnabled);
    EXPECT_EQ(w->cmdStop->isEnabled(), stopEnabled);
    EXPECT_FALSE(w->tmrUpdate->isActive());
    running = false;
    w->RetrieveWHMData();
    link.WaitForWritten();
    EXPECT_FALSE(Traffic(link.Source().Lines()).contains(QStringLiteral("whm:stat 1")));

    // Started with no run; stopped under the next run: refused, the meter shown running, its turns going on.
    w->lblNote->clear();
    asTheWindow(&frmWattHour::StartWattHour);
    ASSERT_TRUE(w->tmrUpdate->isActive());
    running = true;
    link.WaitForWritten();
    link.Source().ClearLog();
    asTheWindow(&frmWattHour::StopWattHour);
    EXPECT_TRUE(w->lblNote->text().contains(QStringLiteral("Mil-Std 704 Test Tables"))) << w->lblNote->text().toStdString();
    EXPECT_TRUE(w->cmdStop->isEnabled());
    EXPECT_FALSE(w->cmdStart->isEnabled());
    EXPECT_TRUE(w->tmrUpdate->isActive());
    running = false;
    w->RetrieveWHMData();
    link.WaitForWritten();
    const QStringList after = Traffic(link.Source().Lines());
    EXPECT_FALSE(after.contains(QStringLiteral("whm:stat 0"))) << after.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(after.isEmpty());   // that turn read the meter: it runs on
    delete w;
}

// Stop clicked through the window system's queue while a tick's reading waits for a slow source is taken at
// once: the window says it stops after the reading, the reading completes, then "whm:stat 0" goes out and no
// further tick reads.
TEST_F(WattHour, StopClickedDuringATicksReadingStopsTheMeterOnceTheReadingHasReturned)
{
    gPhaseMode = PhaseSingle;
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("whmEtim"), QStringLiteral("1,2,3,45"));
    auto* w = new frmWattHour;
    const QPointer<frmWattHour> guard(w);
    w->show();
    ServeEventsUntil([] { return false; }, 200);
    FakeFaults slow;
    slow.replyDelayMs = 300;
    link.Source().SetFaults(slow);
    link.Source().ClearLog();
    WindowQueue::Click(w->cmdStart);
    bool stopClicked = false;
    QString noteAtStop;
    // As the reading's second query waits for its reply.
    RunOnceWhen(w, [&] { return ExchangeWaitingQuery() == QLatin1String("whm:who?"); }, [&] {
        stopClicked = true;
        WindowQueue::Click(w->cmdStop);
        RunOnceWhen(w, [&] { return !InputNote(w).isEmpty(); }, [&] { noteAtStop = InputNote(w); });
    });
    ASSERT_TRUE(ServeEventsUntil([&] { return stopClicked && w->cmdStart->isEnabled(); }, ScaledMs(20000)));
    ServeEventsUntil([&] { return Traffic(link.Source().Lines()).contains(QStringLiteral("whm:stat 0")); }, ScaledMs(5000));
    WaitUntil([] { return false; }, 2500);   // a further tick would have read by now
    const QStringList wire = Traffic(link.Source().Lines());
    EXPECT_EQ(noteAtStop, QStringLiteral("Stopping after this pass..."));
    EXPECT_EQ(wire, (QStringList{"whm:stat 1", "whm:etim?", "inst:coup none", "inst:nsel 1", "whm:who?", "whm:stat 0"}))
        << wire.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->lblMELT->text(), QStringLiteral("01:02:03:045"));   // the reading completed
    EXPECT_FALSE(w->cmdStop->isEnabled());
    EXPECT_FALSE(w->tmrUpdate->isActive());
    EXPECT_EQ(InputNote(w), QString());
    EXPECT_EQ(KeptInputCount(), 0);
    delete guard.data();
    ForgetKeptInput();
}
