#include "platform/events/owndelivery.h"

#include "platform/events/windowsystem.h"

#include <QInputEvent>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWindow>

#include <utility>

namespace inputkeep {
namespace {
// An event handed back, as it will come.
struct OwnMark {
    QPointer<QWindow> window;
    QEvent::Type type = QEvent::None;
    ulong timestamp = 0;
    int key = 0;
    bool arrived = false;       // the event itself has come (a press's double click may still follow)
};

struct OwnDeliveries {
    QList<OwnMark> marks;       // innermost last
    bool synchronous = false;   // the window system delivers at once until our event has come...
    bool before = false;        // ...and then as it did before
};


OwnDeliveries& Own()
{
    static OwnDeliveries own;
    return own;
}

// The window system's mode as it was before our own event: at once, or queued.
void RestoreMode()
{
    if (std::exchange(Own().synchronous, false)) QWindowSystemInterface::setSynchronousWindowSystemEvents(Own().before);
}

// Whether `event` is what `mark` stands for; `arrives` when it is the event itself (not what comes with it:
// the shortcut check before a key, the move to a press's place, a press's double click).
bool Matches(const OwnMark& mark, QObject* receiver, const QEvent* event, bool* arrives)
{
    const QEvent::Type type = event->type();
    *arrives = type == mark.type;
    if (mark.type == QEvent::Close) return type == QEvent::Close && receiver == mark.window.data() && !mark.arrived;
    if (type == QEvent::Close) return false;
    if (static_cast<const QInputEvent*>(event)->timestamp() != mark.timestamp) return false;
    switch (mark.type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (type != mark.type && !(mark.type == QEvent::KeyPress && type == QEvent::ShortcutOverride)) return false;
        return !mark.arrived && static_cast<const QKeyEvent*>(event)->key() == mark.key;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        if (type == QEvent::MouseButtonDblClick) return mark.type == QEvent::MouseButtonPress && mark.arrived;
        return !mark.arrived && (type == mark.type || type == QEvent::MouseMove);
    case QEvent::Wheel: return !mark.arrived && type == QEvent::Wheel;
    default: return false;
    }
}
} // namespace

OwnDelivery::OwnDelivery(QWindow* window, QEvent::Type type, ulong timestamp, int key, bool synchronous)
{
    Own().marks.append(OwnMark{window, type, timestamp, key, false});
    if (synchronous && !Own().synchronous) {
        Own().before = QWindowSystemInterfacePrivate::synchronousWindowSystemEvents;
        Own().synchronous = true;
        QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
    }
}

OwnDelivery::~OwnDelivery()
{
    Own().marks.removeLast();
    RestoreMode();
}

bool IsOwnEvent(QObject* receiver, const QEvent* event)
{
    QList<OwnMark>& marks = Own().marks;
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        bool arrives = false;
        if (!Matches(*it, receiver, event, &arrives)) continue;
        if (arrives) it->arrived = true;
        // What its handler does goes as ever. (The toolkit's shortcut check before a key puts its own mode
        // back after the check: the key itself then finds the mode ours again, and puts it back once more.)
        if (arrives || event->type() == QEvent::ShortcutOverride) {
            if (Own().synchronous) QWindowSystemInterface::setSynchronousWindowSystemEvents(Own().before);
            if (arrives) Own().synchronous = false;
        }
        return true;
    }
    return false;
}

void OwnShortcutArrives()
{
    if (!Own().marks.isEmpty() && Own().synchronous) {
        QWindowSystemInterface::setSynchronousWindowSystemEvents(Own().before);
        Own().synchronous = false;
    }
}

bool OwnKeyPressResolving(int key)
{
    const QList<OwnMark>& marks = Own().marks;
    return !marks.isEmpty() && marks.last().type == QEvent::KeyPress && marks.last().key == key && !marks.last().arrived;
}

} // namespace inputkeep
