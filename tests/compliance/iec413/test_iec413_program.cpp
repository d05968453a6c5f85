// The programming of the test groups: the command texts, the dwell and pause writing with its
// read-backs (bounded against a source that never echoes), and the limit query, on the fake source.
#include "common/replyof.h"
#include "compliance/iec413/iec413_logic.h"
#include "compliance/services/servicesrig.h"
#include "io/exchange.h"

#include <gtest/gtest.h>

namespace {

// An exchange that records what it is given and answers from a script.
struct Recorder {
    QStringList sent, asked;
    QMap<QString, QString> replies;
    Iec413Exchange Exchange(bool simulation)
    {
        Iec413Exchange x;
        x.send = [this](const QString& c) { sent << c; };
        x.query = [this](const QString& q) {
            asked << q;
            return ReplyOf(replies.value(q), q);
        };
        x.wait = [](float) {};
        x.simulation = simulation;
        return x;
    }
};

class Iec413Program : public ServicesRig {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        UseGpib(1);
    }
    QStringList Sent() { return Lines(0); }
};

} // namespace

TEST(Iec413Commands, ExamplesAndLists)
{
    Iec413Settings s;
    s.FCURV_LEV = 7.5f;
    EXPECT_EQ(TestLevelCommands(GroupFlatTop, s), QStringList{"iec413:fcur:lev 7.5;dwel 120;paus 5"});
    s.FCURV_LEV = 90;
    EXPECT_EQ(TestLevelCommands(GroupFlatTop, s), QStringList{"iec413:fcur:lev 90;dwel 120;paus 5"});
    EXPECT_EQ(TestLevelCommands(GroupOverswing, s), QStringList{"iec413:osw:lev 6,4;phas 180,0;dwel 120;paus 5"});
    EXPECT_EQ(TestLevelCommands(GroupSweep, s),
              (QStringList{"iec413:swe:dwel 300", "iec413:swe:lev 3.0,3.0,3.0,3.0,3.0", "iec413:step 5,5,5,5,5"}));
    s.INDHARM_LEV[17] = 2.25f;
    s.INDHARM_PHS[17] = kNoTestPhase;
    s.INDHARM_PHS[3] = 180;
    s.INDHARM_PHS[5] = -90;
    const QStringList h = TestLevelCommands(GroupHarmonics, s);
    ASSERT_EQ(h.size(), 6);
    EXPECT_EQ(h[0], QStringLiteral("iec413:harm:dwel 5;paus 1"));
    const QStringList levels = h[1].mid(QStringLiteral("iec413:harm:lev ").size()).split(QLatin1Char(','));
    const QStringList phases = h[2].mid(QStringLiteral("iec413:harm:phas ").size()).split(QLatin1Char(','));
    ASSERT_EQ(levels.size(), 39);
    ASSERT_EQ(phases.size(), 39);
    EXPECT_EQ(levels[17 - 2], QStringLiteral("2.3"));   // an untested harmonic still has its level sent
    EXPECT_EQ(phases[17 - 2], QStringLiteral("0"));
    EXPECT_EQ(phases[3 - 2], QStringLiteral("180"));
    EXPECT_EQ(phases[5 - 2], QStringLiteral("-90"));
    EXPECT_EQ(h[3], QStringLiteral("iec413:ihar:dwel 5;paus 1"));
    EXPECT_EQ(h[4], QStringLiteral("iec413:ihar:lev 1.5,1.5,1.5,1.5,1.5"));
    EXPECT_EQ(h[5], QStringLiteral("iec413:step 5,5,5,5,5"));
    s.MEISTERFREQ.step = {5, 10, 10, 10, 20};
    EXPECT_EQ(TestLevelCommands(GroupMeister, s),
              (QStringList{"iec413:mcur:dwel 10;paus 0", "iec413:mcur:lev 4.0,4.0,4.0,4.0,4.0", "iec413:step 5,10,10,10,20"}));
    EXPECT_EQ(StepListCommand(GroupMeister, s), QStringLiteral("iec413:step 5,10,10,10,20"));
    EXPECT_TRUE(TestLevelCommands(7, s).isEmpty());
    EXPECT_TRUE(StepListCommand(GroupFlatTop, s).isEmpty());
    EXPECT_EQ(GeneralNumberText(1234567.8f), QStringLiteral("1234568"));
    EXPECT_EQ(GeneralNumberText(0.00001f), QStringLiteral("0.00001"));
    EXPECT_EQ(OneDecimalText(0.25f), QStringLiteral("0.3"));
}

TEST(Iec413Commands, SimulationSendsEachSetOnceAndAsksNothing)
{
    Recorder r;
    Iec413Settings s;
    for (int g = GroupFlatTop; g <= GroupMeister; ++g) EXPECT_TRUE(SendDwellPause(g, s, r.Exchange(true), nullptr));
    EXPECT_EQ(r.sent, (QStringList{"iec413:fcur:dwel 120;paus 5", "iec413:osw:dwel 120;paus 5", "iec413:swe:dwel 300",
                                   "iec413:harm:dwel 5;paus 1", "iec413:ihar:dwel 5;paus 1", "iec413:mcur:dwel 10;paus 0"}));
    EXPECT_TRUE(r.asked.isEmpty());

    Iec413Limits lim;
    lim.LimitMax[1] = 7;
    EXPECT_TRUE(QuerySourceLimits(lim, r.Exchange(true)));
    EXPECT_EQ(lim, Iec413Limits{});
    EXPECT_TRUE(r.asked.isEmpty());
}

TEST_F(Iec413Program, DwellPauseReadBacksOnTheSource)
{
    Iec413Settings s;
    EXPECT_TRUE(SendDwellPause(GroupFlatTop, s, LinkExchange(), nullptr));
    EXPECT_TRUE(SendDwellPause(GroupHarmonics, s, LinkExchange(), nullptr));
    EXPECT_TRUE(SendDwellPause(GroupMeister, s, LinkExchange(), nullptr));
    EXPECT_EQ(Sent(), (QStringList{"iec413:fcur:dwel 120;paus 5", "iec413:harm:dwel 5;paus 1", "iec413:harm:dwel?",
                                   "iec413:harm:paus?", "iec413:ihar:dwel 5;paus 1", "iec413:ihar:dwel?", "iec413:ihar:paus?",
                                   "iec413:mcur:dwel 10;paus 0", "iec413:mcur:dwel?", "iec413:mcur:paus?"}));
    EXPECT_EQ(link.Source().Value(QStringLiteral("IEC413:MCUR:PAUS")), QStringLiteral("0"));
}

TEST_F(Iec413Program, AWrongEchoIsSetAgainAfterAnAbort)
{
    link.Source().SetValue(QStringLiteral("iec413WrongEchoes"), QStringLiteral("2"));
    Iec413Settings s;
    EXPECT_TRUE(SendDwellPause(GroupSweep, s, LinkExchange(), nullptr));
    EXPECT_EQ(Sent(), (QStringList{"iec413:swe:dwel 300", "iec413:swe:dwel?", "abort", "iec413:swe:dwel 300",
                                   "iec413:swe:dwel?", "abort", "iec413:swe:dwel 300", "iec413:swe:dwel?"}));
}

TEST_F(Iec413Program, ASourceThatNeverEchoesEndsTheWritingAfterFiveTries)
{
    link.Source().SetValue(QStringLiteral("iec413WrongEchoes"), QStringLiteral("-1"));
    Iec413Settings s;
    QString failure;
    EXPECT_FALSE(SendDwellPause(GroupHarmonics, s, LinkExchange(), nullptr, &failure));
    EXPECT_EQ(Sent().count(QStringLiteral("iec413:harm:dwel 5;paus 1")), kDwellPauseTries);
    EXPECT_EQ(Sent().count(QStringLiteral("abort")), kDwellPauseTries);
    EXPECT_EQ(Sent().count(QStringLiteral("iec413:harm:paus?")), 0);   // the pause only after the dwell matched
    EXPECT_FALSE(Sent().contains(QStringLiteral("iec413:ihar:dwel 5;paus 1")));
    EXPECT_EQ(failure, QStringLiteral("Dwell and pause times not accepted after 5 tries: "
                                      "\"iec413:harm:dwel?\" returned 6 instead of 5"));

    // A silent source: no reply is named as such, and a stop ends the tries at once.
    link.Source().ClearLog();
    Clock::SetSpeed(100);
    FakeFaults f;
    f.silent = true;
    link.Source().SetFaults(f);
    int tries = 0;
    EXPECT_FALSE(SendDwellPause(GroupSweep, s, LinkExchange(), [&tries] { return ++tries > 2; }, &failure));
    EXPECT_EQ(Sent().count(QStringLiteral("iec413:swe:dwel 300")), 2);
    EXPECT_EQ(failure, QStringLiteral("Stopped while setting the dwell and pause times"));
    EXPECT_FALSE(SendDwellPause(GroupSweep, s, LinkExchange(), nullptr, &failure));
    EXPECT_TRUE(failure.endsWith(QLatin1String("no reply to \"iec413:swe:dwel?\""))) << failure.toStdString();
}

TEST_F(Iec413Program, SourceLimits)
{
    Iec413Limits lim;
    EXPECT_TRUE(QuerySourceLimits(lim, LinkExchange()));
    EXPECT_EQ(Sent(), (QStringList{"iec413:fcur:dwell? min", "iec413:fcur:dwell? max", "iec413:fcur:paus? min",
                                   "iec413:fcur:paus? max", "iec413:step? min", "iec413:step? max", "iec413:fcur:level? min",
                                   "iec413:fcur:level? max", "iec413:osw:level? min", "iec413:osw:level? max"}));
    EXPECT_EQ(lim, Iec413Limits{});   // the fake's limits are the simulation's

    // A short step list fills what it gives; more than five values are ignored.
    link.Source().SetValue(QStringLiteral("iec413Limit:IEC413:STEP? MIN"), QStringLiteral("2,5"));
    link.Source().SetValue(QStringLiteral("iec413Limit:IEC413:STEP? MAX"), QStringLiteral("30,50,60,70,90,99"));
    link.Source().SetValue(QStringLiteral("iec413Limit:IEC413:OSW:LEVEL? MAX"), QStringLiteral("25.5"));
    EXPECT_TRUE(QuerySourceLimits(lim, LinkExchange()));
    EXPECT_EQ(lim.LimitMin[3], 2);
    EXPECT_EQ(lim.LimitMin[4], 5);
    EXPECT_EQ(lim.LimitMin[5], 4);
    EXPECT_EQ(lim.LimitMin[7], 8);
    EXPECT_EQ(lim.LimitMax[7], 90);
    EXPECT_EQ(lim.LimitMax[9], 26);   // 25.5 to the even integer
    EXPECT_EQ(lim.LimitMax[10], 26);
}

TEST_F(Iec413Program, ASilentLimitQueryKeepsTheSimulationLimitsAndIsReported)
{
    Clock::SetSpeed(100);
    FakeFaults f;
    f.silent = true;
    link.Source().SetFaults(f);
    Iec413Limits lim;
    lim.LimitMin[3] = 2;   // a step list keeps what it had
    QString failure;
    EXPECT_FALSE(QuerySourceLimits(lim, LinkExchange(), &failure));
    EXPECT_EQ(lim.LimitMin[1], 1);
    EXPECT_EQ(lim.LimitMax[1], 600);
    EXPECT_EQ(lim.LimitMin[2], 1);
    EXPECT_EQ(lim.LimitMax[2], 60);
    EXPECT_EQ(lim.LimitMin[8], 15);
    EXPECT_EQ(lim.LimitMax[8], 100);
    EXPECT_EQ(lim.LimitMin[9], 0);
    EXPECT_EQ(lim.LimitMax[10], 20);
    EXPECT_EQ(lim.LimitMin[3], 2);
    EXPECT_TRUE(failure.startsWith(QLatin1String("No valid reply to the limit queries: iec413:fcur:dwell? min, ")));
}
