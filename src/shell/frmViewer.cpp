#include "shell/frmViewer.h"

#include "io/busmonitor.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/tracefile.h"
#include "platform/documents/twips.h"
#include "platform/system/programfonts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
::frmViewer* gViewer = nullptr;
int Px(int twips) { return ScreenTwipsToPixels(twips); }
} // namespace

frmViewer::frmViewer(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmViewer"));
    setWindowTitle(QStringLiteral("Command Viewer"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(Px(60), 0, Px(60), Px(60));
    lstCommands = new QListWidget(central);
    lstCommands->setObjectName(QStringLiteral("lstCommands"));
    lstCommands->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFont listFont(ProgramFontFamily(QStringLiteral("Arial")));
    listFont.setPointSizeF(8.25);
    lstCommands->setFont(listFont);
    layout->addWidget(lstCommands, 1);
    cmdClose = new QPushButton(QStringLiteral("&Close"), central);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setFixedSize(Px(1335), qMax(Px(252), cmdClose->sizeHint().height()));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cmdClose);
    row->addStretch();
    layout->addLayout(row);
    setCentralWidget(central);
    resize(Px(3030), Px(4200));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFileSaveAll = file->addAction(QStringLiteral("Save &All"));
    mnuFileSaveAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveCommands = file->addAction(QStringLiteral("&Save Commands"));
    mnuFileSaveResponses = file->addAction(QStringLiteral("Save &Responses"));
    file->addSeparator();
    mnuFileClose = file->addAction(QStringLiteral("&Close"));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    mnuEditCopy = edit->addAction(QStringLiteral("&Copy Selection"));
    mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditClear = edit->addAction(QStringLiteral("Cl&ear All"));
    mnuEditClear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    mnuViewCommands = view->addAction(QStringLiteral("Show &Commands"));
    mnuViewCommands->setCheckable(true);
    mnuViewCommands->setChecked(true);
    mnuViewResponses = view->addAction(QStringLiteral("Show &Response"));
    mnuViewResponses->setCheckable(true);
    mnuViewResponses->setChecked(true);

    // Menu items and the button act on the operator's click only (triggered/clicked).
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(mnuFileSaveAll, &QAction::triggered, this, [this] { mnuFileSave_Click(TraceAll); });
    connect(mnuFileSaveCommands, &QAction::triggered, this, [this] { mnuFileSave_Click(TraceCommands); });
    connect(mnuFileSaveResponses, &QAction::triggered, this, [this] { mnuFileSave_Click(TraceResponses); });
    connect(mnuFileClose, &QAction::triggered, this, [this] { mnuFileClose_Click(); });
    connect(mnuEditCopy, &QAction::triggered, this, [this] { mnuEditCopy_Click(); });
    connect(mnuEditClear, &QAction::triggered, this, [this] { mnuEditClear_Click(); });
    connect(mnuViewCommands, &QAction::triggered, this, [this] { mnuViewCommands_Click(); });
    connect(mnuViewResponses, &QAction::triggered, this, [this] { mnuViewResponses_Click(); });

    // Lines come by the hundred a second while a waveform or a list is downloaded, some of them hundreds
    // of characters long. Measuring, laying out and painting the whole list for each would cost far
    // more than sending them: every line has the list's one height and a width measured once, and a
    // shown list takes the lines that came at most every kListRefreshMs, all together.
    lstCommands->setUniformItemSizes(true);
    lstCommands->setTextElideMode(Qt::ElideNone);
    lstCommands->addItem(QStringLiteral("Xg"));
    mLineHeight = lstCommands->sizeHintForRow(0);
    mLineMargin = qMax(0, lstCommands->sizeHintForColumn(0) - lstCommands->fontMetrics().horizontalAdvance(QStringLiteral("Xg")));
    lstCommands->clear();

    BusMonitor& monitor = BusMonitor::Instance();
    connect(&monitor, &BusMonitor::LineAdded, this, [this](int, const QString& line) { AddListLine(line); });
    connect(&monitor, &BusMonitor::Cleared, this, [this] {
        mPendingLines.clear();
        lstCommands->clear();
        mWidestLine = 0;
    });
    Form_Load();
}

frmViewer::~frmViewer()
{
    if (gViewer == this) {
        gViewer = nullptr;
        BusMonitor::Instance().SetWindowLoaded(false);
    }
}

void frmViewer::AddListLine(const QString& line)
{
    mPendingLines << line;
    if (!lstCommands->isVisible()) {
        ShowPendingLines();
        return;
    }
    if (mRefreshDue) return;
    mRefreshDue = true;
    QTimer::singleShot(kListRefreshMs, this, [this] {
        mRefreshDue = false;
        ShowPendingLines();
    });
}

void frmViewer::ShowPendingLines()
{
    if (mPendingLines.isEmpty()) return;
    // A long line (list points, waveform data) is measured by its digit width: shaping it would cost
    // more than sending it.
    constexpr qsizetype kMeasuredChars = 96;
    const QFontMetrics fm = lstCommands->fontMetrics();
    const int digit = fm.horizontalAdvance(QLatin1Char('0'));
    for (const QString& line : std::as_const(mPendingLines)) {
        const int width = line.size() <= kMeasuredChars ? fm.horizontalAdvance(line) : int(line.size()) * digit;
        mWidestLine = qMax(mWidestLine, width + mLineMargin);
        auto* item = new QListWidgetItem(line);
        // With one size for every line the list takes the last line's: the widest so far.
        item->setSizeHint(QSize(mWidestLine, mLineHeight));
        lstCommands->addItem(item);
    }
    mPendingLines.clear();
    // The last line selected, and the list scrolled to it (a hidden list scrolls when it is shown).
    lstCommands->clearSelection();
    lstCommands->setCurrentRow(lstCommands->count() - 1);
    if (lstCommands->isVisible()) lstCommands->scrollToBottom();
}

void frmViewer::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    ShowPendingLines();
    lstCommands->scrollToBottom();
}

void frmViewer::Form_Load()
{
    // Docked at the right edge of the screen, full height but for a strip at the bottom: on the screen's
    // available area (clear of task bars), its frame whole on it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        SettleWindowSize(this);
        const int frameHeight = WindowFrameSize(this).height() - height();
        resize(width(), qMax(Px(4200), qMin(area.height() - Px(400), area.height() - frameHeight)));
        move(area.right() + 1 - WindowFrameSize(this).width(), area.top());
        KeepOnScreen(this);
    }
    BusMonitor& monitor = BusMonitor::Instance();
    monitor.SetWindowLoaded(true);
    monitor.Clear();
    gLogCommands = true;
    gLogResponses = true;
}

void frmViewer::Unload()
{
    hide();
    if (gViewer == this) gViewer = nullptr;
    BusMonitor::Instance().SetWindowLoaded(false);
    deleteLater();
}

void frmViewer::cmdClose_Click()
{
    mnuViewCommands->setChecked(false);
    mnuViewResponses->setChecked(false);
    gLogCommands = false;
    gLogResponses = false;
    Unload();
}

void frmViewer::mnuFileClose_Click() { Unload(); }

void frmViewer::closeEvent(QCloseEvent* event)
{
    // The close box only unloads the window; the switches stay as they are.
    event->ignore();
    Unload();
}

void frmViewer::mnuFileSave_Click(int mode)
{
    QString name = mLastTraceName;
    if (!SaveTraceDialog(name)) return;
    WriteTraceFile(name, mode);
    mLastTraceName = name;
}

void frmViewer::mnuEditCopy_Click()
{
    ShowPendingLines();
    QString text;
    for (int i = 0; i < lstCommands->count(); ++i)
        if (lstCommands->item(i)->isSelected()) text += lstCommands->item(i)->text() + QStringLiteral("\r\n");
    if (text.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void frmViewer::mnuEditClear_Click() { BusMonitor::Instance().Clear(); }

void frmViewer::mnuViewCommands_Click() { gLogCommands = mnuViewCommands->isChecked(); }
void frmViewer::mnuViewResponses_Click() { gLogResponses = mnuViewResponses->isChecked(); }

namespace Forms {

::frmViewer* frmViewer()
{
    if (!gViewer) {
        gViewer = new ::frmViewer();
        // From now on an adder that finds the window unloaded loads it again, hidden.
        BusMonitor::Instance().SetWindowLoader([] { Forms::frmViewer(); });
    }
    return gViewer;
}

bool frmViewerLoaded() { return gViewer != nullptr; }

void ShowBusMonitor()
{
    ::frmViewer* w = frmViewer();
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
}

} // namespace Forms
