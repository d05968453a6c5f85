// Relay, phase mode, output mode and range, waveforms, settings display and model features of the main
// window, against the fake source.
#include "panelrig.h"

#include "shell/forms.h"
#include "app/frontpanel_modes.h"
#include "common/qtprinters.h"
#include "core/globals.h"
#include "common/timescale.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

qint64 TimeOf(const FakeSource& s, const QString& line, int nth = 0)
{
    for (const FakeLogEntry& e : s.Log())
        if (e.text() == line && nth-- == 0) return e.timeMs;
    return -1;
}

} // namespace

// ---- Relay -------------------------------------------------------------------------------------------------

namespace {
// The operator's click on a control.
void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
} // namespace

TEST(FrontPanelRelay, OpenAndCloseAreVerified)
{
    PanelRig rig;
    rig.Source().SetValue("OUTP", "1");
    SetQuietly(rig.w->optRelay[1]);
    Click(rig.w->optRelay[0]);
    EXPECT_EQ(rig.Log(), (QStringList{"0 abort;:outp off", "0 outp?", "0 *esr?"}));
    EXPECT_EQ(rig.w->StatusText(1), "Ready");
    EXPECT_EQ(rig.w->StatusText(4), "Output Off");
    EXPECT_TRUE(rig.w->fraRange->isEnabled());
    EXPECT_EQ(gOutputOn, 0);

    // The application's font changed since the panel was made (another font chosen for the program): the
    // panel keeps its own.
    const QFont appFont = QApplication::font();
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{appFont};
    QFont larger = appFont;
    larger.setPointSizeF(appFont.pointSizeF() + 4);
    QApplication::setFont(larger);
    rig.Clear();
    Click(rig.w->optRelay[1]);
    EXPECT_EQ(rig.Log(), (QStringList{"0 abort;:outp on", "0 outp?", "0 inst:coup all", "0 *esr?"}));
    const FakeSource& s = rig.Source();
    EXPECT_GE(TimeOf(s, "outp?") - TimeOf(s, "abort;:outp on"), 390);
    EXPECT_GE(TimeOf(s, "inst:coup all") - TimeOf(s, "outp?"), 590);
    EXPECT_EQ(rig.w->StatusText(4), "Output On");
    EXPECT_FALSE(rig.w->fraRange->isEnabled());
    EXPECT_EQ(rig.w->optRelay[1]->palette().color(QPalette::WindowText), QColor(0xff, 0, 0));
    // The captions coloured, and their colour taken off again, keep the panel's font.
    const auto panelFont = [&rig] {
        for (QWidget* b : {static_cast<QWidget*>(rig.w->optRelay[1]), static_cast<QWidget*>(rig.w->optRange[0]),
                           static_cast<QWidget*>(rig.w->optRange[1])})
            EXPECT_EQ(b->fontInfo().pointSizeF(), rig.w->fraRelay->fontInfo().pointSizeF()) << qPrintable(b->objectName());
    };
    panelFont();
    if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
        SaveWindowImage(rig.w.get(), QDir(RenderingFolder()).filePath(QStringLiteral("frmMain_relayclosed.png")));
    EXPECT_TRUE(MsgBoxLog().isEmpty());

    // A click on the selected "Closed" changes nothing and sends nothing; one on the selected "Open" is the
    // operator's power-off all the same, also where the panel shows it wrongly (the relay closed at the source).
    rig.Clear();
    Click(rig.w->optRelay[1]);
    EXPECT_TRUE(rig.Log().isEmpty()) << rig.Log().join(" | ").toStdString();
    SetQuietly(rig.w->optRelay[0]);
    gOutputOn = 0;
    rig.Source().SetValue("OUTP", "1");
    Click(rig.w->optRelay[0]);
    EXPECT_EQ(rig.Log(), (QStringList{"0 abort;:outp off", "0 outp?", "0 *esr?"}));
    EXPECT_EQ(rig.Source().Value("OUTP"), "0");
    EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
    panelFont();
}

TEST(FrontPanelRelay, ARelayThatDoesNotFollowIsRetriedThenWarnedAndShownAsTheSourceSaysIt)
{
    PanelRig rig;
    rig.Source().SetValue("relayStuck", "1");   // stays open
    Click(rig.w->optRelay[1]);
    EXPECT_EQ(rig.Log(), (QStringList{"0 abort;:outp on", "0 outp?", "0 abort;:outp on", "0 outp?", "0 inst:coup all",
                                      "0 *esr?"}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "WARNING: Relay close bus operation failed.\r\nOutput relay may still be open.");
    // The source said "0": the window shows the relay open and lets the range be changed.
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
    EXPECT_EQ(rig.w->StatusText(4), "Output Off");
    EXPECT_TRUE(rig.w->fraRange->isEnabled());
    EXPECT_TRUE(rig.w->mEventsEnabled);
    EXPECT_TRUE(rig.w->fraRelay->isEnabled());

    // Opening a relay that stays closed: the window keeps it closed.
    PanelRig stuck;
    stuck.Source().SetValue("OUTP", "1");
    stuck.Source().SetValue("relayStuck", "1");
    SetQuietly(stuck.w->optRelay[1]);
    ClearMsgBoxLog();
    Click(stuck.w->optRelay[0]);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "WARNING: Relay open bus operation failed.\r\nOutput relay may still be closed.");
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(stuck.w->StatusText(4), "Output On");
    EXPECT_FALSE(stuck.w->fraRange->isEnabled());
}

TEST(FrontPanelRelay, FurtherUnitsAndEventsDisabled)
{
    PanelRig rig(InterfaceNiGpib, 18);
    Click(rig.w->optRelay[1]);
    EXPECT_EQ(rig.Commands(), (QStringList{"0 abort;:outp on", "0 inst:coup all", "1 abort;:outp on", "2 abort;:outp on"}));
    // Selected by code while the window is being filled: only the indications change.
    rig.Clear();
    rig.w->mEventsEnabled = false;
    rig.w->SelectRelayButton(0);
    EXPECT_TRUE(rig.Log().isEmpty());
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(rig.w->StatusText(4), "Output Off");
    // The operator's Open sends whatever the window is doing, to every unit.
    SetQuietly(rig.w->optRelay[1]);
    gOutputOn = 1;
    Click(rig.w->optRelay[0]);
    EXPECT_EQ(rig.Commands(), (QStringList{"0 abort;:outp off", "1 abort;:outp off", "2 abort;:outp off"}));
    EXPECT_FALSE(rig.w->mEventsEnabled);
    EXPECT_EQ(gOutputOn, 0);
}

// ---- Output mode and range ---------------------------------------------------------------------------------

// Each time the window is brought up to date (start-up, the configuration window's Close, a new source),
// the DC and AC+DC buttons follow the options read and the modes the configuration allows.
TEST(FrontPanelModes, TheModeButtonsFollowTheOptionsAndTheConfiguration)
{
    PanelRig rig(InterfaceSimulation);
    struct Case {
        int advanced, allowAcDc, range;
        bool shown, enabled;
    };
    const Case cases[] = {
        {1, 1, RangeLow, true, true}, {1, 0, RangeLow, true, false}, {0, 1, RangeLow, false, false},
        {1, 1, RangeHigh, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.advanced << c.allowAcDc << c.range);
        gOption[OptAdv] = c.advanced;
        gAllowMode[1] = 1;
        gAllowMode[2] = c.allowAcDc;
        gVoltRange = c.range;
        rig.w->UpdateMainWindow();
        EXPECT_EQ(!rig.w->optMode[2]->isHidden(), c.shown);
        if (c.shown) EXPECT_EQ(rig.w->optMode[2]->isEnabled(), c.enabled);
        EXPECT_FALSE(rig.w->optMode[1]->isHidden());
    }
}

TEST(FrontPanelModes, AcToDcInTheLowRangeWithTheRelayClosed)
{
    PanelRig rig;
    gFirmwareRevNum = 3.5f;   // old syntax: a blank after each checked command
    rig.Source().SetValue("OUTP", "1");
    rig.Source().SetValue("opcBusy", "2");
    SetQuietly(rig.w->optRange[0]);
    rig.w->optMode[1]->setChecked(true);
    const QStringList log = rig.Log();
    const int mode = log.indexOf("0 sour:mode dc ");
    ASSERT_GE(mode, 0) << log.join(" | ").toStdString();
    const QStringList tail = log.mid(mode);
    EXPECT_EQ(tail.mid(0, 6), (QStringList{"0 sour:mode dc ", "0 *esr? ", "0 outp? ", "0 OUTP OFF", "0 volt:rang 200.0 ",
                                           "0 *esr? "}));
    EXPECT_EQ(tail.count("0 *OPC? "), 3);   // until the source answers "1"
    EXPECT_EQ(tail[tail.lastIndexOf("0 *OPC? ") + 1], "0 OUTP ON");
    EXPECT_EQ(gOutputMode, ModeDc);
    EXPECT_EQ(rig.w->optRange[0]->text(), "200 V");
    EXPECT_EQ(rig.w->optRange[1]->text(), "400 V");
}

TEST(FrontPanelModes, MultiUnitModeChangeGoesToEveryUnitWithoutARange)
{
    PanelRig rig(InterfaceNiGpib, 17);
    rig.w->optMode[1]->setChecked(true);
    EXPECT_EQ(rig.Commands().mid(0, 5), (QStringList{"0 sour:mode dc", "1 freq:mode fix", "1 sour:mode dc",
                                                     "2 freq:mode fix", "2 sour:mode dc"}));
    for (const QString& c : rig.Commands()) EXPECT_FALSE(c.contains("rang")) << c.toStdString();
}

TEST(FrontPanelModes, RangeChangeCyclesAClosedRelayAndWaitsForCompletion)
{
    PanelRig rig;
    rig.Source().SetValue("OUTP", "1");
    rig.Source().SetValue("opcBusy", "3");
    gRangeLow = 150;
    gRangeHigh = 300;
    // The window shows the hourglass while it waits and the default pointer afterwards.
    bool sawHourglass = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { sawHourglass |= rig.w->cursor().shape() == Qt::WaitCursor; });
    watch.start(1);
    rig.w->optRange[1]->setChecked(true);
    watch.stop();
    EXPECT_TRUE(sawHourglass);
    EXPECT_EQ(rig.w->cursor().shape(), Qt::ArrowCursor);
    const QStringList log = rig.Log();
    EXPECT_EQ(log.mid(0, 5), (QStringList{"0 outp?", "0 source:mode?", "0 OUTP OFF", "0 volt:rang 300", "0 *OPC?"}));
    EXPECT_EQ(log.count("0 *OPC?"), 4);
    EXPECT_EQ(log[log.lastIndexOf("0 *OPC?") + 1], "0 OUTP ON");
    EXPECT_EQ(gVoltRange, RangeHigh);
}

TEST(FrontPanelModes, NoApplicableRangeCommandSendsNothingAndLeavesTheRelay)
{
    PanelRig rig;
    rig.Source().SetValue("OUTP", "1");
    gRangeLow = 0;
    SetQuietly(rig.w->optRange[1]);
    rig.w->optRange[0]->setChecked(true);
    const QStringList commands = rig.Commands();
    EXPECT_FALSE(commands.contains("0 OUTP OFF"));
    EXPECT_FALSE(commands.contains("0 OUTP ON"));
    for (const QString& c : commands) EXPECT_FALSE(c.contains("rang")) << c.toStdString();
}

TEST(FrontPanelModes, TheCompletionWaitIsBoundedAndReportsATimeOut)
{
    PanelRig rig;
    Clock::SetSpeed(200);   // a minute of the program's clock in well under a second
    rig.Source().SetValue("opcBusy", "100000");
    gRangeLow = 150;
    gRangeHigh = 300;
    const qint64 t0 = Clock::NowMs();
    rig.w->optRange[1]->setChecked(true);
    const qint64 took = Clock::NowMs() - t0;
    Clock::SetSpeed(1);
    EXPECT_GE(took, 60000);
    EXPECT_LT(took, 60000 + ScaledMs(40000));
    EXPECT_GT(rig.Log().count("0 *OPC?"), 5);
    EXPECT_EQ(rig.w->StatusText(1), "The AC source did not report the operation complete in time.");
}

TEST(FrontPanelModes, EnableModeButtonsFollowsTheUserLimitsAndTheRange)
{
    PanelRig rig(InterfaceSimulation);
    gAllowMode = {1, 1, 0};
    gVoltRange = RangeLow;
    rig.w->EnableModeButtons();
    EXPECT_TRUE(rig.w->optMode[1]->isEnabled());
    EXPECT_FALSE(rig.w->optMode[2]->isEnabled());
    gVoltRange = RangeOptional;
    rig.w->EnableModeButtons();
    EXPECT_FALSE(rig.w->optMode[1]->isEnabled());
    EXPECT_TRUE(rig.w->WaitOperationComplete());   // nothing to wait for without a source
}

// ---- Phase mode --------------------------------------------------------------------------------------------

TEST(FrontPanelPhaseMode, OperatorChangeToSinglePhase)
{
    PanelRig rig;
    gModelName = "KQ45-3";
    gPhaseMode = PhaseThree;
    SetQuietly(rig.w->optPhase[1]);
    SetQuietly(rig.w->optRelay[1]);
    rig.Source().SetValue("OUTP", "1");
    rig.Source().SetValue("currReply", "7.5");
    rig.w->mMaxCurrent = 10;
    rig.w->optPhase[0]->setChecked(true);
    const QStringList commands = rig.Commands();
    EXPECT_EQ(commands.count("0 syst:conf:nout onep"), 2);
    EXPECT_TRUE(commands.contains("0 abort;:outp off"));   // the relay is opened
    EXPECT_EQ(gPhaseMode, PhaseSingle);
    EXPECT_FLOAT_EQ(rig.w->mMaxCurrent, 30);
    EXPECT_TRUE(rig.w->chkPh[1]->isHidden());
    EXPECT_EQ(rig.w->txtCurc->text(), "7.5");
    EXPECT_EQ(rig.w->lblCur[0]->text(), "7.50");
}

TEST(FrontPanelPhaseMode, AFixedPhaseCountIsNotCommandedButTheWindowFollows)
{
    PanelRig rig;
    rig.Source().SetValue("SYST:CONF:NOUT", "fixed THREE");
    gPhaseMode = PhaseSingle;
    SetQuietly(rig.w->optPhase[0]);
    rig.w->mMaxCurrent = 9;
    rig.w->optPhase[1]->setChecked(true);
    for (const QString& c : rig.Commands()) EXPECT_FALSE(c.contains("nout")) << c.toStdString();
    EXPECT_EQ(gPhaseMode, PhaseThree);
    EXPECT_FLOAT_EQ(rig.w->mMaxCurrent, 3);
}

TEST(FrontPanelPhaseMode, SetPhaseModeControlsNeitherOpensTheRelayNorRepeatsTheCount)
{
    PanelRig rig;
    gIdnModel = "KQ45-3";
    gModelName = "KQ45-3";
    gOption[OptMode] = 1;
    gPhaseMode = PhaseThree;
    SetQuietly(rig.w->optPhase[0]);
    rig.w->SetPhaseModeControls();
    const QStringList commands = rig.Commands();
    EXPECT_EQ(commands.count("0 syst:conf:nout thr"), 1);
    EXPECT_FALSE(commands.contains("0 abort;:outp off"));
    EXPECT_TRUE(rig.w->fraPhase->isEnabled());
    EXPECT_FALSE(rig.w->mSettingPhaseControls);
}

TEST(FrontPanelPhaseMode, WithoutAPhaseSwitchTheButtonsShowTheReadBackPhaseCount)
{
    PanelRig rig;
    gIdnModel = "KQ3000iX";
    gModelName = "KQ3000iX";
    rig.w->mEventsEnabled = false;   // as the window's refreshes run it
    // Three phases read back: shown as they are, every time, with nothing asked or sent.
    gPhaseMode = PhaseThree;
    SetQuietly(rig.w->optPhase[1]);
    for (int pass = 0; pass < 2; ++pass) {
        rig.w->SetPhaseModeControls();
        EXPECT_TRUE(rig.w->optPhase[1]->isChecked()) << pass;
        EXPECT_FALSE(rig.w->optPhase[1]->isEnabled()) << pass;
        EXPECT_EQ(gPhaseMode, PhaseThree) << pass;
    }
    EXPECT_TRUE(rig.Log().isEmpty()) << rig.Log().join(" | ").toStdString();
    // One phase read back while the panel shows three: the panel follows.
    gPhaseMode = PhaseSingle;
    rig.w->SetPhaseModeControls();
    EXPECT_TRUE(rig.w->optPhase[0]->isChecked());
    EXPECT_EQ(gPhaseMode, PhaseSingle);
}

TEST(FrontPanelPhaseMode, AFailureNeverLeavesTheBusyFlagSet)
{
    PanelRig rig(InterfaceSimulation);
    gIdnModel = "KQ45-3";
    Forms::RegisterCheckBox("frmConfig.chkOption(1)", []() -> int { throw std::runtime_error("not loaded"); });
    rig.w->SetPhaseModeControls();
    EXPECT_FALSE(rig.w->mSettingPhaseControls);
    Forms::Clear();
}

TEST(FrontPanelPhaseMode, SplitPhaseAndPhaseSelection)
{
    PanelRig rig(InterfaceSimulation);
    gModelName = "KQ30-2";
    gModelPhaseAngle = 180;
    SetQuietly(rig.w->optPhase[0]);
    rig.w->optPhase[1]->setChecked(true);
    EXPECT_EQ(rig.w->optPhase[1]->text(), "2Phs");
    EXPECT_TRUE(rig.w->chkPh[0]->isChecked());
    EXPECT_FALSE(rig.w->chkPh[1]->isChecked());
    EXPECT_FALSE(rig.w->chkPh[1]->isEnabled());
    EXPECT_TRUE(rig.w->chkPh[2]->isChecked());
    EXPECT_FALSE(rig.w->optPhaseSelect[1]->isEnabled());
    // Unticking a box disables its waveform list only.
    rig.w->chkPh[2]->setChecked(false);
    EXPECT_FALSE(rig.w->cmbWave[2]->isEnabled());
    EXPECT_TRUE(rig.w->cmbWave[0]->isEnabled());
    // A phase-select button shows that phase's angle.
    rig.w->lblPhs[2]->setText("180.0");
    rig.w->optPhaseSelect[2]->setEnabled(true);
    rig.w->optPhaseSelect[2]->setChecked(true);
    EXPECT_EQ(rig.w->txtPhsc->text(), "180.0");
    EXPECT_EQ(rig.w->hscPhase->value(), 1800);
    // Simulation: the read-backs are empty.
    EXPECT_EQ(rig.w->txtAmpc->text(), "0.0");
    EXPECT_EQ(rig.w->txtCurc->text(), "0");
}

// ---- Waveforms ---------------------------------------------------------------------------------------------

TEST(FrontPanelWaveforms, ListsComeFromTheCatalogue)
{
    PanelRig rig;
    gOption[OptAdv] = 1;
    gSeries = "KQ";
    rig.Source().SetValue("CAT", "\"SINEWAVE,SQUARE,CLIPSINE,ARB1,ARB2\"");
    gPhase[1].Waveform = 7;
    rig.w->mEventsEnabled = false;
    rig.w->ShowClipSelection();
    rig.w->LoadWaveformCombos();
    EXPECT_EQ(rig.w->cmbWave[0]->count(), 5);
    EXPECT_EQ(rig.w->cmbWave[0]->itemText(3), "ARB1");
    EXPECT_EQ(gWaveListCount, 5);
    EXPECT_EQ(gPhase[1].Waveform, 0);
    EXPECT_EQ(rig.w->cmbClip[0]->count(), 21);
    EXPECT_TRUE(rig.Commands().isEmpty());
}

TEST(FrontPanelWaveforms, ProtectionZeroesEvenAnUntickedPhaseBeforeTheWaveform)
{
    PanelRig rig;
    gOption[OptAdv] = 1;
    rig.w->mWaveformProtection = true;
    rig.w->mEventsEnabled = false;
    rig.w->ShowClipSelection();
    rig.w->LoadWaveformCombos();
    rig.w->mEventsEnabled = true;
    rig.Phases(1, true, false, true);
    rig.w->cmbWave[1]->setEnabled(true);
    rig.w->lblAmp[1]->setText("75.1");
    gPhase[1].Voltage = 75.1f;
    rig.Clear();
    rig.w->cmbWave[1]->setCurrentIndex(1);   // square
    const QStringList commands = rig.Commands();
    const int zero = commands.indexOf("0 inst:coup none;:inst:nsel 2;:volt:ac 0.0");
    const int wave = commands.indexOf("0 inst:coup none;:inst:nsel 2;:func squ");
    ASSERT_GE(zero, 0) << commands.join(" | ").toStdString();
    EXPECT_LT(zero, wave);
    EXPECT_FLOAT_EQ(gPhase[1].Voltage, 0);
    EXPECT_FALSE(rig.w->chkPh[1]->isChecked());
    // At exactly half the range the amplitude stays.
    rig.Clear();
    rig.w->lblAmp[2]->setText("75.0");
    rig.w->cmbWave[2]->setCurrentIndex(1);
    EXPECT_EQ(rig.Commands(), QStringList{"0 inst:coup none;:inst:nsel 3;:func squ"});
}

TEST(FrontPanelWaveforms, HighHarmonicContentRestoresThePreviousWaveform)
{
    PanelRig rig;
    gOption[OptAdv] = 1;
    rig.w->mEventsEnabled = false;
    rig.w->ShowClipSelection();
    rig.w->LoadWaveformCombos();
    rig.w->mEventsEnabled = true;
    rig.Phases(0, true, false, false);
    FakeFaults f;
    f.errorAfter = "func squ";
    f.errorCode = -222;
    rig.Source().SetFaults(f);
    rig.Clear();
    ClearMsgBoxLog();
    rig.w->cmbWave[0]->setCurrentIndex(1);
    ASSERT_GE(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog().last().prompt.contains("High harmonic content in selected waveform.\r\nPrevious waveform will be restored."));
    EXPECT_EQ(rig.w->cmbWave[0]->currentIndex(), 0);
    EXPECT_EQ(gPhase[0].Waveform, 0);
    EXPECT_EQ(rig.Commands(), (QStringList{"0 inst:coup none;:inst:nsel 1;:func squ", "0 inst:coup none;:inst:nsel 1;:func sin"}));
}

// ---- Settings display --------------------------------------------------------------------------------------

TEST(FrontPanelSettings, ShowSettingsFillsEveryControlAndSendsNothing)
{
    PanelRig rig;
    rig.w->mEventsEnabled = false;
    gFreq = 81.9f;
    gOutputMode = ModeDc;
    gAlcState = AlcOn;
    gPhase[0].DcOffset = -150;
    gPhase[1].DcOffset = 0.49f;
    gPhase[0].CurrLimit = 4.5f;
    gPhase[2].PhaseAngle = 240;
    gPhase[0].ImpReal = 17;
    gPhase[0].ImpReac = 230;
    gOutputOn = 1;
    rig.w->lblOffset[1]->setText("keep");
    SetQuietly(rig.w->optMode[1]);
    SetQuietly(rig.w->optRelay[1]);
    rig.w->ShowSettings();
    EXPECT_EQ(rig.w->txtFreq->text(), "81.9");
    EXPECT_EQ(rig.w->hscFreq->value(), 8190);
    EXPECT_TRUE(rig.w->optMode[1]->isChecked());
    EXPECT_EQ(rig.w->txtAmpc->text(), "-150.0");
    EXPECT_EQ(rig.w->txtOffset->text(), "-150.00");
    EXPECT_EQ(rig.w->lblAmp[1]->text(), "0.5");
    EXPECT_EQ(rig.w->lblOffset[1]->text(), "keep");   // DC mode keeps the offset labels
    EXPECT_EQ(rig.w->txtCurc->text(), "4.50");
    EXPECT_EQ(rig.w->lblPhs[2]->text(), "240.0");
    EXPECT_TRUE(rig.w->chkALC->isChecked());
    EXPECT_TRUE(rig.w->chkALCTrip->isChecked());
    EXPECT_TRUE(rig.w->optRelay[1]->isChecked());
    EXPECT_EQ(rig.w->txtResistive->text(), "0.017");
    EXPECT_EQ(rig.w->txtInductive->text(), "0.230");
    EXPECT_FALSE(rig.w->mShowingSettings);
    EXPECT_TRUE(rig.Commands().isEmpty()) << rig.Commands().join(" | ").toStdString();
}

// ---- Model features ----------------------------------------------------------------------------------------

TEST(FrontPanelFeatures, ModelProfiles)
{
    struct Row {
        int model;
        QString series;
        int adv;
        bool waveforms, analysis, sense;
    };
    const Row rows[] = {
        {11, "KQ", 0, false, false, true}, {11, "KQ", 1, true, true, true},  {23, "KQ", 0, false, false, true},
        {3, "KQ", 1, false, false, true},  {5, "KQ", 0, true, true, true},   {100, "KQ", 1, true, false, false},
        {17, "KQ", 1, false, false, false}, {5, "HVT", 1, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model);
        PanelRig rig(InterfaceSimulation, r.model);
        QAction* mnuWave = rig.w->mnuWave;
        QAction* mnuMAnal = rig.w->mnuMAnal;
        ASSERT_TRUE(mnuWave && mnuMAnal);
        gSeries = r.series;
        gOption[OptAdv] = r.adv;
        gAllowMode = {1, 1, 1};
        rig.w->ShowModelFrames();
        const auto actions = rig.w->Toolbar1->actions();
        EXPECT_EQ(actions[12]->isVisible(), r.waveforms);   // position 13
        EXPECT_EQ(actions[13]->isVisible(), r.waveforms);
        EXPECT_EQ(actions[16]->isVisible(), r.analysis);    // position 17
        EXPECT_EQ(actions[18]->isVisible(), r.analysis);
        EXPECT_EQ(mnuWave->isVisible(), r.waveforms);
        EXPECT_EQ(mnuMAnal->isVisible(), r.analysis);
        EXPECT_EQ(rig.w->fraWave->isHidden(), !r.waveforms);
        EXPECT_EQ(rig.w->fraSense->isHidden(), !r.sense);
        EXPECT_EQ(rig.w->optMode[1]->isEnabled(), r.sense);
        EXPECT_EQ(rig.w->optMode[2]->isEnabled(), r.sense);
        // The operator's permissions stay as stored.
        EXPECT_EQ(gAllowMode[1], 1);
        EXPECT_EQ(gAllowMode[2], 1);
    }
}

TEST(FrontPanelFeatures, DcModeOnAModelWithoutDcFallsBackToAc)
{
    PanelRig rig(InterfaceSimulation, 100);
    gOutputMode = ModeDc;
    SetQuietly(rig.w->optMode[1]);
    rig.w->mEventsEnabled = false;
    rig.w->ShowModelFrames();
    EXPECT_TRUE(rig.w->optMode[0]->isChecked());
    EXPECT_EQ(gOutputMode, ModeAc);
}

TEST(FrontPanelFeatures, ImpedanceAvailability)
{
    using fp::ImpedanceFor;
    auto c = ImpedanceFor("KQ45-3", "5.20-2", false, true);
    EXPECT_TRUE(c.visible);
    EXPECT_TRUE(c.resistive);
    EXPECT_FALSE(c.inductive);
    c = ImpedanceFor("KQ45-3", "4.40", false, true);
    EXPECT_TRUE(c.visible && c.resistive && c.inductive);
    c = ImpedanceFor("KQ45-3", "4.40", false, false);
    EXPECT_TRUE(c.visible && !c.resistive && !c.inductive);
    EXPECT_FALSE(ImpedanceFor("KQ90-3", "4.40", true, true).visible);
    EXPECT_FALSE(ImpedanceFor("KQ30-3", "5.20-2", true, true).visible);
    EXPECT_TRUE(ImpedanceFor("ZT90-3Ze", " 5.21-2 ", true, true).visible);
    EXPECT_FALSE(ImpedanceFor("ZT90-3Ze", " 5.21-2 ", false, true).visible);
    EXPECT_FALSE(ImpedanceFor("ZT90-3Ze", "5.21", true, true).visible);
}
