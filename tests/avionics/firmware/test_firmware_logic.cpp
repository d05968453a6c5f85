// The firmware-mode panels' rules without a window: tables and durations, what is offered when, the
// estimate, the interruption list, the repeat rule, the phase prefix, the set-up commands per system
// and the interruption voltage rule.
#include "avionics/firmware/firmware_logic.h"

#include <QTime>
#include <gtest/gtest.h>

namespace {

const FirmwareProfile& Do160() { return FirmwareProfileFor(FirmwareKind::Do160); }
const FirmwareProfile& Mil704() { return FirmwareProfileFor(FirmwareKind::Mil704); }

PanelConditions Ac(int standard = 0, int group = 0, bool threePhase = true)
{
    PanelConditions c;
    c.outputMode = 0;
    c.threePhase = threePhase;
    c.standard = standard;
    c.group = group;
    c.phase = threePhase ? PhaseOptAll : PhaseOptA;
    return c;
}
PanelConditions Dc()
{
    PanelConditions c = Ac();
    c.outputMode = 1;
    return c;
}
QList<int> Shown(const FirmwareProfile& p, const PanelConditions& c, int firstEntry, int count)
{
    QList<int> out;
    const QList<BoxLook> looks = BoxLooks(p, c);
    for (int e = firstEntry; e < firstEntry + count; ++e)
        if (looks[e].shown && looks[e].enabled) out << e;
    return out;
}

} // namespace

TEST(FirmwareTables, SuffixesAndSecondsByModeAndLists)
{
    PanelConditions c = Ac();
    c.freqText = QStringLiteral("0.5");
    c.vmodText = QStringLiteral("20");
    c.intText = QStringLiteral("12");
    const FirmwareTable ac = LoadTestTable(Do160(), c);
    ASSERT_EQ(ac.size(), 19);
    EXPECT_EQ(ac[3].suffix, QStringLiteral(":NORM:FREQ:MOD 0.5"));
    EXPECT_EQ(ac[5].suffix, QStringLiteral(":NORM:VOLT:MOD 20"));
    EXPECT_EQ(ac[7].suffix, QStringLiteral(":NORM:VOLT:INT 12"));
    EXPECT_EQ(ac[0].seconds, 1800);
    EXPECT_EQ(TestCommand(Do160(), ac[15]), QStringLiteral("*OPC 1;:DO160:ABN:VOLT:UND"));
    c.outputMode = 1;
    const FirmwareTable dc = LoadTestTable(Do160(), c);
    EXPECT_EQ(dc[5], (FirmwareTest{QStringLiteral(":NORM:VOLT:DC:UND"), 32}));
    EXPECT_EQ(dc[0].seconds, 1860);
    EXPECT_EQ(dc[7].suffix, QStringLiteral(":NORM:VOLT:INT 12"));

    const FirmwareTable mil = LoadTestTable(Mil704(), Dc());
    ASSERT_EQ(mil.size(), 17);
    EXPECT_EQ(mil[2], (FirmwareTest{QStringLiteral(":SST:VOLT:RIPP"), 123}));
    EXPECT_EQ(TestCommand(Mil704(), mil[16]), QStringLiteral("*OPC 1;:MIL704:ABN:FREQ:UND"));
}

// The estimates and offers of the panels' worked cases, one row each.
struct EstimateCase {
    const char* name;
    FirmwareKind kind;
    PanelConditions conditions;
    std::vector<int> ticked;
    int repeat;
    int seconds;
};

class FirmwareEstimate : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(FirmwareEstimate, Total)
{
    const EstimateCase& k = GetParam();
    const FirmwareProfile& p = FirmwareProfileFor(k.kind);
    QList<bool> ticks(p.entries, false);
    for (int e : k.ticked) ticks[e] = true;
    EXPECT_EQ(TotalSeconds(p, RunTable(p, k.conditions), ticks, k.repeat), k.seconds);
}

PanelConditions MilPhase(int phase, int revision = Rev704E, bool dc = false)
{
    PanelConditions c = dc ? Dc() : Ac();
    c.phase = phase;
    c.standard = revision;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareEstimate,
    ::testing::Values(
        EstimateCase{"Do160NormalMinMaxAc", FirmwareKind::Do160, Ac(), {0, 1}, 1, 3600},
        EstimateCase{"Do160NormalMinMaxDc", FirmwareKind::Do160, Dc(), {0, 1}, 1, 3720},
        EstimateCase{"InterruptionOnce", FirmwareKind::Do160, Ac(), {7}, 1, 3},
        EstimateCase{"InterruptionRepeat9Is27", FirmwareKind::Do160, Ac(), {7}, 9, 27},
        EstimateCase{"EurocaeGroup1", FirmwareKind::Do160, Ac(StdEurocae, 0), {0, 1, 2, 12, 6, 13, 8}, 1, 4 * 1800 + 330 + 900 + 360},
        EstimateCase{"EurocaeGroup2", FirmwareKind::Do160, Ac(StdEurocae, 1), {0, 1, 2, 12, 6, 13, 9}, 1, 4 * 3600 + 391 + 600 + 360},
        EstimateCase{"EurocaeInDcKeepsLoaded", FirmwareKind::Do160, [] { PanelConditions c = Dc(); c.standard = StdEurocae; c.group = 1; return c; }(), {0, 6}, 1, 1860 + 330},
        EstimateCase{"Do160DSurge", FirmwareKind::Do160, Ac(StdDo160D, 1), {6}, 1, 330},
        EstimateCase{"PhaseUnbalanceA", FirmwareKind::Mil704, MilPhase(PhaseOptA), {3}, 1, 2},
        EstimateCase{"PhaseUnbalanceB", FirmwareKind::Mil704, MilPhase(PhaseOptB), {3}, 1, 180},
        EstimateCase{"PhaseUnbalanceC", FirmwareKind::Mil704, MilPhase(PhaseOptC), {3}, 1, 180},
        EstimateCase{"PhaseUnbalanceAll", FirmwareKind::Mil704, MilPhase(PhaseOptAll), {3}, 1, 362},
        EstimateCase{"PhaseUnbalanceNone", FirmwareKind::Mil704, MilPhase(-1), {3}, 1, 2},
        EstimateCase{"UnbalanceSingle", FirmwareKind::Mil704, MilPhase(PhaseOptB), {2}, 1, 180},
        EstimateCase{"UnbalanceAll", FirmwareKind::Mil704, MilPhase(PhaseOptAll), {2}, 1, 542},
        EstimateCase{"RippleDc", FirmwareKind::Mil704, MilPhase(PhaseOptAll, Rev704E, true), {2}, 1, 123},
        EstimateCase{"OverFrequencyE", FirmwareKind::Mil704, MilPhase(PhaseOptA, Rev704E), {15}, 1, 19},
        EstimateCase{"OverFrequencyD", FirmwareKind::Mil704, MilPhase(PhaseOptA, Rev704D), {15, 16}, 1, 28}),
    [](const ::testing::TestParamInfo<EstimateCase>& i) { return std::string(i.param.name); });

TEST(FirmwareEstimate, CaptionLines)
{
    EXPECT_EQ(TestTimesCaption(3600, QTime(23, 30, 0)), QStringLiteral("Times: hh:mm:ss\nTotal:   01:00:00\nEnds:   00:30:00"));
    EXPECT_EQ(TestTimesCaption(3720, QTime(10, 0, 0)).section(QLatin1Char('\n'), 1, 1), QStringLiteral("Total:   01:02:00"));
    EXPECT_EQ(FormatHms(30 * 3600 + 61), QStringLiteral("30:01:01"));
}

TEST(FirmwareOffers, Do160ByModeStandardAndGroup)
{
    // DC: five tests on the Normal State tab, two on Emergency, Abnormal 0 to 4.
    EXPECT_EQ(Shown(Do160(), Dc(), 0, 10), (QList<int>{0, 1, 5, 6, 7}));
    EXPECT_EQ(Shown(Do160(), Dc(), 10, 3), (QList<int>{10, 11}));
    EXPECT_EQ(Shown(Do160(), Dc(), 13, 6), (QList<int>{13, 14, 15, 16, 17}));
    EXPECT_EQ(BoxLooks(Do160(), Dc())[5].caption, QStringLiteral("Under Voltage"));
    EXPECT_EQ(BoxLooks(Do160(), Dc())[10].caption, QStringLiteral("Voltage Minimum"));
    EXPECT_EQ(BoxLooks(Do160(), Ac())[11].caption, QStringLiteral("Voltage and Frequency Maximum"));
    // The category rule may hide "Voltage Low".
    PanelConditions hidden = Dc();
    hidden.voltageLowHidden = true;
    EXPECT_FALSE(BoxLooks(Do160(), hidden)[17].shown);
    // AC single phase: no unbalance tests.
    EXPECT_EQ(Shown(Do160(), Ac(0, 0, false), 0, 10), (QList<int>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Shown(Do160(), Ac(0, 0, false), 10, 3), (QList<int>{10, 11}));
    // EUROCAE Group 1 offers the frequency transients, Group 2 the variations.
    EXPECT_EQ(Shown(Do160(), Ac(StdEurocae, 0), 8, 2), QList<int>{8});
    EXPECT_TRUE(BoxLooks(Do160(), Ac(StdEurocae, 0))[18].shown);
    EXPECT_EQ(Shown(Do160(), Ac(StdEurocae, 2), 8, 2), QList<int>{9});
    EXPECT_FALSE(BoxLooks(Do160(), Ac(StdEurocae, 1))[18].shown);
    EXPECT_TRUE(Shown(Do160(), Ac(StdAirbus, 0), 8, 2).isEmpty());

    const Do160Frames dc = Do160FramesFor(Dc());
    EXPECT_TRUE(dc.categoryFrame);
    EXPECT_FALSE(dc.groupFrame);
    EXPECT_FALSE(dc.modulationLists);
    EXPECT_TRUE(Do160FramesFor(Ac(StdEurocae)).groupFrame);
    EXPECT_FALSE(Do160FramesFor(Ac(StdAirbus)).groupFrame);
}

TEST(FirmwareOffers, Mil704ByModeAndRange)
{
    PanelConditions low = Ac();
    low.voltRange = 0;
    EXPECT_EQ(Shown(Mil704(), low, 7, 4), (QList<int>{8, 9, 10}));
    EXPECT_FALSE(BoxLooks(Mil704(), low)[13].enabled);
    low.voltRange = 1;
    EXPECT_EQ(Shown(Mil704(), low, 7, 4), (QList<int>{7, 8, 9, 10}));
    EXPECT_EQ(Shown(Mil704(), Dc(), 7, 4), (QList<int>{7, 8}));
    EXPECT_EQ(Shown(Mil704(), Dc(), 13, 4), (QList<int>{13, 14}));
    EXPECT_EQ(Shown(Mil704(), Dc(), 0, 7), (QList<int>{0, 2}));
    EXPECT_EQ(BoxLooks(Mil704(), Dc())[2].caption, QStringLiteral("Voltage Ripple Test"));
    EXPECT_FALSE(BoxLooks(Mil704(), Ac(0, 0, false))[2].shown);
    EXPECT_EQ(BoxLooks(Mil704(), Ac())[2].caption, QStringLiteral("Voltage Unbalance Test"));
}

TEST(FirmwareOffers, PhaseOptionsListsAndRepeat)
{
    const PhaseOptions split = PhaseOptionsFor(true, true);
    EXPECT_TRUE(split.frameEnabled);
    EXPECT_FALSE(split.enabled[PhaseOptB]);
    EXPECT_TRUE(split.enabled[PhaseOptC]);
    EXPECT_EQ(split.selected, PhaseOptAll);
    const PhaseOptions single = PhaseOptionsFor(false, false);
    EXPECT_FALSE(single.frameEnabled);
    EXPECT_EQ(single.selected, PhaseOptA);
    EXPECT_TRUE(single.enabled[PhaseOptA]);
    EXPECT_FALSE(single.enabled[PhaseOptAll]);

    EXPECT_EQ(InterruptNumbers(StdEurocae, 0).size(), 18);
    const QStringList g2 = InterruptNumbers(StdEurocae, 1);
    EXPECT_EQ(g2.size(), 24);
    EXPECT_EQ(g2.first(), QStringLiteral("1"));
    EXPECT_EQ(g2.last(), QStringLiteral("26"));
    EXPECT_EQ(InterruptNumbers(StdAirbus, 2).size(), 18);

    const std::pair<const char*, int> repeats[] = {{"0", 2}, {"15", 9}, {"", 2}, {"abc", 2}, {"-3", 2}, {"7", 7},
                                                   {"2.5", 2}, {"3.5", 4}, {"99999999999", 9}, {"1", 1}};
    for (const auto& [text, value] : repeats) EXPECT_EQ(RepeatCount(QLatin1String(text)), value) << text;
}

TEST(FirmwareRunRules, PrefixUnitsAndSetupCommands)
{
    EXPECT_EQ(PhasePrefix(PhaseOptAll, false), QStringLiteral(";:INST:COUP ALL"));
    EXPECT_EQ(PhasePrefix(PhaseOptC, false), QStringLiteral(";:INST:COUP NONE;:INST:NSEL 3"));
    EXPECT_EQ(PhasePrefix(PhaseOptAll, true), QString());

    EXPECT_EQ(TestUnits(PhaseOptAll, false, false), QList<int>{0});
    EXPECT_EQ(TestUnits(PhaseOptAll, true, false), (QList<int>{0, 1, 2}));
    EXPECT_EQ(TestUnits(PhaseOptAll, true, true), (QList<int>{0, 2}));
    EXPECT_EQ(TestUnits(PhaseOptC, true, true), QList<int>{2});

    PanelConditions dc = Dc();
    dc.standard = StdEurocae;
    dc.group = 2;
    dc.dcCategory = 2;
    dc.phase = PhaseOptB;
    EXPECT_EQ(RunSetupCommands(Do160(), dc, false),
              (QList<SetupCommand>{{"do160:stan eur", false, 0.1},
                                   {"do160:gro 3", false, 0.1},
                                   {"ABORT;:INST:COUP NONE;:INST:NSEL 2", true, 0},
                                   {"DO160:CAT Z", false, 0.1}}));
    EXPECT_EQ(RunSetupCommands(Do160(), Ac(StdAirbus), true),
              (QList<SetupCommand>{{"do160:stan airb", false, 0.1}, {"ABORT", true, 0}}));
    PanelConditions mil = Ac();
    mil.standard = Rev704D;
    EXPECT_EQ(RunSetupCommands(Mil704(), mil, false),
              (QList<SetupCommand>{{"ABORT;:INST:COUP ALL", false, 0}, {"mil704:vers D", false, 0}}));

    // Flags: the DO-160 surges in AC on the low range; the MIL-STD-704 DC ripple test.
    PanelConditions low = Ac();
    low.voltRange = 0;
    EXPECT_TRUE(IsFlaggedTest(Do160(), low, 6));
    EXPECT_TRUE(IsFlaggedTest(Do160(), low, 16));
    low.voltRange = 1;
    EXPECT_FALSE(IsFlaggedTest(Do160(), low, 6));
    EXPECT_TRUE(IsFlaggedTest(Mil704(), Dc(), 2));
    EXPECT_FALSE(IsFlaggedTest(Mil704(), Ac(), 2));

    EXPECT_EQ(AbortFailureText(Do160(), true, true, 2), QStringLiteral("COMMAND ERROR : Failed to ABORT DO160 Test for phaseC."));
    EXPECT_EQ(AbortFailureText(Mil704(), true, false, 0), QStringLiteral("COMMAND ERROR : Failed to ABORT MIL704 Test."));
    EXPECT_EQ(AbortFailureText(Mil704(), false, false, 0), QStringLiteral("COMMAND ERROR : Failed to ABORT MIL704 Test for phase."));
}

TEST(FirmwareRunRules, InterruptionVoltage)
{
    EXPECT_EQ(InterruptionVoltage(0.31f, 115.5f), std::optional<float>(116.0f));
    EXPECT_EQ(InterruptionVoltage(0.31f, 114.5f), std::optional<float>(114.0f));
    EXPECT_EQ(InterruptionVoltage(0.2f, 27.6f), std::optional<float>(28.0f));
    EXPECT_EQ(InterruptionVoltage(0.31f, 115.0f), std::nullopt);
    EXPECT_EQ(InterruptionVoltage(0.32f, 115.5f), std::nullopt);
    EXPECT_EQ(InterruptionVoltageCommand(0, 116.0f), QStringLiteral("volt:ac 116.0"));
    EXPECT_EQ(InterruptionVoltageCommand(1, 28.0f), QStringLiteral("volt:dc 28.0"));
}

// A run's end: only a run that went to its end has an end time, and it is "COMPLETED" only when every ticked
// test completed. A refusal, were it ever a run's end, is no completion either.
TEST(FirmwareRunRules, EndTextsByTheRunsEnd)
{
    const struct {
        RunEnd::Kind kind;
        bool unfinished;
        const char* result;
        const char* status;
        bool endTime;
    } cases[] = {
        {RunEnd::Kind::Completed, false, "COMPLETED", "", true},
        {RunEnd::Kind::Completed, true, "NOT COMPLETED", "Test sequence ended: not every selected test completed.", true},
        {RunEnd::Kind::Stopped, true, "USER ABORT", "Test sequence aborted by user...", false},
        {RunEnd::Kind::LinkLost, false, "NONE, Source lost: the source did not reply to \"*OPC?\"",
         "Source lost: the source did not reply to \"*OPC?\". Check the source, then click \"Verify Connection...\" in "
         "Source > Interface... to connect again.", false},
        {RunEnd::Kind::Failed, false, "NOT COMPLETED", "", false},
        {RunEnd::Kind::Refused, false, "NOT COMPLETED", "", false},
    };
    for (const auto& c : cases) {
        RunEnd end;
        end.kind = c.kind;
        end.failure = QStringLiteral("the source did not reply to \"*OPC?\"");
        const FirmwareEndTexts texts = FirmwareEndTextsFor(end, c.unfinished);
        EXPECT_EQ(texts.result, QLatin1String(c.result)) << int(c.kind);
        EXPECT_EQ(texts.status, QLatin1String(c.status)) << int(c.kind);
        EXPECT_EQ(texts.endTimeKnown, c.endTime) << int(c.kind);
    }
}
