#include "platform/inputhold.h"

#include "platform/clock.h"

#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>

namespace {
// The wait depth whose waits an InputLetIn lets input in at (-1: none).
thread_local int tLetInDepth = -1;

// The waits on the stack that hold input.
thread_local int tHeldWaits = 0;

std::function<bool()>& RunCodeTest()
{
    static std::function<bool()> test;
    return test;
}
} // namespace

InputLetIn::InputLetIn() : mOuterDepth(std::exchange(tLetInDepth, WaitDepth())) {}

InputLetIn::~InputLetIn() { tLetInDepth = mOuterDepth; }

bool InputLetInHere()
{
    if (tLetInDepth == WaitDepth()) return true;
    const auto& test = RunCodeTest();
    return test && test();
}

void SetRunCodeTest(std::function<bool()> test) { RunCodeTest() = std::move(test); }

bool InputHeld() { return tHeldWaits > 0; }

HeldInputWait::HeldInputWait(bool holds) : mHolds(holds)
{
    if (!mHolds) return;
    // The pointer says the click waits; once per outermost held wait (the pointer stacks otherwise).
    if (tHeldWaits++ == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

HeldInputWait::~HeldInputWait()
{
    if (!mHolds) return;
    if (--tHeldWaits == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

void TakeClickAtOnce(QWidget* control, std::function<void()> action)
{
    // Input is held in the window system's queue for now: nothing is kept apart, so nothing is taken early.
    (void)control;
    (void)action;
}

void DropKeptInputFor(QWidget* control, const QString& why)
{
    (void)control;
    (void)why;
}
