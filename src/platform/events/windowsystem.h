#pragma once
// The window system's queue of the toolkit: the entry points its platform plug-ins call to hand the program
// the operator's input (a press, a key, a wheel turn, a window's close), each with its time stamp. The
// program hands kept input back through them (platform/events/inputhold), so that the toolkit takes it as it takes
// the operator's own: the control under the pointer found, the focus given by the press, double clicks told
// by their time stamps, shortcuts resolved. The toolkit installs no header for them; these are its own
// declarations.
#include <QEvent>
#include <QEventLoop>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QtGui/qtguiglobal.h>

class QWindow;

class Q_GUI_EXPORT QWindowSystemInterface {
public:
    struct SynchronousDelivery {};
    struct AsynchronousDelivery {};
    struct DefaultDelivery {};

    template <typename Delivery = DefaultDelivery>
    static bool handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                 Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods = Qt::NoModifier,
                                 Qt::MouseEventSource source = Qt::MouseEventNotSynthesized);
    template <typename Delivery = DefaultDelivery>
    static bool handleMouseEvent(QWindow* window, ulong timestamp, const QPointF& local, const QPointF& global,
                                 Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                 Qt::KeyboardModifiers mods = Qt::NoModifier,
                                 Qt::MouseEventSource source = Qt::MouseEventNotSynthesized);
    template <typename Delivery = DefaultDelivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                               const QString& text = QString(), bool autorep = false, ushort count = 1);
    template <typename Delivery = DefaultDelivery>
    static bool handleKeyEvent(QWindow* window, ulong timestamp, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                               const QString& text = QString(), bool autorep = false, ushort count = 1);
    // Default delivery: at once while synchronous delivery is set (setSynchronousWindowSystemEvents).
    static bool handleExtendedKeyEvent(QWindow* window, ulong timestamp, QEvent::Type type, int key,
                                       Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                                       quint32 nativeVirtualKey, quint32 nativeModifiers,
                                       const QString& text = QString(), bool autorep = false, ushort count = 1,
                                       bool tryShortcut = true);
    static bool handleWheelEvent(QWindow* window, ulong timestamp, const QPointF& local, const QPointF& global,
                                 QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers mods = Qt::NoModifier,
                                 Qt::ScrollPhase phase = Qt::NoScrollPhase,
                                 Qt::MouseEventSource source = Qt::MouseEventNotSynthesized, bool inverted = false);
    template <typename Delivery = DefaultDelivery> static bool handleCloseEvent(QWindow* window);

    // Hands the program, now, what the queue holds.
    static bool flushWindowSystemEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // Whether default delivery hands an event to the program at once rather than queueing it.
    static void setSynchronousWindowSystemEvents(bool enable);
};

// The toolkit's own state behind the queue: whether default delivery is synchronous now.
class Q_GUI_EXPORT QWindowSystemInterfacePrivate {
public:
    static bool synchronousWindowSystemEvents;
};
