// The keep of the operator's input (platform/inputhold.h): what a holding wait keeps, how it goes back to the
// toolkit once the handler has returned, and what the windows say of it meanwhile.
#include "platform/inputhold.h"
#include "platform/inputkeep.h"

#include "platform/clock.h"
#include "platform/windowlifetime.h"
#include "platform/windowsystem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// ---- What the keep holds ------------------------------------------------------------------------------------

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
    QString name;                // the control's text
    QString waitsFor;            // what it waited for (empty: the step in progress)
    QList<KeptEvent> events;
    QPointF pressGlobal;         // a click: where its first event was on the screen
    bool whole = true;           // a click: its last button released
    bool quiet = false;          // says nothing when it cannot go (a key's release)
};

std::deque<KeptUnit> gKept;
quint64 gLastUnitId = 0;
quint64 gOpenUnit = 0;   // the kept click whose moves and release are still to come

// A press the toolkit took (not kept): the rest of its gesture goes where the press went.
QPointer<QWidget> gPressTaken;
// A gesture whose unit was dropped: its remaining moves and release go nowhere.
bool gSwallowGesture = false;

// ---- Controls whose click is taken at once.
struct AtOnce {
    std::function<bool()> when;
    std::function<void()> action;
};

QHash<const QWidget*, AtOnce>& AtOnceControls()
{
    static QHash<const QWidget*, AtOnce> controls;
    return controls;
}

bool gAtOnceGesture = false;        // a press on such a control: its release completes the click
QPointer<QWidget> gAtOncePressed;
bool gAtOnceSpaceDown = false;      // Space pressed on such a control: its release completes the click
QPointer<QWidget> gAtOnceSpaced;

// ---- The events being dispatched: the wait depth each began at, and the operator's input among them with the
// name of its control and how many waits stood as it began (what a wait it starts stands in).
struct InputOnStack {
    QString name;
    qsizetype waits = 0;
};
thread_local QList<int> gDispatch;
thread_local QList<InputOnStack> gInputs;

// ---- Handing back.
int gOwnDeliveries = 0;            // our own input is being handed to the toolkit...
qsizetype gOwnDeliveryAt = -1;     // ...at this many events dispatched
bool gSynchronousForOwn = false;   // the window system delivers at once until our event has come
int gForceKeep = 0;                // input is kept whatever holds (a modal window about to open)
ulong gLastPressTimestamp = 0;     // the toolkit's last press

// ---- What the windows say.
struct WindowNote {
    QPointer<QWidget> window;
    QString notDone;   // what of the kept input did not go
    QString own;       // the window's own word (a click taken at once)
    QString waiting;   // what waits
    QString shown;
};
QList<WindowNote> gNotes;
InputNoteShower gShower;

void ScheduleDelivery();

// ---- Controls and their names -------------------------------------------------------------------------------

// A caption as the operator reads it: no access-key mark, no shortcut after a tab.
QString PlainCaption(QString caption)
{
    const qsizetype tab = caption.indexOf(QLatin1Char('\t'));
    if (tab >= 0) caption.truncate(tab);
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) plain += QLatin1Char('&'), ++i;
            continue;
        }
        plain += caption[i];
    }
    return plain.simplified();
}

QString OwnCaption(QWidget* w, QPointF pos)
{
    if (auto* menu = qobject_cast<QMenu*>(w)) {
        if (QAction* a = menu->actionAt(pos.toPoint())) return PlainCaption(a->text());
        return PlainCaption(menu->title());
    }
    if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        if (QAction* a = bar->actionAt(pos.toPoint())) return PlainCaption(a->text());
        return QString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
        return PlainCaption(button->text());
    if (!w->accessibleName().isEmpty()) return PlainCaption(w->accessibleName());
    if (auto* box = qobject_cast<QGroupBox*>(w)) return PlainCaption(box->title());
    if (auto* label = qobject_cast<QLabel*>(w)) return PlainCaption(label->text());
    return QString();
}

// The name of the control `w` stands in (the part of a control the pointer was on names it by the control).
QString ControlName(QWidget* w, QPointF pos)
{
    for (QWidget* x = w; x; x = x->parentWidget()) {
        const QString caption = OwnCaption(x, x == w ? pos : QPointF());
        if (!caption.isEmpty()) return caption;
        if (x->isWindow()) break;
    }
    return QString();
}

// Whether `w` is `outer` or stands in it (across windows: a pop-up or a dialog stands in the window it opened from).
bool StandsIn(const QWidget* w, const QWidget* outer)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == outer) return true;
    return false;
}

// The window that says what became of input aimed at `w`: a pop-up's is the window it opened from.
QWidget* NoteWindow(QWidget* w) { return w ? HandlerWindowOf(w) : nullptr; }

QWidget* WidgetOf(QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

// Whether a modal window blocks `w` from taking input now.
bool BlockedByModal(const QWidget* w)
{
    QWidget* const modal = QApplication::activeModalWidget();
    if (!modal || !w || StandsIn(w, modal)) return false;
    if (modal->windowModality() == Qt::WindowModal) {
        for (QWidget* p = modal->parentWidget(); p; p = p->parentWidget())
            if (p->window() == w->window()) return true;
        return false;
    }
    return true;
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
// goes first), unless that input waits behind a modal window and this is for that window.
bool Keeping(const QWidget* target)
{
    if (gForceKeep > 0) return true;
    const QList<InputWaitRecord>& waits = InputWaitRecords();
    if (!waits.isEmpty() && waits.last().holds && !OpenedOverWait(target, waits.last())) return true;
    if (gKept.empty()) return false;
    const KeptUnit& head = gKept.front();
    const QWidget* aimed = head.control ? head.control.data() : head.window.data();
    return !(aimed && BlockedByModal(aimed) && target && !BlockedByModal(target));
}

// The control a pointer event is aimed at: in an open pop-up, what stands under the pointer there; a grabber;
// else the control under the pointer in its window.
QWidget* PointerTarget(QWidget* top, QPointF local, QPointF global)
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        const QPoint inPopup = popup->mapFromGlobal(global).toPoint();
        if (popup->rect().contains(inPopup)) {
            QWidget* c = popup->childAt(inPopup);
            return c ? c : popup;
        }
        if (QWidget* under = QApplication::widgetAt(global.toPoint())) return under;
    }
    if (QWidget* grabber = QWidget::mouseGrabber()) return grabber;
    QWidget* c = top->childAt(local.toPoint());
    return c ? c : top;
}

// Where an event at `global` stands in `control`.
QPointF PlaceIn(QWidget* control, QWidget* top, QPointF local, QPointF global)
{
    if (control->window() == top) return control->mapFrom(top, local);
    return control->mapFromGlobal(global);
}

// The focus a key goes to: where the focus is, unless input kept before it may move it (a click, a Tab):
// then the focus as it will be once that has gone (null).
QWidget* FocusAsItWillBe(QWidget* top)
{
    for (const KeptUnit& u : gKept) {
        if (u.kind == UnitKind::Click || u.atFocus) return nullptr;
        if (u.kind == UnitKind::Key && !u.events.isEmpty()
            && (u.events.front().key == Qt::Key_Tab || u.events.front().key == Qt::Key_Backtab))
            return nullptr;
    }
    if (QWidget* f = QApplication::focusWidget(); f && f->window() == top) return f;
    if (QWidget* f = top->focusWidget()) return f;
    return top;
}

// The control taken at once that `w` stands in, when its click is taken at once now.
QWidget* TakenAtOnce(QWidget* w)
{
    const auto& controls = AtOnceControls();
    if (controls.isEmpty()) return nullptr;
    for (QWidget* x = w; x; x = x->isWindow() ? nullptr : x->parentWidget()) {
        const auto it = controls.constFind(x);
        if (it != controls.cend()) return (!it->when || it->when()) ? x : nullptr;
    }
    return nullptr;
}

// Hands a click taken at once to its action, from the event loop.
void HandAtOnce(QWidget* control)
{
    const auto it = AtOnceControls().constFind(control);
    if (it == AtOnceControls().cend() || !it->action) return;
    QMetaObject::invokeMethod(control, it->action, Qt::QueuedConnection);
}

// ---- Notes --------------------------------------------------------------------------------------------------

WindowNote* NoteOf(const QWidget* window)
{
    for (WindowNote& n : gNotes)
        if (n.window == window) return &n;
    return nullptr;
}

WindowNote& NoteFor(QWidget* window)
{
    if (WindowNote* n = NoteOf(window)) return *n;
    gNotes.append(WindowNote{window, {}, {}, {}, {}});
    return gNotes.last();
}

// A line of its own at the foot of the window's status bar (else of the window) for its word.
void ShowInOwnLine(QWidget* window, const QString& text)
{
    const QString lineName = QStringLiteral("InputNote");
    auto* line = window->findChild<QLabel*>(lineName);
    if (!line) {
        if (text.isEmpty()) return;
        QStatusBar* bar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        QLayout* layout = window->layout();
        if (!bar && !layout) return;
        line = new QLabel(bar ? static_cast<QWidget*>(bar) : window);
        line->setObjectName(lineName);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        if (bar) bar->addWidget(line);
        else layout->addWidget(line);
    }
    line->setText(text);
    line->setHidden(text.isEmpty());
}

void Refresh(WindowNote& n)
{
    const QString shown = !n.waiting.isEmpty() ? n.waiting : !n.own.isEmpty() ? n.own : n.notDone;
    if (shown == n.shown || !n.window) return;
    n.shown = shown;
    if (!(gShower && gShower(n.window, shown))) ShowInOwnLine(n.window, shown);
}

// What waits, window by window ("Waiting for "Upload Settings" to end: "CV".").
void UpdateWaitingNotes()
{
    struct Waiting {
        QString waitsFor;
        QStringList names;
    };
    QHash<QWidget*, Waiting> waiting;
    for (const KeptUnit& u : gKept) {
        if (!u.window || u.name.isEmpty()) continue;
        auto it = waiting.find(u.window);
        if (it == waiting.end()) it = waiting.insert(u.window, Waiting{u.waitsFor, {}});
        const QString quoted = QLatin1Char('"') + u.name + QLatin1Char('"');
        if (!it->names.contains(quoted)) it->names << quoted;
    }
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) NoteFor(it.key());
    for (WindowNote& n : gNotes) {
        const auto w = waiting.constFind(n.window.data());
        QString text;
        if (w != waiting.cend()) {
            const QString what = w->waitsFor.isEmpty() ? QStringLiteral("the step in progress")
                                                        : QLatin1Char('"') + w->waitsFor + QLatin1Char('"');
            text = QStringLiteral("Waiting for %1 to end: %2.").arg(what, w->names.join(QStringLiteral(", ")));
        }
        n.waiting = text;
        Refresh(n);
    }
    gNotes.removeIf([](const WindowNote& n) { return !n.window; });
}

void SayNotDone(QWidget* window, const QString& text)
{
    if (!window) return;
    WindowNote& n = NoteFor(window);
    n.notDone = text;
    Refresh(n);
}

// The operator acts again in `target`'s window: what was not done before has been said.
void ClearNotDone(QWidget* target)
{
    WindowNote* n = NoteOf(NoteWindow(target));
    if (!n || n->notDone.isEmpty()) return;
    n->notDone.clear();
    Refresh(*n);
}

void NotDone(const KeptUnit& unit)
{
    if (unit.quiet || unit.name.isEmpty()) return;
    SayNotDone(unit.window, QStringLiteral("Not done: \"%1\" was no longer available.").arg(unit.name));
}

// ---- Keeping ------------------------------------------------------------------------------------------------

KeptUnit* OpenUnit()
{
    if (!gOpenUnit) return nullptr;
    for (KeptUnit& u : gKept)
        if (u.id == gOpenUnit) return &u;
    gOpenUnit = 0;
    return nullptr;
}

// What input kept now waits for: the control whose input started the holding wait (the innermost one that
// has one), else what the input kept before it waits for.
QString WaitsForNow()
{
    const QList<InputWaitRecord>& waits = InputWaitRecords();
    for (auto it = waits.crbegin(); it != waits.crend() && it->holds; ++it)
        if (!it->waitsFor.isEmpty()) return it->waitsFor;
    return gKept.empty() ? QString() : gKept.back().waitsFor;
}

quint64 KeepUnit(KeptUnit unit)
{
    unit.id = ++gLastUnitId;
    unit.waitsFor = WaitsForNow();
    gKept.push_back(std::move(unit));
    UpdateWaitingNotes();
    return gKept.back().id;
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
    unit.whole = whole;
    const quint64 id = KeepUnit(std::move(unit));
    if (whole) ScheduleDelivery();
    else gOpenUnit = id;
}

bool TakePointer(QWidget* top, QMouseEvent* me)
{
    const QEvent::Type type = me->type();
    if (type == QEvent::MouseButtonPress) gLastPressTimestamp = me->timestamp();
    const bool down = me->buttons() != Qt::NoButton;
    const bool ends = type == QEvent::MouseButtonRelease && !down;

    // A press on a control taken at once: its release on the control completes the click.
    if (gAtOnceGesture) {
        if (ends) {
            gAtOnceGesture = false;
            if (QWidget* c = std::exchange(gAtOncePressed, nullptr))
                if (c->rect().contains(c->mapFromGlobal(me->globalPosition()).toPoint())) HandAtOnce(c);
        }
        return true;
    }
    if (gSwallowGesture) {
        if (ends) gSwallowGesture = false;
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
            gOpenUnit = 0;
            ScheduleDelivery();
        }
        return true;
    }
    if (type == QEvent::MouseMove && !down) return false;   // the pointer hovering: nothing to keep

    if (type == QEvent::MouseButtonPress) {
        QWidget* const target = PointerTarget(top, me->position(), me->globalPosition());
        ClearNotDone(target);
        if (!Keeping(target)) {
            gPressTaken = target;
            return false;
        }
        if (QWidget* atOnce = TakenAtOnce(target)) {
            gAtOnceGesture = true;
            gAtOncePressed = atOnce;
            return true;
        }
        KeepClick(target, top, me, false);
        return true;
    }
    // The rest of a press the toolkit took (a move with a button down, a release, its double click).
    QWidget* const pressed = gPressTaken;
    QWidget* const target = pressed ? pressed : PointerTarget(top, me->position(), me->globalPosition());
    if (!Keeping(target) || type == QEvent::MouseButtonDblClick) {
        if (ends) gPressTaken = nullptr;
        return false;
    }
    if (ends) gPressTaken = nullptr;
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

bool TakeKey(QWidget* top, QKeyEvent* ke)
{
    const QEvent::Type type = ke->type();
    if (gAtOnceSpaceDown && ke->key() == Qt::Key_Space) {
        if (type == QEvent::KeyRelease && !ke->isAutoRepeat()) {
            gAtOnceSpaceDown = false;
            if (QWidget* c = std::exchange(gAtOnceSpaced, nullptr)) HandAtOnce(c);
        }
        if (type == QEvent::ShortcutOverride) ke->accept();
        return true;
    }
    QWidget* const focus = FocusAsItWillBe(top);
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
            gAtOnceSpaceDown = true;
            gAtOnceSpaced = atOnce;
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
    unit.name = focus && focus != top ? ControlName(focus, QPointF()) : QString();
    unit.quiet = type == QEvent::KeyRelease;
    unit.events.append(e);
    KeepUnit(std::move(unit));
    ScheduleDelivery();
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
    const bool programs = gForceKeep == 0 && !gDispatch.isEmpty() && gDispatch.last() == WaitDepth();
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

// ---- Handing back -------------------------------------------------------------------------------------------

// For its lifetime, our own input handed to the window system goes to the toolkit as it comes; with
// `synchronous`, the window system delivers at once until that input has come (and no longer: what the
// handler does goes as ever).
class OwnDelivery {
public:
    explicit OwnDelivery(bool synchronous)
        : mOuterAt(std::exchange(gOwnDeliveryAt, gDispatch.size())), mSynchronous(synchronous)
    {
        ++gOwnDeliveries;
        if (mSynchronous) {
            gSynchronousForOwn = true;
            QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
        }
    }
    ~OwnDelivery()
    {
        if (mSynchronous && std::exchange(gSynchronousForOwn, false))
            QWindowSystemInterface::setSynchronousWindowSystemEvents(false);
        --gOwnDeliveries;
        gOwnDeliveryAt = mOuterAt;
    }
    OwnDelivery(const OwnDelivery&) = delete;
    OwnDelivery& operator=(const OwnDelivery&) = delete;

private:
    qsizetype mOuterAt;
    bool mSynchronous;
};

bool Available(const QWidget* control)
{
    return control && control->isVisible() && control->isEnabled() && control->window()->windowHandle();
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
    const OwnDelivery own(false);
    for (const KeptEvent& e : unit.events) {
        if (!control || !control->window()->windowHandle()) break;   // taken away by what the press started
        QWidget* top = control->window();
        const QPointF at = PlaceNow(control, e);
        if (e.type == QEvent::Wheel) {
            gSynchronousForOwn = true;
            QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
            QWindowSystemInterface::handleWheelEvent(top->windowHandle(), e.timestamp, control->mapTo(top, at),
                                                     control->mapToGlobal(at), e.pixelDelta, e.angleDelta,
                                                     e.modifiers, e.phase, e.source, e.inverted);
            if (std::exchange(gSynchronousForOwn, false)) QWindowSystemInterface::setSynchronousWindowSystemEvents(false);
            continue;
        }
        // A press handed back at the time of the toolkit's last press (its own, kept) is no double click with it;
        // two presses kept keep the time between them.
        ulong timestamp = e.timestamp;
        if (e.type == QEvent::MouseButtonPress && timestamp == gLastPressTimestamp && timestamp > 0) --timestamp;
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
    const OwnDelivery own(true);
    QWindowSystemInterface::handleExtendedKeyEvent(top->windowHandle(), e.timestamp, e.type, e.key, e.modifiers,
                                                   e.scanCode, e.virtualKey, e.nativeModifiers, e.text,
                                                   e.autoRepeat, e.count);
}

void HandBackClose(const KeptUnit& unit)
{
    // A window closed meanwhile has nothing more to close.
    if (!unit.window || unit.window->isHidden() || !unit.window->windowHandle()) return;
    const OwnDelivery own(false);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(unit.window->windowHandle());
}

// Whether the first kept unit may go now: no wait holds input (its code has returned), it is whole, and no
// modal window stands before its window.
bool MayGoNow(const KeptUnit& unit)
{
    if (gForceKeep > 0) return false;
    const QList<InputWaitRecord>& waits = InputWaitRecords();
    if (!waits.isEmpty() && waits.last().holds) return false;
    if (!unit.whole) return false;
    const QWidget* aimed = unit.control ? unit.control.data() : unit.window.data();
    return !(aimed && BlockedByModal(aimed));
}

void DeliverNext()
{
    if (gKept.empty() || !MayGoNow(gKept.front())) return;
    KeptUnit unit = std::move(gKept.front());
    gKept.pop_front();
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

void ScheduleDelivery()
{
    if (gKept.empty() || !QCoreApplication::instance()) return;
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

} // namespace

// ---- The keep's calls ---------------------------------------------------------------------------------------

QString InputInProgressName()
{
    const qsizetype waits = InputWaitRecords().size();
    for (auto it = gInputs.crbegin(); it != gInputs.crend(); ++it) {
        if (it->waits < waits) break;
        if (it->waits == waits) return it->name;
    }
    return QString();
}

void KeptInputMayGo() { ScheduleDelivery(); }

bool KeepsInput(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!receiver->isWindowType()) {
        if (receiver->isWidgetType() && (type == QEvent::Show || type == QEvent::Hide)) {
            auto* w = static_cast<QWidget*>(receiver);
            if (!w->isWindow()) return false;
            // A window about to open modally: what waits in the window system's queue is kept first (its loop
            // would hand it to windows it blocks, which drop it). A window gone: kept input may go now.
            if (type == QEvent::Show && w->windowModality() != Qt::NonModal) TakeQueuedInputIntoKeep();
            else if (type == QEvent::Hide) ScheduleDelivery();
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
    if (gOwnDeliveries > 0 && gDispatch.size() == gOwnDeliveryAt) {
        if (std::exchange(gSynchronousForOwn, false)) QWindowSystemInterface::setSynchronousWindowSystemEvents(false);
        if (type == QEvent::MouseButtonPress) gLastPressTimestamp = static_cast<QInputEvent*>(event)->timestamp();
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
    gDispatch.append(WaitDepth());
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
    gInputs.append(InputOnStack{name, InputWaitRecords().size()});
    mNamed = true;
}

DispatchScope::~DispatchScope()
{
    if (mNamed) gInputs.removeLast();
    gDispatch.removeLast();
}

void TakeQueuedInputIntoKeep()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || gForceKeep > 0) return;
    ++gForceKeep;
    QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents);
    --gForceKeep;
}

void TakeClickAtOnce(QWidget* control, std::function<void()> action)
{
    TakeClickAtOnceWhen(control, {}, std::move(action));
}

void TakeClickAtOnceWhen(QWidget* control, std::function<bool()> when, std::function<void()> action)
{
    if (!control) return;
    const bool known = AtOnceControls().contains(control);
    AtOnceControls().insert(control, AtOnce{std::move(when), std::move(action)});
    if (!known)
        QObject::connect(control, &QObject::destroyed, [control] { AtOnceControls().remove(control); });
}

void DropKeptInputFor(QWidget* control, const QString& why)
{
    if (!control) return;
    bool dropped = false;
    for (auto it = gKept.begin(); it != gKept.end();) {
        if (it->control && StandsIn(it->control, control)) {
            if (it->id == gOpenUnit) {
                gOpenUnit = 0;
                gSwallowGesture = true;
            }
            dropped = dropped || !it->quiet;
            it = gKept.erase(it);
        } else {
            ++it;
        }
    }
    if (!dropped) return;
    UpdateWaitingNotes();
    SayNotDone(NoteWindow(control), why);
}

void SetInputNoteShower(InputNoteShower shower) { gShower = std::move(shower); }

QString InputNote(const QWidget* window)
{
    const WindowNote* n = NoteOf(window);
    return n ? n->shown : QString();
}

void SetInputNote(QWidget* window, const QString& note)
{
    if (!window) return;
    WindowNote& n = NoteFor(window);
    n.own = note;
    Refresh(n);
}

int KeptInputCount() { return int(gKept.size()); }

void ForgetKeptInput()
{
    gKept.clear();
    gOpenUnit = 0;
    gPressTaken = nullptr;
    gSwallowGesture = false;
    gAtOnceGesture = false;
    gAtOncePressed = nullptr;
    gAtOnceSpaceDown = false;
    gAtOnceSpaced = nullptr;
    for (WindowNote& n : gNotes) {
        n.notDone.clear();
        n.own.clear();
        n.waiting.clear();
        Refresh(n);
    }
    gNotes.clear();
}
