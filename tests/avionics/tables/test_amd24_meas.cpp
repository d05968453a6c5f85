// AMD24 measurement passes at the fake source: the Airbus unbalance and power-factor rules, the single-
// phase limits, DC without power factor or distortion, the data files, a harmonic query left unanswered,
// the THD limit under a decimal-comma locale, and the Airbus capture on LAN.
#include "avionics/tables/tables_amd24.h"
#include "common/timescale.h"
#include "avionics/tables/tables_capture.h"
#include "avionics/tables/tables_datafile.h"
#include "link/predicates.h"
#include "measrig.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

class Amd24Meas : public MeasPassFixture {
protected:
    void SetUp() override
    {
        MeasPassFixture::SetUp();
        engine = std::make_unique<MeasEngine>(Amd24Profile(), view, program.path());
        view.engine = engine.get();
        view.revision = 2;
        gOption[OptAdv] = 0;
    }
    QString DataFile(int index) const { return MeasDataFilePath(Amd24Profile(), index); }
    static void Powers(FakeSource& s, const char* a, const char* b, const char* c)
    {
        s.SetValue(QStringLiteral("powApp1"), QLatin1String(a));
        s.SetValue(QStringLiteral("powApp2"), QLatin1String(b));
        s.SetValue(QStringLiteral("powApp3"), QLatin1String(c));
    }
    const MeasPanel& Panel() const { return engine->Record().panel; }
};

class StatusCapture : public CaptureView {
public:
    void SetStatusText(const QString& text) override { status << text; }
    void SetBusy(bool) override {}
    bool AbortRequested() const override { return false; }
    QStringList status;
};

} // namespace

TEST_F(Amd24Meas, ThreePhasePassByTheAirbusRules)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    s.SetValue(QStringLiteral("pfac"), QStringLiteral("0.70"));
    // 1000 VA with a spread of 250 VA: above the 200 VA limit
    Powers(s, "0.450", "0.200", "0.350");
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(Panel().vaTotal, QStringLiteral("1000.0"));
    EXPECT_EQ(Panel().powerLev[3], QStringLiteral("25.00 %"));
    EXPECT_EQ(Panel().unbalanceShade, Shade::Failed);
    // no error-queue read at the end of the pass: the pass ends with "inst:coup all"
    s.WaitForLastLine(QStringLiteral("inst:coup all"));
    EXPECT_EQ(s.Lines().last(), QStringLiteral("inst:coup all"));
    const QStringList lines = Lines(link);
    EXPECT_EQ(lines.filter(QStringLiteral("fetc:pow:ac:pfac?")).size(), 3);
    // 1000 VA with 150 VA: within
    Powers(s, "0.400", "0.250", "0.350");
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(Panel().unbalanceShade, Shade::Judged);
    // 499.9 VA: not judged
    Powers(s, "0.2", "0.1999", "0.1");
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(Panel().powerLev[3], QStringLiteral("-- %"));
    // 300 VA: lead 0.7975, lag -0.6332; power factors 0.70 pass at lag (|-0.63|) and fail at lead
    Powers(s, "0.1", "0.1", "0.1");
    struct Case { const char* angle; const char* pf2; const char* result; };
    const Case cases[] = {{"0", "0.70", "Pass"}, {"30", "0.70", "Pass"}, {"-1", "0.70", "Fail"}, {"190", "0.70", "Fail"},
                          {"0", "-0.5", "Fail"}, {"0", "0.6332", "Fail"}, {"0", "0.64", "Pass"}};
    for (const Case& c : cases) {
        s.SetValue(QStringLiteral("harmPhase1"), QLatin1String(c.angle));
        s.SetValue(QStringLiteral("pfac2"), QLatin1String(c.pf2));
        ASSERT_TRUE(engine->AcquireMeasData(1));
        EXPECT_EQ(Panel().pfLeadLimit, QStringLiteral("0.80"));
        EXPECT_EQ(Panel().pfLagLimit, QStringLiteral("-0.63"));
        EXPECT_EQ(Panel().pfResult, QLatin1String(c.result)) << c.angle << " " << c.pf2;
    }
    // no revision selected: both limits 0
    view.revision = -1;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(Panel().pfLeadLimit, QStringLiteral("0.00"));
    EXPECT_EQ(Panel().pfLagLimit, QStringLiteral("0.00"));
}

TEST_F(Amd24Meas, SinglePhaseLimitsAreThoseOfPhaseA)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gPhaseMode = 0;
    link.Source().SetValue(QStringLiteral("powApp1"), QStringLiteral("0.300"));
    const QString total = Panel().vaTotal, unbalance = Panel().powerLev[3];
    ASSERT_TRUE(engine->AcquireMeasData(0));
    EXPECT_EQ(Panel().pfLeadLimit, QStringLiteral("0.80"));
    EXPECT_EQ(Panel().pfLagLimit, QStringLiteral("-0.63"));
    EXPECT_EQ(Panel().vaTotal, total);
    EXPECT_EQ(Panel().powerLev[3], unbalance);
}

TEST_F(Amd24Meas, DcReadsStopAfterThePeakAndTheFileBringsTheFactorsBack)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOutputMode = ModeDc;
    gOption[OptAdv] = 1;
    view.index = 0;
    engine->Record().panel.powerFactor[0] = QStringLiteral("0.555");
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const QStringList lines = Lines(link);
    EXPECT_TRUE(lines.filter(QStringLiteral("pfac")).isEmpty()) << qPrintable(lines.join(u'|'));
    EXPECT_TRUE(lines.filter(QStringLiteral("thd")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("harm")).isEmpty());
    EXPECT_EQ(lines.filter(QStringLiteral("meas:curr:ampl:max?")).size(), 3);
    EXPECT_EQ(Panel().pfResult, QStringLiteral("n/a"));
    EXPECT_EQ(Panel().pfLeadLimit, QStringLiteral("n/a"));
    EXPECT_EQ(Panel().powerFactor[0], QStringLiteral("0.555"));
    EXPECT_TRUE(QFile::exists(DataFile(0)));
    EXPECT_TRUE(DataFile(0).endsWith(QLatin1String("MeasData_AMD24_DC.txt")));
    // read back in DC: the power-factor and distortion boxes are filled as well
    engine->Record().panel.powerFactor[0] = QStringLiteral("x");
    engine->Record().panel.currDistortion[1] = QStringLiteral("x");
    ASSERT_TRUE(engine->LoadMeasDataFile(0));
    EXPECT_EQ(Panel().powerFactor[0], QStringLiteral("0.555"));
    EXPECT_NE(Panel().currDistortion[1], QStringLiteral("x"));
    EXPECT_EQ(MeasDataFileName(Amd24Profile(), 1), QStringLiteral("MeasData_AMD24_390_Hz.txt"));
    EXPECT_EQ(MeasDataFileName(Amd24Profile(), 8), QStringLiteral("MeasData_AMD24_620_Hz.txt"));
}

TEST_F(Amd24Meas, SimulatedPassShowsTheAmd24PowerFactor)
{
    gOutputOn = 1;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(Panel().powerFactor[2], QStringLiteral("0.960"));
}

// A second pass whose harmonic query stays unanswered says so and never writes the first pass's spectrum.
TEST_F(Amd24Meas, AnUnansweredHarmonicQueryIsAFailedReading)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 1;
    FakeSource& s = link.Source();
    QStringList values;
    for (int k = 0; k <= 50; ++k) values << QStringLiteral("0.25");
    s.SetValue(QStringLiteral("harmCurr1"), values.join(u','));
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_TRUE(ReadBytes(DataFile(2)).contains("0.25,0.25"));
    ClearMsgBoxLog();
    s.SetValue(QStringLiteral("harmCurr1"), QStringLiteral("<none>"));
    engine->AcquireMeasData(1);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QLatin1String("Error in Measure_Harm_Data")));
    EXPECT_FALSE(ReadBytes(DataFile(2)).contains("0.25,0.25"));
    EXPECT_TRUE(std::isnan(engine->Record().harm[0][1]));   // not taken, never the earlier 0.25 or a 0
}

// The THD limit shown with the locale's decimal character reads back as the file means it.
TEST_F(Amd24Meas, ThdLimitUnderADecimalCommaLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString path = program.file(QStringLiteral("AMD24_Distortion_Limits.ini"));
    WriteText(path, QStringLiteral("[TABLE_A.5]\r\nIthd=12.0\r\nIHarmLimit_3=10.0\r\n"));
    const DistortionLimits limits = LoadDistortionLimits(Amd24MeasProfile(), path, 5);
    MeasPanel panel;
    panel.cDistLimit = limits.thd;
    panel.currDistortion = {QStringLiteral("15,00"), QStringLiteral("1,00"), QStringLiteral("1,00")};
    EvaluateDistortion(panel, true);
    const QString thd = limits.thd, order3 = limits.orders.value(2), empty = LoadDistortionLimits(Amd24MeasProfile(), path, 4).thd;
    QLocale::setDefault(before);
    EXPECT_EQ(thd, QStringLiteral("12,0"));
    EXPECT_EQ(order3, QStringLiteral("10,00"));
    EXPECT_EQ(panel.cDistResult, QStringLiteral("Fail"));
    EXPECT_EQ(empty, QStringLiteral("0,0"));   // no key: no limit
}

TEST_F(Amd24Meas, HarmonicTablesEvaluateUpToTheOrderOfTheFrequency)
{
    const struct {
        float f;
        bool newSyntax, three;
        int n;
    } cases[] = {{400, true, true, 40}, {400, true, false, 120}, {400, false, false, 49}, {400, false, true, 16},
                 {390, false, false, 50}, {390, false, true, 17}, {620, true, true, 26}};
    for (const auto& c : cases) EXPECT_EQ(HighestEvaluatedOrder(c.f, c.newSyntax, c.three), c.n) << c.f;
}

// On LAN the Airbus capture asks for the trace buffer without ";*wai" and reads half a second later;
// GPIB keeps the query of the blocks.
TEST_F(Amd24Meas, CaptureQueriesOnLanAndGpib)
{
    std::vector<float> values(kCaptureSamples, -7.0f);
    StatusCapture capture;
    struct Case { bool lan; qint64 blocks; float firmware; const char* query; };
    const Case cases[] = {{true, 2, 3.0f, "fetc:arr:curr?"},          {true, 16, 4.4f, "fetc:arr:curr?"},
                          {false, 2, 3.0f, "fetc:arr:curr? 0,2;*wai"}, {false, 16, 4.4f, "fetc:arr:curr?"},
                          {false, 2, 4.4f, "fetc:arr:curr? 0,2"}};
    for (const Case& c : cases) {
        ResetInterfaceObjects();
        FakeLink link;
        if (c.lan) ASSERT_TRUE(link.UseLan());
        else link.UseNiGpib();
        gFirmwareRevNum = c.firmware;
        ASSERT_TRUE(AcquireWaveforms(values, c.blocks, true, 1, 0, capture, Amd24MeasProfile())) << c.query;
        link.Source().WaitForLines(8, 300);
        const QStringList lines = Lines(link);
        EXPECT_TRUE(lines.contains(QLatin1String(c.query))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.filter(QStringLiteral("trig:sync")).size(), 2);
        EXPECT_EQ(values[3], float(1000 + 3) / 4);
        if (c.lan) {
            qint64 fetched = 0, cleared = 0;
            for (const FakeLogEntry& e : link.Source().Log()) {
                if (e.text().startsWith(QLatin1String("fetc:arr"))) fetched = e.timeMs;
                if (e.text() == QLatin1String("*cls") && !cleared) cleared = e.timeMs;
            }
            EXPECT_GE(cleared - fetched, 600);   // 0.5 s before the read, 0.1 s after it
        }
    }
}

// Over a pseudo-terminal the capture asks for the blocks as on GPIB; a source that sends half a block is a
// failed transfer within the bound, and the samples stay as they were.
TEST_F(Amd24Meas, CaptureOverAPseudoTerminalAndAHalfBlock)
{
    std::vector<float> values(kCaptureSamples, -7.0f);
    StatusCapture capture;
    struct Case { qint64 blocks; float firmware; const char* query; };
    const Case cases[] = {{2, 4.4f, "fetc:arr:curr? 0,2"}, {16, 4.4f, "fetc:arr:curr?"},
                          {2, 3.0f, "fetc:arr:curr? 0,2;*wai"}};
    for (const Case& c : cases) {
        ResetInterfaceObjects();
        FakeLink link;
        ASSERT_TRUE(link.UseSerial());
        gFirmwareRevNum = c.firmware;
        ASSERT_TRUE(AcquireWaveforms(values, c.blocks, true, 1, 0, capture, Amd24MeasProfile())) << c.query;
        link.Source().WaitForLines(8, 300);
        const QStringList lines = Lines(link);
        EXPECT_TRUE(lines.contains(QLatin1String(c.query))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(values[3], float(1000 + 3) / 4);
    }
    ResetInterfaceObjects();
    FakeLink link;
    ASSERT_TRUE(link.UseSerial());
    gFirmwareRevNum = 4.4f;
    link.Source().SetValue(QStringLiteral("fetchCut"), QStringLiteral("300"));
    std::fill(values.begin(), values.end(), -7.0f);
    // The failed transfer takes about 3.7 s on the clock: at 5 times the speed the bound leaves a busy
    // machine 860 real ms (at 20, 215 ms were once too few).
    Clock::SetSpeed(5);
    const qint64 start = Clock::NowMs();
    EXPECT_FALSE(AcquireWaveforms(values, 2, true, 0, 0, capture, Amd24MeasProfile()));
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(8000));
    EXPECT_EQ(std::count(values.begin(), values.end(), -7.0f), kCaptureSamples);
    EXPECT_EQ(capture.status.last(), QStringLiteral("Error transfering waveform data!"));
}

// The limit table a set names, from the revision's own folder below the program folder.
TEST_F(Amd24Meas, LimitsFromTheRevisionFolderBySet)
{
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("AMD24_RevB")));
    WriteText(program.file(QStringLiteral("AMD24_RevB/AMD24_Distortion_Limits.ini")),
              QStringLiteral("[TABLE_A.4]\r\nIthd=10.0\r\nIHarmLimit_3=9.5\r\n[TABLE_A.5]\r\nIthd=8.0\r\nIHarmLimit_3=7.5\r\n"));
    engine->LoadDistortionLimits(QStringLiteral("/AMD24_RevB/"), 5);
    EXPECT_EQ(Panel().cDistLimit, QStringLiteral("8.0"));
    EXPECT_EQ(engine->Record().tables[1].cells[2][3], QStringLiteral("7.50"));
    engine->LoadDistortionLimits(QStringLiteral("/AMD24_RevB/"), 4);
    EXPECT_EQ(Panel().cDistLimit, QStringLiteral("10.0"));
    engine->LoadDistortionLimits(QStringLiteral("/AMD24_RevB/"), 0);
    EXPECT_EQ(Panel().cDistLimit, QStringLiteral("0.0"));   // no section: no THD limit
    EXPECT_EQ(engine->Record().tables[0].cells[2][3], QStringLiteral("0.00"));
}
