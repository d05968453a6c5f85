// Every window's Start asked while an exchange step is on the stack is refused at once, the refusal naming
// the step whole where the window shows its status; pressed while another window's run goes on, every Start
// is refused at once, and the refusal shows whole there too. Opened as the program opens it.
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
#include "common/timescale.h"
#include "common/windowcheck.h"
#include "compliance/harmlimits/frmHarmComp.h"
#include "compliance/iec413/frmNewIEC413.h"
#include "compliance/services/testframe.h"
#include "io/exchange.h"
#include "io/lostlink.h"
#include "core/globals.h"
#include "measure/frmHMeas.h"
#include "measure/frmMeas.h"
#include "measure/frmTMeas.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "setup/frmWattHour.h"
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
#include <QTest>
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
    // A panel (a label the bar holds) is no control of the window check's either: whole when it lies on
    // the bar, the bar on the window, and its text fits its room (by height when it wraps).
    for (const QStatusBar* b : window->findChildren<QStatusBar*>()) {
        for (const QLabel* l : b->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text() != text) continue;
            if (!b->rect().contains(l->geometry()) || !window->rect().contains(QRect(b->mapTo(window, QPoint()), b->size())))
                return false;
            const QRect room = l->contentsRect();
            const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                             l->wordWrap() ? int(Qt::TextWordWrap) : 0, text);
            if (need.width() > room.width() || need.height() > room.height()) return false;
        }
    }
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

// Lets a window's opening steps begin before its Start is pressed: the ripple windows run theirs once the
// window is active (later on a loaded machine), and their word would otherwise come after the Start's. (The
// sweep may visit a window from inside those steps' own waits: begun is as far as they can be waited for.)
void LetTheOpeningBegin(QWidget* w)
{
    if (auto* f = dynamic_cast<frmDCRipple*>(w))
        (void)QTest::qWaitFor([f] { return f->Session().Activated(); }, ScaledMs(10000));
}

class StartWaiting : public RegisteredWindowSweep {};

TEST_F(StartWaiting, EveryStartDuringAStepIsRefusedSayingSoWhole)
{
    QStringList gated;
    const QStringList failures = OpenEach([&](const QString& name, QWidget* window) {
        const std::optional<std::function<void()>> start = StartOf(window);
        if (!start) return;
        gated << name;
        // Each names what is in progress: the exchange in use.
        const QPointer<QWidget> w(window);
        LetTheOpeningBegin(window);
        ASSERT_TRUE(w);
        const ExchangeHold hold;
        const QString refused = StepInProgressRefusal();
        ASSERT_EQ(refused, QStringLiteral("Not started: the exchange with the source is in use."));
        ClearMsgBoxLog();
        (*start)();
        ASSERT_TRUE(w);
        EXPECT_TRUE(Shows(window, refused)) << name.toStdString();
        ExpectLaidOutAndRendered(window, QStringLiteral("startrefusedstep_") + name);
        EXPECT_TRUE(WholeInStatusBar(window, refused)) << name.toStdString();
        ASSERT_FALSE(MsgBoxLog().isEmpty()) << name.toStdString();
        EXPECT_EQ(MsgBoxLog().last().prompt, refused) << name.toStdString();
        EXPECT_TRUE(MsgBoxLog().last().noWait) << name.toStdString();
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
// the measurement window), and in a box that waits for nothing.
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
        LetTheOpeningBegin(window);
        ASSERT_TRUE(w);
        ClearMsgBoxLog();
        (*start)();
        ASSERT_TRUE(w);
        EXPECT_TRUE(Shows(window, refused)) << name.toStdString();
        ExpectLaidOutAndRendered(window, QStringLiteral("startrefused_") + name);
        EXPECT_TRUE(WholeInStatusBar(window, refused)) << name.toStdString();
        ASSERT_FALSE(MsgBoxLog().isEmpty()) << name.toStdString();
        EXPECT_EQ(MsgBoxLog().last().prompt, refused) << name.toStdString();
        EXPECT_TRUE(MsgBoxLog().last().noWait) << name.toStdString();
        window->close();
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(gated.size(), 30) << gated.join(QLatin1Char(' ')).toStdString();
}

} // namespace

namespace {

// Where a window shows a lost source: the pass's note of the measurement and watt-hour windows, the
// status panel (a label in a status bar, or one named for it), or the status bar's own message.
std::function<void(const QString&)> LostTextSurfaceOf(QWidget* window)
{
    QLabel* note = nullptr;
    if (auto* m = dynamic_cast<frmMeas*>(window)) note = m->lblNote;
    if (auto* m = dynamic_cast<frmWattHour*>(window)) note = m->lblNote;
    if (note) return [note](const QString& t) { note->setText(t); };
    for (const char* name : {"StatusBar1_1", "StatusBar1"})
        if (auto* panel = window->findChild<QLabel*>(QLatin1String(name)))
            return [panel](const QString& t) { panel->setText(t); };
    if (auto* bar = window->findChild<QStatusBar*>()) {
        for (QLabel* panel : bar->findChildren<QLabel*>())
            return [panel](const QString& t) { panel->setText(t); };
        return [bar](const QString& t) { bar->showMessage(t); };
    }
    return {};
}

TEST_F(StartWaiting, TheLongestLostSourceTextShowsWholeInEveryRunWindow)
{
    const QString query = QStringLiteral("inst:coup none;:inst:nsel 3;:meas:arr:curr:harm?;:meas:freq?");
    const QString owed = QStringLiteral("inst:coup none;:inst:nsel 2;:fetch:arr:volt:harm:phas?;*OPC?");
    const QString status = LostLinkStatus(LinkLoss::OutOfStep(query, owed));
    QStringList shown;
    const QStringList failures = OpenEach([&](const QString& name, QWidget* window) {
        if (!StartOf(window) && !dynamic_cast<frmWattHour*>(window)) return;
        // A window that names a lost source only in a box has no panel for it.
        const std::function<void(const QString&)> show = LostTextSurfaceOf(window);
        if (!show) return;
        const bool modal = window->isModal() || window->windowModality() != Qt::NonModal;
        const QString text = QStringLiteral("Harmonic log stopped. ") + (modal ? WayBackFromModalWindow(status) : status)
                           + QStringLiteral(" Nothing of this cycle was logged; the log file keeps what it held.");
        show(text);
        shown << name;
        ExpectLaidOutAndRendered(window, QStringLiteral("lostsource_") + name);
        EXPECT_TRUE(WholeInStatusBar(window, text)) << name.toStdString();
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(shown.size(), 30) << shown.join(QLatin1Char(' ')).toStdString();
}

} // namespace
