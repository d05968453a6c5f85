// The IEC 61000-4-13 pre-checks and results: the distortion judgement, the regulation check and the
// reference impedance on the fake source, the sweep and resonance lists, the voltage trace over every
// interface (binary and hexadecimal, short and silent replies), the time base rule, the curves and the
// graph layouts.
#include "common/replyof.h"
#include "compliance/iec413/iec413_results.h"
#include "compliance/services/servicesrig.h"
#include "fakesource/sampleblock.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/rawreply.h"
#include "io/readpass.h"
#include "link/standinlink.h"
#include "io/transports.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/widgets/graph.h"
#include "common/privatefolders.h"
#include "common/timescale.h"

#include <QDir>
#include <QChart>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace {

class Iec413ResultsTest : public ServicesRig {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        gFirmwareRevNum = 4.4f;
        gPhaseMode = PhaseSingle;
        gAcqInterval = 10.4f;
    }
};

enum class Wire { Lan, Serial, NiGpib, Sicl };

void Use(FakeLink& link, Wire w)
{
    switch (w) {
    case Wire::Lan: ASSERT_TRUE(link.UseLan()); break;
    case Wire::Serial: ASSERT_TRUE(link.UseSerial()); break;
    case Wire::NiGpib: link.UseNiGpib(); break;
    case Wire::Sicl: link.UseSicl(); break;
    }
}

const char* Name(Wire w)
{
    static const char* const kNames[] = {"LAN", "RS-232", "NI GPIB", "SICL"};
    return kNames[int(w)];
}

} // namespace

TEST(Iec413Vthd, CompensationJudgementAndTexts)
{
    std::array<float, kHarmonicOrders> measured{};
    measured[1] = 230;
    for (int n = 9; n <= 23; ++n) measured[size_t(n)] = 0.12f;
    const auto stored = CompensatedSpectrum(measured, 80);
    for (int n = 9; n <= 23; ++n) {
        const bool compensated = n % 2 == 1 && n >= 11 && n <= 21;
        EXPECT_FLOAT_EQ(stored[size_t(n)], compensated ? 0.096f : 0.12f) << n;
    }
    std::array<float, kVthdRows + 1> allowed{};
    for (int n = 2; n <= kVthdRows; ++n) allowed[size_t(n)] = VthdAllowed(n);
    EXPECT_EQ(allowed[3], 0.9f);
    EXPECT_EQ(allowed[10], 0.2f);
    EXPECT_EQ(allowed[11], 0.1f);
    EXPECT_EQ(allowed[40], 0.1f);
    std::array<float, kHarmonicOrders> example{};
    example[1] = 230;
    example[11] = stored[11];
    const VthdJudgement j = JudgeVthd(example, allowed);
    ASSERT_FALSE(j.error);
    ASSERT_EQ(j.rows.size(), kVthdRows - 1);
    const VthdRow& r11 = j.rows[11 - 2];
    EXPECT_EQ(VthdCellText(11, 1, r11.absolute), QStringLiteral("0.0960"));
    EXPECT_EQ(VthdCellText(11, 2, r11.relative), QStringLiteral("0.0417"));
    EXPECT_NEAR(r11.share, 41.74, 0.005);
    EXPECT_FALSE(r11.failed);
    EXPECT_TRUE(j.passed);

    // A share of exactly 100 passes; above it fails.
    std::array<float, kHarmonicOrders> edge{};
    edge[1] = 100;
    edge[2] = 0.25f;
    std::array<float, kVthdRows + 1> limit{};
    limit[2] = 0.25f;
    limit[3] = 0.25f;
    EXPECT_EQ(JudgeVthd(edge, limit).rows[0].share, 100.0f);
    EXPECT_TRUE(JudgeVthd(edge, limit).passed);
    edge[3] = 0.2501f;
    EXPECT_FALSE(JudgeVthd(edge, limit).passed);
    EXPECT_TRUE(JudgeVthd(edge, limit).rows[1].failed);
    EXPECT_TRUE(JudgeVthd(edge, limit).rows[2].shareInf);   // no allowed value: "Inf", not judged

    // No fundamental: only the error.
    edge[1] = 0;
    const VthdJudgement none = JudgeVthd(edge, limit);
    EXPECT_TRUE(none.error);
    EXPECT_FALSE(none.passed);
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST_F(Iec413ResultsTest, RegulationOnTheSourceAndInSimulation)
{
    using R = Iec413Regulation;
    struct Case { float nominal, measured; R::Outcome outcome; };
    const Case cases[] = {{100, 98, R::Passed}, {230, 225.5f, R::Passed}, {230, 225.3f, R::Failed}, {230, 236, R::Failed}};
    UseGpib(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        link.Source().ClearLog();
        link.Source().SetValue(QStringLiteral("measOffset"), QString::number(double(c.measured - c.nominal), 'f', 2));
        const qint64 start = Clock::NowMs();
        EXPECT_EQ(CheckSourceRegulation(c.nominal).outcome, c.outcome);
        EXPECT_GE(Clock::NowMs() - start, 2000);
        EXPECT_EQ(Lines(0), (QStringList{"inst:nsel 1", "volt:ac " + FormatNumber(c.nominal, QStringLiteral("##0.0")),
                                         "meas:volt:ac?"}));
    }
    link.Source().ClearLog();
    EXPECT_EQ(CheckSourceRegulation(0.5f).outcome, R::Failed);
    EXPECT_TRUE(Lines(0).isEmpty());
    // A reply without a number is no reading of 0 V: not measured, the reply kept to be named.
    link.Source().Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("x")); });
    const R unread = CheckSourceRegulation(230);
    EXPECT_EQ(unread.outcome, R::NotMeasured);
    EXPECT_EQ(Iec413RegulationUnreadText(unread.reply), QStringLiteral("the source gave no reading (it replied \"x\")"));
    // A silent source gave no reading either: never a pass.
    FakeFaults silent;
    silent.silent = true;
    link.Source().SetFaults(silent);
    const R none = CheckSourceRegulation(230);
    EXPECT_EQ(none.outcome, R::NotMeasured);
    EXPECT_EQ(Iec413RegulationUnreadText(none.reply), QStringLiteral("the source did not reply"));
    EXPECT_EQ(Iec413RegulationUnreadText(ReplyOf(QString(100, u'y')).Reading()), QStringLiteral("the source gave no reading (it replied \"")
                                                                 + QString(40, u'y') + QStringLiteral("...\")"));

    gInterfaceType = InterfaceSimulation;
    EXPECT_EQ(CheckSourceRegulation(1).outcome, R::Passed);
    EXPECT_EQ(CheckSourceRegulation(480).outcome, R::Passed);
    EXPECT_EQ(ReferenceImpedanceCommands(false), (QStringList{"outp:imp:stat on", "outp:imp:real 400", "outp:imp:reac 796"}));
    EXPECT_EQ(ReferenceImpedanceCommands(true), (QStringList{"outp:imp:stat on", "outp:imp:real 240", "outp:imp:reac 477"}));
}

TEST(Iec413Lists, ParseReplaceAndBounds)
{
    std::array<float, 11> list{};
    EXPECT_EQ(ParseResultList(ReplyOf(QStringLiteral("1.5,2.5,3.5,")).Fields(), list), 3);
    EXPECT_EQ(ParseResultList(ReplyOf(QStringLiteral("1.5,2.5,3.5")).Fields(), list), 3);
    EXPECT_EQ(list[3], 3.5f);
    // A value that is no number is no 0: the list is not read and stays as it was.
    for (const char* bad : {"x,2", "1.5,,2", "2,3A"}) {
        EXPECT_EQ(ParseResultList(ReplyOf(QLatin1String(bad)).Fields(), list), -1) << bad;
        EXPECT_EQ(TakeResultList(ReplyOf(QLatin1String(bad)).Fields(), list), -1) << bad;
        EXPECT_EQ(list[1], 1.5f) << bad;
        EXPECT_EQ(list[3], 3.5f) << bad;
    }

    // A shorter reply replaces the list whole; an empty one leaves it.
    list.fill(9);
    EXPECT_EQ(TakeResultList(ReplyOf(QStringLiteral("4,5")).Fields(), list), 2);
    EXPECT_EQ(list[2], 5.0f);
    EXPECT_EQ(list[3], 0.0f);
    EXPECT_EQ(list[10], 0.0f);
    EXPECT_EQ(list[0], 9.0f);
    EXPECT_EQ(TakeResultList(ReplyOf(QString()).Fields(), list), 0);
    EXPECT_EQ(list[1], 4.0f);

    // More values than room: the first ones are kept.
    QStringList many;
    for (int i = 1; i <= 600; ++i) many << QString::number(i);
    SweepTable sweep;
    EXPECT_EQ(ParseResultList(ReplyOf(many.join(',')).Fields(), sweep.current), kSweepCapacity);
    EXPECT_EQ(sweep.current[500], 500.0f);
    EXPECT_EQ(ParseResultList(ReplyOf(many.join(',')).Fields(), list), kResonanceCapacity);
    EXPECT_EQ(list[10], 10.0f);

    ResonanceTable res;
    res.frequency = {0, 100, 0, 250, 300};
    EXPECT_EQ(ResonancePointsFound(res), 3);
    EXPECT_EQ(ResonancePointsText(3), QStringLiteral("Number of Resonance points found = 3"));
}

TEST_F(Iec413ResultsTest, SweepAndResonanceFromTheSourceAndSimulated)
{
    UseGpib(1);
    link.Source().SetValue(QStringLiteral("iec413SweepFreq2"), QStringLiteral("34,50,66,"));
    link.Source().SetValue(QStringLiteral("iec413SweepCurr2"), QStringLiteral("1.1,1.2,1.3"));
    link.Source().SetValue(QStringLiteral("iec413ResFreq2"), QStringLiteral("50"));
    link.Source().SetValue(QStringLiteral("iec413ResCurr2"), QStringLiteral("1.2,"));
    SweepTable sweep;
    sweep.frequency.fill(7);
    sweep.current.fill(7);
    bool answered = false;
    EXPECT_EQ(GetSweepData(sweep, 1, &answered), 3);
    EXPECT_TRUE(answered);
    EXPECT_EQ(sweep.frequency[3], 66.0f);
    EXPECT_EQ(sweep.current[3], 1.3f);
    EXPECT_EQ(sweep.current[4], 0.0f);   // the old sweep's points are gone
    EXPECT_EQ(sweep.current[0], kNoData);
    ResonanceTable res;
    res.frequency.fill(5);
    EXPECT_EQ(GetResonanceData(res, sweep, 1, &answered), 1);
    EXPECT_EQ(res.frequency[1], 50.0f);
    EXPECT_EQ(res.frequency[2], 0.0f);
    EXPECT_EQ(Lines(0), (QStringList{"inst:nsel 2", "iec413:sweep:freq?", "iec413:sweep:curr?", "inst:nsel 2",
                                     "iec413:sweep:freq:res?", "iec413:sweep:curr:res?"}));
    // Resonance lists of two counts are no points: nothing of them stays, and they were not read.
    link.Source().SetValue(QStringLiteral("iec413ResFreq2"), QStringLiteral("50,60"));
    ResonanceTable mismatched;
    EXPECT_EQ(GetResonanceData(mismatched, sweep, 1, &answered), 0);
    EXPECT_FALSE(answered);
    EXPECT_EQ(mismatched.frequency[1], 0.0f);
    EXPECT_EQ(mismatched.current[1], 0.0f);
    // A sweep is read only with both lists whole and of one count; else the table holds no sweep at all
    // (nothing of an earlier one), and the caller hears which list it was.
    struct NotRead {
        const char* frequencies;
        const char* currents;
        const char* why;
    };
    const NotRead notRead[] = {
        {"", "1,2,3", "the frequency list (\"iec413:sweep:freq?\") came empty"},
        {"34,50,66", "", "the current list (\"iec413:sweep:curr?\") came empty"},
        {"34,x,66", "1,2,3", "the frequency list (\"iec413:sweep:freq?\") holds a value that is no number"},
        {"34,50,66", "1,2", "the frequency list holds 3 points and the current list 2"},
    };
    for (const NotRead& c : notRead) {
        SCOPED_TRACE(c.why);
        link.Source().SetValue(QStringLiteral("iec413SweepFreq1"), QLatin1String(c.frequencies));
        link.Source().SetValue(QStringLiteral("iec413SweepCurr1"), QLatin1String(c.currents));
        SweepTable kept = sweep;
        QString why;
        EXPECT_EQ(GetSweepData(kept, 0, &answered, nullptr, &why), 0);
        EXPECT_FALSE(answered);
        EXPECT_EQ(why, QStringLiteral("Sweep data of phase A not read: %1.").arg(QLatin1String(c.why)));
        EXPECT_EQ(kept.frequency[1], 0.0f);
        EXPECT_EQ(kept.current[1], 0.0f);
        EXPECT_EQ(kept.current[3], 0.0f);
    }

    gInterfaceType = InterfaceSimulation;
    gPhase[0].CurrLimit = 10;
    EXPECT_EQ(GetSweepData(sweep, 0), 152);
    EXPECT_EQ(sweep.frequency[1], 34.0f);
    EXPECT_EQ(sweep.frequency[152], 2450.0f);
    EXPECT_EQ(sweep.frequency[153], 0.0f);
    EXPECT_EQ(std::max_element(sweep.current.begin() + 1, sweep.current.begin() + 153) - sweep.current.begin(), 86);
    EXPECT_EQ(GetResonanceData(res, sweep, 0), 1);
    EXPECT_EQ(res.frequency[1], 1394.0f);
    EXPECT_EQ(res.current[1], sweep.current[86]);
    EXPECT_EQ(ResonancePointsFound(res), 1);
}

// A sweep of 500 points over both GPIB libraries (the system's library stand-in): each list is longer than
// the bus buffer, so the read goes on until the device's end of message; every point is read, and the next
// query reads its own reply.
TEST_F(Iec413ResultsTest, ASweepOf500PointsReadsWholeOverBothGpibLibraries)
{
    constexpr int kAddress = 6;
    QStringList frequencies, currents;
    for (int i = 1; i <= kSweepCapacity; ++i) {
        frequencies << QString::number(2000 + 4 * i) + QStringLiteral(".00");
        currents << QString::number(double(i) / 100.0, 'f', 2);
    }
    link.Source().SetValue(QStringLiteral("iec413SweepFreq1"), frequencies.join(QLatin1Char(',')));
    link.Source().SetValue(QStringLiteral("iec413SweepCurr1"), currents.join(QLatin1Char(',')));
    link.Source().SetValue(QStringLiteral("currAc"), QStringLiteral("5.5"));
    ASSERT_GT(frequencies.join(QLatin1Char(',')).size(), 3900);
    LoadGpibStandIn(link, kAddress);
    for (const bool sicl : {false, true}) {
        SCOPED_TRACE(sicl ? "SICL" : "NI-488.2");
        gSourceAddress = kAddress;
        if (sicl) {
            gInterfaceType = InterfaceSiclGpib;
            gSiclAddress = QStringLiteral("gpib0,%1").arg(kAddress);
            gSiclSession = iopen(gSiclAddress);
            itimeout(gSiclSession, 1000);
        } else {
            gInterfaceType = InterfaceNiGpib;
            gGpibBoard = 0;
            ibtmo(0, Gpib::T1s);
        }
        SweepTable sweep;
        bool answered = false;
        EXPECT_EQ(GetSweepData(sweep, 0, &answered), kSweepCapacity);
        EXPECT_TRUE(answered);
        EXPECT_EQ(sweep.frequency[1], 2004.0f);
        EXPECT_EQ(sweep.frequency[kSweepCapacity], 4000.0f);
        EXPECT_FLOAT_EQ(sweep.current[1], 0.01f);
        EXPECT_FLOAT_EQ(sweep.current[kSweepCapacity], 5.0f);
        EXPECT_EQ(QueryCommand(0, QStringLiteral("fetc:curr:ac?"), 2), QStringLiteral("5.5"));
        EXPECT_EQ(OwedReplies(), 0);
        EXPECT_TRUE(GetSourceErrors().isEmpty());
    }
    UnloadGpibStandIn();
}

TEST_F(Iec413ResultsTest, TraceOverEveryInterface)
{
    struct Case { float firmware; int phaseMode; bool hex; int values; const char* fetch; };
    const Case cases[] = {
        {4.4f, PhaseSingle, false, 2048, "fetc:array:volt? 0,8"},
        {4.4f, PhaseSingle, true, 2048, "fetc:array:volt? 0,8"},
        {1.18f, PhaseSingle, false, 1024, "fetc:array:volt? 0,4;*wai"},
        {4.4f, PhaseThree, true, 1024, "fetc:array:volt? 0,4"},
    };
    EXPECT_EQ(BlockReplyLength(2048, 4), 8198);
    EXPECT_EQ(BlockReplyLength(2048, 8), 16391);
    EXPECT_EQ(BlockReplyLength(1024, 4), 4102);
    for (Wire w : {Wire::Lan, Wire::Serial, Wire::NiGpib, Wire::Sicl}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << Name(w) << ' ' << c.fetch << (c.hex ? " hex" : " binary"));
            ResetInterfaceObjects();
            FakeLink wire;
            Use(wire, w);
            gFirmwareRevNum = c.firmware;
            gPhaseMode = c.phaseMode;
            gAsciiTransfers = c.hex;
            wire.Source().SetValue(QStringLiteral("ARRAY"), c.hex ? QStringLiteral("ASC") : QStringLiteral("BIN"));
            std::array<float, kScopeTraceCapacity> trace{};
            trace.fill(-1);
            QString failure;
            ASSERT_TRUE(GetVoltageTrace(trace, true, &failure)) << failure.toStdString();
            for (int i = 0; i < c.values; ++i) ASSERT_EQ(trace[size_t(i)], float(1000 + i)) << i;
            if (c.values < kScopeTraceCapacity) {
                EXPECT_EQ(trace[size_t(c.values)], -1.0f);
            }
            const QStringList lines = WithoutErrorQueueReads(wire.Source().Lines(), true);
            EXPECT_EQ(lines, (QStringList{"init:acq", QLatin1String(c.fetch), "*cls", "*cls"}));
        }
    }
}

TEST_F(Iec413ResultsTest, ShortBlocksAndASilentLineLeaveTheTraceWithinTheBound)
{
    struct Case { Wire wire; const char* key; const char* value; bool silent; };
    const Case cases[] = {
        {Wire::Lan, "fetchShort", "100", false},   {Wire::NiGpib, "fetchCut", "2000", false},
        {Wire::Serial, "fetchCut", "1000", false}, {Wire::Serial, "", "", true},
        {Wire::Sicl, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.wire) << ' ' << c.key << (c.silent ? " silent" : ""));
        ResetInterfaceObjects();
        FakeLink wire;
        Use(wire, c.wire);
        if (*c.key) wire.Source().SetValue(QLatin1String(c.key), QLatin1String(c.value));
        if (c.silent) {
            FakeFaults f;
            f.silent = true;
            wire.Source().SetFaults(f);
        }
        std::array<float, kScopeTraceCapacity> trace{};
        trace.fill(7);
        QString failure;
        QElapsedTimer real;
        real.start();
        EXPECT_FALSE(GetVoltageTrace(trace, false, &failure));
        EXPECT_LT(real.elapsed(), ScaledMs(15000));
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Voltage trace not read: "))) << failure.toStdString();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), 7.0f), kScopeTraceCapacity);
    }
    // A block of hexadecimal digits with one that is none: no sample of it is taken, and the failure names it.
    ResetInterfaceObjects();
    FakeLink wire;
    Use(wire, Wire::Lan);
    gAsciiTransfers = true;
    const int points = TraceBlocks(UsesNewSyntax(), gPhaseMode == PhaseThree) * kWaveBlock;
    QByteArray block = EncodeSampleBlock(std::vector<float>(size_t(points), 1.0f), true).trimmed();
    block.replace(2 + QByteArray::number(points * 8).size() + 5 * 8, 8, "3F8000G0");
    wire.Source().SetValue(QStringLiteral("fetchText1"), QString::fromLatin1(block));
    std::array<float, kScopeTraceCapacity> trace{};
    trace.fill(7);
    QString failure;
    EXPECT_FALSE(GetVoltageTrace(trace, false, &failure));
    EXPECT_EQ(failure, QStringLiteral("Voltage trace not read: sample 6 of %1 is no number (\"3F8000G0\").").arg(points));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 7.0f), kScopeTraceCapacity);
}

// Within a run that was stopped, or that lost its source, no trace is fetched, and the failure says which.
TEST_F(Iec413ResultsTest, NoTraceAfterAStopOrALostReplyAndTheReasonSaysWhich)
{
    UseGpib(1);
    for (bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost" : "stopped");
        ReadPass pass(QStringLiteral("IEC 61000-4-13 test"));
        if (lost) ReadPass::NoteNoReply(QStringLiteral("iec413:run?"));
        else pass.Halt();
        link.Source().ClearLog();
        std::array<float, kScopeTraceCapacity> trace{};
        QString failure;
        EXPECT_FALSE(GetVoltageTrace(trace, false, &failure));
        EXPECT_EQ(failure, lost ? QStringLiteral("Voltage trace not read: no reply from the source.")
                                : QStringLiteral("Voltage trace not read: the run was stopped."));
        EXPECT_FALSE(link.Source().Lines().join(';').contains(QStringLiteral("fetc:")));
    }
}

TEST_F(Iec413ResultsTest, TimeBaseRuleAndWait)
{
    EXPECT_EQ(AcquireWaitMs(10.4f), 63);
    EXPECT_FALSE(ScopeNeedsSetup(10.4f, 10.4f));
    EXPECT_TRUE(ScopeNeedsSetup(10.6f, 10.6f));
    EXPECT_TRUE(ScopeNeedsSetup(0, 10.4f));
    EXPECT_EQ(ScopeSetupPoints(true, false), 1923);
    EXPECT_EQ(ScopeSetupPoints(true, true), 641);
    EXPECT_EQ(ScopeSetupPoints(false, false), 2047);

    UseGpib(1);
    gVoltRange = RangeHigh;
    gVacHighMax = 300;
    const QStringList setup{"sens:swe:tint?", "sens:swe:offs 0", "trig:sync:sour phase", "trig:sync:phas 0.0",
                            "trig:acq:sour sync"};
    struct Case { const char* reply; float last; bool setup; float after; };
    const Case cases[] = {{"10.4", 10.4f, false, 10.4f}, {"10.6", 10.6f, true, 10.6f}, {"10.4", 0, true, 10.4f},
                          {"", 20.4f, false, 20.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        link.Source().ClearLog();
        link.Source().SetValue(QStringLiteral("sweTint"), *c.reply ? QLatin1String(c.reply) : QStringLiteral("<none>"));
        float last = c.last;
        int plotted = 0;
        float scale = 0;
        SetupScopeTimebase(last, [&](int n, float s, float) {
            plotted = n;
            scale = s;
        });
        EXPECT_EQ(Lines(0), c.setup ? setup : QStringList{"sens:swe:tint?"});
        EXPECT_EQ(plotted, c.setup ? 1923 : 0);
        if (c.setup) {
            EXPECT_EQ(scale, 300.0f);
        }
        EXPECT_FLOAT_EQ(last, c.after);
        EXPECT_FLOAT_EQ(gAcqInterval, c.after);
    }
}

TEST(Iec413Curves, FlatTopOverswingAndSine)
{
    std::array<float, 361> p{};
    BuildFlatTopCurve(360, p, 0.9f, 230, 50);
    EXPECT_NEAR(RmsOfArray(1.0f, 360, p), 230.0f, 0.01f);
    const float top = *std::max_element(p.begin(), p.end());
    EXPECT_GT(std::count_if(p.begin(), p.end(), [top](float v) { return std::fabs(v - top) < 1e-3f; }), 20);
    EXPECT_NEAR(p[0], 0.0f, 1e-3f);
    EXPECT_NEAR(p[360], 0.0f, 1e-2f);   // one period at 50 Hz
    BuildFlatTopCurve(360, p, 0.9f, 230, 60);
    EXPECT_NEAR(p[300], 0.0f, 1e-2f);   // 1.2 periods: one whole period at point 300
    EXPECT_GT(p[360], 1.0f);
    // 100 % leaves a sine, 0 % gives zeros (no scaling).
    std::array<float, 361> s{};
    BuildSineCurve(360, s, 230, 50);
    BuildFlatTopCurve(360, p, 1.0f, 230, 50);
    // The 361 points hold one point twice (0 and 360), so the rms scaling moves the sine by a little.
    for (int i = 0; i <= 360; i += 30) EXPECT_NEAR(p[size_t(i)], s[size_t(i)], 0.005f * 325.3f) << i;
    EXPECT_NEAR(s[90], 230.0f * std::sqrt(2.0f), 0.01f);
    BuildFlatTopCurve(360, p, 0, 230, 50);
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](float v) { return v == 0; }));
    // The overswing without harmonics is a sine of rms Urms, one period whatever the frequency.
    BuildOverswingCurve(360, p, 0, 0, 180, 0, 120);
    EXPECT_NEAR(RmsOfArray(1.0f, 360, p), 120.0f, 0.01f);
    EXPECT_NEAR(p[90], 120.0f * std::sqrt(2.0f), 0.005f * 169.7f);
    BuildOverswingCurve(360, p, 0.06f, 0.04f, 180, 0, 230);
    EXPECT_NEAR(RmsOfArray(1.0f, 360, p), 230.0f, 0.01f);
    // A longer n than the list stops at the list's end.
    std::array<float, 11> small{};
    BuildSineCurve(100, small, 1, 50);
    EXPECT_NEAR(small[10], 0.0f, 1e-5f);
}

TEST(Iec413Graphs, LabelsScalesAndHandOver)
{
    const QList<PointLabel> scope = ScopeTraceLabels(1923, 10.4f, 0);
    ASSERT_EQ(scope.size(), 12);
    EXPECT_EQ(scope[0], (PointLabel{0, QStringLiteral("0.0")}));
    EXPECT_EQ(scope[1], (PointLabel{192, QStringLiteral("2.0")}));
    EXPECT_EQ(scope[11], (PointLabel{2112, QStringLiteral("22.0")}));
    const QList<PointLabel> slow = ScopeTraceLabels(781, 25.6f, 0);
    ASSERT_EQ(slow.size(), 12);
    EXPECT_EQ(slow[1].point, 78);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(slow[i].text, scope[i].text);
    EXPECT_EQ(ScopeTraceLabels(100, 0, 5).size(), 1);

    Graph g;
    PlotScopeTrace(g, 1923, 150, 10.4f, 0);
    EXPECT_EQ(g.points(), 1923);
    EXPECT_EQ(g.title(), QStringLiteral("Scope Display"));
    g.redraw();
    EXPECT_DOUBLE_EQ(g.yMin(), -225);
    EXPECT_DOUBLE_EQ(g.yMax(), 225);
    EXPECT_EQ(g.backColor(), QColor(0, 0, 0));
    EXPECT_EQ(g.subsetColor(0), QColor(0, 255, 0));

    PlotTestCurves(g, 1, 360, 325);
    EXPECT_EQ(g.title(), QStringLiteral("Over Swing"));
    g.redraw();
    EXPECT_NEAR(g.yMax(), 1.3 * 325, 1e-3);
    EXPECT_EQ(CurveLabels().last(), (PointLabel{360, QString::fromUtf8("360\u00B0")}));

    // The sweep graph: point 0 holds no data and does not pull the scale; every sweep point is drawn.
    PlotCurrentVsFrequency(g, 152);
    EXPECT_EQ(g.points(), 153);
    SweepTable t;
    for (int i = 1; i <= 152; ++i) {
        t.frequency[size_t(i)] = float(16 * i + 18);
        t.current[size_t(i)] = 5;
    }
    t.current[152] = 9;
    t.current[0] = kNoData;
    ShowSweepOnGraph(g, t, true);
    EXPECT_EQ(g.value(0, 152), 9.0);
    EXPECT_GT(g.yMin(), 0);
    EXPECT_TRUE(g.isNoData(float(g.value(0, 0))));
}

// The points the sweep graph draws: index 0 of a table is never one, whatever it holds (a table read from
// a data file before any run holds 0 there); the sweep's points keep their places. With no rows, or with
// rows nobody measured (the 152 zeros of a window before any run), the graph says "No data", draws no
// line and numbers no axis: neither the currents nor the points.
TEST(Iec413Graphs, SweepGraphDrawsOnlyTheSweepsPoints)
{
    const auto drawn = [](const Graph& g) {
        const QList<QAbstractSeries*> series = g.chart()->series();
        auto* line = series.isEmpty() ? nullptr : qobject_cast<QLineSeries*>(series.first());
        return line ? line->points() : QList<QPointF>{};
    };
    // The texts the graph shows as drawn, besides its titles.
    const auto texts = [](Graph& g) {
        // Let the graph lay out; the items of an earlier drawing go as they would in the event loop.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QStringList out;
        for (QGraphicsItem* item : g.chart()->scene()->items())
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t && t->isVisible()) {
                const QString text = t->toPlainText().remove(QChar(0x200B)).trimmed();
                if (!text.isEmpty() && !text.startsWith(QStringLiteral("Current")) && !text.startsWith(QStringLiteral("Frequency")))
                    out << text;
            }
        out.sort();
        return out;
    };
    Graph g;
    g.resize(600, 300);
    g.show();
    SweepTable three;
    for (int i = 1; i <= 3; ++i) {
        three.frequency[size_t(i)] = float(100 * i);
        three.current[size_t(i)] = float(i + 1);
    }
    SweepTable zeroAtPointZero = three, noDataAtPointZero = three;
    noDataAtPointZero.current[0] = kNoData;
    struct Case {
        const char* what;
        int rows;
        SweepTable table;
        bool measured;
        QList<QPointF> line;
    };
    const QList<QPointF> threePoints{{1, 2}, {2, 3}, {3, 4}};
    for (const Case& c : {Case{"0 at point 0", 3, zeroAtPointZero, true, threePoints},
                          Case{"no data at point 0", 3, noDataAtPointZero, true, threePoints},
                          Case{"no rows", 0, SweepTable{}, true, {}},
                          Case{"rows before any run", 152, SweepTable{}, false, {}},
                          Case{"a sweep not measured", 3, three, false, {}}}) {
        SCOPED_TRACE(c.what);
        PlotCurrentVsFrequency(g, c.rows);
        ShowSweepOnGraph(g, c.table, c.measured);
        EXPECT_EQ(drawn(g), c.line);
        const bool empty = c.line.isEmpty();
        EXPECT_EQ(g.chart()->title().contains(QStringLiteral("No data")), empty);
        if (empty) {
            EXPECT_EQ(texts(g), QStringList()) << qPrintable(texts(g).join(QLatin1Char(' ')));
            continue;
        }
        EXPECT_GT(g.yMin(), 0);
        EXPECT_EQ(g.pointLabel(3), QStringLiteral("300"));
        EXPECT_TRUE(texts(g).contains(QStringLiteral("300")));
    }
    if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS")) {
        PlotCurrentVsFrequency(g, 152);
        ShowSweepOnGraph(g, SweepTable{}, false);
        (void)g.savePng(QDir(RenderingFolder()).filePath(QStringLiteral("iec413_sweep_empty.png")), QSize(600, 300));
        PlotCurrentVsFrequency(g, 3);
        ShowSweepOnGraph(g, three, true);
        (void)g.savePng(QDir(RenderingFolder()).filePath(QStringLiteral("iec413_sweep_three.png")), QSize(600, 300));
    }
}
