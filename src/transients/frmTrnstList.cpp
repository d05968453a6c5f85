/*
 * Puts the source's raw lists on screen as a grid and moves them between the grid, memory, the
 * source and .TRL files. The grid holds the operator's latest edits and mLists is the working
 * copy, so Start, Write, Save and each later activation read the grid back into mLists before
 * using it. Read, Open and activation then fill the grid from mLists. The other controls travel as
 * one RawListSettings record. A run goes through mRunner, whose hooks report back to the buttons,
 * status bar and output indicator; closing during a run is put off until that run has stopped.
 */
#include "transients/frmTrnstList.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "shell/help.h"
#include "shell/runregistry.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "platform/system/platformerror.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "transients/trnstlist_logic.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <exception>

namespace {

// Label and pattern alternate between the bars. Open and Save As share this filter, so both offer
// the same file types.
const QString kTrlFilter = QStringLiteral("Transient List File (*.TRL)|*.TRL|All Files (*.*)|*.*");

// Selects or deselects one option button of a group without selecting another (a file may leave a
// group with none selected).
void SetOption(QRadioButton* option, bool selected)
{
    // Nothing is touched when the state already matches, so no toggled signal goes out either.
    if (option->isChecked() == selected) return;
    const bool exclusive = option->autoExclusive();
    // Qt won't uncheck the checked button of an exclusive group, so exclusivity is lifted for a
    // deselection. For a selection it stays on, which lets Qt clear the sibling buttons by itself.
    if (!selected) option->setAutoExclusive(false);
    option->setChecked(selected);
    // The earlier mode comes back at once, so the operator's next click again leaves one button
    // chosen.
    option->setAutoExclusive(exclusive);
}

// The text starts as the string's number, so 1001 gives an item reading "1001". The constructor
// calls LoadFormResources after the menus are made, so items must exist by then. The object name
// is the same as the member's name.
QAction* MenuItem(QMenu* menu, const char* name, int stringId)
{
    QAction* a = menu->addAction(QString::number(stringId));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// The hooks reach the buttons and the status bar, which exist once Build has run; no run may
// therefore start before the constructor is through.
frmTrnstList::frmTrnstList(QWidget* parent)
    : QMainWindow(parent),
      mRunner(RawListRunner::Hooks{
          [this](bool running) { SetRunning(running); },
          [this](const QString& text) { statusBar()->showMessage(text); },
          [](const QString& text) { MsgBox(text, vbExclamation, gAppTitle); },
          [this]() { UpdateOutputIndicator(this); },
          []() { SetTransSyncBox(0); },
      })
{
    setObjectName(QStringLiteral("frmTrnstList"));
    setWindowTitle(QStringLiteral("Transient List Controller"));
    // An accepted close deletes the window. This is why closeEvent must refuse while a run is on:
    // cmdStart_Click is then still on the stack and uses members after the run returns.
    setAttribute(Qt::WA_DeleteOnClose);
    // The order counts: LoadFormResources works on the finished controls and menus, and Form_Load
    // reads the pulse options and fills the grid that Build made.
    Build();
    BuildMenus();
    LoadFormResources(this);
    Form_Load();
    // The program's end stops a run as the close box does; the window stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunner.HoldsSource(); }, [this] { mRunner.RequestStop(); });
    mStartGate = new RunStartGate(this, [this](const QString& text) { statusBar()->showMessage(text); });
}

frmTrnstList::~frmTrnstList() = default;

void frmTrnstList::Build()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    // The parts in the order they are made (the tab order): the four columns above, the grid and the
    // comment below.
    BuildTriggerSource(central, top);
    BuildSelections(central, top);
    BuildRunOptions(central, top);
    BuildPulseAndButtons(central, top);
    BuildListAndComment(central, root);
    // StatusBar1: a run's end may name a lost source and the way back, over further lines.
    setStatusBar(new WrappingStatusBar(this));

    // The defaults are set before ConnectControls, so no handler runs for them. That is why the
    // Step frame is disabled by hand below, as optTrigSource_Click(0) would do for Immediate.
    optTrigSource[0]->setChecked(true);
    optAuto->setChecked(true);
    optPhaseAngle[0]->setChecked(true);
    chkTrigPulse[0]->setChecked(true);
    fraStep->setEnabled(false);
    ConnectControls();
    resize(980, 700);
}

void frmTrnstList::BuildTriggerSource(QWidget* central, QHBoxLayout* top)
{
    fraTrigSource = new QGroupBox(QStringLiteral("Trigger Source:"), central);
    auto* trig = new QVBoxLayout(fraTrigSource);
    static const char* kSources[3] = {"Immediate", "ExtTrig", "GPIB GET"};
    for (int i = 0; i < 3; ++i) {
        optTrigSource[size_t(i)] = new QRadioButton(QString::fromLatin1(kSources[i]), fraTrigSource);
        optTrigSource[size_t(i)]->setObjectName(QStringLiteral("optTrigSource_%1").arg(i));
        trig->addWidget(optTrigSource[size_t(i)]);
    }
    fraStep = new QGroupBox(QStringLiteral("Step:"), fraTrigSource);
    fraStep->setToolTip(QStringLiteral("Pace transient using dwell time only (Auto) or triggered (Once)"));
    auto* step = new QHBoxLayout(fraStep);
    // Radio buttons exclude each other within one parent. With fraStep as parent, Auto and Once
    // form their own pair, and choosing one leaves the three trigger sources alone.
    optAuto = new QRadioButton(QStringLiteral("Auto"), fraStep);
    optOnce = new QRadioButton(QStringLiteral("Once"), fraStep);
    step->addWidget(optAuto);
    step->addWidget(optOnce);
    trig->addWidget(fraStep);
    top->addWidget(fraTrigSource);
}

void frmTrnstList::BuildSelections(QWidget* central, QHBoxLayout* top)
{
    fraSelection = new QGroupBox(QStringLiteral("&List Selections:"), central);
    auto* sel = new QVBoxLayout(fraSelection);
    static const char* kSelect[4][2] = {{"Freq Select", "Include Frequency in execution."},
                                        {"Volt A Select", "Include Phase A in execution."},
                                        {"Volt B Select", "Include Phase B in execution."},
                                        {"Volt C Select", "Include Phase C in execution."}};
    for (int i = 0; i < 4; ++i) {
        chkSelect[size_t(i)] = new QCheckBox(QString::fromLatin1(kSelect[i][0]), fraSelection);
        chkSelect[size_t(i)]->setObjectName(QStringLiteral("chkSelect_%1").arg(i));
        chkSelect[size_t(i)]->setToolTip(QString::fromLatin1(kSelect[i][1]));
        // Index 0 is frequency and starts off; the three phases, 1 to 3, start on. Form_Activate
        // can still force frequency on or clear phases B and C to suit the setup.
        chkSelect[size_t(i)]->setChecked(i > 0);
        sel->addWidget(chkSelect[size_t(i)]);
    }
    sel->addStretch();
    top->addWidget(fraSelection);
}

// The run's options: the return to steady state, the retrigger, the repeat count and the phase angle.
void frmTrnstList::BuildRunOptions(QWidget* central, QHBoxLayout* top)
{
    auto* middle = new QVBoxLayout;
    chkReturnSteady = new QCheckBox(QStringLiteral("Return to Steady State on stop"), central);
    chkReturnSteady->setToolTip(
        QStringLiteral("Return output voltage and frequency to steady state value when execution ends."));
    chkRetrigger = new QCheckBox(QStringLiteral("Retrigger"), central);
    chkRetrigger->setToolTip(QStringLiteral("Automatic re-arm trigger mode."));
    chkRetrigger->setChecked(true);
    auto* repeat = new QHBoxLayout;
    lblRepeat = new QLabel(QStringLiteral("&Repeat:"), central);
    txtRepeat = new QLineEdit(QStringLiteral("1"), central);
    txtRepeat->setObjectName(QStringLiteral("txtRepeat"));
    txtRepeat->setToolTip(QStringLiteral("Run transient this number of times."));
    txtRepeat->setMaximumWidth(90);
    lblRepeat->setBuddy(txtRepeat);
    repeat->addWidget(lblRepeat);
    repeat->addWidget(txtRepeat);
    repeat->addStretch();
    fraPhaseAngle = new QGroupBox(QStringLiteral("&Phase Angle:"), central);
    auto* phase = new QGridLayout(fraPhaseAngle);
    optPhaseAngle[0] = new QRadioButton(QStringLiteral("Start Randomly"), fraPhaseAngle);
    optPhaseAngle[0]->setToolTip(QStringLiteral("Transient starts at random phase angle."));
    optPhaseAngle[1] = new QRadioButton(QStringLiteral("Start at:"), fraPhaseAngle);
    optPhaseAngle[1]->setToolTip(QStringLiteral("Transient starts at phase set."));
    txtPhaseAngle = new QLineEdit(FormatDisplay(0.0, QStringLiteral("##0.0")), fraPhaseAngle);
    txtPhaseAngle->setObjectName(QStringLiteral("txtPhaseAngle"));
    txtPhaseAngle->setMaximumWidth(80);
    phase->addWidget(optPhaseAngle[0], 0, 0, 1, 2);
    phase->addWidget(optPhaseAngle[1], 1, 0);
    phase->addWidget(txtPhaseAngle, 1, 1);
    middle->addWidget(chkReturnSteady);
    middle->addWidget(chkRetrigger);
    middle->addLayout(repeat);
    middle->addWidget(fraPhaseAngle);
    middle->addStretch();
    top->addLayout(middle);
}

// The output trigger pulse, Start, Stop and the output indicator.
void frmTrnstList::BuildPulseAndButtons(QWidget* central, QHBoxLayout* top)
{
    auto* right = new QVBoxLayout;
    fraTrigPulse = new QGroupBox(QStringLiteral("Output Trigger Pulse:"), central);
    auto* pulse = new QVBoxLayout(fraTrigPulse);
    chkTrigPulse[0] = new QRadioButton(QStringLiteral("Generate trigger pulse on all data points"), fraTrigPulse);
    chkTrigPulse[1] = new QRadioButton(QStringLiteral("Generate trigger pulse only on assigned data point(s)"), fraTrigPulse);
    for (int i = 0; i < 2; ++i) {
        chkTrigPulse[size_t(i)]->setObjectName(QStringLiteral("chkTrigPulse_%1").arg(i));
        pulse->addWidget(chkTrigPulse[size_t(i)]);
    }
    right->addWidget(fraTrigPulse);
    auto* buttons = new QHBoxLayout;
    cmdStart = new QPushButton(QStringLiteral("&Start"), central);
    cmdStart->setToolTip(QStringLiteral("Start transient execution."));
    cmdStop = new QPushButton(QStringLiteral("S&top"), central);
    cmdStop->setToolTip(QStringLiteral("Abort transient execution."));
    cmdStop->setEnabled(false);
    imgOutput = new QFrame(central);
    imgOutput->setObjectName(QStringLiteral("imgOutput"));
    imgOutput->setFixedSize(14, 14);
    imgOutput->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0); border-radius: 7px;"));
    // The lamp's place stays reserved while it is hidden, so the label beside it doesn't jump.
    QSizePolicy keep = imgOutput->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    imgOutput->setSizePolicy(keep);
    lblOutput = new QLabel(QStringLiteral("Output OFF"), central);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    // The width is measured in the label's own font with 8 pixels to spare, so a shorter text
    // doesn't shift the layout.
    lblOutput->setMinimumWidth(lblOutput->fontMetrics().horizontalAdvance(QStringLiteral("Output OFF")) + 8);
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addSpacing(12);
    buttons->addWidget(imgOutput);
    buttons->addWidget(lblOutput);
    buttons->addStretch();
    right->addLayout(buttons);
    right->addStretch();
    top->addLayout(right);
    top->addStretch();
}

void frmTrnstList::BuildListAndComment(QWidget* central, QVBoxLayout* root)
{
    grdTransList = new Grid(central);
    grdTransList->setObjectName(QStringLiteral("grdTransList"));
    grdTransList->setMinimumHeight(260);
    // The stretch of 1 gives the grid the window's spare height; the comment row keeps its natural
    // height.
    root->addWidget(grdTransList, 1);
    grdTransList->installEventFilter(this);   // the columns share the grid's width as it resizes
    // A value typed wider than its column widens it.
    connect(grdTransList, &Grid::cellEdited, this, [this] { ShareColumnWidths(*grdTransList); });

    auto* comment = new QHBoxLayout;
    lblComment = new QLabel(QStringLiteral("Comment:"), central);
    txtComment = new QLineEdit(central);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    comment->addWidget(lblComment);
    comment->addWidget(txtComment, 1);
    root->addLayout(comment);
}

// A change of trigger source emits toggled twice, once for the button going off and once for the
// one coming on. The test of "on" drops the first, so going from 0 to 2 runs the handler once,
// with 2. The pulse options use clicked, which setChecked doesn't emit, so setting them from code
// never reaches SetTransSyncBox.
void frmTrnstList::ConnectControls()
{
    // Option buttons set from code (a file read) run their handlers: toggled(true).
    for (int i = 0; i < 3; ++i)
        connect(optTrigSource[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) { if (on) optTrigSource_Click(i); });
    // The pulse options only as the operator clicks them.
    for (int i = 0; i < 2; ++i) connect(chkTrigPulse[size_t(i)], &QRadioButton::clicked, this, [this, i]() { chkTrigPulse_Click(i); });
    connect(cmdStart, &QPushButton::clicked, this, &frmTrnstList::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmTrnstList::cmdStop_Click);
    // Enter and leaving the box both end the entry.
    connect(txtRepeat, &QLineEdit::editingFinished, this, &frmTrnstList::ValidateRepeatCount);
    connect(txtPhaseAngle, &QLineEdit::editingFinished, this, &frmTrnstList::ValidatePhaseAngle);
}

// Menu titles carry string numbers in the same way as the items. Run and Stop share their slots
// with the two buttons, so both routes pass the same checks.
void frmTrnstList::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("1000"));
    mnuFule = file->menuAction();
    mnuFule->setObjectName(QStringLiteral("mnuFule"));
    mnuFNew = MenuItem(file, "mnuFNew", 1001);
    mnuFOpen = MenuItem(file, "mnuFOpen", 1002);
    mnuFSave = MenuItem(file, "mnuFSave", 1004);
    mnuFAs = MenuItem(file, "mnuFAs", 1005);
    file->addSeparator();   // mnuFBar1
    mnuFPrint = MenuItem(file, "mnuFPrint", 1010);
    file->addSeparator();   // mnuFBar2
    mnuFExit = MenuItem(file, "mnuFExit", 1012);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("1020"));
    mnuEdit = edit->menuAction();
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEInsert = MenuItem(edit, "mnuEInsert", 1027);
    mnuEInsert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    mnuEDelete = MenuItem(edit, "mnuEDelete", 1028);
    QMenu* trans = menuBar()->addMenu(QStringLiteral("1140"));
    mnuTrans = trans->menuAction();
    mnuTrans->setObjectName(QStringLiteral("mnuTrans"));
    mnuTRun = MenuItem(trans, "mnuTRun", 1061);
    mnuTStop = MenuItem(trans, "mnuTStop", 1062);
    // Starts disabled like cmdStop; from then on SetRunning switches the menu items and the
    // buttons together.
    mnuTStop->setEnabled(false);
    trans->addSeparator();  // mnuTBar1
    mnuTRead = MenuItem(trans, "mnuTRead", 1141);
    mnuTWrite = MenuItem(trans, "mnuTWrite", 1142);
    mnuHelp = menuBar()->addAction(QStringLiteral("1090"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));

    connect(mnuFNew, &QAction::triggered, this, &frmTrnstList::mnuFNew_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmTrnstList::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmTrnstList::mnuFSave_Click);
    connect(mnuFAs, &QAction::triggered, this, &frmTrnstList::mnuFAs_Click);
    connect(mnuFPrint, &QAction::triggered, this, &frmTrnstList::mnuFPrint_Click);
    // Exit goes through close(), so it meets the same run check and restore in closeEvent as the
    // close box.
    connect(mnuFExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuEInsert, &QAction::triggered, this, &frmTrnstList::mnuEInsert_Click);
    connect(mnuEDelete, &QAction::triggered, this, &frmTrnstList::mnuEDelete_Click);
    connect(mnuTRun, &QAction::triggered, this, &frmTrnstList::cmdStart_Click);
    connect(mnuTStop, &QAction::triggered, this, &frmTrnstList::cmdStop_Click);
    connect(mnuTRead, &QAction::triggered, this, &frmTrnstList::mnuTRead_Click);
    connect(mnuTWrite, &QAction::triggered, this, &frmTrnstList::mnuTWrite_Click);
    connect(mnuHelp, &QAction::triggered, this, []() { ShowHelp(800); });
}

void frmTrnstList::Form_Load()
{
    try {
        // The grid takes its shape here; the boxes beside it follow the setup at the first activation.
        SetupListGrid(false);
        FillGridFromLists(*grdTransList, mLists);
        // Set once the grid has been filled from the lists. Until then Form_Activate must not read
        // the grid back, or its unfilled cells would replace what mLists holds.
        mGridReady = true;
        txtRepeat->setText(ReadRepeatCount());
        UpdateOutputIndicator(this);
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromLocal8Bit(e.what()));
    }
}

// Takes a snapshot of the controls, with the text boxes copied as they stand. The return to steady
// state isn't part of the record; cmdStart_Click passes it to the run separately.
RawListSettings frmTrnstList::Settings() const
{
    RawListSettings s;
    s.comment = txtComment->text();
    s.repeat = txtRepeat->text();
    for (size_t i = 0; i < 4; ++i) s.select[i] = chkSelect[i]->isChecked();
    s.trigAssigned = chkTrigPulse[1]->isChecked();
    // Immediate is the fallback, so the result stays within 0 to 2 even when no source button is
    // checked.
    s.trigSource = 0;
    for (int i = 0; i < 3; ++i)
        if (optTrigSource[size_t(i)]->isChecked()) s.trigSource = i;
    s.stepAuto = optAuto->isChecked();
    s.stepOnce = optOnce->isChecked();
    s.retrigger = chkRetrigger->isChecked();
    s.phaseRandom = optPhaseAngle[0]->isChecked();
    s.phaseAt = optPhaseAngle[1]->isChecked();
    s.phaseAngle = txtPhaseAngle->text();
    return s;
}

// The trigger source in the record must be 0 to 2, as it indexes the button array directly.
void frmTrnstList::ApplySettings(const RawListSettings& s)
{
    txtComment->setText(s.comment);
    txtRepeat->setText(s.repeat);
    for (size_t i = 0; i < 4; ++i) chkSelect[i]->setChecked(s.select[i]);
    // Both phase options may be false in a record. SetOption then clears both, which a plain
    // setChecked(false) could not do in an exclusive pair.
    SetOption(optPhaseAngle[0], s.phaseRandom);
    SetOption(optPhaseAngle[1], s.phaseAt);
    txtPhaseAngle->setText(s.phaseAngle);
    optTrigSource[size_t(s.trigSource)]->setChecked(true);
    // Checking a button that is already checked emits no signal, so the handler is called directly
    // to bring the Step frame into line.
    optTrigSource_Click(s.trigSource);
    // The step comes after the source because the handler for source 0 selects Auto. With source 0
    // and Once in the record, the handler checks Auto first, then these two lines clear it and
    // check Once, so the record wins.
    SetOption(optAuto, s.stepAuto);
    SetOption(optOnce, s.stepOnce);
}

void frmTrnstList::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event arrives both when the window gains activation and when it loses it; isActiveWindow
    // lets the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

// Runs each time the window comes to the front, since the setup may have changed in another
// window. The steps must keep their order: edits into the lists, new grid shape, lists back into
// the grid.
void frmTrnstList::Form_Activate()
{
    try {
        const ListGridContext g = ListGridContextFromProgramState();
        // Edits the operator has made stay: the grid goes into the lists before it is rebuilt.
        if (mGridReady) ReadGridToLists(*grdTransList, mLists, RawListContextFromProgramState());
        SetupListGrid(true);
        FillGridFromLists(*grdTransList, mLists);
        grdTransList->viewport()->update();
        UpdateOutputIndicator(this);
        if (FreqSelectLocked(g)) {
            // A locked frequency selection is forced on and greyed. When the lock goes, the box
            // becomes usable again but keeps its check mark.
            chkSelect[0]->setChecked(true);
            chkSelect[0]->setEnabled(false);
        } else {
            chkSelect[0]->setEnabled(true);
        }
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromLocal8Bit(e.what()));
    }
}

// Shapes the grid for the present setup and the chosen pulse option, but puts no list values in;
// callers follow with FillGridFromLists. Repainting is held back meanwhile so the intermediate
// shapes don't show.
void frmTrnstList::SetupListGrid(bool boxes)
{
    const ListGridLayout layout = ListGridLayoutFor(ListGridContextFromProgramState(), chkTrigPulse[1]->isChecked());
    grdTransList->setUpdatesEnabled(false);
    ApplyListGridLayout(*grdTransList, layout, QChar(ushort(gDecimalChar)));
    // Titles go into row 0 and the lists start at column 1, so list number and column number are
    // the same.
    for (int c = 1; c <= kRawLists; ++c) grdTransList->setText(0, c, RawListTitle(c));
    // Kept for ShowTriggerColumn, which sets the row count again without working out a new layout.
    mGridRows = layout.rows;
    if (boxes) ShowSelectionBoxes(layout);
    ShareColumnWidths(*grdTransList);
    grdTransList->setUpdatesEnabled(true);
}

void frmTrnstList::ShowSelectionBoxes(const ListGridLayout& layout)
{
    // A phase is cleared before its box is hidden. Otherwise Settings() would still report it as
    // selected and the operator would have no box to clear it with.
    if (!layout.selectBShown) chkSelect[2]->setChecked(false);
    if (!layout.selectCShown) chkSelect[3]->setChecked(false);
    chkSelect[2]->setHidden(!layout.selectBShown);
    chkSelect[3]->setHidden(!layout.selectCShown);
    chkSelect[0]->setHidden(!layout.freqSelectShown);
    fraPhaseAngle->setHidden(!layout.phaseAngleShown);
}

// Follows a change of the pulse option without rebuilding the grid: the trigger column is hidden
// or shown in place and the widths are shared out again.
void frmTrnstList::ShowTriggerColumn()
{
    grdTransList->setMaxCols(kRawLists);
    grdTransList->setMaxRows(mGridRows);
    grdTransList->setColHidden(ListTrigger, !chkTrigPulse[1]->isChecked());
    ShareColumnWidths(*grdTransList);
}

// Called through the runner's hook. Start and Stop always get opposite states, on the buttons and
// in the menu alike.
void frmTrnstList::SetRunning(bool running)
{
    cmdStart->setEnabled(!running);
    mnuTRun->setEnabled(!running);
    cmdStop->setEnabled(running);
    mnuTStop->setEnabled(running);
}

void frmTrnstList::cmdStart_Click()
{
    // The gate is asked last, so it isn't consulted when this window is already running or
    // closing.
    if (mRunner.IsRunning() || mClosing || !mStartGate->Admit()) return;
    try {
        // One context serves both the reading of the grid and the run, so the two can't see
        // different setups.
        const RawListContext ctx = RawListContextFromProgramState();
        ReadGridToLists(*grdTransList, mLists, ctx);
        const ListData lists = mLists;   // the run works on its own copy: the window may go meanwhile
        mRunner.Run(lists, Settings(), ctx, chkReturnSteady->isChecked());
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromLocal8Bit(e.what()));
    }
    // A close asked for during the run goes on now that the run's stop has run.
    if (mCloseRequested) close();
}

void frmTrnstList::cmdStop_Click() { mRunner.RequestStop(); }

void frmTrnstList::mnuTRead_Click()
{
    try {
        // The source is read before the grid is cleared; if the read throws, the grid keeps
        // showing what it had.
        ReadSourceLists(mLists, RawListContextFromProgramState());
        ClearGrid();
        FillGridFromLists(*grdTransList, mLists);
        ShareColumnWidths(*grdTransList);
        txtRepeat->setText(ReadRepeatCount());
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromLocal8Bit(e.what()));
    }
}

void frmTrnstList::mnuTWrite_Click()
{
    try {
        const RawListContext ctx = RawListContextFromProgramState();
        const RawListSettings s = Settings();
        ReadGridToLists(*grdTransList, mLists, ctx);
        // The list memory is reset before the download, with the same settings and context, so the
        // new lists go into a cleared memory.
        SendListCommands(ResetListMemoryCommands(s, ctx));
        bool clearSync = false;
        // A refusal comes back as text, not as an exception, so the sync box is still cleared
        // afterwards if the download asked for it.
        const QString refused = DownloadLists(mLists, s, ctx, &clearSync);
        if (!refused.isEmpty()) MsgBox(refused, vbExclamation, gAppTitle);
        if (clearSync) SetTransSyncBox(0);
    } catch (const std::exception& e) {
        statusBar()->showMessage(QString::fromLocal8Bit(e.what()));
    }
}

void frmTrnstList::mnuEInsert_Click()
{
    const int row = grdTransList->activeRow();
    // Row 0 holds the titles, so inserting starts at row 1. The change is made in the grid alone
    // and reaches mLists at the next ReadGridToLists; deleting works the same way.
    if (row >= 1) grdTransList->insertRows(row);
}

void frmTrnstList::mnuEDelete_Click()
{
    const int row = grdTransList->activeRow();
    if (row >= 1) grdTransList->deleteRows(row);
}

void frmTrnstList::mnuFPrint_Click()
{
    try {
        grdTransList->print(ListGridPrintOptions(gAppTitle, gManufacturer, mTrlFileName, QDateTime::currentDateTime()));
    } catch (const std::exception& e) {
        // A refused dialog ends the print quietly; other errors get a message box.
        if (!IsDialogRefused(e)) MsgBox(QString::fromLocal8Bit(e.what()), vbExclamation, gAppTitle);
    }
}

// Empties the grid's texts, colours and selection but leaves mLists alone. The caller must clear
// or refill the lists itself.
void frmTrnstList::ClearGrid()
{
    grdTransList->setUpdatesEnabled(false);
    grdTransList->clearAllTexts();
    grdTransList->setBackColor(Grid::All, Grid::All, ColorFromBgr(0xFFFFFF));
    grdTransList->clearSelection();
    grdTransList->setUpdatesEnabled(true);
}

void frmTrnstList::mnuFNew_Click()
{
    // No is the default button, so a stray Enter keeps the data.
    const int answer = MsgBox(QStringLiteral("This operation will erase all transient\r\n"
                                             "information shown in this window!\r\n"
                                             "Are you sure you want to continue ?"),
                              vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle);
    if (answer != vbYes) return;
    // Grid and lists are cleared together. If only the lists were emptied, the next activation
    // would read the old grid values back into them.
    ClearGrid();
    ClearListData(mLists);
}

void frmTrnstList::mnuFOpen_Click()
{
    FileDialogRequest req;
    req.kind = FileDialogKind::Open;
    req.title = QStringLiteral("Open Transient List File...");
    req.filter = kTrlFilter;
    const std::optional<QString> chosen = ShowFileDialog(req);
    // No value means the dialog gave no choice; an empty name is treated alike, and nothing shown
    // changes.
    if (!chosen || chosen->isEmpty()) return;
    const QString name = WithTrlExtension(*chosen);
    // Case doesn't matter: "run1.TRL" passes as "run1.trl" does, and a bare "run1" has gained its
    // ending one line earlier.
    if (!name.contains(QStringLiteral(".trl"), Qt::CaseInsensitive)) {
        MsgBox(LoadResString(2046) + QStringLiteral("\r\n") + LoadResString(2047) + QStringLiteral(".trl."),
               vbInformation, gAppTitle);
        return;
    }
    // The record starts from the present controls, so whatever the file doesn't get as far as
    // setting keeps its current value when the record is applied.
    RawListSettings s = Settings();
    ListData lists;
    QString error;
    const bool read = LoadTrlFile(name, s, lists, &error);
    // A refused file leaves the grid and the lists cleared, so that nothing of it, nor of the lists shown
    // before, goes to the source; the settings read before the failure stay. The window no longer shows
    // the earlier file, so Save asks for a name rather than writing the empty lists over it.
    ClearGrid();
    mLists = lists;
    ApplySettings(s);
    if (!read) {
        mTrlFileName.clear();
        MsgBox(QStringLiteral("Trapped error ") + error, vbExclamation, gAppTitle);
        return;
    }
    // The name is taken over after a successful read, so a later Save writes to the file that is
    // on screen.
    mTrlFileName = name;
    FillGridFromLists(*grdTransList, mLists);
    ShareColumnWidths(*grdTransList);
}

// Reads the grid first so that the latest edits are in the file. The path becomes the current file
// when the save succeeds; after a failure the earlier name stays.
void frmTrnstList::SaveTo(const QString& path)
{
    ReadGridToLists(*grdTransList, mLists, RawListContextFromProgramState());
    QString error;
    if (SaveTrlFile(path, Settings(), mLists, &error)) mTrlFileName = path;
    else MsgBox(QStringLiteral("Trapped error ") + error, vbExclamation, gAppTitle);
}

void frmTrnstList::mnuFSave_Click()
{
    if (mTrlFileName.isEmpty()) mnuFAs_Click();
    else SaveTo(mTrlFileName);
}

void frmTrnstList::mnuFAs_Click()
{
    FileDialogRequest req;
    req.kind = FileDialogKind::Save;
    req.title = QStringLiteral("Save Transient List File As...");
    req.filter = kTrlFilter;
    // The dialog's own check would look at the typed name. For "run1" the file written is
    // "run1.trl", so the question is asked below, once the ending is settled.
    req.overwritePrompt = false;
    const std::optional<QString> chosen = ShowFileDialog(req);
    if (!chosen || chosen->isEmpty()) return;
    // A name without an extension gets ".trl", so that Open takes the file again.
    const QString name = WithTrlExtension(*chosen);
    if (QFileInfo::exists(name)
        && MsgBox(LoadResString(1511) + QStringLiteral("\r\n") + LoadResString(1512),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return;
    SaveTo(name);
}

// Immediate leaves no choice of step, so Auto is selected and the frame greyed. Moving to another
// source enables the frame and leaves the choice as it was. Repeated calls do no harm, which
// ApplySettings relies on.
void frmTrnstList::optTrigSource_Click(int index)
{
    if (index == 0) {
        optAuto->setChecked(true);
        fraStep->setEnabled(false);
    } else {
        fraStep->setEnabled(true);
    }
}

// The clicked signal comes after the button has changed, so ShowTriggerColumn already reads the
// new state. Index 1, assigned points, sets the sync box to 1; index 0 sets it to 0.
void frmTrnstList::chkTrigPulse_Click(int index)
{
    SetTransSyncBox(index == 1 ? 1 : 0);
    ShowTriggerColumn();
}

// Writing the corrected text back doesn't emit editingFinished, so the check doesn't trigger
// itself.
void frmTrnstList::ValidateRepeatCount() { txtRepeat->setText(ValidatedRepeatCount(txtRepeat->text())); }

void frmTrnstList::ValidatePhaseAngle() { txtPhaseAngle->setText(ValidatedPhaseAngle(txtPhaseAngle->text())); }

bool frmTrnstList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdTransList && event->type() == QEvent::Resize) ShareColumnWidths(*grdTransList);
    // The event is passed on, not swallowed, so the grid still carries out its own resize.
    return QMainWindow::eventFilter(watched, event);
}

// Does nothing without a connection. Otherwise the trigger system is brought to IDLE first, and
// the fixed-mode commands follow.
void frmTrnstList::RestoreFixedModes()
{
    if (!SourceConnected()) return;
    const bool noStop = false;
    AbortAndWaitTrigState(noStop, QStringLiteral("IDLE"));
    SendListCommands(RestoreFixedModeCommands(RawListContextFromProgramState()));
}

// A close during a run takes two passes. The first notes the request, asks for a stop and ignores
// the event; when Run returns, cmdStart_Click calls close() again, and this second pass finds no
// run, restores the fixed modes and accepts.
void frmTrnstList::closeEvent(QCloseEvent* event)
{
    if (mRunner.IsRunning()) {
        // The run's poll ends at its next pass; its stop runs, then the window closes.
        mCloseRequested = true;
        mRunner.RequestStop();
        event->ignore();
        return;
    }
    if (!mClosing) {
        // Set before the restore begins, so a further close event skips it and cmdStart_Click
        // turns down a new run. An error in the restore is shown in the status bar and doesn't
        // keep the window open.
        mClosing = true;
        try {
            // Another window's run owns the source: nothing of this window's restore is its to undo.
            if (AdmissionRefusal(WirePurpose::WindowCode, this).isEmpty()) RestoreFixedModes();
        } catch (const std::exception& e) {
            statusBar()->showMessage(QString::fromLocal8Bit(e.what()));
        }
    }
    event->accept();
}
