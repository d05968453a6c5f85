#include "platform/windowlifetime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

// What the rule keeps of a window: how many of its handlers are on the stack, and whether its deferred
// delete came meanwhile. Kept from the window's first handler to its destruction.
struct WindowHandlerState {
    quint64 id = 0;   // tells this window from a later one at the same address
    int depth = 0;
    bool deletePending = false;
    bool closedToGo = false;   // closed with WA_DeleteOnClose: its delete is on the way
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
        it = states.insert(window, WindowHandlerState{++lastId, 0, false, false});
        // Emitted by ~QObject: the window's address may be taken by another object after it.
        QObject::connect(window, &QObject::destroyed, [window] { WindowHandlerStates().remove(window); });
    }
    return *it;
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
    WindowHandlerState& state = StateOfWindow(mWindow);
    mId = state.id;
    ++state.depth;
}

WindowHandlerScope::~WindowHandlerScope()
{
    if (!mWindow) return;
    const auto it = WindowHandlerStates().find(mWindow);
    if (it == WindowHandlerStates().end() || it->id != mId) return;   // deleted outright meanwhile
    if (--it->depth > 0 || !it->deletePending) return;
    it->deletePending = false;
    // The outermost handler has returned: the delete held for it is posted again. Posted from here, it is
    // delivered once the event being dispatched now has been handled, as deleteLater promises.
    QCoreApplication::postEvent(mWindow, new QDeferredDeleteEvent());
}

bool InWindowHandler(const QWidget* window)
{
    const auto it = WindowHandlerStates().constFind(window);
    return it != WindowHandlerStates().cend() && it->depth > 0;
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

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete) {
        if (receiver->isWidgetType()) {
            const auto it = WindowHandlerStates().find(static_cast<QWidget*>(receiver));
            if (it != WindowHandlerStates().end() && it->depth > 0) {
                // Held: the window stays (hidden by its close) until its handlers have returned.
                it->deletePending = true;
                return true;
            }
        }
        return QApplication::notify(receiver, event);
    }
    const WindowHandlerScope handler(receiver);
    if (event->type() != QEvent::Close || !receiver->isWidgetType()) return QApplication::notify(receiver, event);
    // A window that deletes itself on close and takes the close is on its way out: an opener asked for it
    // meanwhile makes a new one (WindowGoing).
    auto* window = static_cast<QWidget*>(receiver);
    const bool deletesOnClose = window->isWindow() && window->testAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QWidget> alive(window);
    const bool handled = QApplication::notify(receiver, event);
    if (deletesOnClose && alive && event->isAccepted()) StateOfWindow(window).closedToGo = true;
    return handled;
}
