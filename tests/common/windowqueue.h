#pragma once
// The operator's input as the window system hands it to the program: queued, and taken by the program's
// event loop when it takes input (a click posted straight to a widget, QTest on a widget, or QTest on a
// window, which delivers at once, would pass whatever the program does). Each call queues the event and
// returns; the events go to the program in the order they were queued.
#include <QApplication>
#include <QEvent>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QWindow>

// The window system's queue of the toolkit (its entry points the platform plug-ins call).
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
    static bool handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                               const QString& text = QString(), bool autorep = false, ushort count = 1);
    template <typename Delivery = DefaultDelivery> static bool handleCloseEvent(QWindow* window);
};

namespace WindowQueue {

// The window `widget` stands in, created on the window system (shown).
inline QWindow* HandleOf(QWidget* widget)
{
    QWidget* top = widget->window();
    if (!top->windowHandle()) top->winId();
    return top->windowHandle();
}

// A left click (press, then release) at `pos` of `widget` (its centre when not given).
inline void Click(QWidget* widget, QPoint pos = QPoint(-1, -1))
{
    if (pos.x() < 0) pos = widget->rect().center();
    QWindow* window = HandleOf(widget);
    const QPointF local = widget->mapTo(widget->window(), pos);
    const QPointF global = widget->mapToGlobal(pos);
    using Q = QWindowSystemInterface;
    Q::handleMouseEvent<Q::AsynchronousDelivery>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                 QEvent::MouseButtonPress);
    Q::handleMouseEvent<Q::AsynchronousDelivery>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                 QEvent::MouseButtonRelease);
}

// A key pressed and released in the window `widget` stands in (to its focus).
inline void Key(QWidget* widget, Qt::Key key, const QString& text = QString())
{
    using Q = QWindowSystemInterface;
    Q::handleKeyEvent<Q::AsynchronousDelivery>(HandleOf(widget), QEvent::KeyPress, key, Qt::NoModifier, text);
    Q::handleKeyEvent<Q::AsynchronousDelivery>(HandleOf(widget), QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// The window's close from its title bar.
inline void Close(QWidget* widget)
{
    using Q = QWindowSystemInterface;
    Q::handleCloseEvent<Q::AsynchronousDelivery>(HandleOf(widget));
}

} // namespace WindowQueue
