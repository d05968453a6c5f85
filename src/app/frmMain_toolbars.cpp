// The main window's tool bars, status bar, interface display, serial-port events and time-out timers.
#include "app/frmMain.h"
#include "app/frontpanel_support.h"
#include "app/shellrules.h"
#include "app/settingsstore.h"
#include "core/globals.h"
#include "io/transports.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/system/programfolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>

namespace {
using Handler = void (frmMain::*)();

// Links a button's key to the menu handler it shares. The table is built on the first call and
// then reused. Lookup is case-sensitive, so a key here must equal the item's key in
// Toolbar1Items() exactly, "tb-Abd010018" included; a click on a key without an entry does
// nothing.
const QHash<QString, Handler>& ToolbarHandlers()
{
    static const QHash<QString, Handler> h{
        {QStringLiteral("tb-filenew"), &frmMain::mnuFNew_Click},
        {QStringLiteral("tb-fileopen"), &frmMain::mnuFOpen_Click},
        {QStringLiteral("tb-filesave"), &frmMain::mnuFSave_Click},
        {QStringLiteral("tb-transients"), &frmMain::mnuSTrans_Click},
        {QStringLiteral("tb-sequencer"), &frmMain::mnuSSequencer_Click},
        {QStringLiteral("tb-power_on"), &frmMain::mnuSInit_Click},
        {QStringLiteral("tb-configuration"), &frmMain::mnuSConf_Click},
        {QStringLiteral("tb-interface"), &frmMain::mnuSInter_Click},
        {QStringLiteral("tb-busmonitor"), &frmMain::mnuOViewer_Click},
        {QStringLiteral("tb-harmwave"), &frmMain::mnuWHarm_Click},
        {QStringLiteral("tb-arbwave"), &frmMain::mnuWArb_Click},
        {QStringLiteral("tb-measurements"), &frmMain::mnuMStand_Click},
        {QStringLiteral("tb-harmonics"), &frmMain::mnuMAnal_Click},
        {QStringLiteral("tb-harmcomp"), &frmMain::mnuMHarm_Click},
        {QStringLiteral("tb-trace"), &frmMain::mnuMWave_Click},
        {QStringLiteral("tb-iec411"), &frmMain::mnuAIEC11_Click},
        {QStringLiteral("tb-iec413"), &frmMain::mnuAIEC13_Click},
        {QStringLiteral("tb-iec414"), &frmMain::mnuAIEC14_Click},
        {QStringLiteral("tb-iec417"), &frmMain::mnuAIEC17_Click},
        {QStringLiteral("tb-iec427"), &frmMain::mnuAIEC27_Click},
        {QStringLiteral("tb-iec428"), &frmMain::mnuAIEC28_Click},
        {QStringLiteral("tb-iec429"), &frmMain::mnuAIEC29_Click},
        {QStringLiteral("tb-do160"), &frmMain::mnuADO160Tables_Click},
        {QStringLiteral("tb-mil704"), &frmMain::mnuAMS704Tables_Click},
        {QStringLiteral("tb-Abd010018"), &frmMain::mnuAABDTables_Click},
        {QStringLiteral("tb-A350"), &frmMain::mnuAABDA350Tables_Click},
        {QStringLiteral("tb-AMD24"), &frmMain::mnuAAirbusAMDTables_Click},
        {QStringLiteral("tb-Boeing"), &frmMain::mnuAB787Tables_Click},
        {QStringLiteral("tb-help"), &frmMain::mnuHContents_Click},
    };
    return h;
}

// A twip is 1/1440 inch, so 1500 twips at 96 dpi give 1500 * 96 / 1440 = 100 pixels. The divisor
// is a double so that qRound gets the fraction instead of a truncated integer.
int TwipsToPixels(const QWidget* w, int twips)
{
    return qRound(twips * w->logicalDpiX() / 1440.0);
}
} // namespace

// Reports an error of a tool-bar or status-bar procedure: normal pointer, source and description in panel 1.
static void ReportShellError(frmMain* w, const std::exception& e)
{
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // Override cursors form a stack, which is why the loop above pops until none is left; a single
    // restore could leave an outer busy cursor showing.
    w->SetStatusText(1, ErrorReportText(e));
}

// Clears the bar first, so it can run again without doubling the buttons. The try block sits
// inside the loop: an item that throws is reported and the remaining ones are still added.
void frmMain::BuildToolbar()
{
    Toolbar1->clear();
    for (const ToolbarItem& item : Toolbar1Items()) {
        try {
            // An item with an empty key stands for a separator and gets no action data or handler.
            if (item.key.isEmpty()) {
                Toolbar1->addSeparator();
                continue;
            }
            QAction* a = Toolbar1->addAction(QIcon(QStringLiteral(":/images/%1.svg").arg(item.imageKey)), QString());
            a->setObjectName(item.key);
            // ToolbarButton finds the action again by this data, not by its object name.
            a->setData(item.key);
            a->setToolTip(item.toolTip);
            a->setWhatsThis(item.toolTip);   // the button's description
            // The lambda captures its own copy of the key because it runs long after the loop's
            // item reference has gone.
            const QString key = item.key;
            connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        } catch (const std::exception& e) {
            ReportShellError(this, e);
        }
    }
    Toolbar1->update();
}

// Returns nullptr when no button carries the key, so callers must test the result. Separators are
// skipped because their data reads as an empty string and would match an empty key.
QAction* frmMain::ToolbarButton(const QString& key) const
{
    for (QAction* a : Toolbar1->actions())
        if (!a->isSeparator() && a->data().toString() == key) return a;
    return nullptr;
}

// Can run repeatedly: the existing labels are taken out and added again in order, while the clock
// timer is created only once. StatusPanels() must hold at least five entries, since an index past
// the end of a QList isn't reported as an exception.
void frmMain::BuildStatusBar()
{
    const QList<StatusPanel>& panels = StatusPanels();
    for (int i = 1; i <= 5; ++i) {
        try {
            // Panels are numbered from 1 and the list from 0, so panel 5 reads entry 4.
            const StatusPanel& p = panels[i - 1];
            QLabel* l = mPanels[i];
            StatusBar1->removeWidget(l);
            l->setAlignment(p.alignment);
            l->setToolTip(p.toolTip);
            const int px = TwipsToPixels(this, p.widthTwips);
            if (p.spring) {
                l->setMinimumWidth(px);
                // Lifts any upper limit on the label so that the stretch factor given below can
                // widen it.
                l->setMaximumWidth(QWIDGETSIZE_MAX);
            } else {
                // The clock panels keep their width but never cut the locale's date or time.
                l->setMinimumWidth(px);
            }
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // The springs share the bar's width; the program's messages in panel 1 take the larger part.
            StatusBar1->addWidget(l, i == 1 ? 3 : p.spring ? 1 : 0);
            // removeWidget hides the label without deleting it, so it must be shown explicitly
            // after being added again.
            l->show();
            // Panels 2 and 3 belong to the clock; writing the designed text on a rebuild would
            // replace the time and date until the next tick.
            if (i != 2 && i != 3) SetStatusText(i, p.text);
        } catch (const std::exception& e) {
            ReportShellError(this, e);
        }
    }
    // Panels 2 and 3 keep the time and the date current.
    if (mClockTimers.isEmpty()) {
        auto* clock = new QTimer(this);
        clock->setInterval(1000);
        connect(clock, &QTimer::timeout, this, [this] {
            // One reading serves both panels, so time and date can't come from different sides of
            // midnight.
            const QDateTime now = QDateTime::currentDateTime();
            mPanels[2]->setText(QLocale().toString(now.time(), QLocale::ShortFormat));
            mPanels[3]->setText(QLocale().toString(now.date(), QLocale::ShortFormat));
            // The serial port reports line errors only through the driver's counters.
            for (const int event : PollSourceLineEvents()) Comm1_CommEvent(event, 0);
        });
        clock->start();
        mClockTimers << clock;
        // Fires the first tick at once, otherwise the clock panels would wait a second for their
        // text. This also makes the first poll of the serial line events.
        QMetaObject::invokeMethod(clock, "timeout");
    }
}

void frmMain::ShowInterfaceStatus()
{
    try {
        SetStatusText(5, InterfaceStatusText(gInterfaceType, gCommBaudIndex, gCommPort, gSourceAddress, gIpAddress));
        chkFront->setVisible(true);
        // The label is the inverse of the connection state at the moment of this call, so it has
        // to be called again after the connection changes.
        lblDemoMode->setVisible(!SourceConnected());
    } catch (const std::exception& e) {
        ReportShellError(this, e);
    }
}

// Looks up the handler and calls it on this window. For "tb-iec413" that is mnuAIEC13_Click, with
// the button disabled during the call so that a second click can't start it again.
void frmMain::Toolbar1_ButtonClick(const QString& key)
{
    const auto it = ToolbarHandlers().constFind(key);
    if (it == ToolbarHandlers().constEnd()) return;
    // The two IEC buttons stay disabled while their window is being prepared.
    QAction* guard = (key == QLatin1String("tb-iec411") || key == QLatin1String("tb-iec413")) ? ToolbarButton(key)
                                                                                              : nullptr;
    // The guard is null for the other keys, and also when the button isn't on the bar.
    if (guard) guard->setEnabled(false);
    try {
        (this->*(*it))();
    } catch (const std::exception& e) {
        ReportShellError(this, e);
    }
    // Placed after the try block so that the button is enabled again even when the handler threw a
    // reported exception.
    if (guard) guard->setEnabled(true);
}

void frmMain::Toolbar2_ButtonClick()
{
    try {
        mnuHAbout_Click();
    } catch (const std::exception& e) {
        ReportShellError(this, e);
    }
}

// Opens the same window as Toolbar2_ButtonClick, but drops any exception instead of showing it in
// panel 1.
void frmMain::imgPellix_Click()
{
    try {
        mnuHAbout_Click();
    } catch (...) {
    }
}

// An event with no text leaves the current message in panel 1 untouched. The clock's poll passes 0
// as the transmit count.
void frmMain::Comm1_CommEvent(int eventCode, int transmitCount)
{
    const QString text = CommEventText(eventCode, transmitCount);
    if (!text.isEmpty()) SetStatusText(1, text);
}

// Stopping on the first tick turns the repeating QTimer into a single time-out: one tick 3000 ms
// after a start, then inactive until started again.
void frmMain::Timer1_Timer()
{
    Timer1->stop();
}

// Works as Timer1 does, with a 1000 ms interval.
void frmMain::tmrRSSend_Timer()
{
    tmrRSSend->stop();
}

// The parts of the window that belong to the shell: tool bars, logo images, timers.
void frmMain::InitShell()
{
    // The bar must exist before BuildToolbar runs at the end of this method, because that call
    // clears and fills it.
    Toolbar1 = addToolBar(QStringLiteral("Tool bar"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    NameToolBar(Toolbar1, QStringLiteral("Tool bar"));
    Toolbar1->setMovable(false);
    Toolbar1->setIconSize(QSize(24, 24));
    // The logo tool bar runs along the bottom, above the status bar.
    Toolbar2 = new QToolBar(this);
    NameToolBar(Toolbar2, QStringLiteral("Logo"));
    addToolBar(Qt::BottomToolBarArea, Toolbar2);
    Toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    Toolbar2->setMovable(false);
    Toolbar2->setIconSize(QSize(96, 24));

    // The partner logo image stands on a bar of its own beside the logo tool bar.
    auto* logos = new QWidget(this);
    auto* row = new QHBoxLayout(logos);
    row->setContentsMargins(0, 0, 0, 0);
    imgPellix = new QToolButton(logos);
    imgPellix->setObjectName(QStringLiteral("imgPellix"));
    imgPellix->setAutoRaise(true);
    imgPellix->setIcon(QIcon(QStringLiteral(":/images/imgPellix.svg")));
    imgPellix->setIconSize(QSize(96, 24));
    imgPellix->setToolTip(QStringLiteral("About"));   // what a click on the logo shows
    connect(imgPellix, &QToolButton::clicked, this, [this] { imgPellix_Click(); });
    row->addWidget(imgPellix);
    // An explicit hide keeps the button hidden when its parent bar is shown; other code must make
    // it visible.
    imgPellix->setVisible(false);
    auto* logoBar = new QToolBar(this);
    NameToolBar(logoBar, QStringLiteral("Partner logo"));
    addToolBar(Qt::BottomToolBarArea, logoBar);
    logoBar->setObjectName(QStringLiteral("LogoImages"));
    logoBar->setMovable(false);
    logoBar->addWidget(logos);

    // Both timers are only configured and connected here; neither runs until it is started
    // elsewhere.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    tmrRSSend = new QTimer(this);
    tmrRSSend->setObjectName(QStringLiteral("tmrRSSend"));
    tmrRSSend->setInterval(1000);
    connect(tmrRSSend, &QTimer::timeout, this, [this] { tmrRSSend_Timer(); });

    // The designed tool bar, so that the window's width can follow it before start-up rebuilds it.
    BuildToolbar();
    // The leading :: is needed because inside the class the member ProgramFolder hides the free
    // function of the same name.
    ProgramFolder = ::ProgramFolder();
    ProductName = QStringLiteral(KQZT_PRODUCT_NAME);
}
