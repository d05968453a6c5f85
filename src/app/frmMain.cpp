#include "app/frmMain.h"
#include "io/exchange.h"
#include "app/frontpanel_support.h"
#include "app/shellrules.h"
#include "platform/events/inputhold.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QLockFile>

#include <QLabel>
#include <QToolBar>
#include <QStatusBar>
#include <QVBoxLayout>

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    lblDemoMode = new QLabel(QStringLiteral("SIMULATION MODE"), central);
    lblDemoMode->setObjectName(QStringLiteral("lblDemoMode"));
    lblDemoMode->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblDemoMode->setVisible(!SourceConnected());
    layout->addWidget(lblDemoMode);
    setCentralWidget(central);
    CreatePanel();   // the front panel takes the client area (frmMain_panel.cpp)
    BuildMenus();    // the menu bar (frmMain_menus.cpp)

    // Panel 1 shows the program's messages whole: a text wider than the panel goes on over further lines,
    // the bar as high as they need.
    setStatusBar(new WrappingStatusBar(this));
    StatusBar1 = statusBar();
    for (int i = 1; i <= 5; ++i) {
        mPanels[i] = new QLabel(this);
        mPanels[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        // What the panel shows: a screen reader announces an empty panel by it (never by the panel beside it).
        mPanels[i]->setToolTip(StatusPanels()[i - 1].toolTip);
        StatusBar1->addWidget(mPanels[i], i == 1 ? 1 : 0);
    }
    mPanels[1]->setWordWrap(true);
    InitShell();
    // What the keep of the operator's input says of this window stands in panel 1, after the panel's own text:
    // a handler's progress text stays.
    SetInputNoteShower([this](QWidget* window, const QString& note) {
        if (window != this) return false;
        mInputNote = note;
        mPanels[1]->setText(PanelOneShown(Host::StatusText(1)));
        return true;
    });
    // The default size: what the front panel and the bars need, as wide as the main tool bar.
    const QSize least = minimumSizeHint();
    resize(std::max(least.width(), Toolbar1->sizeHint().width()), least.height());
    InstallHost(this);
}

frmMain::~frmMain()
{
    SetInputNoteShower(nullptr);
    InstallHost(nullptr);
    delete mInstanceLock;
}

void frmMain::SetStatusText(int panel, const QString& text)
{
    // While the relay's Open waits for the step in progress, panel 1 says so until it runs: the step's own
    // texts do not write over it.
    if (panel == 1 && !mPanelWaiting.isEmpty() && StepEndActionsWaiting() > 0 && text != mPanelWaiting) return;
    Host::SetStatusText(panel, text);
    if (panel >= 1 && panel <= 5) mPanels[panel]->setText(panel == 1 ? PanelOneShown(text) : text);
}

QString frmMain::PanelOneShown(const QString& text) const
{
    if (mInputNote.isEmpty()) return text;
    return text.isEmpty() ? mInputNote : text + QStringLiteral("  ") + mInputNote;
}

void frmMain::SetBusyPointer(bool busy)
{
    if (busy) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

void frmMain::SetMainWindowEnabled(bool enabled)
{
    Host::SetMainWindowEnabled(enabled);
    setEnabled(enabled);
}

bool frmMain::MainWindowEnabled() const
{
    return isEnabled();
}

QString frmMain::StatusText(int panel) const
{
    return Host::StatusText(panel);
}
