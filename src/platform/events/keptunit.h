#pragma once
// What the keep of the operator's input holds (platform/events/inputhold.h): units of input as the window system
// gave them, and the one object that holds the keep's state between events.
#include <QEvent>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>

namespace inputkeep {

// One event of a unit, as the window system gave it.
struct KeptEvent {
    QEvent::Type type = QEvent::None;
    ulong timestamp = 0;
    Qt::KeyboardModifiers modifiers;
    // A pointer's: where it was in the unit's control, and whether that was within the control then.
    QPointF pos;
    bool inside = false;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::MouseEventSource source = Qt::MouseEventNotSynthesized;
    // A wheel's.
    QPoint pixelDelta;
    QPoint angleDelta;
    Qt::ScrollPhase phase = Qt::NoScrollPhase;
    bool inverted = false;
    // A key's.
    int key = 0;
    quint32 scanCode = 0;
    quint32 virtualKey = 0;
    quint32 nativeModifiers = 0;
    QString text;
    bool autoRepeat = false;
    ushort count = 1;
};

enum class UnitKind { Click, Key, Wheel, Close };

// What goes back whole or not at all: a press with its moves and release, a key, a wheel turn, a close.
struct KeptUnit {
    quint64 id = 0;
    UnitKind kind = UnitKind::Click;
    QPointer<QWidget> control;   // the control it was aimed at
    bool atFocus = false;        // a key for the focus as it will be once the input kept before it has gone
    QPointer<QWidget> window;    // the window that says what became of it
    QPointer<QWidget> typedIn;   // a key: the window it was typed into (its focus there takes it)
    QString name;                // the control's text
    QString caption;             // a click on a button: the button's caption then
    QString waitsFor;            // what it waited for (empty: the step in progress)...
    quint64 waitsForInput = 0;   // ...the input whose handler that is, while it runs (0: it has returned)
    QList<KeptEvent> events;
    QPointF pressGlobal;         // a click: where its first event was on the screen
    bool whole = true;           // a click: its last button released
    bool quiet = false;          // says nothing when it cannot go (a key's release)
    qint64 freeSinceMs = -1;     // an accelerator: since when no box has stood before its window (clock)
};

// Whether `key` with `modifiers` is one the toolkit resolves in its own window (a shortcut, a menu's or a
// control's access key): a key with Ctrl, Alt or Meta.
bool IsAcceleratorKey(int key, Qt::KeyboardModifiers modifiers);
// Whether `unit` is the press of such a key.
bool IsAccelerator(const KeptUnit& unit);
// A key as the operator typed it ("Alt+M", "Enter").
QString KeyText(const KeptEvent& e);

// The keep's state between events: the units kept, and the gestures under way.
struct KeepState {
    std::deque<KeptUnit> kept;
    quint64 lastUnitId = 0;
    quint64 openUnit = 0;                // the kept click whose moves and release are still to come
    QPointer<QWidget> pressTaken;        // a press the toolkit took (not kept): the rest of its gesture goes there
    bool swallowGesture = false;         // a gesture whose unit was dropped: its moves and release go nowhere
    bool atOnceGesture = false;          // a press on a control taken at once: its release completes the click
    QPointer<QWidget> atOncePressed;
    bool atOnceSpaceDown = false;        // Space pressed on such a control: its release completes the click
    QPointer<QWidget> atOnceSpaced;
    int forceKeep = 0;                   // input is kept whatever holds (a modal window about to open)
    ulong lastPressTimestamp = 0;        // the toolkit's last press
};

KeepState& Keep();

} // namespace inputkeep
