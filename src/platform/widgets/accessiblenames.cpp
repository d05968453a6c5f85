#include "platform/widgets/accessiblenames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QSet>
#include <algorithm>
#include <climits>
#include <functional>

namespace {
QString WithoutAccessKeys(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A group box inside another one: named by its own title, unless the program named it.
class NestedGroupBox : public QAccessibleWidget {
public:
    explicit NestedGroupBox(QGroupBox* box) : QAccessibleWidget(box, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override
    {
        auto* box = static_cast<QGroupBox*>(widget());
        if (t == QAccessible::Name && box->accessibleName().isEmpty()) return WithoutAccessKeys(box->title());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QGroupBox")) return nullptr;
    auto* box = qobject_cast<QGroupBox*>(object);
    if (!box || box->isCheckable()) return nullptr;   // a checkable box keeps Qt's own (its check state)
    for (QWidget* p = box->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QGroupBox*>(p)) return new NestedGroupBox(box);
    return nullptr;
}

// ---- Controls named by their labels -----------------------------------------------------------------------

// The name this mechanism gave a control (a name the program set differs from it and is kept).
constexpr const char* kGivenName = "nameGivenByLabel";

QString Plain(const QString& text) { return WithoutAccessKeys(text).simplified(); }

// A caption as it names something: without the ":" or "=" that ends a label ("Frequency:" names
// "Frequency").
QString NamingWords(const QString& caption)
{
    QString t = Plain(caption);
    while (t.endsWith(QLatin1Char(':')) || t.endsWith(QLatin1Char('=')) || t.endsWith(QLatin1Char(' '))) t.chop(1);
    return t;
}

// A caption names something: it holds a letter (a "." between boxes, a unit-less value "0.0" does not).
bool Meaningful(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter()) return true;
    return false;
}

// A caption that names a thing only where it stands: a single letter or digit ("A:", "0").
bool MereLetter(const QString& text)
{
    return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }) < 2;
}

// Parts of composite controls (a combo box's line, a spin box's line, a grid's cell editor, a tab bar's
// scroll buttons, a scroll area's bars) belong to the composite.
bool InsideComposite(const QWidget* w)
{
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)
            || qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p)
            || p->inherits("QChartView") || p->inherits("QCalendarWidget"))
            return true;
        if (qobject_cast<const QAbstractScrollArea*>(p) && qobject_cast<const QScrollBar*>(w)) return true;
        if (p->objectName().startsWith(QLatin1String("qt_scrollarea_")) && p->objectName().endsWith(QLatin1String("container")))
            return true;   // a scroll area's bars
    }
    return false;
}

// A control that shows no caption of its own.
bool NeedsLabel(const QWidget* w)
{
    if (qobject_cast<const QHeaderView*>(w)) return false;
    if (!(qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
          || qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w)
          || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w)
          || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QProgressBar*>(w)))
        return false;
    return !InsideComposite(w);
}

bool IconButton(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    return b && b->text().isEmpty() && !InsideComposite(w);
}

// The label this mechanism made for a list box: a list is announced by its label, not by a name of its
// own, so where no label of the window can be its buddy, one that is never shown carries the name.
constexpr const char* kUnseenLabel = "labelForScreenReader";

// A label of the window's own that shows a text or nothing (no picture), not named by the program.
bool ShowsOnlyText(const QLabel* l)
{
    if (!l->pixmap().isNull() || l->movie() || l->property(kUnseenLabel).toBool() || InsideComposite(l)) return false;
    const QString given = l->property(kGivenName).toString();
    return l->accessibleName().isEmpty() || l->accessibleName() == given;
}

QLabel* UnseenLabelOf(const QWidget* w)
{
    if (!w->parentWidget()) return nullptr;
    for (QObject* o : w->parentWidget()->children())
        if (auto* l = qobject_cast<QLabel*>(o); l && l->buddy() == w && l->property(kUnseenLabel).toBool()) return l;
    return nullptr;
}

// The window's own label of `w` (not one made for a screen reader).
QLabel* BuddyLabelOf(const QWidget* w)
{
    if (!w->parentWidget()) return nullptr;
    for (QObject* o : w->parentWidget()->children())
        if (auto* l = qobject_cast<QLabel*>(o); l && l->buddy() == w && !l->property(kUnseenLabel).toBool()) return l;
    return nullptr;
}

// Named by the program: a name of its own or a label whose buddy it is.
bool NamedByProgram(const QWidget* w)
{
    const QString given = w->property(kGivenName).toString();
    if (!w->accessibleName().isEmpty() && w->accessibleName() != given) return true;
    // A buddy names a box, but not a grid or a list: their name is only their own.
    if (qobject_cast<const QAbstractItemView*>(w)) return false;
    return given.isEmpty() && BuddyLabelOf(w) != nullptr;
}

void GiveName(QWidget* w, const QString& name)
{
    if (qobject_cast<QComboBox*>(w) && w->parentWidget()) {
        QLabel* label = UnseenLabelOf(w);
        if (name.isEmpty()) {
            delete label;
            return;
        }
        if (!label) {
            label = new QLabel(w->parentWidget());
            label->setProperty(kUnseenLabel, true);
            label->setBuddy(w);
            label->hide();
        }
        label->setText(name);
        w->setProperty(kGivenName, name);
        return;
    }
    if (w->accessibleName() == name) return;
    w->setAccessibleName(name);
    w->setProperty(kGivenName, name);
}

// What stands at one place of a layout, as far as naming goes.
enum class Kind { Empty, Label, Caption, Control, Other };
struct Seen {
    Kind kind = Kind::Empty;
    QWidget* widget = nullptr;
};

Seen SeeWidget(QWidget* x)
{
    if (!x || x->isHidden()) return {};
    if (auto* l = qobject_cast<QLabel*>(x)) {
        if (l->pixmap().isNull() && !Qt::mightBeRichText(l->text()) && Meaningful(l->text())) return {Kind::Label, l};
        return {};
    }
    if ((qobject_cast<QCheckBox*>(x) || qobject_cast<QRadioButton*>(x)) && Meaningful(static_cast<QAbstractButton*>(x)->text()))
        return {Kind::Caption, x};
    if (NeedsLabel(x)) return {Kind::Control, x};
    return {Kind::Other, x};
}

// The item as seen from its right: a nested layout shows its last thing in reading order.
Seen SeeItem(QLayoutItem* item)
{
    if (!item) return {};
    if (QWidget* x = item->widget()) return SeeWidget(x);
    if (QLayout* l = item->layout()) {
        for (int i = l->count() - 1; i >= 0; --i) {
            const Seen s = SeeItem(l->itemAt(i));
            if (s.kind != Kind::Empty) return s;
        }
    }
    return {};
}

// The label found for a control: a label or a captioned button, and the heading above its column.
struct Labelled {
    QWidget* source = nullptr;
    QString heading;
};

// An option button whose caption is no label's ("CV", not "Start at:" or "Max ="): with another option
// button before it, it is one of a choice.
bool OneOfAChoice(const QWidget* w)
{
    auto* option = qobject_cast<const QRadioButton*>(w);
    return option && NamingWords(option->text()) == Plain(option->text());
}

// Scans leftwards from `index` (exclusive) over a row of items: the first label or caption names the
// control; controls are passed over (they share the label); anything else ends the row. An option button
// with another one before it in the row is one of a choice ("(o) CC (o) CV [delay]"), not the control's
// label, unless its caption ends as a label does ("(o) Auto (o) Max = [value]").
QWidget* ScanRow(const std::function<QLayoutItem*(int)>& at, int from)
{
    for (int i = from; i >= 0; --i) {
        const Seen s = SeeItem(at(i));
        if (s.kind == Kind::Label) return s.widget;
        if (s.kind == Kind::Caption) {
            if (!OneOfAChoice(s.widget)) return s.widget;
            for (int j = i - 1; j >= 0; --j) {
                const Seen before = SeeItem(at(j));
                if (before.kind == Kind::Caption && qobject_cast<QRadioButton*>(before.widget)) return nullptr;
                if (before.kind == Kind::Label || before.kind == Kind::Other) break;
            }
            return s.widget;
        }
        if (s.kind == Kind::Other) return nullptr;
    }
    return nullptr;
}

// What stands above a control in a column: a label (or a row holding a label alone, as a heading stands
// with a stretch beside it), else whatever else the row holds: a row of other things (a label at its end
// among boxes and frames) heads nothing below it.
Seen SeeHeading(QLayoutItem* item, bool inRow = false)
{
    if (!item) return {};
    if (QWidget* x = item->widget()) {
        const Seen s = SeeWidget(x);
        // In a row, a reading ("0.000") or an empty result stands beside the label as much as a box.
        if (inRow && s.kind == Kind::Empty && !x->isHidden()) return {Kind::Other, x};
        return s;
    }
    QLayout* l = item->layout();
    if (!l) return {};
    Seen only;
    for (int i = 0; i < l->count(); ++i) {
        const Seen s = SeeHeading(l->itemAt(i), true);
        if (s.kind == Kind::Empty) continue;
        if (only.kind != Kind::Empty) return {Kind::Other, nullptr};
        only = s;
    }
    return only;
}

// The label of the item at `index` of `layout`, or of its column heading; searches outward through the
// layouts (and plain containers) that hold it.
Labelled LabelInLayout(QLayout* layout, int index)
{
    Labelled found;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, col = 0, rowSpan = 1, colSpan = 1;
        grid->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
        QLayoutItem* self = grid->itemAt(index);
        auto cell = [grid, self](int r, int c) -> QLayoutItem* {
            QLayoutItem* item = grid->itemAtPosition(r, c);
            return item == self ? nullptr : item;
        };
        found.source = ScanRow([&](int c) { return cell(row, c); }, col - 1);
        // The heading of the column: the nearest label above, over the controls of the rows between.
        for (int r = row - 1; r >= 0; --r) {
            const Seen s = SeeItem(cell(r, col));
            if (s.kind == Kind::Label) {
                found.heading = Plain(static_cast<QLabel*>(s.widget)->text());
                if (!found.source) found.source = s.widget;
                break;
            }
            if (s.kind == Kind::Caption || s.kind == Kind::Other) break;
        }
        if (found.source) return found;
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        const bool across = box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
        if (across) {
            found.source = ScanRow([box](int i) { return box->itemAt(i); }, index - 1);
        } else {
            for (int i = index - 1; i >= 0; --i) {
                const Seen s = SeeHeading(box->itemAt(i));
                if (s.kind == Kind::Empty) continue;
                if (s.kind == Kind::Label) found.source = s.widget;
                break;
            }
        }
        if (found.source) return found;
    } else if (!qobject_cast<QFormLayout*>(layout) && !layout->inherits("QStackedLayout")) {
        // Any other layout (a tool bar's) lays its items out in a row.
        found.source = ScanRow([layout](int i) { return layout->itemAt(i); }, index - 1);
        if (found.source) return found;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = 0;
        QFormLayout::ItemRole role{};
        form->getItemPosition(index, &row, &role);
        if (role == QFormLayout::FieldRole) {
            const Seen s = SeeItem(form->itemAt(row, QFormLayout::LabelRole));
            if (s.kind == Kind::Label || s.kind == Kind::Caption) found.source = s.widget;
        }
        if (found.source) return found;
    }
    // Outward: the layout's place in the layout that holds it, or its container's place.
    if (auto* outer = qobject_cast<QLayout*>(layout->parent())) {
        const int at = outer->indexOf(layout);
        if (at >= 0) return LabelInLayout(outer, at);
        return {};
    }
    QWidget* container = layout->parentWidget();
    if (!container || container->isWindow() || qobject_cast<QGroupBox*>(container)
        || qobject_cast<QStackedWidget*>(container->parentWidget()) || !container->parentWidget())
        return {};
    QLayout* holder = container->parentWidget()->layout();
    return holder ? [&]() -> Labelled {
        // The container's place, as deep as its holder's layouts go.
        std::function<Labelled(QLayout*)> find = [&](QLayout* l) -> Labelled {
            const int at = l->indexOf(container);
            if (at >= 0) return LabelInLayout(l, at);
            for (int i = 0; i < l->count(); ++i)
                if (QLayout* inner = l->itemAt(i)->layout()) {
                    const Labelled r = find(inner);
                    if (r.source) return r;
                }
            return {};
        };
        return find(holder);
    }() : Labelled{};
}

// The layout that holds `w` and its index there.
bool PlaceOf(QLayout* layout, QWidget* w, QLayout*& owner, int& index)
{
    if (!layout) return false;
    const int at = layout->indexOf(w);
    if (at >= 0) {
        owner = layout;
        index = at;
        return true;
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout(); inner && PlaceOf(inner, w, owner, index)) return true;
    return false;
}

bool SameLine(const QRect& a, const QRect& b)
{
    return std::abs(a.center().y() - b.center().y()) <= std::max(a.height(), b.height()) / 2;
}
bool SameColumn(const QRect& a, const QRect& b) { return a.left() < b.right() && a.right() > b.left(); }

// A control placed by its position (no layout): the label on its line to its left, else the label just
// above it; the heading is the nearest label above its column.
Labelled LabelByPosition(QWidget* w)
{
    Labelled found;
    const QRect r = w->geometry();
    QWidget* left = nullptr;
    QWidget* above = nullptr;
    QWidget* heading = nullptr;
    int leftEdge = INT_MIN, aboveEdge = INT_MIN, headingEdge = INT_MIN;
    for (QObject* o : w->parentWidget()->children()) {
        auto* x = qobject_cast<QWidget*>(o);
        if (!x || x == w || x->isWindow()) continue;
        const Seen s = SeeWidget(x);
        if (s.kind != Kind::Label && s.kind != Kind::Caption) continue;
        const QRect g = x->geometry();
        if (g.right() <= r.left() + 2 && SameLine(g, r) && g.right() > leftEdge) {
            left = x;
            leftEdge = g.right();
        }
        if (s.kind == Kind::Label && g.bottom() <= r.top() + 2 && SameColumn(g, r)) {
            if (g.bottom() > headingEdge) {
                heading = x;
                headingEdge = g.bottom();
            }
            if (r.top() - g.bottom() <= 2 * r.height() && g.bottom() > aboveEdge) {
                above = x;
                aboveEdge = g.bottom();
            }
        }
    }
    // An option button with another one before it on its line is one of a choice, not a label ("CV" in
    // "(o) CC (o) CV [delay]"), unless its caption ends as a label's does.
    if (OneOfAChoice(left)) {
        const QRect g = left->geometry();
        for (QObject* o : w->parentWidget()->children())
            if (auto* x = qobject_cast<QRadioButton*>(o); x && x != left && !x->isHidden() && !x->isWindow()
                                                         && x->geometry().right() <= g.left() + 2 && SameLine(x->geometry(), g)) {
                left = nullptr;
                break;
            }
    }
    found.source = left ? left : above;
    if (heading) found.heading = Plain(static_cast<QLabel*>(heading)->text());
    return found;
}

Labelled LabelOf(QWidget* w)
{
    QLayout* owner = nullptr;
    int index = -1;
    if (!w->parentWidget()) return {};
    if (PlaceOf(w->parentWidget()->layout(), w, owner, index)) return LabelInLayout(owner, index);
    return LabelByPosition(w);
}

// Controls of one family: a screen reader tells a grid from a box, but not two boxes apart.
int Family(const QWidget* w)
{
    if (qobject_cast<const QAbstractItemView*>(w)) return 1;
    if (qobject_cast<const QProgressBar*>(w)) return 2;
    if (qobject_cast<const QAbstractSlider*>(w)) return 3;
    if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) return 4;
    if (qobject_cast<const QComboBox*>(w)) return 5;
    return 6;   // boxes: line edits and spin boxes
}

} // namespace

namespace {
// The name a control is announced by, as far as this mechanism knows it.
QString AnnouncedName(QWidget* w)
{
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (QLabel* l = BuddyLabelOf(w)) return Plain(l->text());
    return {};
}

// The nearest frame, tab page or window around `w` that has a caption, and that caption.
QWidget* CaptionedPlace(QWidget* w, QString* caption)
{
    for (QWidget* c = w->parentWidget(); c; c = c->parentWidget()) {
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(c)) text = box->title();
        else if (c->isWindow()) text = c->windowTitle();
        else if (auto* stack = qobject_cast<QStackedWidget*>(c->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) text = tabs->tabText(tabs->indexOf(c));
        if (!Plain(text).isEmpty() || c->isWindow()) {
            if (caption) *caption = Plain(text);
            return c;
        }
    }
    return nullptr;
}

// Labels whose text names controls, each with the text it showed when last drawn: when one is drawn
// with another text, the names follow. A label leaves when it is destroyed.
QHash<QLabel*, QString>& NamingLabels()
{
    static QHash<QLabel*, QString> labels;
    return labels;
}
QObject* LabelWatcher();
void NameLater(QWidget* window);

void WatchLabel(QLabel* label)
{
    if (NamingLabels().contains(label)) return;
    NamingLabels().insert(label, QString());
    label->installEventFilter(LabelWatcher());
    QObject::connect(label, &QObject::destroyed, [label] { NamingLabels().remove(label); });
}
} // namespace

namespace {
// What an editable list is announced by: its own name, its label, or the frame it stands alone in.
QString ListName(QComboBox* combo)
{
    if (QString name = AnnouncedName(combo); !name.isEmpty()) return name;
    if (QLabel* l = UnseenLabelOf(combo)) return Plain(l->text());
    if (auto* box = qobject_cast<QGroupBox*>(combo->parentWidget())) return Plain(box->title());
    return {};
}

// The edit box of an editable list is announced on its own as the operator types in it: by the list's
// name (unless the program named it).
void NameListEditBoxes(QWidget* window)
{
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        QLineEdit* edit = combo->isEditable() ? combo->lineEdit() : nullptr;
        if (!edit || combo->window() != window || InsideComposite(combo)) continue;
        if (!edit->accessibleName().isEmpty() && edit->accessibleName() != edit->property(kGivenName).toString()) continue;
        GiveName(edit, ListName(combo));
    }
}
} // namespace

namespace {
// The controls that share one label, named together by it; `order`: the labels as the controls came.
void NameLabelledGroups(const QList<QWidget*>& order, QHash<QWidget*, QList<QWidget*>>& bySource,
                        const QHash<QWidget*, QString>& headings)
{
    for (QWidget* source : order) {
        const QList<QWidget*>& group = bySource[source];
        auto* label = qobject_cast<QLabel*>(source);
        // A button the program names in words (its caption a mere letter) labels by those words.
        const auto* button = qobject_cast<QAbstractButton*>(source);
        const QString text = Plain(label ? label->text()
                                   : !button->accessibleName().isEmpty() ? button->accessibleName()
                                                                         : button->text());
        if (label) WatchLabel(label);
        if (group.size() == 1) {
            QWidget* w = group.first();
            // A label that is a mere letter ("A:" in the "Waveforms:" frame) says what it names together
            // with the frame's title.
            QString caption;
            if (label && MereLetter(text) && CaptionedPlace(w, &caption) && !caption.isEmpty()) {
                if (label->buddy() == w) label->setBuddy(nullptr);
                GiveName(w, caption + QLatin1Char(' ') + text);
                continue;
            }
            if (label && !label->buddy() && label->parentWidget() == w->parentWidget()) label->setBuddy(w);
            // A grid's name is only its own (a buddy does not name it).
            if (label && label->buddy() == w && !qobject_cast<QAbstractItemView*>(w)) {
                if (!w->property(kGivenName).toString().isEmpty()) GiveName(w, QString());   // the label speaks
                continue;
            }
            GiveName(w, text);
            continue;
        }
        // Told apart by their column headings when each has its own, else by their place.
        QStringList seen;
        bool headed = true;
        for (QWidget* w : group) {
            const QString h = headings.value(w);
            if (h.isEmpty() || h == text || seen.contains(h)) headed = false;
            seen << h;
        }
        for (int i = 0; i < group.size(); ++i) {
            QWidget* w = group[i];
            GiveName(w, headed ? text + QLatin1Char(' ') + headings.value(w)
                               : QStringLiteral("%1 (%2 of %3)").arg(text).arg(i + 1).arg(group.size()));
        }
    }
}

// The controls of one family that no label names in one frame, tab page or window.
void NameUnlabelledGroups(const QList<QPair<QWidget*, int>>& unlabelledOrder,
                          QHash<QPair<QWidget*, int>, QList<QWidget*>>& unlabelled)
{
    for (const auto& key : unlabelledOrder) {
        QList<QWidget*> group = unlabelled[key];
        QString caption;
        const QWidget* place = CaptionedPlace(group.first(), &caption);
        // The one control of its kind in a titled frame is named by the frame's title, unless its tool tip
        // says more of the same ("Frequency adjustment" in "Frequency:"): a tool tip that tells how to use
        // the control ("Press ENTER key to confirm") names nothing. Other controls with a tool tip of their
        // own are named by it.
        const bool framed = group.size() == 1 && !caption.isEmpty() && qobject_cast<const QGroupBox*>(place)
                         && place == group.first()->parentWidget();
        for (qsizetype i = group.size() - 1; i >= 0; --i)
            if (const QString tip = Plain(group[i]->toolTip());
                !tip.isEmpty() && (!framed || tip.contains(NamingWords(caption), Qt::CaseInsensitive))) {
                GiveName(group[i], tip);
                group.removeAt(i);
            }
        if (group.isEmpty() || caption.isEmpty()) continue;
        if (group.size() == 1) {
            QWidget* w = group.first();
            // Qt names a control in a frame by the frame's title itself; a grid's name is only its own.
            if (qobject_cast<QAbstractItemView*>(w) || !qobject_cast<QGroupBox*>(w->parentWidget())) GiveName(w, caption);
            else if (!w->property(kGivenName).toString().isEmpty()) GiveName(w, QString());   // the frame speaks
            continue;
        }
        for (int i = 0; i < group.size(); ++i)
            GiveName(group[i], QStringLiteral("%1 (%2 of %3)").arg(caption).arg(i + 1).arg(group.size()));
    }
}

void NameBlanks(const QList<QLabel*>& blanks)
{
    // A label that shows nothing yet (a result, a reading to come) is announced by the label or caption
    // before it, as long as it is empty (else its frame's title would be said for it). A status-bar
    // panel is no label of the panel beside it: an empty one is announced by its tool tip (what it shows).
    for (QLabel* blank : blanks) {
        if (qobject_cast<QStatusBar*>(blank->parentWidget())) {
            GiveName(blank, Plain(blank->toolTip()));
            WatchLabel(blank);   // named by its text once it shows one
            continue;
        }
        const Labelled l = LabelOf(blank);
        if (!l.source) continue;
        const auto* button = qobject_cast<const QAbstractButton*>(l.source);
        const QString text = Plain(button ? (!button->accessibleName().isEmpty() ? button->accessibleName() : button->text())
                                          : static_cast<QLabel*>(l.source)->text());
        GiveName(blank, text);
        WatchLabel(blank);   // named again once it shows a text
    }
}

void NameArrows(const QList<QToolButton*>& arrows)
{
    // A spin button's arrow is named after the box it turns (the control just before it on its line).
    for (QToolButton* t : arrows) {
        QWidget* box = nullptr;
        int edge = INT_MIN;
        const QRect r = t->geometry();
        for (QObject* o : t->parentWidget()->children()) {
            auto* x = qobject_cast<QWidget*>(o);
            if (!x || x == t || x->isWindow() || !NeedsLabel(x)) continue;
            const QRect g = x->geometry();
            if (g.right() <= r.left() + 2 && std::abs(g.center().y() - r.center().y()) <= std::max(g.height(), 2 * r.height()) / 2
                && g.right() > edge) {
                box = x;
                edge = g.right();
            }
        }
        // As the box is announced: its own name, its label, or (alone in a frame) the frame's title.
        QString name = box ? AnnouncedName(box) : QString();
        if (box && name.isEmpty())
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box)) name = iface->text(QAccessible::Name).simplified();
        if (name.isEmpty()) continue;
        static const char* const kWay[] = {"", "up", "down", "left", "right"};
        GiveName(t, name + QLatin1Char(' ') + QLatin1String(kWay[std::clamp(int(t->arrowType()), 0, 4)]));
    }
}
} // namespace

void NameControlsByLabels(QWidget* window)
{
    if (!window) return;
    QList<QWidget*> controls;
    QList<QToolButton*> arrows;
    QList<QLabel*> blanks;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window) continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && ShowsOnlyText(l)) {
            if (l->text().isEmpty()) blanks << l;
            else if (!l->property(kGivenName).toString().isEmpty()) GiveName(l, QString());   // its text speaks again
            continue;
        }
        if (IconButton(w)) {
            if (NamedByProgram(w)) continue;
            if (!Plain(w->toolTip()).isEmpty()) GiveName(w, Plain(w->toolTip()));
            else if (auto* t = qobject_cast<QToolButton*>(w); t && t->arrowType() != Qt::NoArrow) arrows << t;
            continue;
        }
        if (NeedsLabel(w) && !NamedByProgram(w)) controls << w;
    }
    // Each control's label; the controls that share one label are named together, and so are those of
    // one family that no label names in one frame, tab page or window.
    QHash<QWidget*, QList<QWidget*>> bySource;
    QHash<QWidget*, QString> headings;
    QList<QWidget*> order;
    QHash<QPair<QWidget*, int>, QList<QWidget*>> unlabelled;
    QList<QPair<QWidget*, int>> unlabelledOrder;
    for (QWidget* w : controls) {
        const Labelled l = LabelOf(w);
        if (!l.source) {
            const QPair<QWidget*, int> key{CaptionedPlace(w, nullptr), Family(w)};
            if (!unlabelled.contains(key)) unlabelledOrder << key;
            unlabelled[key] << w;
            continue;
        }
        if (!bySource.contains(l.source)) order << l.source;
        bySource[l.source] << w;
        headings.insert(w, l.heading);
    }
    NameLabelledGroups(order, bySource, headings);
    NameUnlabelledGroups(unlabelledOrder, unlabelled);
    NameBlanks(blanks);
    NameArrows(arrows);
    NameListEditBoxes(window);
}

namespace {
// Names the controls of every window when it is shown, and those that appear in a shown window later.
class LabelNamer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(object);
        if (w->isWindow()) NameControlsByLabels(w);
        else if (NeedsLabel(w) || IconButton(w) || (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())))
            NameLater(w->window());
        return false;
    }
};
} // namespace

namespace {
// Re-names a window's controls, once per pass of the event loop however often it is asked.
void NameLater(QWidget* window)
{
    static QList<QPointer<QWidget>> pending;
    if (!window || pending.contains(window)) return;
    pending << window;
    if (pending.size() > 1) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
        const QList<QPointer<QWidget>> windows = pending;
        pending.clear();
        for (const QPointer<QWidget>& w : windows)
            if (w) NameControlsByLabels(w);
    }, Qt::QueuedConnection);
}

class PaintWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* label = static_cast<QLabel*>(object);
            const auto last = NamingLabels().find(label);
            if (last != NamingLabels().end() && *last != label->text()) {
                *last = label->text();
                NameLater(label->window());
            }
        }
        return false;
    }
};

QObject* LabelWatcher()
{
    static QPointer<PaintWatcher> watcher;
    if (!watcher) watcher = new PaintWatcher(QCoreApplication::instance());
    return watcher;
}
} // namespace

void InstallAccessibleCaptions()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new LabelNamer(app));
}

void NameToolBar(QToolBar* bar, const QString& name)
{
    bar->setWindowTitle(name);
    bar->setAccessibleName(name);
}

void NameButtonInWords(QAbstractButton* button, const QString& what)
{
    const QString caption = Plain(button->text());
    if (MereLetter(caption)) button->setAccessibleName(what + QLatin1Char(' ') + caption);
}

void NamePhaseButton(QAbstractButton* button) { NameButtonInWords(button, QStringLiteral("Phase")); }
