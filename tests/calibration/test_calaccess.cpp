#include "calrig.h"

#include "calibration/calaccess.h"
#include "io/exchange.h"

namespace {
class CalAccessTest : public CalRig {};
} // namespace

TEST(CalAccess, CommandTexts)
{
    EXPECT_EQ(CalUnlockCommand(), QStringLiteral("cal:pass \"5174\""));
    EXPECT_EQ(CalUnlockCommand(true), QStringLiteral("CAL:PASS \"5174\""));
    EXPECT_EQ(QString::fromLatin1(kCalAccessCode).size(), 4);
    EXPECT_EQ(QLatin1String(kCalLockCommand), QLatin1String("cal:pass 0"));
    EXPECT_EQ(CalSaveCommand(true), QStringLiteral("CAL:SAVE"));
    EXPECT_EQ(CalResetCommand(false), QStringLiteral("*rst"));
}

TEST_F(CalAccessTest, ReportUnlockReachesEveryUnitAndTheFakeTakesIt)
{
    for (bool split : {false, true}) {
        extra.clear();
        UseGpib(3, PhaseThree, split);
        EXPECT_TRUE(UnlockCalibrationUnits(false, 0.1f).isEmpty());
        for (int u = 0; u < 3; ++u) {
            EXPECT_EQ(Lines(u), QStringList({"cal:lim:pass \"5174\"", "cal:pass \"5174\""})) << u;
            EXPECT_EQ(Unit(u).Value(QStringLiteral("calUnlocked")), QStringLiteral("1"));
        }
    }
}

TEST_F(CalAccessTest, RefusedUnlockIsReportedAndCoefficientsStayLocked)
{
    UseGpib(1);
    link.Source().SetValue(QStringLiteral("calCode"), QStringLiteral("\"0000\""));
    EXPECT_FALSE(UnlockCalibrationUnits(true, 0).isEmpty());
    EXPECT_EQ(Lines(), QStringList({"CAL:LIM:PASS \"5174\"", "CAL:PASS \"5174\""}));
    SendCommandNoCheck(0, QStringLiteral("cal:volt:hran 100"));
    EXPECT_EQ(link.Source().ErrorQueue().size(), 1);
}

TEST_F(CalAccessTest, LockedSourceRefusesCoefficientsAndCommit)
{
    UseGpib(1);
    SendCommandNoCheck(0, QStringLiteral("cal:volt:hran 100"));
    SendCommandNoCheck(0, QStringLiteral("cal:save"));
    EXPECT_EQ(link.Source().ErrorQueue().size(), 2);
    EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("cal:gain"), 1), QString());
}

TEST_F(CalAccessTest, SimulationSendsNothing)
{
    gInterfaceType = InterfaceSimulation;
    EXPECT_TRUE(UnlockCalibrationUnits(false, 0.1f).isEmpty());
    EXPECT_TRUE(UnlockFirstUnit().isEmpty());
    answer = vbYes;
    EXPECT_TRUE(CommitAndLock(true));
}
