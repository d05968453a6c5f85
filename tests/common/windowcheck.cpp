#include "common/windowcheck.h"

#include "common/privatefolders.h"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextDocument>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QHash>
#include <QTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <tuple>

namespace {

// While it lives, focus changes send no focus events and the application no focusChanged.
class FocusEventsHeld : public QObject {
public:
    FocusEventsHeld() : mSignals(qApp) { qApp->installEventFilter(this); }
    ~FocusEventsHeld() override { qApp->removeEventFilter(this); }
    FocusEventsHeld(const FocusEventsHeld&) = delete;
    FocusEventsHeld& operator=(const FocusEventsHeld&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        return e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut || e->type() == QEvent::FocusAboutToChange;
    }

private:
    QSignalBlocker mSignals;
};

struct Bar {
    const QWidget* widget;
    QString name;
};

class Checker {
public:
    Checker(QWidget* window, const WindowCheckOptions& options) : mWindow(window), mOptions(options) {}

    std::vector<QString> Run()
    {
        if (!mOptions.screen.isEmpty()) {
            const QSize size = mWindow->frameGeometry().size();
            if (size.width() > mOptions.screen.width() || size.height() > mOptions.screen.height())
                Report(mWindow, QStringLiteral("the window (%1 x %2) is larger than the %3 x %4 screen it must fit")
                                    .arg(size.width()).arg(size.height())
                                    .arg(mOptions.screen.width()).arg(mOptions.screen.height()));
        }
        if (const QRect area = ScreenArea(); FitsTheScreen(area)) CheckPlacement(area);
        if (auto* mw = qobject_cast<QMainWindow*>(mWindow)) {
            CollectBars(mw);
            QList<QWidget*> content;
            if (mw->centralWidget() && mw->centralWidget()->isVisible()) content << mw->centralWidget();
            CheckChildren(mWindow, content);
        } else {
            CheckChildren(mWindow, Children(mWindow));
        }
        if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(mWindow)) CheckAccessible(root, 0);
        CheckNames();
        for (QAbstractItemView* view : mWindow->findChildren<QAbstractItemView*>()) CheckTabLeaves(view);
        return mProblems;
    }

    // Only where the window stands.
    std::vector<QString> RunPlacement()
    {
        const QRect area = ScreenArea();
        if (FitsTheScreen(area)) CheckPlacement(area);
        else
            Report(mWindow, QStringLiteral("its screen's available area (%1 x %2) is smaller than the %3 x %4 screen it "
                                           "must fit: its place there says nothing")
                                .arg(area.width()).arg(area.height())
                                .arg(mOptions.screen.width()).arg(mOptions.screen.height()));
        return mProblems;
    }

    // Only what a screen reader announces: the controls' captions and the names of those without one.
    std::vector<QString> RunNames()
    {
        if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(mWindow)) CheckAccessible(root, 0);
        CheckNames();
        return mProblems;
    }

private:
    QRect ScreenArea() const
    {
        const QScreen* screen = mWindow->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }

    // A screen as large as the one the window must fit: where the window stands on it is where it would
    // stand on the real one.
    bool FitsTheScreen(const QRect& area) const
    {
        return !mOptions.screen.isEmpty() && area.width() >= mOptions.screen.width()
            && area.height() >= mOptions.screen.height();
    }

    void CheckPlacement(const QRect& area)
    {
        const QRect frame = mWindow->frameGeometry();
        if (area.contains(frame)) return;
        QStringList sides;
        if (frame.left() < area.left()) sides << QStringLiteral("left by %1 px").arg(area.left() - frame.left());
        if (frame.top() < area.top()) sides << QStringLiteral("top by %1 px").arg(area.top() - frame.top());
        if (frame.right() > area.right()) sides << QStringLiteral("right by %1 px").arg(frame.right() - area.right());
        if (frame.bottom() > area.bottom()) sides << QStringLiteral("bottom by %1 px").arg(frame.bottom() - area.bottom());
        Report(mWindow, QStringLiteral("the window at %1, %2 (%3 x %4 with its frame) reaches outside the screen's "
                                       "available area %5 x %6 (%7)")
                            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                            .arg(area.width()).arg(area.height()).arg(sides.join(QStringLiteral(", "))));
    }

    static QString Name(const QWidget* w)
    {
        QString n = w->objectName();
        if (n.isEmpty()) n = QString::fromLatin1(w->metaObject()->className());
        QString text;
        if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
        else if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
        if (!text.isEmpty()) n += QStringLiteral(" \"%1\"").arg(text);
        return n;
    }

    QString Path(const QWidget* w) const
    {
        QStringList parts;
        for (const QWidget* p = w->parentWidget(); p && p != mWindow; p = p->parentWidget())
            if (!p->objectName().isEmpty()) parts.prepend(p->objectName());
        return parts.isEmpty() ? QString() : QStringLiteral(" (in %1)").arg(parts.join(QLatin1Char('/')));
    }

    void Report(const QWidget* w, const QString& what)
    {
        mProblems.push_back(QStringLiteral("%1%2: %3").arg(Name(w), w == mWindow ? QString() : Path(w), what));
    }

    void CollectBars(QMainWindow* mw)
    {
        for (QObject* o : mw->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || !w->isVisible() || w->isWindow()) continue;
            if (qobject_cast<QMenuBar*>(w)) mBars.push_back({w, QStringLiteral("the menu bar")});
            else if (qobject_cast<QStatusBar*>(w)) mBars.push_back({w, QStringLiteral("the status bar")});
            else if (qobject_cast<QToolBar*>(w))
                mBars.push_back({w, QStringLiteral("the tool bar %1").arg(w->objectName()).trimmed()});
        }
    }

    // The visible child controls of a container (windows, size grips and splitter handles left out).
    static QList<QWidget*> Children(QWidget* parent)
    {
        QList<QWidget*> out;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !w->isVisible()) continue;
            if (w->inherits("QSplitterHandle") || w->inherits("QSizeGrip") || w->inherits("QRubberBand")
                || w->inherits("QFocusFrame"))
                continue;
            out << w;
        }
        return out;
    }

    // Controls checked as a whole: their insides belong to Qt.
    static bool IsComposite(const QWidget* w)
    {
        return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w)
            || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
            || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractButton*>(w)
            || qobject_cast<const QLabel*>(w) || qobject_cast<const QProgressBar*>(w)
            || qobject_cast<const QTabBar*>(w) || qobject_cast<const QToolBar*>(w)
            || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QStatusBar*>(w)
            || w->inherits("QCalendarWidget");
    }

    bool MayOverlap(const QWidget* a, const QWidget* b) const
    {
        if (a->property("windowCheckMayCover").toBool() || b->property("windowCheckMayCover").toBool())
            return true;
        for (const auto& [x, y] : mOptions.mayOverlap)
            if ((x == a && y == b) || (x == b && y == a)) return true;
        return false;
    }

    void CheckChildren(QWidget* parent, const QList<QWidget*>& children, bool boundsMatter = true)
    {
        const QRect room = parent->rect();
        QRect title;
        if (auto* gb = qobject_cast<QGroupBox*>(parent); gb && !gb->title().isEmpty()) {
            QStyleOptionGroupBox opt;
            opt.initFrom(gb);
            opt.text = gb->title();
            opt.lineWidth = 1;
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (gb->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            opt.textAlignment = gb->alignment();
            title = gb->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, gb);
            if (gb->isCheckable())
                title |= gb->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, gb);
        }
        for (int i = 0; i < children.size(); ++i) {
            QWidget* c = children[i];
            const QRect g = c->geometry();
            if (g.isEmpty()) continue;
            if (boundsMatter && !room.contains(g)) {
                QStringList sides;
                if (g.left() < room.left()) sides << QStringLiteral("left by %1 px").arg(room.left() - g.left());
                if (g.top() < room.top()) sides << QStringLiteral("top by %1 px").arg(room.top() - g.top());
                if (g.right() > room.right()) sides << QStringLiteral("right by %1 px").arg(g.right() - room.right());
                if (g.bottom() > room.bottom())
                    sides << QStringLiteral("bottom by %1 px").arg(g.bottom() - room.bottom());
                Report(c, QStringLiteral("reaches outside %1 (%2)")
                              .arg(parent == mWindow ? QStringLiteral("the window") : Name(parent),
                                   sides.join(QStringLiteral(", "))));
            }
            if (!title.isEmpty() && g.intersects(title))
                Report(c, QStringLiteral("covers the title of %1").arg(Name(parent)));
            const QRect inWindow(c->mapTo(mWindow, QPoint(0, 0)), c->size());
            for (const Bar& bar : mBars)
                if (inWindow.intersects(bar.widget->geometry()))
                    Report(c, QStringLiteral("lies under %1 (%2 px of it)")
                                  .arg(bar.name)
                                  .arg((inWindow & bar.widget->geometry()).height()));
            for (int j = i + 1; j < children.size(); ++j) {
                QWidget* o = children[j];
                if (o->geometry().isEmpty() || !g.intersects(o->geometry()) || MayOverlap(c, o)) continue;
                const QRect both = g & o->geometry();
                Report(c, QStringLiteral("overlaps %1 (%2 x %3 px)").arg(Name(o)).arg(both.width()).arg(both.height()));
            }
            CheckText(c);
            Descend(c);
        }
    }

    void Descend(QWidget* c)
    {
        if (auto* tabs = qobject_cast<QTabWidget*>(c)) {
            if (QWidget* page = tabs->currentWidget()) CheckChildren(page, Children(page));
            return;
        }
        if (auto* stack = qobject_cast<QStackedWidget*>(c)) {
            if (QWidget* page = stack->currentWidget()) CheckChildren(page, Children(page));
            return;
        }
        if (auto* scroll = qobject_cast<QScrollArea*>(c)) {
            if (QWidget* inner = scroll->widget(); inner && inner->isVisible())
                CheckChildren(inner, Children(inner));
            return;
        }
        if (IsComposite(c)) return;
        CheckChildren(c, Children(c));
    }

    // The width and height the text needs, by the control's font; mnemonic: '&' marks a shortcut.
    static QSize TextSize(const QWidget* w, const QString& text, bool mnemonic)
    {
        return w->fontMetrics().size(mnemonic ? Qt::TextShowMnemonic : 0, text);
    }

    void ReportFit(const QWidget* w, const QSize& need, const QRect& room)
    {
        if (need.width() > room.width())
            Report(w, QStringLiteral("text needs %1 px of width, has %2").arg(need.width()).arg(room.width()));
        else if (need.height() > room.height())
            Report(w, QStringLiteral("text needs %1 px of height, has %2").arg(need.height()).arg(room.height()));
    }

    // The caption a control shows, as a screen reader should say it: its text without the access-key '&'.
    static QString Caption(const QWidget* w)
    {
        QString text;
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
        else if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
        else if (auto* l = qobject_cast<const QLabel*>(w); l && l->textFormat() != Qt::RichText && !Qt::mightBeRichText(l->text()))
            text = l->text();
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        return text;
    }

    // A name that says nothing of what it names: a single letter or digit, or symbols alone ("A", "▲",
    // "...", "<<").
    static bool SaysNothing(const QString& name)
    {
        return std::count_if(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber(); }) < 2;
    }

    // Every visible control with a caption is announced by that caption; a button or frame whose caption
    // is only a letter or a symbol, by words of its own ("Trigger step up" for "▲").
    void CheckAccessible(QAccessibleInterface* node, int depth)
    {
        if (!node || depth > 64) return;
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child || !child->isValid()) continue;
            auto* w = qobject_cast<QWidget*>(child->object());
            if (w && (w->isWindow() || !w->isVisible())) continue;
            if (w) {
                const QString caption = Caption(w);
                const QString name = child->text(QAccessible::Name);
                const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w);
                if (caption.trimmed().isEmpty()) {
                    // Nothing shown: the names of such controls are checked by CheckNames.
                } else if (control && SaysNothing(caption)) {
                    if (SaysNothing(name))
                        Report(w, QStringLiteral("is announced as \"%1\", a letter or symbol that says nothing of what "
                                                 "it is: name it in words").arg(name));
                } else if (name != caption) {
                    Report(w, QStringLiteral("is announced as \"%1\", shows \"%2\"").arg(name, caption));
                }
            }
            CheckAccessible(child, depth + 1);
        }
    }

    // A control the operator reaches or reads that shows no caption of its own (a caption is checked
    // above): it must get its name from what the window shows.
    bool NeedsName(const QWidget* w) const
    {
        // The edit box of an editable list: the operator types in it, and a screen reader announces it on
        // its own.
        if (auto* combo = qobject_cast<const QComboBox*>(w->parentWidget()); combo && combo->lineEdit() == w)
            return combo->isEditable() && NeedsName(combo);
        // A tool bar is announced as the operator moves into it.
        if (qobject_cast<const QToolBar*>(w)) return true;
        if (w->objectName().startsWith(QLatin1String("qt_"))) return false;   // the toolkit's own parts
        for (const QWidget* p = w->parentWidget(); p && p != mWindow; p = p->parentWidget()) {
            if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)
                || qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p)
                || qobject_cast<const QChartView*>(p) || p->inherits("QCalendarWidget"))
                return false;
            if (qobject_cast<const QAbstractScrollArea*>(p) && qobject_cast<const QScrollBar*>(w)) return false;
            if (p->objectName().startsWith(QLatin1String("qt_scrollarea_"))
                && p->objectName().endsWith(QLatin1String("container")))
                return false;   // a scroll area's bars
        }
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty();
        if (qobject_cast<const QHeaderView*>(w)) return false;
        return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
            || qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w)
            || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w)
            || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QProgressBar*>(w);
    }

    static QString Stripped(QString text)
    {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        return text.simplified();
    }

    // The texts the window shows: labels, captions, frame titles and tab captions.
    QSet<QString> ShownTexts() const
    {
        QSet<QString> texts;
        auto add = [&texts](const QString& t) {
            const QString s = Stripped(t);
            if (!s.isEmpty()) texts.insert(s);
        };
        add(mWindow->windowTitle());
        for (QWidget* w : mWindow->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != mWindow) continue;
            if (auto* l = qobject_cast<QLabel*>(w); l && !Qt::mightBeRichText(l->text())) add(l->text());
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                add(b->text());
                // A button whose caption says nothing is announced by words that stand for it.
                if (!b->text().isEmpty() && SaysNothing(Stripped(b->text()))) add(b->accessibleName());
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
            else if (auto* t = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
        }
        return texts;
    }

    // Whether `name` is made of what the window shows: a text, a text and a column heading, or a text
    // with the place of the control among those that share it ("IP Address: (2 of 4)").
    static bool MadeOfShownText(const QString& name, const QSet<QString>& shown)
    {
        const QString n = name.simplified();
        if (shown.contains(n)) return true;
        static const QRegularExpression place(QStringLiteral("^(.*) \\(\\d+ of \\d+\\)$"));
        if (const QRegularExpressionMatch m = place.match(n); m.hasMatch() && shown.contains(m.captured(1))) return true;
        for (qsizetype i = n.indexOf(QLatin1Char(' ')); i > 0; i = n.indexOf(QLatin1Char(' '), i + 1))
            if (shown.contains(n.left(i)) && shown.contains(n.mid(i + 1))) return true;
        return false;
    }

    // What a screen reader announces a control by. A list box's own name is its value: it is announced
    // by the label it is related to (its label's buddy, else its frame).
    static QString Announced(QWidget* w)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface) return {};
        if (!qobject_cast<QComboBox*>(w)) return iface->text(QAccessible::Name).simplified();
        QString frame;
        // A label the window shows comes first; then one kept for the screen reader; then the frame.
        QString unseen;
        for (const auto& [label, relation] : iface->relations(QAccessible::Label)) {
            if (!label) continue;
            if (auto* l = qobject_cast<QLabel*>(label->object()); l && l->isHidden()) {
                if (unseen.isEmpty()) unseen = label->text(QAccessible::Name).simplified();
                continue;
            }
            if (qobject_cast<QLabel*>(label->object())) return label->text(QAccessible::Name).simplified();
            if (frame.isEmpty()) frame = label->text(QAccessible::Name).simplified();
        }
        return unseen.isEmpty() ? frame : unseen;
    }

    void CheckNames()
    {
        const QSet<QString> shown = ShownTexts();
        static const QRegularExpression codeName(QStringLiteral("^[a-z]{2,5}[A-Z][A-Za-z0-9]*(\\(\\d+\\)|_\\d+)?$"));
        // A name made in code: a word run into a number ("Toolbar2") or words run together ("LogoImages").
        static const QRegularExpression madeName(QStringLiteral("^([A-Za-z]+\\d+|[A-Z][a-z]+([A-Z][a-z0-9]*)+)$"));
        QSet<QString> objectNames;
        for (const QObject* o : mWindow->findChildren<QObject*>())
            if (!o->objectName().isEmpty()) objectNames.insert(o->objectName());
        // Where a screen reader says where the operator is: the nearest titled frame, tab page or window.
        auto place = [this](const QWidget* w) -> const QWidget* {
            for (const QWidget* p = w->parentWidget(); p && p != mWindow; p = p->parentWidget()) {
                if (auto* g = qobject_cast<const QGroupBox*>(p); g && !g->title().isEmpty()) return p;
                if (qobject_cast<const QStackedWidget*>(p->parentWidget()) && qobject_cast<const QTabWidget*>(p->parentWidget()->parentWidget()))
                    return p;
            }
            return mWindow;
        };
        // Two controls of one kind (role) announced alike in one place cannot be told apart.
        std::map<std::tuple<const QWidget*, QString, int>, const QWidget*> named;
        for (QWidget* w : mWindow->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != mWindow || !NeedsName(w)) continue;
            const QString name = Announced(w);
            if (name.isEmpty()) {
                Report(w, QStringLiteral("has no name a screen reader can announce (no label names it)"));
                continue;
            }
            if (SaysNothing(name)) {
                Report(w, QStringLiteral("is announced as \"%1\", a letter or symbol that says nothing of what it "
                                         "holds: name it in words").arg(name));
                continue;
            }
            if (name == w->objectName() || codeName.match(name).hasMatch()
                || (!shown.contains(name) && (objectNames.contains(name) || madeName.match(name).hasMatch()))) {
                Report(w, QStringLiteral("is announced by its object name \"%1\"").arg(name));
                continue;
            }
            // A tool bar shows no caption: the program names it in words of its own for a screen reader,
            // and its title (which the toolkit announces) says the same.
            const bool bar = qobject_cast<QToolBar*>(w) != nullptr;
            if (bar && name != w->accessibleName().simplified()) {
                Report(w, QStringLiteral("is announced as \"%1\", a title not given to it as its name").arg(name));
                continue;
            }
            const bool tip = name == Stripped(w->toolTip());   // a control's own tool tip names it
            // A spin button's arrow: named after its box, and the way it turns it.
            static const QRegularExpression way(QStringLiteral("^(.*) (up|down|left|right)$"));
            const QRegularExpressionMatch arrow = way.match(name);
            const bool turns = qobject_cast<QToolButton*>(w) && static_cast<QToolButton*>(w)->arrowType() != Qt::NoArrow
                            && arrow.hasMatch() && MadeOfShownText(arrow.captured(1), shown);
            if (!bar && !tip && !turns && !MadeOfShownText(name, shown)) {
                Report(w, QStringLiteral("is announced as \"%1\", a text the window does not show").arg(name));
                continue;
            }
            if (AnnouncedPastItsLabel(w, name)) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            const std::tuple<const QWidget*, QString, int> key{place(w), name, iface ? int(iface->role()) : 0};
            if (const auto it = named.find(key); it != named.end()) {
                const QWidget* other = it->second;
                Report(w, QStringLiteral("is announced as \"%1\", as %2 is").arg(name, Name(other) + Path(other)));
                continue;
            }
            named.emplace(key, w);
        }
        // A label that shows nothing yet (a result, a reading still to come) is announced by the label
        // beside it, not by its frame's title.
        for (QLabel* l : mWindow->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->window() != mWindow || !l->text().isEmpty() || !l->pixmap().isNull() || l->movie())
                continue;
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(l))
                AnnouncedPastItsLabel(l, iface->text(QAccessible::Name).simplified());
        }
        CheckOwnNames();
    }

    // A status panel and a grid are announced by names of their own: a status panel that shows nothing
    // by what it is for, never by the text of the panel beside it; a grid by its label (its buddy, the
    // label before it or just above it) or by its frame, tab page or window, never by the label or caption
    // of something else that stands near it.
    void CheckOwnNames()
    {
        for (QWidget* w : mWindow->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != mWindow) continue;
            // A panel: a label (not a picture) or a control in a status bar (not its size grip).
            auto* label = qobject_cast<QLabel*>(w);
            const bool panel = qobject_cast<QStatusBar*>(w->parentWidget())
                            && (label ? label->pixmap().isNull() && !label->movie() : NeedsName(w));
            const bool grid = qobject_cast<QAbstractItemView*>(w) && NeedsName(w);
            if (!panel && !grid) continue;
            if (panel && !Caption(w).trimmed().isEmpty()) continue;   // announced by what it shows (checked above)
            const QString name = Announced(w);
            if (name.isEmpty()) {
                // A grid without a name is reported with the other controls.
                if (panel)
                    Report(w, QStringLiteral("is a status panel that shows nothing and has no name a screen reader can "
                                             "announce: name it by what it shows (its tool tip)"));
                continue;
            }
            const QWidget* lender = Lender(w, name);
            if (!lender) continue;
            if (grid && !LabelText(lender).isEmpty() && LabelText(lender) == NamingLabel(w)) continue;   // its own label
            Report(w, QStringLiteral("is announced as \"%1\", the text of %2: a name borrowed from another control")
                          .arg(name, Name(lender) + Path(lender)));
        }
    }

    // The label, check box, option button or button of the window (other than `w`) whose caption is
    // `name`, if any. Frames, tab pages and the window name what they hold, and are no lenders.
    const QWidget* Lender(const QWidget* w, const QString& name) const
    {
        for (const QWidget* x : mWindow->findChildren<QWidget*>()) {
            if (x == w || !x->isVisible() || x->window() != mWindow) continue;
            if (!qobject_cast<const QLabel*>(x) && !qobject_cast<const QAbstractButton*>(x)) continue;
            const QString caption = Caption(x);
            if (caption.trimmed().isEmpty()) continue;
            if (Stripped(caption) == name || Naming(caption) == Naming(name)) return x;
        }
        return nullptr;
    }

    // A text as it names something: without access keys, and without the ":" or "=" that ends a label.
    static QString Naming(const QString& text)
    {
        QString t = Stripped(text);
        while (t.endsWith(QLatin1Char(':')) || t.endsWith(QLatin1Char('=')) || t.endsWith(QLatin1Char(' '))) t.chop(1);
        return t;
    }

    // A label or a captioned check box or option button that names what stands beside it.
    static QString LabelText(const QWidget* x)
    {
        if (auto* l = qobject_cast<const QLabel*>(x); l && l->pixmap().isNull() && !Qt::mightBeRichText(l->text()))
            return Naming(l->text());
        if (qobject_cast<const QCheckBox*>(x) || qobject_cast<const QRadioButton*>(x))
            return Naming(static_cast<const QAbstractButton*>(x)->text());
        return {};
    }

    // A label's text names something: words, not a mere letter or a number ("-127" at a slider's end).
    static bool Names(const QString& text)
    {
        return !SaysNothing(text) && std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
    }

    // Boxes of one kind in a row share the label before the first of them.
    static bool SameKindOfBox(const QWidget* a, const QWidget* b)
    {
        auto kind = [](const QWidget* w) {
            if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return 1;
            if (qobject_cast<const QComboBox*>(w)) return 2;
            if (auto* l = qobject_cast<const QLabel*>(w); l && l->text().isEmpty()) return 3;
            return 0;
        };
        return kind(a) != 0 && kind(a) == kind(b);
    }

    // The text of the label that names `w` where the window shows one: its label (a buddy), else the
    // label or caption just before it on its line (over boxes of its kind that share it), else the label
    // just above it; else, for the one control of its kind in a titled frame, the frame's title.
    QString NamingLabel(const QWidget* w) const
    {
        // A status panel is labelled by nothing beside it: its neighbours are panels of their own.
        if (qobject_cast<const QStatusBar*>(w->parentWidget())) return {};
        if (w->parentWidget())
            for (const QLabel* l : w->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->buddy() == w && l->isVisible() && !LabelText(l).isEmpty()) return LabelText(l);
        const QWidget* parent = w->parentWidget();
        if (!parent) return {};
        QList<const QWidget*> siblings;
        for (const QObject* o : parent->children())
            if (auto* x = qobject_cast<const QWidget*>(o); x && x != w && x->isVisible() && !x->isWindow()) siblings << x;
        auto sameLine = [](const QRect& a, const QRect& b) {
            return std::abs(a.center().y() - b.center().y()) <= std::max(a.height(), b.height()) / 2;
        };
        // Leftwards along the line.
        for (const QWidget* at = w;;) {
            const QWidget* left = nullptr;
            for (const QWidget* x : siblings) {
                const QRect g = x->geometry();
                if (g.right() <= at->geometry().left() + 2 && sameLine(g, at->geometry())
                    && (!left || g.right() > left->geometry().right()))
                    left = x;
            }
            if (!left) break;
            // An option button with another one before it on its line is one of a choice ("(o) CC (o) CV
            // [delay]"), not the label of what follows it, unless its caption ends as a label's does
            // ("(o) Auto (o) Max = [value]").
            if (qobject_cast<const QRadioButton*>(left)
                && Naming(static_cast<const QRadioButton*>(left)->text()) == Stripped(static_cast<const QRadioButton*>(left)->text())
                && std::any_of(siblings.cbegin(), siblings.cend(), [&](const QWidget* x) {
                       return x != left && qobject_cast<const QRadioButton*>(x)
                           && x->geometry().right() <= left->geometry().left() + 2 && sameLine(x->geometry(), left->geometry());
                   }))
                break;
            if (const QString text = LabelText(left); Names(text)) return text;
            if (!SameKindOfBox(left, w)) break;
            at = left;
        }
        if (auto* l = qobject_cast<const QLabel*>(w); !l || !l->text().isEmpty()) {
            // Above it, close by, over its column.
            const QWidget* above = nullptr;
            const QRect r = w->geometry();
            for (const QWidget* x : siblings) {
                const QRect g = x->geometry();
                if (g.bottom() <= r.top() + 2 && r.top() - g.bottom() <= 2 * r.height() && g.left() < r.right()
                    && g.right() > r.left() && (!above || g.bottom() > above->geometry().bottom()))
                    above = x;
            }
            // A label heads what stands below it where it stands alone on its line: one at the end of a
            // row of buttons and readings ("Output OFF", "PF") heads nothing.
            const bool alone = above && std::none_of(siblings.cbegin(), siblings.cend(), [&](const QWidget* x) {
                return x != above && sameLine(x->geometry(), above->geometry())
                    && x->geometry().bottom() <= r.top() + 2;
            });
            if (above && alone && qobject_cast<const QLabel*>(above))
                if (const QString text = LabelText(above); Names(text)) return text;
        }
        if (auto* frame = qobject_cast<const QGroupBox*>(parent); frame && !Naming(frame->title()).isEmpty()) {
            for (const QWidget* x : siblings)
                if (x->metaObject() == w->metaObject() && NeedsName(x)) return {};
            return Naming(frame->title());
        }
        return {};
    }

    // A control (or an empty label) announced by its tool tip or by a frame's title where the window shows
    // a label that names it, and the name says nothing of that label: reported (true).
    bool AnnouncedPastItsLabel(QWidget* w, const QString& name)
    {
        if (name.isEmpty() || qobject_cast<QAbstractButton*>(w) || qobject_cast<QToolBar*>(w)) return false;
        const QString label = NamingLabel(w);
        if (label.isEmpty() || name.contains(label, Qt::CaseInsensitive)) return false;
        if (!w->toolTip().isEmpty() && name == Stripped(w->toolTip())) {
            Report(w, QStringLiteral("is announced by its tool tip \"%1\" where \"%2\" names it").arg(name, label));
            return true;
        }
        for (const QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget()) {
            const QString title = p->isWindow() ? p->windowTitle()
                                : qobject_cast<const QGroupBox*>(p) ? static_cast<const QGroupBox*>(p)->title() : QString();
            if (!title.isEmpty() && name == Stripped(title)) {
                Report(w, QStringLiteral("is announced by the title \"%1\" where \"%2\" names it").arg(name, label));
                return true;
            }
        }
        return false;
    }

    // A graph: every axis label whole ("..." nowhere), inside the graph, and clear of the others.
    void CheckChart(QChartView* view)
    {
        QChart* chart = view->chart();
        if (!chart || !view->scene()) return;
        for (QAbstractAxis* axis : chart->axes())
            if (axis->isVisible() && axis->labelsVisible() && axis->labelsTruncated())
                Report(view, QStringLiteral("the %1 axis cuts its labels short")
                                 .arg(axis->orientation() == Qt::Horizontal ? QStringLiteral("horizontal")
                                                                             : QStringLiteral("vertical")));
        const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
        struct Text { QString text; QRectF rect; };
        std::vector<Text> texts;
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* t = dynamic_cast<QGraphicsTextItem*>(item);
            if (!t || !t->isVisible()) continue;
            QString text = t->toPlainText();
            text.remove(QChar(0x200B));   // the graph keeps repeated labels apart with zero-width spaces
            if (text.trimmed().isEmpty()) continue;
            const double m = t->document()->documentMargin();
            const QRectF r = t->sceneBoundingRect().adjusted(m, m, -m, -m);
            if (text.endsWith(QStringLiteral("...")) || text.contains(QChar(0x2026)))
                Report(view, QStringLiteral("graph text \"%1\" is cut short").arg(text));
            else if (!shown.adjusted(-1, -1, 1, 1).contains(r))
                Report(view, QStringLiteral("graph text \"%1\" reaches outside the graph").arg(text));
            texts.push_back({text, r});
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i].rect.adjusted(2, 2, -2, -2).intersects(texts[j].rect.adjusted(2, 2, -2, -2)))
                    Report(view, QStringLiteral("graph texts \"%1\" and \"%2\" overlap").arg(texts[i].text, texts[j].text));
    }

    // A grid: every header and cell the window shows holds its whole text.
    void CheckTable(QTableView* table)
    {
        QAbstractItemModel* model = table->model();
        if (!model) return;
        const QRect viewport = table->viewport()->rect();
        auto checkHeader = [&](QHeaderView* header) {
            if (!header || header->isHidden()) return;
            const bool horizontal = header->orientation() == Qt::Horizontal;
            const int extent = horizontal ? viewport.width() : viewport.height();
            for (int v = 0; v < header->count(); ++v) {
                const int section = header->logicalIndex(v);
                if (header->isSectionHidden(section) || header->sectionSize(section) <= 0) continue;
                const int pos = header->sectionViewportPosition(section);
                if (pos + header->sectionSize(section) <= 0 || pos >= extent) continue;
                const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
                if (text.isEmpty()) continue;
                QStyleOptionHeader opt;
                opt.initFrom(header);
                opt.text = text;
                opt.section = section;
                opt.orientation = header->orientation();
                QFont font = header->font();
                const QVariant f = model->headerData(section, header->orientation(), Qt::FontRole);
                if (f.isValid()) font = f.value<QFont>();
                opt.fontMetrics = QFontMetrics(font);
                const QSize need = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header);
                const int room = horizontal ? header->sectionSize(section) : header->width();
                const int height = horizontal ? header->height() : header->sectionSize(section);
                const QString where = QStringLiteral("%1 header \"%2\"")
                                          .arg(horizontal ? QStringLiteral("column") : QStringLiteral("row"), text);
                if (need.width() > room)
                    Report(table, QStringLiteral("%1 needs %2 px of width, has %3").arg(where).arg(need.width()).arg(room));
                else if (text.contains(QLatin1Char('\n')) && opt.fontMetrics.size(0, text).height() > height)
                    Report(table, QStringLiteral("%1 needs %2 px of height, has %3")
                                      .arg(where).arg(opt.fontMetrics.size(0, text).height()).arg(height));
            }
        };
        checkHeader(table->horizontalHeader());
        checkHeader(table->verticalHeader());
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (table->isRowHidden(r)) continue;
            const int y = table->rowViewportPosition(r), h = table->rowHeight(r);
            if (h <= 0 || y + h <= 0 || y >= viewport.height()) continue;
            for (int c = 0; c < model->columnCount(); ++c) {
                if (table->isColumnHidden(c)) continue;
                const int x = table->columnViewportPosition(c), w = table->columnWidth(c);
                if (w <= 0 || x + w <= 0 || x >= viewport.width()) continue;
                const QModelIndex index = model->index(r, c);
                if (table->indexWidget(index) || table->columnSpan(r, c) > 1 || table->rowSpan(r, c) > 1) continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty()) continue;
                QFont font = table->font();
                if (const QVariant f = index.data(Qt::FontRole); f.isValid()) font = f.value<QFont>();
                const QFontMetrics fm(font);
                QRect room(0, 0, w - 2 * margin, h);
                if (index.data(Qt::CheckStateRole).isValid() || !index.data(Qt::DecorationRole).isNull())
                    room.setWidth(room.width() - table->style()->pixelMetric(QStyle::PM_IndicatorWidth) - margin);
                const int flags = table->wordWrap() ? int(Qt::TextWordWrap) : 0;
                const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, text);
                const bool wordTooLong = [&] {
                    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                        if (fm.horizontalAdvance(word) > room.width()) return true;
                    return !table->wordWrap() && fm.horizontalAdvance(text) > room.width();
                }();
                if (wordTooLong || need.height() > room.height())
                    Report(table, QStringLiteral("cell (%1, %2) \"%3\" needs %4 px of width, has %5")
                                      .arg(r).arg(c).arg(text).arg(fm.horizontalAdvance(text)).arg(room.width()));
            }
        }
    }

    void CheckText(QWidget* c)
    {
        if (auto* view = qobject_cast<QChartView*>(c)) return CheckChart(view);
        if (auto* table = qobject_cast<QTableView*>(c)) return CheckTable(table);
        if (auto* l = qobject_cast<QLabel*>(c)) return CheckLabel(l);
        if (auto* b = qobject_cast<QAbstractButton*>(c)) {
            if (b->text().isEmpty()) return;
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            QStyle::SubElement contents;
            if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
            else if (auto* p = qobject_cast<QPushButton*>(b)) {
                contents = QStyle::SE_PushButtonContents;
                if (p->isFlat()) opt.features |= QStyleOptionButton::Flat;
                if (p->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
                if (p->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
            } else
                return;   // tool buttons show icons or arrows
            const QRect room = b->style()->subElementRect(contents, &opt, b);
            QSize need = TextSize(b, b->text(), true);
            if (!b->icon().isNull()) need.rwidth() += b->iconSize().width() + 4;
            ReportFit(b, need, room);
            return;
        }
        if (auto* gb = qobject_cast<QGroupBox*>(c); gb && !gb->title().isEmpty()) {
            QStyleOptionGroupBox opt;
            opt.initFrom(gb);
            opt.text = gb->title();
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            opt.textAlignment = gb->alignment();
            const QRect label = gb->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, gb);
            if (label.left() < 0 || label.right() > gb->rect().right())
                Report(gb, QStringLiteral("title needs %1 px, the frame is %2 px wide")
                               .arg(label.width()).arg(gb->width()));
        }
    }

    // Tab reaches every control: a grid that moves through its cells with Tab passes the keyboard on from
    // its last cell, Shift+Tab from its first, to another control of the window (one that went round its
    // cells would keep the keyboard in it). Probed with the grid's signals held, its active cell and the
    // window's focus put back after.
    void CheckTabLeaves(QAbstractItemView* view)
    {
        if (view->window() != mWindow || !view->isVisible() || !view->isEnabled() || !view->tabKeyNavigation()
            || !(view->focusPolicy() & Qt::TabFocus))
            return;
        // An editor open in it (it holds the focus) is left alone.
        if (QWidget* f = mWindow->focusWidget(); f && f != view && view->isAncestorOf(f)) return;
        QAbstractItemModel* model = view->model();
        if (!model || !view->selectionModel()) return;
        // Nothing to leave to: the grid is the window's only control.
        bool others = false;
        for (QWidget* w = mWindow->nextInFocusChain(); w && w != mWindow && !others; w = w->nextInFocusChain())
            others = w != view && !view->isAncestorOf(w) && w->isVisible() && w->isEnabled()
                  && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
        if (!others) return;
        auto* table = qobject_cast<QTableView*>(view);
        int first = -1, last = -1, left = -1, right = -1;
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            if (table && table->isRowHidden(r)) continue;
            if (first < 0) first = r;
            last = r;
        }
        for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
            if (table && table->isColumnHidden(c)) continue;
            if (left < 0) left = c;
            right = c;
        }
        if (first < 0 || left < 0) return;
        QWidget* const focused = mWindow->focusWidget();
        const QModelIndex current = view->currentIndex();
        // The focus moves without its events and signals: no control's focus handler (a box entered on
        // leaving it) runs for the probe.
        FocusEventsHeld held;
        {
            const QSignalBlocker holdView(view);
            const QSignalBlocker holdCells(view->selectionModel());
            for (const bool next : {true, false}) {
                view->setFocus(Qt::OtherFocusReason);
                if (mWindow->focusWidget() != view) break;   // a grid that takes no focus is not reached by Tab
                view->selectionModel()->setCurrentIndex(model->index(next ? last : first, next ? right : left, view->rootIndex()),
                                                        QItemSelectionModel::NoUpdate);
                QKeyEvent press(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                                next ? Qt::NoModifier : Qt::ShiftModifier);
                QCoreApplication::sendEvent(view, &press);
                QWidget* now = mWindow->focusWidget();
                if (!now || now == view || view->isAncestorOf(now))
                    Report(view, next ? QStringLiteral("Tab on its last cell does not leave it for the next control")
                                      : QStringLiteral("Shift+Tab on its first cell does not leave it for the previous control"));
            }
            view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
        if (focused) focused->setFocus(Qt::OtherFocusReason);
        else if (QWidget* now = mWindow->focusWidget()) now->clearFocus();
    }

    void CheckLabel(QLabel* l)
    {
        if (l->text().isEmpty()) return;
        if (!l->pixmap().isNull() || l->movie()) return;
        const int m = l->margin();
        QRect room = l->contentsRect().adjusted(m, m, -m, -m);
        int indent = l->indent();
        if (indent < 0 && l->frameWidth() > 0) indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0) {
            const Qt::Alignment a = l->alignment();
            if (a & Qt::AlignLeft) room.setLeft(room.left() + indent);
            if (a & Qt::AlignRight) room.setRight(room.right() - indent);
            if (a & Qt::AlignTop) room.setTop(room.top() + indent);
            if (a & Qt::AlignBottom) room.setBottom(room.bottom() - indent);
        }
        const bool rich = l->textFormat() == Qt::RichText
                       || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            if (l->wordWrap()) {
                doc.setTextWidth(room.width());
                ReportFit(l, QSize(0, qCeil(doc.size().height())), room);
            } else {
                ReportFit(l, QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height())), room);
            }
            return;
        }
        const bool mnemonic = l->buddy() != nullptr;
        if (!mnemonic && l->text().contains(QLatin1Char('&')) && !l->text().contains(QStringLiteral("&&"))
            && l->textInteractionFlags() == Qt::NoTextInteraction && l->text().contains(QRegularExpression(QStringLiteral("&\\w"))))
            Report(l, QStringLiteral("shows its '&' as text: give it a buddy or write \"&&\""));
        if (l->wordWrap()) {
            const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                             int(l->alignment()) | Qt::TextWordWrap, l->text());
            ReportFit(l, QSize(0, need.height()), room);
        } else {
            ReportFit(l, TextSize(l, l->text(), mnemonic), room);
        }
    }

    QWidget* mWindow;
    const WindowCheckOptions& mOptions;
    std::vector<Bar> mBars;
    std::vector<QString> mProblems;
};

void ShowAndSettle(QWidget* window)
{
    if (!window->isVisible()) {
        window->show();
        (void)QTest::qWaitForWindowExposed(window, 2000);
    }
    // Let pending layouts and resizes run.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // Items a redraw has replaced (a graph's old axes) go as they would in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

std::vector<QString> CheckWindow(QWidget* window, const WindowCheckOptions& options)
{
    if (!window) return {QStringLiteral("no window")};
    ShowAndSettle(window);
    return Checker(window, options).Run();
}

std::vector<QString> CheckWindowPlacement(QWidget* window, const WindowCheckOptions& options)
{
    if (!window) return {QStringLiteral("no window")};
    ShowAndSettle(window);
    return Checker(window, options).RunPlacement();
}

std::vector<QString> CheckAccessibleNames(QWidget* window)
{
    if (!window) return {QStringLiteral("no window")};
    ShowAndSettle(window);
    return Checker(window, {}).RunNames();
}

::testing::AssertionResult WindowPasses(QWidget* window, const WindowCheckOptions& options)
{
    const std::vector<QString> problems = CheckWindow(window, options);
    if (problems.empty()) return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure();
    result << (window ? window->objectName() : QString()).toStdString() << " fails the window check:";
    for (const QString& p : problems) result << "\n  " << p.toStdString();
    return result;
}

void ExpectLaidOutAndRendered(QWidget* window, const QString& name)
{
    EXPECT_WINDOW_OK(window) << name.toStdString();
    SaveWindowImage(window, QDir(RenderingFolder()).filePath(name + QStringLiteral(".png")));
}

bool SaveWindowImage(QWidget* window, const QString& path)
{
    if (!window) return false;
    ShowAndSettle(window);
    return window->grab().save(path, "PNG");
}
