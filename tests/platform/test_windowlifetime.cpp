// The window rule of the platform: a window closed (or deleteLater'd) from one of its handlers is hidden at
// once and deleted only after the outermost of its handlers has returned, though a nested loop runs in
// between; a handler is an event dispatched to the window or to anything inside it (a menu it opened
// counts as the window), or code run inside a WindowHandlerScope.
#include "platform/events/windowlifetime.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A nested loop as a wait runs one: events (a deferred delete among them) are delivered inside it.
void SpinNestedLoop()
{
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SettleDeletes()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

struct LifetimeWindow {
    QPointer<QWidget> window = new QWidget;
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("Close"), window);
    LifetimeWindow()
    {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
};

} // namespace

// Closed from a click (an event the window's button gets), then waiting: hidden and alive throughout the
// wait, gone once the click has been handled and events run.
TEST(WindowLifetime, AClickThatClosesAndWaitsKeepsTheWindowUntilItReturns)
{
    LifetimeWindow w;
    bool aliveAfterTheWait = false;
    bool hiddenInTheWait = false;
    QObject::connect(w.button, &QPushButton::clicked, [&] {
        w.window->close();
        EXPECT_TRUE(WindowGoing(w.window));
        SpinNestedLoop();
        aliveAfterTheWait = !w.window.isNull();
        hiddenInTheWait = w.window && w.window->isHidden();
        EXPECT_TRUE(w.window && WindowDeleteHeld(w.window));
        if (w.window) w.window->setWindowTitle(QStringLiteral("still mine"));   // touched after the wait
    });
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_TRUE(aliveAfterTheWait);
    EXPECT_TRUE(hiddenInTheWait);
    SettleDeletes();
    EXPECT_TRUE(w.window.isNull());
}

// Handlers nest (a click inside the wait of another): the delete waits for the outermost; deleteLater
// is held as the close is; code run by another window inside a WindowHandlerScope counts too.
TEST(WindowLifetime, TheOutermostHandlerAndExplicitScopesDecide)
{
    LifetimeWindow w;
    QObject::connect(w.button, &QPushButton::clicked, [&] {
        w.window->deleteLater();
        SpinNestedLoop();
        EXPECT_FALSE(w.window.isNull());
    });
    {
        const WindowHandlerScope outer(w.button);   // its code, run from elsewhere
        EXPECT_TRUE(InWindowHandler(w.window));
        QTest::mouseClick(w.button, Qt::LeftButton);
        SpinNestedLoop();
        EXPECT_FALSE(w.window.isNull()) << "deleted while the outer handler was still on the stack";
    }
    SettleDeletes();
    EXPECT_TRUE(w.window.isNull());
}

// A menu entry chosen from the window's own menu is a handler of the window, though the menu is a window
// of its own; a window at rest that nothing holds is deleted as deleteLater always did.
TEST(WindowLifetime, AMenuOfTheWindowCountsAsTheWindow)
{
    LifetimeWindow w;
    auto* menu = new QMenu(w.window);
    QAction* exit = menu->addAction(QStringLiteral("Exit"));
    EXPECT_EQ(HandlerWindowOf(menu), w.window.data());
    EXPECT_EQ(HandlerWindowOf(exit), w.window.data());
    bool alive = false;
    QObject::connect(exit, &QAction::triggered, [&] {
        w.window->close();
        SpinNestedLoop();
        alive = !w.window.isNull();
    });
    menu->popup(w.window->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
    EXPECT_TRUE(alive);
    SettleDeletes();
    EXPECT_TRUE(w.window.isNull());

    LifetimeWindow idle;
    idle.window->deleteLater();
    SettleDeletes();
    EXPECT_TRUE(idle.window.isNull());
    EXPECT_EQ(HandlerWindowOf(nullptr), nullptr);
}
