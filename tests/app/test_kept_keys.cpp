// Keys the operator types into the main window while a measurement cycle's passes (or a front-panel handler)
// wait for a slow source: they are done as typed once the pass has returned, where the keys before them have
// moved the focus, all in one go; a box they open takes its input at once. The input here comes through the
// window system's queue, as an operator's does, and boxes run their real modal loop.
#include "panelrig.h"

#include "common/runoncewhen.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowqueue.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "measure/frmMeas.h"
#include "platform/events/clock.h"
#include "platform/events/inputhold.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The index of the first line at or after `from` that holds `part` (any case), or -1.
qsizetype LineWith(const QStringList& lines, const QString& part, qsizetype from = 0)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < lines.size(); ++i)
        if (lines[i].contains(part, Qt::CaseInsensitive)) return i;
    return -1;
}

qsizetype CountOf(const QStringList& lines, const QString& part)
{
    qsizetype n = 0;
    for (const QString& l : lines) n += l.contains(part, Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

// The main window and the standard measurement window cycling every second on a source that answers 600 ms late
// (clock time): each pass takes longer than the interval, so the passes come back to back (a pass is under way
// only inside the program's waits: tests look at it from a timer).
struct CycleRig {
    CycleRig()
    {
        rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
        ShowPanelActive(rig);
        meas = Forms::frmMeas();
        meas->chkLog->setChecked(false);
        meas->optMode[1]->setChecked(true);
        meas->txtLog->setText(QStringLiteral("1"));
        meas->show();
        ServeEventsUntil([] { return false; }, 200);   // laid out
        FakeFaults slow;
        slow.replyDelayMs = 600;
        rig.Source().SetFaults(slow);
        rig.Clear();
        QTimer::singleShot(0, meas->cmdMeas, &QPushButton::click);
        // The first pass's first query marks each pass on the wire.
        EXPECT_TRUE(ServeEventsUntil([this] { return !rig.Source().Lines().isEmpty(); }, ScaledMs(10000)));
        passMark = rig.Source().Lines().value(0);
        QApplication::setActiveWindow(rig.w.get());
        EXPECT_TRUE(ServeEventsUntil([this] { return rig.w->isActiveWindow(); }, 2000));
    }
    ~CycleRig()
    {
        if (QWidget* box = WindowQueue::OpenBox()) box->close();
        if (meas->Running()) {
            WindowQueue::Click(meas->cmdStop);
            ServeEventsUntil([this] { return !meas->Running(); }, ScaledMs(20000));
        }
        delete meas;
    }
    // Runs `give` from the program's loop once a pass has begun after this call.
    void DuringTheNextPass(std::function<void()> give)
    {
        const qsizetype passes = Passes();
        RunOnceWhen(rig.w.get(), [this, passes] { return gMeasBusy && Passes() > passes; }, std::move(give));
    }
    qsizetype Passes() { return CountOf(rig.Source().Lines(), passMark); }

    PanelRig rig{InterfaceLan};
    const WindowQueue::RealModalLoops realBoxes;
    ::frmMeas* meas = nullptr;
    QString passMark;
};

QMessageBox* RefusalBox()
{
    auto* box = qobject_cast<QMessageBox*>(WindowQueue::OpenBox());
    return box && box->text().contains(QStringLiteral("out of range")) ? box : nullptr;
}

} // namespace

// "75" and Enter typed into "Current Limit (A)" during a pass, beyond its range: the refusal box its handler
// opens takes its answer at once, given during a pass (a click on OK, Return, the box's close): the box
// closes within that pass, and the measurement window's Stop then ends the cycle. The box shows with the
// entry's value restored.
TEST(KeptKeys, ARefusalBoxOpenedByKeptKeysDuringBackToBackPassesIsAnswered)
{
    struct Answer {
        const char* name;
        std::function<void(QMessageBox*)> give;
    };
    const Answer answers[] = {
        {"click on OK", [](QMessageBox*) { WindowQueue::Click(WindowQueue::BoxButton(QStringLiteral("OK"))); }},
        {"Return", [](QMessageBox* box) { WindowQueue::Key(box, Qt::Key_Return, QStringLiteral("\r")); }},
        {"its close", [](QMessageBox* box) { WindowQueue::Close(box); }},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        CycleRig c;
        gImax = 50;
        c.rig.w->txtCurc->setFocus(Qt::OtherFocusReason);
        c.rig.w->txtCurc->selectAll();
        const QString before = c.rig.w->txtCurc->text();
        QString shownWithTheBox;
        c.DuringTheNextPass([&c] {
            WindowQueue::Type(c.rig.w.get(), QStringLiteral("75"));
            WindowQueue::Key(c.rig.w.get(), Qt::Key_Return, QStringLiteral("\r"));
        });
        // The box's loop runs beneath the test's: the answer is given from a timer, during a pass begun after
        // the box opened.
        qint64 givenAt = -1;
        qint64 closedAt = -1;
        RunOnceWhen(c.rig.w.get(), [] { return RefusalBox() != nullptr; }, [&] {
            shownWithTheBox = c.rig.w->txtCurc->text();
            const qsizetype passesAtBox = c.Passes();
            RunOnceWhen(c.rig.w.get(), [&c, passesAtBox] { return gMeasBusy && c.Passes() > passesAtBox; }, [&] {
                a.give(RefusalBox());
                givenAt = Clock::NowMs();
                RunOnceWhen(c.rig.w.get(), [] { return RefusalBox() == nullptr; }, [&] { closedAt = Clock::NowMs(); });
            });
        });
        // A box nothing can answer would hold the test's loop beneath it for good: closed from here at the bound.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] {
            if (QMessageBox* box = RefusalBox()) box->reject();
        });
        bound.start(ScaledMs(20000));
        EXPECT_TRUE(ServeEventsUntil([&] { return closedAt >= 0; }, ScaledMs(30000)));
        EXPECT_GE(givenAt, 0);
        EXPECT_LT(closedAt - givenAt, ScaledMs(4000));   // within the pass it was given in (about 1.2 s of the clock)
        EXPECT_EQ(shownWithTheBox, before);   // the refused value is gone as the refusal is given
        WindowQueue::Click(c.meas->cmdStop);
        EXPECT_TRUE(ServeEventsUntil([&c] { return !c.meas->Running(); }, ScaledMs(20000)));
        EXPECT_EQ(KeptInputCount(), 0);
    }
}

// Alt+V (the "Amplitude (V)" access key), "90" and Enter typed during a pass, the focus in "Frequency" or in
// "Current Limit (A)": the amplitude goes out, the other boxes keep their values. Tab and digits go to the box
// Tab moves the focus to.
TEST(KeptKeys, KeysKeptAfterAnAccessKeyOrTabGoWhereTheyMovedTheFocus)
{
    CycleRig c;
    frmMain& w = *c.rig.w;
    const QString freq = w.txtFreq->text();
    const QString curr = w.txtCurc->text();
    for (QLineEdit* from : {w.txtFreq, w.txtCurc}) {
        SCOPED_TRACE(from->objectName().toStdString());
        from->setFocus(Qt::OtherFocusReason);
        from->setCursorPosition(0);
        const qsizetype before = c.rig.Source().Lines().size();
        c.DuringTheNextPass([&c] {
            WindowQueue::Key(c.rig.w.get(), Qt::Key_V, QStringLiteral("v"), Qt::AltModifier);
            WindowQueue::Type(c.rig.w.get(), QStringLiteral("90"));
            WindowQueue::Key(c.rig.w.get(), Qt::Key_Return, QStringLiteral("\r"));
        });
        EXPECT_TRUE(ServeEventsUntil([&] { return LineWith(c.rig.Source().Lines(), QStringLiteral("volt:ac 90"), before) >= 0; },
                                     ScaledMs(20000)))
            << c.rig.Source().Lines().mid(before).join(" | ").toStdString();
        EXPECT_EQ(w.txtFreq->text(), freq);
        EXPECT_EQ(w.txtCurc->text(), curr);
        EXPECT_EQ(QApplication::focusWidget(), w.txtAmpc);
    }

    // Tab: the focus chain's next box gets the digits.
    QWidget* next = w.txtAmpc->nextInFocusChain();
    while (next != w.txtAmpc && !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
        next = next->nextInFocusChain();
    w.txtAmpc->setFocus(Qt::OtherFocusReason);
    ASSERT_NE(next, w.txtAmpc);
    auto* nextBox = qobject_cast<QLineEdit*>(next);
    c.DuringTheNextPass([&c] {
        WindowQueue::Key(c.rig.w.get(), Qt::Key_Tab, QStringLiteral("\t"));
        WindowQueue::Type(c.rig.w.get(), QStringLiteral("12"));
    });
    EXPECT_TRUE(ServeEventsUntil([&] { return KeptInputCount() == 0 && QApplication::focusWidget() == next; }, ScaledMs(20000)));
    if (nextBox) {
        EXPECT_TRUE(nextBox->text().contains(QStringLiteral("12"))) << nextBox->text().toStdString();
    }
    EXPECT_FALSE(w.txtAmpc->text().contains(QStringLiteral("12")));
}

// "75" and Enter kept during one pass go out in one go: the amplitude is sent before the next pass's first
// query; meanwhile the window names them as typed.
TEST(KeptKeys, KeysKeptDuringOnePassGoOutBeforeTheNextPass)
{
    CycleRig c;
    c.rig.w->txtAmpc->setFocus(Qt::OtherFocusReason);
    c.rig.w->txtAmpc->selectAll();
    qsizetype passesAtKeys = -1;
    QString note;
    c.DuringTheNextPass([&c, &passesAtKeys, &note] {
        passesAtKeys = c.Passes();
        WindowQueue::Type(c.rig.w.get(), QStringLiteral("75"));
        WindowQueue::Key(c.rig.w.get(), Qt::Key_Return, QStringLiteral("\r"));
        RunOnceWhen(c.rig.w.get(), [] { return KeptInputCount() == 6; }, [&c, &note] { note = InputNote(c.rig.w.get()); });
    });
    ASSERT_TRUE(ServeEventsUntil([&c] { return LineWith(c.rig.Source().Lines(), QStringLiteral("volt:ac 75")) >= 0; },
                                 ScaledMs(20000)));
    const QStringList lines = c.rig.Source().Lines();
    const qsizetype sent = LineWith(lines, QStringLiteral("volt:ac 75"));
    EXPECT_EQ(CountOf(lines.mid(0, sent), c.passMark), passesAtKeys) << lines.join(" | ").toStdString();
    // Meanwhile the window named the keys as typed, by the box's caption.
    EXPECT_EQ(note, QStringLiteral("Waiting for the step in progress to end: Amplitude (V): 75, Enter."));
}

// Alt+M (the Measurements menu) typed during a Recall of an empty register on a slow source, whose box then
// opens: once the box is answered and the main window is active again, the menu opens.
TEST(KeptKeys, AMenuAccessKeyKeptBehindABoxOpensTheMenuOnceTheBoxIsAnswered)
{
    PanelRig rig(InterfaceLan);
    ShowRegisterFiveOnASlowSource(rig);
    const WindowQueue::RealModalLoops realBoxes;
    RunOnceWhen(rig.w.get(), [&rig] { return LineWith(rig.Source().Lines(), QStringLiteral("*rcl 5")) >= 0; },
                [&rig] { WindowQueue::Key(rig.w.get(), Qt::Key_M, QStringLiteral("m"), Qt::AltModifier); });
    RunOnceWhen(rig.w.get(), [] {
        auto* box = qobject_cast<QMessageBox*>(WindowQueue::OpenBox());
        return box && box->text().contains(QStringLiteral("Register may be empty.")) && WindowQueue::BoxButton(QStringLiteral("OK"));
    }, [&rig] {
        WindowQueue::Click(WindowQueue::BoxButton(QStringLiteral("OK")));
        // The window manager makes the main window active again once the box has gone.
        RunOnceWhen(rig.w.get(), [] { return WindowQueue::OpenBox() == nullptr; }, [&rig] { rig.w->activateWindow(); });
    });
    WindowQueue::Click(rig.w->cmdRecall);
    EXPECT_TRUE(ServeEventsUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                                 ScaledMs(20000)));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().remove(QLatin1Char('&')), QStringLiteral("Measurements"));
    menu->close();
    EXPECT_EQ(KeptInputCount(), 0);
}

// "Upload Settings" on a source answering 150 ms late, started from the program's loop (the focus stays where it
// is); `give` runs while it waits for its "volt:rang?". Returns the source's lines once the read-back has ended,
// nothing is kept and `done()` holds, every byte written come; empty when that did not come.
QStringList GiveDuringAReadBack(PanelRig& rig, const std::function<void()>& give, const std::function<bool()>& done)
{
    FakeFaults slow;
    slow.replyDelayMs = 150;
    rig.Source().SetFaults(slow);
    rig.Clear();
    bool given = false;
    RunOnceWhen(rig.w.get(), [] { return ExchangeWaitingQuery() == QLatin1String("volt:rang?"); }, [&] {
        given = true;
        give();
    });
    QTimer::singleShot(0, rig.w->RefreshScreen, &QPushButton::click);
    const bool ended = ServeEventsUntil([&] {
        return given && KeptInputCount() == 0 && rig.Source().Lines().contains(QStringLiteral("curr:prot:del?")) && done();
    }, ScaledMs(30000));
    EXPECT_TRUE(ended) << rig.Log().join(" | ").toStdString();
    if (!ended) return {};
    ServeEventsUntil([] { return false; }, 1000);   // a closing command would have gone by now
    rig.link.WaitForWritten();
    return rig.Source().Lines();
}

// Alt+V, "90" and Enter typed while "Upload Settings", which has the focus, waits for its read-back: they wait
// like any other keys and then go where the focus is: the amplitude goes out after the read-back.
TEST(KeptKeys, KeysGivenWhileTheBusyButtonHasTheFocusGoWhereTheFocusIsAfter)
{
    PanelRig rig(InterfaceLan);
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    ShowPanelActive(rig);
    rig.w->RefreshScreen->setFocus(Qt::OtherFocusReason);
    const auto amplitudeSent = [&rig] { return LineWith(rig.Source().Lines(), QStringLiteral("volt:ac 90")) >= 0; };
    QWidget* focusAtKeys = nullptr;
    const QStringList lines = GiveDuringAReadBack(
        rig,
        [&rig, &focusAtKeys] {
            focusAtKeys = QApplication::focusWidget();
            WindowQueue::Key(rig.w.get(), Qt::Key_V, QStringLiteral("v"), Qt::AltModifier);
            WindowQueue::Type(rig.w.get(), QStringLiteral("90"));
            WindowQueue::Key(rig.w.get(), Qt::Key_Return, QStringLiteral("\r"));
        },
        amplitudeSent);
    const qsizetype sent = LineWith(lines, QStringLiteral("volt:ac 90"));
    ASSERT_GE(sent, 0) << lines.join(" | ").toStdString();
    EXPECT_GT(sent, LineWith(lines, QStringLiteral("curr:prot:del?"))) << lines.join(" | ").toStdString();
    EXPECT_EQ(focusAtKeys, rig.w->RefreshScreen);
    EXPECT_EQ(QApplication::focusWidget(), rig.w->txtAmpc);
    EXPECT_EQ(InputNote(rig.w.get()), QString());
}

// Gives `key` (Tab or Backtab) through the window system's queue until the focus is on a relay button, at
// most once round the window's controls; whether it got there.
bool TabToTheRelay(frmMain& w, Qt::Key key)
{
    const auto there = [&w] { return QApplication::focusWidget() == w.optRelay[0] || QApplication::focusWidget() == w.optRelay[1]; };
    for (int i = 0; i < 100 && !there(); ++i) {
        QWidget* const before = QApplication::focusWidget();
        WindowQueue::Key(&w, key, QString(), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        if (!ServeEventsUntil([before] { return QApplication::focusWidget() != before; }, ScaledMs(2000))) return false;
    }
    return there();
}

// The relay's Open by the keyboard while "Upload Settings" waits for a slow source, the relay closed and "Open"
// the relay button that last had the focus: Tab, Shift+Tab and the frame's access key Alt+T reach the relay at
// the selected "Closed", and Left there, or Space on "Open", is the operator's Open: "abort;:outp off" goes out
// as the query in progress returns, inside the read-back, which goes on to its end and closes nothing. The relay
// frame is disabled while the Open's handler waits for the source, and afterwards the focus is back on the
// selected relay button.
TEST(KeptKeys, TheRelaysOpenByTheKeyboardGoesOutInsideAReadBack)
{
    struct Case {
        const char* name;
        std::function<void(frmMain&)> reach;   // before the read-back: the focus brought to the relay
        Qt::Key key;                           // during it
    };
    const Case cases[] = {
        {"Alt+T, Left", [](frmMain& w) { WindowQueue::Key(&w, Qt::Key_T, QStringLiteral("t"), Qt::AltModifier); }, Qt::Key_Left},
        {"Tab, Left", [](frmMain& w) { EXPECT_TRUE(TabToTheRelay(w, Qt::Key_Tab)); }, Qt::Key_Left},
        {"Shift+Tab, Left", [](frmMain& w) { EXPECT_TRUE(TabToTheRelay(w, Qt::Key_Backtab)); }, Qt::Key_Left},
        {"Space on Open", [](frmMain& w) { w.optRelay[0]->setFocus(Qt::OtherFocusReason); }, Qt::Key_Space},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig(InterfaceLan);
        RelayClosedAtSource(rig);
        gLanTimeout = 2000;
        ShowPanelActive(rig);
        rig.w->optRelay[0]->setFocus(Qt::OtherFocusReason);
        rig.w->txtAmpc->setFocus(Qt::OtherFocusReason);
        c.reach(*rig.w);
        ServeEventsUntil([] { return false; }, 200);
        if (c.key == Qt::Key_Left) {
            EXPECT_EQ(QApplication::focusWidget(), rig.w->optRelay[1]);
        }
        QString queryAtKey;
        bool frameEnabledInOpen = true;
        const QStringList lines = GiveDuringAReadBack(
            rig,
            [&] {
                queryAtKey = ExchangeWaitingQuery();
                WindowQueue::Key(rig.w.get(), c.key, c.key == Qt::Key_Space ? QStringLiteral(" ") : QString());
                RunOnceWhen(rig.w.get(), [] { return gOutputOn == 0 && ExchangeWaitingQuery() == QLatin1String("outp?"); },
                            [&] { frameEnabledInOpen = rig.w->fraRelay->isEnabled(); });
            },
            [] { return gOutputOn == 0; });
        const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
        if (off < 0) {
            ADD_FAILURE() << "no Open: " << lines.join(" | ").toStdString();
            continue;
        }
        EXPECT_EQ(lines.value(off - 1), queryAtKey) << lines.join(" | ").toStdString();
        EXPECT_LT(off, lines.indexOf(QStringLiteral("curr:prot:del?"))) << lines.join(" | ").toStdString();
        EXPECT_EQ(RelayClosingLines(lines, off), QStringList()) << lines.join(" | ").toStdString();
        EXPECT_FALSE(frameEnabledInOpen);
        EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
        ServeEventsUntil([&rig] { return rig.w->fraRelay->isEnabled(); }, ScaledMs(5000));
        EXPECT_EQ(QApplication::focusWidget(), rig.w->optRelay[0]);
    }
}

// The relay open; during a slow read-back a "Closed" given by a click, by Space on it or by Right on the selected
// "Open", then a click on "Open" (or Left back onto it after that Right): the kept "Closed" is dropped and
// named, and nothing closes the relay.
TEST(KeptKeys, AClosedKeptBeforeTheOpenIsDroppedAndNamed)
{
    struct Case {
        const char* name;
        int focus;                              // the relay button with the focus
        std::function<void(frmMain&)> closed;   // the "Closed" given during the read-back
        const char* said;
        bool leftBack = false;                  // the Open by Left, not by a click
    };
    const Case cases[] = {
        {"click", 0, [](frmMain& w) { WindowQueue::Click(w.optRelay[1]); }, "clicked"},
        {"Space", 1, [](frmMain& w) { WindowQueue::Key(&w, Qt::Key_Space, QStringLiteral(" ")); }, "chosen"},
        {"Right", 0, [](frmMain& w) { WindowQueue::Key(&w, Qt::Key_Right); }, "chosen"},
        {"Right, Left", 0, [](frmMain& w) { WindowQueue::Key(&w, Qt::Key_Right); }, "chosen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig(InterfaceLan);
        rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
        gOutputOn = 0;
        SetQuietly(rig.w->optRelay[0]);
        gLanTimeout = 2000;
        ShowPanelActive(rig);
        rig.w->optRelay[c.focus]->setFocus(Qt::OtherFocusReason);
        const QStringList lines = GiveDuringAReadBack(
            rig,
            [&] {
                c.closed(*rig.w);
                if (c.leftBack) WindowQueue::Key(rig.w.get(), Qt::Key_Left);
                else WindowQueue::Click(rig.w->optRelay[0]);
            },
            [] { return true; });
        const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
        ASSERT_GE(off, 0) << lines.join(" | ").toStdString();
        EXPECT_EQ(RelayClosingLines(lines, off), QStringList()) << lines.join(" | ").toStdString();
        EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
        EXPECT_EQ(InputNote(rig.w.get()), QStringLiteral("Not done: \"Closed\" was %1 before the Open.").arg(QLatin1String(c.said)));
    }
}

// Alt+K ("Front Panel Lock") and then a click on "Extern." given during a pass: both wait for the pass and are
// done in the order given, as live: the lock's "syst:rem" and its read-back, then "volt:sens ext"; the lock
// ticked and "Extern." chosen, and nothing refused.
TEST(KeptKeys, AKeptAccessKeyIsDoneInItsTurnAmongTheClicksAroundIt)
{
    CycleRig c;
    frmMain& w = *c.rig.w;
    {
        const QSignalBlocker quietly(w.chkFront);
        w.chkFront->setChecked(false);
    }
    ASSERT_FALSE(w.fraSense->isHidden());
    ASSERT_TRUE(w.optSense[0]->isChecked());
    const qsizetype before = c.rig.Source().Lines().size();
    c.DuringTheNextPass([&w] {
        WindowQueue::Key(&w, Qt::Key_K, QStringLiteral("k"), Qt::AltModifier);
        WindowQueue::Click(w.optSense[1]);
    });
    EXPECT_TRUE(ServeEventsUntil([&] {
        return KeptInputCount() == 0 && LineWith(c.rig.Source().Lines(), QStringLiteral("volt:sens ext"), before) >= 0;
    }, ScaledMs(20000))) << c.rig.Source().Lines().mid(before).join(" | ").toStdString();
    ServeEventsUntil([] { return false; }, ScaledMs(3000));   // the lock's read-back has ended by now
    const QStringList lines = c.rig.Source().Lines();
    const qsizetype remote = LineWith(lines, QStringLiteral("syst:rem"), before);
    EXPECT_GE(remote, 0) << lines.mid(before).join(" | ").toStdString();
    EXPECT_LT(remote, LineWith(lines, QStringLiteral("volt:sens ext"), before)) << lines.mid(before).join(" | ").toStdString();
    EXPECT_TRUE(w.chkFront->isChecked());
    EXPECT_TRUE(w.optSense[1]->isChecked());
    EXPECT_EQ(WindowQueue::OpenBox(), nullptr);
}

// Alt+T (the measurement window's "Stop") typed into it during a pass is its Stop, as a click on it is: the
// window says it stops after this pass, and no further pass begins.
TEST(KeptKeys, AKeptAccessKeyForStopStopsAfterThePassAsItsClickDoes)
{
    CycleRig c;
    QApplication::setActiveWindow(c.meas);
    ASSERT_TRUE(ServeEventsUntil([&c] { return c.meas->isActiveWindow(); }, 2000));
    qsizetype passesAtKey = -1;
    QString note;
    c.DuringTheNextPass([&] {
        passesAtKey = c.Passes();
        WindowQueue::Key(c.meas, Qt::Key_T, QStringLiteral("t"), Qt::AltModifier);
        RunOnceWhen(c.meas, [&c] { return !InputNote(c.meas).isEmpty(); }, [&] { note = InputNote(c.meas); });
    });
    EXPECT_TRUE(ServeEventsUntil([&] { return passesAtKey >= 0 && !c.meas->Running() && KeptInputCount() == 0; },
                                 ScaledMs(20000)));
    EXPECT_EQ(note, QStringLiteral("Stopping after this pass..."));
    EXPECT_EQ(c.Passes(), passesAtKey) << c.rig.Source().Lines().join(" | ").toStdString();
    EXPECT_EQ(KeptInputCount(), 0);
}

// A click into "Amplitude (V)", Ctrl+A, "100" and Enter typed while a Recall waits for a slow source whose
// register is empty: they wait behind the box the Recall opens; once it is answered the click puts the focus in
// the box, Ctrl+A selects what is there (an editing key, not a shortcut of the window) and the amplitude typed
// goes out, whether the window is made active again once the box has gone (a window manager) or not.
TEST(KeptKeys, AClickIntoAnEntryAndTheEditingKeysAfterItKeptAcrossABoxGoIntoTheEntry)
{
    for (const bool activated : {false, true}) {
        SCOPED_TRACE(activated ? "made active again" : "no window manager");
        PanelRig rig(InterfaceLan);
        ShowRegisterFiveOnASlowSource(rig);
        const WindowQueue::RealModalLoops realBoxes;
        rig.w->txtFreq->setFocus(Qt::OtherFocusReason);
        RunOnceWhen(rig.w.get(), [&rig] { return LineWith(rig.Source().Lines(), QStringLiteral("*rcl 5")) >= 0; }, [&rig] {
            WindowQueue::Click(rig.w->txtAmpc, QPoint(4, rig.w->txtAmpc->height() / 2));
            WindowQueue::Key(rig.w.get(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
            WindowQueue::Type(rig.w.get(), QStringLiteral("100"));
            WindowQueue::Key(rig.w.get(), Qt::Key_Return, QStringLiteral("\r"));
        });
        RunOnceWhen(rig.w.get(), [] {
            auto* box = qobject_cast<QMessageBox*>(WindowQueue::OpenBox());
            return box && box->text().contains(QStringLiteral("Register may be empty.")) && WindowQueue::BoxButton(QStringLiteral("OK"));
        }, [&rig, activated] {
            WindowQueue::Click(WindowQueue::BoxButton(QStringLiteral("OK")));
            if (activated)
                RunOnceWhen(rig.w.get(), [] { return WindowQueue::OpenBox() == nullptr; }, [&rig] { rig.w->activateWindow(); });
        });
        // A refusal box (the digits typed into what was there) would hold the test's loop beneath it: closed from
        // here at the bound.
        QString refused;
        QTimer bound;
        QObject::connect(&bound, &QTimer::timeout, [&refused] {
            if (auto* box = qobject_cast<QMessageBox*>(WindowQueue::OpenBox()); box && box->text().contains(QStringLiteral("range"))) {
                refused = box->text();
                box->reject();
            }
        });
        bound.start(ScaledMs(500));
        WindowQueue::Click(rig.w->cmdRecall);
        EXPECT_TRUE(ServeEventsUntil([&rig] {
            return KeptInputCount() == 0 && LineWith(rig.Source().Lines(), QStringLiteral("volt:ac 100")) >= 0;
        }, ScaledMs(20000))) << rig.Source().Lines().join(" | ").toStdString() << " / " << rig.w->txtAmpc->text().toStdString();
        ServeEventsUntil([] { return false; }, 300);
        EXPECT_EQ(WindowQueue::OpenBox(), nullptr);
        EXPECT_EQ(rig.w->txtAmpc->text().toDouble(), 100.0) << rig.w->txtAmpc->text().toStdString();
        EXPECT_EQ(rig.w->focusWidget(), rig.w->txtAmpc) << (rig.w->focusWidget() ? rig.w->focusWidget()->objectName().toStdString() : "none");
        EXPECT_EQ(InputNote(rig.w.get()), QString());
        EXPECT_EQ(refused, QString());
        bound.stop();
    }
}

// While keys wait for a pass, the window names them as typed, each under the control it goes to: no lone
// modifier presses, Space and Shift+Tab by their names, the keys after an access key or a click under the box
// these move the focus to.
TEST(KeptKeys, TheWaitingNoteNamesTheKeysAsTypedUnderTheControlTheyGoTo)
{
    struct Case {
        const char* name;
        int units;   // the units kept (each press and release its own)
        std::function<void(frmMain&)> give;
        const char* note;
    };
    const Case cases[] = {
        {"Alt, Alt+V, 1, Enter", 8,
         [](frmMain& w) {
             WindowQueue::Key(&w, Qt::Key_Alt, QString(), Qt::AltModifier);
             WindowQueue::Key(&w, Qt::Key_V, QStringLiteral("v"), Qt::AltModifier);
             WindowQueue::Type(&w, QStringLiteral("1"));
             WindowQueue::Key(&w, Qt::Key_Return, QStringLiteral("\r"));
         },
         "Waiting for the step in progress to end: Frequency: Alt+V, Amplitude (V): 1, Enter."},
        {"click into Amplitude, Ctrl, Ctrl+A, Space, Shift, Shift+Tab", 11,
         [](frmMain& w) {
             WindowQueue::Click(w.txtAmpc);
             WindowQueue::Key(&w, Qt::Key_Control, QString(), Qt::ControlModifier);
             WindowQueue::Key(&w, Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
             WindowQueue::Key(&w, Qt::Key_Space, QStringLiteral(" "));
             WindowQueue::Key(&w, Qt::Key_Shift, QString(), Qt::ShiftModifier);
             WindowQueue::Key(&w, Qt::Key_Backtab, QString(), Qt::ShiftModifier);
         },
         "Waiting for the step in progress to end: \"Amplitude (V)\", Amplitude (V): Ctrl+A, Space, Shift+Tab."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CycleRig c;
        WindowQueue::BoxAnswerer answerer(ScaledMs(300));   // the refusal of what the keys leave in a box
        c.rig.w->txtFreq->setFocus(Qt::OtherFocusReason);
        c.rig.w->txtFreq->setCursorPosition(0);
        QString note;
        c.DuringTheNextPass([&] {
            k.give(*c.rig.w);
            RunOnceWhen(c.rig.w.get(), [&k] { return KeptInputCount() == k.units; }, [&] { note = InputNote(c.rig.w.get()); });
        });
        EXPECT_TRUE(ServeEventsUntil([&note] { return !note.isEmpty(); }, ScaledMs(20000)));
        EXPECT_EQ(note, QLatin1String(k.note));
        ServeEventsUntil([] { return KeptInputCount() == 0; }, ScaledMs(20000));
    }
}
