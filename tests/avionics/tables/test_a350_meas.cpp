// The A350 measurement on the engine: power factor against the limit's magnitude, the Airbus limits by
// the total (or phase A's) power, the test frequencies up to 900 Hz, the data file's name and the
// capture armed without a sync phase.
#include "avionics/tables/tables_a350.h"
#include "avionics/tables/tables_capture.h"
#include "measrig.h"

#include <QFileInfo>

namespace {

class A350MeasPass : public MeasPassFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because view and program belong to the fixture. The view is
        // then pointed at the A350 engine, which has to exist by that time.
        MeasPassFixture::SetUp();
        engine = std::make_unique<MeasEngine>(A350Profile(), view, program.path());
        view.engine = engine.get();
    }
};

// Ignores status and busy reports and answers each abort question with no, so its view never cuts
// a capture short.
class NoCaptureView : public CaptureView {
public:
    void SetStatusText(const QString&) override {}
    void SetBusy(bool) override {}
    bool AbortRequested() const override { return false; }
};

} // namespace

TEST_F(A350MeasPass, PowerFactorAgainstTheLimitsMagnitude)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    gOption[OptAdv] = 0;
    s.SetValue(QStringLiteral("powApp1"), QStringLiteral("1.000"));
    s.SetValue(QStringLiteral("powApp2"), QStringLiteral("1.000"));
    s.SetValue(QStringLiteral("powApp3"), QStringLiteral("1.000"));
    s.SetValue(QStringLiteral("harmPhase1"), QStringLiteral("0"));
    // Three phases of 1.000 give the fixed limits 0.95 and -0.75. With the phase angle at 0 the
    // lagging limit judges: 0.75 in phase B passes, which 0.95 would fail. The reading keeps its
    // sign, so -0.80 lies below 0.75.
    const struct { const char* a; const char* b; const char* c; const char* result; } cases[] = {
        {"0.95", "-0.80", "0.90", "Fail"},   // -0.80 judged against 0.75
        {"0.95", "0.75", "0.90", "Pass"},    // equal to the limit
        {"0.95", "0.80", "0.90", "Pass"},
    };
    for (const auto& c : cases) {
        s.SetValue(QStringLiteral("pfac"), QLatin1String(c.a));
        s.SetValue(QStringLiteral("pfac2"), QLatin1String(c.b));
        s.SetValue(QStringLiteral("pfac3"), QLatin1String(c.c));
        ASSERT_TRUE(engine->AcquireMeasData(1));
        const MeasPanel& p = engine->Record().panel;
        EXPECT_EQ(p.pfResult, QLatin1String(c.result)) << c.b;
        EXPECT_EQ(p.pfLeadLimit, QStringLiteral("0.95"));
        EXPECT_EQ(p.pfLagLimit, QStringLiteral("-0.75"));
        EXPECT_EQ(p.powerLev[3], QStringLiteral("0.00 %"));
    }
    EXPECT_TRUE(QFileInfo::exists(program.file("Reports/MeasData_ABD_A350_400_Hz.txt")));
}

TEST_F(A350MeasPass, SimulationShowsItsPowerFactorAndOnePhaseUsesPhaseA)
{
    gOutputOn = 1;
    gOption[OptAdv] = 0;
    for (auto& ph : gPhase) {
        ph.Voltage = 115;
        ph.CurrLimit = 10;
    }
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const MeasPanel& p = engine->Record().panel;
    EXPECT_EQ(p.powerFactor[0], QStringLiteral("0.870"));
    EXPECT_EQ(p.vaTotal, QStringLiteral("2445.0"));
    // Phase A's 70 VA lies where the limits still grow with the power; the earlier total of 2445
    // VA would give 0.95. The one-phase measurement leaves that total on the panel, and p still
    // refers to the same record.
    gPhaseMode = 0;
    gPhase[0].Voltage = 10;
    gPhase[0].CurrLimit = 10;   // 70 VA
    ASSERT_TRUE(engine->AcquireMeasData(0));
    EXPECT_EQ(p.vaTotal, QStringLiteral("2445.0"));
    EXPECT_EQ(p.pfLeadLimit, QStringLiteral("0.36"));   // 0.0504 x 70^0.46
    EXPECT_EQ(p.pfLagLimit, QStringLiteral("-0.33"));
}

TEST_F(A350MeasPass, TestFrequenciesUpTo900Hz)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    const struct { int index, shown; const char* command; } cases[] = {
        {15, 15, "freq:slew 440;:freq 900.0"}, {14, 14, "freq:slew 440;:freq 880.0"}, {0, 1, "freq:slew 440;:freq 360.0"}};
    // The log is emptied for each case, so an earlier case's command cannot satisfy the check. The
    // 360 Hz case has to stay last because gFreq is compared after the loop; its index 0 comes
    // back as entry 1.
    for (const auto& c : cases) {
        link.Source().ClearLog();
        EXPECT_EQ(engine->TestFrequencyClick(c.index), c.shown);
        EXPECT_TRUE(Lines(link).contains(QLatin1String(c.command))) << c.command;
    }
    EXPECT_FLOAT_EQ(gFreq, 360.0f);
    EXPECT_EQ(MeasDataFileName(A350Profile(), 15), QStringLiteral("MeasData_ABD_A350_900_Hz.txt"));
}

TEST_F(A350MeasPass, CaptureIsArmedWithoutASyncPhase)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    std::vector<float> values(kCaptureSamples, 0.0f);
    NoCaptureView capture;
    ASSERT_TRUE(AcquireWaveforms(values, 2, true, 0, 0, capture, A350MeasProfile()));
    const QStringList lines = Lines(link);
    // The filter finds trig:sync anywhere in a line. The acquisition's own trig:acq:sour sync does
    // not contain that text and has to be the first command.
    EXPECT_TRUE(lines.filter(QStringLiteral("trig:sync")).isEmpty()) << qPrintable(lines.join('|'));
    EXPECT_EQ(lines.value(0), QStringLiteral("trig:acq:sour sync"));
}
