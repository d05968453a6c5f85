#pragma once
// The controls and windows input is aimed at, as the keep looks at them: their names as the operator reads
// them, where a pointer event stands in them, and whether a modal window blocks them.
#include <QKeySequence>
#include <QList>
#include <QPointF>
#include <QString>

class QAbstractButton;
class QWidget;
class QWindow;

namespace inputkeep {

// A caption as the operator reads it: no access-key mark, no shortcut after a tab.
QString PlainCaption(QString caption);
// The name of the control `w` stands in (the part of a control the pointer was on names it by the control).
QString ControlName(QWidget* w, QPointF pos);
// The name of the control a key goes to: its own caption or accessible name, else that of the label it is the
// buddy of, else the name of what it stands in.
QString KeyControlName(QWidget* w);
// Whether `w` is `outer` or stands in it (across windows: a pop-up or a dialog stands in the window it opened from).
bool StandsIn(const QWidget* w, const QWidget* outer);
// The window that says what became of input aimed at `w`: a pop-up's is the window it opened from.
QWidget* NoteWindow(QWidget* w);
QWidget* WidgetOf(QWindow* window);
// Whether a modal window blocks `w` from taking input now.
bool BlockedByModal(const QWidget* w);
// The control a pointer event is aimed at: in an open pop-up, what stands under the pointer there; a grabber;
// else the control under the pointer in its window.
QWidget* PointerTarget(QWidget* top, QPointF local, QPointF global);
// Where an event at `global` stands in `control`.
QPointF PlaceIn(QWidget* control, QWidget* top, QPointF local, QPointF global);
// Whether `w` only holds controls (a window, a frame, a plain group box): a press on it fell between them.
bool IsContainer(const QWidget* w);
// The control of its own that `hit` is or stands in, inside the container `container` (null: none, the place
// is still the container's).
QWidget* ControlInside(QWidget* hit, const QWidget* container);
// A control's access key as the window resolves it: the widget whose caption marks it (a button, a label, a
// group box, a menu bar for each of its menus' titles) and the key.
struct AccessKey {
    QWidget* owner = nullptr;
    QKeySequence key;
    QString caption;
};
// The access keys of the window `top`: of what is shown in it (and enabled, with `enabledOnly`).
QList<AccessKey> AccessKeysOf(QWidget* top, bool enabledOnly);
// The button the access key `key` clicks in the window `top` (its own, or its label's buddy): the one control
// shown and enabled there that has it; null where none or several have it, or it is not a button's.
QAbstractButton* AccessKeyButton(QWidget* top, const QKeySequence& key);
// Whether `control` can take input now.
bool Available(const QWidget* control);

} // namespace inputkeep
