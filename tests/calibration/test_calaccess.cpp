#include "calibration/calibrationaccess.h"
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

TEST(CheckCalibrationPassword, SimulationAndEntries)
{
    int prompts = 0;
    QString answer;
    bool cancel = false;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        ++prompts;
        EXPECT_TRUE(r.isInput);
        EXPECT_EQ(r.title, "Authorized User Password Verification");
        EXPECT_EQ(r.prompt, "Please enter the Authorization Password\rto gain access to this capability.");
        MsgBoxAnswer a;
        a.text = cancel ? QString() : answer;
        a.cancelled = cancel;
        return a;
    });
    gInterfaceType = InterfaceSimulation;
    EXPECT_TRUE(CheckCalibrationPassword());
    EXPECT_EQ(prompts, 0);

    gInterfaceType = InterfaceLan;
    struct Case { const char* entry; bool cancel; bool ok; };
    for (const Case& c : {Case{"VEX_GATE", false, true}, Case{"vex_gate", false, true}, Case{" vex_gate", false, false},
                          Case{"vex_gate ", false, false}, Case{"wrong", false, false}, Case{"", true, false}}) {
        answer = c.entry;
        cancel = c.cancel;
        EXPECT_EQ(CheckCalibrationPassword(), c.ok) << c.entry;
    }
    EXPECT_EQ(prompts, 6);
    SetMsgBoxResponder(nullptr);
}
