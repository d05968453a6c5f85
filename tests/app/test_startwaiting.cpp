// Every window whose Start waits while an exchange step is on the stack shows the waiting text whole where
// it shows its status; pressed while another window's run goes on, every Start is refused at once, and the
// refusal shows whole there too. Opened as the program opens it.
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
#include "platform/wrappingstatusbar.h"
#include "shell/runregistry.h"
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
#include <memory>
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

// Where the window shows `text` in a status bar's message, whether the bar shows it whole (a message is
// painted by the bar, no label of the window check's): on its one line, or wrapped onto lines it is high
// enough for.
bool WholeInStatusBar(QWidget* window, const QString& text)
{
    for (const QStatusBar* b : window->findChildren<QStatusBar*>()) {
        if (!b->isVisible() || b->currentMessage() != text) continue;
        // The bar paints its message from a few pixels in, up to its size grip or its end.
        const int width = b->width() - 18;
        if (b->fontMetrics().horizontalAdvance(text) <= width) continue;
        if (!dynamic_cast<const WrappingStatusBar*>(b)) return false;
        const QRect wrapped = b->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
        if (wrapped.height() > b->height()) return false;
    }
    return true;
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
        EXPECT_TRUE(WholeInStatusBar(window, waiting)) << name.toStdString();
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

// Pressed while another window's run goes on (the longest caption of a run's window), every Start is
// refused at once: the refusal names that run, whole where the window shows its status (a pass's note for
// the measurement window), and in a box that waits for nothing; nothing waits to start after it.
TEST_F(StartWaiting, EveryStartDuringAnotherWindowsRunIsRefusedSayingSoWhole)
{
    auto runWindow = std::make_unique<QWidget>();
    runWindow->setWindowTitle(QStringLiteral("IEC 61000-4-29 DC Dips, Interruptions and Variations Precompliance Test"));
    const RunRegistration run(runWindow.get(), RunKind::Run, [] { return true; }, [] {});
    const QString refused = RunRegistry::RefusalText(runWindow->windowTitle(), RunRegistry::RunRefusal::Start);
    QStringList gated;
    const QStringList failures = OpenEach([&](const QString& name, QWidget* window) {
        const std::optional<std::function<void()>> start = StartOf(window);
        if (!start) return;
        gated << name;
        const QPointer<QWidget> w(window);
        ClearMsgBoxLog();
        (*start)();
        ASSERT_TRUE(w);
        EXPECT_TRUE(Shows(window, refused)) << name.toStdString();
        ExpectLaidOutAndRendered(window, QStringLiteral("startrefused_") + name);
        EXPECT_TRUE(WholeInStatusBar(window, refused)) << name.toStdString();
        ASSERT_FALSE(MsgBoxLog().isEmpty()) << name.toStdString();
        EXPECT_EQ(MsgBoxLog().last().prompt, refused) << name.toStdString();
        EXPECT_TRUE(MsgBoxLog().last().noWait) << name.toStdString();
        for (const RunStartGate* gate : window->findChildren<RunStartGate*>())
            EXPECT_FALSE(gate->Pending()) << name.toStdString();
        window->close();
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(gated.size(), 30) << gated.join(QLatin1Char(' ')).toStdString();
}

} // namespace
