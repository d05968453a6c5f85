#pragma once
// The operator's input as the window system hands it to the program: queued, and taken by the program's
// event loop when it takes input (a click posted straight to a widget, QTest on a widget, or QTest on a
// window, which delivers at once, would pass whatever the program does). Each call queues the event and
// returns; the events go to the program in the order they were queued. A time stamp, where given, is the
// window system's own (milliseconds): two presses closer than the double-click interval make a double click.
#include "platform/events/modalguard.h"
#include "platform/events/windowsystem.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QApplication>
#include <QEvent>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace WindowQueue {

// The window `widget` stands in, created on the window system (shown).
inline QWindow* HandleOf(QWidget* widget)
{
    QWidget* top = widget->window();
    if (!top->windowHandle()) top->winId();
    return top->windowHandle();
}

// The left button pressed (`type` MouseButtonPress) or released at `pos` of `widget` (its centre when not
// given), with the window system's time stamp or `timestamp`; a release leaves no button down.
inline void Button(QEvent::Type type, QWidget* widget, QPoint pos = QPoint(-1, -1), ulong timestamp = 0)
{
    if (pos.x() < 0) pos = widget->rect().center();
    using Q = QWindowSystemInterface;
    const QPointF local = widget->mapTo(widget->window(), pos);
    const QPointF global = widget->mapToGlobal(pos);
    const Qt::MouseButtons down = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    if (timestamp)
        Q::handleMouseEvent<Q::AsynchronousDelivery>(HandleOf(widget), timestamp, local, global, down, Qt::LeftButton, type);
    else
        Q::handleMouseEvent<Q::AsynchronousDelivery>(HandleOf(widget), local, global, down, Qt::LeftButton, type);
}

// A left click (press, then release) at `pos` of `widget` (its centre when not given); with `timestamp`, the
// press at that time and the release 50 ms later.
inline void Click(QWidget* widget, QPoint pos = QPoint(-1, -1), ulong timestamp = 0)
{
    Button(QEvent::MouseButtonPress, widget, pos, timestamp);
    Button(QEvent::MouseButtonRelease, widget, pos, timestamp ? timestamp + 50 : 0);
}

// A key pressed and released in the window `widget` stands in (to its focus), with `modifiers` held.
inline void Key(QWidget* widget, Qt::Key key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    using Q = QWindowSystemInterface;
    Q::handleKeyEvent<Q::AsynchronousDelivery>(HandleOf(widget), QEvent::KeyPress, key, modifiers, text);
    Q::handleKeyEvent<Q::AsynchronousDelivery>(HandleOf(widget), QEvent::KeyRelease, key, modifiers, text);
}

// A key held down in the window `widget` stands in: its press (with `press`), `repeats` auto-repeats (each a
// release and a press marked as repeated, as the window system sends them), then its release (with
// `release`). A key held over time is one call with the press, calls of repeats, and one with the release.
inline void HeldKey(QWidget* widget, Qt::Key key, int repeats, bool press = true, bool release = true)
{
    using Q = QWindowSystemInterface;
    QWindow* const w = HandleOf(widget);
    if (press) Q::handleKeyEvent<Q::AsynchronousDelivery>(w, QEvent::KeyPress, key, Qt::NoModifier);
    for (int i = 0; i < repeats; ++i) {
        Q::handleKeyEvent<Q::AsynchronousDelivery>(w, QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        Q::handleKeyEvent<Q::AsynchronousDelivery>(w, QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    }
    if (release) Q::handleKeyEvent<Q::AsynchronousDelivery>(w, QEvent::KeyRelease, key, Qt::NoModifier);
}

// Characters typed in the window `widget` stands in (digits, a point, letters).
inline void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue()
                        : c == QLatin1Char('.') ? Qt::Key_Period
                                                : Qt::Key_A + (c.toUpper().unicode() - 'A');
        Key(widget, Qt::Key(key), QString(c));
    }
}

// The window's close from its title bar.
inline void Close(QWidget* widget)
{
    using Q = QWindowSystemInterface;
    Q::handleCloseEvent<Q::AsynchronousDelivery>(HandleOf(widget));
}

// The box (or any window) open modally now, or null.
inline QWidget* OpenBox() { return QApplication::activeModalWidget(); }

// The button of the box open now whose caption is `caption` (without "&"), or null.
inline QAbstractButton* BoxButton(const QString& caption)
{
    QWidget* box = OpenBox();
    if (!box) return nullptr;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == caption && b->isVisible()) return b;
    return nullptr;
}

// For its lifetime boxes and file dialogs open with their real modal loop under the offscreen platform, to be
// answered through this queue (platform/events/modalguard.h).
struct RealModalLoops {
    RealModalLoops() { SetModalLoopsRunOffscreen(true); }
    ~RealModalLoops() { SetModalLoopsRunOffscreen(false); }
    RealModalLoops(const RealModalLoops&) = delete;
    RealModalLoops& operator=(const RealModalLoops&) = delete;
};

// For its lifetime every box that opens is answered by a click on its default (or escape) button through this
// queue, `gapMs` after the last click on it; `unanswered` once one is still open after five clicks.
struct BoxAnswerer {
    explicit BoxAnswerer(int gapMs)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, gapMs] {
            auto* open = qobject_cast<QMessageBox*>(OpenBox());
            if (!open) return;
            if (open != answering) {
                ++boxesSeen;
                answering = open;
                clicks = 0;
                sinceClick.start();
            } else if (sinceClick.elapsed() < gapMs) {
                return;
            }
            if (QAbstractButton* b = open->defaultButton() ? open->defaultButton() : open->escapeButton()) {
                if (++clicks > 5) unanswered = true;
                Click(b);
                sinceClick.restart();
            }
        });
        timer.start(5);
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    QTimer timer;
    QPointer<QMessageBox> answering;
    QElapsedTimer sinceClick;
    int clicks = 0;
    int boxesSeen = 0;
    bool unanswered = false;
};

} // namespace WindowQueue
