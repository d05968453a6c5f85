#include "platform/events/notes.h"

#include "platform/events/controls.h"
#include "platform/events/keptunit.h"
#include "platform/events/inputhold.h"

#include <QAbstractButton>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace inputkeep {
namespace {
struct WindowNote {
    QPointer<QWidget> window;
    QString notDone;   // what of the kept input did not go
    QString own;       // the window's own word (a click taken at once)
    QString waiting;   // what waits
    QString shown;
};

struct Notes {
    QList<WindowNote> windows;
    InputNoteShower shower;
};

Notes& TheNotes()
{
    static Notes notes;
    return notes;
}

WindowNote* NoteOf(const QWidget* window)
{
    for (WindowNote& n : TheNotes().windows)
        if (n.window == window) return &n;
    return nullptr;
}

WindowNote& NoteFor(QWidget* window)
{
    if (WindowNote* n = NoteOf(window)) return *n;
    TheNotes().windows.append(WindowNote{window, {}, {}, {}, {}});
    return TheNotes().windows.last();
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
    const InputNoteShower& shower = TheNotes().shower;
    if (!(shower && shower(n.window, shown))) ShowInOwnLine(n.window, shown);
}
} // namespace

namespace {
// A run of keys as typed: characters together, other keys by name ("100, Enter").
void AddKey(QStringList& typed, const KeptEvent& e)
{
    const QString key = KeyText(e);
    const bool character = e.modifiers == Qt::NoModifier && !e.text.isEmpty() && e.text.at(0).isPrint()
                           && !e.text.at(0).isSpace();
    if (character && !typed.isEmpty() && typed.last().startsWith(QLatin1Char('\x01')))
        typed.last() += key;
    else
        typed << (character ? QLatin1Char('\x01') + key : key);
}

bool IsModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift || key == Qt::Key_Meta
           || key == Qt::Key_AltGr;
}

// The next control Tab (or Shift+Tab) moves the focus to from `from` in its window, or null.
QWidget* TabFrom(QWidget* from, bool back)
{
    for (QWidget* w = back ? from->previousInFocusChain() : from->nextInFocusChain(); w && w != from;
         w = back ? w->previousInFocusChain() : w->nextInFocusChain()) {
        if (w->window() == from->window() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()
            && !w->focusProxy())
            return w;
    }
    return nullptr;
}

// Where the focus will be once the kept key `e` typed at `focus` in `top` has gone: Tab moves it along the
// chain, an access key to its control (a label's buddy, an option or check box); null where not known.
QWidget* FocusAfterKey(QWidget* top, QWidget* focus, const KeptEvent& e)
{
    if (e.key == Qt::Key_Tab || e.key == Qt::Key_Backtab) return focus ? TabFrom(focus, e.key == Qt::Key_Backtab) : nullptr;
    if (!IsAcceleratorKey(e.key, e.modifiers)) return focus;
    const QKeySequence key(QKeyCombination(e.modifiers & ~Qt::KeypadModifier, Qt::Key(e.key)));
    QWidget* owner = nullptr;
    for (const AccessKey& k : AccessKeysOf(top, true)) {
        if (k.key != key) continue;
        if (owner) return nullptr;
        owner = k.owner;
    }
    if (auto* label = qobject_cast<QLabel*>(owner)) return label->buddy() ? label->buddy() : focus;
    if (auto* button = qobject_cast<QAbstractButton*>(owner))
        return button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus) ? button : focus;
    return owner ? nullptr : focus;
}

// A control's name as the keys it takes are listed under it ("Frequency" for "Frequency:").
QString KeysName(QWidget* w)
{
    QString name = w ? KeyControlName(w) : QString();
    while (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name;
}
} // namespace

// What waits, window by window, as the operator knows it ("Waiting for "Upload Settings" to end: "CV",
// Amplitude (V): 100, Enter."), while what it waits for has not ended. Each key is listed under the control it
// goes to, as the input kept before it will have moved the focus.
void UpdateWaitingNotes()
{
    struct Waiting {
        QString waitsFor;
        QStringList items;
        QString keysOf;          // the control the last keys listed went to
        QStringList typed;       // those keys
        QWidget* focus = nullptr;   // where the focus will be after the input listed (null: not known)
        bool started = false;
    };
    const auto closeKeys = [](Waiting& w) {
        if (w.typed.isEmpty()) return;
        QStringList keys;
        for (const QString& k : w.typed) keys << (k.startsWith(QLatin1Char('\x01')) ? k.mid(1) : k);
        const QString joined = keys.join(QStringLiteral(", "));
        w.items << (w.keysOf.isEmpty() ? joined : w.keysOf + QStringLiteral(": ") + joined);
        w.typed.clear();
    };
    QHash<QWidget*, Waiting> waiting;
    for (const KeptUnit& u : Keep().kept) {
        if (!u.window) continue;
        auto it = waiting.find(u.window);
        if (it == waiting.end()) it = waiting.insert(u.window, Waiting{u.waitsFor, {}, {}, {}, nullptr, false});
        if (!it->started) {
            it->started = true;
            QWidget* const top = u.kind == UnitKind::Key ? u.typedIn.data() : u.window.data();
            it->focus = u.control && u.kind == UnitKind::Key ? u.control.data() : top ? top->focusWidget() : nullptr;
        }
        const bool listed = !u.quiet && (u.waitsFor.isEmpty() || u.waitsForInput != 0);
        if (u.kind == UnitKind::Key && !u.events.isEmpty()) {
            const KeptEvent& e = u.events.front();
            QWidget* const to = u.atFocus ? it->focus : u.control.data();
            if (e.type == QEvent::KeyPress && u.typedIn) it->focus = FocusAfterKey(u.typedIn, to, e);
            if (!listed || IsModifierKey(e.key)) continue;
            const QString name = to ? KeysName(to) : QString();
            if (!it->typed.isEmpty() && it->keysOf != name) closeKeys(*it);
            it->keysOf = name;
            AddKey(it->typed, e);
            continue;
        }
        if (u.kind == UnitKind::Click && u.control && (u.control->focusPolicy() & Qt::ClickFocus))
            it->focus = u.control->focusProxy() ? u.control->focusProxy() : u.control.data();
        if (!listed) continue;
        closeKeys(*it);
        if (u.name.isEmpty()) continue;
        const QString quoted = QLatin1Char('"') + u.name + QLatin1Char('"');
        if (!it->items.contains(quoted)) it->items << quoted;
    }
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        closeKeys(*it);
        NoteFor(it.key());
    }
    QList<WindowNote>& notes = TheNotes().windows;
    for (WindowNote& n : notes) {
        const auto w = waiting.constFind(n.window.data());
        QString text;
        if (w != waiting.cend() && !w->items.isEmpty()) {
            const QString what = w->waitsFor.isEmpty() ? QStringLiteral("the step in progress")
                                                        : QLatin1Char('"') + w->waitsFor + QLatin1Char('"');
            text = QStringLiteral("Waiting for %1 to end: %2.").arg(what, w->items.join(QStringLiteral(", ")));
        }
        n.waiting = text;
        Refresh(n);
    }
    notes.removeIf([](const WindowNote& n) { return !n.window; });
}

void SayNotDone(QWidget* window, const QString& text)
{
    if (!window) return;
    WindowNote& n = NoteFor(window);
    n.notDone = text;
    Refresh(n);
}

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

void ForgetNotes()
{
    for (WindowNote& n : TheNotes().windows) {
        n.notDone.clear();
        n.own.clear();
        n.waiting.clear();
        Refresh(n);
    }
    TheNotes().windows.clear();
}

} // namespace inputkeep

void SetInputNoteShower(InputNoteShower shower) { inputkeep::TheNotes().shower = std::move(shower); }

QString InputNote(const QWidget* window)
{
    const inputkeep::WindowNote* n = inputkeep::NoteOf(window);
    return n ? n->shown : QString();
}

void SetInputNote(QWidget* window, const QString& note)
{
    if (!window) return;
    inputkeep::WindowNote& n = inputkeep::NoteFor(window);
    n.own = note;
    inputkeep::Refresh(n);
}
