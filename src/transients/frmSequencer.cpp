#include "transients/frmSequencer.h"

#include "core/scopedflag.h"

#include "core/globals.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "platform/system/platformerror.h"
#include "platform/events/clock.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

const QString kOpenFilter = QStringLiteral("Sequence Test Files (*.seq)|*.SEQ|All Files (*.*)|*.*");
const QString kSaveFilter = QStringLiteral("Sequence Test File (*.seq)|*.SEQ|All Files (*.*)|*.*");

QAction* MenuItem(QMenu* menu, const char* name, const char* text)
{
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QString ErrorText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

} // namespace

frmSequencer::frmSequencer(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmSequencer"));
    setWindowTitle(QStringLiteral("Stimulus / Response Test Sequencer"));
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    BuildMenus();
    Form_Load();
    // The program's end stops a pass as the close box does; the window stays until the program ends.
    // A box of a pass that has sent all it sends, once the program's end has asked the run to stop, holds
    // nothing: nothing follows it.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunning && !(mInBox && mPassSent && mStopQuietly); }, [this] {
        mnuTStop_Click();
        mStopQuietly = true;
    });
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatus(text); });
}

frmSequencer::~frmSequencer() = default;

void frmSequencer::Build()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);

    tbsPhase = new QTabBar(central);
    tbsPhase->setObjectName(QStringLiteral("tbsPhase"));
    tbsPhase->setExpanding(false);
    tbsPhase->setDrawBase(false);
    root->addWidget(tbsPhase);

    grdSequence = new Grid(central);
    grdSequence->setObjectName(QStringLiteral("grdSequence"));
    grdSequence->setMinimumHeight(300);
    grdSequence->installEventFilter(this);   // the columns share the grid's width as it resizes
    root->addWidget(grdSequence, 1);

    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom);

    fraUserData = new QGroupBox(QStringLiteral("User Data:"), central);
    fraUserData->setObjectName(QStringLiteral("fraUserData"));
    auto* user = new QGridLayout(fraUserData);
    lblTestedBy = new QLabel(QStringLiteral("Tested by:"), fraUserData);
    lblEUT = new QLabel(QStringLiteral("EUT:"), fraUserData);
    lblComment = new QLabel(QStringLiteral("Comment:"), fraUserData);
    txtTestedBy = new QLineEdit(QStringLiteral("Test department"), fraUserData);
    txtTestedBy->setObjectName(QStringLiteral("txtTestedBy"));
    txtTestedBy->setToolTip(QStringLiteral("Enter user or department info"));
    txtEUT = new QLineEdit(fraUserData);
    txtEUT->setObjectName(QStringLiteral("txtEUT"));
    txtEUT->setToolTip(QStringLiteral("Equipment Under Test model"));
    txtComment = new QLineEdit(fraUserData);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setToolTip(QStringLiteral("General information about test conditions"));
    QLabel* labels[3] = {lblTestedBy, lblEUT, lblComment};
    QLineEdit* boxes[3] = {txtTestedBy, txtEUT, txtComment};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setBuddy(boxes[i]);
        boxes[i]->setMinimumWidth(220);
        user->addWidget(labels[i], i, 0);
        user->addWidget(boxes[i], i, 1);
    }
    bottom->addWidget(fraUserData, 1);

    fraTestEnds = new QGroupBox(QStringLiteral("End of Test options:"), central);
    fraTestEnds->setObjectName(QStringLiteral("fraTestEnds"));
    auto* ends = new QVBoxLayout(fraTestEnds);
    fraTestOptions = new QGroupBox(QStringLiteral("Execution options:"), central);
    fraTestOptions->setObjectName(QStringLiteral("fraTestOptions"));
    auto* options = new QVBoxLayout(fraTestOptions);
    for (int i = 0; i < kSeqOptions; ++i) {
        QGroupBox* frame = i < 4 ? fraTestEnds : fraTestOptions;
        auto* box = new QCheckBox(QString::fromLatin1(kSeqOptionCaptions[size_t(i)]), frame);
        box->setObjectName(QStringLiteral("chkTestOption_%1").arg(i));
        box->setToolTip(QString::fromLatin1(kSeqOptionTips[size_t(i)]));
        (i < 4 ? ends : options)->addWidget(box);
        chkTestOption[size_t(i)] = box;
    }
    ends->addStretch();
    bottom->addWidget(fraTestEnds);

    auto* right = new QVBoxLayout;
    right->addWidget(fraTestOptions);
    auto* indicator = new QHBoxLayout;
    CreateOutputIndicator(central, imgOutput, lblOutput);
    imgOutput->hide();
    indicator->addStretch();
    indicator->addWidget(imgOutput);
    indicator->addWidget(lblOutput);
    right->addLayout(indicator);
    right->addStretch();
    bottom->addLayout(right);

    // StatusBar1: panel 1 takes the room the time and date leave, over further lines when its text needs them.
    setStatusBar(new WrappingStatusBar(this));
    StatusBar1[0] = new QLabel(this);
    StatusBar1[0]->setObjectName(QStringLiteral("StatusBar1_1"));
    StatusBar1[0]->setToolTip(QStringLiteral("Test Status"));
    StatusBar1[1] = new QLabel(this);
    StatusBar1[1]->setObjectName(QStringLiteral("StatusBar1_2"));
    StatusBar1[1]->setToolTip(QStringLiteral("System Time"));
    StatusBar1[2] = new QLabel(this);
    StatusBar1[2]->setObjectName(QStringLiteral("StatusBar1_3"));
    StatusBar1[2]->setToolTip(QStringLiteral("System Date"));
    StatusBar1[0]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusBar1[0]->setMinimumWidth(1);
    // A lost source is named with the way back.
    StatusBar1[0]->setWordWrap(true);
    statusBar()->addWidget(StatusBar1[0], 1);
    for (int i = 1; i < 3; ++i) {
        StatusBar1[size_t(i)]->setAlignment(Qt::AlignCenter);
        statusBar()->addPermanentWidget(StatusBar1[size_t(i)]);
    }
    mClock = new QTimer(this);
    auto tick = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        StatusBar1[1]->setText(QLocale().toString(now.time(), QLocale::ShortFormat));
        StatusBar1[2]->setText(QLocale().toString(now.date(), QLocale::ShortFormat));
    };
    connect(mClock, &QTimer::timeout, this, tick);
    tick();
    mClock->start(1000);

    // The operator's edits and right clicks (not the run's writes) mark the sequence changed.
    connect(grdSequence, &Grid::cellEdited, this, [this](int, int) { mChanged = true; });
    connect(grdSequence, &Grid::rightClicked, this, [this](int row, int col, const QPoint&, bool) {
        ClearCellOnRightClick(*grdSequence, row, col);
        mChanged = true;
    });
    // Only the operator's click on a tab runs the sequence.
    connect(tbsPhase, &QTabBar::tabBarClicked, this, [this](int index) { if (index >= 0) tbsPhase_Click(index); });
    resize(1000, 720);
}

void frmSequencer::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile = file->menuAction();
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFNew = MenuItem(file, "mnuFNew", "&New");
    mnuFOpen = MenuItem(file, "mnuFOpen", "&Open...");
    mnuFSave = MenuItem(file, "mnuFSave", "&Save");
    mnuFSAs = MenuItem(file, "mnuFSAs", "Save &As...");
    file->addSeparator();
    mnuFPrint = MenuItem(file, "mnuFPrint", "&Print");
    file->addSeparator();
    mnuFExit = MenuItem(file, "mnuFExit", "E&xit");

    QMenu* test = menuBar()->addMenu(QStringLiteral("&Test"));
    mnuTest = test->menuAction();
    mnuTest->setObjectName(QStringLiteral("mnuTest"));
    mnuTRun = MenuItem(test, "mnuTRun", "&Run");
    mnuTStop = MenuItem(test, "mnuTStop", "St&op");
    mnuTStop->setEnabled(false);
    test->addSeparator();
    QMenu* mode = test->addMenu(QStringLiteral("&Mode"));
    mnuTMode = mode->menuAction();
    mnuTMode->setObjectName(QStringLiteral("mnuTMode"));
    mnuTMNormal = MenuItem(mode, "mnuTMNormal", "&Normal");
    mnuTMSingle = MenuItem(mode, "mnuTMSingle", "&Single Step");
    mnuTMNormal->setCheckable(true);
    mnuTMSingle->setCheckable(true);
    mnuTMNormal->setChecked(true);
    mnuTClear = MenuItem(test, "mnuTClear", "&Clear Meas Data");
    mnuHelp = menuBar()->addAction(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));

    connect(mnuFNew, &QAction::triggered, this, &frmSequencer::mnuFNew_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmSequencer::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmSequencer::mnuFSave_Click);
    connect(mnuFSAs, &QAction::triggered, this, [this] { mnuFSAs_Click(); });
    connect(mnuFPrint, &QAction::triggered, this, &frmSequencer::mnuFPrint_Click);
    connect(mnuFExit, &QAction::triggered, this, &frmSequencer::mnuFExit_Click);
    connect(mnuTRun, &QAction::triggered, this, &frmSequencer::mnuTRun_Click);
    connect(mnuTStop, &QAction::triggered, this, &frmSequencer::mnuTStop_Click);
    connect(mnuTMNormal, &QAction::triggered, this, &frmSequencer::mnuTMNormal_Click);
    connect(mnuTMSingle, &QAction::triggered, this, &frmSequencer::mnuTMSingle_Click);
    connect(mnuTClear, &QAction::triggered, this, &frmSequencer::mnuTClear_Click);
    connect(mnuHelp, &QAction::triggered, this, [] { ShowHelp(118); });
}

void frmSequencer::Form_Load()
{
    try {
        SetStatus(QString::fromLatin1(kSeqReady));
        while (tbsPhase->count() > 0) tbsPhase->removeTab(0);
        auto addTab = [this](const char* text, const char* key) {
            const int i = tbsPhase->addTab(QString::fromLatin1(text));
            tbsPhase->setTabData(i, QString::fromLatin1(key));
        };
        addTab("Phase &A", "tab_pha");
        if (!IsSplitPhase(gModelIndex)) addTab("Phase &B", "tab_phb");
        addTab("Phase &C", "tab_phc");
        tbsPhase->setCurrentIndex(0);
        SetupSequencerGrid(*grdSequence, SeqGridContextFromProgramState());
        ResetSequenceGrid(*grdSequence);
        mChanged = false;
    } catch (const std::exception& e) {
        MsgBox(ErrorText(e), vbCritical, gAppTitle);
    }
}

void frmSequencer::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void frmSequencer::Form_Activate()
{
    tbsPhase->setHidden(gPhaseMode != PhaseThree);
    ShowFrequencyColumn();
    UpdateOutputIndicator(this);
}

void frmSequencer::ShowFrequencyColumn()
{
    grdSequence->setColHidden(SeqFreq, gOutputMode == ModeDc);
    ShareSequencerColumns(*grdSequence);
}

bool frmSequencer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdSequence && event->type() == QEvent::Resize) ShareSequencerColumns(*grdSequence);
    return QMainWindow::eventFilter(watched, event);
}

void frmSequencer::SetStatus(const QString& text) { StatusBar1[0]->setText(text); }

QString frmSequencer::StatusText() const { return StatusBar1[0]->text(); }

int frmSequencer::SelectedPhase() const
{
    const QString key = tbsPhase->tabData(tbsPhase->currentIndex()).toString();
    if (key == QLatin1String("tab_phb")) return 1;
    if (key == QLatin1String("tab_phc")) return 2;
    return 0;
}

SeqUserData frmSequencer::UserData() const { return {txtTestedBy->text(), txtEUT->text(), txtComment->text()}; }

void frmSequencer::SetUserData(const SeqUserData& data)
{
    txtTestedBy->setText(data.testedBy);
    txtEUT->setText(data.eut);
    txtComment->setText(data.comment);
}

// ---- Files -----------------------------------------------------------------------------------------------

QString frmSequencer::AskSequencePath(bool save)
{
    FileDialogRequest req;
    req.kind = save ? FileDialogKind::Save : FileDialogKind::Open;
    req.title = save ? QStringLiteral("Save Sequence Test File...") : QStringLiteral("Open Sequence Test File...");
    req.filter = save ? kSaveFilter : kOpenFilter;
    req.overwritePrompt = false;   // the window asks itself
    if (mDialogPath.isEmpty()) {
        req.initialDir = QDir(ProgramFolder()).filePath(QStringLiteral("SEQ_Test"));
    } else {
        const QFileInfo last(mDialogPath);
        req.initialDir = last.path();
        req.defaultName = last.fileName();
    }
    const std::optional<QString> chosen = ShowFileDialog(req);
    if (!chosen || chosen->isEmpty()) return {};
    mDialogPath = *chosen;
    return SequenceFileName(*chosen);
}

bool frmSequencer::ReadUserDataFrom(const QString& path)
{
    SeqUserData data = UserData();
    QString error;
    const bool ok = ReadUserData(path, data, &error);
    SetUserData(data);
    if (!ok) MsgBox(error, vbCritical, gAppTitle);
    return ok;
}

bool frmSequencer::WriteUserDataTo(const QString& path)
{
    QString error;
    if (WriteUserData(path, UserData(), &error)) return true;
    MsgBox(error, vbCritical, gAppTitle);
    return false;
}

void frmSequencer::mnuFNew_Click()
{
    const int answer = MsgBox(QStringLiteral("This operation will erase all entries from the data entry grid.\r\n"
                                             "Are you sure you want to continue ?"),
                              vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
    if (answer != vbYes) return;
    SetupSequencerGrid(*grdSequence, SeqGridContextFromProgramState());
    ResetSequenceGrid(*grdSequence);
    mSequenceFile.clear();
}

void frmSequencer::mnuFOpen_Click()
{
    const QString path = AskSequencePath(false);
    if (path.isEmpty()) return;
    QString error;
    // A file the grid cannot take changes nothing: neither the grid, nor the user data, nor the file.
    if (!grdSequence->loadFile(path, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return;
    }
    ReadUserDataFrom(CompanionIniPath(path));
    mChanged = false;
    mSequenceFile = path;
    ShowFrequencyColumn();
}

void frmSequencer::mnuFSave_Click()
{
    if (mSequenceFile.isEmpty()) {
        mnuFSAs_Click();
        return;
    }
    QString error;
    const bool saved = grdSequence->saveFile(mSequenceFile, false, &error);
    const bool userSaved = WriteUserDataTo(CompanionIniPath(mSequenceFile));
    if (!saved) {
        MsgBox(error, vbCritical, gAppTitle);
        return;
    }
    if (userSaved) mChanged = false;
}

bool frmSequencer::mnuFSAs_Click()
{
    const QString path = AskSequencePath(true);
    if (path.isEmpty()) return false;
    if (QFileInfo::exists(path)
        && MsgBox(QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return false;
    QString error;
    const bool saved = grdSequence->saveFile(path, false, &error);
    WriteUserDataTo(CompanionIniPath(path));
    if (!saved) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    mSequenceFile = path;
    mChanged = false;
    return true;
}

// ---- Menus -----------------------------------------------------------------------------------------------

void frmSequencer::mnuFPrint_Click()
{
    try {
        PrintSequenceReport(gOutputMode, SelectedPhase());
    } catch (const std::exception& e) {
        if (IsDialogRefused(e)) return;   // the operator was told why it did not open
        MsgBox(ErrorText(e), vbCritical, gAppTitle);
        SetStatus(ErrorText(e));
    }
}

void frmSequencer::mnuFExit_Click()
{
    gDialogResult = 1;
    close();
}

void frmSequencer::mnuTMNormal_Click()
{
    mnuTMNormal->setChecked(true);
    mnuTMSingle->setChecked(false);
}

void frmSequencer::mnuTMSingle_Click()
{
    mnuTMSingle->setChecked(true);
    mnuTMNormal->setChecked(false);
}

void frmSequencer::mnuTClear_Click() { ClearMeasurementData(*grdSequence); }

void frmSequencer::mnuTStop_Click()
{
    mnuTStop->setEnabled(false);
    mnuTRun->setEnabled(true);
}

void frmSequencer::tbsPhase_Click(int index)
{
    if (mRunning || !tbsPhase->isEnabled()) return;
    tbsPhase->setCurrentIndex(index);
    RunSequence();
}

// ---- The run and the report ------------------------------------------------------------------------------

void frmSequencer::PrintSequenceReport(int outputMode, int phase)
{
    SeqReportInfo info;
    info.appTitle = gAppTitle;
    info.modelName = mRunSource.Reported().modelName;
    info.serialNumber = mRunSource.GridReportSerial();
    info.outputMode = outputMode;
    info.threePhase = gPhaseMode == PhaseThree;
    info.phase = phase;
    info.user = UserData();
    for (int i = 0; i < kSeqOptions; ++i) info.options[size_t(i)] = chkTestOption[size_t(i)]->isChecked();
    grdSequence->print(SequenceReportOptions(info, QDateTime::currentDateTime()));
}

SeqServices frmSequencer::Services()
{
    SeqServices s = DefaultSeqServices();
    s.msgBox = [this](const QString& prompt, int style) {
        const ScopedFlag inBox(mInBox);
        return MsgBox(prompt, style, gAppTitle);
    };
    s.passSent = [this] { mPassSent = true; };
    s.option = [this](int i) { return i >= 0 && i < kSeqOptions && chkTestOption[size_t(i)]->isChecked(); };
    s.singleStep = [this] { return mnuTMSingle->isChecked(); };
    s.stopRequested = [this] { return !mnuTStop->isEnabled(); };
    s.closing = [this] { return mCloseRequested || mStopQuietly; };
    s.setStatus = [this](const QString& text) { SetStatus(text); };
    s.outputChanged = [this] { UpdateOutputIndicator(this); };
    s.busy = [this](bool on) {
        if (on) setCursor(Qt::WaitCursor);
        else unsetCursor();
    };
    s.currentFile = [this] { return mSequenceFile; };
    s.saveResult = [this](const QString& path, QString* error) { return grdSequence->saveFile(path, false, error); };
    s.printReport = [this](int mode, int p) { PrintSequenceReport(mode, p); };
    return s;
}

void frmSequencer::SetRunning(bool running)
{
    mRunning = running;
    tbsPhase->setEnabled(!running);
    mnuTRun->setEnabled(!running);
    mnuTStop->setEnabled(running);
}

void frmSequencer::RunSequence()
{
    if (mRunning || !mStartGate->Admit()) return;
    // A stimulus the grid would read as 0 refuses the run once, before anything is sent (a looping run
    // would refuse every pass).
    if (const std::optional<SeqCellProblem> problem = SeqStimulusCellProblem(*grdSequence)) {
        MsgBox(problem->message, vbInformation, gAppTitle);
        SetStatus(SeqSettingErrorText(problem->step));
        return;
    }
    const int p = SelectedPhase();
    ClearMeasurementData(*grdSequence);
    mRunSource.TakeAtRunStart();
    SetRunning(true);
    const SeqServices services = Services();
    mStopQuietly = false;
    bool lost = false;
    do {
        mPassSent = false;
        // A source the pass lost is not asked again by a next pass of the loop: the run ends with it.
        lost = RunSequenceStep(*grdSequence, p, gOutputMode, services).lost;
        DoEvents();
    } while (chkTestOption[SeqOptLoop]->isChecked() && mnuTStop->isEnabled() && !mCloseRequested && !mStopQuietly && !lost);
    SetRunning(false);
    // A close asked for during the run goes on now that the pass has ended.
    if (mCloseRequested) QTimer::singleShot(0, this, &QWidget::close);
}

void frmSequencer::closeEvent(QCloseEvent* event)
{
    mnuTRun->setEnabled(true);
    mnuTStop->setEnabled(false);
    if (mRunning) {
        // The pass ends at its next step; the window closes after it.
        mCloseRequested = true;
        event->ignore();
        return;
    }
    if (mChanged
        && MsgBox(QStringLiteral("You made changes to the test parameters.\r\nWould you like to save these changes?"),
                  vbYesNo | vbQuestion, gAppTitle) == vbYes)
        mnuFSAs_Click();
    mClock->stop();
    event->accept();
}
