// Every window whose Start waits while an exchange step is on the stack shows the waiting text whole
// where it shows its status; opened as the program opens it.
#include "app/windowsweep.h"
#include "avionics/firmware/frmFirmwareMode.h"
#include "avionics/ripple/frmDCRipple.h"
#include "avionics/switching/frmABD0100Dips.h"
#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/tables_measpanel.h"
#include "calibration/frmCalCheck.h"
#include "calibration/frmCalOutputuQS2.h"
#include "calibration/frmHighFreqCal.h"
#include "calibration/frmMcuqs.h"
#include "calibration/frmOcis.h"
#include "common/windowcheck.h"
#include "compliance/harmlimits/frmHarmComp.h"
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/services/testframe.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/startgate.h"
#include "measure/frmHMeas.h"
#include "measure/frmMeas.h"
#include "measure/frmTMeas.h"
#include "transients/frmMacro.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"
#include "transients/frmTrnstList.h"
#include "waveforms/frmModulation.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

#include <functional>
#include <optional>

namespace {

// Whether the window shows `text`: its caption, a label or a status bar's message.
bool Shows(QWidget* window, const QString& text)
{
    if (window->windowTitle() == text) return true;
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == text) return true;
    for (const QStatusBar* b : window->findChildren<QStatusBar*>())
        if (b->isVisible() && b->currentMessage() == text) return true;
    return false;
}

// The window's Start (or the start of its measurement pass), for the kinds of window that have one.
std::optional<std::function<void()>> StartOf(QWidget* w)
{
    if (auto* f = dynamic_cast<TestWindowFrame*>(w)) return [f] { f->mnuRAll_Click(); };
    if (auto* f = dynamic_cast<frmNewIEC413*>(w)) return [f] { f->mnuRAll_Click(); };
    if (auto* f = dynamic_cast<frmTrans*>(w)) return [f] { f->cmdStart_Click(); };
    if (auto* f = dynamic_cast<frmTrnstList*>(w)) return [f] { f->cmdStart_Click(); };
    if (auto* f = dynamic_cast<frmMacro*>(w)) return [f] { f->cmdRun_Click(); };
    if (auto* f = dynamic_cast<frmSequencer*>(w)) return [f] { f->mnuTRun_Click(); };
    if (auto* f = dynamic_cast<frmFirmwareMode*>(w)) return [f] { f->cmdStart_Click(); };
    if (auto* f = dynamic_cast<frmABD0100Dips*>(w)) return [f] { f->cmdStart_Click(); };
    if (auto* f = dynamic_cast<frmDCRipple*>(w)) return [f] { f->cmdStart_Click(); };
    if (auto* f = dynamic_cast<frmTestTables*>(w)) return [f] { f->cmdStart_Click(); };
    if (auto* f = dynamic_cast<frmModulation*>(w)) return [f] { f->cmdStart_Click(); };
    if (auto* f = dynamic_cast<frmHMeas*>(w)) return [f] { f->cmdMeas_Click(); };
    if (auto* f = dynamic_cast<frmTMeas*>(w)) return [f] { f->RetrieveWaveData(); };
    if (auto* f = dynamic_cast<frmMeas*>(w)) return [f] { f->cmdMeas_Click(); };
    if (auto* f = dynamic_cast<frmCalCheck*>(w)) return [f] { f->cmdTest_Click(); };
    if (auto* f = dynamic_cast<frmCalOutputuQS2*>(w)) return [f] {
        gOutputOn = 1;
        f->cmdMeasPhase_Click();
    };
    if (auto* f = dynamic_cast<frmMcuqs*>(w)) return [f] { f->cmdCal_Click(); };
    if (auto* f = dynamic_cast<frmOcis*>(w)) return [f] { f->cmdCal_Click(); };
    if (auto* f = dynamic_cast<frmHighFreqCal*>(w)) return [f] { f->cmdAutoCal_Click(); };
    if (auto* f = dynamic_cast<frmHarmComp*>(w)) return [f] { f->cmdTest_Click(); };
    return std::nullopt;
}

class StartWaiting : public RegisteredWindowSweep {};

TEST_F(StartWaiting, EveryStartThatWaitsSaysSoWhole)
{
    QStringList gated;
    const QStringList failures = OpenEach([&](const QString& name, QWidget* window) {
        const std::optional<std::function<void()>> start = StartOf(window);
        if (!start) return;
        gated << name;
        const QString waiting = dynamic_cast<frmMeas*>(window) ? QStringLiteral("Waiting for WHM Meas")
                                                               : RunStartGate::Texts().waiting;
        const QPointer<QWidget> w(window);
        const ExchangeHold hold;
        (*start)();
        ASSERT_TRUE(w);
        EXPECT_TRUE(Shows(window, waiting)) << name.toStdString();
        ExpectLaidOutAndRendered(window, QStringLiteral("startwaiting_") + name);
        // Closed while it waits: the start is dropped.
        window->close();
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    // Every kind of window with a Start was met.
    for (const char* name : {"frmIEC11", "frmNewIEC413", "frmTrans", "frmTrnstList", "frmMacro", "frmSequencer",
                             "frmABD0100Dips", "frmModulation", "frmHMeas", "frmTMeas", "frmMeas", "frmCalCheck",
                             "frmCalOutputuQS2", "frmMcuqs", "frmOcis", "frmHighFreqCal", "frmHarmComp"})
        EXPECT_TRUE(gated.contains(QLatin1String(name))) << name << " in " << gated.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(gated.size(), 30) << gated.join(QLatin1Char(' ')).toStdString();
}

} // namespace
