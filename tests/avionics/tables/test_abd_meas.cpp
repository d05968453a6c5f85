// The ABD0100.1.8 measurement on the engine: the Airbus limits, a pass at the fake source judged by them,
// DC, simulation, Table C at every test frequency, the distortion limits by mode and locale, the data
// file's name, the old-syntax capture query and the LAN capture of the two Airbus windows.
#include "avionics/tables/tables_a350.h"
#include "avionics/tables/tables_abd.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_capture.h"
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_measpanel.h"
#include "core/conversions.h"
#include "link/predicates.h"
#include "io/transports.h"
#include "measrig.h"
#include "measure/state.h"
#include "platform/events/msgbox.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <algorithm>

namespace {

class AbdMeas : public MeasPassFixture {
protected:
    void SetUp() override
    {
        MeasPassFixture::SetUp();
        engine = std::make_unique<MeasEngine>(AbdProfile(), view, program.path());
        view.engine = engine.get();
        view.group = 0;
    }
    QString AbdDataFile(int index) const { return MeasDataFilePath(AbdProfile(), index); }
    // Phase powers in kW and one power factor for every phase.
    static void Readings(FakeSource& s, const char* a, const char* b, const char* c, const char* pf, const char* angle)
    {
        s.SetValue(QStringLiteral("powApp1"), QLatin1String(a));
        s.SetValue(QStringLiteral("powApp2"), QLatin1String(b));
        s.SetValue(QStringLiteral("powApp3"), QLatin1String(c));
        s.SetValue(QStringLiteral("pfac"), QLatin1String(pf));
        s.SetValue(QStringLiteral("harmPhase"), QLatin1String(angle));
    }
    // A limits file in the library folder.
    void WriteLimits(const QStringList& lines)
    {
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Lib")));
        ASSERT_TRUE(WriteText(program.file(QStringLiteral("Lib/ABD010018_Distortion_Limits.ini")), lines.join(QStringLiteral("\r\n"))));
    }
};

QString Shown(float v, const char* mask) { return FormatDisplay(v, QLatin1String(mask)); }

// A capture's view that shows nothing and is never aborted.
class QuietCapture : public CaptureView {
public:
    void SetStatusText(const QString&) override {}
    void SetBusy(bool) override {}
    bool AbortRequested() const override { return false; }
};

} // namespace

TEST(AbdLimits, AirbusUnbalanceAndPowerFactorCurves)
{
    EXPECT_EQ(Shown(AirbusUnbalanceLimit(500), "0.0"), QStringLiteral("144.4"));
    EXPECT_EQ(Shown(AirbusUnbalanceLimit(1000), "0.0"), QStringLiteral("200.0"));
    EXPECT_EQ(Shown(AirbusUnbalanceLimit(3000), "0.0"), QStringLiteral("335.2"));
    const struct {
        float va;
        const char *lead, *lag;
    } cases[] = {{19.9f, "0.2000", "-0.2000"}, {20, "0.2000", "-0.2000"},     {100, "0.4193", "-0.3747"},
                 {600, "0.9561", "-0.7535"},   {600.1f, "0.9500", "-0.7500"}, {5000, "0.9500", "-0.7500"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(AirbusPowerFactorLeadLimit(c.va), "0.0000"), QLatin1String(c.lead)) << c.va;
        EXPECT_EQ(Shown(AirbusPowerFactorLagLimit(c.va), "0.0000"), QLatin1String(c.lag)) << c.va;
    }
    // the profile's hooks are these functions, whatever the revision
    const MeasProfile& m = AbdMeasProfile();
    PfLimitInput in;
    in.va = 100;
    in.revision = 3;
    EXPECT_EQ(m.pfLeadLimit(in), AirbusPowerFactorLeadLimit(100));
    EXPECT_EQ(m.pfLagLimit(in), AirbusPowerFactorLagLimit(100));
    EXPECT_EQ(m.unbalanceLimit(1000), AirbusUnbalanceLimit(1000));
}

TEST(AbdLimits, PowerFactorAgainstTheMagnitudeOfEitherSide)
{
    const MeasProfile& m = AbdMeasProfile();
    PfLimitInput in;
    in.va = 1000;   // lead 0.95, lag -0.75
    const struct {
        const char* pf;
        float angle;
        const char* result;
    } cases[] = {{"0.750", 0, "Pass"},  {"0.749", 0, "Fail"},  {"0.750", 30, "Pass"}, {"0.950", -0.1f, "Pass"},
                 {"0.949", -5, "Fail"}, {"-0.800", 0, "Fail"}, {"0.800", -1, "Fail"}};
    for (const auto& c : cases) {
        MeasPanel panel;
        panel.powerFactor = {QLatin1String(c.pf), QStringLiteral("0.990"), QStringLiteral("0.990")};
        JudgePowerFactor(panel, m, false, true, in, c.angle);
        EXPECT_EQ(panel.pfResult, QLatin1String(c.result)) << c.pf << " " << c.angle;
        EXPECT_EQ(panel.pfShade, panel.pfResult == QLatin1String("Pass") ? Shade::ButtonFace : Shade::Failed);
        EXPECT_EQ(panel.pfLeadLimit, QStringLiteral("0.95"));
        EXPECT_EQ(panel.pfLagLimit, QStringLiteral("-0.75"));
    }
}

TEST_F(AbdMeas, ThreePhasePassAtTheFakeJudgedByTheAirbusLimits)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    gOption[OptAdv] = 0;
    const struct {
        const char *a, *b, *c, *pf, *angle;
        Shade unbalance;
        const char* result;
    } cases[] = {
        {"0.4000", "0.2000", "0.4000", "0.75", "0", Shade::Judged, "Pass"},   // 1000 VA, spread 200 VA: limit 200
        {"0.4001", "0.2000", "0.3999", "0.75", "0", Shade::Failed, "Pass"},   // spread 200.1 VA
        {"0.4000", "0.2000", "0.4000", "0.749", "10", Shade::Judged, "Fail"}, // lag side 0.75
        {"0.4000", "0.2000", "0.4000", "0.95", "-10", Shade::Judged, "Pass"}, // lead side 0.95
        {"0.4000", "0.2000", "0.4000", "0.949", "190", Shade::Judged, "Fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.pf << " " << c.angle);
        Readings(s, c.a, c.b, c.c, c.pf, c.angle);
        s.ClearLog();
        ASSERT_TRUE(engine->AcquireMeasData(1));
        const MeasPanel& p = engine->Record().panel;
        EXPECT_EQ(p.vaTotal, QStringLiteral("1000.0"));
        EXPECT_EQ(p.unbalanceShade, c.unbalance);
        EXPECT_EQ(p.pfResult, QLatin1String(c.result));
        // the pass ends without reading the error queue
        s.WaitForLastLine(QStringLiteral("inst:coup all"));
        const QStringList raw = s.Lines();
        ASSERT_FALSE(raw.isEmpty());
        EXPECT_EQ(raw.last(), QStringLiteral("inst:coup all"));
        EXPECT_TRUE(QFile::exists(AbdDataFile(2)));
    }
    EXPECT_TRUE(AbdDataFile(2).endsWith(QStringLiteral("/MeasData_ABD01008_400_Hz.txt")));
    EXPECT_TRUE(engine->MeasDataAcquired(2));
}

TEST_F(AbdMeas, SinglePhaseTakesPhaseAsPowerAndSimulationShowsItsPowerFactor)
{
    // simulation with the output on
    gOutputOn = 1;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(engine->Record().panel.powerFactor[0], QStringLiteral("0.870"));
    EXPECT_EQ(engine->Record().panel.powerFactor[2], QStringLiteral("0.870"));

    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gPhaseMode = 0;
    gOption[OptAdv] = 0;
    Readings(link.Source(), "0.1000", "0", "0", "0.5", "0");
    ASSERT_TRUE(engine->AcquireMeasData(0));
    const MeasPanel& p = engine->Record().panel;
    EXPECT_EQ(p.pfLeadLimit, QStringLiteral("0.42"));   // phase A's 100 VA, not the 0.20 of 0 VA
    EXPECT_EQ(p.pfLagLimit, QStringLiteral("-0.37"));
    EXPECT_EQ(p.pfResult, QStringLiteral("Pass"));
}

TEST_F(AbdMeas, DcReadsTheDistortionAndSkipsThePowerFactor)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOutputMode = ModeDc;
    gOption[OptAdv] = 1;
    view.index = 0;
    MeasPanel& p = engine->Record().panel;
    p.powerFactor[1] = QStringLiteral("0.912");
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const QStringList lines = Lines(link);
    EXPECT_EQ(lines.count(QStringLiteral("fetc:curr:harm:thd?")), 3);
    EXPECT_EQ(lines.count(QStringLiteral("fetc:volt:harm:thd?")), 3);
    EXPECT_TRUE(lines.filter(QStringLiteral("pfac")).isEmpty()) << qPrintable(lines.join(u'|'));
    EXPECT_EQ(p.pfLeadLimit + p.pfLagLimit + p.pfResult, QStringLiteral("n/an/an/a"));
    EXPECT_EQ(p.powerFactor[1], QStringLiteral("0.912"));
    EXPECT_EQ(p.currDistortion[0], QStringLiteral("3.40"));
    EXPECT_TRUE(AbdDataFile(0).endsWith(QStringLiteral("/MeasData_ABD01008_DC.txt")));
    EXPECT_TRUE(QFile::exists(AbdDataFile(0)));

    // reading the file back in DC leaves the power-factor and distortion boxes
    p.currDistortion[0] = QStringLiteral("9.99");
    p.powerFactor[0] = QStringLiteral("0.111");
    ASSERT_TRUE(engine->LoadMeasDataFile(0));
    EXPECT_EQ(p.currDistortion[0], QStringLiteral("9.99"));
    EXPECT_EQ(p.powerFactor[0], QStringLiteral("0.111"));
}

TEST_F(AbdMeas, TableCMeasuresEveryFrequencyAndTheOthersOnce)
{
    EXPECT_EQ(AbdFrequencySuffix(0), QStringLiteral("DC"));
    EXPECT_EQ(AbdFrequencySuffix(1), QStringLiteral("360_Hz"));
    EXPECT_EQ(AbdFrequencySuffix(12), QStringLiteral("800_Hz"));
    EXPECT_EQ(AbdFrequencySuffix(15), QStringLiteral("920_Hz"));
    EXPECT_EQ(TestFrequencyItems(AbdMeasProfile()).size(), 13);
    const MeasProfile& m = AbdMeasProfile();
    EXPECT_EQ(MatchFrequencyIndex(m, 380, false), 2);   // R(9.5) = 10: halves to even
    EXPECT_EQ(MatchFrequencyIndex(m, 420, false), 2);
    EXPECT_EQ(MatchFrequencyIndex(m, 359.9f, false), 1);
    EXPECT_EQ(MatchFrequencyIndex(m, 800.1f, false), 12);
    EXPECT_EQ(MatchFrequencyIndex(m, 400, true), 0);

    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 0;
    view.group = 2;
    view.index = 2;
    engine->AutoAcquireClick();
    QStringList written;
    for (const QString& name : QDir(gReportFolder).entryList({QStringLiteral("MeasData_*")}, QDir::Files, QDir::Name)) written << name;
    QStringList expected;
    for (int i = 1; i <= 12; ++i) expected << QStringLiteral("MeasData_ABD01008_") + AbdFrequencySuffix(i) + QStringLiteral(".txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(view.index, 2);
    EXPECT_TRUE(engine->EutDataAcquired());

    // "Abort Meas." while 360 Hz settles: 360 Hz is measured, then the saved entry is selected again
    engine->ClearMeasDataAcquired();
    link.Source().ClearLog();
    view.onEvents = [this] {
        if (view.index == 1) engine->MeasAbortClick();
    };
    engine->AutoAcquireClick();
    EXPECT_TRUE(engine->MeasDataAcquired(1));
    EXPECT_FALSE(engine->MeasDataAcquired(2));
    EXPECT_EQ(view.index, 2);
    EXPECT_EQ(Lines(link).count(QStringLiteral("freq?")), 1);

    // Table A: once, at the selected entry
    view.onEvents = nullptr;
    view.group = 0;
    link.Source().ClearLog();
    engine->AutoAcquireClick();
    EXPECT_EQ(Lines(link).count(QStringLiteral("freq?")), 1);
    EXPECT_TRUE(view.status.contains(QStringLiteral("Acquiring EUT Data at 400_Hz, please wait...")));
}

TEST_F(AbdMeas, DistortionLimitsBySectionOfTheModeAndLocale)
{
    // the window reads table 0 in DC, 5 single-phase and 6 three-phase: sections A, F and G
    const TableProfile& p = AbdProfile();
    EXPECT_EQ(AbdDistortionSection(p.limitSetDc), QStringLiteral("TABLE_A"));
    EXPECT_EQ(AbdDistortionSection(p.limitSetSingle), QStringLiteral("TABLE_F"));
    EXPECT_EQ(AbdDistortionSection(p.limitSetThree), QStringLiteral("TABLE_G"));
    WriteLimits({"[TABLE_A]", "Ithd=5.0", "IHarmLimit_3=1.5", "[TABLE_F]", "Ithd=7.5", "IHarmLimit_3=3",
                 "[TABLE_G]", "Ithd=9.0", "IHarmLimit_3=4.25", "[TABLE_B]", "Ithd=1.0", "[PHASES_1]", "Ithd=2.0"});
    const QString lib = QStringLiteral("/Lib/");
    const struct {
        int set;
        const char *thd, *order3;
    } cases[] = {{p.limitSetDc, "5.0", "1.50"}, {p.limitSetSingle, "7.5", "3.00"}, {p.limitSetThree, "9.0", "4.25"}};
    for (const auto& c : cases) {
        engine->LoadDistortionLimits(lib, c.set);
        EXPECT_EQ(engine->Record().panel.cDistLimit, QLatin1String(c.thd)) << c.set;
        EXPECT_EQ(engine->Record().tables[0].cells[2][3], QLatin1String(c.order3));
    }
    // a file without the section in use: "12.0" and no order judged; under a decimal-comma locale the
    // limit shows with a comma and 15 % fails against it
    WriteLimits({"[TABLE_A]", "Ithd=5.0"});
    GermanLocale german;
    engine->LoadDistortionLimits(lib, p.limitSetThree);
    MeasPanel& panel = engine->Record().panel;
    EXPECT_EQ(panel.cDistLimit, QStringLiteral("12,0"));
    EXPECT_EQ(engine->Record().tables[0].cells[2][3], QStringLiteral("0,00"));
    panel.currDistortion = {QStringLiteral("15,00"), QStringLiteral("1,00"), QStringLiteral("1,00")};
    EvaluateDistortion(panel, true);
    EXPECT_EQ(panel.cDistResult, QStringLiteral("Fail"));
    panel.currDistortion[0] = QStringLiteral("11,00");
    EvaluateDistortion(panel, true);
    EXPECT_EQ(panel.cDistResult, QStringLiteral("Pass"));
}

TEST_F(AbdMeas, DataFilesOfTheOtherAirbusWindowAreNotFound)
{
    EXPECT_EQ(MeasDataFileName(AbdProfile(), 2), QStringLiteral("MeasData_ABD01008_400_Hz.txt"));
    ASSERT_TRUE(WriteText(gReportFolder + QStringLiteral("/MeasData_ABD_A350_400_Hz.txt"), QStringLiteral("x")));
    ASSERT_TRUE(WriteText(gReportFolder + QStringLiteral("/measdata_abd01008_400_hz.txt"), QStringLiteral("x")));
    EXPECT_FALSE(engine->LoadMeasDataFile(2));
    ASSERT_FALSE(MsgBoxLog().isEmpty());
    EXPECT_EQ(MsgBoxLog().last().prompt, MeasDataFileMissingText(QStringLiteral("MeasData_ABD01008_400_Hz.txt")));
}

TEST_F(AbdMeas, OldSyntaxCaptureEndsWithUpperCaseWaitOverSerial)
{
    EXPECT_EQ(CaptureFetchQuery(0, 0, 2, false, AbdMeasProfile().oldSyntaxFetchEnd), QStringLiteral("fetc:arr:volt? 0,2;*WAI"));
    EXPECT_EQ(CaptureFetchQuery(1, 0, 16, false, AbdMeasProfile().oldSyntaxFetchEnd), QStringLiteral("fetc:arr:curr?;*WAI"));
    EXPECT_EQ(CaptureFetchQuery(0, 0, 2, true, AbdMeasProfile().oldSyntaxFetchEnd), QStringLiteral("fetc:arr:volt? 0,2"));
    FakeLink link;
    ASSERT_TRUE(link.UseSerial());
    gFirmwareRevNum = 3.0f;
    gFreqMin = 16;
    std::vector<float> values(kCaptureSamples, -7.0f);
    QuietCapture capture;
    ASSERT_TRUE(AcquireWaveforms(values, 2, true, 0, 0, capture, AbdMeasProfile()));
    EXPECT_TRUE(Lines(link).contains(QStringLiteral("fetc:arr:volt? 0,2;*WAI"))) << qPrintable(Lines(link).join(u'|'));
    EXPECT_NE(values[0], -7.0f);
}

// On LAN the two Airbus windows ask for the trace buffer as set up, with no wait command in either syntax,
// and read half a second later; the A350 arms without the sync phase.
TEST_F(AbdMeas, LanCaptureAsksForTheTraceBuffer)
{
    const struct {
        const MeasProfile* m;
        int traceSize, traceOffset;
        float firmware;
        const char* query;
        qsizetype syncLines;
    } cases[] = {
        {&AbdMeasProfile(), 16, 0, 3.0f, "fetc:arr:curr?", 2},      {&AbdMeasProfile(), 4, 1, 3.0f, "fetc:arr:curr? 1,4", 2},
        {&AbdMeasProfile(), 16, 0, 4.4f, "fetc:arr:curr?", 2},      {&A350MeasProfile(), 16, 0, 3.0f, "fetc:arr:curr?", 0},
        {&A350MeasProfile(), 2, 0, 3.0f, "fetc:arr:curr? 0,2", 0},
    };
    std::vector<float> values(kCaptureSamples, -7.0f);
    QuietCapture capture;
    // The gap is read from the fake source's receipt times, taken on its own thread: at a slower pace a late
    // receipt costs the gap five times what the machine's load costs it, not twenty times.
    Clock::SetSpeed(5);
    for (const auto& c : cases) {
        ResetInterfaceObjects();
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        gFirmwareRevNum = c.firmware;
        gTraceBufSize = c.traceSize;
        gTraceBufOffset = c.traceOffset;
        EXPECT_TRUE(AcquireWaveforms(values, 2, true, 1, 0, capture, *c.m)) << c.query;
        link.Source().WaitForLines(8, 300);
        const QStringList lines = Lines(link);
        EXPECT_EQ(lines.filter(QStringLiteral("fetc:arr")), QStringList{QLatin1String(c.query)}) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.filter(QStringLiteral("trig:sync")).size(), c.syncLines) << c.query;
        qint64 fetched = 0, cleared = 0;
        for (const FakeLogEntry& e : link.Source().Log()) {
            if (e.text().startsWith(QLatin1String("fetc:arr"))) fetched = e.timeMs;
            if (e.text() == QLatin1String("*cls") && !cleared) cleared = e.timeMs;
        }
        EXPECT_GE(cleared - fetched, 600) << c.query;   // 0.5 s before the read, 0.1 s after it
    }
    Clock::SetSpeed(20);
    gTraceBufSize = 16;
    gTraceBufOffset = 0;
}

TEST_F(AbdMeas, TheMeasurementPageHasNoEutCategoryAndPresetObservations)
{
    TablesMeasPanel page(AbdProfile(), program.path());
    for (int tab = 1; tab <= 4; ++tab) {
        page.tabLoadMeas_Click(tab);
        EXPECT_TRUE(page.fraEUTCategory->isHidden()) << tab;
    }
    const QString text = page.txtObservations->toPlainText();
    EXPECT_TRUE(text == QStringLiteral("Observations:\n") || text == QStringLiteral("Observations:\r\n")) << qPrintable(text);
    EXPECT_EQ(page.cmbTestFrequency->count(), 13);
}
