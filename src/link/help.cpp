#include "link/help.h"

#include "link/globals.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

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

void CenterForm(QWidget* window)
{
    if (!window) return;
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}
