#include "shell/help.h"

#include "core/globals.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace {

const QString kIndexPage = QStringLiteral(":/help/index.html");

// The help window: one browser over the compiled-in pages; links between pages stay inside it.
class frmHelp : public QWidget {
public:
    frmHelp() : QWidget(nullptr, Qt::Window)
    {
        setObjectName(QStringLiteral("frmHelp"));
        resize(640, 520);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        mBrowser = new QTextBrowser(this);
        mBrowser->setOpenExternalLinks(false);
        mBrowser->setSearchPaths({QStringLiteral(":/help")});
        layout->addWidget(mBrowser);
    }
    void Open(const QString& page, const QString& windowType)
    {
        mPage = page;
        mBrowser->setSource(QUrl(QStringLiteral("qrc") + page));
        setWindowTitle(windowType.mid(1).replace(u'_', u' ') + QStringLiteral(" - Help"));
        show();
        raise();
        activateWindow();
    }
    const QString& Page() const { return mPage; }

private:
    QTextBrowser* mBrowser = nullptr;
    QString mPage;
};

QPointer<frmHelp> gHelpWindow;

frmHelp* Help()
{
    if (!gHelpWindow) gHelpWindow = new frmHelp;
    return gHelpWindow;
}

bool OpenHelp(const QString& page)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString type = HelpWindowType();
    if (!type.isEmpty()) Help()->Open(page, type);
    QGuiApplication::restoreOverrideCursor();
    return !type.isEmpty();
}

} // namespace

QString HelpWindowType()
{
    QString m = gManufacturer;
    while (m.endsWith(u' ')) m.chop(1);
    if (m == u"Pellix" || m == u"Haldor") return QStringLiteral(">Kel3361_Window");
    if (m == u"Korvanth") return QStringLiteral(">KQZTGui_Window");
    if (m == u"Quenta") return QStringLiteral(">YPGui_Window");
    return {};
}

QString HelpPageFor(int topic)
{
    if (topic == 0) return kIndexPage;
    const QString page = QStringLiteral(":/help/%1.html").arg(topic);
    return QFile::exists(page) ? page : kIndexPage;
}

bool ShowHelp(int topic) { return OpenHelp(HelpPageFor(topic)); }
bool ShowHelpIndex() { return OpenHelp(kIndexPage); }

QWidget* HelpWindow() { return Help(); }
QString HelpWindowPage() { return gHelpWindow ? gHelpWindow->Page() : QString(); }

namespace {
// The available area of the screen the window stands on (else the primary screen's).
QRect AvailableArea(const QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// A window placed before its first showing was placed with its frame guessed: once shown, with the frame
// the window system gave it, it is placed again by the same rule (the last one given before it showed).
constexpr const char* kPlacedAgain = "placedAgainWhenShown";

class PlacedAgainWhenShown : public QObject {
public:
    PlacedAgainWhenShown(QWidget* window, std::function<void()> place) : QObject(window), mPlace(std::move(place))
    {
        window->installEventFilter(this);
    }
    void SetPlace(std::function<void()> place) { mPlace = std::move(place); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> place = std::move(mPlace);
                parent()->setProperty(kPlacedAgain, QVariant());
                deleteLater();
                if (place) place();
            });
        }
        return false;
    }

private:
    std::function<void()> mPlace;
};

void PlaceAgainWhenShown(QWidget* window, std::function<void()> place)
{
    if (window->isVisible()) return;
    auto* pending = qvariant_cast<QObject*>(window->property(kPlacedAgain));
    if (auto* again = dynamic_cast<PlacedAgainWhenShown*>(pending); again && again->parent() == window) {
        again->SetPlace(std::move(place));
        return;
    }
    window->setProperty(kPlacedAgain, QVariant::fromValue<QObject*>(new PlacedAgainWhenShown(window, std::move(place))));
}
} // namespace

void SettleWindowSize(QWidget* window)
{
    if (!window || window->isVisible()) return;
    window->ensurePolished();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    else if (QLayout* layout = window->layout()) layout->activate();
}

QSize WindowFrameSize(const QWidget* window)
{
    const QSize frame = window->frameGeometry().size();
    if (frame != window->size()) return frame;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->frameGeometry().size() != other->size())
            return frame + (other->frameGeometry().size() - other->size());
    return frame;
}

QPoint MovedWithin(const QRect& frame, const QRect& area)
{
    if (area.isEmpty()) return frame.topLeft();
    const int x = std::max(std::min(frame.left(), area.left() + area.width() - frame.width()), area.left());
    const int y = std::max(std::min(frame.top(), area.top() + area.height() - frame.height()), area.top());
    return {x, y};
}

QPoint CentredWithin(const QRect& over, const QSize& frame, const QRect& area)
{
    const QPoint centred(over.x() + (over.width() - frame.width()) / 2, over.y() + (over.height() - frame.height()) / 2);
    return MovedWithin(QRect(centred, frame), area);
}

void CenterForm(QWidget* window)
{
    if (!window) return;
    SettleWindowSize(window);
    const QRect area = AvailableArea(window);
    if (area.isEmpty()) return;
    window->move(CentredWithin(area, WindowFrameSize(window), area));
    PlaceAgainWhenShown(window, [window] { CenterForm(window); });
}

void CenterOnOwner(QWidget* window, const QWidget* owner)
{
    if (!window) return;
    SettleWindowSize(window);
    const QRect area = AvailableArea(window);
    const QRect over = owner ? owner->window()->frameGeometry() : area;
    window->move(CentredWithin(over, WindowFrameSize(window), area));
    const QPointer<const QWidget> by(owner);
    PlaceAgainWhenShown(window, [window, by, owned = owner != nullptr] {
        if (!owned || by) CenterOnOwner(window, by);
    });
}

void KeepOnScreen(QWidget* window)
{
    if (!window) return;
    const QPoint at = MovedWithin(QRect(window->frameGeometry().topLeft(), WindowFrameSize(window)), AvailableArea(window));
    if (at != window->frameGeometry().topLeft()) window->move(at);
    PlaceAgainWhenShown(window, [window] { KeepOnScreen(window); });
}
