#include "transfixture.h"
#include "transients/trans_grid.h"

#include "platform/widgets/grid.h"

#include <gtest/gtest.h>

namespace {

const QString P = QStringLiteral("Transient Step program error.\r\n");

struct CellCase {
    const char* name;
    int outputMode;
    bool absolute;
    bool cycles;
    const char* type;
    int col;
    const char* input;
    const char* expected;   // the cell afterwards
    QString message;        // "" when nothing is corrected
};

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class CellCheck : public TransientTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellCheck, CorrectsTheCellAndSaysSo)
{
    const CellCase& c = GetParam();
    TransientContext ctx = Context(c.outputMode, c.absolute, c.cycles);
    TransientTable table;
    table.setRow(3, QString::fromLatin1(c.type));
    table.at(3, c.col) = QString::fromLatin1(c.input);
    EXPECT_EQ(CheckTransientCell(table, 3, c.col, ctx), c.message);
    EXPECT_EQ(table.at(3, c.col), QString::fromLatin1(c.expected));
}

const QString kRange0 = P + "Voltage for entry 3 exceeds high range limit.\r\nVoltage set to 0 Volt.";
const QString kRange100 = P + "Voltage for entry 3 exceeds high range limit.\r\nVoltage set to 100 % of Vnom.";
const QString kNegative = P + "Negative data values for Vrms are not allowed\r\nin AC mode. Voltage data at entry 3 set to 0 Volt.";

INSTANTIATE_TEST_SUITE_P(
    Cases, CellCheck,
    ::testing::Values(
        CellCase{"AbsoluteAboveLowRange", ModeAc, true, false, "V Step", 3, "250", "0.0", kRange0},
        CellCase{"RelativeAboveLowRange", ModeAc, false, false, "V Step", 3, "200", "100.0", kRange100},
        CellCase{"RelativeAtTheLimit", ModeAc, false, false, "V Step", 3, "125", "125", ""},
        CellCase{"AbsoluteAtTheLimit", ModeAc, true, false, "VF Sweep", 3, "150", "150", ""},
        CellCase{"NegativeInDc", ModeDc, true, false, "V Step", 3, "-50", "-50", ""},
        CellCase{"NegativeInAcDc", ModeAcDc, true, false, "V Sweep", 3, "-50", "-50", ""},
        CellCase{"NegativeInAc", ModeAc, true, false, "V Step", 3, "-50", "0.0", kNegative},
        CellCase{"EmptyVoltage", ModeAc, true, false, "V Srg/Sag", 3, "", "0.0",
                 P + "You must provide a Voltage value for entry 3.\r\nVoltage set to 0 Volt."},
        CellCase{"VoltageOfDropEmptied", ModeAc, true, false, "V Drop", 3, "100", "", ""},
        CellCase{"ShortDuration", ModeAc, true, false, "V Step", 2, "0.0009", "0.001",
                 P + "Duration time value for entry 3 must be at least \r\n1 ms. Duration time set to minimum."},
        CellCase{"ShortCycles", ModeAc, true, true, "V Step", 2, "0.0009", "1.000",
                 P + "Cycles value for entry 3 must be at least \r\n1 ms. Cycles field set to one."},
        CellCase{"EmptyDuration", ModeAc, true, false, "Delay", 2, "", "0.001",
                 P + "You must provide a Duration time value for entry 3.\r\nDuration time set to minimum."},
        CellCase{"EmptyCycles", ModeAcDc, true, true, "Delay", 2, "", "1.000",
                 P + "You must provide the number of cycles for entry 3.\r\nCycles field set to one."},
        CellCase{"DurationOfEmptyRowUnchecked", ModeAc, true, false, "Empty", 2, "", "", ""},
        CellCase{"MinimumDurationPasses", ModeAc, true, false, "V Step", 2, "0.001", "0.001", ""},
        CellCase{"EmptyAbsoluteFrequency", ModeAc, true, false, "F Step", 4, "", "60.00",
                 P + "You must provide a Frequency value for entry 3.\r\nFrequency set to 60 Hz."},
        CellCase{"EmptyRelativeFrequency", ModeAc, false, false, "F Sweep", 4, "", "100.00",
                 P + "You must provide a Frequency value for entry 3.\r\nFrequency set to 100 % on Fnom."},
        CellCase{"RelativeFrequencyTooHigh", ModeAc, false, false, "VF Step", 4, "2000", "100.0",
                 P + "Frequency value must be less than 905  for entry 3.\r\nFrequency set to 100 % of Fnom."},
        CellCase{"AbsoluteFrequencyTooLow", ModeAc, true, false, "F Srg/Sag", 4, "10", "16",
                 P + "Frequency value must be larger than 16  for entry 3.\r\nFrequency set to 16 Hz."},
        CellCase{"FrequencyAtTheLimit", ModeAc, true, false, "F Step", 4, "905", "905", ""},
        CellCase{"FrequencyOfVoltageEventEmptied", ModeAc, true, false, "V Step", 4, "50", "", ""},
        CellCase{"FrequencyUntouchedInDc", ModeDc, true, false, "V Step", 4, "50", "50", ""},
        CellCase{"RepeatOfStepBecomesZero", ModeAc, true, false, "V Step", 5, "", "0", ""},
        CellCase{"RepeatOfSurgeEmptied", ModeAc, true, false, "V Srg/Sag", 5, "3", "", ""},
        CellCase{"StartPhaseOfDelayEmptied", ModeAc, true, false, "Delay", 7, "90", "", ""},
        CellCase{"StartPhaseKept", ModeAc, true, false, "V Step", 7, "90", "90", ""},
        // A text that is no number would go out as 0: named, and left for the operator to correct.
        CellCase{"VoltageNoNumber", ModeAc, true, false, "V Step", 3, "115;:VOLT:AC 300", "115;:VOLT:AC 300",
                 P + "Voltage value \"115;:VOLT:AC 300\" for entry 3 is not a number.\r\nCorrect the entry before running the program."},
        CellCase{"DurationNoNumber", ModeAc, true, false, "V Step", 2, "1e", "1e",
                 P + "Duration time value \"1e\" for entry 3 is not a number.\r\nCorrect the entry before running the program."},
        CellCase{"CyclesNoNumber", ModeAc, true, true, "V Step", 2, "abc", "abc",
                 P + "Cycles value \"abc\" for entry 3 is not a number.\r\nCorrect the entry before running the program."},
        CellCase{"FrequencyNoNumber", ModeAc, true, false, "F Step", 4, "--5", "--5",
                 P + "Frequency value \"--5\" for entry 3 is not a number.\r\nCorrect the entry before running the program."},
        CellCase{"RepeatNoNumber", ModeAc, true, false, "V Step", 5, "2;*RST", "2;*RST",
                 P + "Repeat value \"2;*RST\" for entry 3 is not a number.\r\nCorrect the entry before running the program."},
        CellCase{"StartPhaseNoNumber", ModeAc, true, false, "V Step", 7, "abc", "abc",
                 P + "Start phase value \"abc\" for entry 3 is not a number.\r\nCorrect the entry before running the program."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransientTest, EventTypeCodes)
{
    const std::pair<const char*, int> cases[] = {
        {"V Drop", 1}, {"v step", 2}, {"V SRG/SAG", 3}, {"V Sweep", 4}, {"F Step", 5}, {"F Srg/Sag", 6},
        {"F Sweep", 7}, {"VF Step", 8}, {"VF SWEEP", 9}, {"Delay", 10}, {"Empty", 0}, {"", 0}, {"Pause", 0}};
    for (const auto& [text, code] : cases) EXPECT_EQ(EventTypeCode(QString::fromLatin1(text)), code) << text;
}

TEST_F(TransientTest, LastEventRow)
{
    TransientTable table;
    for (int r = 1; r <= 5; ++r) table.setRow(r, "V Step");
    table.setRow(6, "Empty");
    table.setRow(7, "V Step");
    EXPECT_EQ(FindLastEventRow(table, 1), 5);
    table.setRow(2, "Empty");
    EXPECT_EQ(FindLastEventRow(table, 1), 1);
    for (int r = 1; r <= kTransientRows; ++r) table.setRow(r, "Delay");
    EXPECT_EQ(FindLastEventRow(table, 1), 100);
}

TEST_F(TransientTest, RowDuration)
{
    TransientTable table;
    table.setRow(1, "V Step", "0.5", "100", "", "2");
    EXPECT_FLOAT_EQ(SumRowDuration(table, 1, 1, Context()), 1.5f);
    table.setRow(1, "V Drop", "30");
    EXPECT_FLOAT_EQ(SumRowDuration(table, 1, 1, Context(ModeAc, true, true)), 0.5f);
}

// The grid's event lists, hidden columns and headers per output mode.
TEST_F(TransientTest, GridSetUpFollowsTheOutputMode)
{
    struct Case { int mode; bool cycles; int adv; int types; bool freqHidden; bool waveHidden; const char* col2; const char* col7; };
    const Case cases[] = {
        {ModeDc, false, 1, 6, true, true, "Time (s)", "Break"},
        {ModeAc, true, 0, 11, false, true, "Cycles", "Strt Phs"},
        {ModeAcDc, true, 1, 11, false, false, "Time (s)", "Strt Phs"},
    };
    for (const Case& c : cases) {
        gOption[OptAdv] = c.adv;
        gWaveNames[0] = "SINEWAVE";
        gWaveNames[3] = "MYWAVE";
        gWaveCount = 3;
        Grid grid;
        RowEventTypes types;
        types.fill(7);
        SetupTransientGrid(grid, types, Context(c.mode, true, c.cycles));
        EXPECT_EQ(grid.maxRows(), 100);
        EXPECT_EQ(grid.format(1, ColType).items.size(), c.types);
        EXPECT_EQ(grid.text(100, ColType), "Empty");
        EXPECT_EQ(types[100], 0);
        EXPECT_EQ(grid.isColHidden(ColFrequency), c.freqHidden);
        EXPECT_EQ(grid.isColHidden(ColWaveform), c.waveHidden);
        EXPECT_EQ(grid.text(0, ColDuration), c.col2);
        EXPECT_EQ(grid.text(0, ColStartPhase), c.col7);
        EXPECT_EQ(grid.text(0, 0), "No.");
        EXPECT_EQ(grid.backColor(1, ColDuration), kTransientCellUnused);
        if (c.adv) {
            EXPECT_EQ(grid.format(1, ColWaveform).items, QStringList({"SINEWAVE", "MYWAVE"}));
        }
    }
}

TEST_F(TransientTest, PickingATypeSetsTheRowsCells)
{
    const TransientContext ctx = Context();
    Grid grid;
    RowEventTypes types{};
    SetupTransientGrid(grid, types, ctx);
    grid.setText(2, ColType, "VF Step");
    CheckTransientCell(grid, types, 2, ColType, ctx);
    grid.setText(2, ColVoltage, "100");
    grid.setText(2, ColFrequency, "50");
    grid.setText(2, ColRepeat, "2");

    grid.setText(2, ColType, "V Drop");
    EXPECT_EQ(CheckTransientCell(grid, types, 2, ColType, ctx), "");
    EXPECT_EQ(types[2], EvVoltDrop);
    for (int c : {ColVoltage, ColFrequency, ColRepeat}) {
        EXPECT_EQ(grid.text(2, c), "") << c;
        EXPECT_EQ(grid.backColor(2, c), kTransientCellUnused) << c;
    }
    for (int c : {ColDuration, ColWaveform, ColStartPhase}) EXPECT_EQ(grid.backColor(2, c), kTransientCellUsed) << c;

    grid.setText(2, ColType, "VF Step");
    CheckTransientCell(grid, types, 2, ColType, ctx);
    for (int c = ColDuration; c <= ColStartPhase; ++c) {
        EXPECT_EQ(grid.backColor(2, c), kTransientCellUsed) << c;
        EXPECT_EQ(grid.text(2, c), "") << c;
    }

    grid.setText(2, ColStartPhase, "90");
    CheckTransientCell(grid, types, 2, ColStartPhase, ctx);
    EXPECT_EQ(grid.backColor(2, ColStartPhase), kTransientStartPhaseSet);

    grid.setText(2, ColDuration, "0");
    EXPECT_FALSE(CheckTransientCell(grid, types, 2, ColDuration, ctx).isEmpty());
    EXPECT_EQ(grid.text(2, ColDuration), "0.001");
}

TEST_F(TransientTest, DelayInDcLeavesOnlyTheDuration)
{
    const TransientContext ctx = Context(ModeDc);
    Grid grid;
    RowEventTypes types{};
    SetupTransientGrid(grid, types, ctx);
    grid.setText(1, ColType, "Delay");
    CheckTransientCell(grid, types, 1, ColType, ctx);
    EXPECT_EQ(types[1], EvDelay);
    EXPECT_EQ(grid.backColor(1, ColDuration), kTransientCellUsed);
    for (int c = ColVoltage; c <= ColStartPhase; ++c) EXPECT_EQ(grid.backColor(1, c), kTransientCellUnused) << c;
}

TEST_F(TransientTest, DataModeRanges)
{
    Grid grid;
    RowEventTypes types{};
    TransientContext ctx = Context(ModeDc, false);
    SetupTransientGrid(grid, types, ctx);
    EXPECT_EQ(grid.format(5, ColVoltage).max, 300);
    EXPECT_EQ(grid.text(0, ColVoltage), "Volt (%)");
    ctx.absolute = true;
    SetDataModeRanges(grid, ctx);
    EXPECT_EQ(grid.format(5, ColVoltage).min, -212);
    EXPECT_EQ(grid.format(5, ColVoltage).max, 212);
    EXPECT_EQ(grid.text(0, ColFrequency), "Freq.");
}

} // namespace
