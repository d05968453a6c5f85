// The operator's input waits for the handler in progress: a click, a key or a window's close that the
// window system queues while a handler waits is handled, in the order it came, once that handler has
// returned, the busy pointer showing meanwhile; where the code that waits lets input in, it is handled in
// the wait, and what it starts that waits holds input in turn. The input here comes through the window
// system's queue, as an operator's does.
#include "platform/events/inputhold.h"

#include "common/windowqueue.h"
#include "inputholdrig.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <gtest/gtest.h>

// A click and a close queued while a handler waits: nothing of them inside the wait (the busy pointer
// shows), then both, in their order, once the handler has returned.
TEST(InputHold, InputQueuedInAHandlersWaitIsHandledInOrderAfterIt)
{
    InputHoldWindow w;
    bool queued = false;
    bool busyShown = false;
    QStringList inWait;
    QObject::connect(w.first, &QPushButton::clicked, &w, [&] {
        RunOnceWhen(&w, [] { return true; }, [&] {
            WindowQueue::Click(w.second);
            WindowQueue::Close(&w);
            queued = true;
            busyShown = InputHeld() && QGuiApplication::overrideCursor() &&
                        QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
        });
        WaitUntil([] { return false; }, 400);
        inWait = w.done;
    });
    WindowQueue::Click(w.first);
    ServeQueuedInput();
    EXPECT_TRUE(queued);
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(inWait, QStringList{QStringLiteral("first@0")});
    EXPECT_EQ(w.done, (QStringList{"first@0", "second@0", "close@0"}));
    EXPECT_FALSE(InputHeld());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Keys typed while a handler waits reach the entry after it, in their order.
TEST(InputHold, KeysQueuedInAWaitAreTypedInOrderAfterIt)
{
    InputHoldWindow w;
    w.entry->setFocus();
    QString inWait = QStringLiteral("-");
    QObject::connect(w.first, &QPushButton::clicked, &w, [&] {
        w.entry->setFocus();
        RunOnceWhen(&w, [] { return true; }, [&] {
            WindowQueue::Key(&w, Qt::Key_1, QStringLiteral("1"));
            WindowQueue::Key(&w, Qt::Key_2, QStringLiteral("2"));
        });
        WaitUntil([] { return false; }, 300);
        inWait = w.entry->text();
    });
    w.first->click();
    ServeQueuedInput();
    EXPECT_EQ(inWait, QString());
    EXPECT_EQ(w.entry->text(), QStringLiteral("12"));
}

// Where the waiting code lets input in, the click is handled inside its wait, one wait deeper; the click's
// own handler, waiting, holds the next click until it has returned.
TEST(InputHold, InputLetInIsHandledInTheWaitAndWhatItStartsHoldsInTurn)
{
    InputHoldWindow w;
    const InputLetIn letIn;   // the test's own waits let input in
    bool secondsWaitDone = false;
    QObject::connect(w.second, &QPushButton::clicked, &w, [&] {
        RunOnceWhen(&w, [] { return true; }, [&] { WindowQueue::Click(w.first); });
        WaitUntil([] { return false; }, 300);
        secondsWaitDone = true;
        w.Note(QStringLiteral("second returns"));
    });
    RunOnceWhen(&w, [] { return true; }, [&] { WindowQueue::Click(w.second); });
    WaitUntil([&] { return secondsWaitDone && w.done.size() >= 3; }, 3000);
    EXPECT_EQ(w.done, (QStringList{"second@1", "second returns@1", "first@1"}));
}

// The handler in progress was started by an assistive technology's action (the button's press): its wait
// holds a click queued meanwhile all the same.
TEST(InputHold, AHandlerStartedByAnAccessibilityActionHoldsInputToo)
{
    InputHoldWindow w;
    QStringList inWait;
    QObject::connect(w.first, &QPushButton::clicked, &w, [&] {
        RunOnceWhen(&w, [] { return true; }, [&] { WindowQueue::Click(w.second); });
        WaitUntil([] { return false; }, 400);
        inWait = w.done;
    });
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(w.first);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(ServeEventsUntil([&] { return w.done.size() >= 2; }, 3000));
    EXPECT_EQ(inWait.size(), 1);
    ASSERT_EQ(w.done.size(), 2);
    EXPECT_TRUE(w.done[0].startsWith(QLatin1String("first@")));
    EXPECT_TRUE(w.done[1].startsWith(QLatin1String("second@")));
}
