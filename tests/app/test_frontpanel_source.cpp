// Output impedance, accessory, ALC, lock, registers, sense and reference, Applications menu and the whole
// window configuration, against the fake source.
#include "panelrig.h"

#include "common/qtprinters.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "link/steadystate.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Without(const QStringList& lines, const QString& part)
{
    QStringList out;
    for (const QString& l : lines)
        if (!l.contains(part)) out << l;
    return out;
}

} // namespace

// ---- Output impedance --------------------------------------------------------------------------------------

TEST(FrontPanelImpedance, SwitchingOnStartsFromTheZeroCalibration)
{
    PanelRig rig;
    gModelName = "KQ45-1";
    gFirmwareRev = "4.40";
    gImpRealMin = 0;
    gImpRealMax = 1000;
    gImpReacMin = 0;
    gImpReacMax = 1000;
    rig.Phases(0, true, false, false);
    rig.Source().Register("CAL:IMP:REAL:ZERO?", [](FakeSource& s, const ScpiCommand&) { s.Reply(QStringLiteral("17")); });
    rig.Source().Register("CAL:IMP:REAC:ZERO?", [](FakeSource& s, const ScpiCommand&) { s.Reply(QStringLiteral("230")); });
    rig.w->chkImpedance->setChecked(true);
    EXPECT_EQ(rig.Log(), (QStringList{"0 volt:alc off", "0 CAL:IMP:REAL:ZERO?", "0 cal:imp:reac:zero?",
                                      "0 outp:imp:stat on", "0 INST:COUP NONE", "0 outp:imp:real 17",
                                      "0 INST:COUP NONE", "0 outp:imp:reac 230"}));
    EXPECT_EQ(rig.w->txtResistive->text(), "0.017");
    EXPECT_EQ(rig.w->txtInductive->text(), "0.230");
    for (const auto& p : gPhase) {
        EXPECT_FLOAT_EQ(p.ImpReal, 17);
        EXPECT_FLOAT_EQ(p.ImpReac, 230);
        EXPECT_EQ(p.ImpOn, 1);
    }
    EXPECT_FALSE(rig.w->optMode[1]->isEnabled());
    EXPECT_FALSE(rig.w->optMode[2]->isEnabled());

    // Ticking ALC takes the impedance out of use again.
    rig.Clear();
    rig.w->chkALC->setChecked(true);
    EXPECT_FALSE(rig.w->chkImpedance->isChecked());
    EXPECT_FALSE(rig.w->cmdFlickZ->isEnabled());
    const QStringList commands = rig.Commands();
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(commands.first(), "0 outp:imp:stat off");
    EXPECT_TRUE(commands.contains("0 volt:alc reg"));   // new syntax with "Trip" unticked
}

TEST(FrontPanelImpedance, OnlyInAcMode)
{
    PanelRig rig;
    SetQuietly(rig.w->optMode[1]);
    rig.w->chkImpedance->setChecked(true);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              "Output Impedance option enables only for AC Mode, please switch over from DC/AC+DC Mode to AC Mode");
    EXPECT_FALSE(rig.w->chkImpedance->isChecked());
    EXPECT_EQ(rig.Commands(), QStringList{"0 outp:imp:stat off"});
}

TEST(FrontPanelImpedance, TheSettingsDisplayOnlySetsTheControls)
{
    PanelRig rig;
    gModelName = "KQ45-1";
    gFirmwareRev = "4.40";
    gPhase[0].ImpOn = 1;
    gPhase[0].ImpReal = 40;
    rig.w->mEventsEnabled = false;
    rig.w->ShowSettings();
    EXPECT_TRUE(rig.w->chkImpedance->isChecked());
    EXPECT_TRUE(rig.Log().isEmpty()) << rig.Log().join(" | ").toStdString();
    EXPECT_FLOAT_EQ(gPhase[0].ImpReal, 40);
    EXPECT_FALSE(rig.w->optMode[1]->isEnabled());
    EXPECT_TRUE(rig.w->cmdFlickZ->isEnabled());
}

TEST(FrontPanelImpedance, EntriesSpinsAndTheFlickerReference)
{
    PanelRig rig;
    gImpRealMin = 0;
    gImpRealMax = 500;
    gImpReacMin = 0;
    gImpReacMax = 1000;
    rig.Phases(1, true, false, true);
    rig.w->txtInductive->setEnabled(true);
    rig.Enter(rig.w->txtResistive, "0.1");
    EXPECT_EQ(rig.Commands(), (QStringList{"0 INST:COUP NONE", "0 inst:nsel 1;:outp:imp:real 100",
                                           "0 inst:nsel 3;:outp:imp:real 100"}));
    EXPECT_FLOAT_EQ(gPhase[1].ImpReal, 100);
    rig.Clear();
    rig.Enter(rig.w->txtResistive, "9");   // bounded to the maximum, no message
    EXPECT_EQ(rig.w->txtResistive->text(), "0.500");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    rig.Clear();
    rig.w->spnResistive[0]->click();
    EXPECT_EQ(rig.w->txtResistive->text(), "0.500");
    rig.w->spnResistive[1]->click();
    EXPECT_EQ(rig.w->txtResistive->text(), "0.490");
    rig.Clear();
    rig.Phases(1, true, false, false);
    rig.w->cmdFlickZ->click();
    EXPECT_EQ(rig.Commands(), (QStringList{"0 INST:COUP NONE", "0 inst:nsel 1;:outp:imp:real 240", "0 INST:COUP NONE",
                                           "0 inst:nsel 1;:outp:imp:reac 477"}));
    EXPECT_TRUE(rig.w->cmdFlickZ->styleSheet().contains("#ff0000"));
}

TEST(FrontPanelImpedance, TheAccessory)
{
    PanelRig rig;
    rig.w->optZnet[1]->setChecked(true);
    const QStringList log = rig.Log();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], "0 outp:znet eng");
    EXPECT_EQ(log[1], "0 *esr?");
    EXPECT_EQ(gZnetEngaged, 1);
    EXPECT_EQ(rig.w->hscAmp->value(), 0);
    rig.Clear();
    rig.w->mEventsEnabled = false;
    rig.w->optZnet[0]->setChecked(true);
    EXPECT_TRUE(rig.Log().isEmpty());
    EXPECT_EQ(gZnetEngaged, 0);
}

TEST(FrontPanelImpedance, TheAccessoryButtonsProgramZeroVoltsOnEveryInterface)
{
    for (int interfaceType : {InterfaceNiGpib, InterfaceRs232, InterfaceLan}) {
        PanelRig rig(interfaceType);
        rig.Phases(0, true, false, false);
        SCOPED_TRACE(interfaceType);
        rig.w->hscAmp->setValue(0);   // already at 0: a slider change alone would send nothing
        rig.Clear();
        rig.w->optZnet[1]->setChecked(true);
        ASSERT_TRUE(rig.Source().WaitForLines(3, 3000));
        QTest::qWait(50);
        bool zero = false;
        for (const QString& c : rig.Commands()) zero |= c.contains(QLatin1String("volt")) && c.contains(QLatin1String(" 0.0"));
        EXPECT_TRUE(zero) << rig.Log().join(" | ").toStdString();
        EXPECT_EQ(rig.w->txtAmpc->text(), QStringLiteral("0.0"));
    }
}

// ---- ALC, sense, reference ---------------------------------------------------------------------------------

TEST(FrontPanelAlc, StatesBySyntax)
{
    PanelRig old;
    gFirmwareRevNum = 3.5f;
    old.w->chkALC->setChecked(true);
    EXPECT_EQ(old.Commands().first(), "0 outp:imp:stat off");
    EXPECT_TRUE(old.Commands().contains("0 volt:alc on"));
    EXPECT_FALSE(old.w->chkALCTrip->isEnabled());
    EXPECT_EQ(gAlcState, AlcOn);
    old.Clear();
    old.w->chkALC->setChecked(false);
    EXPECT_EQ(Without(old.Commands(), "imp"), QStringList{"0 volt:alc off"});
    EXPECT_EQ(gAlcState, AlcOff);

    PanelRig fresh;
    fresh.w->chkALC->setChecked(true);   // new syntax, trip unticked: regulate
    EXPECT_TRUE(fresh.Commands().contains("0 volt:alc reg"));
    EXPECT_EQ(gAlcState, AlcRegulate);
    fresh.Clear();
    fresh.w->chkALCTrip->setChecked(true);
    EXPECT_EQ(fresh.Commands(), QStringList{"0 volt:alc on"});
    EXPECT_EQ(gAlcState, AlcOn);
    // Events disabled: the state only.
    fresh.Clear();
    fresh.w->mEventsEnabled = false;
    fresh.w->chkALC->setChecked(false);
    EXPECT_TRUE(fresh.Log().isEmpty());
    EXPECT_EQ(gAlcState, AlcOff);
}

TEST(FrontPanelSense, SenseLinesAndTheVoltageReference)
{
    PanelRig rig;
    rig.w->fraSense->setHidden(false);
    rig.w->optSense[1]->setChecked(true);
    EXPECT_EQ(rig.Log(), (QStringList{"0 volt:sens ext", "0 *esr?"}));
    EXPECT_EQ(rig.w->StatusText(1), "Ready");
    EXPECT_EQ(gSenseExt, 1);
    EXPECT_TRUE(rig.w->fraSense->isEnabled());

    rig.Clear();
    gAlcState = AlcOn;
    SetQuietly(rig.w->chkALC);
    rig.w->chkVoltRef[1]->setChecked(true);
    EXPECT_EQ(rig.Commands(), (QStringList{"0 VOLT:ALC OFF", "0 VOLT:REF EXT"}));
    EXPECT_EQ(gAlcState, AlcOff);
    EXPECT_FALSE(rig.w->chkALC->isChecked());
    rig.Clear();
    rig.w->chkVoltRef[0]->setChecked(true);
    EXPECT_EQ(rig.Commands(), QStringList{"0 VOLT:REF INT"});

    PanelRig multi(InterfaceNiGpib, 17);
    multi.w->optSense[1]->setChecked(true);
    EXPECT_EQ(multi.Commands(), (QStringList{"0 volt:sens ext", "1 volt:sens ext", "2 volt:sens ext"}));
}

// ---- Front-panel lock --------------------------------------------------------------------------------------

TEST(FrontPanelLock, OverSerialAndLan)
{
    for (int iface : {int(InterfaceRs232), int(InterfaceLan)}) {
        SCOPED_TRACE(iface);
        PanelRig rig(iface);
        rig.w->chkFront->setChecked(false);
        ASSERT_TRUE(rig.Source().WaitForLines(1));
        EXPECT_EQ(rig.Log().value(0), "0 syst:loc");
        rig.Clear();
        gPhase[0].Voltage = 0;
        rig.Source().SetPhaseValue("VOLT", "42");
        rig.w->chkFront->setChecked(true);
        ASSERT_TRUE(rig.Source().WaitForLines(1));
        EXPECT_EQ(rig.Log().value(0), "0 syst:rem");
        EXPECT_GT(rig.Log().size(), 3);   // the settings are read back
        EXPECT_FLOAT_EQ(gPhase[0].Voltage, 42);
        EXPECT_EQ(rig.w->txtAmpc->text(), "42.0");
        EXPECT_TRUE(rig.w->mEventsEnabled);
    }
}

// The exchange's own tick while a step holds the exchange goes out with the queue behind that step; its
// read-back waits until the commands queued after the lock have gone out too, and then reads what the source
// holds. The operator's tick while a step is in progress is refused whole, as every panel action is: nothing
// written, the box as it was.
TEST(FrontPanelLock, QueuedLockReadsBackAfterWhatWasQueuedBehindIt)
{
    PanelRig rig(InterfaceLan);
    rig.w->chkFront->setChecked(false);
    ASSERT_TRUE(rig.Source().WaitForLines(1));
    rig.Clear();
    gPhase[0].Voltage = 0;
    rig.Source().SetPhaseValue("VOLT", "42");
    {
        const ExchangeHold step;
        ClearMsgBoxLog();
        rig.w->chkFront->setChecked(true);
        EXPECT_FALSE(rig.w->chkFront->isChecked());
        EXPECT_EQ(QueuedCommandCount(), 0);
        EXPECT_EQ(rig.w->StatusText(1), QStringLiteral("Ticking \"Front Panel Lock\" was not carried out."));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("The exchange with the source is in use")))
            << qPrintable(MsgBoxLog()[0].prompt);
        EXPECT_TRUE(MsgBoxLog()[0].noWait);
        ClearMsgBoxLog();
        rig.w->TickFrontPanelLock();
        SendCommandNoCheck(0, QStringLiteral("outp 0"));
        EXPECT_EQ(QueuedCommandCount(), 2);
    }
    EXPECT_FALSE(ExchangeInUse());
    ASSERT_TRUE(rig.Source().WaitForLines(2));
    EXPECT_EQ(rig.Log().mid(0, 2), (QStringList{"0 syst:rem", "0 outp 0"}));
    ASSERT_TRUE(WaitUntil([&] { return gPhase[0].Voltage == 42; }, 3000.0 * Clock::Speed())) << qPrintable(rig.Log().join("|"));
    EXPECT_EQ(rig.w->txtAmpc->text(), "42.0");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST(FrontPanelLock, OverBothGpibLayers)
{
    PanelRig ni(InterfaceNiGpib, 17);
    ni.link.Gpib().ClearCalls();
    ni.w->chkFront->setChecked(false);
    ni.w->chkFront->setChecked(true);
    QStringList calls;
    for (const FakeGpibCall& c : ni.link.Gpib().Calls())
        if (c.name != "Receive" && !(c.name == "Send" && !c.data.startsWith("ABORT")) && c.name != "ibtmo")
            calls << QStringLiteral("%1 %2 %3").arg(c.name).arg(c.address).arg(QString::fromLatin1(c.data));
    ASSERT_GE(calls.size(), 5);
    EXPECT_EQ(calls.mid(0, 5), (QStringList{"EnableLocal -1 ", "EnableRemote -1 ", "Send 1 ABORT ", "Send 2 ABORT",
                                            "Send 3 ABORT"}));

    PanelRig sicl(InterfaceSiclGpib);
    sicl.link.Gpib().ClearCalls();
    sicl.w->chkFront->setChecked(false);
    sicl.w->chkFront->setChecked(true);
    QStringList names;
    for (const FakeGpibCall& c : sicl.link.Gpib().Calls())
        if (c.name == "ilocal" || c.name == "iremote" || (c.name == "iwrite" && c.data == "abort\n")) names << c.name;
    EXPECT_EQ(names, (QStringList{"ilocal", "iremote", "iwrite"}));
}

TEST(FrontPanelLock, InSimulationTheLockSaysSoAndKeepsTheEventsFlag)
{
    PanelRig rig(InterfaceSimulation);
    rig.w->mEventsEnabled = false;
    rig.w->chkFront->setChecked(true);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "No interface available to Lock or Unlock Front panel!");
    EXPECT_FALSE(rig.w->mEventsEnabled);
}

// ---- Configuration check and registers ---------------------------------------------------------------------

TEST(FrontPanelRegisters, ValidateSaveAndRecall)
{
    PanelRig rig;
    rig.Source().SetValue("sysver", "");
    rig.w->cmdClearSystFault->click();   // no answer: nothing to confirm
    EXPECT_TRUE(rig.Commands().isEmpty());
    rig.Source().SetValue("sysver", "1999.0");
    rig.w->cmdClearSystFault->click();
    EXPECT_EQ(rig.Commands(), QStringList{"0 SYST:VER \"1999.0\""});

    gNvmMaxRegister = 7;
    rig.w->ShowNvmRegister();
    EXPECT_EQ(rig.w->cmbNvm->count(), 8);
    rig.w->cmbNvm->setCurrentIndex(3);
    gPhase[0].CurrLimit = 5;
    rig.Clear();
    rig.w->cmdSave->click();
    EXPECT_EQ(rig.Log().mid(0, 2), (QStringList{"0 *sav 3", "0 *esr?"}));

    // An empty register: the source's error and the hint, nothing read back.
    rig.w->cmbNvm->setCurrentIndex(5);
    rig.Clear();
    ClearMsgBoxLog();
    rig.w->cmdRecall->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains("Settings conflict"));
    EXPECT_TRUE(MsgBoxLog()[0].prompt.endsWith(" Register may be empty."));
    for (const QString& l : rig.Log()) EXPECT_FALSE(l.contains("volt?") || l.contains("freq?")) << l.toStdString();
    EXPECT_TRUE(rig.w->cmdRecall->isEnabled());

    // A zero current limit asks first; No sends nothing.
    gPhase[0].CurrLimit = 0;
    SetMsgBoxResponder([](const MsgBoxRequest&) {
        MsgBoxAnswer no;
        no.button = vbNo;
        return no;
    });
    rig.Clear();
    rig.w->cmdSave->click();
    EXPECT_TRUE(rig.Log().isEmpty());
    SetMsgBoxResponder({});
    gNvmMaxRegister = 7;
    rig.w->cmbNvm->setCurrentIndex(7);
    rig.w->ShowNvmRegister();
    EXPECT_EQ(rig.w->cmbNvm->currentIndex(), 7);
}

// ---- Applications menu -------------------------------------------------------------------------------------

TEST(FrontPanelApplications, MenusAndButtonsByOption)
{
    PanelRig rig(InterfaceSimulation);
    QMap<QString, QAction*> menu;
    for (const char* n : {"mnuApps", "mnuAIEC11", "mnuAIEC13", "mnuAIEC17", "mnuAIEC27", "mnuAIEC29", "mnuABar1", "mnuAMIL",
                          "mnuARTCA", "mnuAABD", "mnuAABDTables", "mnuAABDA350Tables", "mnuAABDTransients", "mnuAABDBar1",
                          "mnuAAirbusAMDTables", "mnuAABD_AMDRipple", "mnuABoeing", "mnuSInterharmonics", "mnuSModulation",
                          "mnuMWattHour", "mnuMBar2"}) {
        QAction* a = rig.w->findChild<QAction*>(n);
        ASSERT_TRUE(a) << n;
        menu[n] = a;
    }
    const auto buttons = rig.w->Toolbar1->actions();
    gSeries = "KQ";
    gOption[OptAmd] = 1;
    rig.w->SetApplicationMenus();
    EXPECT_TRUE(menu["mnuAABD"]->isVisible());
    EXPECT_TRUE(menu["mnuAAirbusAMDTables"]->isVisible());
    EXPECT_FALSE(menu["mnuAABDTransients"]->isVisible());
    EXPECT_FALSE(menu["mnuAABDBar1"]->isVisible());
    EXPECT_TRUE(buttons[32]->isVisible());    // position 33
    EXPECT_FALSE(buttons[30]->isVisible());   // position 31
    EXPECT_TRUE(menu["mnuABar1"]->isVisible());
    gOption[OptA350] = 1;
    rig.w->SetApplicationMenus();
    EXPECT_TRUE(menu["mnuAABDBar1"]->isVisible());

    gOption = {};
    gOption[Opt413] = 1;
    gFirmwareRevNum = 4.3f;   // new syntax below 4.4
    rig.w->SetApplicationMenus();
    EXPECT_TRUE(menu["mnuAIEC13"]->isVisible());
    EXPECT_FALSE(menu["mnuSInterharmonics"]->isVisible());
    gFirmwareRevNum = 4.4f;
    rig.w->SetApplicationMenus();
    EXPECT_TRUE(menu["mnuSInterharmonics"]->isVisible());

    gOption = {};
    gOption[OptWhm] = 1;
    rig.w->SetApplicationMenus();
    EXPECT_TRUE(menu["mnuMWattHour"]->isVisible());
    EXPECT_FALSE(menu["mnuAIEC11"]->isVisible());
    EXPECT_FALSE(menu["mnuAIEC17"]->isVisible());
    EXPECT_TRUE(buttons[23]->isVisible());   // position 24 stays

    gSeries = "HVT";
    rig.w->SetApplicationMenus();
    EXPECT_FALSE(menu["mnuApps"]->isVisible());
    EXPECT_FALSE(menu["mnuSModulation"]->isVisible());
    EXPECT_FALSE(menu["mnuMWattHour"]->isVisible());
    for (int pos : {23, 25, 26, 27}) EXPECT_FALSE(buttons[pos - 1]->isVisible()) << pos;
}

TEST(FrontPanelApplications, RegenerativeEntries)
{
    PanelRig rig(InterfaceSimulation);
    QAction* reg = rig.w->findChild<QAction*>("mnuRegControl");
    QAction* ac = rig.w->findChild<QAction*>("mnuACRegControl");
    ASSERT_TRUE(reg && ac);
    rig.w->SetReGenMenuItems("Ver 1.2", true);
    EXPECT_FALSE(reg->isVisible());
    EXPECT_TRUE(ac->isEnabled());
    rig.w->SetReGenMenuItems("VER 1.2", false);
    EXPECT_TRUE(reg->isVisible());
    EXPECT_FALSE(ac->isEnabled());
    rig.w->SetReGenMenuItems("1.2", true);
    EXPECT_FALSE(ac->isEnabled());
}

// ---- The whole window --------------------------------------------------------------------------------------

TEST(FrontPanelWindow, UpdateMainWindowByModel)
{
    struct Row {
        int model;
        QString name, series;
        bool threePhase;
        QString phaseCaption;
        bool bVisible, bEnabled, cEnabled;
    };
    const Row rows[] = {
        {5, "KQ45-3", "KQ", true, "3Phs", true, true, true},
        {5, "KQ45-3", "KQ", false, "3Phs", false, false, false},
        {3, "KQ30-2Ze", "KQ", true, "2Phs", true, false, true},
        {21, "ZT30-3", "ZT", true, "3Phs", true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        PanelRig rig(InterfaceSimulation, r.model);
        gModelName = r.name;
        gIdnModel = r.name;
        gSeries = r.series;
        gSerialNumber = "12345";
        gFirmwareRev = "4.40";
        gModelPhaseAngle = r.name.contains("-2") ? 180 : 120;
        gPhaseMode = r.threePhase ? PhaseThree : PhaseSingle;
        gOption[OptMode] = 1;
        SetQuietly(rig.w->optPhase[r.threePhase ? 1 : 0]);
        rig.w->mEventsEnabled = false;
        rig.w->UpdateMainWindow();
        rig.w->mEventsEnabled = true;
        EXPECT_EQ(gAppTitle, r.series + " GUI");
        EXPECT_EQ(rig.w->windowTitle(), r.series + " GUI - " + r.name + " S/N: 12345 [FW rev = 4.40]");
        EXPECT_EQ(rig.w->optPhase[1]->text(), r.phaseCaption);
        EXPECT_EQ(!rig.w->lblAmp[1]->isHidden(), r.bVisible);
        EXPECT_EQ(rig.w->lblAmp[1]->isEnabled(), r.bEnabled);
        EXPECT_EQ(rig.w->chkPh[1]->isEnabled(), r.bEnabled);
        EXPECT_EQ(rig.w->lblAmp[2]->isEnabled(), r.cEnabled);
        EXPECT_FALSE(rig.w->mUpdatingWindow);
    }
}

TEST(FrontPanelWindow, UpdateMainWindowSendsNoOutputCommandWhileEventsAreDisabled)
{
    PanelRig rig(InterfaceNiGpib, 5);
    gModelName = "KQ45-3";
    gIdnModel = "KQ45-3";
    gSeries = "KQ";
    gOption[OptAdv] = 1;
    gPhaseMode = PhaseThree;
    gOutputMode = ModeAcDc;
    gVoltRange = RangeHigh;
    gCurrProt = 1;
    gAlcState = AlcOff;
    gAllowMode = {1, 1, 1};
    // The source agrees with the program's state, as after the start-up read-back.
    rig.Source().SetValue("mode", "ACDC");
    rig.Source().SetValue("rang", "300");
    rig.Source().SetValue("CURR:PROT:STAT", "1");
    rig.Source().SetValue("alc", "OFF");
    rig.Source().SetValue("SYST:CONF:NOUT", "THREE");
    rig.w->mEventsEnabled = false;
    rig.w->UpdateMainWindow();
    rig.w->mEventsEnabled = true;
    for (const QString& c : rig.Commands()) {
        for (const char* output : {"volt", "curr", "phas", "freq", "outp", "sour:mode", "rang", "func", "nout"})
            EXPECT_FALSE(c.contains(output, Qt::CaseInsensitive)) << c.toStdString();
    }
    EXPECT_EQ(gOutputMode, ModeAcDc);
    EXPECT_TRUE(rig.w->optMode[gOutputMode]->isChecked());
    EXPECT_TRUE(rig.w->optRange[gVoltRange]->isChecked());
    EXPECT_TRUE(rig.w->optProt[gCurrProt]->isChecked());
}

// After start-up the current-limit boxes show the limit the source has, even where the model's computed
// maximum for the range is lower (11 A in the high range: 5.5 A); nothing is sent to change it.
TEST(FrontPanelWindow, CurrentLimitsShowWhatTheSourceHasAfterStartUp)
{
    PanelRig rig(InterfaceLan, 1);
    gModelName = "KQ11";
    gIdnModel = "KQ11";
    gSeries = "KQ";
    gImax = 11;
    gPhaseMode = PhaseSingle;
    gOutputMode = ModeAc;
    gVoltRange = RangeHigh;
    FakeSource& s = rig.Source();
    s.SetValue("rang", "300");
    s.SelectPhase(1);
    s.SetPhaseValue("VOLT", "120");
    s.SetPhaseValue("CURR", "10");
    ReadSteadyState(gModelIndex);
    ASSERT_FLOAT_EQ(gPhase[0].CurrLimit, 10.0f);
    rig.Clear();
    rig.w->mEventsEnabled = false;
    rig.w->mUpdatingWindow = false;
    rig.w->UpdateMainWindow();
    rig.w->mEventsEnabled = true;
    EXPECT_EQ(rig.w->txtCurc->text(), "10.00");
    EXPECT_EQ(rig.w->lblCur[0]->text(), "10.00");
    EXPECT_FLOAT_EQ(gPhase[0].CurrLimit, 10.0f);
    for (const QString& c : rig.Commands()) EXPECT_FALSE(c.contains("curr", Qt::CaseInsensitive)) << c.toStdString();
}

TEST(FrontPanelWindow, StartedAgainstTheFakeSourceTheWindowShowsItsSettings)
{
    PanelRig rig(InterfaceNiGpib, 5);
    gModelName = "KQ45-3";
    gIdnModel = "KQ45-3";
    gSeries = "KQ";
    gSerialNumber = "A1234";
    gFirmwareRev = "4.40";
    gOption[OptAdv] = 1;
    gOption[OptMode] = 1;
    gAllowMode = {1, 1, 1};
    gNvmMaxRegister = 15;
    FakeSource& s = rig.Source();
    s.SetValue("freq", "50");
    s.SetValue("SYST:CONF:NOUT", "THREE");
    s.SetValue("outp", "1");
    s.SetValue("CURR:PROT:STAT", "1");
    s.SetCoupled(false);
    for (int p = 1; p <= 3; ++p) {
        s.SelectPhase(p);
        s.SetPhaseValue("VOLT", QString::number(110 + p));
        s.SetPhaseValue("CURR", "8.5");
        s.SetPhaseValue("PHAS", QString::number((p - 1) * 120));
    }
    // What the start-up core does once the source is identified (the window already shows three phases).
    SetQuietly(rig.w->optPhase[1]);
    ReadSteadyState(gModelIndex);
    rig.w->mEventsEnabled = false;
    rig.w->mUpdatingWindow = false;
    rig.w->UpdateMainWindow();
    rig.w->mEventsEnabled = true;
    EXPECT_EQ(rig.w->txtFreq->text(), "50.00");
    EXPECT_EQ(rig.w->txtAmpc->text(), "111.0");
    EXPECT_EQ(rig.w->lblAmp[1]->text(), "112.0");
    EXPECT_EQ(rig.w->lblAmp[2]->text(), "113.0");
    EXPECT_EQ(rig.w->lblCur[1]->text(), "8.50");
    EXPECT_EQ(rig.w->lblPhs[1]->text(), "120.0");
    EXPECT_TRUE(rig.w->optPhase[1]->isChecked());
    EXPECT_TRUE(rig.w->optRelay[1]->isChecked());
    EXPECT_TRUE(rig.w->optProt[1]->isChecked());
    EXPECT_EQ(rig.w->cmbNvm->count(), 16);
    EXPECT_EQ(rig.w->windowTitle(), "KQ GUI - KQ45-3 S/N: A1234 [FW rev = 4.40]");
    // A picture of the front panel for a person to look at (KQZT_PANEL_SHOT=<file.png>).
    if (const QByteArray shot = qgetenv("KQZT_PANEL_SHOT"); !shot.isEmpty()) {
        rig.w->show();
        rig.w->grab().save(QString::fromLocal8Bit(shot));
    }
}
