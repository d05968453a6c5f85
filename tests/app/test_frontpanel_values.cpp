// The value rows of the front panel driven like an operator: typed entries with Enter, slider moves;
// what reaches the source, what the window shows, what is stored.
#include "panelrig.h"

#include "common/qtprinters.h"

#include "app/frontpanel_traps.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct Scenario {
    const char* name;
    int phaseMode;
    bool a, b, c;
    bool coupling;
    int outputMode;
    int model;          // 17: multi-unit system
    bool splitPhase;
    QStringList voltage, current, offset;
    QString phaseAngle; // phase C's angle (phase A in single-phase mode)
};

const QString Q = QStringLiteral("Q 0 ");

// Selects a button as a precondition, without its handler.
std::vector<Scenario> Scenarios()
{
    return {
        {"single-phase A", 0, true, false, false, true, ModeAc, 1, false,
         {"0 volt:ac 120.0"},
         {"0 curr? max", "0 curr 5.00"},
         {"0 inst:coup none", "0 volt:offs 5.00"},
         "0 PHAS 0.0"},
        {"single-phase A unticked", 0, false, false, false, true, ModeAc, 1, false, {}, {},
         {"0 inst:coup none"}, "0 PHAS 0.0"},
        {"three-phase A and C", 1, true, false, true, true, ModeAc, 1, false,
         {"0 inst:coup none;:inst:nsel 1;:volt:ac 120.0", "0 inst:nsel 3;:volt:ac 120.0"},
         {"0 inst:coup none;:inst:nsel 1;:curr? max", "0 inst:coup none;:inst:nsel 1;:curr 5.00",
          "0 inst:nsel 3;:curr? max", "0 inst:nsel 3;:curr 5.00"},
         {"0 inst:coup none", "0 inst:nsel 1;:volt:offs 5.00", "0 inst:nsel 3;:volt:offs 5.00"},
         "0 inst:coup none;:inst:nsel 3;:phas 120.0"},
        {"three-phase all coupled", 1, true, true, true, true, ModeAc, 1, false,
         {"0 inst:coup all;:volt:ac 120.0"},
         {"0 inst:nsel 1;:curr? max", "0 inst:coup all;:curr 5.00"},
         {"0 inst:coup all;:volt:offs 5.00"},
         "0 inst:coup none;:inst:nsel 3;:phas 120.0"},
        {"three-phase all, coupling off, DC", 1, true, true, true, false, ModeDc, 1, false,
         {"0 inst:coup none;:inst:nsel 1;:volt:dc 120.0", "0 inst:nsel 2;:volt:dc 120.0",
          "0 inst:nsel 3;:volt:dc 120.0"},
         {"0 inst:coup none;:inst:nsel 1;:curr? max", "0 inst:coup none;:inst:nsel 1;:curr 5.00",
          "0 inst:nsel 2;:curr? max", "0 inst:nsel 2;:curr 5.00", "0 inst:nsel 3;:curr? max",
          "0 inst:nsel 3;:curr 5.00"},
         {"0 inst:coup none", "0 inst:nsel 1;:volt:offs 5.00", "0 inst:nsel 2;:volt:offs 5.00",
          "0 inst:nsel 3;:volt:offs 5.00"},
         "0 inst:coup none;:inst:nsel 3;:phas 120.0"},
        {"multi-unit all", 1, true, true, true, true, ModeAcDc, 17, false,
         {"0 inst:coup none;:inst:nsel 1;:volt:ac 120.0", "0 inst:nsel 2;:volt:ac 120.0",
          "0 inst:nsel 3;:volt:ac 120.0"},
         {"0 inst:coup none;:inst:nsel 1;:curr? max", "0 inst:coup none;:inst:nsel 1;:curr 5.00",
          "0 inst:nsel 2;:curr? max", "0 inst:nsel 2;:curr 5.00", "0 inst:nsel 3;:curr? max",
          "0 inst:nsel 3;:curr 5.00"},
         {"0 volt:offs 5.00", "1 volt:offs 5.00", "2 volt:offs 5.00"},
         "2 phas 120.0"},
        {"split-phase all ticked", 1, true, true, true, true, ModeAc, 1, true,
         {"0 inst:coup none;:inst:nsel 1;:volt:ac 120.0", "0 inst:nsel 2;:volt:ac 120.0",
          "0 inst:nsel 3;:volt:ac 120.0"},
         {"0 inst:coup none;:inst:nsel 1;:curr? max", "0 inst:coup none;:inst:nsel 1;:curr 5.00",
          "0 inst:nsel 2;:curr? max", "0 inst:nsel 2;:curr 5.00", "0 inst:nsel 3;:curr? max",
          "0 inst:nsel 3;:curr 5.00"},
         {"0 inst:coup none", "0 inst:nsel 1;:volt:offs 5.00", "0 inst:nsel 2;:volt:offs 5.00",
          "0 inst:nsel 3;:volt:offs 5.00"},
         "0 inst:coup none;:inst:nsel 3;:phas 120.0"},
    };
}

} // namespace

TEST(FrontPanelValues, CommandSequencesByPhaseModeSelectionCouplingModeAndUnits)
{
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        PanelRig rig(InterfaceNiGpib, s.model);
        gPhaseCoupling = s.coupling;
        gOutputMode = s.outputMode;
        gModelPhaseAngle = s.splitPhase ? 180 : 120;
        gPhase[0].Voltage = gPhase[1].Voltage = gPhase[2].Voltage = 20;   // keeps the AC+DC offset unlimited
        rig.Phases(s.phaseMode, s.a, s.b, s.c);

        rig.Enter(rig.w->txtAmpc, "120");
        EXPECT_EQ(rig.Commands(), s.voltage);
        EXPECT_EQ(rig.w->txtAmpc->text(), "120.0");
        EXPECT_EQ(rig.w->hscAmp->value(), 1200);

        rig.Clear();
        rig.Enter(rig.w->txtCurc, "5");
        EXPECT_EQ(rig.Log(), s.current);

        rig.Clear();
        rig.w->txtAmpc->setText("20");
        rig.Enter(rig.w->txtOffset, "5");
        EXPECT_EQ(rig.Commands(), s.offset);

        rig.Clear();
        rig.w->optPhaseSelect[s.phaseMode == 1 ? 2 : 0]->setChecked(true);
        rig.Enter(rig.w->txtPhsc, "120");
        EXPECT_EQ(rig.Commands(), QStringList{s.phaseAngle});
    }
}

TEST(FrontPanelValues, StoredSettingsFollowWhatWasSent)
{
    PanelRig rig;
    rig.Phases(1, true, false, true);
    gOutputMode = ModeDc;
    rig.Enter(rig.w->txtAmpc, "120");
    EXPECT_FLOAT_EQ(gPhase[0].DcOffset, 120);
    EXPECT_FLOAT_EQ(gPhase[2].DcOffset, 120);
    EXPECT_FLOAT_EQ(gPhase[1].DcOffset, 0);
    EXPECT_FLOAT_EQ(gPhase[0].Voltage, 0);
    EXPECT_EQ(rig.w->lblAmp[2]->text(), "120.0");
    // Phase A is the reference: its angle is always 0.
    rig.w->optPhaseSelect[0]->setChecked(true);
    rig.Enter(rig.w->txtPhsc, "30");
    EXPECT_EQ(rig.w->txtPhsc->text(), "30.0");
    EXPECT_EQ(rig.w->hscPhase->value(), 300);
    EXPECT_EQ(rig.w->lblPhs[0]->text(), "0.0");
    EXPECT_FLOAT_EQ(gPhase[0].PhaseAngle, 0);
    EXPECT_EQ(rig.Commands().last(), "0 inst:coup none;:inst:nsel 1;:phas 0.0");
}

TEST(FrontPanelValues, AmplitudeIsLimitedToWhatThePhaseCanDeliver)
{
    PanelRig rig;
    rig.Phases(0, true, false, false);
    gVoltRange = RangeHigh;
    gMaxAcVolt[0] = 280;
    rig.Enter(rig.w->txtAmpc, "290");
    EXPECT_EQ(rig.Commands(), QStringList{"0 volt:ac 280.0"});
    EXPECT_EQ(rig.w->txtAmpc->text(), "280.0");
    EXPECT_EQ(rig.w->lblAmp[0]->text(), "280.0");
    EXPECT_FLOAT_EQ(gPhase[0].Voltage, 280);
}

TEST(FrontPanelValues, RefusedEntriesSendNothingShowTheMessageAndRestoreTheStoredValue)
{
    PanelRig rig;
    rig.Phases(0, true, false, false);
    gPhase[0].Voltage = 100;
    gPhase[0].CurrLimit = 4;
    gPhase[0].DcOffset = -3;
    gFreq = 50;
    struct Case {
        QLineEdit* box;
        QString text, restored;
    };
    const Case cases[] = {
        {rig.w->txtAmpc, "150.1", "100.0"}, {rig.w->txtAmpc, "abc", "100.0"}, {rig.w->txtCurc, "-1", "4.00"},
        {rig.w->txtCurc, "30.01", "4.00"},  {rig.w->txtFreq, "15.99", "50.00"}, {rig.w->txtFreq, "819.01", "50.00"},
        {rig.w->txtPhsc, "360.1", "0.0"},   {rig.w->txtPhsc, "-400", "0.0"},  {rig.w->txtOffset, "200.5", "-3.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ClearMsgBoxLog();
        rig.Clear();
        rig.Enter(c.box, c.text);
        EXPECT_TRUE(rig.Commands().isEmpty());
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, "User data entry out of range or invalid.\r\nNo change in settings made.");
        EXPECT_EQ(c.box->text(), c.restored);
    }
    // Entry-error messages off: the stored value returns silently.
    gDisplayEntryErrors = false;
    ClearMsgBoxLog();
    rig.Enter(rig.w->txtAmpc, "999");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(rig.w->txtAmpc->text(), "100.0");
    // Before the main window is shown, the frequency box refuses without a message.
    gDisplayEntryErrors = true;
    gMainShown = false;
    rig.Enter(rig.w->txtFreq, "5");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST(FrontPanelValues, BoundsAreInclusive)
{
    PanelRig rig;
    rig.Phases(0, true, false, false);
    rig.Enter(rig.w->txtAmpc, "150");
    rig.Enter(rig.w->txtFreq, "819");
    rig.Enter(rig.w->txtPhsc, "-360");
    EXPECT_EQ(rig.Commands(), (QStringList{"0 volt:ac 150.0", "0 freq 819.0", "0 PHAS 0.0"}));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST(FrontPanelValues, GermanLocaleEntrySendsAPoint)
{
    PanelRig rig;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    rig.Phases(0, true, false, false);
    rig.Enter(rig.w->txtAmpc, "120,5");
    EXPECT_EQ(rig.Commands(), QStringList{"0 volt:ac 120.5"});
    EXPECT_EQ(rig.w->txtAmpc->text(), "120,5");
    rig.Clear();
    rig.Enter(rig.w->txtFreq, "50");
    EXPECT_EQ(rig.Commands(), QStringList{"0 freq 50.00"});
    EXPECT_EQ(rig.w->txtFreq->text(), "50,00");
    QLocale::setDefault(QLocale::c());
}

TEST(FrontPanelValues, FrequencyMasksAndTheSlider)
{
    PanelRig rig;
    for (const char* f : {"50", "81.89", "81.9", "400"}) rig.Enter(rig.w->txtFreq, f);
    EXPECT_EQ(rig.Commands(), (QStringList{"0 freq 50.00", "0 freq 81.89", "0 freq 81.9", "0 freq 400.0"}));
    EXPECT_FLOAT_EQ(gFreq, 400);
    EXPECT_EQ(rig.w->hscFreq->value(), 40000);
    // Dragging only shows; releasing sends.
    rig.Clear();
    rig.w->hscFreq->setSliderDown(true);
    rig.w->hscFreq->setValue(6000);
    EXPECT_EQ(rig.w->txtFreq->text(), "60.00");
    EXPECT_TRUE(rig.Commands().isEmpty());
    rig.w->hscFreq->setSliderDown(false);
    EXPECT_EQ(rig.Commands(), QStringList{"0 FREQ 60.00"});
    EXPECT_FLOAT_EQ(gFreq, 60);
    // A position beyond the user limit is pulled back.
    rig.Clear();
    rig.w->hscFreq->setSliderDown(true);
    rig.w->hscFreq->setValue(90000);
    rig.w->hscFreq->setSliderDown(false);
    EXPECT_EQ(rig.w->hscFreq->value(), 81900);
    EXPECT_EQ(rig.Commands(), QStringList{"0 FREQ 819.0"});
}

TEST(FrontPanelValues, EventsDisabledUpdatesTheDisplayOnly)
{
    PanelRig rig;
    rig.Phases(1, true, true, false);
    rig.w->mEventsEnabled = false;
    rig.Enter(rig.w->txtAmpc, "100");
    rig.Enter(rig.w->txtCurc, "5");
    rig.Enter(rig.w->txtFreq, "55");
    rig.w->optPhaseSelect[1]->setChecked(true);
    rig.Enter(rig.w->txtPhsc, "200");
    EXPECT_TRUE(rig.Commands().isEmpty());
    EXPECT_EQ(rig.w->lblAmp[1]->text(), "100.0");
    EXPECT_EQ(rig.w->lblCur[1]->text(), "5.00");
    EXPECT_EQ(rig.w->lblPhs[1]->text(), "200.0");
    EXPECT_EQ(rig.w->hscAmp->value(), 1000);
    EXPECT_FLOAT_EQ(gPhase[1].Voltage, 0);
    EXPECT_FLOAT_EQ(gPhase[1].PhaseAngle, 0);
    EXPECT_FLOAT_EQ(gFreq, 60);
    // The separate decoupling of the offset goes out before the events test.
    rig.w->txtAmpc->setText("0");
    rig.Enter(rig.w->txtOffset, "5");
    EXPECT_EQ(rig.Commands(), QStringList{"0 inst:coup none"});
}

TEST(FrontPanelValues, AmplitudeSliderSendsOnGpibAndNothingOnLan)
{
    PanelRig rig;
    rig.Phases(0, true, false, false);
    rig.w->hscAmp->setSliderDown(true);
    rig.w->hscAmp->setValue(1100);
    EXPECT_EQ(rig.Commands(), QStringList{"0 volt:ac 110.0"});
    EXPECT_EQ(rig.w->txtAmpc->text(), "110.0");
    // Above 80 % of the range the slider reads the maximum current back.
    rig.Clear();
    rig.Source().SetValue("currMax", "12.5");
    rig.w->hscAmp->setValue(1300);
    EXPECT_TRUE(rig.Log().contains("0 curr? max"));
    EXPECT_EQ(rig.w->txtCurc->text(), "12.50");
    rig.w->hscAmp->setSliderDown(false);

    PanelRig lan(InterfaceLan);
    lan.Phases(0, true, false, false);
    lan.w->hscAmp->setSliderDown(true);
    lan.w->hscAmp->setValue(1100);
    EXPECT_TRUE(lan.Log().isEmpty());
}

TEST(FrontPanelValues, CurrentLimitIsClampedToAnyValidMaximumOfTheSource)
{
    PanelRig rig;
    rig.Phases(1, true, false, true);
    rig.Source().SetValue("currMax1", "10.0");
    rig.Source().SetValue("currMax3", "20.0");
    rig.Enter(rig.w->txtCurc, "12");
    EXPECT_EQ(rig.Commands(), (QStringList{"0 inst:coup none;:inst:nsel 1;:curr 10.00", "0 inst:nsel 3;:curr 12.00"}));
    EXPECT_FLOAT_EQ(gPhase[0].CurrLimit, 10);
    EXPECT_FLOAT_EQ(gPhase[2].CurrLimit, 12);
    EXPECT_EQ(rig.w->lblCur[0]->text(), "10.00");
    // An empty or unusable reply leaves the value as entered.
    rig.Clear();
    rig.Source().SetValue("currMax1", "<none>");
    rig.Source().SetValue("currMax3", "junk");
    rig.Enter(rig.w->txtCurc, "25");
    EXPECT_EQ(rig.Commands(), (QStringList{"0 inst:coup none;:inst:nsel 1;:curr 25.00", "0 inst:nsel 3;:curr 25.00"}));
}

TEST(FrontPanelValues, CurrentSliderSpansTheModelsMaximum)
{
    PanelRig rig;
    gImax = 16;
    rig.w->ShowCurrentLimits();
    EXPECT_EQ(rig.w->hscCur->minimum(), 0);
    EXPECT_EQ(rig.w->hscCur->maximum(), 1600);
    rig.Phases(0, true, false, false);
    // Dragging shows one decimal; releasing sends two.
    rig.w->hscCur->setSliderDown(true);
    rig.w->hscCur->setValue(1234);
    EXPECT_EQ(rig.w->txtCurc->text(), "12.3");
    EXPECT_TRUE(rig.Commands().isEmpty());
    rig.w->hscCur->setSliderDown(false);
    EXPECT_EQ(rig.Commands(), QStringList{"0 curr 12.34"});
}

TEST(FrontPanelValues, ShowCurrentLimitsLowersStoredLimitsToTheMaximum)
{
    PanelRig rig(InterfaceSimulation);
    gImax = 10;
    gPhase[1].CurrLimit = 12;
    gPhase[0].Voltage = 100;
    rig.w->txtCurc->setText("15");
    rig.w->ShowCurrentLimits();
    EXPECT_FLOAT_EQ(rig.w->mMaxCurrent, 10);
    EXPECT_FLOAT_EQ(gPhase[1].CurrLimit, 10);
    EXPECT_EQ(rig.w->lblCur[1]->text(), "10.00");
    EXPECT_EQ(rig.w->txtCurc->text(), "10.00");
}

TEST(FrontPanelValues, InSimulationRaisingTheVoltageLowersTheCurrentLimit)
{
    PanelRig rig(InterfaceSimulation);
    gImax = 10;
    rig.Phases(0, true, false, false);
    rig.w->txtCurc->setText("10.00");
    rig.Enter(rig.w->txtAmpc, "150");   // above the knee: 1200 VA / 150 V = 8 A
    EXPECT_EQ(rig.w->txtCurc->text(), "8.00");
    EXPECT_FLOAT_EQ(gPhase[0].CurrLimit, 8);
}

TEST(FrontPanelValues, HighVoltageReadsTheCurrentLimitBack)
{
    PanelRig rig;
    rig.Phases(1, true, true, false);
    rig.Source().SetValue("currReply", "9.5");
    rig.Enter(rig.w->txtAmpc, "120");   // exactly 80 %: no read-back
    EXPECT_FALSE(rig.Log().contains("0 curr?"));
    rig.Enter(rig.w->txtAmpc, "121");
    EXPECT_TRUE(rig.Log().contains("0 curr?"));
    EXPECT_EQ(rig.w->txtCurc->text(), "9.50");
    EXPECT_EQ(rig.w->lblCur[1]->text(), "9.50");
    // A read-back that is no number is no limit of 0: the box and the labels keep what they show.
    rig.Source().SetValue("currReply", "x");
    rig.Enter(rig.w->txtAmpc, "122");
    EXPECT_EQ(rig.w->txtCurc->text(), "9.50");
    EXPECT_EQ(rig.w->lblCur[1]->text(), "9.50");
}

TEST(FrontPanelValues, AnEmptyOutputCountReplyLeavesThePhaseModeAlone)
{
    PanelRig rig(InterfaceNiGpib, 0);   // a model whose output count can be switched
    rig.Source().SetValue("SYST:CONF:NOUT", "<none>");
    rig.Phases(0, true, false, false);
    rig.Enter(rig.w->txtAmpc, "100");
    EXPECT_EQ(rig.Log().first(), "0 syst:conf:nout?");
    EXPECT_EQ(gPhaseMode, PhaseSingle);
    EXPECT_EQ(rig.Commands(), QStringList{"0 volt:ac 100.0"});
    rig.Source().SetValue("SYST:CONF:NOUT", "THREE");
    rig.Clear();
    rig.Enter(rig.w->txtAmpc, "100");
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_EQ(rig.Commands(), QStringList{"0 inst:coup none;:inst:nsel 1;:volt:ac 100.0"});
    rig.Source().SetValue("SYST:CONF:NOUT", "ONE");
    rig.Enter(rig.w->txtAmpc, "100");
    EXPECT_EQ(gPhaseMode, PhaseSingle);
}

TEST(FrontPanelValues, OffsetLimitInAcDcAndOldFirmwareNumbers)
{
    PanelRig rig;
    rig.Phases(0, true, false, false);
    gOutputMode = ModeAcDc;
    gPhase[0].Voltage = 100;
    SetQuietly(rig.w->optMode[2]);
    rig.w->txtAmpc->setText("100");
    rig.Enter(rig.w->txtOffset, "80");   // 100 V rms with a 150 V maximum leaves 50 V
    EXPECT_EQ(rig.Commands(), (QStringList{"0 inst:coup none", "0 volt:offs 50.00"}));
    EXPECT_EQ(rig.w->txtOffset->text(), "50.0");
    EXPECT_EQ(rig.w->hscOffset->value(), 500);
    EXPECT_FLOAT_EQ(gPhase[0].DcOffset, 50);
    rig.Clear();
    gFirmwareRevNum = 1.1f;
    gPhase[0].Voltage = 0;
    rig.w->txtAmpc->setText("0");
    rig.Enter(rig.w->txtOffset, "-20");
    EXPECT_EQ(rig.Commands(), (QStringList{"0 inst:coup none", "0 volt:offs -2.000"}));
}

TEST(FrontPanelValues, ClampOffsetEntryRewritesTheAmplitudeBox)
{
    PanelRig rig;
    gVoltRange = RangeHigh;
    gOutputMode = ModeAcDc;
    SetQuietly(rig.w->optMode[2]);
    SetQuietly(rig.w->optRange[1]);
    rig.w->txtAmpc->setText("250");
    rig.w->txtOffset->setText("100");
    rig.w->ClampOffsetEntry();
    EXPECT_EQ(rig.w->txtAmpc->text(), "300.0");
    EXPECT_EQ(rig.w->txtOffset->text(), "0.0");
    EXPECT_TRUE(rig.Commands().isEmpty());
}

TEST(FrontPanelValues, OverloadModeAndDelay)
{
    PanelRig rig(InterfaceNiGpib, 17);
    rig.w->optProt[1]->setChecked(true);
    EXPECT_EQ(rig.Commands(), (QStringList{"0 curr:prot:stat on", "1 curr:prot:stat on", "2 curr:prot:stat on"}));
    EXPECT_EQ(gCurrProt, 1);
    EXPECT_EQ(rig.w->StatusText(1), "Ready");

    PanelRig one;
    one.Enter(one.w->txtCLDelay, "0");
    EXPECT_EQ(one.w->txtCLDelay->text(), "0.10");
    EXPECT_EQ(one.Commands(), QStringList{"0 curr:prot:del 0.10"});
    one.Clear();
    one.w->txtCLDelay->setText("4.99");
    one.w->spnCLDelay[0]->click();
    one.w->spnCLDelay[0]->click();
    EXPECT_EQ(one.w->txtCLDelay->text(), "5.00");
    EXPECT_EQ(one.Commands(), (QStringList{"0 CURR:PROT:DEL 5.00", "0 CURR:PROT:DEL 5.00"}));
    EXPECT_FLOAT_EQ(gCurrProtDelay, 5);
}

TEST(FrontPanelValues, AFailedStepIsRetriedOnceAfter200msThenReported)
{
    PanelRig rig;
    rig.Phases(0, true, false, false);
    int failures = 1;
    SetPanelFaultInjector([&](const char* source) {
        if (QByteArray(source) == "SendVoltage" && failures > 0) {
            --failures;
            throw PanelError("SendVoltage", "Device I/O error");
        }
    });
    gRetryOnce = true;
    const qint64 t0 = Clock::NowMs();
    rig.w->SendVoltage(100);
    EXPECT_GE(Clock::NowMs() - t0, 190);
    EXPECT_EQ(rig.Commands(), QStringList{"0 volt:ac 100.0"});

    // Not armed: reported in the status bar, nothing sent.
    rig.Clear();
    failures = 1;
    gRetryOnce = false;
    rig.w->SendVoltage(100);
    EXPECT_TRUE(rig.Commands().isEmpty());
    EXPECT_EQ(rig.w->StatusText(1), "Device I/O error");
    SetPanelFaultInjector({});
}
