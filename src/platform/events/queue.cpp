#include "platform/events/queue.h"

#include "platform/events/controls.h"
#include "platform/events/notes.h"
#include "platform/events/owndelivery.h"
#include "platform/inputhold.h"
#include "platform/inputkeep.h"
#include "platform/windowsystem.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace inputkeep {

KeepState& Keep()
{
    static KeepState state;
    return state;
}

namespace {
// What input kept now waits for: the control whose input started the holding wait (the innermost one that
// has one), else what the input kept before it waits for.
QString WaitsForNow()
{
    const QList<InputWaitRecord>& waits = InputWaitRecords();
    for (auto it = waits.crbegin(); it != waits.crend() && it->holds; ++it)
        if (!it->waitsFor.isEmpty()) return it->waitsFor;
    return Keep().kept.empty() ? QString() : Keep().kept.back().waitsFor;
}

// Where a kept pointer event lands in its control now: a place that was within the control stays within it.
QPointF PlaceNow(const QWidget* control, const KeptEvent& e)
{
    if (!e.inside) return e.pos;
    const QRectF r(control->rect());
    return QPointF(std::clamp(e.pos.x(), r.left(), std::max(r.left(), r.right() - 1)),
                   std::clamp(e.pos.y(), r.top(), std::max(r.top(), r.bottom() - 1)));
}

void HandBackPointer(const KeptUnit& unit)
{
    QPointer<QWidget> control = unit.control;
    if (!Available(control)) {
        NotDone(unit);
        return;
    }
    // The press lands on its control at its place there now; a control standing over that place takes nothing.
    if (unit.events.front().type == QEvent::MouseButtonPress) {
        QWidget* top = control->window();
        const QPointF at = PlaceNow(control, unit.events.front());
        QWidget* hit = top->childAt(control->mapTo(top, at).toPoint());
        if (!hit) hit = top;
        if (!StandsIn(hit, control)) {
            NotDone(unit);
            return;
        }
    }
    for (const KeptEvent& e : unit.events) {
        if (!control || !control->window()->windowHandle()) break;   // taken away by what the press started
        QWidget* top = control->window();
        const QPointF at = PlaceNow(control, e);
        if (e.type == QEvent::Wheel) {
            const OwnDelivery own(top->windowHandle(), e.type, e.timestamp, 0, true);
            QWindowSystemInterface::handleWheelEvent(top->windowHandle(), e.timestamp, control->mapTo(top, at),
                                                     control->mapToGlobal(at), e.pixelDelta, e.angleDelta,
                                                     e.modifiers, e.phase, e.source, e.inverted);
            continue;
        }
        // A press handed back at the time of the toolkit's last press (its own, kept) is no double click with it;
        // two presses kept keep the time between them.
        ulong timestamp = e.timestamp;
        if (e.type == QEvent::MouseButtonPress && timestamp == Keep().lastPressTimestamp && timestamp > 0) --timestamp;
        const OwnDelivery own(top->windowHandle(), e.type, timestamp, 0, false);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            top->windowHandle(), timestamp, control->mapTo(top, at), control->mapToGlobal(at), e.buttons, e.button,
            e.type, e.modifiers, e.source);
    }
}

void HandBackKey(const KeptUnit& unit)
{
    QWidget* control = nullptr;
    if (!unit.atFocus) {
        control = unit.control;
        if (!Available(control)) {
            NotDone(unit);
            return;
        }
        // The key goes to the control it was typed into, also when the handler has put the focus elsewhere.
        if (control != control->window() && control->focusPolicy() != Qt::NoFocus && !control->hasFocus())
            control->setFocus(Qt::OtherFocusReason);
    }
    QWidget* top = control ? control->window() : unit.window.data();
    if (!top || !top->isVisible() || !top->windowHandle()) return;
    const KeptEvent& e = unit.events.front();
    const OwnDelivery own(top->windowHandle(), e.type, e.timestamp, e.key, true);
    QWindowSystemInterface::handleExtendedKeyEvent(top->windowHandle(), e.timestamp, e.type, e.key, e.modifiers,
                                                   e.scanCode, e.virtualKey, e.nativeModifiers, e.text,
                                                   e.autoRepeat, e.count);
}

void HandBackClose(const KeptUnit& unit)
{
    // A window closed meanwhile has nothing more to close.
    if (!unit.window || unit.window->isHidden() || !unit.window->windowHandle()) return;
    const OwnDelivery own(unit.window->windowHandle(), QEvent::Close, 0, 0, false);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(unit.window->windowHandle());
}

// Whether the first kept unit may go now: no wait holds input (its code has returned), it is whole, and no
// modal window stands before its window.
bool MayGoNow(const KeptUnit& unit)
{
    if (Keep().forceKeep > 0) return false;
    const QList<InputWaitRecord>& waits = InputWaitRecords();
    if (!waits.isEmpty() && waits.last().holds) return false;
    if (!unit.whole) return false;
    const QWidget* aimed = unit.control ? unit.control.data() : unit.window.data();
    return !(aimed && BlockedByModal(aimed));
}

void DeliverNext()
{
    std::deque<KeptUnit>& kept = Keep().kept;
    if (kept.empty() || !MayGoNow(kept.front())) return;
    KeptUnit unit = std::move(kept.front());
    kept.pop_front();
    UpdateWaitingNotes();
    // The next goes once this one's handler has returned, or in a wait of it that lets input in (a run's).
    ScheduleDelivery();
    switch (unit.kind) {
    case UnitKind::Click:
    case UnitKind::Wheel: HandBackPointer(unit); break;
    case UnitKind::Key: HandBackKey(unit); break;
    case UnitKind::Close: HandBackClose(unit); break;
    }
}
} // namespace

KeptUnit* OpenUnit()
{
    KeepState& keep = Keep();
    if (!keep.openUnit) return nullptr;
    for (KeptUnit& u : keep.kept)
        if (u.id == keep.openUnit) return &u;
    keep.openUnit = 0;
    return nullptr;
}

quint64 KeepUnit(KeptUnit unit)
{
    KeepState& keep = Keep();
    unit.id = ++keep.lastUnitId;
    unit.waitsFor = WaitsForNow();
    keep.kept.push_back(std::move(unit));
    UpdateWaitingNotes();
    return keep.kept.back().id;
}

void ScheduleDelivery()
{
    if (Keep().kept.empty() || !QCoreApplication::instance()) return;
    // A timer of its own: it fires from whatever loop runs next (that of the code below the wait, or a wait
    // that lets input in).
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [] { DeliverNext(); });
    }
    if (!timer->isActive()) timer->start();
}

} // namespace inputkeep

void KeptInputMayGo() { inputkeep::ScheduleDelivery(); }

void DropKeptInputFor(QWidget* control, const QString& why)
{
    using namespace inputkeep;
    if (!control) return;
    KeepState& keep = Keep();
    bool dropped = false;
    for (auto it = keep.kept.begin(); it != keep.kept.end();) {
        if (it->control && StandsIn(it->control, control)) {
            if (it->id == keep.openUnit) {
                keep.openUnit = 0;
                keep.swallowGesture = true;
            }
            dropped = dropped || !it->quiet;
            it = keep.kept.erase(it);
        } else {
            ++it;
        }
    }
    if (!dropped) return;
    UpdateWaitingNotes();
    SayNotDone(NoteWindow(control), why);
}

int KeptInputCount() { return int(inputkeep::Keep().kept.size()); }

void ForgetKeptInput()
{
    inputkeep::KeepState& keep = inputkeep::Keep();
    keep.kept.clear();
    keep.openUnit = 0;
    keep.pressTaken = nullptr;
    keep.swallowGesture = false;
    keep.atOnceGesture = false;
    keep.atOncePressed = nullptr;
    keep.atOnceSpaceDown = false;
    keep.atOnceSpaced = nullptr;
    inputkeep::ForgetNotes();
}
