/*
 * Builds the window that the sequence tests share and carries its commands, runs and closing. A
 * derived window calls the builders, then ConnectFrame and StartClock; menu and button clicks
 * reach its own handlers through virtual calls. A start goes through mStartGate to RunAll, and a
 * stop is requested by disabling mnuRAbort, whose enabled state mRun reads. A close during a run
 * is only noted in mRun, and EndRun carries it out once the run has unwound. Printing fills the
 * caller's record from the window's boxes and passes it with the grid to the report dispatch.
 */
#include "compliance/services/testframe.h"

#include "compliance/services/report_dispatch.h"
#include "compliance/services/testwindow_parts.h"
#include "io/lostlink.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "shell/stringtable.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/widgets/contrast.h"
#include "platform/widgets/grid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// The stop test given to mRun dereferences mnuRAbort, which is null until the menus are built, so
// nothing may ask mRun about a stop before BuildFrame has run.
TestWindowFrame::TestWindowFrame(QWidget* owner, Qt::WindowFlags flags)
    : QDialog(owner), mRun([this] { return !mnuRAbort->isEnabled(); })
{
    setWindowFlags(flags);
    // The program's end stops a run as the close box does (the window's Stop, the run ending as on a
    // close), and the window stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRun.Running(); }, [this] {
        mRun.EndWithProgram();
        mnuRAbort_Click();
    });
    // The gate writes its messages through SetStatus, which needs the first status panel: a start
    // is possible only after BuildFrame.
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatus(text); });
}

TestWindowFrame::~TestWindowFrame()
{
    // The timer is a child object, deleted by the base destructor after this class's members are
    // gone; stopping it here keeps a late tick from reaching them. It is null when BuildFrame
    // never ran.
    if (mClock) mClock->stop();
}

// ---- Building.

QHBoxLayout* TestWindowFrame::BuildFrame(bool shortcuts)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 0, 6, 0);
    root->setMenuBar(BuildTestMenus(*this, shortcuts));
    // Comes after BuildTestMenus because it needs mnuFile and mnuFPrint. The lambda asks mRun anew
    // each time it is called, so the entry follows the run's present state.
    mnuFReportSetup = AddReportSetupEntry(this, mnuFile, mnuFPrint, [this] { return mRun.Running(); });
    auto* body = new QHBoxLayout;
    root->addLayout(body);
    // The tab strip is created here but put into no layout: the caller has to place it in the body
    // row that is returned.
    TabStrip1 = new QTabWidget(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    root->addWidget(BuildStatusPanels(*this));
    mClock = new QTimer(this);
    connect(mClock, &QTimer::timeout, this, &TestWindowFrame::UpdateClockPanels);
    return body;
}

void TestWindowFrame::BuildSequencePage(QWidget* page)
{
    auto* lv = new QVBoxLayout(page);
    grdSequence = new Grid(page);
    grdSequence->setObjectName(QStringLiteral("grdSequence"));
    // AlignCenter and TextWordWrap belong to two different Qt enums, so they are joined as
    // integers; the header passes the wrap flag on when it draws its captions.
    grdSequence->horizontalHeader()->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    grdSequence->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    // Room for two caption lines and 8 pixels of margin: a line spacing of 16 gives a minimum
    // height of 40.
    grdSequence->horizontalHeader()->setMinimumHeight(2 * grdSequence->fontMetrics().lineSpacing() + 8);
    lv->addWidget(grdSequence);
}

void TestWindowFrame::BuildObservationPage(QWidget* page)
{
    auto* ov = new QVBoxLayout(page);
    txtObservation = new QTextEdit(page);
    txtObservation->setObjectName(QStringLiteral("txtObservation"));
    txtObservation->setAcceptRichText(false);
    // PrintTestReport copies the whole box into the record, so this heading goes into the record
    // too, even when the operator types nothing below it.
    txtObservation->setPlainText(QStringLiteral("Observations:"));
    ov->addWidget(txtObservation);
}

QPushButton* TestWindowFrame::RunButton(const QString& text, const char* name)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter in a text
    // box would then press it.
    b->setAutoDefault(false);
    return b;
}

QGridLayout* TestWindowFrame::StartStopPrintButtons(const QString& start, const QString& stop)
{
    // The layout has no parent yet; it gets its owner when EndSideColumn adds it to the column.
    auto* buttons = new QGridLayout;
    cmdStart = RunButton(start, "cmdStart");
    cmdAbort = RunButton(stop, "cmdAbort");
    cmdPrint = RunButton(QStringLiteral("Print Report"), "cmdPrint");
    buttons->addWidget(cmdStart, 0, 0);
    buttons->addWidget(cmdAbort, 0, 1);
    buttons->addWidget(cmdPrint, 1, 0, 1, 2);
    return buttons;
}

QLabel* TestWindowFrame::DemoModeLabel()
{
    auto* label = new QLabel(QStringLiteral("DEMO MODE ONLY !!!"), this);
    label->setObjectName(QStringLiteral("lblDemoMode"));
    label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QVBoxLayout* TestWindowFrame::BuildSideColumn()
{
    auto* right = new QVBoxLayout;
    right->addWidget(BuildUserDataFrame(*this));
    right->addLayout(BuildOutputIndicator(*this));
    return right;
}

void TestWindowFrame::EndSideColumn(QVBoxLayout* column, QLayout* buttons, bool bold)
{
    column->addLayout(buttons);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setAlignment(Qt::AlignCenter);
    lblResult->setFrameShape(QFrame::Panel);
    lblResult->setFrameShadow(QFrame::Sunken);
    lblResult->setMinimumHeight(28);
    if (bold) {
        QFont big = lblResult->font();
        big.setBold(true);
        lblResult->setFont(big);
    }
    column->addWidget(lblResult);
    // The stretch goes in last, so spare height collects below the result label and the controls
    // stay together at the top.
    column->addStretch();
}

void ShowColouredResult(QLabel* label, const QString& text, const QColor& background)
{
    label->setText(text);
    label->setStyleSheet(text.isEmpty() ? QString() : ColouredLabelStyle(background));
}

// Call it once, after the menus and the three run buttons exist: a null sender is not connected,
// and a second call would run each handler twice per click. The lambdas make virtual calls at
// click time, so the derived window's overrides are reached.
void TestWindowFrame::ConnectFrame()
{
    connect(mnuFNew, &QAction::triggered, this, [this] { mnuFNew_Click(); });
    connect(mnuFOpen, &QAction::triggered, this, [this] { mnuFOpen_Click(); });
    connect(mnuFSave, &QAction::triggered, this, [this] { mnuFSave_Click(); });
    connect(mnuFSAs, &QAction::triggered, this, [this] { mnuFSAs_Click(); });
    connect(mnuFPrint, &QAction::triggered, this, [this] { mnuFPrint_Click(); });
    connect(mnuFExit, &QAction::triggered, this, [this] { mnuFExit_Click(); });
    connect(mnuEInsert, &QAction::triggered, this, [this] { mnuEInsert_Click(); });
    connect(mnuEDelete, &QAction::triggered, this, [this] { mnuEDelete_Click(); });
    connect(mnuHelp, &QAction::triggered, this, [this] { mnuHelp_Click(); });
    connect(mnuRAll, &QAction::triggered, this, [this] { mnuRAll_Click(); });
    connect(mnuRAbort, &QAction::triggered, this, [this] { mnuRAbort_Click(); });
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
}

void TestWindowFrame::StartClock()
{
    // The first tick comes a second after the start, so the panels are filled once by hand.
    UpdateClockPanels();
    mClock->start(1000);
}

// ---- Status and run state.

void TestWindowFrame::SetStatus(const QString& text)
{
    // A modal window keeps the main menu out of reach: the way back to a lost source closes it first.
    const QString shown = isModal() ? WayBackFromModalWindow(text) : text;
    // The text as shown, not the argument, is both stored and emitted, so StatusText and the
    // listeners of StatusChanged agree.
    Panels[0]->setText(shown);
    Q_EMIT StatusChanged(shown);
}

QString TestWindowFrame::StatusText() const { return Panels[0]->text(); }

void TestWindowFrame::UpdateClockPanels() { ShowClockPanels(Panels); }

void TestWindowFrame::SetRunLook(bool running)
{
    mnuRAll->setEnabled(!running);
    cmdStart->setEnabled(!running);
    mnuFPrint->setEnabled(!running);
    cmdPrint->setEnabled(!running);
    // More than looks: mRun takes a disabled mnuRAbort as the stop request. SetRunLook(true) must
    // therefore come before the run first asks, or the run would find itself stopped at once.
    mnuRAbort->setEnabled(running);
    cmdAbort->setEnabled(running);
    mnuFReportSetup->setEnabled(!running);
    // At the end of a run each listed control is enabled, whatever its state was before, so the
    // lists suit only controls that are enabled whenever no run is going on.
    for (QWidget* w : std::as_const(mLockedWhileRunning)) w->setEnabled(!running);
    for (QAction* a : std::as_const(mActionsLockedWhileRunning)) a->setEnabled(!running);
}

void TestWindowFrame::RequestStop()
{
    mnuRAbort->setEnabled(false);
    cmdAbort->setEnabled(false);
}

void TestWindowFrame::EndRun()
{
    // The run state has to end before close() is called, because closeEvent turns a close away
    // while mRun is still running.
    if (mRun.End()) close();
}

void TestWindowFrame::ReportLinkFailure()
{
    // The status stays when the box is answered: a lost source's names the way back to it (also one lost
    // after a Stop); a failure of the run's own keeps its words.
    const RunEnd end = mRun.TheEnd();
    if (end.kind == RunEnd::Kind::LinkLost) SetStatus(LostRunStatus(end));
    else if (end.kind == RunEnd::Kind::Failed) SetStatus(mRun.LinkFailure());
    else SetStatus(LostRunStatus(mRun.LinkFailure()));
    // The status is set first, so panel 1 already shows it while the box waits for its answer.
    MsgBox(mRun.LinkFailure(), vbExclamation, gAppTitle);
}

bool TestWindowFrame::PrintTestReport(TestReportData& record, const QString& busy, const QString& done,
                                      const QString& failed)
{
    // Runs inside RunPrintRequest and reads the boxes at that moment: what the operator changed
    // after the test still reaches the report, and the caller's record keeps it.
    const auto report = [this, &record] {
        CopyOperatorFields(record, this);
        record.CommentsHeader = txtObservation->toPlainText();
        // The back-ends show their own failures (a cancelled dialog is none): the request ends silently.
        if (!DispatchTestReport(*grdSequence, record)) throw PlatformError(kCancelError, QString());
    };
    return RunPrintRequest(mnuFPrint, cmdPrint, [this](const QString& t) { SetStatus(t); }, report, {busy, done, failed});
}

void TestWindowFrame::BeginDcReport(DcReportData& record, int title, const QString& testFilePath) const
{
    // The texts are matched to the members by position, so this order has to follow the
    // declaration of DcReportUserTexts.
    const DcReportUserTexts user{txtEUT->text(),  txtTestedBy->text(), txtComment->text(), txtSite->text(),
                                 txtTemp->text(), txtHumidity->text(), txtPressure->text()};
    BeginDcReportRecord(record, LoadResString(title), testFilePath, user, QDateTime::currentDateTime());
}

// ---- The frame's handlers.

void TestWindowFrame::mnuRAll_Click()
{
    if (mRun.Running()) return;
    // RunAll may begin after this handler has returned, since the gate can hold the start back.
    mStartGate->Start([this] { RunAll(); });
}

void TestWindowFrame::mnuFExit_Click()
{
    // Set before close(), which calls closeEvent directly, so the closing question already finds
    // the value. The close box does not set it.
    gDialogResult = 1;
    close();
}

void TestWindowFrame::mnuEInsert_Click()
{
    // Row 0 holds the captions, so without an active row the insertion happens at row 1.
    grdSequence->insertRows(std::max(1, grdSequence->activeRow()));
    mChanged = true;
}

void TestWindowFrame::mnuEDelete_Click()
{
    grdSequence->deleteRows(std::max(1, grdSequence->activeRow()));
    mChanged = true;
}

// ---- Window events.

bool TestWindowFrame::event(QEvent* e)
{
    // An activation that arrives before the window's load has finished is not passed on to
    // Form_Activate.
    if (e->type() == QEvent::WindowActivate && mLoaded) Form_Activate();
    // Each showing starts afresh, so a window closed and shown again asks its closing question
    // again.
    if (e->type() == QEvent::Show) mUnloaded = false;
    return QDialog::event(e);
}

void TestWindowFrame::closeEvent(QCloseEvent* e)
{
    // Closing during a run stops it; the window closes once the run has unwound.
    if (mRun.Running()) {
        // The close is noted before the stop, so that a run which unwinds inside the handler
        // already has the request when EndRun looks.
        mRun.CloseAfterRun();
        mnuRAbort_Click();
        e->ignore();
        return;
    }
    if (!mUnloaded) {
        if (!Form_QueryUnload()) {
            e->ignore();
            return;
        }
        // QDialog::closeEvent calls reject() on a visible dialog; this mark keeps reject() from
        // asking the same question a second time.
        mUnloaded = true;
    }
    QDialog::closeEvent(e);
}

void TestWindowFrame::reject()
{
    // Reached from the close above (and from code); Escape never comes here (keyPressEvent).
    if (mRun.Running()) {
        mRun.CloseAfterRun();
        mnuRAbort_Click();
        return;
    }
    if (!mUnloaded) {
        // Code that calls reject() directly gets the question here; a refusal returns before
        // QDialog hides the window.
        if (!Form_QueryUnload()) return;
        mUnloaded = true;
    }
    QDialog::reject();
}

void TestWindowFrame::keyPressEvent(QKeyEvent* e)
{
    // Escape cancels the edit of a grid cell (the cell's editor takes it) and never closes a test window:
    // an Escape that reaches the window is dropped.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

QString TestWindowFrame::IecTestFolder() { return QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test")); }
