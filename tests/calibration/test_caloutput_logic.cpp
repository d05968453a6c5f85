#include "calibration/caloutput_logic.h"
#include "common/replyof.h"
#include "io/programreset.h"
#include "core/globals.h"

#include <gtest/gtest.h>

TEST(CalOutputLogic, DcOffsetCommandByModeFirmwareAndFrequency)
{
    struct Case { int mode; float firmware; float freq; const char* command; };
    const Case cases[] = {
        {ModeAc, 4.23f, 1000, "cal:volt:hran:zero 5"},
        {ModeAc, 4.22f, 1000, "cal:volt:lran:zero 5"},
        {ModeAc, 4.23f, 400, "cal:volt:lran:zero 5"},
        {ModeAc, 4.40f, 820, "cal:volt:hran:zero 5"},
        {ModeAc, 4.40f, 819.9f, "cal:volt:lran:zero 5"},
        {ModeDc, 4.23f, 1000, "cal:volt:dc:hran:zero 5"},
        {ModeDc, 4.00f, 60, "cal:volt:dc:hran:zero 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DcOffsetCommand(QStringLiteral("5"), c.mode, c.firmware, c.freq), QLatin1String(c.command))
            << c.firmware << " " << c.freq;
}

TEST(CalOutputLogic, EntriesAreLimitedWithTheirTexts)
{
    const QString minText = QStringLiteral("Data entry error. Value set to minimum allowed");
    const QString maxText = QStringLiteral("Data entry error. Value set to maximum allowed");
    struct Case { const char* kind; const char* typed; const char* command; int limited; };
    const Case cases[] = {
        {"dc", "200", "127", 1},     {"dc", "-300", "-127", -1}, {"dc", "12", "12", 0},
        {"gain", "-5", "0", -1},    {"gain", "27999.6", "28000", 0},
        {"gain", "40000", "32767", 1}, {"gain", "32767", "32767", 0}, {"gain", "1e12", "32767", 1},
        {"phase", "200", "180.0", 1}, {"phase", "-181", "-180.0", -1}, {"phase", "0.25", "0.3", 0},
    };
    for (const Case& c : cases) {
        const QString kind = QLatin1String(c.kind);
        const CalEntry e = kind == QLatin1String("dc")     ? DcOffsetEntry(QLatin1String(c.typed))
                           : kind == QLatin1String("gain") ? GainEntry(QLatin1String(c.typed))
                                                           : PhaseOffsetEntry(QLatin1String(c.typed));
        EXPECT_EQ(e.command, QLatin1String(c.command)) << c.kind << " " << c.typed;
        EXPECT_EQ(e.limited, c.limited) << c.kind << " " << c.typed;
        EXPECT_EQ(EntryLimitText(e.limited), c.limited < 0 ? minText : c.limited > 0 ? maxText : QString());
    }
    // An empty box and a text that is no number have no command: nothing is sent for them (never a 0).
    for (const char* typed : {"", "  ", "abc", "12V"}) {
        const bool empty = QString::fromLatin1(typed).trimmed().isEmpty();
        for (const CalEntry& e : {DcOffsetEntry(QLatin1String(typed)), GainEntry(QLatin1String(typed)),
                                  PhaseOffsetEntry(QLatin1String(typed))}) {
            EXPECT_FALSE(e.Sendable()) << typed;
            EXPECT_EQ(e.held, empty ? CalEntryHeld::Empty : CalEntryHeld::NotNumber) << typed;
            EXPECT_TRUE(e.command.isEmpty()) << typed;
            EXPECT_EQ(e.shown, QLatin1String(typed));
        }
    }
    EXPECT_EQ(EntryNotNumberText(QStringLiteral("abc")), QStringLiteral("Data entry error. \"abc\" is not a number: nothing was sent."));
    EXPECT_EQ(PhaseSliderValue(PhaseOffsetEntry(QStringLiteral("200")).value), 1800);
    EXPECT_EQ(PhaseOffsetFromSlider(-25).command, QStringLiteral("-2.5"));
}

TEST(CalOutputLogic, PhasesServedAndUnits)
{
    ResetProgramState();
    gPhaseMode = PhaseSingle;
    EXPECT_EQ(ServedPhases(), QList<int>({0}));
    gPhaseMode = PhaseThree;
    EXPECT_EQ(ServedPhases(), QList<int>({0, 1, 2}));
    gModelPhaseAngle = 180;
    EXPECT_EQ(ServedPhases(), QList<int>({0, 2}));
    gModelIndex = 0;
    EXPECT_EQ(CalUnitOf(2), 0);
    gModelIndex = 17;
    EXPECT_EQ(CalUnitOf(2), 2);
    EXPECT_EQ(ReadPhaseSelect(1), QStringLiteral("inst:coup none;nsel 2"));
    EXPECT_EQ(FocusPhaseSelect(2), QStringLiteral("inst:coup none;:inst:nsel 3"));
}

TEST(CalOutputLogic, ReadingsAsShown)
{
    // A coefficient not read leaves its box empty; a measured angle not read is "n/a".
    EXPECT_EQ(CoefficientBoxText(SourceReading::FromReply(QStringLiteral("27500"), false), QStringLiteral("##0")), QStringLiteral("27500"));
    EXPECT_EQ(CoefficientBoxText(SourceReading::FromReply(QStringLiteral("-0.44"), false), QStringLiteral("#0.0")), QStringLiteral("-0.4"));
    for (const SourceReading& r : {SourceReading::FromReply(QStringLiteral("x"), false), SourceReading::FromReply(QString(), false),
                                   SourceReading::FromReply(QString(), true)}) {
        EXPECT_TRUE(CoefficientBoxText(r, QStringLiteral("##0")).isEmpty());
        EXPECT_EQ(MeasuredPhaseText(r), QStringLiteral("n/a"));
    }
    EXPECT_EQ(MeasuredPhaseText(SourceReading::FromReply(QStringLiteral("0"), false)), QStringLiteral("0.0"));
}

TEST(CalOutputLogic, DcSliderMaximumFromTheReply)
{
    EXPECT_EQ(DcSliderMaximum(ReplyOf("2000").Reading()), 2000);
    EXPECT_EQ(DcSliderMaximum(ReplyOf("").Reading()), kDefaultDcSliderMax);
    EXPECT_EQ(DcSliderMaximum(ReplyOf("-113,\"Undefined header\"").Reading()), kDefaultDcSliderMax);
    EXPECT_EQ(DcSliderMaximum(ReplyOf("max").Reading()), kDefaultDcSliderMax);
}

TEST(CalOutputLogic, SimulatedValuesStayInTheirRanges)
{
    for (double r : {0.0, 0.5, 0.999999}) {
        EXPECT_GE(SimulatedDcOffset(r), -127);
        EXPECT_LE(SimulatedDcOffset(r), 127);
        EXPECT_GE(SimulatedPhaseOffset(r), -0.5);
        EXPECT_LT(SimulatedPhaseOffset(r), 0.5);
    }
    EXPECT_EQ(SimulatedDcOffset(0.0), -127);
}

TEST(CalOutputLogic, SetPointCommands)
{
    ResetProgramState();
    gVacLowMax = 150;
    gVacHighMax = 300;
    gVdcLowMax = 200;
    gVdcHighMax = 400;
    gOutputMode = ModeAc;

    for (const char* bad : {"0", "abc", ""}) {
        const SetPointPlan p = PlanCalSetPoint(QLatin1String(bad), QStringLiteral("120"), false);
        EXPECT_TRUE(p.refused) << bad;
        EXPECT_EQ(p.commands, QStringList({QStringLiteral("inst:coup all")})) << bad;
    }

    // Low to high with the output on opens the output first; unchanged range or output off does not.
    gVoltRange = RangeLow;
    gOutputOn = 1;
    SetPointPlan p = PlanCalSetPoint(QStringLiteral("50"), QStringLiteral("230"), true);
    EXPECT_EQ(p.commands, QStringList({"inst:coup all", "freq 50.0", "outp 0", "volt:rang 300.0", "volt 230.0"}));
    EXPECT_TRUE(p.outputOpened);
    EXPECT_EQ(p.range, int(RangeHigh));
    p = PlanCalSetPoint(QStringLiteral("50"), QStringLiteral("120"), false);
    EXPECT_FALSE(p.commands.contains(QStringLiteral("outp 0")));
    gOutputOn = 0;
    p = PlanCalSetPoint(QStringLiteral("50"), QStringLiteral("120"), true);
    EXPECT_FALSE(p.commands.contains(QStringLiteral("outp 0")));

    gOutputMode = ModeDc;
    p = PlanCalSetPoint(QStringLiteral("DC"), QStringLiteral("100"), false);
    EXPECT_EQ(p.commands, QStringList({"inst:coup all", "volt:rang 200.0", "volt:dc 100.0"}));
}
