// Source predicates and the setup checks of the Applications menu.
#include "core/globals.h"
#include "link/predicates.h"

#include <gtest/gtest.h>

namespace {

void SetAc(float volts, float freq, float a, float b, float c)
{
    gOutputMode = ModeAc;
    gFreq = freq;
    for (auto& p : gPhase) p.Voltage = volts;
    gPhase[0].PhaseAngle = a;
    gPhase[1].PhaseAngle = b;
    gPhase[2].PhaseAngle = c;
}

} // namespace

TEST(Predicates, ModelPredicates)
{
    EXPECT_FALSE(bIsMultiController(16));
    EXPECT_TRUE(bIsMultiController(17));
    EXPECT_TRUE(bIsMultiController(18));
    EXPECT_FALSE(bIsMultiController(19));
    gModelPhaseAngle = 120;
    EXPECT_FALSE(IsSplitPhase(40));
    gModelPhaseAngle = 180;
    EXPECT_TRUE(IsSplitPhase(0));
    gOption[OptAdv] = 1;
    EXPECT_TRUE(HasProgrammableImpedance(12));
    gOption[OptAdv] = 0;
    EXPECT_FALSE(HasProgrammableImpedance(12));
    EXPECT_FALSE(HasProgrammableImpedance(23));
    for (int code : {0, 5, 28, 40, 41, 42, 43, 44, 45}) EXPECT_TRUE(HasProgrammableImpedance(code)) << code;
}

TEST(Predicates, Ms704SinglePhaseBounds)
{
    gPhaseMode = PhaseSingle;
    SetAc(113, 400, 0, 17, 3); // B and C are not looked at
    gPhase[1].Voltage = 0;
    EXPECT_TRUE(CheckMs704Setup());
    gPhase[0].Voltage = 112.9f;
    EXPECT_FALSE(CheckMs704Setup());
    SetAc(118, 399.9f, 0, 0, 0);
    EXPECT_FALSE(CheckMs704Setup());
    gOutputMode = ModeAcDc;
    gFreq = 400;
    EXPECT_FALSE(CheckMs704Setup());
    gOutputMode = ModeDc;
    gPhase[0].DcOffset = 270;
    EXPECT_TRUE(CheckMs704Setup());
    gPhase[0].DcOffset = 30;
    EXPECT_FALSE(CheckMs704Setup());
}

TEST(Predicates, SplitPhaseThreePhaseChecks)
{
    gModelPhaseAngle = 180;
    gPhaseMode = PhaseThree;
    SetAc(115, 400, 0, 99, 180);
    gPhase[1].Voltage = 0; // phase B plays no part on split-phase models
    EXPECT_TRUE(CheckMs704Setup());
    EXPECT_TRUE(CheckPhaseAngles());
    gPhase[2].PhaseAngle = 120;
    EXPECT_FALSE(CheckMs704Setup());
    EXPECT_FALSE(CheckPhaseAngles());
    gModelPhaseAngle = 120;
    SetAc(115, 400, 0, 240, 120);
    EXPECT_TRUE(CheckMs704Setup());
    EXPECT_TRUE(CheckPhaseAngles());
}

TEST(Predicates, Do160Bands)
{
    gPhaseMode = PhaseThree;
    gModelPhaseAngle = 120;
    struct { float v; bool ok; } cases[] = {{115, true}, {230, true}, {120, false}, {200, false}, {113.9f, false}};
    for (auto c : cases) {
        SetAc(c.v, 400, 0, 240, 120);
        EXPECT_EQ(CheckDo160Setup(), c.ok) << c.v;
    }
    SetAc(115, 800.5f, 0, 240, 120);
    EXPECT_FALSE(CheckDo160Setup());
    SetAc(115, 360, 0, 240, 120);
    EXPECT_TRUE(CheckDo160Setup());
    gOutputMode = ModeDc;
    for (auto& p : gPhase) p.DcOffset = 28;
    EXPECT_TRUE(CheckDo160Setup());
    gPhase[2].DcOffset = 20;
    EXPECT_FALSE(CheckDo160Setup());
    gOutputMode = ModeAcDc;
    EXPECT_FALSE(CheckDo160Setup());
}

TEST(Predicates, PhaseAnglesIgnoredInSinglePhase)
{
    gPhaseMode = PhaseSingle;
    SetAc(0, 0, 45, 45, 45);
    EXPECT_TRUE(CheckPhaseAngles());
}
