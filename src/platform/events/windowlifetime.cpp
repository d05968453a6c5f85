#include "platform/events/windowlifetime.h"

#include "platform/events/clock.h"
#include "platform/events/inputhold.h"
#include "platform/events/modalguard.h"
#include "platform/system/programfonts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

// What the rule keeps of a window while it matters: how many of its handlers are on the stack, whether
// its deferred delete came meanwhile, and whether it was closed for good. A window at rest (no handler,
// nothing held, not closed for good) has no entry: the events a window gets as it is destroyed leave
// nothing behind that a later window at the same address could take for its own.
struct WindowHandlerState {
    quint64 id = 0;   // tells this window from a later one at the same address
    int depth = 0;
    bool deletePending = false;
    bool closedToGo = false;   // closed with WA_DeleteOnClose: its delete is on the way
    bool watched = false;      // its entry goes with the window
};

QHash<const QWidget*, WindowHandlerState>& WindowHandlerStates()
{
    static QHash<const QWidget*, WindowHandlerState> states;
    return states;
}

WindowHandlerState& StateOfWindow(QWidget* window)
{
    auto& states = WindowHandlerStates();
    auto it = states.find(window);
    if (it == states.end()) {
        static quint64 lastId = 0;
        WindowHandlerState state;
        state.id = ++lastId;
        it = states.insert(window, state);
    }
    return *it;
}

// An entry that outlasts the window's handlers (a delete held, a close for good) goes with the window.
void WatchWindow(QWidget* window, WindowHandlerState& state)
{
    if (state.watched) return;
    state.watched = true;
    QObject::connect(window, &QObject::destroyed, [window] { WindowHandlerStates().remove(window); });
}

// A window with the wait depth something of its own began at.
struct WindowAtDepth {
    QPointer<QWidget> window;
    int waitDepth = 0;
    quint64 mark = 0;   // a handler's: tells it from every later one
};

// The windows whose handlers are on the stack, innermost last, each with the wait depth its handler began
// at (InnermostHandlerWindow, InsideAHandlersWait).
QList<WindowAtDepth>& HandlersOnStack()
{
    static QList<WindowAtDepth> stack;
    return stack;
}

// The close sequences under way, innermost last, each with the wait depth it began at.
QList<WindowAtDepth>& ClosesOnStack()
{
    static QList<WindowAtDepth> stack;
    return stack;
}

bool IsPopUp(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

} // namespace

QWidget* HandlerWindowOf(QObject* object)
{
    while (object && !object->isWidgetType()) object = object->parent();
    if (!object) return nullptr;
    QWidget* window = static_cast<QWidget*>(object)->window();
    while (IsPopUp(window) && window->parentWidget()) window = window->parentWidget()->window();
    return window;
}

WindowHandlerScope::WindowHandlerScope(QObject* object) : mWindow(HandlerWindowOf(object))
{
    if (!mWindow) return;
    static quint64 lastMark = 0;
    HandlersOnStack().append({mWindow, WaitDepth(), ++lastMark});
    WindowHandlerState& state = StateOfWindow(mWindow);
    mId = state.id;
    ++state.depth;
}

WindowHandlerScope::~WindowHandlerScope()
{
    if (!mWindow) return;
    HandlersOnStack().removeLast();
    auto& states = WindowHandlerStates();
    const auto it = states.find(mWindow);
    if (it == states.end() || it->id != mId) return;   // deleted outright meanwhile
    if (--it->depth > 0) return;
    if (it->deletePending) {
        it->deletePending = false;
        // The outermost handler has returned: the delete held for it is posted again. Posted from here,
        // it is delivered once the event being dispatched now has been handled, as deleteLater promises.
        QCoreApplication::postEvent(mWindow, new QDeferredDeleteEvent());
    }
    if (!it->closedToGo) states.erase(it);
}

WindowCloseSequence::WindowCloseSequence(QWidget* window) : mAgain(WindowCloseUnderWay(window))
{
    if (mAgain || !window) return;
    ClosesOnStack().append({window, WaitDepth()});
    mOpened = true;
}

WindowCloseSequence::~WindowCloseSequence()
{
    if (mOpened) ClosesOnStack().removeLast();
}

bool WindowCloseUnderWay(const QWidget* window)
{
    if (!window) return false;
    const int depth = WaitDepth();
    for (const WindowAtDepth& close : ClosesOnStack())
        if (close.window == window && close.waitDepth < depth) return true;
    return false;
}

bool InWindowHandler(const QWidget* window)
{
    const auto it = WindowHandlerStates().constFind(window);
    return it != WindowHandlerStates().cend() && it->depth > 0;
}

QWidget* InnermostHandlerWindow()
{
    const QList<WindowAtDepth>& stack = HandlersOnStack();
    return stack.isEmpty() ? nullptr : stack.last().window.data();
}

bool InsideAHandlersWait()
{
    // The depths only grow along the stack: the outermost handler began at the least.
    const QList<WindowAtDepth>& stack = HandlersOnStack();
    return !stack.isEmpty() && stack.first().waitDepth < WaitDepth();
}

int HandlersOnStackCount() { return int(HandlersOnStack().size()); }

quint64 OutermostWaitingHandler()
{
    const QList<WindowAtDepth>& stack = HandlersOnStack();
    return !stack.isEmpty() && stack.first().waitDepth < WaitDepth() ? stack.first().mark : 0;
}

quint64 OutermostHandlerOnStack()
{
    const QList<WindowAtDepth>& stack = HandlersOnStack();
    return stack.isEmpty() ? 0 : stack.first().mark;
}

bool HandlerStillOnStack(quint64 mark) { return HandlerWaitDepth(mark) >= 0; }

int HandlerWaitDepth(quint64 mark)
{
    if (mark == 0) return -1;
    for (const WindowAtDepth& h : HandlersOnStack())
        if (h.mark == mark) return h.waitDepth;
    return -1;
}

bool WindowDeleteHeld(const QWidget* window)
{
    const auto it = WindowHandlerStates().constFind(window);
    return it != WindowHandlerStates().cend() && it->deletePending;
}

bool WindowGoing(const QWidget* window)
{
    const auto it = WindowHandlerStates().constFind(window);
    return it != WindowHandlerStates().cend() && (it->deletePending || it->closedToGo);
}

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows draw in the program's own family (platform/system/programfonts.h), at the size the
    // desktop gives.
    QFont f = font();
    f.setFamily(ProgramSansFamily());
    setFont(f);
}

bool ProgramApplication::notify(QObject* receiver, QEvent* event)
{
    // The operator's input that a wait holds is kept before the toolkit acts on it (platform/events/inputhold.h).
    if (KeepsInput(receiver, event)) return true;
    const DispatchScope dispatch(receiver, event);
    if (event->type() == QEvent::DeferredDelete) {
        if (receiver->isWidgetType()) {
            auto* window = static_cast<QWidget*>(receiver);
            const auto it = WindowHandlerStates().find(window);
            if (it != WindowHandlerStates().end() && it->depth > 0) {
                // Held: the window stays (hidden by its close) until its handlers have returned.
                it->deletePending = true;
                WatchWindow(window, *it);
                return true;
            }
        }
        return QApplication::notify(receiver, event);
    }
    const WindowHandlerScope handler(receiver);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // A dialog's Escape is its close (reject).
        QWidget* const window = receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
        if (qobject_cast<QDialog*>(window)) {
            const WindowCloseSequence close(window);
            if (close.again()) return true;   // the close under way goes on
            return QApplication::notify(receiver, event);
        }
    }
    if (event->type() != QEvent::Close || !receiver->isWidgetType()) return QApplication::notify(receiver, event);
    auto* window = static_cast<QWidget*>(receiver);
    const WindowCloseSequence close(window->isWindow() ? window : nullptr);
    if (close.again()) {
        event->ignore();   // asked again inside the close under way, which goes on
        return true;
    }
    // A window that deletes itself on close and takes the close is on its way out: an opener asked for it
    // meanwhile makes a new one (WindowGoing).
    const bool deletesOnClose = window->isWindow() && window->testAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QWidget> alive(window);
    const int refusedBefore = ModalLoopsRefused();
    const bool handled = QApplication::notify(receiver, event);
    // The close asked a question (or opened a dialog) that could not be asked now (platform/events/modalguard.h):
    // the close is refused with it, and the window stays as the operator left it.
    if (alive && window->isWindow() && ModalLoopsRefused() != refusedBefore) event->ignore();
    if (deletesOnClose && alive && event->isAccepted()) {
        WindowHandlerState& state = StateOfWindow(window);   // its handler scope keeps the entry
        state.closedToGo = true;
        WatchWindow(window, state);
    }
    return handled;
}
