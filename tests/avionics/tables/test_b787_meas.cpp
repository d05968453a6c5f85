// The 787 measurement: its limits, the seven-column harmonic tables, passes against the fake source with
// the limit set of the measured load, the sweep's frequencies, and the example limits files.
#include "avionics/tables/tables_measprofile.h"
#include "core/conversions.h"
#include "shell/programfiles.h"
#include "measrig.h"
#include "platform/events/msgbox.h"

#include <QFile>
#include <cmath>

namespace {

QString Spectrum(double fundamental, double third, int values = 41)
{
    QStringList v{QStringLiteral("0")};
    for (int k = 1; k < values; ++k) v << QString::number(k == 1 ? fundamental : k == 3 ? third : 0.0);
    return v.join(u',');
}

class B787MeasView : public FakeMeasView {
public:
    QString folder;
    QString LibraryFolder() const override { return folder; }
};

class B787Meas : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("Reports")));
        ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("B787_RevB")));
        gReportFolder = program.file(QStringLiteral("Reports"));
        gFreq = 400;
        gAcqInterval = 10.4f;
        gPhaseMode = 1;
        gOutputMode = ModeAc;
        view.folder = QStringLiteral("/B787_RevB/");   // the engine's form: below the program folder
        view.group = 0;
        engine = std::make_unique<MeasEngine>(B787Profile(), view, program.path());
        view.engine = engine.get();
        // Sets 2 and 3 differ in the THD limit and in order 3.
        QStringList ini{"[PHASES_2]", "Ithd=8.0", "[TABLE_2]", "IHarmLimit_1=0", "IHarmLimit_3=4,5",
                        "[PHASES_3]", "Ithd=5.0", "[TABLE_3]", "IHarmLimit_1=0", "IHarmLimit_3=3.00"};
        QFile f(program.file(QStringLiteral("B787_RevB/B787_Distortion_Limits.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((ini.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    void TearDown() override
    {
        engine.reset();
        MeasFixture::TearDown();
    }
    const MeasProfile& M() const { return *B787Profile().measurement; }
    // Phase powers in kW, power factors; every phase's harmonic spectra as given (41 values).
    static void Readings(FakeSource& s, const QStringList& kw, const QStringList& pf = {"0.95", "0.90", "0.92"})
    {
        for (int p = 0; p < 3; ++p) {
            s.SetValue(QStringLiteral("powApp%1").arg(p + 1), kw[p]);
            s.SetValue(QStringLiteral("pfac%1").arg(p + 1), pf[p]);
        }
    }

    // The harmonic pass's source: the waveform option, current spectra of 10 A with order 3 at 0.4 A, a
    // 115 V voltage spectrum, a current THD of 6 %, 400 Hz.
    static void HarmonicSource(FakeSource& s)
    {
        gOption[OptAdv] = 1;
        s.SetValue(QStringLiteral("harmCurr"), Spectrum(10, 0.4));
        s.SetValue(QStringLiteral("harmVolt"), Spectrum(115, 0));
        s.SetValue(QStringLiteral("currThd"), QStringLiteral("6.0"));
        s.SetValue(QStringLiteral("FREQ"), QStringLiteral("400.00"));
    }

    TempDir program;
    B787MeasView view;
    std::unique_ptr<MeasEngine> engine;
};

} // namespace

TEST(B787Limits, UnbalancePowerFactorAndTheLimitSets)
{
    const MeasProfile& m = *B787Profile().measurement;
    const struct {
        float va, limit;
    } unbalance[] = {{999.9f, 200.0f}, {1000, 193.09f}, {2000, 269.65f}, {5000, 419.30f}, {10000, 585.54f}};
    for (const auto& c : unbalance) EXPECT_NEAR(m.unbalanceLimit(c.va), c.limit, 0.01) << c.va;
    PfLimitInput in;
    const struct {
        float freq, lag;
        const char* shown;
    } lag[] = {{360, 0.3f, "0.30"}, {400, 0.4143f, "0.41"}, {430, 0.5f, "0.50"}, {500, 0.7f, "0.70"}, {500.1f, 0.7f, "0.70"}};
    for (const auto& c : lag) {
        in.freq = c.freq;
        EXPECT_NEAR(m.pfLagLimit(in), c.lag, 1e-4) << c.freq;
        EXPECT_EQ(FormatDisplay(m.pfLagLimit(in), QStringLiteral("0.00")), QLatin1String(c.shown));
        EXPECT_FLOAT_EQ(m.pfLeadLimit(in), 0.98f);
    }
    EXPECT_EQ(m.passLimitSet(false, true, 5000.0f), 2);
    EXPECT_EQ(m.passLimitSet(false, true, 5000.1f), 3);
    EXPECT_EQ(m.passLimitSet(false, false, 9000.0f), 1);
    EXPECT_EQ(m.passLimitSet(true, true, 9000.0f), 0);
    // The sweep: the 115 and 235 V AC groups at the twelve AC frequencies, the others once.
    EXPECT_EQ(SweepEntries(m, 0), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(SweepEntries(m, 1).size(), 12);
    for (int g = 2; g < 10; ++g) EXPECT_TRUE(SweepEntries(m, g).isEmpty()) << g;
    EXPECT_EQ(TestFrequencyItems(m).value(4), QStringLiteral("480_Hz"));
}

TEST(B787Limits, SevenColumnTablesAndTheirVerdicts)
{
    const MeasProfile& m = *B787Profile().measurement;
    // The last evaluated order.
    EXPECT_EQ(HighestEvaluatedOrder(400, true, true), 40);
    EXPECT_EQ(HighestEvaluatedOrder(440, true, true), 36);
    EXPECT_EQ(HighestEvaluatedOrder(800, true, true), 20);
    EXPECT_EQ(HighestEvaluatedOrder(800, true, false), 60);
    EXPECT_EQ(HighestEvaluatedOrder(400, false, true), 16);
    EXPECT_EQ(HighestEvaluatedOrder(400, false, false), 49);
    EXPECT_EQ(HighestEvaluatedOrder(360, false, true), 18);

    SpectrumTable t = InitSpectrumGrid(m);
    ASSERT_EQ(t.Columns(), 7);
    ASSERT_EQ(t.Rows(), 40);
    EXPECT_EQ(t.headers, (QStringList{"Freq (Hz)", "Curr (A)", "% Fund [E]", "Limit [B]", "% VFund [C]",
                                      "Revised Lim [D]", "P/F [F]"}));
    // Order 2: E 2 %, B 0.75, C 1 % -> D 2.00: equal passes. Order 3: E 3 %, D 0: blank. Order 4: fails.
    std::vector<float> curr(41, 0.0f), volt(41, 0.0f);
    curr[1] = 10;
    curr[2] = 0.2f;
    curr[3] = 0.3f;
    curr[4] = 0.5f;
    volt[1] = 100;
    volt[2] = 1;
    t.cells[1][3] = QStringLiteral("0.75");
    t.cells[2][3] = QStringLiteral("0.00");
    t.cells[3][3] = QStringLiteral("4.00");
    volt[4] = 0;
    DisplaySpectrumGrid(t, curr, 400, 16, volt, false);
    EXPECT_EQ(t.cells[1], (QStringList{"800.0", "0.200", "2.00", "0.75", "1.00", "2.00", "Pass"}));
    EXPECT_EQ(t.cells[2][6], QStringLiteral(" "));
    EXPECT_EQ(t.cells[3][6], QStringLiteral("Fail"));
    EXPECT_EQ(t.verdictShade[3], Shade::CellFail);
    EXPECT_EQ(t.cells[16][1], QStringLiteral("BWL"));
    EXPECT_EQ(t.cells[16][5], QString());
    // Zero fundamentals: every E and C is 0.
    std::vector<float> none(41, 0.0f);
    DisplaySpectrumGrid(t, none, 400, 16, none, false);
    EXPECT_EQ(t.cells[1][2], QStringLiteral("0.00"));
    EXPECT_EQ(t.cells[1][4], QStringLiteral("0.00"));
}

TEST_F(B787Meas, ThreePhasePassJudgesWithTheSetOfTheMeasuredLoad)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    HarmonicSource(s);
    s.SetValue(QStringLiteral("harmPhase1"), QStringLiteral("181"));
    Readings(s, {"1.000", "1.100", "0.900"});
    // The activation's set first (2: order 3 limit "4,5" reads as 4).
    engine->LoadDistortionLimits(view.folder, 2);
    EXPECT_EQ(engine->Record().panel.cDistLimit, QStringLiteral("8.0"));
    EXPECT_EQ(engine->Record().tables[0].cells[2][3], QStringLiteral("4.00"));

    ASSERT_TRUE(engine->AcquireMeasData(1));
    const MeasRecord& r = engine->Record();
    EXPECT_EQ(r.panel.vaTotal, QStringLiteral("3000.0"));
    EXPECT_EQ(r.panel.powerLev[3], QStringLiteral("6.67 %"));
    EXPECT_EQ(r.panel.unbalanceShade, Shade::Judged);
    // Worst power factor 0.90; an angle of 181 is -179: the lead limit 0.98 fails it.
    EXPECT_EQ(r.panel.pfLeadLimit, QStringLiteral("0.98"));
    EXPECT_EQ(r.panel.pfLagLimit, QStringLiteral("0.41"));
    EXPECT_EQ(r.panel.pfResult, QStringLiteral("Fail"));
    // 3000 VA: set 2; order 3 at 4 % against 4.00: pass. The voltage harmonics are read as well.
    EXPECT_EQ(r.panel.cDistLimit, QStringLiteral("8.0"));
    EXPECT_EQ(r.panel.cDistResult, QStringLiteral("Pass"));
    EXPECT_EQ(r.tables[1].cells[2], (QStringList{"1200.0", "0.400", "4.00", "4.00", "0.00", "4.00", "Pass"}));
    EXPECT_FLOAT_EQ(r.voltHarm[2][1], 115.0f);
    EXPECT_EQ(Traffic(s.Lines()).filter(QStringLiteral(";:fetc:arr:volt:harm?")).size(), 3);

    // 5000.1 VA: set 3 loaded, and the tables judged with it (columns 4, 6 and 7 agree).
    Readings(s, {"2.000", "2.000", "1.0001"});
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(r.panel.vaTotal, QStringLiteral("5000.1"));
    EXPECT_EQ(r.panel.cDistLimit, QStringLiteral("5.0"));
    EXPECT_EQ(r.panel.cDistResult, QStringLiteral("Fail"));   // 6.0 % above 5.0
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(r.tables[size_t(p)].cells[2], (QStringList{"1200.0", "0.400", "4.00", "3.00", "0.00", "3.00", "Fail"})) << p;
    // Exactly 5000 VA: set 2 again.
    Readings(s, {"2.000", "2.000", "1.000"});
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_EQ(r.panel.cDistLimit, QStringLiteral("8.0"));
    EXPECT_EQ(r.tables[0].cells[2][6], QStringLiteral("Pass"));
}

// A pass cut short before the total is known: the set of the load is known only where every total from
// the powers read upward gives one (above 5000 VA: set 3). Otherwise no limit is shown and nothing that
// needs one is judged: the THD limit "n/a", the tables' limit columns blank, no verdicts.
TEST_F(B787Meas, APassCutShortJudgesTheHarmonicsOnlyWithTheSetOfTheLoadKnown)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    HarmonicSource(s);
    struct Case { QStringList kw; const char* limit; const char* result; QStringList order3; };
    const Case cases[] = {
        {{"1.000", "x", "1.000"}, "n/a", "Not measured", {"1200.0", "0.400", "4.00", "", "0.00", "", " "}},
        {{"5.500", "x", "1.000"}, "5.0", "Fail", {"1200.0", "0.400", "4.00", "3.00", "0.00", "3.00", "Fail"}},
    };
    for (const Case& c : cases) {
        Readings(s, c.kw);
        engine->LoadDistortionLimits(view.folder, 2);
        EXPECT_FALSE(engine->AcquireMeasData(1));
        const MeasRecord& r = engine->Record();
        EXPECT_EQ(r.panel.cDistLimit, QLatin1String(c.limit)) << qPrintable(c.kw[0]);
        EXPECT_EQ(r.panel.cDistResult, QLatin1String(c.result)) << qPrintable(c.kw[0]);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(r.tables[size_t(p)].cells[2], c.order3) << qPrintable(c.kw[0]) << " phase " << p;
        ASSERT_NE(engine->PartialPassAt(2), nullptr);
        EXPECT_EQ(engine->PartialPassAt(2)->record.panel.cDistResult, QLatin1String(c.result));
    }
}

TEST_F(B787Meas, ShortRepliesZeroTotalsAndDc)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeSource& s = link.Source();
    gOption[OptAdv] = 1;
    // A reply of 33 values: orders 33 to 40 are not taken.
    s.SetValue(QStringLiteral("harmCurr"), QStringList(33, QStringLiteral("0.1")).join(u','));
    Readings(s, {"0", "0", "0"});
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const MeasRecord& r = engine->Record();
    EXPECT_GT(r.harm[0][32], 0.0f);
    for (int k = 33; k <= 40; ++k) EXPECT_TRUE(std::isnan(r.harm[0][size_t(k)])) << k;
    // A total of 0 is judged too.
    EXPECT_EQ(r.panel.powerLev[3], QStringLiteral("0.00 %"));
    EXPECT_EQ(r.panel.unbalanceShade, Shade::Judged);

    // DC: no spectra, power factor "n/a", set 0 (missing: THD "0.00", no verdict).
    gOutputMode = ModeDc;
    s.ClearLog();
    ASSERT_TRUE(engine->AcquireMeasData(1));
    EXPECT_TRUE(Traffic(s.Lines()).filter(QStringLiteral("harm?")).isEmpty());
    EXPECT_EQ(r.panel.pfResult, QStringLiteral("n/a"));
    EXPECT_EQ(r.panel.cDistLimit, QStringLiteral("0.00"));
    EXPECT_EQ(r.panel.cDistResult, QStringLiteral("No limit"));
    EXPECT_EQ(r.samples, 256);

}

TEST_F(B787Meas, SimulatedPeakCurrentByRelayAndMode)
{
    for (auto& ph : gPhase) {
        ph.Voltage = 115;
        ph.DcOffset = 28;
        ph.CurrLimit = 10;
    }
    gOption[OptAdv] = 0;
    const struct {
        int relay, mode;
        const char* peak;
    } cases[] = {{1, ModeAc, "10.00"}, {0, ModeAc, "0.15"}, {0, ModeDc, "0.05"}};
    for (const auto& c : cases) {
        gOutputOn = c.relay;
        gOutputMode = c.mode;
        ASSERT_TRUE(engine->AcquireMeasData(1));
        EXPECT_EQ(engine->Record().panel.inrush[0], QLatin1String(c.peak)) << c.relay << c.mode;
    }
    // Closed in DC: the current shown.
    gOutputOn = 1;
    gOutputMode = ModeDc;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const MeasPanel& p = engine->Record().panel;
    EXPECT_EQ(p.inrush[1], FormatDisplay(ToSingle(p.currRms[1]), QStringLiteral("##0.00")));
}

TEST(B787MeasData, TheLimitsFilesOfTheRevisionFoldersChooseApartSetsTwoAndThree)
{
    const MeasProfile& m = *B787Profile().measurement;
    for (const char* rev : {"B787_RevA", "B787_RevB", "B787_RevC"}) {
        const QString path = DistortionLimitsPath(m, ProgramFolder(), QLatin1Char('/') + QLatin1String(rev) + QLatin1Char('/'));
        ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
        const DistortionLimits two = LoadDistortionLimits(m, path, 2), three = LoadDistortionLimits(m, path, 3);
        EXPECT_NE(two.thd, three.thd) << rev;
        EXPECT_NE(two.orders, three.orders) << rev;
        EXPECT_EQ(two.orders.size(), 40);
        EXPECT_EQ(LoadDistortionLimits(m, path, 0).thd, QStringLiteral("0.00"));
    }
}

TEST_F(B787Meas, DataFileReadInDcWithoutTheOptionAndMissing)
{
    // A three-phase pass in simulation writes the 787 file of its entry.
    gOption[OptAdv] = 1;
    gOutputOn = 1;
    for (auto& ph : gPhase) {
        ph.Voltage = 115;
        ph.CurrLimit = 4;
    }
    view.index = 2;
    ASSERT_TRUE(engine->AcquireMeasData(1));
    ASSERT_TRUE(QFile::exists(program.file(QStringLiteral("Reports/MeasData_B787_400_Hz.txt"))));
    MeasRecord& r = engine->Record();
    const MeasPanel written = r.panel;
    const float sample = r.wave[1][7];
    const float volt = r.voltHarm[2][1];
    ASSERT_NE(volt, 0.0f);

    // DC: the scalars but the power factors and distortions; one block for the graphs.
    gOutputMode = ModeDc;
    r.panel = MeasPanel{};
    r.panel.powerFactor[0] = QStringLiteral("pf");
    r.panel.voltDistortion[2] = QStringLiteral("vthd");
    r.wave[1][7] = 0;
    r.voltHarm[2][1] = 0;
    ASSERT_TRUE(engine->LoadMeasDataFile(2));
    EXPECT_EQ(r.panel.voltRms, written.voltRms);
    EXPECT_EQ(r.panel.powerLev[3], written.powerLev[3]);
    EXPECT_EQ(r.panel.powerFactor[0], QStringLiteral("pf"));
    EXPECT_EQ(r.panel.voltDistortion[2], QStringLiteral("vthd"));
    EXPECT_EQ(r.wave[1][7], sample);
    EXPECT_EQ(r.voltHarm[2][1], volt);
    EXPECT_EQ(r.samples, 256);

    // Without the waveform option only the scalars come back.
    gOutputMode = ModeAc;
    gOption[OptAdv] = 0;
    r.panel = MeasPanel{};
    r.wave[1][7] = 0;
    r.voltHarm[2][1] = 0;
    ASSERT_TRUE(engine->LoadMeasDataFile(2));
    EXPECT_EQ(r.panel.powerFactor, written.powerFactor);
    EXPECT_EQ(r.wave[1][7], 0.0f);
    EXPECT_EQ(r.voltHarm[2][1], 0.0f);

    // A missing file is named by its 787 name, and nothing changes.
    ClearMsgBoxLog();
    r.panel.vaTotal = QStringLiteral("kept");
    EXPECT_FALSE(engine->LoadMeasDataFile(5));
    EXPECT_EQ(r.panel.vaTotal, QStringLiteral("kept"));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("File MeasData_B787_520_Hz.txt not found.\r\n"
                                                    "Run test or acquire measurement data\r\n"
                                                    "before attempting to load file.\r\nOperation aborted."));
}
