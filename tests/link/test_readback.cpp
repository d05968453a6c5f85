// Configuration and steady-state read-backs against the fake source profiles: the queries in order and
// the program-wide state they leave.
#include "fakesource/fakelink.h"
#include "io/owedreply.h"
#include "link/fakesourcetest.h"
#include "fakesource/readbackprofiles.h"
#include "core/globals.h"
#include "io/readpass.h"
#include "core/host.h"
#include "link/hwconfig.h"
#include "link/identify.h"
#include "link/modeltable.h"
#include "link/predicates.h"
#include "io/exchange.h"
#include "link/steadystate.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <gtest/gtest.h>

namespace {

class ReadBack : public FakeSourceTest {
protected:
    void ConnectLan(FakeLink& link) { ASSERT_GE(IdentifyOverLanAndSetModel(link), 0); }
};

} // namespace

TEST_F(ReadBack, ThreePhaseConfigurationOverLan)
{
    FakeLink link;
    ApplySetup(link.Source(), ThreePhaseSetup());
    ConnectLan(link);
    ASSERT_EQ(gModelIndex, 5);
    gUserLimits = {1000, 10, 300, 150, 400, 200, -400, -200, 400};

    ReadHardwareConfig(gModelIndex);

    const QStringList expected = {
        "meas:array:mode bin", "meas:array:mode asc", "outp:ri:lev?", "outp:ri:mode?", "lim:freq?",
        "lim:volt?", "lim:curr?", "*OPT?", "syst:conf?", "lim:phase?", "syst:conf:nout?",
        "inst:coup none;:inst:nsel 1", "outp:imp:real? max", "outp:imp:real? min", "outp:imp:reac? max",
        "outp:imp:reac? min", "pons:nout?", "inst:nsel 1", "pons:volt?", "pons:curr?", "inst:nsel 2",
        "pons:volt?", "pons:curr?", "inst:nsel 3", "pons:volt?", "pons:curr?", "pons:freq?", "pons:outp?",
        "pons:wgr?", "pons:vrange?", "pons:volt:mode?", "pons:olo?", "pons:sens?", "pons:alc?",
    };
    EXPECT_EQ(Traffic(link.Source()), expected);

    EXPECT_TRUE(gAsciiTransfers);
    EXPECT_EQ(gRiLevel, 1);
    EXPECT_EQ(gRiMode, 1);
    EXPECT_EQ(gFreqMin, 16.0f);
    EXPECT_EQ(gFreqMax, 905.0f);
    EXPECT_EQ(gRangeLow, 150.0);
    EXPECT_EQ(gRangeOpt, 400.0);
    EXPECT_EQ(gVacOptMax, 400.0f);
    EXPECT_TRUE(host().RangeButtonVisible(RangeOptional));
    EXPECT_EQ(host().OptionalRangeCaption(), QStringLiteral("400 V"));
    EXPECT_EQ(gImax, 375.0f);
    EXPECT_EQ(gOption[OptMode], 1);
    EXPECT_EQ(gOption[Opt413], 1);
    EXPECT_EQ(gOption[OptLan], 1);
    EXPECT_EQ(gModelBaseName, QStringLiteral("KQ45-3Ze"));
    EXPECT_EQ(gModelPhaseAngle, 120.0f);
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_EQ(gImpRealMax, 1000.0f);
    EXPECT_EQ(gImpReacMin, 20.0f);
    EXPECT_EQ(gPonPhaseMode, 1);
    EXPECT_EQ(gPonVolt[2], 115.0f);
    EXPECT_EQ(gPonCurr[1], 20.0f);
    EXPECT_EQ(gPonFreq, 50.0f);
    EXPECT_EQ(gPonOutput, 1);
    EXPECT_EQ(gPonWaveGroup, 2);
    EXPECT_EQ(gPonRange, 1);
    EXPECT_EQ(gPonVoltMode, 0);
    EXPECT_EQ(gPonCurrProt, 1); // "CVOL" with firmware 4.40
    EXPECT_EQ(gPonSense, 1);
    EXPECT_EQ(gPonAlc, 2);
    EXPECT_FALSE(gSetupBusy);
    EXPECT_EQ(gUserLimits[0], 905.0f);
    EXPECT_EQ(gUserLimits[1], 16.0f);
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Query of AC source limits done..."));
}

TEST_F(ReadBack, ThreePhaseSteadyStateOverLan)
{
    FakeLink link;
    ApplySetup(link.Source(), ThreePhaseSetup());
    ConnectLan(link);
    ReadHardwareConfig(gModelIndex);
    link.Source().ClearLog();
    host().ResetWaveformList();
    gWaveListCount = 3;

    ReadSteadyState(gModelIndex);

    const QStringList expected = {
        "freq?", "freq?", "source:mode?", "volt:rang?", "curr:prot:stat?", "volt:alc?", "freq:mode?",
        "volt:sens?", "outp?", "curr:prot:del?", "syst:conf:nout?", "iec413:stat?", "trac:cat?",
        "inst:nsel 1;:func:csin? thd", "inst:nsel 2;:func:csin? thd", "inst:nsel 3;:func:csin? thd",
        "inst:nsel 1", "volt?", "func?", "curr?", "phas?",
        "inst:nsel 2", "volt?", "func?", "curr?", "phas?",
        "inst:nsel 3", "volt?", "func?", "curr?", "phas?",
        "inst:nsel 1;:outp:imp:real?", "outp:imp:reac?", "inst:nsel 1;:outp:imp?",
        "inst:nsel 2;:outp:imp:real?", "outp:imp:reac?", "inst:nsel 1;:outp:imp?",
        "inst:nsel 3;:outp:imp:real?", "outp:imp:reac?", "inst:nsel 1;:outp:imp?",
        "inst:coup none;:inst:nsel 1;:volt:ac? max", "inst:nsel 2;:volt:ac? max", "inst:nsel 3;:volt:ac? max",
    };
    EXPECT_EQ(Traffic(link.Source()), expected);

    EXPECT_EQ(gFreq, 50.0f);
    EXPECT_EQ(gOutputMode, ModeAc);
    EXPECT_EQ(gVoltRange, RangeHigh);
    EXPECT_EQ(gCurrProt, 1);
    EXPECT_EQ(gAlcState, AlcOn);
    EXPECT_EQ(gSenseExt, 0);
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(gCurrProtDelay, 0.25f);
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_EQ(gWaveNames[3], QStringLiteral("RAMP"));
    EXPECT_EQ(gWaveNames[4], QStringLiteral("TRIANGLE"));
    EXPECT_TRUE(gWaveNames[5].isEmpty());
    EXPECT_EQ(gPhase[1].Voltage, 231.5f);
    EXPECT_EQ(gPhase[2].Voltage, 232.5f);
    EXPECT_EQ(gPhase[1].PhaseAngle, 240.0f);
    EXPECT_EQ(gPhase[0].CurrLimit, 12.5f);
    EXPECT_EQ(gPhase[0].Waveform, 0);
    EXPECT_EQ(gPhase[1].Waveform, 3);
    EXPECT_EQ(gPhase[2].ClipIndex, 7);
    EXPECT_EQ(gPhase[0].ImpReal, 150.0f);
    EXPECT_EQ(gPhase[0].ImpOn, 1);
    EXPECT_EQ(gMaxAcVolt[2], 300.0f);
    EXPECT_FALSE(gCatalogBusy);
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Ready"));
}

TEST_F(ReadBack, SplitPhaseOverSerial)
{
    FakeLink link;
    ApplySetup(link.Source(), SplitPhaseSetup());
    ASSERT_TRUE(link.UseSerial(4));
    QString msg;
    gModelIndex = OpenAndIdentify(InterfaceRs232, 4, 0, msg);
    ASSERT_EQ(gModelIndex, 40) << msg.toStdString();
    SetModelParameters(gModelIndex);
    EXPECT_FALSE(IsSplitPhase(gModelIndex));
    link.Source().ClearLog();

    ReadHardwareConfig(gModelIndex);
    const QStringList config = {
        "meas:array:mode bin", "outp:ri:lev?", "outp:ri:mode?", "lim:freq?", "lim:volt?", "lim:curr?", "*OPT?",
        "syst:conf?", "lim:phase?", "syst:conf:nout?", "inst:coup none;:inst:nsel 1", "outp:imp:real? max",
        "outp:imp:real? min", "outp:imp:reac? max", "outp:imp:reac? min", "pons:nout?", "inst:nsel 1",
        "pons:volt?", "pons:curr?", "inst:nsel 3", "pons:volt?", "pons:curr?", "pons:freq?", "pons:outp?",
        "pons:wgr?", "pons:vrange?", "pons:volt:mode?", "pons:olo?", "pons:sens?", "pons:alc?", "syst:rwl",
    };
    EXPECT_EQ(SettledTraffic(link.Source(), config.size()), config);   // "syst:rwl" is a plain send
    EXPECT_EQ(gModelPhaseAngle, 180.0f);
    EXPECT_TRUE(IsSplitPhase(gModelIndex));
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_EQ(gPonPhaseMode, 2);
    EXPECT_EQ(gPonVolt[0], 120.0f);
    EXPECT_EQ(gPonVolt[1], 0.0f); // phase B is not read on split-phase outputs
    EXPECT_EQ(gPonVolt[2], 121.0f);
    EXPECT_FALSE(gAsciiTransfers);

    link.Source().ClearLog();
    ReadSteadyState(gModelIndex);
    const QStringList steady = {
        "freq?", "freq?", "source:mode?", "volt:rang?", "curr:prot:stat?", "volt:alc?", "freq:mode?",
        "volt:sens?", "outp?", "curr:prot:del?", "syst:conf:nout?", "trac:cat?", "inst:nsel 1;:func:csin? thd",
        "inst:nsel 3;:func:csin? thd", "inst:nsel 1", "volt?", "func?", "curr?", "phas?", "inst:nsel 3",
        "volt?", "func?", "curr?", "phas?", "inst:nsel 1;:outp:imp:real?", "outp:imp:reac?",
        "inst:nsel 1;:outp:imp?", "inst:nsel 3;:outp:imp:real?", "outp:imp:reac?", "inst:nsel 1;:outp:imp?",
        "inst:coup none;:inst:nsel 1;:volt:ac? max", "inst:nsel 3;:volt:ac? max",
    };
    EXPECT_EQ(Traffic(link.Source()), steady);
    EXPECT_EQ(gPhaseMode, PhaseThree); // "FIXED" names no phase count: the mode stays
    EXPECT_EQ(gPhase[2].PhaseAngle, 180.0f);
    EXPECT_EQ(gMaxAcVolt[0], 150.0f);
    EXPECT_EQ(gMaxAcVolt[1], 150.0f); // phase B takes phase A's value
    EXPECT_EQ(gMaxAcVolt[2], 151.0f);
}

TEST_F(ReadBack, OldSyntaxSourceGetsTrailingBlanksAndNoNewQueries)
{
    FakeLink link;
    ApplySetup(link.Source(), OldSyntaxSetup());
    ConnectLan(link);
    ASSERT_EQ(gModelIndex, 3);
    ASSERT_FALSE(UsesNewSyntax());

    ReadHardwareConfig(gModelIndex);
    const QStringList config = {
        "meas:array:mode bin", "meas:array:mode asc", "outp:ri:lev? ", "lim:freq? ", "lim:volt? ",
        "lim:curr? ", "*OPT? ", "syst:conf? ", "syst:conf:nout? ", "inst:coup none;:inst:nsel 1",
        "lim:phase? ", "inst:nsel 1", "pons:volt? ", "pons:curr? ", "inst:nsel 2", "pons:volt? ",
        "pons:curr? ", "inst:nsel 3", "pons:volt? ", "pons:curr? ", "pons:freq? ", "pons:outp? ",
        "pons:wgr? ", "pons:vrange? ", "pons:volt:mode? ", "pons:olo? ", "pons:sens? ",
    };
    EXPECT_EQ(Traffic(link.Source()), config);
    // Firmware 1.20 of the old syntax: the avionics options follow the ABD0100 option.
    EXPECT_EQ(gOption[OptAbd], 1);
    EXPECT_EQ(gOption[OptB787], 1);
    EXPECT_EQ(gOption[OptAmd], 1);
    EXPECT_EQ(gOption[OptA350], 1);
    EXPECT_EQ(gOption[OptMode], 0);
    EXPECT_EQ(gRiMode, 0);
    EXPECT_EQ(gPonCurrProt, 0); // "CCUR" reads as no protection on the old syntax
    EXPECT_EQ(gPonAlc, 0);

    link.Source().ClearLog();
    host().ResetWaveformList();
    ReadSteadyState(gModelIndex);
    const QStringList traffic = Traffic(link.Source());
    EXPECT_TRUE(traffic.contains(QStringLiteral("inst:nsel 1;:func:csin? ")));
    EXPECT_TRUE(traffic.contains(QStringLiteral("inst:coup none;:inst:nsel 1;:volt:ac? max ")));
    for (const QString& line : Traffic(link.Source()) + config) {
        if (line.contains(QLatin1Char('?'))) {
            EXPECT_TRUE(line.endsWith(QLatin1Char(' '))) << line.toStdString();
        }
        EXPECT_FALSE(line.contains(QLatin1String("thd"), Qt::CaseInsensitive)) << line.toStdString();
    }
    EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << link.Source().ErrorQueue().join(u'|').toStdString();
    EXPECT_EQ(gPhase[2].ClipIndex, 10);
    EXPECT_EQ(gPhase[1].Voltage, 230.0f);
}

TEST_F(ReadBack, MultiUnitSystemOnGpib)
{
    FakeLink link;
    ApplySetup(link.Source(), MultiUnitSetup(0));
    link.Source().SetValue(QStringLiteral("SYST:CONF:NOUT"), QStringLiteral("THREE"));
    FakeSource unit1, unit2;
    ApplySetup(unit1, MultiUnitSetup(1));
    ApplySetup(unit2, MultiUnitSetup(2));
    link.UseNiGpib(6);
    link.AttachUnit(7, &unit1);
    link.AttachUnit(8, &unit2);
    QString msg;
    ASSERT_EQ(OpenAndIdentify(InterfaceNiGpib, 6, 0, msg), 23) << msg.toStdString();
    gModelIndex = 17; // the multi-unit system is chosen by the operator
    SetModelParameters(gModelIndex);
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_EQ(gPonVolt, (std::array<float, 3>{100, 101, 102}));
    EXPECT_EQ(gPonCurr, (std::array<float, 3>{30, 31, 32}));
    EXPECT_EQ(Traffic(unit1), (QStringList{"pons:volt?", "pons:curr?"}));

    link.Source().ClearLog();
    unit1.ClearLog();
    unit2.ClearLog();
    ReadSteadyState(gModelIndex);
    // Per-phase settings go to the first unit with "inst:nsel 1" to "inst:nsel 3".
    const QStringList first = Traffic(link.Source());
    EXPECT_TRUE(first.contains(QStringLiteral("inst:nsel 3")));
    EXPECT_FALSE(first.contains(QStringLiteral("syst:conf:nout?")));
    // Clip levels and the maximum voltage are asked of each unit.
    EXPECT_EQ(Traffic(unit2),
              (QStringList{"inst:nsel 1;:func:csin? thd", "inst:coup none;:inst:nsel 1;:volt:ac? max"}));
    EXPECT_EQ(gMaxAcVolt, (std::array<float, 3>{140, 141, 142}));
}

TEST_F(ReadBack, ASilentSourceChangesNoSettingAfterOneTimeOutPerPass)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    FakeFaults silent;
    silent.silent = true;
    link.Source().SetFaults(silent);
    Clock::SetSpeed(50);
    gModelIndex = 5;
    SetModelParameters(gModelIndex);
    gOption.fill(0);
    gOption[OptAdv] = 1;
    gPhase[1].Waveform = 4;
    gPhase[1].Voltage = 99;
    gVoltRange = RangeHigh;
    // States the program holds, none of them a fallback of the read-back's: a query the pass skipped is no
    // reply, and changes none of them.
    gRiLevel = 0;
    gPhaseMode = PhaseThree;
    gPonPhaseMode = 1;
    gPonRange = 0;
    gPonCurrProt = 0;
    gPonSense = 0;

    ReadHardwareConfig(gModelIndex);
    // The first query got no reply: the rest of the pass was skipped, with one report.
    EXPECT_EQ(link.Source().Lines(), QStringList{"*esr?"});
    EXPECT_EQ(host().StatusText(1), LinkLostText(QStringLiteral("Reading the configuration"), LinkLoss::Silent(QStringLiteral("*esr?"))));
    EXPECT_FALSE(gSetupBusy);
    EXPECT_EQ(gRiLevel, 0);
    EXPECT_EQ(gRiMode, 0);
    EXPECT_EQ(gFreqMin, 16.0f);
    EXPECT_EQ(gFreqMax, 905.0f);
    EXPECT_EQ(gImax, 375.0f);
    EXPECT_EQ(gOption[OptScpi], 0); // the option list not read sets no option
    EXPECT_EQ(gOption[OptAdv], 1);
    EXPECT_EQ(gModelBaseName, QStringLiteral("KQ45"));
    EXPECT_EQ(gModelPhaseAngle, 120.0f);
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_EQ(gPonPhaseMode, 1);
    EXPECT_EQ(gPonCurr[0], 125.0f);
    EXPECT_EQ(gPonFreq, 60.0f);
    EXPECT_EQ(gPonWaveGroup, 0);
    EXPECT_EQ(gPonRange, 0);
    EXPECT_EQ(gPonCurrProt, 0);
    EXPECT_EQ(gPonSense, 0);
    EXPECT_EQ(gPonAlc, 0);
    EXPECT_EQ(gVacOptMax, 400.0f);

    // The settings the program holds, none of them the read-back's fallback: a step the source did not
    // answer changes none of them (its fallback, shown as the source's state, would show a relay open that is
    // closed).
    gOutputMode = ModeAcDc;
    gSenseExt = 0;
    gOutputOn = 1;
    gCurrProt = 1;
    gAlcState = AlcRegulate;
    gPhase[0].ClipIndex = 3;
    gPhase[0].ImpOn = 1;
    gWaveNames[0] = QStringLiteral("SINE");
    gMaxAcVolt[0] = 150;
    ReadSteadyState(gModelIndex);
    EXPECT_EQ(host().StatusText(1), LinkLostText(QStringLiteral("Reading the settings"), LinkLoss::OutOfStep(QStringLiteral("*esr?"), QStringLiteral("*esr?"))));
    EXPECT_EQ(gFreq, 60.0f);
    EXPECT_EQ(gOutputMode, ModeAcDc);
    EXPECT_EQ(gVoltRange, RangeHigh);
    EXPECT_EQ(gSenseExt, 0);
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(gCurrProt, 1);
    EXPECT_EQ(gAlcState, AlcRegulate);
    EXPECT_EQ(gCurrProtDelay, 0.1f);
    EXPECT_EQ(gPhase[0].Waveform, 0);
    EXPECT_EQ(gPhase[0].ClipIndex, 3);
    EXPECT_EQ(gPhase[0].ImpOn, 1);
    EXPECT_EQ(gWaveNames[0], QStringLiteral("SINE"));
    EXPECT_EQ(gMaxAcVolt[0], 150.0f);
    // Each pass waited out one time-out and asked nothing more: the second wrote only the marker that would
    // have brought the link back in step, which the silent source did not answer.
    const QStringList lines = link.Source().Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("*esr?"));
    EXPECT_TRUE(IsLinkMarker(lines[1])) << qPrintable(lines[1]);
    EXPECT_FALSE(gCatalogBusy);
}

// In simulation every query answers empty, which is no lost reply: the read-back's rules give their fallbacks
// (AC, the sense lines external, the relay open, ALC off, the clip levels 0).
TEST_F(ReadBack, InSimulationTheEmptyRepliesGiveTheFallBacks)
{
    gInterfaceType = InterfaceSimulation;
    gModelIndex = 5;
    SetModelParameters(gModelIndex);
    gOption[OptAdv] = 1;
    gOutputMode = ModeAcDc;
    gSenseExt = 0;
    gOutputOn = 1;
    gCurrProt = 1;
    gAlcState = AlcRegulate;
    gPhase[0].ClipIndex = 3;
    ReadSteadyState(gModelIndex);
    EXPECT_EQ(gOutputMode, ModeAc);
    EXPECT_EQ(gSenseExt, 1);
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(gCurrProt, 0);
    EXPECT_EQ(gAlcState, AlcOff);
    EXPECT_EQ(gPhase[0].ClipIndex, 0);
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Ready"));
}
