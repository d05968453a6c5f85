// The measurement's plain functions: the MIL-STD-704 limits, the harmonic tables and their verdicts, the
// THD verdict, the harmonic reply, the test frequencies and the capture length, the distortion limits file.
#include "avionics/tables/tables_a350.h"
#include "avionics/tables/tables_abd.h"
#include "avionics/tables/tables_amd24.h"
#include "avionics/tables/tables_meas.h"
#include "common/replyof.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

PfLimitInput At(int revision, float va, int category = 0, int group = 0)
{
    PfLimitInput in;
    in.revision = revision;
    in.va = va;
    in.category = category;
    in.group = group;
    return in;
}

} // namespace

TEST(MeasLimits, UnbalanceAndPowerFactorCurves)
{
    struct Case { float va; float limit; };
    for (const Case& c : {Case{499.9f, 100.0f}, Case{500, 129.10f}, Case{30000, 1000.0f}, Case{30000.1f, 999.0f}})
        EXPECT_NEAR(UnbalanceLimit(c.va), c.limit, 0.005) << c.va;

    struct Pf { int revision, category, group; float va; float lead, lag; };
    const Pf cases[] = {
        {0, 0, 0, 39.9f, 0.62f, 0.1f},       {0, 0, 0, 40, 0.6595f, 0.2374f},   {0, 0, 0, 100, 0.7649f, 0.3943f},
        {0, 0, 0, 500, 0.95f, 0.6699f},      {0, 1, 0, 800, 0.95f, 0.7503f},    {0, 2, 0, 1000, 0.95f, 0.5064f},
        {0, 2, 0, 1000.1f, 0.95f, 0.5f},     {5, 0, 1, 100, 0.0f, 0.0f},        {5, 0, 1, 100.1f, 1.0f, 0.0f},
        {5, 0, 1, 500, 1.0f, 0.0f},          {5, 0, 1, 500.1f, 1.0f, 0.85f},    {5, 0, 3, 600, 1.0f, 0.85f},
        {5, 0, 0, 5000, 1.0f, 0.0f},
    };
    for (const Pf& c : cases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.revision << " cat " << c.category << " group " << c.group << " at " << c.va);
        EXPECT_NEAR(Ms704PowerFactorLeadLimit(At(c.revision, c.va, c.category, c.group)), c.lead, 0.00005);
        EXPECT_NEAR(Ms704PowerFactorLagLimit(At(c.revision, c.va, c.category, c.group)), c.lag, 0.00005);
    }
    for (int rev = 1; rev <= 4; ++rev)
        for (float va : {10.0f, 500.0f, 5000.0f}) {
            EXPECT_EQ(Ms704PowerFactorLeadLimit(At(rev, va, 2, 1)), 0.0f);
            EXPECT_EQ(Ms704PowerFactorLagLimit(At(rev, va, 2, 1)), 0.0f);
        }
}

TEST(MeasLimits, HighestEvaluatedOrderByFrequencySyntaxAndPhases)
{
    struct Case { float f; int newThree, newOne, oldThree, oldOne; };
    for (const Case& c : {Case{360, 44, 132, 18, 54}, Case{400, 40, 120, 16, 49}, Case{520, 31, 93, 12, 38},
                          Case{600, 27, 81, 11, 32}, Case{800, 20, 60, 8, 24}, Case{900, 18, 54, 7, 22}}) {
        EXPECT_EQ(HighestEvaluatedOrder(c.f, true, true), c.newThree) << c.f;
        EXPECT_EQ(HighestEvaluatedOrder(c.f, true, false), c.newOne) << c.f;
        EXPECT_EQ(HighestEvaluatedOrder(c.f, false, true), c.oldThree) << c.f;
        EXPECT_EQ(HighestEvaluatedOrder(c.f, false, false), c.oldOne) << c.f;
    }
    EXPECT_FALSE(HighestEvaluatedOrder(0, true, true).has_value());
}

TEST(MeasTables, RowsVerdictsBwlAndZeroFundamental)
{
    SpectrumTable t = InitSpectrumGrid(Ms704MeasProfile());
    ASSERT_EQ(t.Rows(), 50);
    EXPECT_EQ(t.headers, (QStringList{"Freq (Hz)", "Curr (A)", "% Fund", "Limit", "P/F"}));
    DistortionLimits limits;
    for (int n = 1; n <= 50; ++n) limits.orders << (n == 4 ? QStringLiteral("0.00") : QStringLiteral("10.00"));
    ApplyOrderLimits(t, limits);
    std::vector<float> harm(51, 0.0f);
    harm[1] = 2.0f;
    harm[2] = 0.2f;    // 10 %: equal to its limit
    harm[3] = 0.21f;   // 10.5 %: above
    harm[4] = 1.0f;    // 50 % against "0.00": no verdict
    DisplaySpectrumGrid(t, harm, 400, 40);
    EXPECT_EQ(t.cells[0], (QStringList{"400.0", "2.000", "100.00", "10.00", "Fail"}));
    EXPECT_EQ(t.cells[1], (QStringList{"800.0", "0.200", "10.00", "10.00", "Pass"}));
    EXPECT_EQ(t.cells[2][4], QStringLiteral("Fail"));
    EXPECT_EQ(t.verdictShade[2], Shade::CellFail);
    EXPECT_EQ(t.cells[3][4], QStringLiteral(" "));
    EXPECT_EQ(t.verdictShade[3], Shade::CellPass);
    EXPECT_EQ(t.cells[39][1], QStringLiteral("0.000"));
    EXPECT_EQ(t.cells[40], (QStringList{"16400.0", "BWL", "", "10.00", " "}));
    EXPECT_EQ(ShadeColor(Shade::CellFail), QColor(255, 0, 0));
    EXPECT_EQ(ShadeColor(Shade::Failed), QColor(255, 128, 128));
    EXPECT_EQ(ShadeColor(Shade::Judged), QColor(255, 255, 192));

    std::fill(harm.begin(), harm.end(), 0.5f);
    harm[1] = 0;   // no fundamental: every percentage is 0
    DisplaySpectrumGrid(t, harm, 400, 50);
    for (int r = 0; r < 50; ++r) EXPECT_EQ(t.cells[size_t(r)][2], QStringLiteral("0.00")) << r;
    EXPECT_EQ(t.cells[1][4], QStringLiteral("Pass"));

    DisplaySpectrumGrid(t, harm, 400, 50, {}, true);   // no data: every verdict blank
    for (int r = 0; r < 50; ++r) EXPECT_EQ(t.cells[size_t(r)][4], QStringLiteral(" ")) << r;
}

TEST(MeasVerdicts, ThdLimitOffEmptyNegativeAndEqual)
{
    struct Case { const char* limit; const char* b; bool three; const char* result; };
    const Case cases[] = {
        {"5.0", "5.00", true, "Pass"},  {"5.0", "5.01", true, "Fail"},  {"5.0", "5.01", false, "Pass"},
        // A limit of 0 (or none) switches the check off: there is nothing to pass.
        {"0", "99", true, "No limit"},  {"", "99", true, "No limit"},   {"abc", "99", true, "No limit"},
        {"-5.0", "5.01", true, "Fail"},
        // The limits of the load could not be chosen (a reading they follow did not come).
        {"n/a", "99", true, "Not measured"},
    };
    for (const Case& c : cases) {
        MeasPanel p;
        p.cDistLimit = QLatin1String(c.limit);
        p.currDistortion = {QStringLiteral("1.00"), QLatin1String(c.b), QStringLiteral("1.00")};
        EvaluateDistortion(p, c.three);
        EXPECT_EQ(p.cDistResult, QLatin1String(c.result)) << c.limit << " " << c.b;
        EXPECT_EQ(p.cDistShade, p.cDistResult == QLatin1String("Fail") ? Shade::Failed : Shade::ButtonFace);
    }
}

// A verdict needs its values: without a failing phase, a phase whose value was not measured (blank, or
// "n/a" for a reading that did not come) makes it "Not measured", whatever the limit.
TEST(MeasVerdicts, NoPassOrFailWithoutTheValues)
{
    struct Case { std::array<const char*, 3> values; const char* limit; bool three; const char* thd; const char* pf; };
    const Case cases[] = {
        {{"", "", ""}, "12.0", true, "Not measured", "Not measured"},
        {{"", "", ""}, "0", true, "Not measured", "Not measured"},          // no limit, nothing measured
        {{"0.980", "", "0.960"}, "12.0", true, "Not measured", "Not measured"},
        {{"0.980", "n/a", "0.960"}, "12.0", true, "Not measured", "Not measured"},
        {{"0.980", "", ""}, "12.0", false, "Pass", "Pass"},                 // one phase: B and C not judged
        {{"0.500", "", ""}, "0.4", true, "Fail", "Fail"},                   // a measured phase fails
    };
    for (const Case& c : cases) {
        MeasPanel p;
        p.cDistLimit = QLatin1String(c.limit);
        for (size_t i = 0; i < 3; ++i) p.currDistortion[i] = p.powerFactor[i] = QLatin1String(c.values[i]);
        EvaluateDistortion(p, c.three);
        EXPECT_EQ(p.cDistResult, QLatin1String(c.thd)) << c.values[0] << "|" << c.values[1] << " " << c.limit;
        EXPECT_EQ(p.cDistShade, p.cDistResult == QLatin1String("Fail") ? Shade::Failed : Shade::ButtonFace);
        JudgePowerFactor(p, Ms704MeasProfile(), false, c.three, At(0, 3000), 0);   // lag limit 0.75
        EXPECT_EQ(p.pfResult, QLatin1String(c.pf)) << c.values[0] << "|" << c.values[1];
        EXPECT_EQ(p.pfLagLimit, QStringLiteral("0.75"));   // the limits still shown
    }
}

TEST(MeasVerdicts, UnbalanceTotalsAndAngleRule)
{
    struct Case { std::array<float, 3> powers; const char* total; const char* unbalance; Shade shade; };
    const Case cases[] = {
        {{1000, 1100, 900}, "3000.0", "6.67 %", Shade::Judged},
        {{200, 150, 150}, "500.0", "10.00 %", Shade::Judged},
        {{200, 149.9f, 150}, "499.9", "-- %", Shade::Judged},
        {{400, 100, 100}, "600.0", "50.00 %", Shade::Failed},   // 300 VA against 141.4
    };
    for (const Case& c : cases) {
        MeasPanel p;
        JudgeUnbalance(p, Ms704MeasProfile(), c.powers);
        EXPECT_EQ(p.vaTotal, QLatin1String(c.total));
        EXPECT_EQ(p.powerLev[3], QLatin1String(c.unbalance));
        EXPECT_EQ(p.unbalanceShade, c.shade) << c.total;
    }
    for (auto [in, out] : {std::pair{180.0f, 180.0f}, {180.5f, -179.5f}, {540.0f, 180.0f}, {-200.0f, -200.0f}, {0.0f, 0.0f}})
        EXPECT_EQ(NormalizeAngle(in), out) << in;
}

TEST(MeasVerdicts, PowerFactorWorstPhaseAndLimitByAngle)
{
    MeasPanel p;
    p.powerFactor = {QStringLiteral("0.980"), QStringLiteral("0.940"), QStringLiteral("0.960")};
    // Revision A at 3000 VA: lead 0.95, lag 0.75. Phase B is the worst.
    JudgePowerFactor(p, Ms704MeasProfile(), false, true, At(0, 3000), -1);
    EXPECT_EQ(p.pfLeadLimit, QStringLiteral("0.95"));
    EXPECT_EQ(p.pfLagLimit, QStringLiteral("0.75"));
    EXPECT_EQ(p.pfResult, QStringLiteral("Fail"));
    EXPECT_EQ(p.pfShade, Shade::Failed);
    JudgePowerFactor(p, Ms704MeasProfile(), false, true, At(0, 3000), 0);   // 0 degrees: lag
    EXPECT_EQ(p.pfResult, QStringLiteral("Pass"));
    EXPECT_EQ(p.pfShade, Shade::ButtonFace);
    p.powerFactor[1] = QStringLiteral("0.950");   // equal to the lead limit
    JudgePowerFactor(p, Ms704MeasProfile(), false, true, At(0, 3000), -179.5f);
    EXPECT_EQ(p.pfResult, QStringLiteral("Pass"));
    JudgePowerFactor(p, Ms704MeasProfile(), true, true, At(0, 3000), 0);
    EXPECT_EQ(p.pfLeadLimit + p.pfLagLimit + p.pfResult, QStringLiteral("n/an/an/a"));
}

// The limit that applies judges: by the angle, or, where the angle was not read, both (a value below both
// fails); a limit of 0 has nothing to pass (a value below it still fails).
TEST(MeasVerdicts, PowerFactorWithoutTheAngleAndAgainstNoLimit)
{
    struct Case { std::array<const char*, 3> values; PfLimitInput in; std::optional<float> angle; const char* result; };
    const Case cases[] = {
        // Revision A at 3000 VA: lead 0.95, lag 0.75.
        {{"0.700", "0.980", "0.960"}, At(0, 3000), std::nullopt, "Fail"},          // below both
        {{"0.800", "0.980", "0.960"}, At(0, 3000), std::nullopt, "Not measured"},  // below the lead limit only
        {{"0.700", "n/a", "n/a"}, At(0, 3000), std::nullopt, "Fail"},              // what was read fails
        {{"0.980", "0.980", "0.980"}, At(0, 3000), std::nullopt, "Pass"},          // at or above both
        {{"0.980", "n/a", "0.980"}, At(0, 3000), std::nullopt, "Not measured"},
        // Revision C: 0 / 0; revision F, group SAC at 1000 VA: lead 1, lag 0.
        {{"0.700", "0.700", "0.700"}, At(2, 3000), 30.0f, "No limit"},
        {{"-0.100", "0.700", "0.700"}, At(2, 3000), 30.0f, "Fail"},
        {{"0.700", "0.700", "0.700"}, At(5, 1000), 30.0f, "No limit"},             // lagging: the lag limit 0
        {{"0.700", "0.700", "0.700"}, At(5, 1000), -30.0f, "Fail"},                // leading: the lead limit 1
        {{"0.700", "n/a", "0.700"}, At(2, 3000), 30.0f, "Not measured"},
    };
    for (const Case& c : cases) {
        MeasPanel p;
        for (size_t i = 0; i < 3; ++i) p.powerFactor[i] = QLatin1String(c.values[i]);
        JudgePowerFactor(p, Ms704MeasProfile(), false, true, c.in, c.angle);
        EXPECT_EQ(p.pfResult, QLatin1String(c.result)) << c.values[0] << "|" << c.values[1] << " rev " << c.in.revision;
        EXPECT_EQ(p.pfShade, p.pfResult == QLatin1String("Fail") ? Shade::Failed : Shade::ButtonFace);
    }
}

// Only the angle not read (every power and power factor read): the side is not known, and the verdict is
// the one both sides give, "Not measured" only where they differ; the limits are shown as ever.
TEST(MeasVerdicts, PowerFactorWithoutTheAngleIsWhatBothSidesGive)
{
    const char* const n = "n/a";
    struct Case {
        const MeasProfile* profile;
        PfLimitInput in;
        std::array<const char*, 3> values;
        const char* lead;
        const char* lag;
        const char* result;
        bool totalKnown = true;
    };
    const MeasProfile* ms704 = &Ms704MeasProfile();
    const MeasProfile* amd24 = &Amd24MeasProfile();
    const MeasProfile* a350 = &A350MeasProfile();
    const MeasProfile* abd = &AbdMeasProfile();
    const Case cases[] = {
        // Revision A, category A, 50 + 100 + 100 VA: lead 0.87, lag 0.55.
        {ms704, At(0, 250), {"0.900", "0.900", "0.900"}, "0.87", "0.55", "Pass"},
        {ms704, At(0, 250), {"0.500", "0.900", "0.900"}, "0.87", "0.55", "Fail"},
        {ms704, At(0, 250), {"0.700", "0.900", "0.900"}, "0.87", "0.55", "Not measured"},
        // Category C at 3000 VA: lead 0.95, lag 0.50.
        {ms704, At(0, 3000, 2), {"0.960", "0.990", "0.990"}, "0.95", "0.50", "Pass"},
        {ms704, At(0, 3000, 2), {"0.450", "0.990", "0.990"}, "0.95", "0.50", "Fail"},
        {ms704, At(0, 3000, 2), {"0.600", "0.990", "0.990"}, "0.95", "0.50", "Not measured"},
        // Revision C: no limit on either side; a value below 0 fails both.
        {ms704, At(2, 3000), {"0.700", "0.700", "0.700"}, "0.00", "0.00", "No limit"},
        {ms704, At(2, 3000), {"-0.100", "0.700", "0.700"}, "0.00", "0.00", "Fail"},
        // Revision F, TAC at 1000 VA: lead 1, lag 0.85.
        {ms704, At(5, 1000, 0, 1), {"1.000", "1.000", "1.000"}, "1.00", "0.85", "Pass"},
        {ms704, At(5, 1000, 0, 1), {"0.900", "1.000", "1.000"}, "1.00", "0.85", "Not measured"},
        {ms704, At(5, 1000, 0, 1), {"0.500", "1.000", "1.000"}, "1.00", "0.85", "Fail"},
        // Revision F, SAC at 1000 VA: lead 1, lag 0. A pass on one side and "No limit" on the other both
        // accept: a pass; a fail on the lead side only leaves it open.
        {ms704, At(5, 1000, 0, 0), {"1.000", "1.000", "1.000"}, "1.00", "0.00", "Pass"},
        {ms704, At(5, 1000, 0, 0), {"0.900", "1.000", "1.000"}, "1.00", "0.00", "Not measured"},
        {ms704, At(5, 1000, 0, 0), {"-0.100", "1.000", "1.000"}, "1.00", "0.00", "Fail"},
        // Revision F, TVF at 300 VA (above 100 and up to 500 VA): lead 1, lag 0.
        {ms704, At(5, 300, 0, 3), {"1.000", "1.000", "1.000"}, "1.00", "0.00", "Pass"},
        // A phase power not read as well: every total from 1000 VA up gives lead 0.95 and lag 0.75.
        {ms704, At(0, 1000), {"0.980", "0.980", "0.980"}, "0.95", "0.75", "Pass", false},
        {ms704, At(0, 1000), {"0.800", "0.980", "0.980"}, "0.95", "0.75", "Not measured", false},
        // From 600 VA up the lag limit rises to 0.7503 at 800 VA: 0.960 passes every total on both sides.
        {ms704, At(0, 600), {"0.960", "0.960", "0.960"}, "0.95", n, "Pass", false},
        // AMD24, A350 and ABD judge the magnitude of the negative lag limit: at 1000 VA 0.95 and 0.75.
        {amd24, At(0, 1000), {"0.960", "0.990", "0.990"}, "0.95", "-0.75", "Pass"},
        {amd24, At(0, 1000), {"0.700", "0.990", "0.990"}, "0.95", "-0.75", "Fail"},
        {amd24, At(0, 1000), {"0.800", "0.990", "0.990"}, "0.95", "-0.75", "Not measured"},
        {a350, At(0, 1000), {"0.990", "0.960", "0.990"}, "0.95", "-0.75", "Pass"},
        {a350, At(0, 1000), {"0.990", "0.700", "0.990"}, "0.95", "-0.75", "Fail"},
        {a350, At(0, 1000), {"0.990", "0.800", "0.990"}, "0.95", "-0.75", "Not measured"},
        {abd, At(0, 100), {"0.450", "0.450", "0.450"}, "0.42", "-0.37", "Pass"},
        {abd, At(0, 100), {"0.400", "0.450", "0.450"}, "0.42", "-0.37", "Not measured"},
        {abd, At(0, 100), {"0.300", "0.450", "0.450"}, "0.42", "-0.37", "Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.in.revision << " cat " << c.in.category << " group " << c.in.group
                                        << " at " << c.in.va << " VA, " << c.values[0] << " " << c.values[1]);
        MeasPanel p;
        for (size_t i = 0; i < 3; ++i) p.powerFactor[i] = QLatin1String(c.values[i]);
        JudgePowerFactor(p, *c.profile, false, true, c.in, std::nullopt, c.totalKnown);
        EXPECT_EQ(p.pfResult, QLatin1String(c.result));
        EXPECT_EQ(p.pfLeadLimit, QLatin1String(c.lead));
        EXPECT_EQ(p.pfLagLimit, QLatin1String(c.lag));
        EXPECT_EQ(p.pfShade, p.pfResult == QLatin1String("Fail") ? Shade::Failed : Shade::ButtonFace);
    }
    // Across the profiles, totals and values: the verdict without the angle is the one a leading and a
    // lagging angle both give, a pass where both accept (a pass and "No limit"), and "Not measured" where
    // they differ otherwise.
    for (const MeasProfile* profile : {ms704, amd24, a350, abd}) {
        for (const PfLimitInput& base : {At(0, 0), At(0, 0, 2), At(5, 0, 0, 1), At(5, 0, 0, 0)}) {
            if (profile != ms704 && (base.revision != 0 || base.category != 0)) continue;
            for (float va : {10.0f, 39.9f, 40.0f, 99.9f, 250.0f, 500.0f, 600.0f, 800.0f, 1000.0f, 5000.0f}) {
                for (bool totalKnown : {true, false}) {
                    for (int k = -2; k <= 21; ++k) {
                        PfLimitInput in = base;
                        in.va = va;
                        const QString value = QString::number(double(k) * 0.05, 'f', 3);
                        auto judged = [&](std::optional<float> angle) {
                            MeasPanel p;
                            p.powerFactor = {value, QStringLiteral("0.999"), QStringLiteral("0.999")};
                            JudgePowerFactor(p, *profile, false, true, in, angle, totalKnown);
                            return p.pfResult;
                        };
                        const QString lagging = judged(30.0f), leading = judged(-30.0f);
                        const auto accepts = [](const QString& v) { return v == "Pass" || v == "No limit"; };
                        const QString both = lagging == leading                      ? lagging
                                             : accepts(lagging) && accepts(leading) ? QStringLiteral("Pass")
                                                                                    : QStringLiteral("Not measured");
                        EXPECT_EQ(judged(std::nullopt), both)
                            << "rev " << in.revision << " cat " << in.category << " group " << in.group << " at " << va
                            << " VA, " << qPrintable(value) << (totalKnown ? "" : ", total open");
                    }
                }
            }
        }
    }
}

// A phase power not read leaves the total open from the powers read up: the verdict holds for every total
// the missing power could make. Below the lowest limit of those totals it fails, at or above the highest it
// passes (all else read), in between it is "Not measured"; a limit is shown where all of them give it.
TEST(MeasVerdicts, PowerFactorOverEveryTotalThePhasesNotReadCouldMake)
{
    const char* const n = "n/a";
    struct Case {
        const MeasProfile* profile;
        PfLimitInput in;   // va: the powers read
        std::array<const char*, 3> values;
        std::optional<float> angle;
        const char* lead;
        const char* lag;
        const char* result;
    };
    const MeasProfile* ms704 = &Ms704MeasProfile();
    const Case cases[] = {
        // Revision F, TAC. From 1000 VA up every total gives lead 1, lag 0.85.
        {ms704, At(5, 1000, 0, 1), {"0.500", n, n}, std::nullopt, "1.00", "0.85", "Fail"},
        {ms704, At(5, 1000, 0, 1), {"0.900", n, n}, std::nullopt, "1.00", "0.85", "Not measured"},
        {ms704, At(5, 1000, 0, 1), {"0.900", n, n}, 30.0f, "1.00", "0.85", "Not measured"},     // B and C unread
        {ms704, At(5, 1000, 0, 1), {"0.900", "0.950", "0.900"}, 30.0f, "1.00", "0.85", "Pass"},
        {ms704, At(5, 1000, 0, 1), {"0.900", "0.950", "0.900"}, -30.0f, "1.00", "0.85", "Fail"},
        // From 300 VA up the lag limit is 0 up to 500 VA and 0.85 above.
        {ms704, At(5, 300, 0, 1), {"0.500", "0.500", "0.500"}, 30.0f, "1.00", n, "Not measured"},
        {ms704, At(5, 300, 0, 1), {"0.850", "0.900", "0.900"}, 30.0f, "1.00", n, "Pass"},
        {ms704, At(5, 300, 0, 1), {"-0.100", n, n}, 30.0f, "1.00", n, "Fail"},
        // From 50 VA up the lead limit is 0 up to 100 VA and 1 above.
        {ms704, At(5, 50, 0, 1), {"0.990", "0.990", "0.990"}, -30.0f, n, n, "Not measured"},
        {ms704, At(5, 50, 0, 1), {"1.000", "1.000", "1.000"}, -30.0f, n, n, "Pass"},
        // Revision F, SAC: the lag limit is 0 at every total.
        {ms704, At(5, 1000, 0, 0), {"0.500", "0.500", "0.500"}, 30.0f, "1.00", "0.00", "No limit"},
        // Revision A, category A, from 1000 VA up: lead 0.95, lag 0.75 everywhere.
        {ms704, At(0, 1000), {"0.500", n, n}, std::nullopt, "0.95", "0.75", "Fail"},
        // From 600 VA up the lag limit climbs to 0.7503 at 800 VA and falls back to 0.75 above it: 0.750
        // passes the limit of a large total but not that of 800 VA.
        {ms704, At(0, 600), {"0.700", "0.900", "0.900"}, 30.0f, "0.95", n, "Fail"},
        {ms704, At(0, 600), {"0.720", "0.900", "0.900"}, 30.0f, "0.95", n, "Not measured"},
        {ms704, At(0, 600), {"0.750", "0.900", "0.900"}, 30.0f, "0.95", n, "Not measured"},
        {ms704, At(0, 600), {"0.751", "0.900", "0.900"}, 30.0f, "0.95", n, "Pass"},
        // Category C from 900 VA up: 0.4987 rising to 0.5064 at 1000 VA, 0.5 above.
        {ms704, At(0, 900, 2), {"0.490", n, n}, 30.0f, "0.95", n, "Fail"},
        {ms704, At(0, 900, 2), {"0.505", "0.600", "0.600"}, 30.0f, "0.95", n, "Not measured"},
        {ms704, At(0, 900, 2), {"0.507", "0.600", "0.600"}, 30.0f, "0.95", n, "Pass"},
        // The lead limit from 30 VA up: 0.62 below 40 VA, rising to 0.95 at 500 VA.
        {ms704, At(0, 30), {"0.610", "0.990", "0.990"}, -30.0f, n, n, "Fail"},
        {ms704, At(0, 30), {"0.900", "0.990", "0.990"}, -30.0f, n, n, "Not measured"},
        {ms704, At(0, 30), {"0.950", "0.990", "0.990"}, -30.0f, n, n, "Pass"},
        // AMD24 judges the magnitude of its negative lag limit: from 100 VA up 0.4575 to 0.75.
        {&Amd24MeasProfile(), At(0, 100), {"0.450", n, n}, 30.0f, n, n, "Fail"},
        {&Amd24MeasProfile(), At(0, 100), {"0.700", "0.800", "0.800"}, 30.0f, n, n, "Not measured"},
        {&Amd24MeasProfile(), At(0, 100), {"0.760", "0.800", "0.800"}, 30.0f, n, n, "Pass"},
    };
    for (const Case& c : cases) {
        MeasPanel p;
        for (size_t i = 0; i < 3; ++i) p.powerFactor[i] = QLatin1String(c.values[i]);
        JudgePowerFactor(p, *c.profile, false, true, c.in, c.angle, false);
        const std::string what = "rev " + std::to_string(c.in.revision) + " cat " + std::to_string(c.in.category) + " group " +
                                 std::to_string(c.in.group) + " from " + std::to_string(c.in.va) + " VA, " + c.values[0];
        EXPECT_EQ(p.pfResult, QLatin1String(c.result)) << what;
        EXPECT_EQ(p.pfLeadLimit, QLatin1String(c.lead)) << what;
        EXPECT_EQ(p.pfLagLimit, QLatin1String(c.lag)) << what;
        EXPECT_EQ(p.pfShade, p.pfResult == QLatin1String("Fail") ? Shade::Failed : Shade::ButtonFace) << what;
    }
    // One phase whose power was not read: every total from 0 up.
    MeasPanel one;
    one.powerFactor[0] = QStringLiteral("0.600");
    JudgePowerFactor(one, *ms704, false, false, At(0, 0), -30.0f, false);
    EXPECT_EQ(one.pfResult, QStringLiteral("Fail"));   // below revision A's lowest lead limit, 0.62
}

TEST(MeasReplies, HarmonicRepliesShortLongAndEmpty)
{
    std::vector<float> harm(51, 7.0f);
    QStringList fields;
    for (int k = 0; k < 41; ++k) fields << QString::number(k + 1);
    ASSERT_TRUE(SplitHarmonicReply(ReplyOf(fields.join(u',')).Fields(), harm));
    EXPECT_EQ(harm[40], 41.0f);
    // Not carried: not taken, neither 0 nor the last value.
    for (int k = 41; k <= 50; ++k) EXPECT_TRUE(std::isnan(harm[size_t(k)])) << k;
    fields.clear();
    for (int k = 0; k < 60; ++k) fields << QStringLiteral("1.5");
    ASSERT_TRUE(SplitHarmonicReply(ReplyOf(fields.join(u',')).Fields(), harm));
    EXPECT_EQ(harm[50], 1.5f);
    EXPECT_FALSE(SplitHarmonicReply(ReplyOf(QString()).Fields(), harm));
    EXPECT_TRUE(std::all_of(harm.begin(), harm.end(), [](float v) { return std::isnan(v); }));
    // A field that is no number leaves the reply not whole, and is not taken.
    EXPECT_FALSE(SplitHarmonicReply(ReplyOf("1,x,3").Fields(), harm));
    EXPECT_TRUE(std::isnan(harm[1]));
    EXPECT_EQ(harm[2], 3.0f);
    // So does SCPI's "not a number" or an infinity: not taken, never the code nor 0; 1e-308 is a reading.
    for (const char* code : {"9.91E37", "9.9E37", "-9.9E37"}) {
        EXPECT_FALSE(SplitHarmonicReply(ReplyOf(QStringLiteral("1,%1,3").arg(QLatin1String(code))).Fields(), harm)) << code;
        EXPECT_TRUE(std::isnan(harm[1])) << code;
    }
    EXPECT_TRUE(SplitHarmonicReply(ReplyOf("1,1e-308,3").Fields(), harm));
}

TEST(MeasFrequencies, SuffixesMatchSweepAndCaptureLength)
{
    const MeasProfile& m = Ms704MeasProfile();
    const QStringList items = TestFrequencyItems(m);
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items.first(), QStringLiteral("DC"));
    EXPECT_EQ(items[1], QStringLiteral("360_Hz"));
    EXPECT_EQ(items.last(), QStringLiteral("800_Hz"));
    for (auto [f, index] : {std::pair{400.0f, 2}, {359.9f, 1}, {800.1f, 12}, {380.0f, 2}, {420.0f, 2}, {460.0f, 4}})
        EXPECT_EQ(MatchFrequencyIndex(m, f, false), index) << f;
    EXPECT_EQ(MatchFrequencyIndex(m, 400, true), 0);
    EXPECT_EQ(SweepEntries(m, 2).size(), 12);
    EXPECT_EQ(SweepEntries(m, 3).first(), 1);
    EXPECT_TRUE(SweepEntries(m, 1).isEmpty());
    EXPECT_EQ(CaptureBlocks(false, 10.4f, 400), 2);   // 512 samples
    EXPECT_EQ(CaptureBlocks(false, 10.4f, 800), 1);   // 256
    EXPECT_EQ(CaptureBlocks(true, 10.4f, 400), 1);
    EXPECT_EQ(CaptureBlocks(false, 10.4f, 16), 24);   // more than the buffers hold, counted wide
    EXPECT_EQ(CaptureBlocks(false, 10.4f, 0), 1);
}

TEST(MeasFiles, DistortionLimitsFileAndDefaults)
{
    TempDir dir;
    const MeasProfile& m = Ms704MeasProfile();
    const DistortionLimits missing = LoadDistortionLimits(m, dir.file(QStringLiteral("none.ini")), 3);
    EXPECT_EQ(missing.thd, QStringLiteral("12.0"));
    ASSERT_EQ(missing.orders.size(), 50);
    EXPECT_EQ(missing.orders.count(QStringLiteral("0.00")), 50);
    ASSERT_TRUE(WriteText(dir.file(QStringLiteral("l.ini")),
                          QStringLiteral("[phases_3]\r\nIthd=  8.5 \r\n[TABLE_3]\r\nIHarmLimit_1=100\r\nIHarmLimit_5=6\r\n"
                                         "IHarmLimit_7=x\r\n")));
    const DistortionLimits l = LoadDistortionLimits(m, dir.file(QStringLiteral("l.ini")), 3);
    EXPECT_EQ(l.thd, QStringLiteral("8.5"));
    EXPECT_EQ(l.orders[0], QStringLiteral("100.00"));
    EXPECT_EQ(l.orders[4], QStringLiteral("6.00"));
    EXPECT_EQ(l.orders[6], QStringLiteral("0.00"));
    EXPECT_EQ(DistortionPhaseCode(ModeDc, 1), 0);
    EXPECT_EQ(DistortionPhaseCode(ModeAcDc, 0), 1);
    EXPECT_EQ(DistortionPhaseCode(ModeAc, 1), 3);
}

TEST(MeasTexts, RefusedPassesNameTheirFrequenciesAndEachErrorOnce)
{
    const QString conflict = QStringLiteral("-221,\"Settings conflict\"\r\n");
    const QString range = QStringLiteral("-222,\"Data out of range\"\r\n");
    EXPECT_EQ(PassRefusedText(QStringLiteral("360_Hz"), conflict + range),
              QStringLiteral("Measurement at 360_Hz: the source reported -221,\"Settings conflict\"; -222,\"Data out of range\"; "
                             "no data kept for this frequency."));
    struct Case {
        QList<RefusedFrequency> refused;
        QString text;
    };
    const QString lead = QStringLiteral("Data acquisition incomplete: the source refused the measurement at ");
    const Case cases[] = {
        {{{"360_Hz", conflict}}, lead + QStringLiteral("360_Hz (no data kept): -221,\"Settings conflict\".")},
        {{{"360_Hz", conflict}, {"440_Hz", conflict}}, lead + QStringLiteral("360_Hz and 440_Hz (no data kept): -221,\"Settings conflict\".")},
        {{{"360_Hz", conflict}, {"440_Hz", range + conflict}, {"800_Hz", conflict}},
         lead + QStringLiteral("360_Hz, 440_Hz and 800_Hz (no data kept): -221,\"Settings conflict\"; -222,\"Data out of range\".")},
    };
    for (const Case& c : cases) EXPECT_EQ(RefusedFrequenciesText(c.refused), c.text);
}

// A pass that wrote no data file: what an acquisition keeps as its failure, the status while the pass still
// shows busy and after, and the box.
TEST(MeasTexts, APassEndsWithItsTextsByItsEnd)
{
    const QString errors = QStringLiteral("-222,\"Data out of range\"\r\n");
    const QString refused = QStringLiteral("Measurement at 400_Hz: the source reported -222,\"Data out of range\"; no data kept for this frequency.");
    const QString lost = QStringLiteral("Measurement at 400_Hz: no reply from the source to \"freq?\"; the rest was not read.");
    const QString module = QStringLiteral("\r\nError occurred in module AcquireMeasData.");
    const struct {
        RunEnd::Kind kind;
        QString failure, busyStatus, status, box;
        int style;
    } cases[] = {
        {RunEnd::Kind::Stopped, QStringLiteral("Measurement aborted."), {}, QStringLiteral("Measurement aborted."), {}, 0},
        {RunEnd::Kind::Refused, refused, {}, refused, refused, vbExclamation},
        {RunEnd::Kind::LinkLost, lost, lost, {}, lost + module, vbInformation},
        {RunEnd::Kind::Failed, lost, {}, {}, lost + module, vbInformation},
        {RunEnd::Kind::Completed, {}, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        RunEnd end;
        end.kind = c.kind;
        end.read.text = QStringLiteral("-221,\"Settings conflict\"\r\n");   // the errors of the whole pass are named
        if (c.kind == RunEnd::Kind::LinkLost || c.kind == RunEnd::Kind::Failed) end.failure = lost;
        const MeasPassEndTexts texts = MeasPassEndTextsFor(end, QStringLiteral("400_Hz"), errors);
        EXPECT_EQ(texts.failure, c.failure) << int(c.kind);
        EXPECT_EQ(texts.busyStatus, c.busyStatus) << int(c.kind);
        EXPECT_EQ(texts.status, c.status) << int(c.kind);
        EXPECT_EQ(texts.box, c.box) << int(c.kind);
        if (!c.box.isEmpty()) {
            EXPECT_EQ(texts.boxStyle, c.style) << int(c.kind);
        }
    }
}
