#include "transfixture.h"

#include "platform/system/programerror.h"

#include <gtest/gtest.h>

namespace {

class TransientExpansion : public TransientTest {
protected:
    TransientContext ac() { TransientContext c = Context(ModeAc); c.series = "KQ"; c.steadyVolt = {120, 120, 120}; return c; }
    TransientContext dc() { TransientContext c = Context(ModeDc); c.acqSync = true; return c; }
};

TEST_F(TransientExpansion, AcExample)
{
    TransientContext ctx = ac();
    ctx.triggerStep = 2;
    TransientTable t;
    t.setRow(1, "V Step", "0.5", "100");
    t.setRow(2, "V Drop", "0.1");
    t.setRow(3, "F Sweep", "1", "", "50");
    TransientRunningState run{60, {120, 0, 0}};
    EXPECT_EQ(BuildACList(t, ctx, 1, 3, run),
              ":LIST:REP 0,0,0,0;:LIST:DWEL 0.500,0.100,0.001,1.000;:LIST:FREQ 60.0,60.0,60.0,50.0;"
              ":LIST:FREQ:SLEW MAX,MAX,MAX,10.001;:LIST:TTLT 0,1,0,0;"
              ":INST:NSEL 1;:LIST:VOLT 100.0,0,120.0,100.0;:LIST:VOLT:SLEW MAX,MAX,MAX,MAX;:LIST:FUNC SIN,SIN,SIN,SIN");
    EXPECT_EQ(run.freq, 50);
    EXPECT_EQ(run.volt[0], 100);
}

TEST_F(TransientExpansion, DcExample)
{
    TransientContext ctx = dc();
    TransientTable t;
    t.setRow(1, "V Step", "0.2", "50");
    t.setRow(2, "V Sweep", "1", "100");
    t.setRow(3, "V Srg/Sag", "0.05", "12.3");
    TransientRunningState run{0, {20, 0, 0}};
    EXPECT_EQ(BuildDCList(t, ctx, 1, 3, run),
              ":list:dwel 0.200,1.000,0.050,0.001\r\n"
              ":inst:nsel 1;:list:volt 50.0,100.0,12.3,100.0\r\n"
              ":list:volt:slew MAX,50.001,MAX,MAX\r\n"
              ":list:rep 0,0,0,0\r\n"
              ":list:ttlt 1,0,0,0");
    EXPECT_EQ(run.volt[0], 100);

    ctx.acqSync = false;
    run = {0, {20, 0, 0}};
    EXPECT_FALSE(BuildDCList(t, ctx, 1, 3, run).contains(":list:ttlt"));
}

TEST_F(TransientExpansion, ThreePhasesWithAndWithoutFunctionLists)
{
    TransientTable t;
    t.setRow(1, "V Step", "0.5", "100", "", "3");
    for (const char* series : {"KQ", "HVT"}) {
        TransientContext ctx = ac();
        ctx.series = series;
        ctx.phaseMask = 7;
        TransientRunningState run{60, {120, 110, 100}};
        const QString text = BuildACList(t, ctx, 1, 1, run);
        const QString tail = QString(series) == "HVT"
            ? ":INST:NSEL 1;:LIST:VOLT 100.0;:LIST:VOLT:SLEW MAX;:INST:NSEL 2;:LIST:VOLT 100.0;:LIST:VOLT:SLEW MAX;"
              ":INST:NSEL 3;:LIST:VOLT 100.0;:LIST:VOLT:SLEW MAX"
            : ":INST:NSEL 1;:LIST:VOLT 100.0;:LIST:VOLT:SLEW MAX;:LIST:FUNC SIN;"
              ":INST:NSEL 2;:LIST:VOLT 100.0;:LIST:VOLT:SLEW MAX;:LIST:FUNC SIN;"
              ":INST:NSEL 3;:LIST:VOLT 100.0;:LIST:VOLT:SLEW MAX;:LIST:FUNC SIN";
        EXPECT_TRUE(text.startsWith(":LIST:REP 3;")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(";:LIST:TTLT 1;" + tail)) << text.toStdString();
    }
}

TEST_F(TransientExpansion, WaveformFunctions)
{
    TransientTable t;
    const char* cells[] = {"", "SINEWAVE", "SQUARE", "CLIPSINE", "MYWAVE", "MyWave", "clipsine"};
    int r = 1;
    for (const char* w : cells) t.setRow(r++, "Delay", "1", "", "", "", w);
    TransientRunningState run{60, {120, 0, 0}};
    EXPECT_TRUE(BuildACList(t, ac(), 1, 7, run).endsWith(":LIST:FUNC SIN,SIN,SQU,CSIN,MYWAVE,MyWave,clipsine"));
}

TEST_F(TransientExpansion, DropAfterAStep)
{
    TransientTable t;
    t.setRow(1, "V Step", "1", "100");
    t.setRow(2, "V Drop", "0.1");
    TransientRunningState run{60, {120, 0, 0}};
    EXPECT_TRUE(BuildACList(t, ac(), 1, 2, run).contains(":LIST:VOLT 100.0,0,120.0;")); // back to the steady state
    run = {0, {120, 0, 0}};
    EXPECT_TRUE(BuildDCList(t, dc(), 1, 2, run).contains(":list:volt 100.0,0,100.0\r\n")); // back to the running voltage
}

TEST_F(TransientExpansion, DropAfterAFrequencyStep)
{
    TransientTable t;
    t.setRow(1, "F Step", "1", "", "50");
    t.setRow(2, "V Drop", "0.1");
    t.setRow(3, "Delay", "1");
    TransientRunningState run{60, {120, 0, 0}};
    EXPECT_TRUE(BuildACList(t, ac(), 1, 3, run).contains(":LIST:FREQ 50.0,50.0,60.0,50.0;"));
    EXPECT_EQ(run.freq, 50);
}

// A table written in AC mode holding frequency events is refused in DC mode before anything is built.
TEST_F(TransientExpansion, DcRefusesFrequencyEvents)
{
    TransientTable t;
    t.setRow(1, "V Step", "1", "100");
    t.setRow(2, "F Step", "1", "", "50");
    t.setRow(3, "V Drop", "0.1");
    TransientRunningState run{0, {120, 0, 0}};
    try {
        BuildDCList(t, dc(), 1, 3, run);
        FAIL() << "no error";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.Description(),
                  "Transient Step program error.\r\nEvent type F Step at entry 2 is not available in DC mode.");
    }
    EXPECT_EQ(run.volt[0], 120);
}

TEST_F(TransientExpansion, DurationsInCycles)
{
    TransientContext ctx = ac();
    ctx.cycles = true;
    TransientTable t;
    t.setRow(1, "F Step", "60", "", "50");
    TransientRunningState run{60, {120, 0, 0}};
    EXPECT_TRUE(BuildACList(t, ctx, 1, 1, run).contains(":LIST:DWEL 1.200;"));
    t.setRow(1, "F Sweep", "60", "", "50");
    run = {60, {120, 0, 0}};
    EXPECT_TRUE(BuildACList(t, ctx, 1, 1, run).contains(":LIST:DWEL 1.000;"));
}

// No reply to "freq?" leaves the running frequency at 0: a duration in cycles is an error, not infinity.
TEST_F(TransientExpansion, CyclesAtNoFrequencyRaiseDivisionByZero)
{
    TransientContext ctx = ac();
    ctx.cycles = true;
    TransientTable t;
    t.setRow(1, "V Step", "30", "100");
    TransientRunningState run{0, {0, 0, 0}};
    try {
        BuildACList(t, ctx, 1, 1, run);
        FAIL() << "no error";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.Number(), kErrDivisionByZero);
        EXPECT_EQ(e.Description(), "Division by zero");
    }
}

TEST_F(TransientExpansion, SweepToTheRunningVoltage)
{
    TransientTable t;
    t.setRow(1, "V Sweep", "2", "120");
    TransientRunningState run{60, {120, 0, 0}};
    EXPECT_TRUE(BuildACList(t, ac(), 1, 1, run).contains(":LIST:VOLT:SLEW 0.001;"));
}

TEST_F(TransientExpansion, RelativeValues)
{
    TransientContext ctx = ac();
    ctx.absolute = false;
    ctx.vnom = 230;
    ctx.fnom = 50;
    TransientTable t;
    t.setRow(1, "VF Step", "1", "50", "120");
    TransientRunningState run{50, {230, 0, 0}};
    const QString text = BuildACList(t, ctx, 1, 1, run);
    EXPECT_TRUE(text.contains(":LIST:FREQ 60.0;")) << text.toStdString();
    EXPECT_TRUE(text.contains(":LIST:VOLT 115.0;")) << text.toStdString();
}

TEST_F(TransientExpansion, ListCapacity)
{
    const QString head = "ERROR: Analysis of the transient data you entered reveals that the number of data points "
                         "exceeds the capability of the unit at row number ";
    const QString tail = ". Suggest putting a start phase angle in this row which will cause the transient "
                         "program to be broken up into smaller lists.";
    TransientContext ctx = ac();
    TransientTable t;
    for (int r = 1; r <= 50; ++r) t.setRow(r, "V Drop", "0.1", "", "", "3");
    EXPECT_EQ(CheckListCapacity(t, ctx), "");
    t.setRow(51, "V Drop", "0.1");
    EXPECT_EQ(CheckListCapacity(t, ctx), head + "51" + tail);
    ctx.newSyntax = false;
    EXPECT_EQ(CheckListCapacity(t, ctx), head + "17" + tail);
    for (int r = 17; r <= 51; r += 16) t.at(r, ColStartPhase) = "0";
    EXPECT_EQ(CheckListCapacity(t, ctx), "");
}

} // namespace
