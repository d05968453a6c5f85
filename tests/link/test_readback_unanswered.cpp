// The read-backs of the settings and of the configuration (with the power-on settings) asked by another
// window's handler while a run owns the source: every query is refused, nothing is written, no setting the
// program holds changes, and status-bar panel 1 names what was not read. A blank reply (what a source with
// nothing set, and simulation, answer) still takes the read-back's fallback.
#include "fakesource/fakelink.h"
#include "fakesource/readbackprofiles.h"
#include "link/fakesourcetest.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/hwconfig.h"
#include "link/modeltable.h"
#include "link/steadystate.h"
#include "io/exchange.h"
#include "platform/events/clock.h"
#include "platform/events/windowlifetime.h"
#include "shell/runregistry.h"

#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

class ReadBackUnanswered : public FakeSourceTest {
protected:
    // Runs `action` as a handler of `window`.
    static void AsHandlerOf(QWidget& window, const std::function<void()>& action)
    {
        const WindowHandlerScope handler(&window);
        action();
    }
    // The settings as the program holds them, none of them a read-back's fallback.
    static void HoldSettings()
    {
        gFreq = 400;
        gOutputMode = ModeAcDc;
        gVoltRange = RangeHigh;
        gSenseExt = 0;
        gOutputOn = 1;
        gCurrProt = 1;
        gAlcState = AlcRegulate;
        gCurrProtDelay = 0.7f;
        gPhaseMode = PhaseThree;
        gPhase[0].Voltage = 99;
        gPhase[0].CurrLimit = 7;
        gPhase[0].ClipIndex = 3;
        gMaxAcVolt[0] = 150;
        gRiLevel = 0;
        gRiMode = 2;
        gPonRange = 0;
        gPonVoltMode = 2;
        gPonSense = 0;
        gPonWaveGroup = 5;
        gOption.fill(0);
        gOption[OptAdv] = 1;
    }
    static void ExpectSettingsHeld()
    {
        EXPECT_EQ(gFreq, 400.0f);
        EXPECT_EQ(gOutputMode, ModeAcDc);
        EXPECT_EQ(gVoltRange, RangeHigh);
        EXPECT_EQ(gSenseExt, 0);
        EXPECT_EQ(gOutputOn, 1);
        EXPECT_EQ(gCurrProt, 1);
        EXPECT_EQ(gAlcState, AlcRegulate);
        EXPECT_EQ(gCurrProtDelay, 0.7f);
        EXPECT_EQ(gPhaseMode, PhaseThree);
        EXPECT_EQ(gPhase[0].Voltage, 99.0f);
        EXPECT_EQ(gPhase[0].CurrLimit, 7.0f);
        EXPECT_EQ(gPhase[0].ClipIndex, 3);
        EXPECT_EQ(gMaxAcVolt[0], 150.0f);
        EXPECT_EQ(gRiLevel, 0);
        EXPECT_EQ(gRiMode, 2);
        EXPECT_EQ(gPonRange, 0);
        EXPECT_EQ(gPonVoltMode, 2);
        EXPECT_EQ(gPonSense, 0);
        EXPECT_EQ(gPonWaveGroup, 5);
        for (int k = 0; k < OptionCount; ++k) EXPECT_EQ(gOption[k], k == OptAdv ? 1 : 0) << "option " << k;
    }

    FakeLink link;
    QWidget runWindow;
    QWidget other;
    bool running = false;
};

} // namespace

TEST_F(ReadBackUnanswered, UnderAnotherWindowsRunNothingIsWrittenNoSettingChangesAndTheRefusalIsNamed)
{
    ApplySetup(link.Source(), ThreePhaseSetup());
    ASSERT_GE(IdentifyOverLanAndSetModel(link), 0);
    gOption[OptAdv] = 1;
    runWindow.setWindowTitle(QStringLiteral("Output Sequencer"));
    const RunRegistration registration{&runWindow, RunKind::Run, [this] { return running; }, [] {}};
    running = true;
    const QString owned = QStringLiteral("not sent: the run in \"Output Sequencer\" is under way");
    for (const char* readBack : {"settings", "configuration"}) {
        SCOPED_TRACE(readBack);
        HoldSettings();
        link.Source().ClearLog();
        host().SetStatusText(1, QString());
        AsHandlerOf(other, [&] {
            if (QByteArray(readBack) == "settings")
                ReadSteadyState(gModelIndex);
            else
                ReadHardwareConfig(gModelIndex);
        });
        link.WaitForWritten();
        EXPECT_EQ(link.Source().Lines(), QStringList());
        ExpectSettingsHeld();
        EXPECT_TRUE(host().StatusText(1).contains(owned)) << host().StatusText(1).toStdString();
    }
    // The run over, the same read-back reads the source again.
    running = false;
    HoldSettings();
    AsHandlerOf(other, [] { ReadSteadyState(gModelIndex); });
    EXPECT_EQ(gOutputMode, ModeAc);
    EXPECT_EQ(gOutputOn, 0);
}

// A source that answers every query blank (as simulation does): the read-back's fallbacks stand, as ever.
TEST_F(ReadBackUnanswered, BlankRepliesStillTakeTheFallbacks)
{
    ApplySetup(link.Source(), ThreePhaseSetup());
    ASSERT_GE(IdentifyOverLanAndSetModel(link), 0);
    for (const char* pattern : {"[SOURce:]MODE?", "OUTPut[:STATe]?", "FREQuency?", "[SOURce:]CURRent:PROTection:STATe?"})
        link.Source().Register(QLatin1String(pattern), [](FakeSource& src, const ScpiCommand&) { src.Reply(QString()); });
    HoldSettings();
    ReadSteadyState(gModelIndex);
    // "source:mode?" blank reads AC, "outp?" and the protection blank read off; a blank frequency keeps it.
    EXPECT_EQ(gOutputMode, ModeAc);
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(gCurrProt, 0);
    EXPECT_EQ(gFreq, 400.0f);
}
