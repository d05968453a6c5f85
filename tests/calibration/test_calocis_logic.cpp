#include "calibration/calocis_logic.h"

#include "common/replyof.h"

#include <gtest/gtest.h>

namespace {

TEST(OcisSteps, EachStepOfA150And300VoltModel)
{
    struct Case {
        int range, param;
        bool engage;
        int number;
        const char* coefficient;
        const char* setup;
        const char* status;
        bool typed;
    };
    const char* const prefix = "Adjust output read by external DMM to ";
    const Case cases[] = {
        {0, 0, false, 0, "CAL:VOLT:AC:LRAN:ZERO", "SOURCE:MODE AC;VOLT:RANG 150.0;:VOLT 0;:FREQ 60;:OUTP 1", "0 Volt DC", false},
        {0, 2, false, 2, "CAL:VOLT:AC:LRAN:HFR",
         "SOURCE:MODE AC;VOLT:RANG 150.0;:VOLT:ALC OFF;:VOLT 120;:FREQ 400;:OUTP 1", "120 Volt AC @ 400 Hz", false},
        {0, 3, false, 3, "CAL:VOLT:DC:LRAN:ZERO", "SOURCE:MODE DC;VOLT:RANG 200.0;:VOLT:DC 0;:OUTP 1", "0 Volt DC", false},
        {0, 4, false, 4, "CAL:VOLT:DC:LRAN", "SOURCE:MODE DC;VOLT:RANG 200.0;:VOLT:DC 160;:OUTP 1;:VOLT:ALC ON",
         "Allow output to settle at 160 Volt DC", true},
        {1, 0, false, 6, "CAL:VOLT:AC:HRAN:ZERO", "SOURCE:MODE AC;VOLT:RANG 300.0;:VOLT 0;:FREQ 60;:OUTP 1", "0 Volt DC", false},
        {1, 2, false, 8, "CAL:VOLT:AC:HRAN:HFR",
         "SOURCE:MODE AC;VOLT:RANG 300.0;:VOLT:ALC OFF;:VOLT 240;:FREQ 400;:OUTP 1", "240 Volt AC @ 400 Hz", false},
        {1, 3, false, 9, "CAL:VOLT:DC:HRAN:ZERO", "SOURCE:MODE DC;VOLT:RANG 400.0;:VOLT:DC 0;:OUTP 1", "0 Volt DC", false},
        {1, 4, false, 10, "CAL:VOLT:DC:HRAN", "SOURCE:MODE DC;VOLT:RANG 400.0;:VOLT:DC 240;:OUTP 1;:VOLT:ALC ON",
         "Allow output to settle at 240 Volt DC", true},
        {1, 3, true, 12, "CAL:PHASE", "SOURCE:MODE AC;VOLT:RANG 150.0;:VOLT 120.00;:FREQ 50.00;:OUTP 1",
         "Adjust phase offset", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const int number = OcisStepNumber(c.range, c.param, c.engage);
        EXPECT_EQ(number, c.number);
        const auto s = OcisStepFor(number, 150, 300, QStringLiteral("120"), QStringLiteral("50"));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->coefficient, QLatin1String(c.coefficient));
        EXPECT_EQ(s->setup, QLatin1String(c.setup));
        const QString status = QLatin1String(c.status);
        EXPECT_TRUE(s->status == status || s->status == QLatin1String(prefix) + status) << s->status.toStdString();
        EXPECT_EQ(s->typedReading, c.typed);
    }
    for (int unreachable : {1, 5, 7, 11, 13}) EXPECT_FALSE(OcisStepFor(unreachable, 150, 300, {}, {})) << unreachable;
}

TEST(OcisSteps, PhaseStepTakesTheRangeOfItsVoltage)
{
    EXPECT_EQ(OcisStepFor(12, 135, 270, QStringLiteral("200.126"), QStringLiteral("400"))->setup,
              QStringLiteral("SOURCE:MODE AC;VOLT:RANG 270.0;:VOLT 200.13;:FREQ 400.00;:OUTP 1"));
    EXPECT_EQ(OcisStepFor(12, 135, 270, QStringLiteral("135"), QStringLiteral("60"))->setup,
              QStringLiteral("SOURCE:MODE AC;VOLT:RANG 135.0;:VOLT 135.00;:FREQ 60.00;:OUTP 1"));
}

TEST(OcisCaptions, RangeCaptionsByParameter)
{
    EXPECT_EQ(OcisLoadRangeCaption(150), QStringLiteral("150 V"));
    EXPECT_EQ(OcisLoadRangeCaption(135.5f), QStringLiteral("135.5 V"));
    EXPECT_EQ(OcisParamRangeCaptions(3), QList<QString>({"200", "400"}));
    EXPECT_EQ(OcisParamRangeCaptions(4), QList<QString>({"200", "400"}));
    EXPECT_EQ(OcisParamRangeCaptions(0), QList<QString>({"150", "300"}));
    EXPECT_EQ(OcisParamRangeCaptions(2), QList<QString>({"150", "300"}));
}

TEST(OcisEntries, TypedEntriesAreRoundedAndLimited)
{
    struct Case { const char* typed; bool engage; int scroll; const char* shown; };
    const Case cases[] = {
        {"200", false, 128, "128"},     {"-500", false, -127, "-127"}, {"12.5", false, 12, "12"},
        {"13.5", false, 14, "14"},      {"1e9", false, 128, "128"},    {"-1e30", false, -127, "-127"},
        {"abc", false, 0, "0"},         {"500", true, 3600, "360.0"},  {"-2.6", true, -30, "-3.0"},
        {"99999999", true, 3600, "360.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int v = OcisEntryToScroll(QLatin1String(c.typed), c.engage);
        EXPECT_EQ(v, c.scroll);
        EXPECT_EQ(OcisScrollText(v, c.engage), QLatin1String(c.shown));
    }
    EXPECT_EQ(OcisScrollArgument(-35, true), QStringLiteral("-3.5"));
    EXPECT_EQ(OcisScrollArgument(-35, false), QStringLiteral("-35"));
}

TEST(OcisReadBack, OutOfRangeBecomesZeroAndAFailedReadIsNoValue)
{
    EXPECT_EQ(OcisReadBackToScroll(ReplyOf(QStringLiteral("200")).Reading(), false), 0);
    EXPECT_EQ(OcisReadBackToScroll(ReplyOf(QStringLiteral("-127")).Reading(), false), -127);
    EXPECT_EQ(OcisReadBackToScroll(ReplyOf(QStringLiteral("128")).Reading(), false), 128);
    EXPECT_EQ(OcisReadBackToScroll(ReplyOf(QStringLiteral("-128")).Reading(), false), 0);
    EXPECT_EQ(OcisReadBackToScroll(ReplyOf(QStringLiteral("2.6")).Reading(), true), 30);
    EXPECT_EQ(OcisReadBackToScroll(ReplyOf(QStringLiteral("361")).Reading(), true), 0);
    EXPECT_EQ(OcisReadBackToScroll(ReplyOf(QStringLiteral("1e12")).Reading(), false), 0);
    for (const char* bad : {"", "  ", "ERR", "1.5V"}) {
        EXPECT_FALSE(OcisReadBackToScroll(ReplyOf(QLatin1String(bad)).Reading(), false)) << bad;
        EXPECT_FALSE(OcisReadBackText(ReplyOf(QLatin1String(bad)).Reading())) << bad;
    }
    EXPECT_EQ(OcisReadBackText(ReplyOf(QStringLiteral("159.5")).Reading()), QStringLiteral("159.5"));
}

TEST(OcisReading, FullScaleReadingWithAPointOrRefused)
{
    EXPECT_EQ(OcisReadingArgument(QStringLiteral("160")), QStringLiteral("160.0"));
    EXPECT_EQ(OcisReadingArgument(QStringLiteral("159.876")), QStringLiteral("159.88"));
    EXPECT_FALSE(OcisReadingArgument(QStringLiteral("")));
    EXPECT_FALSE(OcisReadingArgument(QStringLiteral("x")));
    EXPECT_EQ(OcisAdjustCommand(QStringLiteral("CAL:VOLT:DC:LRAN"), QStringLiteral("160.0")),
              QStringLiteral("CAL:VOLT:DC:LRAN 160.0"));
}

TEST(OcisUnits, ResetReachesEveryUnitOfTheSystem)
{
    EXPECT_EQ(OcisResetUnits(false, false), QList<int>({0}));
    EXPECT_EQ(OcisResetUnits(false, true), QList<int>({0}));
    EXPECT_EQ(OcisResetUnits(true, false), QList<int>({0, 1, 2}));
    EXPECT_EQ(OcisResetUnits(true, true), QList<int>({0, 2}));
    EXPECT_EQ(OcisPhaseSelect(1), QStringLiteral("INST:COUP NONE;NSEL 2"));
}

} // namespace
