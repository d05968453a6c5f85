// A run owns the source: over the fake source on LAN, a MIL-STD-704 table run polls its list while other
// windows are opened and closed, and while the main window's output relay is clicked. Nothing another
// window does reaches the run's source; the relay's Open, the operator's way to cut the power, goes out at
// once and ends the run as stopped, and nothing closes the relay again.
#include "onesteptable.h"
#include "panelrig.h"
#include "app/shutdown.h"
#include "avionics/tables/frmTestTables.h"
#include "avionics/tables/profiles.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/tablessource.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowqueue.h"
#include "core/globals.h"
#include "link/runerrors.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"
#include "shell/runregistry.h"
#include "shell/forms.h"
#include "transients/frmSequencer.h"
#include "transients/frmTrans.h"
#include "transients/seq_logic.h"
#include "transients/frmTrnstList.h"
#include "transients/trans_grid.h"
#include "transients/trans_logic.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

constexpr double kOwnerRunDwellMs = 8000;   // the run's one step, on the program's clock

class SourceOwner : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = LanRigForTableRuns(1000);
        gAppTitle = QStringLiteral("KQ GUI");
        SetMsgBoxResponder([](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo ? vbNo : vbOK;
            return a;
        });
        tables = std::make_unique<frmTestTables>(Ms704Profile(), nullptr, program.path());
        tables->show();
        ShowOneLongStep(*tables, kOwnerRunDwellMs);
        ClearMsgBoxLog();
    }
    void TearDown() override
    {
        tables.reset();
        SetMsgBoxResponder(nullptr);
        rig.reset();
    }
    // Runs the table's run as the operator's click starts it; `during` is set up before (timers of other
    // windows). Returns how long the run took on the program's clock.
    qint64 Run()
    {
        const qint64 before = Clock::NowMs();
        QTest::mouseClick(tables->cmdStart, Qt::LeftButton);
        return Clock::NowMs() - before;
    }
    // A timer of `window` (its handler) that runs `action` `ms` after the run has started.
    static QTimer* At(QWidget* window, double ms, std::function<void()> action)
    {
        auto* timer = new QTimer(window);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, window, std::move(action));
        timer->start(int(std::max<qint64>(1, Clock::ToRealMs(ms))));
        return timer;
    }
    QStringList Lines() { return rig->Source().Lines(); }
    // Shows `window` (deleted on close) and closes it from its own handler: the lines the source got from then
    // on, once the window has gone (none, and the test fails, when it does not go in time).
    QStringList LinesOfClose(QWidget* window)
    {
        rig->Source().ClearLog();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        const QPointer<QWidget> alive(window);
        At(window, 0, [window] { window->close(); });
        if (!WaitUntil([&] { return alive.isNull(); }, 20000)) {
            ADD_FAILURE() << "the window did not close";
            return {};
        }
        rig->link.WaitForWritten();
        return Lines();
    }

    TempDir program;
    std::unique_ptr<PanelRig> rig;
    std::unique_ptr<frmTestTables> tables;
};

// Test > Run of the sequencer, as the operator's choice in its menu starts it: a handler of its window.
void RunAsTheOperatorChoseIt(frmSequencer* seq)
{
    const WindowHandlerScope handler(seq);
    seq->mnuTRun->trigger();
}

} // namespace

// A Transient List editor and a Direct Transient Control opened from the main window and closed during the
// table run: no line of theirs reaches the source, the run polls on and ends by its own step, "Test
// Completed.". Closed when no run is under way, they abort and restore as ever.
TEST_F(SourceOwner, TransientWindowsClosedDuringAnotherWindowsRunWriteNothing)
{
    QPointer<frmTrans> editor;
    QPointer<frmTrnstList> direct;
    qsizetype openedAt = -1;
    qsizetype closedAt = -1;
    // What panel 1 says as each close returns.
    QStringList said;
    const auto closeSaying = [&](QWidget* window) {
        rig->w->SetStatusText(1, QString());
        window->close();
        said << rig->w->StatusText(1);
    };
    // Each step set off by the one before (see the table window's test below).
    QObject outside;
    At(rig->w.get(), 1500, [&] {
        openedAt = Lines().size();
        editor = new frmTrans;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->show();
        direct = new frmTrnstList;
        direct->setAttribute(Qt::WA_DeleteOnClose);
        direct->show();
        At(editor, 1500, [&] { closeSaying(editor); });
        At(direct, 1500, [&] { closeSaying(direct); });
        QTimer::singleShot(int(std::max<qint64>(1, Clock::ToRealMs(3000))), &outside, [&] { closedAt = Lines().size(); });
    });
    const qint64 took = Run();
    if (took < qint64(kOwnerRunDwellMs)) ADD_FAILURE() << Lines().join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(tables->lblStatus->text(), QStringLiteral("Test Completed."));
    EXPECT_GE(took, qint64(kOwnerRunDwellMs));
    ASSERT_GE(openedAt, 0);
    ASSERT_GT(closedAt, openedAt);
    const QStringList between = Lines().mid(openedAt, closedAt - openedAt);
    EXPECT_FALSE(between.isEmpty());
    for (const QString& line : between) EXPECT_EQ(line, QStringLiteral("trig:stat?")) << between.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(direct.isNull());
    // Left to the run: they asked nothing, so nothing was refused (panel 1 says nothing), no box of theirs, the
    // run's status its own.
    EXPECT_EQ(said, QStringList({QString(), QString()}));
    for (const MsgBoxRequest& r : MsgBoxLog()) ADD_FAILURE() << "a box: " << r.prompt.toStdString();

    // No run under way: each aborts (and the direct control restores its fixed modes) as it closes.
    rig->Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        const QStringList closing =
            LinesOfClose(which == 0 ? static_cast<QWidget*>(new frmTrans) : static_cast<QWidget*>(new frmTrnstList));
        EXPECT_TRUE(closing.contains(QStringLiteral("abort"))) << closing.join(QLatin1String(" | ")).toStdString();
        if (which == 1) {
            EXPECT_TRUE(closing.contains(QStringLiteral("inst:coup all"))) << closing.join(QLatin1String(" | ")).toStdString();
        }
    }
}

// Another table window closed during the run leaves the source to the run: it asks nothing (no reset of its
// list memory, no trigger output turned off), so nothing is refused, and no box. Closed with no run under way, it
// turns the trigger output off as ever.
TEST_F(SourceOwner, ATableWindowClosedDuringAnotherWindowsRunWritesNothing)
{
    QPointer<frmTestTables> other;
    qsizetype closedFrom = -1;
    qsizetype closedTo = -1;
    QString said = QStringLiteral("not read");
    // Each step set off by the one before: the main window's timers can be held behind a handler of its own,
    // so two timers of it started together need not come in their order.
    QObject outside;   // a timer of no window: held behind no handler
    At(rig->w.get(), 1500, [&] {
        other = new frmTestTables(Do160Profile(), nullptr, program.path());
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->show();
        At(other, 1000, [&] {
            closedFrom = Lines().size();
            // Read as the close returns: another window's activation after it may ask the source on its own.
            rig->w->SetStatusText(1, QString());
            other->close();
            said = rig->w->StatusText(1);
            QTimer::singleShot(int(std::max<qint64>(1, Clock::ToRealMs(1000))), &outside, [&] { closedTo = Lines().size(); });
        });
    });
    Run();
    // Nothing of it was asked, so nothing was refused: panel 1 says nothing.
    EXPECT_EQ(said, QString());
    EXPECT_EQ(tables->lblStatus->text(), QStringLiteral("Test Completed."));
    ASSERT_GE(closedFrom, 0);
    ASSERT_GE(closedTo, closedFrom);
    const QStringList between = Lines().mid(closedFrom, closedTo - closedFrom);
    for (const QString& line : between) EXPECT_EQ(line, QStringLiteral("trig:stat?")) << between.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(other.isNull());
    for (const MsgBoxRequest& r : MsgBoxLog()) ADD_FAILURE() << "a box: " << r.prompt.toStdString();

    // No run under way: the close turns the trigger output off.
    const QStringList closing = LinesOfClose(new frmTestTables(Do160Profile(), nullptr, program.path()));
    EXPECT_TRUE(closing.contains(QStringLiteral("OUTP:TTLT:STAT OFF"))) << closing.join(QLatin1String(" | ")).toStdString();
}

// The main window's relay Open during the run goes out at once, with its read-back; the run ends as stopped
// by the operator, saying the output was opened, and nothing after it closes the relay again. The relay's
// Closed during a run is refused with the run's text and writes nothing.
TEST_F(SourceOwner, RelayOpenDuringARunCutsThePowerAndEndsTheRunAsStopped)
{
    qsizetype closedClickAt = -1;
    qsizetype closedClickEnd = -1;
    qsizetype openAt = -1;
    qint64 openClickedMs = 0;
    At(rig->w.get(), 2500, [&] {
        closedClickAt = Lines().size();
        gOutputOn = 0;   // the relay shown open, so that Closed is a change
        {
            const QSignalBlocker block(rig->w->optRelay[0]);
            rig->w->optRelay[0]->setChecked(true);
        }
        QTest::mouseClick(rig->w->optRelay[1], Qt::LeftButton);
        closedClickEnd = Lines().size();
        gOutputOn = 1;
        const QSignalBlocker block(rig->w->optRelay[1]);
        rig->w->optRelay[1]->setChecked(true);
    });
    At(rig->w.get(), 3500, [&] {
        openAt = Lines().size();
        openClickedMs = Clock::NowMs();
        QTest::mouseClick(rig->w->optRelay[0], Qt::LeftButton);
    });
    const qint64 before = Clock::NowMs();
    Run();
    const qint64 ended = Clock::NowMs();
    rig->link.WaitForWritten();
    const QStringList lines = Lines();
    // The Closed clicked during the run: refused, nothing written.
    ASSERT_GE(closedClickEnd, closedClickAt);
    for (const QString& l : lines.mid(closedClickAt, closedClickEnd - closedClickAt))
        EXPECT_EQ(l, QStringLiteral("trig:stat?")) << l.toStdString();
    // The Open: at once, with its read-back.
    ASSERT_GE(openAt, 0);
    const QStringList after = lines.mid(openAt);
    const qsizetype off = after.indexOf(QStringLiteral("abort;:outp off"));
    ASSERT_GE(off, 0) << after.join(QLatin1String(" | ")).toStdString();
    for (const QString& l : after.mid(0, off)) EXPECT_EQ(l, QStringLiteral("trig:stat?")) << l.toStdString();
    EXPECT_TRUE(after.mid(off).contains(QStringLiteral("outp?"))) << after.join(QLatin1String(" | ")).toStdString();
    // The run ended soon after, stopped, saying so; nothing closed the relay again.
    EXPECT_LT(ended - openClickedMs, qint64(kOwnerRunDwellMs) / 2);
    EXPECT_LT(ended - before, qint64(kOwnerRunDwellMs));
    EXPECT_EQ(tables->lblStatus->text(), QString::fromLatin1(kRunStoppedOutputOpenedText));
    for (const QString& l : after.mid(off)) EXPECT_FALSE(ClosesOutputRelay(l)) << l.toStdString();
    const QString relay = rig->Source().Value(QStringLiteral("OUTP"));
    EXPECT_TRUE(relay == QLatin1String("0") || relay.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) << relay.toStdString();
    EXPECT_EQ(gOutputOn, 0);
}

// The same for a transient list run, the relay's Open clicked through the window system's queue: the list
// is cut at once (its poll finds it aborted), the window says the output was opened, never that the list
// completed, and neither the run's restore nor anything after it closes the relay again.
TEST_F(SourceOwner, RelayOpenDuringATransientListRunEndsItAsStoppedByThePowerCut)
{
    tables.reset();
    {
        const QSignalBlocker block(rig->w->optRelay[1]);
        rig->w->optRelay[1]->setChecked(true);   // the relay shown closed, as the source has it
    }
    rig->w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->w.get(), 2000));
    auto list = std::make_unique<frmTrans>();
    list->show();
    list->grdRegs->setText(1, ColType, QStringLiteral("V Step"));
    list->RowEventType()[1] = int16_t(EventTypeCode(QStringLiteral("V Step")));
    list->grdRegs->setText(1, ColDuration, QString::number(kOwnerRunDwellMs / 1000));
    list->grdRegs->setText(1, ColVoltage, QStringLiteral("100"));
    list->optMode[0]->setChecked(true);
    rig->Source().ClearLog();
    qsizetype openAt = -1;
    qint64 openClickedMs = 0;
    // Queued once the list is polled, as the operator's click on the main window's relay.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (openAt >= 0 || !Lines().contains(QStringLiteral("trig:stat?"), Qt::CaseInsensitive)) return;
        openAt = Lines().size();
        openClickedMs = Clock::NowMs();
        WindowQueue::Click(rig->w->optRelay[0]);
    });
    clicker.start(5);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get(), 2000));
    const qint64 before = Clock::NowMs();
    bool started = false;
    QObject::connect(list->cmdStart, &QPushButton::clicked, [&] { started = true; });
    WindowQueue::Click(list->cmdStart);
    ASSERT_TRUE(ServeEventsUntil([&] { return started && openAt >= 0 && !list->Running(); }, int(4 * kOwnerRunDwellMs)))
        << Lines().join(QLatin1String(" | ")).toStdString();
    clicker.stop();
    const qint64 ended = Clock::NowMs();
    rig->link.WaitForWritten();
    WaitUntil([] { return false; }, 300);   // whatever would still go out after the run has gone by now
    const QStringList lines = Lines();
    ASSERT_GE(openAt, 0) << lines.join(QLatin1String(" | ")).toStdString();
    const QStringList after = lines.mid(openAt);
    const qsizetype off = after.indexOf(QStringLiteral("abort;:outp off"));
    ASSERT_GE(off, 0) << after.join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(after.mid(off).contains(QStringLiteral("outp?"))) << after.join(QLatin1String(" | ")).toStdString();
    for (const QString& l : after.mid(off)) EXPECT_FALSE(ClosesOutputRelay(l)) << l.toStdString();
    EXPECT_LT(ended - openClickedMs, qint64(kOwnerRunDwellMs) / 2);
    EXPECT_LT(ended - before, qint64(kOwnerRunDwellMs));
    // Its first poll is the set-up's wait for the source's idle: the Open there ends it before its ":init".
    EXPECT_FALSE(lines.contains(QStringLiteral(":init"))) << lines.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(list->StatusBar1->currentMessage(), QString::fromLatin1(kNotStartedOutputOpenedText));
    for (const MsgBoxRequest& r : MsgBoxLog()) EXPECT_FALSE(r.prompt.contains(QLatin1String("ompleted"))) << r.prompt.toStdString();
    const QString relay = rig->Source().Value(QStringLiteral("OUTP"));
    EXPECT_TRUE(relay == QLatin1String("0") || relay.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) << relay.toStdString();
    EXPECT_EQ(gOutputOn, 0);
}

// The main window shows "Open" (the run closed the relay; nothing told the panel): a click on the selected
// "Open" during the run is the operator's power-off all the same, with no refusal box, and the run ends as
// stopped by it.
TEST_F(SourceOwner, AClickOnTheSelectedOpenDuringARunCutsThePowerWithNoBox)
{
    rig->w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->w.get(), 2000));
    qsizetype openAt = -1;
    At(rig->w.get(), 2500, [&] {
        gOutputOn = 0;
        SetQuietly(rig->w->optRelay[0]);
        openAt = Lines().size();
        WindowQueue::Click(rig->w->optRelay[0]);
    });
    Run();
    rig->link.WaitForWritten();
    const QStringList after = Lines().mid(std::max<qsizetype>(openAt, 0));
    ASSERT_GE(openAt, 0);
    const qsizetype off = after.indexOf(QStringLiteral("abort;:outp off"));
    ASSERT_GE(off, 0) << after.join(QLatin1String(" | ")).toStdString();
    for (const QString& l : after.mid(off)) EXPECT_FALSE(ClosesOutputRelay(l)) << l.toStdString();
    EXPECT_EQ(tables->lblStatus->text(), QString::fromLatin1(kRunStoppedOutputOpenedText));
    for (const MsgBoxRequest& r : MsgBoxLog()) ADD_FAILURE() << "a box: " << r.prompt.toStdString();
    EXPECT_TRUE(rig->w->optRelay[0]->isChecked());
}

// After the Open has stopped a run, the window's next run is one like any other: the program's close during
// it stops it, and the program ends within the stop's bound; no refusal box opens at its start.
TEST_F(SourceOwner, AfterTheOpenStoppedARunTheCloseStopsTheNextRun)
{
    rig->w->EndProgramOnClose = false;
    rig->w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->w.get(), 2000));
    At(rig->w.get(), 2500, [&] { WindowQueue::Click(rig->w->optRelay[0]); });
    Run();
    ASSERT_EQ(tables->lblStatus->text(), QString::fromLatin1(kRunStoppedOutputOpenedText));
    ClearMsgBoxLog();
    rig->Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));
    qint64 closedAt = 0;
    At(rig->w.get(), 2500, [&] {
        closedAt = Clock::NowMs();
        WindowQueue::Close(rig->w.get());
    });
    const qint64 took = Run();
    ASSERT_GT(closedAt, 0);
    EXPECT_LT(took, qint64(kOwnerRunDwellMs));
    EXPECT_NE(tables->lblStatus->text(), QStringLiteral("Test Completed."));
    EXPECT_NE(tables->lblStatus->text(), QString::fromLatin1(kRunStoppedOutputOpenedText));
    ASSERT_TRUE(WaitUntil([&] { return rig->w->HasShutDown(); }, double(kRunStopBoundMs)));
    EXPECT_LT(Clock::NowMs() - closedAt, kRunStopBoundMs);
    for (const MsgBoxRequest& r : MsgBoxLog())
        EXPECT_FALSE(r.prompt.contains(QLatin1String("is under way"))) << r.prompt.toStdString();
}

// The main window's lock box ticked and unticked during a Transient List run: refused as every panel action
// is, nothing written; the run ends as its own, and no relay control changes.
TEST_F(SourceOwner, TheLockBoxDuringAnotherWindowsRunWritesNothingAndEndsNoRun)
{
    tables.reset();
    gOutputOn = 1;
    SetQuietly(rig->w->optRelay[1]);
    SetQuietly(rig->w->chkFront, true);
    rig->w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->w.get(), 2000));
    auto list = std::make_unique<frmTrans>();
    list->show();
    list->grdRegs->setText(1, ColType, QStringLiteral("V Step"));
    list->RowEventType()[1] = int16_t(EventTypeCode(QStringLiteral("V Step")));
    list->grdRegs->setText(1, ColDuration, QStringLiteral("2"));
    list->grdRegs->setText(1, ColVoltage, QStringLiteral("100"));
    list->optMode[0]->setChecked(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get(), 2000));
    rig->Source().ClearLog();
    int clicks = 0;
    qsizetype firstAt = -1;
    // The lock box clicked twice while the list runs (continuously), then the list's own Stop.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clicks >= 3 || !list->Running() || !Lines().contains(QStringLiteral("trig:stat?"), Qt::CaseInsensitive)) return;
        QWidget* const window = clicks < 2 ? static_cast<QWidget*>(rig->w.get()) : static_cast<QWidget*>(list.get());
        if (QGuiApplication::focusWindow() != window->windowHandle()) {
            window->activateWindow();
            return;
        }
        if (firstAt < 0) firstAt = Lines().size();
        ++clicks;
        WindowQueue::Click(clicks <= 2 ? static_cast<QWidget*>(rig->w->chkFront) : static_cast<QWidget*>(list->cmdStop));
    });
    clicker.start(300);
    bool started = false;
    QObject::connect(list->cmdStart, &QPushButton::clicked, [&] { started = true; });
    WindowQueue::Click(list->cmdStart);
    ASSERT_TRUE(ServeEventsUntil([&] { return started && clicks == 3 && !list->Running(); }, 20000))
        << Lines().join(QLatin1String(" | ")).toStdString();
    clicker.stop();
    rig->link.WaitForWritten();
    for (const QString& l : Lines()) EXPECT_FALSE(l.startsWith(QLatin1String("syst:"), Qt::CaseInsensitive)) << l.toStdString();
    EXPECT_FALSE(list->StatusBar1->currentMessage().isEmpty());
    EXPECT_NE(list->StatusBar1->currentMessage(), QString::fromLatin1(kRunStoppedOutputOpenedText));
    EXPECT_TRUE(rig->w->optRelay[1]->isChecked());
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_TRUE(rig->w->chkFront->isChecked());
}

// Every calibration item and the Interface window, chosen in the main window during another window's run
// (a table run, a sequencer's dwell), is refused at its item with the run's text before its window is
// built: no window opens and nothing of it reaches the source. The runs go on to their own end.
TEST_F(SourceOwner, CalibrationAndInterfaceItemsAreRefusedAtTheMenuDuringARun)
{
    static const char* const kWindows[] = {"frmCalOutputuQS2", "frmOcis", "frmMcuqs", "frmRNewuQ", "frmRuqs",
                                           "frmCalCheck", "frmHighFreqCal", "frmInter"};
    QStringList built;
    for (const char* window : kWindows)
        Forms::Register(QLatin1String(window), [&built, window](const Forms::Request&) { built << QLatin1String(window); });
    struct Unregister {
        ~Unregister()
        {
            for (const char* window : kWindows) Forms::Register(QLatin1String(window), {});
        }
    } unregister;
    frmMain& w = *rig->w;
    const std::pair<const char*, QAction*> items[] = {
        {"Output", w.mnuSCalOutput},   {"Measurements", w.mnuSCalMeas}, {"Report", w.mnuSCalRep},
        {"Check output", w.mnuSCalCheck}, {"HF Output", w.mnuSCalHFVolt}, {"Interface", w.mnuSInter},
    };
    // Chooses every item; what reached the source meanwhile, and the refusals said.
    struct Chosen {
        QStringList lines;
        QStringList statuses;
        QStringList boxes;
        bool done = false;
    };
    const auto chooseAll = [&](Chosen& c) {
        for (const auto& [name, item] : items) {
            const qsizetype before = Lines().size();
            const qsizetype boxes = MsgBoxLog().size();
            w.SetStatusText(1, QString());
            item->trigger();
            c.lines << Lines().mid(before);
            c.statuses << w.StatusText(1);
            for (const MsgBoxRequest& r : MsgBoxLog().mid(boxes)) c.boxes << (r.noWait ? QString() : QStringLiteral("waits: ")) + r.prompt;
        }
        c.done = true;
    };
    const auto expectRefused = [&](const Chosen& c, const QString& run) {
        const QString refusal = RunRegistry::RefusalText(run, RunRegistry::RunRefusal::OpenWindow);
        EXPECT_TRUE(c.done);
        EXPECT_TRUE(built.isEmpty()) << built.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(c.statuses, QStringList(std::size(items), refusal));
        EXPECT_EQ(c.boxes, QStringList(std::size(items), refusal));
        for (const QString& l : c.lines) EXPECT_EQ(l, QStringLiteral("trig:stat?")) << l.toStdString();
    };

    // A table run.
    Chosen underTable;
    At(rig->w.get(), 1500, [&] { chooseAll(underTable); });
    Run();
    EXPECT_EQ(tables->lblStatus->text(), QStringLiteral("Test Completed."));
    expectRefused(underTable, tables->windowTitle());
    tables.reset();

    // A sequencer run, during its dwell.
    auto seq = std::make_unique<frmSequencer>();
    seq->show();
    seq->grdSequence->setText(SeqStepRow(1), SeqFreq, QStringLiteral("60"));
    seq->grdSequence->setText(SeqStepRow(1), SeqVolt, QStringLiteral("100"));
    seq->grdSequence->setText(SeqStepRow(1), SeqCurr, QStringLiteral("2"));
    seq->grdSequence->setText(SeqStepRow(1), SeqDwell, QStringLiteral("4"));
    Chosen underSequence;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        if (!underSequence.done && seq->StatusText().startsWith(QStringLiteral("Executing 2 of 4"))) chooseAll(underSequence);
    });
    poll.start(5);
    ClearMsgBoxLog();
    seq->mnuTRun->trigger();
    poll.stop();
    EXPECT_EQ(seq->StatusText(), QStringLiteral("Ready"));
    EXPECT_FALSE(underSequence.lines.isEmpty() && !underSequence.done);
    expectRefused(underSequence, seq->windowTitle());
    for (const QString& l : underSequence.lines) ADD_FAILURE() << "during the dwell: " << l.toStdString();
}

// A sequencer run has closed the relay ("outp on") while the main window still shows "Open": a click on the
// selected "Open" cuts the power with no refusal box, and the run ends as stopped by it. Test > Run again: the
// program's close during that run's dwell stops it, and the program ends within the stop's bound. The same with
// the sequence in loop mode.
TEST_F(SourceOwner, TheOpenStopsASequencerRunAndTheCloseStopsTheNextOne)
{
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop mode" : "once");
        tables.reset();
        if (loop) {
            // The first pass's close shut the window down: a fresh program.
            rig.reset();
            rig = LanRigForTableRuns(1000);
        }
        rig->w->EndProgramOnClose = false;
        rig->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->w.get(), 2000));
        gOutputOn = 0;
        SetQuietly(rig->w->optRelay[0]);
        auto seq = std::make_unique<frmSequencer>();
        seq->show();
        seq->grdSequence->setText(SeqStepRow(1), SeqFreq, QStringLiteral("60"));
        seq->grdSequence->setText(SeqStepRow(1), SeqVolt, QStringLiteral("120"));
        seq->grdSequence->setText(SeqStepRow(1), SeqCurr, QStringLiteral("5"));
        seq->grdSequence->setText(SeqStepRow(1), SeqDwell, QStringLiteral("8"));
        seq->chkTestOption[SeqOptLoop]->setChecked(loop);
        ClearMsgBoxLog();
        const auto inTheDwell = [&seq] { return seq->StatusText().startsWith(QStringLiteral("Executing 2 of")); };

        qsizetype openAt = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, rig->w.get(), [&] {
            if (openAt >= 0 || !inTheDwell()) return;
            openAt = Lines().size();
            WindowQueue::Click(rig->w->optRelay[0]);
        });
        poll.start(5);
        RunAsTheOperatorChoseIt(seq.get());
        poll.stop();
        rig->link.WaitForWritten();
        ASSERT_GE(openAt, 0);
        const QStringList after = Lines().mid(openAt);
        const qsizetype off = after.indexOf(QStringLiteral("abort;:outp off"));
        ASSERT_GE(off, 0) << after.join(QLatin1String(" | ")).toStdString();
        for (const QString& l : after.mid(off)) EXPECT_FALSE(ClosesOutputRelay(l)) << l.toStdString();
        EXPECT_TRUE(seq->StatusText().contains(QStringLiteral("the output relay was opened from the main window")))
            << seq->StatusText().toStdString();

        qint64 closedAt = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, rig->w.get(), [&] {
            if (closedAt > 0 || !inTheDwell()) return;
            closedAt = Clock::NowMs();
            WindowQueue::Close(rig->w.get());
        });
        closer.start(5);
        RunAsTheOperatorChoseIt(seq.get());
        closer.stop();
        ASSERT_GT(closedAt, 0);
        ASSERT_TRUE(WaitUntil([&] { return rig->w->HasShutDown(); }, double(kRunStopBoundMs)));
        EXPECT_LT(Clock::NowMs() - closedAt, kRunStopBoundMs);
        EXPECT_FALSE(seq->StatusText().startsWith(QStringLiteral("Executing")));
        for (const MsgBoxRequest& r : MsgBoxLog())
            EXPECT_FALSE(r.prompt.contains(QLatin1String("is under way"))) << r.prompt.toStdString();
        seq.reset();
    }
}
