#include "platform/events/controls.h"

#include "platform/events/windowlifetime.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QWidget>
#include <QWindow>

namespace inputkeep {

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

namespace {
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

// The caption of the label `w` is the buddy of (empty: none).
QString BuddyCaption(const QWidget* w)
{
    if (!w || qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w)) return QString();
    for (QLabel* label : w->window()->findChildren<QLabel*>())
        if (label->buddy() == w) return PlainCaption(label->text());
    return QString();
}
} // namespace

QString ControlName(QWidget* w, QPointF pos)
{
    for (QWidget* x = w; x; x = x->parentWidget()) {
        QString caption = OwnCaption(x, x == w ? pos : QPointF());
        // An entry is named by its label.
        if (caption.isEmpty() && !x->isWindow()) caption = BuddyCaption(x);
        if (!caption.isEmpty()) return caption;
        if (x->isWindow()) break;
    }
    return QString();
}

QString KeyControlName(QWidget* w)
{
    if (!w) return QString();
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w)) {
        const QString own = OwnCaption(w, QPointF());
        if (!own.isEmpty()) return own;
    }
    return ControlName(w, QPointF());
}

bool StandsIn(const QWidget* w, const QWidget* outer)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == outer) return true;
    return false;
}

QWidget* NoteWindow(QWidget* w) { return w ? HandlerWindowOf(w) : nullptr; }

QWidget* WidgetOf(QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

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

QPointF PlaceIn(QWidget* control, QWidget* top, QPointF local, QPointF global)
{
    if (control->window() == top) return control->mapFrom(top, local);
    return control->mapFromGlobal(global);
}

bool IsContainer(const QWidget* w)
{
    if (!w) return false;
    if (w->isWindow()) return true;
    const QMetaObject* const meta = w->metaObject();
    if (meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject
        || meta == &QStackedWidget::staticMetaObject || meta == &QStatusBar::staticMetaObject)
        return true;
    auto* box = qobject_cast<const QGroupBox*>(w);
    return box && !box->isCheckable();
}

QWidget* ControlInside(QWidget* hit, const QWidget* container)
{
    QWidget* own = nullptr;
    for (QWidget* x = hit; x && x != container; x = x->parentWidget())
        if (!IsContainer(x)) own = x;
    return own;
}

QList<AccessKey> AccessKeysOf(QWidget* top, bool enabledOnly)
{
    QList<AccessKey> keys;
    const auto shown = [top, enabledOnly](const QWidget* w) {
        return w->window() == top && w->isVisibleTo(top) && (!enabledOnly || w->isEnabled());
    };
    const auto add = [&keys](QWidget* owner, const QString& caption) {
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (!key.isEmpty()) keys.append(AccessKey{owner, key, PlainCaption(caption)});
    };
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!shown(w)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(w, button->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->buddy()) add(w, label->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            add(w, box->title());
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : bar->actions())
                if (a->isVisible() && (!enabledOnly || a->isEnabled())) add(w, a->text());
        }
    }
    return keys;
}

QAbstractButton* AccessKeyButton(QWidget* top, const QKeySequence& key)
{
    if (!top || key.isEmpty()) return nullptr;
    QWidget* owner = nullptr;
    for (const AccessKey& k : AccessKeysOf(top, true)) {
        if (k.key != key) continue;
        if (owner) return nullptr;
        owner = k.owner;
    }
    if (auto* label = qobject_cast<QLabel*>(owner)) return qobject_cast<QAbstractButton*>(label->buddy());
    return qobject_cast<QAbstractButton*>(owner);
}

bool Available(const QWidget* control)
{
    return control && control->isVisible() && control->isEnabled() && control->window()->windowHandle();
}

} // namespace inputkeep
