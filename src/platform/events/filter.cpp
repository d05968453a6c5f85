// The filter of the operator's input (platform/events/inputhold.h): every event the window system hands the
// program is looked at before the toolkit acts on it, and what a holding wait keeps goes into the queue.
#include "platform/events/atonce.h"
#include "platform/events/controls.h"
#include "platform/events/keptunit.h"
#include "platform/events/notes.h"
#include "platform/events/owndelivery.h"
#include "platform/events/queue.h"
#include "platform/events/clock.h"
#include "platform/events/inputhold.h"
#include "platform/events/inputkeep.h"
#include "platform/events/windowsystem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcutEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWheelEvent>
#include <QWindow>

#include <utility>

namespace inputkeep {
namespace {

// The events being dispatched: the wait depth each began at, and the operator's input among them with the
// name of its control and how many waits stood as it began (what a wait it starts stands in).
struct InputOnStack {
    QString name;
    qsizetype waits = 0;
    quint64 id = 0;
};
struct DispatchStack {
    QList<int> depths;
    QList<InputOnStack> inputs;
    quint64 lastId = 0;
};
DispatchStack& Dispatch()
{
    thread_local DispatchStack stack;
    return stack;
}

// Whether `target` stands in a box or pop-up opened over `wait`: it takes its own input.
bool OpenedOverWait(const QWidget* target, const InputWaitRecord& wait)
{
    if (!target) return false;
    QWidget* const modal = QApplication::activeModalWidget();
    if (modal && modal != wait.modal && StandsIn(target, modal)) return true;
    QWidget* const popup = QApplication::activePopupWidget();
    return popup && popup != wait.popup && StandsIn(target, popup);
}

// Whether input aimed at `target` is kept now: a wait holds it, or input kept before still waits to go (it
// goes first).
bool Keeping(const QWidget* target)
{
    const KeepState& keep = Keep();
    if (keep.forceKeep > 0) return true;
    const QList<InputWaitRecord>& waits = InputWaitRecords();
    if (!waits.isEmpty() && waits.last().holds && !OpenedOverWait(target, waits.last())) return true;
    return KeptInputGoesFirst(target);
}

// The radio button an arrow key moves the selection to from the radio button `focus` (its nearest
// auto-exclusive sibling that way, as the toolkit moves it), or null. `focus` is checked, or will be once the
// arrows kept before have gone (`checkedByKeptArrow`).
QWidget* ArrowSelects(QWidget* focus, int key, bool checkedByKeptArrow = false)
{
    auto* from = qobject_cast<QRadioButton*>(focus);
    if (!from || !(from->isChecked() || checkedByKeptArrow) || !from->autoExclusive() || !from->parentWidget()) return nullptr;
    const QPoint goal = from->mapToGlobal(from->rect().center());
    QWidget* best = nullptr;
    qint64 bestDistance = 0;
    for (QRadioButton* b : from->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        if (b == from || !b->autoExclusive() || b->isHidden() || !b->isEnabled()) continue;
        const QPoint p = b->mapToGlobal(b->rect().center());
        const bool ahead = (key == Qt::Key_Left && p.x() < goal.x()) || (key == Qt::Key_Right && p.x() > goal.x())
                           || (key == Qt::Key_Up && (p.y() < goal.y() || (p.y() == goal.y() && p.x() < goal.x())))
                           || (key == Qt::Key_Down && (p.y() > goal.y() || (p.y() == goal.y() && p.x() > goal.x())));
        if (!ahead) continue;
        const qint64 distance = qint64(p.x() - goal.x()) * (p.x() - goal.x()) + qint64(p.y() - goal.y()) * (p.y() - goal.y());
        if (!best || distance < bestDistance) {
            best = b;
            bestDistance = distance;
        }
    }
    return best;
}

// The focus a key will go to: where the focus is, moved by the arrows kept before it among a group of radio
// buttons; unless input kept before it may move it otherwise (a click, a Tab, an access key): then it is known
// only once that has gone (null). A key goes where the focus is when it goes.
QWidget* FocusAsItWillBe(QWidget* top, bool* movedByArrows = nullptr)
{
    QWidget* focus = nullptr;
    if (QWidget* f = QApplication::focusWidget(); f && f->window() == top) focus = f;
    else if (QWidget* f = top->focusWidget()) focus = f;
    else focus = top;
    bool moved = false;
    for (const KeptUnit& u : Keep().kept) {
        if (u.kind == UnitKind::Click || u.atFocus || IsAccelerator(u)) return nullptr;
        if (u.kind != UnitKind::Key || u.events.isEmpty()) continue;
        const KeptEvent& e = u.events.front();
        if (e.key == Qt::Key_Tab || e.key == Qt::Key_Backtab) return nullptr;
        if (e.type != QEvent::KeyPress || u.typedIn != top || (e.modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) continue;
        if (QWidget* to = ArrowSelects(focus, e.key, moved)) {
            focus = to;
            moved = true;
        }
    }
    if (movedByArrows) *movedByArrows = moved;
    return focus;
}

KeptEvent PointerEventIn(QWidget* control, QWidget* top, const QMouseEvent* me)
{
    KeptEvent e;
    e.type = me->type();
    e.timestamp = me->timestamp();
    e.modifiers = me->modifiers();
    e.pos = PlaceIn(control, top, me->position(), me->globalPosition());
    e.inside = QRectF(control->rect()).contains(e.pos);
    e.button = me->button();
    e.buttons = me->buttons();
    e.source = me->source();
    return e;
}

// Keeps a click aimed at `target` from its first event `me`: whole when that is its last release, else open for
// the rest of the gesture.
void KeepClick(QWidget* target, QWidget* top, const QMouseEvent* me, bool whole)
{
    KeptUnit unit;
    unit.kind = UnitKind::Click;
    unit.control = target;
    unit.window = NoteWindow(target);
    unit.events.append(PointerEventIn(target, top, me));
    unit.pressGlobal = me->globalPosition();
    unit.name = ControlName(target, unit.events.front().pos);
    if (auto* button = qobject_cast<QAbstractButton*>(target)) unit.caption = PlainCaption(button->text());
    unit.whole = whole;
    const quint64 id = KeepUnit(std::move(unit));
    if (whole) ScheduleDelivery();
    else Keep().openUnit = id;
}

bool TakePointer(QWidget* top, QMouseEvent* me)
{
    KeepState& keep = Keep();
    const QEvent::Type type = me->type();
    if (type == QEvent::MouseButtonPress) keep.lastPressTimestamp = me->timestamp();
    const bool down = me->buttons() != Qt::NoButton;
    const bool ends = type == QEvent::MouseButtonRelease && !down;

    // A press on a control taken at once: its release on the control completes the click.
    if (keep.atOnceGesture) {
        if (ends) {
            keep.atOnceGesture = false;
            if (QWidget* c = std::exchange(keep.atOncePressed, nullptr))
                if (c->rect().contains(c->mapFromGlobal(me->globalPosition()).toPoint())) HandAtOnce(c);
        }
        return true;
    }
    if (keep.swallowGesture) {
        if (ends) keep.swallowGesture = false;
        return true;
    }
    // The kept press's moves and release belong to its unit, at their distance from the press (the control
    // moving meanwhile moves the gesture with it).
    if (KeptUnit* open = OpenUnit()) {
        if (type != QEvent::MouseButtonDblClick && open->control) {
            KeptEvent e = PointerEventIn(open->control, top, me);
            e.pos = open->events.front().pos + (me->globalPosition() - open->pressGlobal);
            e.inside = QRectF(open->control->rect()).contains(e.pos);
            open->events.append(e);
        }
        if (ends) {
            open->whole = true;
            keep.openUnit = 0;
            ScheduleDelivery();
        }
        return true;
    }
    if (type == QEvent::MouseMove && !down) return false;   // the pointer hovering: nothing to keep

    if (type == QEvent::MouseButtonPress) {
        QWidget* const target = PointerTarget(top, me->position(), me->globalPosition());
        ClearNotDone(target);
        if (!Keeping(target)) {
            keep.pressTaken = target;
            return false;
        }
        if (QWidget* atOnce = TakenAtOnce(target)) {
            keep.atOnceGesture = true;
            keep.atOncePressed = atOnce;
            return true;
        }
        KeepClick(target, top, me, false);
        return true;
    }
    // The rest of a press the toolkit took (a move with a button down, a release, its double click).
    QWidget* const pressed = keep.pressTaken;
    QWidget* const target = pressed ? pressed : PointerTarget(top, me->position(), me->globalPosition());
    if (!Keeping(target) || type == QEvent::MouseButtonDblClick) {
        if (ends) keep.pressTaken = nullptr;
        return false;
    }
    if (ends) keep.pressTaken = nullptr;
    if (ends && pressed) {
        // The press on a control taken at once went to it before input was held: the click is handed over now,
        // and the button, no longer down, takes the release as no click of its own.
        if (QWidget* atOnce = TakenAtOnce(pressed)) {
            if (auto* button = qobject_cast<QAbstractButton*>(pressed)) button->setDown(false);
            HandAtOnce(atOnce);
            return false;
        }
    }
    KeepClick(target, top, me, ends);
    return true;
}

// The key combination a key event is, as a shortcut names it.
QKeySequence KeyOf(const QKeyEvent* ke)
{
    return QKeySequence(QKeyCombination(ke->modifiers() & ~Qt::KeypadModifier, Qt::Key(ke->key())));
}

bool TakeKey(QWidget* top, QKeyEvent* ke)
{
    KeepState& keep = Keep();
    const QEvent::Type type = ke->type();
    if (keep.atOnceSpaceDown && ke->key() == Qt::Key_Space) {
        if (type == QEvent::KeyRelease && !ke->isAutoRepeat()) {
            keep.atOnceSpaceDown = false;
            if (QWidget* c = std::exchange(keep.atOnceSpaced, nullptr)) HandAtOnce(c);
        }
        if (type == QEvent::ShortcutOverride) ke->accept();
        return true;
    }
    bool movedByArrows = false;
    QWidget* const focus = FocusAsItWillBe(top, &movedByArrows);
    QWidget* const target = focus ? focus : top;
    if (type == QEvent::KeyPress) ClearNotDone(target);
    if (!Keeping(target)) return false;
    // Nothing resolves the key while it is kept (a shortcut, a mnemonic, a menu's accelerator): it is
    // resolved as it goes back.
    if (type == QEvent::ShortcutOverride) {
        ke->accept();
        return true;
    }
    if (type == QEvent::KeyPress && ke->key() == Qt::Key_Space && !ke->isAutoRepeat() && focus) {
        if (QWidget* atOnce = TakenAtOnce(focus)) {
            keep.atOnceSpaceDown = true;
            keep.atOnceSpaced = atOnce;
            return true;
        }
    }
    // An access key for a control taken at once is its click.
    if (type == QEvent::KeyPress && !ke->isAutoRepeat() && IsAcceleratorKey(ke->key(), ke->modifiers())) {
        if (QWidget* atOnce = TakenAtOnce(AccessKeyButton(top, KeyOf(ke)))) {
            HandAtOnce(atOnce);
            return true;
        }
    }
    // An arrow that selects a radio button taken at once is its click.
    if (type == QEvent::KeyPress && !ke->isAutoRepeat() && focus && ke->modifiers() == Qt::NoModifier) {
        if (QWidget* atOnce = TakenAtOnce(ArrowSelects(focus, ke->key(), movedByArrows))) {
            HandAtOnce(atOnce);
            return true;
        }
    }
    KeptEvent e;
    e.type = type;
    e.timestamp = ke->timestamp();
    e.modifiers = ke->modifiers();
    e.key = ke->key();
    e.scanCode = ke->nativeScanCode();
    e.virtualKey = ke->nativeVirtualKey();
    e.nativeModifiers = ke->nativeModifiers();
    e.text = ke->text();
    e.autoRepeat = ke->isAutoRepeat();
    e.count = ushort(ke->count());
    KeptUnit unit;
    unit.kind = UnitKind::Key;
    unit.control = focus;
    unit.atFocus = !focus;
    unit.window = NoteWindow(target);
    unit.typedIn = top;
    unit.name = focus && focus != top ? KeyControlName(focus) : QString();
    unit.quiet = type == QEvent::KeyRelease;
    unit.events.append(e);
    KeepUnit(std::move(unit));
    ScheduleDelivery();
    return true;
}

// The click an access key makes, done as its key goes back in its turn: the toolkit would make it on a timer,
// after the input handed back behind it (and the next pass) had gone. Its handler is named as the button's.
bool TakeAccessKeyClick(QObject* receiver, QShortcutEvent* se)
{
    if (!receiver->isWidgetType() || se->isAmbiguous() || se->key().isEmpty()
        || !OwnKeyPressResolving(se->key()[0].key()))
        return false;
    auto* const owner = static_cast<QWidget*>(receiver);
    QAbstractButton* button = qobject_cast<QAbstractButton*>(owner);
    if (button) {
        if (QKeySequence::mnemonic(button->text()) != se->key()) return false;
    } else if (auto* label = qobject_cast<QLabel*>(owner)) {
        button = qobject_cast<QAbstractButton*>(label->buddy());
        if (!button || QKeySequence::mnemonic(label->text()) != se->key()) return false;
        if (button->focusPolicy() != Qt::NoFocus) button->setFocus(Qt::ShortcutFocusReason);
    } else {
        return false;
    }
    if (!button->isEnabled()) return true;
    // As the toolkit's own click by access key: a check box or an option takes the focus.
    if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus)) button->setFocus(Qt::ShortcutFocusReason);
    button->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    DispatchStack& stack = Dispatch();
    const quint64 id = ++stack.lastId;
    stack.inputs.append(InputOnStack{ControlName(button, QPointF()), InputWaitRecords().size(), id});
    button->click();
    stack.inputs.removeIf([id](const InputOnStack& i) { return i.id == id; });
    InputHandled(id);
    return true;
}

bool TakeWheel(QWidget* top, QWheelEvent* we)
{
    QWidget* const target = PointerTarget(top, we->position(), we->globalPosition());
    if (!Keeping(target)) return false;
    KeptEvent e;
    e.type = QEvent::Wheel;
    e.timestamp = we->timestamp();
    e.modifiers = we->modifiers();
    e.pos = PlaceIn(target, top, we->position(), we->globalPosition());
    e.inside = QRectF(target->rect()).contains(e.pos);
    e.buttons = we->buttons();
    e.source = we->source();
    e.pixelDelta = we->pixelDelta();
    e.angleDelta = we->angleDelta();
    e.phase = we->phase();
    e.inverted = we->inverted();
    KeptUnit unit;
    unit.kind = UnitKind::Wheel;
    unit.control = target;
    unit.window = NoteWindow(target);
    unit.name = ControlName(target, e.pos);
    unit.events.append(e);
    KeepUnit(std::move(unit));
    ScheduleDelivery();
    return true;
}

bool TakeClose(QWidget* top, QCloseEvent* ce)
{
    // The program's own close() comes from code being dispatched at this wait's level and goes as it is; the
    // window manager's comes from the loop itself.
    const QList<int>& depths = Dispatch().depths;
    const bool programs = Keep().forceKeep == 0 && !depths.isEmpty() && depths.last() == WaitDepth();
    if (programs || !Keeping(top)) return false;
    KeptUnit unit;
    unit.kind = UnitKind::Close;
    unit.control = top;
    unit.window = top;
    unit.name = QStringLiteral("Close");
    KeepUnit(std::move(unit));
    ScheduleDelivery();
    ce->ignore();
    return true;
}

} // namespace

quint64 InputOnStackId(const QString& name)
{
    const QList<InputOnStack>& inputs = Dispatch().inputs;
    for (auto it = inputs.crbegin(); it != inputs.crend(); ++it)
        if (it->name == name) return it->id;
    return 0;
}

} // namespace inputkeep

QString InputInProgressName()
{
    const qsizetype waits = InputWaitRecords().size();
    const QList<inputkeep::InputOnStack>& inputs = inputkeep::Dispatch().inputs;
    for (auto it = inputs.crbegin(); it != inputs.crend(); ++it) {
        if (it->waits < waits) break;
        if (it->waits == waits) return it->name;
    }
    return QString();
}

bool KeepsInput(QObject* receiver, QEvent* event)
{
    using namespace inputkeep;
    const QEvent::Type type = event->type();
    if (type == QEvent::Shortcut) {
        OwnShortcutArrives();
        if (TakeAccessKeyClick(receiver, static_cast<QShortcutEvent*>(event))) return true;
    }
    if (!receiver->isWindowType()) {
        if (receiver->isWidgetType() && (type == QEvent::Show || type == QEvent::Hide)) {
            auto* w = static_cast<QWidget*>(receiver);
            if (!w->isWindow()) return false;
            // A window about to open modally: what waits in the window system's queue is kept first (its loop
            // would hand it to windows it blocks, which drop it). A window gone: kept input may go now.
            if (type == QEvent::Show && w->windowModality() != Qt::NonModal) TakeQueuedInputIntoKeep();
            else if (type == QEvent::Hide) ScheduleDelivery();
        } else if (receiver->isWidgetType() && type == QEvent::WindowActivate) {
            ScheduleDelivery();   // an accelerator kept may wait for its window to be active
            if (auto* w = static_cast<QWidget*>(receiver); w->isWindow()) WindowActiveAgain(w);
        }
        return false;
    }
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Close: break;
    default: return false;
    }
    if (!event->spontaneous()) return false;
    // Our own input handed back goes to the toolkit (and what its handler does goes as ever).
    if (IsOwnEvent(receiver, event)) {
        if (type == QEvent::MouseButtonPress) Keep().lastPressTimestamp = static_cast<QInputEvent*>(event)->timestamp();
        return false;
    }
    QWidget* const top = WidgetOf(static_cast<QWindow*>(receiver));
    if (!top) return false;
    switch (type) {
    case QEvent::Close: return TakeClose(top, static_cast<QCloseEvent*>(event));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: return TakeKey(top, static_cast<QKeyEvent*>(event));
    case QEvent::Wheel: return TakeWheel(top, static_cast<QWheelEvent*>(event));
    default: return TakePointer(top, static_cast<QMouseEvent*>(event));
    }
}

DispatchScope::DispatchScope(QObject* receiver, QEvent* event)
{
    using namespace inputkeep;
    Dispatch().depths.append(WaitDepth());
    if (!receiver->isWindowType() || !event->spontaneous()) return;
    const QEvent::Type type = event->type();
    QString name;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        QWidget* const top = WidgetOf(static_cast<QWindow*>(receiver));
        if (!top) return;
        QWidget* const target = PointerTarget(top, me->position(), me->globalPosition());
        name = ControlName(target, PlaceIn(target, top, me->position(), me->globalPosition()));
    } else if (type == QEvent::KeyPress) {
        QWidget* const top = WidgetOf(static_cast<QWindow*>(receiver));
        if (!top) return;
        QWidget* const focus = QApplication::focusWidget();
        name = focus && focus != top ? ControlName(focus, QPointF()) : QString();
    } else if (type == QEvent::Close) {
        name = QStringLiteral("Close");
    } else {
        return;
    }
    Dispatch().inputs.append(InputOnStack{name, InputWaitRecords().size(), ++Dispatch().lastId});
    mNamed = true;
}

DispatchScope::~DispatchScope()
{
    if (mNamed) inputkeep::InputHandled(inputkeep::Dispatch().inputs.takeLast().id);
    inputkeep::Dispatch().depths.removeLast();
}

void TakeQueuedInputIntoKeep()
{
    inputkeep::KeepState& keep = inputkeep::Keep();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || keep.forceKeep > 0) return;
    ++keep.forceKeep;
    QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents);
    --keep.forceKeep;
}
