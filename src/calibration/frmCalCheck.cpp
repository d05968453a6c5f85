/*
 * Steps one phase's output through a planned check and lists the results in a grid that can be
 * printed. A click on a phase tab or on Acquire leads to RunOutputCheck, which makes a plan from
 * the global mode, range and frequency and lets CheckPhaseOutput fill the grid through hooks.
 * mRunning keeps a second check from starting, and abortRequested asks the present one to stop. A
 * close during a check is only noted in mCloseResult and carried out when the check has returned.
 * Form_Load has to run before the first show, because it builds the tabs.
 */
#include "calibration/frmCalCheck.h"

#include "core/globals.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "core/types.h"
#include "platform/widgets/grid.h"
#include "platform/system/programerror.h"
#include "platform/events/windowlifetime.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "io/lostlink.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
constexpr int kRows = 20;
const char* const kAcquire = "Acquir&e";
const char* const kAbort = "Abor&t";

QPointer<frmCalCheck>& Instance()
{
    static QPointer<frmCalCheck> w;
    return w;
}
} // namespace

frmCalCheck::frmCalCheck(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCalCheck"));
    setWindowTitle(QStringLiteral("Source Output Check"));
    auto* top = new QVBoxLayout(this);

    tbsPhase = new QTabBar(this);
    tbsPhase->setObjectName(QStringLiteral("tbsPhase"));
    tbsPhase->setExpanding(false);
    top->addWidget(tbsPhase);

    grdCalCheck = new Grid(this);
    grdCalCheck->setObjectName(QStringLiteral("grdCalCheck"));
    grdCalCheck->setMaxCols(6);
    grdCalCheck->setMaxRows(kRows);
    static const char* const kHeads[6] = {"V prog.", "V meas.", "Delta", "% of FS", "Irms (A)", "P (kW)"};
    // Entry c - 1 of both lists belongs to grid column c: column 3, "Delta", takes entry 2 and
    // shows 3 decimals. A new column needs an entry in each list and a higher column count.
    static const int kDecimals[6] = {1, 2, 3, 2, 3, 3};
    for (int c = 1; c <= 6; ++c) {
        grdCalCheck->setText(0, c, QLatin1String(kHeads[c - 1]));
        grdCalCheck->setNumberCell(Grid::All, c, -999, 999, kDecimals[c - 1]);
        grdCalCheck->setLocked(Grid::All, c, true);
        grdCalCheck->setAlignment(Grid::All, c, Qt::AlignRight | Qt::AlignVCenter);
        grdCalCheck->setColWidth(c, 9);
    }
    // Every row and column shows without scrolling at the window's size.
    grdCalCheck->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With no horizontal bar, a narrower window would put columns out of reach, so the minimum
    // width adds up the row heads, the columns and the frame.
    grdCalCheck->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdCalCheck->setMinimumWidth(grdCalCheck->verticalHeader()->sizeHint().width() +
                                 grdCalCheck->horizontalHeader()->length() + 2 * grdCalCheck->frameWidth() + 20);
    grdCalCheck->setMinimumHeight(grdCalCheck->horizontalHeader()->sizeHint().height() +
                                  grdCalCheck->verticalHeader()->defaultSectionSize() * 10 + 2 * grdCalCheck->frameWidth());
    top->addWidget(grdCalCheck, 1);

    auto* row = new QHBoxLayout;
    CreateOutputIndicator(this, imgOutput, lblOutput);
    row->addWidget(imgOutput);
    row->addWidget(lblOutput);
    row->addStretch();
    cmdTest = new QPushButton(QLatin1String(kAcquire), this);
    cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdOk = new QPushButton(QStringLiteral("Cl&ose"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    // The Acquire button holds its longer caption too.
    cmdTest->setMinimumWidth(cmdTest->sizeHint().width());
    for (QPushButton* b : {cmdTest, cmdPrint, cmdOk, cmdCancel, cmdHelp}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    top->addLayout(row);

    StatusBar1 = new WrappingStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setToolTip(QStringLiteral("Status"));
    StatusBar1->showMessage(QStringLiteral("Ready..."));
    top->addWidget(StatusBar1);

    // The signal also comes for the tab already selected, which repeats the check, and with -1
    // when the click misses the tabs. The index is set before the call because SelectedPhase reads
    // it from the bar.
    connect(tbsPhase, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0 && !mFilling && tbsPhase->isEnabled()) {
            tbsPhase->setCurrentIndex(i);
            tbsPhase_Click(i);
        }
    });
    connect(cmdTest, &QPushButton::clicked, this, [this] { cmdTest_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(169); });
    // The program's end stops a check as the close box does (the stored voltages go back); the window
    // stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunning; }, [this] { abortRequested = true; });
    mStartGate = new RunStartGate(this, [this](const QString& text) {
        StatusBar1->showMessage(text.isEmpty() ? QStringLiteral("Ready...") : text);
    });
}

void frmCalCheck::Form_Load()
{
    mFilling = true;
    while (tbsPhase->count() > 0) tbsPhase->removeTab(0);
    tbsPhase->addTab(QStringLiteral("Phase &A"));
    tbsPhase->setTabData(0, QStringLiteral("tab_pha"));
    if (!IsSplitPhase(gModelIndex)) tbsPhase->setTabData(tbsPhase->addTab(QStringLiteral("Phase &B")), QStringLiteral("tab_phb"));
    tbsPhase->setTabData(tbsPhase->addTab(QStringLiteral("Phase &C")), QStringLiteral("tab_phc"));
    tbsPhase->setCurrentIndex(0);
    mFilling = false;
}

bool frmCalCheck::event(QEvent* e)
{
    // Every activation, not only the opening: the indicator follows the relay once the window comes back (after
    // a box, or after the main window's Open stopped its check).
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return QDialog::event(e);
}

void frmCalCheck::Form_Activate()
{
    tbsPhase->setVisible(gPhaseMode != PhaseSingle);
    UpdateOutputIndicator(this);
}

// Turns the tab's position into a phase number. A split-phase model has tabs A and C, so position
// 1 becomes 2 and then phase 3; elsewhere position 1 is phase 2. With no current tab, -1 becomes
// 0, which the clamp raises to 1.
int frmCalCheck::SelectedPhase() const
{
    if (gPhaseMode == PhaseSingle) return 1;
    const int tab = tbsPhase->currentIndex() + 1;
    if (IsSplitPhase(gModelIndex) && tab == 2) return 3;
    return std::clamp(tab, 1, 3);
}

void frmCalCheck::ClearCheckGrid()
{
    grdCalCheck->clearAllTexts();
    grdCalCheck->setActiveCell(1, 1);
    // The kept rows go together with the cells, or the print would name missing readings of an
    // earlier check.
    mRows.clear();
}

// Stays on the stack for the whole check, so clicks handled meanwhile find mRunning set. A failure
// is shown in the status bar and still reaches the lines that give the tabs and the button back.
void frmCalCheck::RunOutputCheck()
{
    if (mRunning) return;
    mRunning = true;
    // A request left from an earlier check must not stop this one.
    abortRequested = false;
    mRunSource.TakeAtRunStart();
    const OutputCheckPlan plan =
        PlanOutputCheck(SelectedPhase(), gOutputMode, OutputCheckFullScale(gOutputMode, gVoltRange), gFreq);
    ClearCheckGrid();
    // The grid grows but never shrinks: a plan of 25 steps makes 25 rows, and a later one of 10
    // leaves them there.
    if (grdCalCheck->maxRows() < std::max(kRows, plan.steps)) grdCalCheck->setMaxRows(std::max(kRows, plan.steps));
    tbsPhase->setEnabled(false);
    cmdTest->setText(QLatin1String(kAbort));
    OutputCheckHooks hooks;
    hooks.stepStarted = [this](int r, double setPoint) {
        // Selecting counts rows from 0 and setValue counts them from 1, so step 1 selects row 0
        // and writes to row 1.
        grdCalCheck->setCurrentCell(r - 1, 0);
        grdCalCheck->selectRow(r - 1);
        grdCalCheck->setValue(r, 1, setPoint);
    };
    hooks.stepDone = [this](int r, const OutputCheckRow& v) {
        // A value not read leaves its cell empty.
        const std::optional<double> values[] = {v.reading, v.delta, v.percent, v.current, v.power};
        for (int c = 2; c <= 6; ++c)
            if (values[c - 2]) grdCalCheck->setValue(r, c, *values[c - 2]);
        mRows << v;
    };
    // The window is modal: the way back to a lost source closes it first.
    hooks.status = [this](const QString& text) { StatusBar1->showMessage(isModal() ? WayBackFromModalWindow(text) : text); };
    hooks.outputChanged = [this] { UpdateOutputIndicator(this); };
    try {
        CheckPhaseOutput(plan, abortRequested, hooks);
    } catch (const std::exception& e) {
        StatusBar1->showMessage(QString::fromUtf8(e.what()));
    }
    tbsPhase->setEnabled(true);
    cmdTest->setText(QLatin1String(kAcquire));
    mRunning = false;
    // Carries out a close put off during the check. It must follow the clearing of mRunning, or
    // CloseWith would only put it off again.
    if (mCloseResult >= 0) CloseWith(mCloseResult);
}

void frmCalCheck::tbsPhase_Click(int) { RunOutputCheck(); }

void frmCalCheck::cmdTest_Click()
{
    // The button reads Abort now; RunOutputCheck is still on the stack below this call and ends by
    // itself once the request is seen.
    if (mRunning) {
        abortRequested = true;
        return;
    }
    if (!mStartGate->Admit()) return;
    abortRequested = false;
    RunOutputCheck();
}

void frmCalCheck::PrintOutputCheckReport()
{
    GridPrintOptions o;
    o.abortMessage = QStringLiteral("Printing Output Check Report - Click Cancel to quit");
    o.jobName = gAppTitle + QStringLiteral(" Output Check Report");
    o.header = OutputCheckReportHeader(SelectedPhase(), gPhaseMode != PhaseSingle, mRunSource);
    // The readings the check did not get, named once under the header.
    const QString notMeasured = OutputCheckNotMeasuredText(mRows);
    if (!notMeasured.isEmpty()) o.header += Grid::EscapePrintText(notMeasured) + QStringLiteral("/n");
    o.footer = OutputCheckReportFooter();
    // Border, headings, colours and grid lines, no shadows, 1440/720-twip margins, the data range only:
    // the grid print's defaults.
    grdCalCheck->print(o);
}

void frmCalCheck::cmdPrint_Click()
{
    try {
        PrintOutputCheckReport();
    } catch (const std::exception& e) {
        StatusBar1->showMessage(QString::fromUtf8(e.what()));
    }
}

// Leaves 1 (Close) or 0 (Cancel) in gDialogResult. If several closes arrive during one check, the
// last result counts; -1 means that no close is waiting.
void frmCalCheck::CloseWith(int result)
{
    if (mRunning) {
        // The check stops at its next look at the request, programs the stored voltages back and then
        // closes the window.
        mCloseResult = result;
        abortRequested = true;
        return;
    }
    mCloseResult = -1;
    gDialogResult = result;
    hide();
    // The delete is deferred because this can run inside a click of one of the window's own
    // buttons, or at the end of RunOutputCheck.
    deleteLater();
}

void frmCalCheck::cmdOK_Click() { CloseWith(1); }
void frmCalCheck::cmdCancel_Click() { CloseWith(0); }
// QDialog's own reject is not called, since it would hide the window at once, even in the middle
// of a check.
void frmCalCheck::reject() { CloseWith(0); }

void ShowCalCheck(QWidget* owner)
{
    QPointer<frmCalCheck>& w = Instance();
    // After CloseWith the pointer stays set until the deferred delete runs, so a null test alone
    // could bring back a window about to vanish.
    if (!w || WindowGoing(w)) {
        w = new frmCalCheck(owner);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->Form_Load();
    }
    w->show();
    w->raise();
    w->activateWindow();
    // The activation is the window's code run by its opener: a close meanwhile deletes it afterwards.
    const WindowHandlerScope handler(w);
    w->Form_Activate();
}
