#include "transients/frmMacro.h"

#include "core/globals.h"
#include "shell/help.h"
#include "platform/system/platformerror.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printerreport.h"
#include "platform/system/texteditor.h"
#include "platform/documents/twips.h"
#include "platform/events/windowlifetime.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

namespace {

int Px(double twips) { return ScreenTwipsToPixels(twips); }
const QString kFilter = QStringLiteral("Command Macro Files (*.txt)|*.TXT|All Files (*.*)|*.*");
QPointer<frmMacro> sWindow;

} // namespace

frmMacro::frmMacro(QWidget* owner) : QMainWindow(owner, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Command Macro Control"));
    auto* c = new QWidget(this);
    setCentralWidget(c);
    auto place = [](QWidget* w, int l, int t, int wd, int h) { w->setGeometry(Px(l), Px(t), Px(wd), Px(h)); };
    auto button = [&](const QString& text, const QString& tip, int l, int t, int wd, int h) {
        auto* b = new QPushButton(text, c);
        b->setToolTip(tip);
        place(b, l, t, wd, h);
        return b;
    };
    cmdRun = button(QStringLiteral("&Run"), QStringLiteral("Run command macro from selected entry"), 240, 240, 1212, 372);
    cmdStep = button(QStringLiteral("S&tep"), QStringLiteral("Single step through command macro"), 1680, 240, 1212, 372);
    cmdAbort = button(QStringLiteral("&Abort"), QStringLiteral("Abort execution"), 3120, 240, 1212, 372);
    cmdAbort->setEnabled(false);
    chkLoop = new QCheckBox(QStringLiteral("Loop until Abort"), c);
    chkLoop->setToolTip(QStringLiteral("Run in loop mode"));
    place(chkLoop, 4560, 60, 2300, 300);
    chkErrorCheck = new QCheckBox(QStringLiteral("Error Check"), c);
    chkErrorCheck->setToolTip(QStringLiteral("Check for errors after each command"));
    place(chkErrorCheck, 4560, 390, 2300, 300);
    auto* lblResp = new QLabel(QStringLiteral("Response:"), c);
    place(lblResp, 240, 720, 1035, 300);
    lblRespData = new QLabel(c);
    lblRespData->setFrameShape(QFrame::Box);
    lblRespData->setWordWrap(true);
    lblRespData->setAutoFillBackground(true);
    lblRespData->setBackgroundRole(QPalette::Base);
    place(lblRespData, 1320, 720, 5535, 300);
    auto* cmdEdit = button(QStringLiteral("Copy entry -->"), QStringLiteral("Copy entry to edit box"), 1890, 1080, 1410, 330);
    txtEditLine = new QLineEdit(c);
    place(txtEditLine, 3330, 1080, 3525, 330);
    txtEditLine->installEventFilter(this);
    auto* lblMacroList = new QLabel(QStringLiteral("Active Macro List:"), c);
    place(lblMacroList, 240, 1110, 1620, 300);
    auto* cmdMoveUp = new QToolButton(c);
    cmdMoveUp->setArrowType(Qt::UpArrow);
    cmdMoveUp->setToolTip(QStringLiteral("Move entry up in list"));
    place(cmdMoveUp, 0, 1440, 225, 975);
    auto* cmdMoveDown = new QToolButton(c);
    cmdMoveDown->setArrowType(Qt::DownArrow);
    cmdMoveDown->setToolTip(QStringLiteral("Move entry down in list"));
    place(cmdMoveDown, 0, 2520, 225, 975);
    lstMacro = new QListWidget(c);
    place(lstMacro, 240, 1440, 6615, 2790);
    // The status panel: a lost source is named with the way back, over further lines.
    setStatusBar(new WrappingStatusBar(this));
    mStatus = new QLabel(this);
    mStatus->setToolTip(QStringLiteral("Macro Status"));   // what an empty panel is announced by
    mStatus->setWordWrap(true);
    statusBar()->addWidget(mStatus, 1);

    connect(cmdRun, &QPushButton::clicked, this, &frmMacro::cmdRun_Click);
    connect(cmdStep, &QPushButton::clicked, this, &frmMacro::cmdStep_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmMacro::cmdAbort_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmMacro::cmdEdit_Click);
    connect(cmdMoveUp, &QToolButton::clicked, this, &frmMacro::cmdMoveUp_Click);
    connect(cmdMoveDown, &QToolButton::clicked, this, &frmMacro::cmdMoveDown_Click);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"), QKeySequence(QStringLiteral("Ctrl+N")), this, &frmMacro::mnuFNew_Click);
    file->addAction(QStringLiteral("&Open..."), QKeySequence(QStringLiteral("Ctrl+O")), this, &frmMacro::mnuFOpen_Click);
    file->addAction(QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S")), this, [this] { mnuFSave_Click(); });
    file->addAction(QStringLiteral("Save &As..."), this, [this] { mnuFSAs_Click(); });
    file->addSeparator();
    mnuFPrint = file->addAction(QStringLiteral("&Print"), QKeySequence(QStringLiteral("Ctrl+P")), this, &frmMacro::mnuFPrint_Click);
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")), this, &frmMacro::mnuECopy_Click);
    edit->addAction(QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")), this, &frmMacro::mnuEPaste_Click);
    edit->addSeparator();
    edit->addAction(QStringLiteral("Using &Notepad..."), this, &frmMacro::mnuENotepad_Click);
    edit->addSeparator();
    edit->addAction(QStringLiteral("&Insert"), this, &frmMacro::mnuEInsert_Click);
    edit->addAction(QStringLiteral("&Delete"), this, &frmMacro::mnuEDelete_Click);
    menuBar()->addAction(QStringLiteral("&Help"), this, [] { ShowHelp(176); });

    // The client area holds its placed controls whole (the arrow buttons, the list's least height): a status
    // text over further lines makes the window higher, never the controls cut.
    c->setMinimumHeight(Px(2520 + 975 + 60));
    c->installEventFilter(this);
    resize(Px(7080), Px(4755) - Px(600) + menuBar()->sizeHint().height());
    // The program's end stops a run after its current line, as the close box does; the window stays.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunning; }, [this] { mState.abort = true; });
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatus(text); });
}

MacroServices frmMacro::Services()
{
    MacroServices s = DefaultMacroServices();
    s.count = [this] { return lstMacro->count(); };
    s.entry = [this](int i) { return lstMacro->item(i)->text(); };
    s.selected = [this] { return lstMacro->currentRow(); };
    s.select = [this](int i) {
        if (i < 0 || i >= lstMacro->count()) lstMacro->setCurrentRow(-1);
        else lstMacro->setCurrentRow(i);
    };
    s.errorCheck = [this] { return chkErrorCheck->isChecked(); };
    s.loop = [this] { return chkLoop->isChecked(); };
    s.setResponse = [this](const QString& t) { lblRespData->setText(t); };
    s.setStatus = [this](const QString& t) { SetStatus(t); };
    return s;
}

void frmMacro::SetStatus(const QString& text) { mStatus->setText(text); mStatus->repaint(); }

QStringList frmMacro::Entries() const
{
    QStringList out;
    for (int i = 0; i < lstMacro->count(); ++i) out << lstMacro->item(i)->text();
    return out;
}

void frmMacro::SetEntries(const QStringList& entries)
{
    lstMacro->clear();
    lstMacro->addItems(entries);
    lstMacro->setCurrentRow(-1);
}

void frmMacro::RunGuarded(const std::function<void()>& body, QWidget* focusAfter)
{
    cmdRun->setEnabled(false);
    cmdStep->setEnabled(false);
    mState.abort = false;
    cmdAbort->setEnabled(true);
    cmdAbort->setFocus();
    mRunning = true;
    body();
    mRunning = false;
    cmdAbort->setEnabled(false);
    cmdRun->setEnabled(true);
    cmdStep->setEnabled(true);
    focusAfter->setFocus();
    if (mCloseWhenDone) close();
}

void frmMacro::cmdRun_Click()
{
    if (mRunning || !mStartGate->Admit()) return;
    RunGuarded([this] { RunMacro(mState, Services()); }, lstMacro);
}

void frmMacro::cmdStep_Click()
{
    if (mRunning || lstMacro->count() == 0 || !mStartGate->Admit()) return;
    RunGuarded([this] { StepMacro(mState, Services()); }, cmdStep);
}

void frmMacro::cmdEdit_Click()
{
    QListWidgetItem* item = lstMacro->currentItem();
    if (!item) return;
    txtEditLine->setText(item->text());
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(item->text());
}

void frmMacro::cmdMoveUp_Click()
{
    const int row = lstMacro->currentRow();
    if (row <= 0) return;
    lstMacro->insertItem(row - 1, lstMacro->takeItem(row));
    lstMacro->setCurrentRow(row - 1);
    mChanged = true;
}

void frmMacro::cmdMoveDown_Click()
{
    const int row = lstMacro->currentRow();
    if (row < 0 || row >= lstMacro->count() - 1) return;
    lstMacro->insertItem(row + 1, lstMacro->takeItem(row));
    lstMacro->setCurrentRow(row + 1);
    mChanged = true;
}

void frmMacro::txtEditLine_Enter()
{
    if (lstMacro->count() > 0 && lstMacro->currentItem()) lstMacro->currentItem()->setText(txtEditLine->text());
    mChanged = true;
}

bool frmMacro::eventFilter(QObject* watched, QEvent* event)
{
    // The client area also changes with the status bar's height (a status text over further lines).
    if (watched == centralWidget() && event->type() == QEvent::Resize) FitControls();
    if (watched == txtEditLine && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            txtEditLine_Enter();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMacro::mnuECopy_Click()
{
    QListWidgetItem* item = lstMacro->currentItem();
    if (!item) return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(item->text());
}

void frmMacro::mnuEPaste_Click()
{
    QListWidgetItem* item = lstMacro->currentItem();
    const QString text = QApplication::clipboard()->text();
    if (!item || text.isEmpty()) return;
    item->setText(text);
    mChanged = true;
}

void frmMacro::mnuEInsert_Click()
{
    const int row = std::max(0, lstMacro->currentRow());
    lstMacro->insertItem(row, QStringLiteral("new entry"));
    lstMacro->setCurrentRow(row);
    mChanged = true;
}

void frmMacro::mnuEDelete_Click()
{
    const int row = lstMacro->currentRow();
    if (row < 0) return;
    delete lstMacro->takeItem(row);
    lstMacro->setCurrentRow(lstMacro->count() == 0 ? -1 : std::min(row, lstMacro->count() - 1));
    mChanged = true;
}

void frmMacro::mnuENotepad_Click()
{
    // A macro file may carry any name: it goes to a text editor, never to the desktop's opener.
    QString error;
    if (!mFileName.isEmpty() && !OpenInTextEditor(mFileName, &error)) {
        SetStatus(error);
        return;
    }
    SetStatus(QStringLiteral("Macro file open for editing. Use File, Open to reload after editing."));
}

void frmMacro::mnuFNew_Click()
{
    if (MsgBox(QStringLiteral("This action will delete all entries.\nAre you sure you want to proceed?"),
               vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return;
    lstMacro->clear();
    mFileName.clear();
}

bool frmMacro::AskFileName(bool save, QString& path)
{
    FileDialogRequest r;
    r.kind = save ? FileDialogKind::Save : FileDialogKind::Open;
    r.title = save ? QStringLiteral("Save Command Macro File As...") : QStringLiteral("Open Command Macro File...");
    r.filter = kFilter;
    r.overwritePrompt = false;
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen || chosen->isEmpty()) return false;
    path = MacroFileName(*chosen);
    return true;
}

void frmMacro::mnuFOpen_Click()
{
    QString path;
    if (!AskFileName(false, path)) return;
    if (LoadMacroFile(path)) mFileName = path;
}

bool frmMacro::LoadMacroFile(const QString& path)
{
    QStringList entries;
    QString error;
    if (!ReadMacroFile(path, entries, error)) {
        MsgBox(error, vbInformation, gAppTitle);
        return false;
    }
    SetEntries(entries);
    SetStatus(QStringLiteral("Macro = ") + path);
    if (lstMacro->count() > 0) lstMacro->setCurrentRow(0);
    mChanged = false;
    return true;
}

bool frmMacro::SaveMacroFile(const QString& path)
{
    QString error;
    mWriteFailed = !WriteMacroFile(path, Entries(), error);
    if (mWriteFailed) MsgBox(error, vbInformation, gAppTitle);
    return !mWriteFailed;
}

bool frmMacro::mnuFSave_Click()
{
    if (mFileName.isEmpty()) return mnuFSAs_Click();
    if (!SaveMacroFile(mFileName)) return false;
    mChanged = false;
    return true;
}

bool frmMacro::mnuFSAs_Click()
{
    QString path;
    if (!AskFileName(true, path)) return false;
    if (QFileInfo::exists(path) &&
        MsgBox(QStringLiteral("File specified already exists.\nDo you want to overwrite this file?"),
               vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return false;
    if (!SaveMacroFile(path)) return false;
    mFileName = path;
    mChanged = false;
    return true;
}

void frmMacro::mnuFPrint_Click()
{
    if (lstMacro->count() == 0) {
        MsgBox(QStringLiteral("Noting to print."), vbExclamation, gAppTitle);
        return;
    }
    mnuFPrint->setEnabled(false);
    SetStatus(QStringLiteral("Printing macro data, please wait..."));
    try {
        PrinterReport report(QStringLiteral("Command Macro Listing"));
        PrintMacroListing(report, Entries(), QDateTime::currentDateTime());
    } catch (const std::exception& e) {
        if (!IsDialogRefused(e)) MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    } catch (...) {
        MsgBox(QStringLiteral("Printer error"), vbInformation, gAppTitle);
    }
    SetStatus(QStringLiteral("Print completed."));
    mnuFPrint->setEnabled(true);
}

void frmMacro::closeEvent(QCloseEvent* event)
{
    if (mRunning) {
        // The run stops after its current line; the window goes when it has returned.
        mState.abort = true;
        mCloseWhenDone = true;
        event->ignore();
        return;
    }
    if (mChanged &&
        MsgBox(QStringLiteral("Changes were made to command macro.\nDo you wish to save these changes?"),
               vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) == vbYes) {
        mWriteFailed = false;
        const bool saved = mFileName.isEmpty() ? mnuFSAs_Click() : mnuFSave_Click();
        if (!saved && mWriteFailed) {
            // a failed write keeps the window and its list
            mCloseWhenDone = false;
            event->ignore();
            return;
        }
    }
    event->accept();
}

void frmMacro::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FitControls();
}

void frmMacro::FitControls()
{
    const int cw = centralWidget()->width();
    const int ch = centralWidget()->height();
    const int listW = std::max(Px(500), cw - Px(480));
    const int listH = std::max(Px(800), ch - lstMacro->y() - Px(60));
    lstMacro->resize(listW, listH);
    const int d = cw - lblRespData->x() - Px(228);
    if (d > Px(2000)) {
        lblRespData->resize(d, lblRespData->height());
        txtEditLine->resize(d - Px(2010), txtEditLine->height());
    } else {
        lblRespData->resize(Px(5535), lblRespData->height());
        txtEditLine->resize(Px(3525), txtEditLine->height());
    }
}

void ShowMacro(QWidget* owner)
{
    if (!sWindow || WindowGoing(sWindow)) {
        sWindow = new frmMacro(owner);
        CenterOnOwner(sWindow, owner);
    }
    sWindow->show();
    sWindow->raise();
    sWindow->activateWindow();
}
