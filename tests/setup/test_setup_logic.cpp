// The set-up windows' decisions without a window: user limits, option greying, the model rules of the
// configuration window, delays, model buttons, and the model names of the string table.
#include "core/globals.h"
#include "shell/stringtable.h"
#include "setup/config_logic.h"
#include "setup/programsettings_logic.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

UserLimitContext Context()
{
    UserLimitContext c;
    c.freqMax = 500;
    c.freqMin = 45;
    c.vacHighMax = 300;
    c.vacLowMax = 150;
    c.vacOptMax = 0;
    c.rangeHigh = 300;
    c.rangeLow = 150;
    c.userLimits = {400, 45, 300, 150, 400, 200, -400, -200, 0};
    return c;
}

UserLimitEntry Entry(std::array<const char*, 8> soft, std::array<bool, 3> allow = {true, false, false})
{
    UserLimitEntry e;
    for (int i = 0; i < 8; ++i) e.soft[i] = QLatin1String(soft[i]);
    e.allow = allow;
    return e;
}

} // namespace

TEST(UserLimits, ExamplesStoreMagnitudesAndCorrectToTheModel)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        const char* what;
        std::array<const char*, 8> soft;
        int index;
        float stored;
        bool warned;
    } cases[] = {
        {"equal frequencies", {"60", "60", "250", "120", "300", "150", "-300", "-150"}, 0, 60, false},
        {"minus sign ignored on AC", {"400", "45", "-120", "120", "300", "150", "-300", "-150"}, 2, 120, false},
        {"negative DC stored negative", {"400", "45", "250", "120", "300", "150", "120", "-150"}, 6, -120, false},
        {"zero becomes 0.1", {"400", "45", "250", "0", "300", "150", "-300", "-150"}, 3, 0.1f, true},
        {"text counts as 0", {"400", "45", "250", "abc", "300", "150", "-300", "-150"}, 3, 0.1f, true},
        {"DC above 400", {"400", "45", "250", "120", "500", "150", "-300", "-150"}, 4, 400, true},
        {"negative DC below -200", {"400", "45", "250", "120", "300", "150", "-300", "-250"}, 7, -200, true},
        {"frequency above the model", {"600", "45", "250", "120", "300", "150", "-300", "-150"}, 0, 500, true},
        {"frequency below the model", {"400", "10", "250", "120", "300", "150", "-300", "-150"}, 1, 45, true},
    };
    for (const Case& c : cases) {
        const UserLimitDecision d = DecideUserLimits(Entry(c.soft), Context());
        EXPECT_TRUE(d.accepted) << c.what;
        EXPECT_FLOAT_EQ(d.userLimits[c.index], c.stored) << c.what;
        EXPECT_EQ(d.warned, c.warned) << c.what;
    }
}

TEST(UserLimits, RangeTextBelowTheMaximumTakesOverTheHighRange)
{
    UserLimitContext c = Context();
    c.rangeHigh = 270;
    c.rangeLow = 135;
    const UserLimitDecision d = DecideUserLimits(Entry({"400", "45", "100", "100", "300", "150", "-300", "-150"}), c);
    EXPECT_TRUE(d.warned);
    EXPECT_FLOAT_EQ(d.userLimits[2], 270);   // whatever was entered
    EXPECT_FLOAT_EQ(d.vacHighMax, 270);
    EXPECT_FLOAT_EQ(d.vacLowMax, 135);
    EXPECT_FLOAT_EQ(d.userLimits[3], 100);   // the low-range limit keeps its value
}

TEST(UserLimits, RefusalsStoreNothing)
{
    const UserLimitContext c = Context();
    UserLimitDecision d = DecideUserLimits(Entry({"50", "60", "-1", "0", "300", "150", "-300", "-150"}), c);
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(d.refusal, QLatin1String(kFreqOrderRefusal));
    EXPECT_EQ(d.userLimits, c.userLimits);

    d = DecideUserLimits(Entry({"400", "45", "0", "0", "300", "150", "-300", "-150"}, {false, false, false}), c);
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(d.refusal, QLatin1String(kNoModeRefusal));
    EXPECT_EQ(d.userLimits, c.userLimits);
    EXPECT_FALSE(d.warned);
}

TEST(ConfigRules, OptionCaptionsAndFirmwareGreying)
{
    EXPECT_EQ(OptionCaption(18), QStringLiteral("REGEN. SNK"));
    EXPECT_EQ(OptionCaption(21), QStringLiteral("MBCOUNT"));
    struct Case {
        float fw;
        std::vector<int> greyed;
    } cases[] = {{1.12f, {0, 9, 10, 11, 12, 19}}, {1.13f, {0, 10, 11, 12, 19}}, {3.9f, {0, 11, 12, 19}},
                 {4.0f, {0, 19}}, {5.0f, {0, 19}}, {5.01f, {0}}};
    for (const Case& c : cases)
        for (int i = 0; i < OptionCount; ++i)
            EXPECT_EQ(OptionGreyedByFirmware(i, c.fw), std::find(c.greyed.begin(), c.greyed.end(), i) != c.greyed.end())
                << "fw " << c.fw << " box " << i;
}

TEST(ConfigRules, PhaseAndImpedanceByModel)
{
    EXPECT_FALSE(PhaseImpedanceRuleFor(11).fillPhase);
    EXPECT_EQ(PhaseImpedanceRuleFor(11).impedance, ImpedanceRule::Hidden);
    EXPECT_EQ(PhaseImpedanceRuleFor(12).impedance, ImpedanceRule::Unchanged);
    EXPECT_TRUE(PhaseImpedanceRuleFor(2).wholeNumber);
    EXPECT_EQ(PhaseImpedanceRuleFor(46).impedance, ImpedanceRule::Unchanged);
    for (int code : {0, 5, 17, 20, 33, 47, 100}) EXPECT_EQ(PhaseImpedanceRuleFor(code).impedance, ImpedanceRule::ByPhaseMode) << code;

    EXPECT_EQ(ImpedanceOverride(QStringLiteral("KQ45-3"), false, QStringLiteral(" 5.20-2 ")), std::optional<bool>(true));
    EXPECT_EQ(ImpedanceOverride(QStringLiteral("KQ30-3"), false, QStringLiteral("5.20-2")), std::optional<bool>(false));
    EXPECT_EQ(ImpedanceOverride(QStringLiteral("ZT90-3Ze"), true, QStringLiteral("5.21-2")), std::optional<bool>(true));
    EXPECT_EQ(ImpedanceOverride(QStringLiteral("ZT90-3Ze"), false, QStringLiteral("5.21-2")), std::nullopt);
    EXPECT_EQ(ImpedanceOverride(QStringLiteral("HVT3000"), true, QStringLiteral("5.20-2")), std::nullopt);
}

TEST(ConfigRules, HardwareLimitsAndPowerRating)
{
    QLocale::setDefault(QLocale::c());
    gFreqMax = 500;
    gFreqMin = 45;
    gRangeHigh = 300;
    gRangeLow = 150;
    gRangeOpt = 0;   // no optional range
    gImax = 37.5f;
    gModelIndex = 5;
    auto t = HardwareLimitTexts();
    EXPECT_EQ(t[0], QStringLiteral("500.0"));
    EXPECT_EQ(t[4], QStringLiteral("37.50"));
    EXPECT_EQ(t[5], QStringLiteral("4.5"));
    EXPECT_EQ(t[6], QStringLiteral("0.0"));
    gModelIndex = 17;   // multi-unit: rated per controller
    EXPECT_EQ(HardwareLimitTexts()[5], QStringLiteral("13.5"));
}

TEST(DelaySettings, DelaysRoundHalfToEvenAndStayIn16Bits)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"12.5", 12}, {"13.5", 14}, {"-5", -5}, {"0", 0}, {"abc", 77}, {"", 77}, {"40000", 32767}, {"-40000", -32768}};
    for (const Case& c : cases) EXPECT_EQ(ConvertDelay(QLatin1String(c.text), 77), c.expected) << c.text;
}

TEST(DelaySettings, ResetDefaultsBySyntax)
{
    const DelayDefaults n = DefaultDelays(true), o = DefaultDelays(false);
    EXPECT_EQ(QStringList({n.cmd, n.arb, n.lan, n.slider}), QStringList({"0", "200", "100", "30"}));
    EXPECT_EQ(QStringList({o.cmd, o.arb, o.lan, o.slider}), QStringList({"50", "1000", "100", "30"}));
}

TEST(ModelChoice, ButtonsPerEdition)
{
    auto shown = [](const ModelButtonLayout& l) {
        std::vector<int> v;
        for (const auto& [code, visible] : l.visible)
            if (visible) v.push_back(code);
        return v;
    };
    const std::vector<int> layout = {19, 20, 21, 22, 24, 25, 29, 30, 46, 47, 48, 49, 50, 51, 52, 53};
    EXPECT_EQ(shown(ModelButtonsFor(QStringLiteral("Pellix"))), layout);
    EXPECT_EQ(ModelButtonsFor(QStringLiteral("Pellix")).seriesCaption, QStringLiteral("KQ Series"));
    EXPECT_EQ(shown(ModelButtonsFor(QStringLiteral("Korvanth   "))), layout);
    EXPECT_EQ(ModelButtonsFor(QStringLiteral("Korvanth   ")).seriesCaption, QStringLiteral("ZT Series"));
    EXPECT_TRUE(shown(ModelButtonsFor(QStringLiteral("Haldor"))).empty());
    EXPECT_EQ(ModelButtonsFor(QStringLiteral("Haldor")).seriesCaption, QStringLiteral("KLD5590-45 Series"));
    EXPECT_TRUE(shown(ModelButtonsFor(QStringLiteral("Quenta"))).empty());
    EXPECT_EQ(ModelButtonsFor(QStringLiteral("Quenta")).seriesCaption, QStringLiteral("YP Series"));
}

TEST(ModelChoice, CloseDecision)
{
    const ModelCloseDecision sim = DecideModelClose(false, 48, 5);
    EXPECT_FALSE(sim.refused);
    EXPECT_EQ(sim.modelIndex, 48);
    EXPECT_EQ(sim.dialogResult, 1);
    const ModelCloseDecision lan = DecideModelClose(true, 48, 5);
    EXPECT_TRUE(lan.refused);
    EXPECT_EQ(lan.modelIndex, 5);
    EXPECT_EQ(lan.dialogResult, 0);
}

TEST(ModelChoice, StringTableHoldsTheModelNames)
{
    const std::map<int, const char*> names = {
        {0, "KQ30-3Ze"},  {1, "KQ45-1"},     {2, "KQ45-3"},    {3, "KQ90-3"},    {4, "KQ135-3"},   {5, "KQ45-3Ze"},
        {6, "KQ90-3Ze"},  {7, "KQ135-3Ze"},  {8, "KQ180-3Ze"}, {9, "KQ225-3Ze"}, {10, "KQ270-3Ze"}, {11, "KQ15-1"},
        {12, "KQ15-1Ze"}, {13, "KQ60-3"},    {14, "KQ60-3Ze"}, {15, "KQ30-1"},   {16, "KQ30-3"},   {17, "ZT540-3Ze"},
        {18, "ZT540-3Ze"}, {19, "ZT90-3Ze"}, {20, "ZT180-3Ze"}, {21, "ZT270-3Ze"}, {22, "ZT360-3Ze"}, {23, "Option1"},
        {24, "ZT450-3Ze"}, {25, "ZT540-3Ze"}, {26, "Option1"}, {27, "Option1"},  {28, "Option1"},  {29, "ZT810-3Ze"},
        {30, "ZT1080-3Ze"}, {46, "ZT60-2Ze"}, {47, "ZT120-2Ze"}, {48, "ZT180-2Ze"}, {49, "ZT240-2Ze"}, {50, "ZT300-2Ze"},
        {51, "ZT360-2Ze"}, {52, "ZT720-3Ze"}, {53, "ZT1440-3Ze"}};
    for (int code : ModelButtonCodes()) EXPECT_EQ(ModelButtonCaption(code), QLatin1String(names.at(code))) << code;
    EXPECT_FALSE(HasModelButton(33));
    EXPECT_FALSE(HasModelButton(54));
}
