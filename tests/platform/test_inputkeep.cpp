// What the operator does during a wait is done as aimed: a click is kept with the control it was made on, its
// place there and its time stamp, and handed back through the window system once the handler has returned,
// at the control's place then; a control no longer available gets nothing and the window says so; keys go to
// the box they were typed into; a box opened after the wait neither takes nor drops what was kept; a
// control taken at once gets its click in the wait. The input here comes through the window system's queue,
// as an operator's does.
#include "platform/events/inputhold.h"

#include "common/timescale.h"
#include "common/windowqueue.h"
#include "inputholdrig.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowsystem.h"

#include <QDialog>
#include <QKeyEvent>
#include <QShortcut>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Counts the double clicks and the auto-repeated keys a widget gets.
class KeptEventCounter : public QObject {
public:
    explicit KeptEventCounter(QWidget* w) { w->installEventFilter(this); }
    int doubleClicks = 0;
    int repeatedKeys = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick) ++doubleClicks;
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->isAutoRepeat()) ++repeatedKeys;
        return false;
    }
};

// "First" waits `ms` of the clock; `during` runs once from inside that wait.
void FirstButtonWaits(InputHoldWindow& w, double ms, std::function<void()> during, std::function<void()> after = {})
{
    QObject::connect(w.first, &QPushButton::clicked, &w, [&w, ms, during = std::move(during), after = std::move(after)] {
        RunOnceWhen(&w, [] { return true; }, during);
        WaitUntil([] { return false; }, ms);
        if (after) after();
    });
}

// Clears what a test leaves kept or said.
struct KeptInputReset {
    ~KeptInputReset() { ForgetKeptInput(); }
};

} // namespace

// A click made on "Second" while "First" waits, and the window's layout then moves "Second" down by one row
// (the old place now under "First"): the click acts on "Second", once, after the handler; the window named it
// as waiting meanwhile; no double click comes of it.
TEST(InputKeep, AClickKeptDuringAWaitActsOnItsControlWhereverTheLayoutMovedIt)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    KeptEventCounter counter(w.second);
    QPoint oldPlace;
    QString waitingNote;
    FirstButtonWaits(w, 400, [&] {
        oldPlace = w.second->mapTo(&w, w.second->rect().center());
        WindowQueue::Click(w.second);
        RunOnceWhen(&w, [] { return KeptInputCount() == 1; }, [&] {
            waitingNote = InputNote(&w);
            w.note->setFixedHeight(w.second->y() - w.first->y());   // one row down
        });
    });
    WindowQueue::Click(w.first);
    ServeQueuedInput();
    EXPECT_EQ(w.done, (QStringList{"first@0", "second@0"}));
    EXPECT_EQ(w.childAt(oldPlace), w.first);   // the old place is the other button's now
    EXPECT_EQ(waitingNote, QStringLiteral("Waiting for \"First\" to end: \"Second\"."));
    EXPECT_EQ(InputNote(&w), QString());
    EXPECT_EQ(counter.doubleClicks, 0);
    EXPECT_EQ(KeptInputCount(), 0);
}

// A kept click whose control the handler disables: nothing acts, and the window says what was not done; the
// operator's next click clears the word.
TEST(InputKeep, AKeptClickOnAControlDisabledMeanwhileDoesNothingAndIsNamed)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    FirstButtonWaits(w, 300, [&] { WindowQueue::Click(w.second); }, [&] { w.second->setEnabled(false); });
    WindowQueue::Click(w.first);
    ServeQueuedInput();
    EXPECT_EQ(w.done, QStringList{"first@0"});
    EXPECT_EQ(InputNote(&w), QStringLiteral("Not done: \"Second\" was no longer available."));
    w.second->setEnabled(true);
    WindowQueue::Click(w.second);
    ServeQueuedInput();
    EXPECT_EQ(w.done, (QStringList{"first@0", "second@0"}));
    EXPECT_EQ(InputNote(&w), QString());
}

// Clicks kept with their time stamps: two 1 s apart are two clicks and no double click; two 100 ms apart are
// the double click the operator made.
TEST(InputKeep, KeptClicksKeepTheTimeBetweenThem)
{
    const KeptInputReset reset;
    struct Case {
        ulong apart;
        int doubleClicks;
    };
    for (const Case c : {Case{1000, 0}, Case{100, 1}}) {
        InputHoldWindow w;
        KeptEventCounter counter(w.second);
        FirstButtonWaits(w, 300, [&] {
            WindowQueue::Click(w.second, QPoint(-1, -1), 900000);
            WindowQueue::Click(w.second, QPoint(-1, -1), 900000 + c.apart);
        });
        WindowQueue::Click(w.first);
        ServeQueuedInput();
        EXPECT_EQ(w.done.count(QStringLiteral("second@0")), 2) << c.apart;
        EXPECT_EQ(counter.doubleClicks, c.doubleClicks) << c.apart;
    }
}

// A click on the second box, digits and Enter typed while a handler waits (the focus in the first box): the
// digits and the Enter go to the box clicked.
TEST(InputKeep, DigitsTypedAfterAKeptClickOnABoxGoToThatBox)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    int entered = 0;
    QObject::connect(w.entry2, &QLineEdit::returnPressed, [&] { ++entered; });
    w.entry->setFocus();
    FirstButtonWaits(w, 300, [&] {
        WindowQueue::Click(w.entry2);
        WindowQueue::Type(&w, QStringLiteral("100"));
        WindowQueue::Key(&w, Qt::Key_Return, QStringLiteral("\r"));
    });
    w.first->click();
    ServeQueuedInput();
    EXPECT_EQ(w.entry->text(), QString());
    EXPECT_EQ(w.entry2->text(), QStringLiteral("100"));
    EXPECT_EQ(entered, 1);
}

// A shortcut, an auto-repeated key and a wheel turn given during a wait are kept: nothing of them inside it,
// and after it the shortcut acts and the repeated key comes as repeated.
TEST(InputKeep, ShortcutsAndRepeatedKeysAreKeptAsTheyCame)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &w);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    KeptEventCounter counter(w.entry);
    w.entry->setFocus();
    int inWait = -1;
    FirstButtonWaits(w, 300, [&] {
        using Q = QWindowSystemInterface;
        QWindow* window = WindowQueue::HandleOf(&w);
        Q::handleKeyEvent<Q::AsynchronousDelivery>(window, QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        Q::handleKeyEvent<Q::AsynchronousDelivery>(window, QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            Q::handleKeyEvent<Q::AsynchronousDelivery>(window, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier,
                                                       QStringLiteral("x"), i > 0);
        Q::handleKeyEvent<Q::AsynchronousDelivery>(window, QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier,
                                                   QStringLiteral("x"));
    }, [&] { inWait = shortcuts; });
    w.first->click();
    ServeQueuedInput();
    EXPECT_EQ(inWait, 0);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(w.entry->text(), QStringLiteral("xxx"));
    EXPECT_EQ(counter.repeatedKeys, 2);
}

// A wheel turn over a box given during a wait turns it once the handler has returned.
TEST(InputKeep, AWheelTurnIsKeptAndTurnsItsBoxAfterTheWait)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    auto* spin = new QSpinBox(&w);
    spin->setRange(0, 10);
    w.layout()->addWidget(spin);
    ServeQueuedInput();
    int inWait = -1;
    FirstButtonWaits(w, 300, [&] {
        using Q = QWindowSystemInterface;
        const QPoint at = spin->rect().center();
        Q::handleWheelEvent(WindowQueue::HandleOf(&w), 950000, spin->mapTo(&w, at), spin->mapToGlobal(at), QPoint(),
                            QPoint(0, 120));
    }, [&] { inWait = spin->value(); });
    WindowQueue::Click(w.first);
    ServeQueuedInput();
    EXPECT_EQ(inWait, 0);
    EXPECT_EQ(spin->value(), 1);
}

// A handler waits, then opens a box with its real loop; a click and the window's close given during the wait
// are neither taken nor dropped by the box's loop: the box is answered, then the click acts and the close
// runs, in their order.
TEST(InputKeep, InputKeptBeforeABoxOpensGoesAfterTheBoxAndTheHandler)
{
    const KeptInputReset reset;
    const WindowQueue::RealModalLoops realBoxes;
    InputHoldWindow w;
    QStringList atBox;
    FirstButtonWaits(w, 300, [&] {
        WindowQueue::Click(w.second);
        WindowQueue::Close(&w);
    }, [&] {
        RunOnceWhen(&w, [] { return WindowQueue::BoxButton(QStringLiteral("OK")) != nullptr; }, [&] {
            atBox = w.done;
            WindowQueue::Click(WindowQueue::BoxButton(QStringLiteral("OK")));
        });
        MsgBox(QStringLiteral("The step has ended."), vbOKOnly);
        w.Note(QStringLiteral("box answered"));
    });
    WindowQueue::Click(w.first);
    EXPECT_TRUE(ServeEventsUntil([&] { return w.done.size() >= 4; }, ScaledMs(5000)));
    EXPECT_EQ(atBox, QStringList{"first@0"});
    EXPECT_EQ(w.done, (QStringList{"first@0", "box answered@0", "second@0", "close@0"}));
}

// Two clicks kept: the first opens a window modally; the second acts only once that window has closed.
TEST(InputKeep, TheNextKeptClickWaitsForAWindowTheFirstOpened)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    QStringList whileOpen;
    auto* opener = new QPushButton(QStringLiteral("Open"), &w);
    w.layout()->addWidget(opener);
    QObject::connect(opener, &QPushButton::clicked, &w, [&] {
        QDialog dialog(&w);
        RunOnceWhen(&w, [&dialog] { return dialog.isVisible(); }, [&] {
            whileOpen = w.done;
            QTimer::singleShot(ScaledMs(200), &dialog, [&dialog] { WindowQueue::Key(&dialog, Qt::Key_Escape); });
        });
        dialog.exec();
        w.Note(QStringLiteral("dialog closed"));
    });
    ServeQueuedInput();
    FirstButtonWaits(w, 300, [&] {
        WindowQueue::Click(opener);
        WindowQueue::Click(w.second);
    });
    WindowQueue::Click(w.first);
    EXPECT_TRUE(ServeEventsUntil([&] { return w.done.size() >= 3; }, ScaledMs(5000)));
    EXPECT_EQ(whileOpen, QStringList{"first@0"});
    EXPECT_EQ(w.done, (QStringList{"first@0", "dialog closed@0", "second@0"}));
}

// A control taken at once gets its click (a press and release on it, or Space with the focus on it) handed
// over inside the wait, disabled or not; where input is not held it takes the click through its own signal;
// queued as a box is about to open, the click is handed over at once too.
TEST(InputKeep, AControlTakenAtOnceGetsItsClickInsideTheWait)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    QStringList taken;
    TakeClickAtOnce(w.second, [&] { taken << QStringLiteral("taken@%1 held=%2").arg(WaitDepth()).arg(InputHeld()); });
    FirstButtonWaits(w, 400, [&] {
        w.second->setEnabled(false);
        WindowQueue::Click(w.second);
        RunOnceWhen(&w, [&] { return taken.size() == 1; }, [&] {
            w.second->setEnabled(true);
            w.second->setFocus();
            WindowQueue::Key(&w, Qt::Key_Space, QStringLiteral(" "));
        });
    }, [&] { w.Note(QStringLiteral("first returns")); });
    WindowQueue::Click(w.first);
    ServeQueuedInput();
    EXPECT_EQ(taken, (QStringList{"taken@1 held=1", "taken@1 held=1"}));
    EXPECT_EQ(w.done, (QStringList{"first@0", "first returns@0"}));

    // Not held: its own click.
    taken.clear();
    WindowQueue::Click(w.second);
    ServeQueuedInput();
    EXPECT_EQ(taken, QStringList());
    EXPECT_EQ(w.done.last(), QStringLiteral("second@0"));

    // Queued as a box opens.
    const WindowQueue::RealModalLoops realBoxes;
    auto* boxer = new QPushButton(QStringLiteral("Box"), &w);
    w.layout()->addWidget(boxer);
    ServeQueuedInput();
    QObject::connect(boxer, &QPushButton::clicked, &w, [&] {
        WindowQueue::Click(w.second);
        RunOnceWhen(&w, [&] { return !taken.isEmpty() && WindowQueue::BoxButton(QStringLiteral("OK")); },
                       [] { WindowQueue::Click(WindowQueue::BoxButton(QStringLiteral("OK"))); });
        MsgBox(QStringLiteral("Box"), vbOKOnly);
    });
    WindowQueue::Click(boxer);
    EXPECT_TRUE(ServeEventsUntil([&] { return !taken.isEmpty() && !WindowQueue::OpenBox(); }, ScaledMs(5000)));
    EXPECT_EQ(taken.size(), 1);
    EXPECT_EQ(w.done.count(QStringLiteral("second@0")), 1);   // only the click before the box's
}

// Kept input dropped for a control: it never acts, and the window says why.
TEST(InputKeep, DroppedKeptInputNeverActsAndTheWindowSaysWhy)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    const QString why = QStringLiteral("Not done: \"Second\" was clicked before the Open.");
    FirstButtonWaits(w, 300, [&] {
        WindowQueue::Click(w.second);
        RunOnceWhen(&w, [] { return KeptInputCount() == 1; }, [&] { DropKeptInputFor(w.second, why); });
    });
    WindowQueue::Click(w.first);
    ServeQueuedInput();
    EXPECT_EQ(w.done, QStringList{"first@0"});
    EXPECT_EQ(InputNote(&w), why);
}

// The program's own close() inside a wait goes at once; the pointer hovering is not kept.
TEST(InputKeep, TheProgramsOwnCloseAndHoverMovesAreNotKept)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    int movesInWait = 0;
    bool inWait = false;
    w.second->setMouseTracking(true);
    struct Moves : QObject {
        int* count;
        bool* inWait;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseMove && *inWait) ++*count;
            return false;
        }
    } moves;
    moves.count = &movesInWait;
    moves.inWait = &inWait;
    w.second->installEventFilter(&moves);
    FirstButtonWaits(w, 300, [&] {
        inWait = true;
        w.close();
        using Q = QWindowSystemInterface;
        const QPoint at = w.second->rect().center();
        Q::handleMouseEvent<Q::AsynchronousDelivery>(WindowQueue::HandleOf(&w), w.second->mapTo(&w, at),
                                                     w.second->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                                     QEvent::MouseMove);
    }, [&] { inWait = false; });
    WindowQueue::Click(w.first);
    ServeQueuedInput();
    EXPECT_EQ(w.done, (QStringList{"first@0", "close@1"}));
    EXPECT_GE(movesInWait, 1);
}

// A key, a click and a wheel turn kept and handed back leave the window system's mode as it was: events
// queued, not delivered at once.
TEST(InputKeep, HandingBackLeavesTheWindowSystemsModeAsItWas)
{
    const KeptInputReset reset;
    InputHoldWindow w;
    auto* spin = new QSpinBox(&w);
    spin->setRange(0, 10);
    spin->setFocusPolicy(Qt::StrongFocus);   // the wheel leaves the focus in the entry
    w.layout()->addWidget(spin);
    ServeQueuedInput();
    ASSERT_FALSE(QWindowSystemInterfacePrivate::synchronousWindowSystemEvents);
    w.entry->setFocus();
    FirstButtonWaits(w, 300, [&] {
        const QPoint at = spin->rect().center();   // first: the window's note then moves the spin box
        QWindowSystemInterface::handleWheelEvent(WindowQueue::HandleOf(&w), 950000, spin->mapTo(&w, at),
                                                 spin->mapToGlobal(at), QPoint(), QPoint(0, 120));
        WindowQueue::Type(&w, QStringLiteral("7"));
        WindowQueue::Click(w.second);
    });
    w.first->click();
    ServeQueuedInput();
    EXPECT_EQ(w.entry->text(), QStringLiteral("7"));
    EXPECT_EQ(w.done, (QStringList{"first@0", "second@0"}));
    EXPECT_EQ(spin->value(), 1);
    EXPECT_FALSE(QWindowSystemInterfacePrivate::synchronousWindowSystemEvents);
}

// A click queued in the window system as the handler opens a box (after its wait) is taken into the keep
// before the box's loop could drop it: it acts once the box is answered and the handler has returned.
TEST(InputKeep, AClickStillQueuedAsABoxOpensIsKeptNotDropped)
{
    const KeptInputReset reset;
    const WindowQueue::RealModalLoops realBoxes;
    InputHoldWindow w;
    FirstButtonWaits(w, 200, [] {}, [&] {
        WindowQueue::Click(w.second);   // still in the window system's queue as the box shows
        RunOnceWhen(&w, [] { return WindowQueue::BoxButton(QStringLiteral("OK")) != nullptr; },
                    [] { WindowQueue::Click(WindowQueue::BoxButton(QStringLiteral("OK"))); });
        MsgBox(QStringLiteral("The step has ended."), vbOKOnly);
        w.Note(QStringLiteral("box answered"));
    });
    WindowQueue::Click(w.first);
    EXPECT_TRUE(ServeEventsUntil([&] { return w.done.size() >= 3; }, ScaledMs(5000)));
    EXPECT_EQ(w.done, (QStringList{"first@0", "box answered@0", "second@0"}));
}
