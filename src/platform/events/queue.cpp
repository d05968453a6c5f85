#include "platform/events/queue.h"

#include "platform/events/clock.h"
#include "platform/events/controls.h"
#include "platform/events/notes.h"
#include "platform/events/owndelivery.h"
#include "platform/events/inputhold.h"
#include "platform/events/inputkeep.h"
#include "platform/events/windowsystem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <utility>

namespace inputkeep {

KeepState& Keep()
{
    static KeepState state;
    return state;
}

bool IsAcceleratorKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Shift:
    case Qt::Key_AltGr: return false;
    default: break;
    }
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
    // An editing key (Ctrl+A, Ctrl+C, Ctrl+Left...) goes to the entry that has the focus, in its turn.
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord, QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
        QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine, QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine, QKeySequence::Deselect,
    };
    const QKeyEvent press(QEvent::KeyPress, key, modifiers);
    return std::none_of(std::begin(editing), std::end(editing), [&press](QKeySequence::StandardKey k) { return press.matches(k); });
}

bool IsAccelerator(const KeptUnit& unit)
{
    if (unit.kind != UnitKind::Key || unit.events.isEmpty()) return false;
    const KeptEvent& e = unit.events.front();
    return e.type == QEvent::KeyPress && IsAcceleratorKey(e.key, e.modifiers);
}

QString KeyText(const KeptEvent& e)
{
    Qt::KeyboardModifiers mods = e.modifiers & ~Qt::KeypadModifier;
    // Shift+Tab as the operator typed it (the window system names it Backtab); Space by its name.
    if (e.key == Qt::Key_Backtab)
        return QKeySequence(QKeyCombination(mods | Qt::ShiftModifier, Qt::Key_Tab)).toString();
    if (e.key == Qt::Key_Space) return QKeySequence(QKeyCombination(mods, Qt::Key_Space)).toString();
    if (e.key == Qt::Key_Return || e.key == Qt::Key_Enter)
        return QKeySequence(QKeyCombination(mods, Qt::Key_Return)).toString().replace(QStringLiteral("Return"), QStringLiteral("Enter"));
    if (mods == Qt::NoModifier && !e.text.isEmpty() && e.text.at(0).isPrint()) return e.text;
    return QKeySequence(QKeyCombination(mods, Qt::Key(e.key))).toString();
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
    // A button that has become another (its caption changed meanwhile: "Log" is "Stop" now) takes nothing.
    if (auto* button = qobject_cast<QAbstractButton*>(control.data()); button && !unit.caption.isEmpty()) {
        const QString now = PlainCaption(button->text());
        if (now != unit.caption) {
            SayNotDone(unit.window, QStringLiteral("Not done: \"%1\" had become \"%2\".").arg(unit.caption, now));
            return;
        }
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
        // A press made between the controls of a container (the place moved under it by a relayout) is no click
        // on the control that stands there now.
        if (IsContainer(control)) {
            if (QWidget* now = ControlInside(hit, control)) {
                SayNotDone(unit.window, QStringLiteral("Not done: the click was on no control; \"%1\" stands there now.")
                                            .arg(ControlName(now, now->mapFrom(top, control->mapTo(top, at)))));
                return;
            }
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

// What a unit is aimed at now: a click, a wheel turn and a close at their control; a key at the window it was
// typed into (the toolkit resolves it at that window's focus).
QWidget* AimOf(const KeptUnit& unit)
{
    if (unit.kind == UnitKind::Key) return unit.typedIn;
    return unit.control ? unit.control.data() : unit.window.data();
}

// The focus kept input gave in a window that was not active as it went (a box before it had just closed): the
// window's activation, whenever it comes (before the input, after it or never), leaves the focus there, and the
// keys kept after it go there.
QHash<const QWidget*, QPointer<QWidget>>& OwedFocus()
{
    static QHash<const QWidget*, QPointer<QWidget>> owed;
    return owed;
}

void NoteFocusGiven(QWidget* top)
{
    if (!top) return;
    QWidget* const focus = top->focusWidget();
    if (top->isActiveWindow() || !focus || focus == top) OwedFocus().remove(top);
    else OwedFocus().insert(top, focus);
}

void GiveOwedFocus(QWidget* top, Qt::FocusReason reason)
{
    const QPointer<QWidget> owed = OwedFocus().value(top);
    if (owed && Available(owed) && owed->window() == top && top->focusWidget() != owed) owed->setFocus(reason);
}

// A key goes to the focus as the input before it has left it: the toolkit resolves it there as it would live
// (a shortcut, an access key, Tab); nothing puts the focus back where the key was typed.
void HandBackKey(const KeptUnit& unit)
{
    QWidget* top = AimOf(unit);
    if (!top || !top->isVisible() || !top->windowHandle()) {
        NotDone(unit);
        return;
    }
    if (!top->isActiveWindow()) GiveOwedFocus(top, Qt::OtherFocusReason);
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

// How long an accelerator waits for its window to be active again once no box stands before it (clock ms).
constexpr qint64 kActiveWindowWaitMs = 1000;

// The modal window and the pop-up that stood as each unit being handed back went: one opened later stands over
// that unit's handler and takes its own input.
struct DeliveryRecord {
    QPointer<QWidget> modal;
    QPointer<QWidget> popup;
    qsizetype waits = 0;   // the waits on the stack as it went: a wait its handler opens that lets input in, lets it in
};
QList<DeliveryRecord>& Deliveries()
{
    static QList<DeliveryRecord> deliveries;
    return deliveries;
}

// Whether `aim` stands in a box or pop-up opened over the code under way (a holding wait, or a handler of
// input handed back); true where none is under way.
bool OverWhatIsUnderWay(const QWidget* aim)
{
    const QList<InputWaitRecord>& waits = InputWaitRecords();
    QPointer<QWidget> modal;
    QPointer<QWidget> popup;
    if (!waits.isEmpty() && waits.last().holds) {
        modal = waits.last().modal;
        popup = waits.last().popup;
    } else if (!Deliveries().isEmpty() && waits.size() <= Deliveries().last().waits) {
        modal = Deliveries().last().modal;
        popup = Deliveries().last().popup;
    } else {
        return true;
    }
    if (!aim) return false;
    QWidget* const activeModal = QApplication::activeModalWidget();
    if (activeModal && activeModal != modal && StandsIn(aim, activeModal)) return true;
    QWidget* const activePopup = QApplication::activePopupWidget();
    return activePopup && activePopup != popup && StandsIn(aim, activePopup);
}

enum class Go { Now, Later, Drop };

// Whether a whole kept unit may go now: the code under way has returned (or it goes to a box opened over that
// code), and no modal window stands before what it is aimed at; an accelerator once its window is active again.
Go MayGoNow(KeptUnit& unit)
{
    if (Keep().forceKeep > 0) return Go::Later;
    QWidget* const aim = AimOf(unit);
    if (!OverWhatIsUnderWay(aim)) return Go::Later;
    if (aim && BlockedByModal(aim)) {
        unit.freeSinceMs = -1;
        return Go::Later;
    }
    if (unit.kind == UnitKind::Key && IsAccelerator(unit) && aim && !aim->isActiveWindow()) {
        if (unit.freeSinceMs < 0) unit.freeSinceMs = Clock::NowMs();
        return Clock::NowMs() - unit.freeSinceMs < kActiveWindowWaitMs ? Go::Later : Go::Drop;
    }
    return Go::Now;
}

// The first kept unit that may go now (end: none). A unit that cannot go holds the later input for its window
// (a click still open: everything after it), not the input for others.
std::deque<KeptUnit>::iterator NextToGo(bool* waitsForActive, Go* go)
{
    std::deque<KeptUnit>& kept = Keep().kept;
    QList<const QWidget*> held;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        QWidget* const aim = AimOf(*it);
        const QWidget* const window = aim ? aim->window() : nullptr;
        if (window && held.contains(window)) continue;
        if (!it->whole) return kept.end();
        *go = MayGoNow(*it);
        if (*go != Go::Later) return it;
        if (it->freeSinceMs >= 0) *waitsForActive = true;
        if (window) held << window;
    }
    return kept.end();
}

void HandBack(const KeptUnit& unit)
{
    Deliveries().append(DeliveryRecord{QApplication::activeModalWidget(), QApplication::activePopupWidget(),
                                       InputWaitRecords().size()});
    switch (unit.kind) {
    case UnitKind::Click:
    case UnitKind::Wheel: HandBackPointer(unit); break;
    case UnitKind::Key: HandBackKey(unit); break;
    case UnitKind::Close: HandBackClose(unit); break;
    }
    Deliveries().removeLast();
    if (unit.kind == UnitKind::Click || unit.kind == UnitKind::Key)
        if (QWidget* aim = AimOf(unit)) NoteFocusGiven(aim->window());
}

void ScheduleDeliveryIn(int ms);

// Hands back every kept unit that may go, in one go: each as soon as the handler of the one before has returned.
void DeliverNext()
{
    std::deque<KeptUnit>& kept = Keep().kept;
    for (;;) {
        bool waitsForActive = false;
        Go go = Go::Later;
        const auto it = NextToGo(&waitsForActive, &go);
        if (it == kept.end()) {
            // An accelerator waits for its window to be active again: looked at again shortly.
            if (waitsForActive) ScheduleDeliveryIn(20);
            return;
        }
        KeptUnit unit = std::move(*it);
        kept.erase(it);
        UpdateWaitingNotes();
        if (go == Go::Drop) {
            SayNotDone(unit.window, QStringLiteral("Not done: %1: the window was no longer active.")
                                        .arg(KeyText(unit.events.front())));
            continue;
        }
        // The next goes once this one's handler has returned, or in a wait of it that lets input in (a run's),
        // or to a box it opens.
        ScheduleDelivery();
        HandBack(unit);
    }
}

void ScheduleDeliveryIn(int ms)
{
    if (Keep().kept.empty() || !QCoreApplication::instance()) return;
    // A timer of its own: it fires from whatever loop runs next (that of the code below the wait, or a wait
    // that lets input in).
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { DeliverNext(); });
    }
    if (timer->isActive() && timer->remainingTime() <= ms) return;
    timer->start(ms);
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
    unit.waitsForInput = unit.waitsFor.isEmpty() ? 0 : InputOnStackId(unit.waitsFor);
    keep.kept.push_back(std::move(unit));
    UpdateWaitingNotes();
    return keep.kept.back().id;
}

void ScheduleDelivery() { ScheduleDeliveryIn(0); }

void InputHandled(quint64 id)
{
    bool ended = false;
    for (KeptUnit& u : Keep().kept) {
        if (u.waitsForInput != id) continue;
        u.waitsForInput = 0;
        ended = true;
    }
    if (ended) UpdateWaitingNotes();
}

void WindowActiveAgain(QWidget* window)
{
    if (!OwedFocus().contains(window)) return;
    // After the toolkit has put back the focus it keeps for the window.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
        if (!w || !w->isActiveWindow()) return;
        GiveOwedFocus(w, Qt::ActiveWindowFocusReason);
        OwedFocus().remove(w.data());
    });
}

bool KeptInputGoesFirst(const QWidget* target)
{
    const std::deque<KeptUnit>& kept = Keep().kept;
    if (kept.empty()) return false;
    // Input for a window a box blocks waits for the box, behind what was kept for it before (the box's loop
    // would drop it); input for anything else waits only behind kept input that can reach its control.
    if (target && BlockedByModal(target)) return true;
    for (const KeptUnit& u : kept) {
        QWidget* const aim = AimOf(u);
        if (!aim || !BlockedByModal(aim)) return true;
    }
    return false;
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

void DropKeptKeysFor(QWidget* group, std::initializer_list<int> keys, const QString& why)
{
    using namespace inputkeep;
    if (!group) return;
    std::deque<KeptUnit>& kept = Keep().kept;
    bool dropped = false;
    for (auto it = kept.begin(); it != kept.end();) {
        const bool goes = it->kind == UnitKind::Key && !it->events.isEmpty()
                          && std::find(keys.begin(), keys.end(), it->events.front().key) != keys.end()
                          && (it->atFocus || (it->control && StandsIn(it->control, group)));
        if (!goes) {
            ++it;
            continue;
        }
        dropped = dropped || !it->quiet;
        it = kept.erase(it);
    }
    if (!dropped) return;
    UpdateWaitingNotes();
    SayNotDone(NoteWindow(group), why);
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
    inputkeep::OwedFocus().clear();
    inputkeep::ForgetNotes();
}
