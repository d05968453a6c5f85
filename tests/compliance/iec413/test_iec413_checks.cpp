// The entry checks of the settings boxes and level grids, the level grids' row headers and the rules
// that enable the window's controls.
#include "common/localesweep.h"
#include "common/testutil.h"
#include "compliance/iec413/iec413_logic.h"

#include <gtest/gtest.h>

TEST(Iec413Checks, BoxChecks)
{
    struct Case {
        const char* name;
        Iec413EntryCheck got;
        bool store;
        double value;
        std::optional<QString> shown;
        bool beep;
    };
    const Iec413Limits lim;
    const Case cases[] = {
        {"sweep dwell 5000 shows 3600", ClampEntry(QStringLiteral("5000"), lim.LimitMin[0], lim.LimitMax[0], true), true, 3600,
         QStringLiteral("3600"), true},
        {"sweep dwell 200 shows 300", ClampEntry(QStringLiteral("200"), lim.LimitMin[0], lim.LimitMax[0], true), true, 300,
         QStringLiteral("300"), true},
        {"sweep dwell 300.4 stores 300, text stays", ClampEntry(QStringLiteral("300.4"), 300, 3600, true), true, 300,
         std::nullopt, false},
        {"lower limit itself is valid", ClampEntry(QStringLiteral("1"), 1, 600, true), true, 1, std::nullopt, false},
        {"flat-top level 120 above 100", ClampEntry(QStringLiteral("120"), 15, 100, false), true, 100, QStringLiteral("100"), true},
        {"flat-top 92,5 reads as shown", ClampEntry(QStringLiteral("92,5"), 15, 100, false), true, 92.5, std::nullopt, false},
        {"flat-top 92.5 too", ClampEntry(QStringLiteral("92.5"), 15, 100, false), true, 92.5, std::nullopt, false},
        {"pause 0 restores", PositiveEntry(QStringLiteral("0"), 5), false, 5, QStringLiteral("5"), true},
        {"pause empty restores", PositiveEntry(QString(), 5), false, 5, QStringLiteral("5"), true},
        {"pause 0.3 would round to 0: restores", PositiveEntry(QStringLiteral("0.3"), 5), false, 5, QStringLiteral("5"), true},
        {"pause 40000 does not fit: restores", PositiveEntry(QStringLiteral("40000"), 5), false, 5, QStringLiteral("5"), true},
        {"dwell 7.5 stores 8", PositiveEntry(QStringLiteral("7.5"), 5), true, 8, std::nullopt, false},
        {"phase 361 restores", PhaseEntry(QStringLiteral("361"), 180), false, 180, QStringLiteral("180"), true},
        {"phase 360 accepted", PhaseEntry(QStringLiteral("360"), 180), true, 360, std::nullopt, false},
        {"phase 45.5 stores 46", PhaseEntry(QStringLiteral("45.5"), 0), true, 46, std::nullopt, false},
        {"phase 44.5 stores 44", PhaseEntry(QStringLiteral("44,5"), 0), true, 44, std::nullopt, false},
        {"phase -1 restores", PhaseEntry(QStringLiteral("-1"), 0), false, 0, QStringLiteral("0"), true},
        {"sweep pause always beeps", SweepPauseEntry(), false, 0, std::nullopt, true},
        {"Meister pause 0 is valid", ClampEntry(QStringLiteral("0"), 0, 60, true), true, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.store, c.store);
        EXPECT_DOUBLE_EQ(c.got.value, c.value);
        EXPECT_EQ(c.got.shown, c.shown);
        EXPECT_EQ(c.got.beep, c.beep);
    }
}

TEST(Iec413Checks, BoxesReadAsShownInAGermanLocale)
{
    GermanLocale de;
    EXPECT_DOUBLE_EQ(BoxNumber(QStringLiteral("92,5")), 92.5);
    EXPECT_DOUBLE_EQ(ClampEntry(QStringLiteral("92,5"), 15, 100, false).value, 92.5);
    EXPECT_EQ(NominalVoltageEntry(QStringLiteral("230,5"), 300), 230.5f);
}

// The entry table over the nominal voltage box: a number typed in either notation is the test voltage; a
// text with a grouping mark or the ambiguous "1.000" is rejected as a voltage out of range is.
TEST(Iec413Checks, NominalVoltageIsReadAsTyped)
{
    const auto shown = [](float v) { return QStringList{FormatNumber(v, QStringLiteral("##0.0"))}; };
    const EntryCase nominal{
        "nominal voltage",
        [&](const QString& typed) {
            const std::optional<float> v = NominalVoltageEntry(typed, 300);
            return v ? shown(*v) : QStringList{QString::fromLatin1(kNominalRejected2)};
        },
        [&](double v) { return shown(float(v)); },
        [] { return QStringList{QString::fromLatin1(kNominalRejected2)}; },
    };
    ExpectEntriesReadAsTyped({nominal}, [] {});
}

TEST(Iec413Checks, NominalVoltage)
{
    EXPECT_EQ(NominalVoltageEntry(QStringLiteral("0"), 300), std::nullopt);
    EXPECT_EQ(NominalVoltageEntry(QStringLiteral("-5"), 300), std::nullopt);
    EXPECT_EQ(NominalVoltageEntry(QStringLiteral("300.1"), 300), std::nullopt);
    EXPECT_EQ(NominalVoltageEntry(QStringLiteral("300"), 300), 300.0f);
}

TEST(Iec413Checks, RangeGrids)
{
    struct Case {
        const char* name;
        int grid, row;
        const char *level, *step;
        float wantLevel;
        bool rewriteLevel;
        int16_t wantStep;
    };
    Iec413Limits lim;
    const Case cases[] = {
        {"sweep level 25 becomes 20, step 25 the range 1 maximum", 0, 1, "25", "25", 20, true, 20},
        {"sweep level -3 becomes 0", 0, 2, "-3", "10", 0, true, 10},
        {"sweep step below the range minimum", 0, 5, "3", "2", 3, true, 8},
        {"Meister row 1 level 25 becomes 20", 2, 1, "25", "5", 20, true, 5},
        {"Meister row 3 keeps 25", 2, 3, "25", "10", 25, true, 10},
        {"interharmonic -3 stays, not rewritten", 1, 1, "-3", "5", -3, false, 5},
        {"interharmonic 21 becomes 20", 1, 4, "21", "5", 20, true, 5},
        {"a cell that is no number reads 0", 0, 1, "x", "x", 0, true, 1},
        {"a step rounds half to even", 1, 2, "1", "10.5", 1, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RangeRowCheck r = CheckRangeRow(c.grid, c.row, QLatin1String(c.level), QLatin1String(c.step), lim);
        EXPECT_EQ(r.level, c.wantLevel);
        EXPECT_EQ(r.rewriteLevel, c.rewriteLevel);
        EXPECT_EQ(r.step, c.wantStep);
    }
    EXPECT_EQ(GridLevelText(20, true), QStringLiteral("20.00"));
}

TEST(Iec413Checks, HarmonicGrid)
{
    // "no shift" keeps the harmonic untested (999), which the source still gets as 0.
    EXPECT_EQ(CheckHarmonicRow(QStringLiteral("0"), QStringLiteral("no shift")).phase, kNoTestPhase);
    EXPECT_EQ(CheckHarmonicRow(QStringLiteral("0"), HarmonicPhaseText(kNoTestPhase)).phase, kNoTestPhase);

    EXPECT_EQ(HarmonicPhaseText(90), QStringLiteral("90.0, 270.0"));
    EXPECT_EQ(HarmonicPhaseText(300), QStringLiteral("300.0, 120.0"));
    EXPECT_EQ(CheckHarmonicRow(QStringLiteral("5"), QStringLiteral("300.0, 120.0")).phase, 300);
    EXPECT_EQ(CheckHarmonicRow(QStringLiteral("5"), QStringLiteral("45")).phase, 45);
    const HarmonicRowCheck high = CheckHarmonicRow(QStringLiteral("25"), QStringLiteral("0.0, 180.0"));
    EXPECT_EQ(high.level, 20.0f);
    EXPECT_TRUE(high.rewriteLevel);
    const HarmonicRowCheck low = CheckHarmonicRow(QStringLiteral("-2"), QStringLiteral("0"));
    EXPECT_EQ(low.level, -2.0f);
    EXPECT_FALSE(low.rewriteLevel);
    {
        GermanLocale de;
        EXPECT_EQ(HarmonicPhaseText(90), QStringLiteral("90,0, 270,0"));
        EXPECT_EQ(CheckHarmonicRow(QStringLiteral("2,5"), HarmonicPhaseText(90)).phase, 90);
        EXPECT_EQ(CheckHarmonicRow(QStringLiteral("2,5"), QStringLiteral("x")).level, 2.5f);
    }
}

TEST(Iec413Checks, RowHeaders)
{
    const QStringList at50{"16-100", "100-500", "500-750", "750-1000", "1000-2000"};
    EXPECT_EQ(LevelGridRowHeaders(0, 50, 0.30f), at50);
    EXPECT_EQ(LevelGridRowHeaders(1, 50, 4.4f), at50);
    EXPECT_EQ(LevelGridRowHeaders(0, 50, 0.31f), (QStringList{"16-100", "100-500", "500-1000", "1000-1500", "1500-2000"}));
    const QStringList at60{"20-120", "120-600", "600-900", "900-1200", "1200-2400"};
    EXPECT_EQ(LevelGridRowHeaders(0, 60, 0.30f), at60);
    EXPECT_EQ(LevelGridRowHeaders(1, 60, 0.31f), at60);
    EXPECT_EQ(LevelGridRowHeaders(2, 60, 4.4f), at60);
    EXPECT_EQ(LevelGridRowHeaders(0, 60, 0.31f), (QStringList{"20-120", "120-600", "600-1200", "1200-1800", "1800-2400"}));
}

TEST(Iec413Checks, ControlRules)
{
    // The harmonic table choice.
    EXPECT_FALSE(HarmonicTableChoiceShown(false, 1.17f));
    EXPECT_TRUE(HarmonicTableChoiceShown(false, 1.18f));
    EXPECT_FALSE(HarmonicTableChoiceShown(true, 4.39f));
    EXPECT_TRUE(HarmonicTableChoiceShown(true, 4.4f));
    // The Meister box at load, whatever the model, and after a class choice.
    EXPECT_FALSE(MeisterEnabledAtLoad(4.07f));
    EXPECT_TRUE(MeisterEnabledAtLoad(4.08f));
    for (int cls : {Class2, Class3, ClassUser}) {
        EXPECT_FALSE(MeisterEnabledByClassChoice(cls, true, 4.07f));
        EXPECT_TRUE(MeisterEnabledByClassChoice(cls, true, 4.08f));
        EXPECT_TRUE(MeisterEnabledByClassChoice(cls, false, 1.0f));
        EXPECT_FALSE(MeisterEnabledByClassChoice(cls, false, 0.30f));
    }
    EXPECT_FALSE(MeisterEnabledByClassChoice(Class1, true, 4.4f));
    // Table choice, curve boxes, harmonic edits.
    EXPECT_FALSE(TableChoiceEnabled(Class1));
    EXPECT_FALSE(TableChoiceEnabled(Class2));
    EXPECT_TRUE(TableChoiceEnabled(Class3));
    EXPECT_TRUE(TableChoiceEnabled(ClassUser));
    EXPECT_TRUE(CurveLevelsEditable(ClassUser, false));
    EXPECT_FALSE(CurveLevelsEditable(ClassUser, true));
    EXPECT_FALSE(CurveLevelsEditable(Class3, false));
    EXPECT_TRUE(HarmonicEditMarksChanged(Class1));
    EXPECT_TRUE(HarmonicEditMarksChanged(ClassUser));
    EXPECT_TRUE(HarmonicEditMarksChanged(-1));
    EXPECT_FALSE(HarmonicEditMarksChanged(Class2));
    EXPECT_FALSE(HarmonicEditMarksChanged(Class3));
    // The closing wait.
    EXPECT_EQ(TestModeOffSeconds(10, true), 4);
    EXPECT_EQ(TestModeOffSeconds(12, true), 4);   // 2.4 rounds to 2
    EXPECT_EQ(TestModeOffSeconds(5, false), 8);   // 2.5 rounds to 2
    EXPECT_EQ(TestModeOffSeconds(7, false), 10);  // 3.5 rounds to 4
    EXPECT_EQ(TestModeOffText(4), QStringLiteral("Turning off IEC413 mode, please wait 4 seconds."));
}
