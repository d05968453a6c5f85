#include "waveforms/frmWaveLibrary.h"

#include "core/globals.h"
#include "shell/help.h"
#include "shell/programfiles.h"
#include "core/scopedflag.h"
#include "link/startgate.h"
#include "platform/widgets/listkeys.h"
#include "platform/widgets/folderview.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "waveforms/formplacement.h"
#include "waveforms/library_logic.h"
#include "waveforms/state.h"
#include "waveforms/transfer.h"
#include "waveforms/waveformwindow.h"
#include "platform/events/windowlifetime.h"
#include "platform/system/programfonts.h"

#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTabBar>
#include <QTreeView>

using namespace wavewin;

namespace {

constexpr const char* kHint = "Left Mouse button zooms, right click for popup menu...";
constexpr int kWaveLibraryFrameWidth = 120, kWaveLibraryFrameHeight = 405;
QPointer<frmWaveLibrary> sWaveLibraryWindow;

// Forwards a thumbnail's focus to the caption.
class FocusWatcher : public QObject {
public:
    FocusWatcher(frmWaveLibrary* window, int slot) : QObject(window), mWindow(window), mSlot(slot) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn)
            mWindow->setWindowTitle(QStringLiteral("Disk Waveform Library - ") + FileTitle(mWindow->PagePaths[size_t(mSlot)]));
        return QObject::eventFilter(watched, e);
    }

private:
    frmWaveLibrary* mWindow;
    int mSlot;
};

} // namespace

frmWaveLibrary::frmWaveLibrary(QWidget* parent) : QMainWindow(parent)
{
    QWidget* client = SetUpWaveWindow(this, QStringLiteral("Disk Waveform Library"));

    fraPages = Place(new QWidget(client), 120, 120, 6695, 6375);
    tbsWaveforms = new QTabBar(fraPages);
    tbsWaveforms->setGeometry(0, 0, Px(6695), Px(330));
    tbsWaveforms->setExpanding(false);
    for (int i = 0; i < 12; ++i) {
        Pego1[size_t(i)] = new Graph(fraPages);
        Pego1[size_t(i)]->setHidden(true);
        Pego1[size_t(i)]->setFocusPolicy(Qt::StrongFocus);
        Pego1[size_t(i)]->installEventFilter(new FocusWatcher(this, i));
    }
    lblDriveLetter = Place(new QLabel(QStringLiteral("Drive:"), client), 6900, 120, 2070, 240);
    drvDriveLetter = Place(new QComboBox(client), 6900, 360, 2070, 315);
    lblDirectory = Place(new QLabel(QStringLiteral("Directory:"), client), 6900, 780, 2070, 240);
    drvDirectory = Place(new QTreeView(client), 6900, 1020, 2070, 2280);
    mModel = NewFolderTreeModel(this, QDir::AllDirs | QDir::NoDotAndDotDot);
    drvDirectory->setModel(mModel);
    for (int c = 1; c < mModel->columnCount(); ++c) drvDirectory->setColumnHidden(c, true);
    drvDirectory->header()->hide();

    cmdDownLoadGroup = Place(new QPushButton(QStringLiteral("Transfer\n&Group"), client), 6960, 3480, 1005, 555);
    cmdDownLoadGroup->setToolTip(QStringLiteral("Transfer all displayed waveforms to AC source"));
    cmdDownLoadAll = Place(new QPushButton(QStringLiteral("Xfr &All"), client), 6960, 4140, 1005, 375);
    cmdDownLoadAll->setToolTip(QStringLiteral("Transfer all waveforms from disk to AC source"));
    cmdDeleteAll = Place(new QPushButton(QStringLiteral("&Delete\nSource\nWaveforms"), client), 6960, 4620, 1005, 735);
    cmdDeleteAll->setToolTip(QStringLiteral("Deletes all waveforms from AC source memory"));
    cmdOK = Place(new QPushButton(QStringLiteral("Cl&ose"), client), 8040, 3480, 855, 375);
    cmdOK->setToolTip(QStringLiteral("Close window"));
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel"), client), 8040, 3960, 855, 375);
    cmdCancel->setToolTip(QStringLiteral("Close window"));
    cmdHelp = Place(new QPushButton(QStringLiteral("&Help"), client), 8040, 4440, 855, 375);
    statusBar()->showMessage(QString::fromLatin1(kHint));

    connect(cmdDownLoadGroup, &QPushButton::clicked, this, [this] { cmdDownLoadGroup_Click(); });
    connect(cmdDownLoadAll, &QPushButton::clicked, this, [this] { cmdDownLoadAll_Click(); });
    connect(cmdDeleteAll, &QPushButton::clicked, this, [this] { cmdDeleteAll_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(235); });
    // The tab strip, the drive list and the folder list answer the operator only.
    connect(tbsWaveforms, &QTabBar::tabBarClicked, this, [this](int index) {
        tbsWaveforms->setCurrentIndex(index);
        tbsWaveforms_Click();
    });
    connect(drvDriveLetter, &QComboBox::activated, this, [this](int index) {
        const QString root = drvDriveLetter->itemData(index).toString();
        if (!QDir(root).exists()) {
            MsgBox(QStringLiteral("Device unavailable"), vbInformation, gAppTitle);
            return;
        }
        drvDirectory->setRootIndex(mModel->setRootPath(root));
    });
    connect(drvDirectory, &QTreeView::activated, this, [this](const QModelIndex& index) { OpenFolder(mModel->filePath(index)); });
    connect(drvDirectory, &QTreeView::clicked, this, [this](const QModelIndex& index) { OpenFolder(mModel->filePath(index)); });

    resize(Px(9210 - kWaveLibraryFrameWidth), Px(7365 - kWaveLibraryFrameHeight));
    // The program's end stops a transfer after the waveform going down, and waits for that one.
    mRunRegistration = RunRegistration(this, RunKind::Capture, [this] { return mTransferring; }, [this] { TransferStopped = true; });
    mStartGate = new RunStartGate(this, [this](const QString& text) { Status(text); });

    // Load.
    LastPoint = 1023;
    PeakVoltage = ::PeakVoltage();
    for (int i = 0; i < 12; ++i)
        SetupThumbnailGraph(Pego1[size_t(i)], 1, LastPoint, QStringLiteral("Wave_") + QString::number(i), PeakVoltage);
    {
        const QSignalBlocker block(tbsWaveforms);
        while (tbsWaveforms->count() > 0) tbsWaveforms->removeTab(0);
        for (int k = 1; k <= kLibraryPages; ++k) tbsWaveforms->addTab(QStringLiteral("Group &") + QString::number(k));
        tbsWaveforms->setCurrentIndex(0);
    }
    // Linux has no drives: the mounted file systems stand in for them.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady()) drvDriveLetter->addItem(volume.rootPath(), volume.rootPath());
    QString folder = gWaveLibDir;
    if (folder.isEmpty() || !QDir(folder).exists()) folder = ProgramFolder();
    drvDirectory->setRootIndex(mModel->setRootPath(QStorageInfo(folder).rootPath()));
    ShowFolderInTree(drvDirectory, mModel, folder);
    OpenFolder(folder);
}

void frmWaveLibrary::Status(const QString& text)
{
    statusBar()->showMessage(text);
    statusBar()->repaint();
}

void frmWaveLibrary::OpenFolder(const QString& folder)
{
    mFolder = folder;
    gWaveLibDir = folder;
    ShowSelectedPage();
}

void frmWaveLibrary::ShowSelectedPage()
{
    tbsWaveforms->setEnabled(false);
    ShowLibraryPage(tbsWaveforms->currentIndex());
    tbsWaveforms->setEnabled(true);
}

void frmWaveLibrary::tbsWaveforms_Click() { ShowSelectedPage(); }

void frmWaveLibrary::SetupThumbnailGraph(Graph* graph, int subsets, int points, const QString& title, float peak)
{
    graph->reset();
    graph->setFontFamily(QStringLiteral("Arial"));
    graph->setTitle(title);
    graph->setSubTitle(QString());
    graph->setSubsets(subsets);
    graph->setPoints(points);
    graph->setSubsetPaletteColor(0, 10);
    graph->setBackColor(PaletteColor(0));
    graph->setForeColor(PaletteColor(15));
    SetWaveTimeAxes(graph, peak);
    // A thumbnail is small: small texts and thin margins leave the curve its room.
    QFont small(ProgramFontFamily(QStringLiteral("Arial")));
    small.setPointSizeF(7);
    graph->chart()->setFont(small);
    graph->chart()->setMargins(QMargins(2, 0, 2, 0));
}

void frmWaveLibrary::PlotThumbnail(Graph* graph, const QString& title)
{
    QList<float> volts;
    volts.reserve(LastPoint);
    for (int i = 0; i < LastPoint; ++i) volts << gArbWave[size_t(i)] * PeakVoltage;
    graph->setTitle(title);
    graph->setData(volts);
    graph->redraw();
}

void frmWaveLibrary::ShowLibraryPage(int page)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QStringList paths = LibraryPage(mFolder, page);
        for (int slot = int(paths.size()) - 1; slot >= 0; --slot) {
            const QString& path = paths[slot];
            PagePaths[size_t(slot)] = path;
            const QString error = ReadAbwFile(path, gArbWave);
            if (!error.isEmpty()) MsgBox(error, vbInformation, gAppTitle);
            const QString title = FileTitle(path);
            PlotThumbnail(Pego1[size_t(slot)], title);
            Pego1[size_t(slot)]->setToolTip(title);
            Pego1[size_t(slot)]->setHidden(false);
        }
        for (int slot = int(paths.size()); slot < kLibraryPageSlots; ++slot) {
            Pego1[size_t(slot)]->setHidden(true);
            PagePaths[size_t(slot)].clear();
        }
        setWindowTitle(QStringLiteral("Disk Waveform Library - ") + FileTitle(PagePaths[0]));
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmWaveLibrary::cmdDownLoadGroup_Click()
{
    if (mTransferring || !mStartGate->Admit()) return;
    const ScopedFlag transferring(mTransferring);
    TransferStopped = false;
    QStringList paths(PagePaths.begin(), PagePaths.end());
    TransferLibraryWaves(paths, TransferStopped, [this](const QString& text) { Status(text); });
}

void frmWaveLibrary::cmdDownLoadAll_Click()
{
    if (mTransferring || !mStartGate->Admit()) return;
    const ScopedFlag transferring(mTransferring);
    TransferStopped = false;
    const int pages = tbsWaveforms->count();
    for (int page = 0; page < pages; ++page) {
        tbsWaveforms->setEnabled(false);
        ShowLibraryPage(page);
        if (onPageShown) onPageShown(page);
        QStringList paths(PagePaths.begin(), PagePaths.end());
        TransferLibraryWaves(paths, TransferStopped, [this](const QString& text) { Status(text); });
        tbsWaveforms->setEnabled(true);
    }
    ShowSelectedPage();
}

void frmWaveLibrary::cmdDeleteAll_Click()
{
    if (mTransferring || !mStartGate->Admit()) return;
    DeleteAllSourceWaves([this](const QString& text) { Status(text); });
}

void frmWaveLibrary::cmdOK_Click()
{
    gDialogResult = 1;
    close();
}

void frmWaveLibrary::cmdCancel_Click()
{
    gDialogResult = 0;
    close();
}

void frmWaveLibrary::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (isMinimized() || !fraPages) return;
    ArrangeColumns();
    ArrangeRows();
}

void frmWaveLibrary::ArrangeColumns()
{
    const auto c = LibraryColumnsFor(Tw(centralWidget()->width()));
    if (!c) return;
    for (QWidget* w : {static_cast<QWidget*>(cmdOK), static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(cmdHelp)})
        w->move(Px(c->buttonsLeft), w->y());
    for (QWidget* w : {static_cast<QWidget*>(cmdDownLoadGroup), static_cast<QWidget*>(cmdDownLoadAll),
                       static_cast<QWidget*>(cmdDeleteAll)})
        w->move(Px(c->transferLeft), w->y());
    fraPages->resize(Px(c->tabsWidth), fraPages->height());
    tbsWaveforms->resize(Px(c->tabsWidth), tbsWaveforms->height());
    for (QWidget* w : {static_cast<QWidget*>(lblDriveLetter), static_cast<QWidget*>(drvDriveLetter),
                       static_cast<QWidget*>(lblDirectory), static_cast<QWidget*>(drvDirectory)})
        w->move(Px(c->listsLeft), w->y());
    for (int i = 0; i < 12; ++i) {
        Graph* g = Pego1[size_t(i)];
        g->setGeometry(Px(c->columnLeft[i % 3]), g->y(), Px(c->thumbWidth), g->height());
    }
}

void frmWaveLibrary::ArrangeRows()
{
    const auto r = LibraryRowsFor(Tw(centralWidget()->height() + statusBar()->height()));
    if (!r) return;
    fraPages->resize(fraPages->width(), Px(r->tabsHeight));
    for (int i = 0; i < 12; ++i) {
        Graph* g = Pego1[size_t(i)];
        g->setGeometry(g->x(), Px(r->rowTop[i / 3]), g->width(), Px(r->thumbHeight));
    }
}

void ShowWaveLibrary(QWidget* owner, const QWidget* placeOver)
{
    if (!sWaveLibraryWindow || WindowGoing(sWaveLibraryWindow)) {
        sWaveLibraryWindow = new frmWaveLibrary(owner);
        CenterOnOwner(sWaveLibraryWindow, placeOver ? placeOver : owner);
    }
    sWaveLibraryWindow->show();
    sWaveLibraryWindow->raise();
    sWaveLibraryWindow->activateWindow();
}

void frmWaveLibrary::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        if (IsWindowEscape(e)) cmdCancel_Click();
        return;
    }
    QMainWindow::keyPressEvent(e);
}
