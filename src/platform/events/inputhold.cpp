#include "platform/events/inputhold.h"

#include "platform/events/clock.h"
#include "platform/events/inputkeep.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <utility>

namespace {
// The wait depth whose waits an InputLetIn lets input in at (-1: none).
thread_local int tLetInDepth = -1;

// The holding waits on this thread's stack, and those of them that show the busy pointer.
thread_local int tHeldWaits = 0;
thread_local int tBusyWaits = 0;

std::function<bool()>& RunCodeTest()
{
    static std::function<bool()> test;
    return test;
}

bool WidgetsApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Whether the code runs on the thread of the program's windows.
bool OnTheWindowsThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}
} // namespace

QList<InputWaitRecord>& InputWaitRecords()
{
    thread_local QList<InputWaitRecord> waits;
    return waits;
}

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

InputWaitFrame::InputWaitFrame(bool holds, bool showsBusy)
{
    InputWaitRecord record;
    record.holds = holds;
    record.showsBusy = holds && showsBusy;
    if (holds) {
        record.waitsFor = InputInProgressName();
        if (WidgetsApplication() && OnTheWindowsThread()) {
            // A box or a pop-up opened over this wait takes its own input.
            record.modal = QApplication::activeModalWidget();
            record.popup = QApplication::activePopupWidget();
        }
        ++tHeldWaits;
    }
    // The pointer says the input waits; once per outermost busy wait (the pointer stacks otherwise).
    if (record.showsBusy && tBusyWaits++ == 0 && OnTheWindowsThread()) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    InputWaitRecords().append(std::move(record));
}

InputWaitFrame::~InputWaitFrame()
{
    const InputWaitRecord record = InputWaitRecords().takeLast();
    if (record.holds) --tHeldWaits;
    if (record.showsBusy && --tBusyWaits == 0 && OnTheWindowsThread()) QGuiApplication::restoreOverrideCursor();
    // The wait has ended: what it kept may go once the code that waited has returned.
    if (record.holds && OnTheWindowsThread()) KeptInputMayGo();
}
