#include "shell/stringtable.h"

#include "core/conversions.h"
#include "platform/system/checkednumber.h"
#include "platform/system/programfonts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

namespace {

const QHash<int, QString>& Table()
{
    static const QHash<int, QString> table = [] {
        // strings.json holds the shared texts; each window folder may add a file of its own
        // ("strings/<folder>.json"), read after it in name order.
        QHash<int, QString> t;
        QStringList files = QDir(QStringLiteral(":/strings")).entryList({QStringLiteral("*.json")}, QDir::Files,
                                                                        QDir::Name);
        files.removeAll(QStringLiteral("strings.json"));
        files.prepend(QStringLiteral("strings.json"));
        for (const QString& name : files) {
            QFile f(QStringLiteral(":/strings/") + name);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                bool ok = false;
                const int id = it.key().toInt(&ok);
                if (ok) t.insert(id, it.value().toString());
            }
        }
        return t;
    }();
    return table;
}

std::optional<int> ToResId(double v)
{
    if (!std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);   // the default rounding mode: halves to even
    if (r < -32768 || r > 32767) return std::nullopt;
    return int(r);
}

// The string for a strictly read identifier, or nullopt.
std::optional<QString> Strict(const QString& text)
{
    const auto id = StrictResId(text);
    return id ? FindResString(*id) : std::nullopt;
}

std::optional<QString> Lenient(const QString& text)
{
    const auto id = LenientResId(text);
    return id ? FindResString(*id) : std::nullopt;
}

QString Tag(const QObject* o) { return o->property("tag").toString(); }

bool IsMenuAction(const QAction* a)
{
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return true;
    return false;
}

bool IsToolBarAction(const QAction* a)
{
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QToolBar*>(o) || qobject_cast<QToolBar*>(o->parent())) return true;
    return false;
}

void ApplyToAction(QAction* a)
{
    if (a->isSeparator()) return;
    if (IsMenuAction(a)) {
        if (a->menu()) return;   // a submenu's title is handled with its menu
        if (const auto s = Strict(a->text())) a->setText(*s);
    }
    if (IsToolBarAction(a)) {
        if (const auto s = Strict(a->toolTip())) a->setToolTip(*s);
    }
}

void ApplyToTabBar(QTabBar* bar, QTabWidget* owner)
{
    for (int i = 0; i < bar->count(); ++i) {
        QString tag = bar->tabData(i).toString();
        if (tag.isEmpty() && owner && owner->widget(i)) tag = Tag(owner->widget(i));
        if (const auto s = Strict(tag)) bar->setTabText(i, *s);
        if (const auto s = Strict(bar->tabToolTip(i))) bar->setTabToolTip(i, *s);
    }
}

void ApplyToStatusBar(QStatusBar* bar)
{
    for (QWidget* panel : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (const auto s = Strict(panel->toolTip())) panel->setToolTip(*s);
        if (auto* label = qobject_cast<QLabel*>(panel))
            if (const auto s = Strict(label->text())) label->setText(*s);
    }
}

void ApplyToHeaders(QWidget* w)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        QTreeWidgetItem* header = tree->headerItem();
        for (int c = 0; header && c < header->columnCount(); ++c)
            if (const auto s = Strict(header->data(c, Qt::UserRole).toString())) header->setText(c, *s);
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (QTableWidgetItem* item = table->horizontalHeaderItem(c))
                if (const auto s = Strict(item->data(Qt::UserRole).toString())) item->setText(*s);
    }
}

// Any other control: caption from its tag, then its tool tip, both read leniently.
void ApplyToOther(QWidget* w)
{
    if (const auto s = Lenient(Tag(w))) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(*s);
        else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(*s);
    }
    if (const auto s = Lenient(w->toolTip())) w->setToolTip(*s);
}

void ApplyToWidget(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->pixmap().isNull()) return;   // an image keeps its designed picture
        if (qobject_cast<QStatusBar*>(label->parent())) return;   // a status-bar panel
        if (const auto s = Strict(Tag(label))) label->setText(*s);
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
        if (const auto s = Strict(menu->title())) menu->setTitle(*s);
    } else if (qobject_cast<QMenuBar*>(w)) {
        // its items are menus
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        ApplyToTabBar(tabs->tabBar(), tabs);
    } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
        if (!qobject_cast<QTabWidget*>(bar->parent())) ApplyToTabBar(bar, nullptr);
    } else if (qobject_cast<QToolBar*>(w) || (qobject_cast<QToolButton*>(w) && qobject_cast<QToolBar*>(w->parent()))) {
        // a tool bar's buttons are its actions
    } else if (auto* status = qobject_cast<QStatusBar*>(w)) {
        ApplyToStatusBar(status);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            if (const auto s = Strict(combo->itemText(i))) combo->setItemText(i, *s);
    } else if (qobject_cast<QTreeWidget*>(w) || qobject_cast<QTableWidget*>(w)) {
        ApplyToHeaders(w);
    } else if (auto* option = qobject_cast<QRadioButton*>(w)) {
        if (const auto s = Strict(option->text())) option->setText(*s);
    } else {
        ApplyToOther(w);
    }
}

} // namespace

std::optional<QString> FindResString(int id)
{
    const auto& t = Table();
    const auto it = t.constFind(id);
    if (it == t.constEnd()) return std::nullopt;
    return *it;
}

QString LoadResString(int id) { return FindResString(id).value_or(QString()); }

std::optional<int> StrictResId(const QString& text)
{
    double v = 0;
    if (!TryParseDouble(text, v)) return std::nullopt;
    return ToResId(v);
}

std::optional<int> LenientResId(const QString& text)
{
    const auto id = ToResId(LeadingNumber(text));
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

void LoadFormResources(QWidget* form)
{
    if (!form) return;
    if (const auto s = Strict(Tag(form))) form->setWindowTitle(*s);
    // The window font: strings 20 and 21 (name, size) when the table holds them.
    if (const auto name = FindResString(20)) {
        QFont f = form->font();
        f.setFamily(ProgramFontFamily(*name));
        form->setFont(f);
    }
    if (const auto size = FindResString(21)) {
        double points = 0;
        if (TryParseDouble(*size, points) && std::nearbyint(points) > 0 && points < 1000) {
            QFont f = form->font();
            f.setPointSize(ClampToInteger<int>(points));
            form->setFont(f);
        }
    }
    // Actions (menu items, tool-bar buttons) in the order they are met, each once.
    QList<QAction*> actions;
    QSet<QAction*> seen;
    auto addAction = [&](QAction* a) {
        if (!seen.contains(a)) {
            seen.insert(a);
            actions.append(a);
        }
    };
    for (QAction* a : form->actions()) addAction(a);
    for (QObject* o : form->findChildren<QObject*>()) {
        if (auto* w = qobject_cast<QWidget*>(o)) {
            ApplyToWidget(w);
            for (QAction* a : w->actions()) addAction(a);
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            addAction(a);
        }
    }
    for (QAction* a : actions) ApplyToAction(a);
}
