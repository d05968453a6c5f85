/*
 * Builds the window for a profile's table tests and passes its controls' events on to the engine,
 * run, progress and steps objects, which are given the window itself as their view. A group,
 * revision or test row goes to the engine; Start passes the start gate into the run, which is
 * handed the step table as it stands in the grid. mRunning, mPrinting and the measurement engine's
 * control states together decide which commands are enabled. The report is printed from a snapshot
 * of the record, the grids and the measured data. Closing waits on a timer while an operation
 * still stands on the window, and only then asks the steps object whether it may close.
 */
#include "avionics/tables/frmTestTables.h"

#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_files.h"
#include "avionics/tables/tables_measpanel.h"
#include "compliance/services/testwindow_parts.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "shell/runregistry.h"
#include "shell/stringtable.h"
#include "platform/system/platformerror.h"
#include "platform/events/clock.h"
#include "platform/widgets/contrast.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidgetItem>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The text first shown is the number itself, such as "1001"; the object name is what code and
// tests can find the action by. The menu owns the action, and a null `keys` leaves it without a
// shortcut.
QAction* MenuItem(QMenu* menu, const char* name, const char* number, const char* keys = nullptr)
{
    QAction* a = menu->addAction(QLatin1String(number));
    a->setObjectName(QLatin1String(name));
    if (keys) a->setShortcut(QKeySequence(QLatin1String(keys)));
    return a;
}

// Hands back the pointer it was given, in its own type, so a control can be created, named and
// assigned in one expression. Ownership does not change: the parent given at construction still
// owns the control.
template <class T> T* Named(T* w, const char* name, const char* tip = nullptr)
{
    w->setObjectName(QLatin1String(name));
    if (tip) w->setToolTip(QLatin1String(tip));
    return w;
}

// The minimum width is that of "0000.0" in the box's own font plus 16 pixels, so it follows the
// font in use. It is a lower limit only; the layout may make the box wider.
QLineEdit* DisplayBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000.0")) + 16);
    return box;
}

} // namespace

// An empty `programFolder` falls back to ProgramFolder(). The steps below depend on their order:
// the controls exist before the objects that show through them, those objects exist before the
// handlers that use them, and the handlers are connected before set-up changes any control.
frmTestTables::frmTestTables(const TableProfile& profile, QWidget* owner, const QString& programFolder)
    : QMainWindow(owner), mProfile(profile), mProgramFolder(programFolder.isEmpty() ? ProgramFolder() : programFolder)
{
    setObjectName(QLatin1String(profile.windowName));
    setWindowTitle(QLatin1String(profile.caption));
    setWindowFlag(Qt::Window);
    BuildWindow();
    // Each of these takes references to ones made before it: the run needs the progress, and the
    // steps need both the engine and the run. Changing the order would dereference an empty
    // pointer.
    mEngine = std::make_unique<TableEngine>(mProfile, *this, mProgramFolder);
    mProgress = std::make_unique<TestProgress>(*this, mTimeline, this);
    mRun = std::make_unique<TableRun>(*this, *this, *mProgress, mTimeline);
    mSteps = std::make_unique<TableWindowSteps>(*mEngine, *mRun, *this, *this, mState, mProgramFolder);
    // A repeating timer, started by closeEvent. Every 20 ms it looks whether the operation has
    // unwound; when it has, the timer stops before close() is called, so a close the operator then
    // declines is not asked for again at the next tick.
    mDeferredClose = new QTimer(this);
    mDeferredClose->setInterval(20);
    connect(mDeferredClose, &QTimer::timeout, this, [this] {
        if (OperationStanding()) return;
        mDeferredClose->stop();
        close();
    });
    ConnectControls();
    // Windows activated while Setup runs, for instance after a message box, would otherwise start
    // the activation checks on a half-prepared window; event() tests this flag.
    mSettingUp = true;
    mSteps->Setup();
    mSettingUp = false;
    // The program's end stops an operation as the close box does, and waits until it has unwound; the
    // window stays until the program ends. The main window's Open stops it the same way.
    mRunRegistration = RunRegistration(
        this, RunKind::Run, [this] { return HoldsSource(); },
        [this] {
            // Noted before the stop, so the run already knows the output was opened when the abort
            // below is handled.
            if (RunRegistry::StoppingForOutputOpened()) mRun->NoteOutputOpened();
            StopStandingOperation();
        },
        [this] { return HoldsSource() && !mActivating; });
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatusText(text); });
}

frmTestTables::~frmTestTables() = default;

// ---- Building.

void frmTestTables::BuildWindow()
{
    menuBar = Named(new QMenuBar(this), "menuBar");
    mnuFile = Named(menuBar->addMenu(QStringLiteral("1000")), "mnuFile");
    mnuFNew = MenuItem(mnuFile, "mnuFNew", "1001", "Ctrl+N");
    mnuFOpen = MenuItem(mnuFile, "mnuFOpen", "1002", "Ctrl+O");
    mnuFSave = MenuItem(mnuFile, "mnuFSave", "1004", "Ctrl+S");
    mnuFSAs = MenuItem(mnuFile, "mnuFSAs", "1005");
    mnuFile->addSeparator();
    mnuFPrint = MenuItem(mnuFile, "mnuFPrint", "1010", "Ctrl+P");
    mnuFile->addSeparator();
    mnuFExit = MenuItem(mnuFile, "mnuFExit", "1012");
    mnuEdit = Named(menuBar->addMenu(QStringLiteral("1020")), "mnuEdit");
    mnuECut = MenuItem(mnuEdit, "mnuECut", "1021", "Ctrl+X");
    mnuECopy = MenuItem(mnuEdit, "mnuECopy", "1022", "Ctrl+C");
    mnuEPaste = MenuItem(mnuEdit, "mnuEPaste", "1023", "Ctrl+V");
    mnuEdit->addSeparator();
    mnuEInsert = MenuItem(mnuEdit, "mnuEInsert", "1027");
    mnuEDelete = MenuItem(mnuEdit, "mnuEDelete", "1028");
    mnuRun = Named(menuBar->addMenu(QStringLiteral("1051")), "mnuRun");
    mnuRStart = MenuItem(mnuRun, "mnuRStart", "1061");
    mnuRAbort = MenuItem(mnuRun, "mnuRAbort", "1062");
    mnuHelp = Named(menuBar->addAction(QStringLiteral("1090")), "mnuHelp");
    // The member menuBar hides QMainWindow::menuBar() inside this class, so the bar is created by
    // hand and has to be installed here.
    setMenuBar(menuBar);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* body = new QHBoxLayout(central);
    body->setContentsMargins(6, 6, 6, 6);
    tabSections = Named(new QTabWidget(central), "tabSections");
    // The page order is part of the logic: tabSections_Click tests for index 0 and 1, and the
    // current index is cast to TablesTab to decide the file and edit commands. A page put in
    // between would shift them all. The pages are made without a parent, and addTab takes them
    // over.
    fraTestMode[0] = BuildSelectionPage();
    fraTestMode[1] = BuildControlPage();
    fraTestMode[2] = BuildMeasurementPage();
    tabSections->addTab(fraTestMode[0], QStringLiteral("Test Selection"));
    tabSections->addTab(fraTestMode[1], QStringLiteral("Test Control"));
    tabSections->addTab(fraTestMode[2], QStringLiteral("EUT Performance Measurements"));
    body->addWidget(tabSections, 1);
    body->addWidget(BuildSideColumn());
    setCentralWidget(central);

    StatusBar1 = Named(new WrappingStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    lblStatus = Named(new QLabel(StatusBar1), "StatusBar1_1");
    // A lost source is named with the way back, over further lines.
    lblStatus->setWordWrap(true);
    // An explicit minimum of 1 replaces the label's own size hint as its lower limit, so a long
    // status text wraps instead of forcing the window wider.
    lblStatus->setMinimumWidth(1);
    StatusBar1->addWidget(lblStatus, 1);
    setStatusBar(StatusBar1);
    resize(1200, 860);
}

QWidget* frmTestTables::BuildSelectionPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fraTestMode_0"));
    auto* v = new QVBoxLayout(page);

    auto* top = new QHBoxLayout;
    auto* lblRevision = Named(new QLabel(QLatin1String(mProfile.revisionCaption), page), "lblRevision");
    cmbAirFrame = Named(new QComboBox(page), "cmbAirFrame", "Select test file database");
    cmbAirFrame->setMinimumContentsLength(24);
    top->addWidget(lblRevision);
    top->addWidget(cmbAirFrame);
    top->addStretch();
    v->addLayout(top);

    auto* middle = new QHBoxLayout;
    fraPowerGroup = Named(new QGroupBox(QLatin1String(mProfile.groupFrameCaption), page), "fraPowerGroup", "Power Group Selections");
    auto* groups = new QVBoxLayout(fraPowerGroup);
    auto* groupButtons = new QButtonGroup(this);
    for (size_t g = 0; g < optTestTable.size(); ++g) {
        // The array has a fixed size and the profile may name fewer groups. With two groups,
        // buttons 0 and 1 get captions and the rest are created without text and hidden, so code
        // that loops over the array or indexes it finds a real button in each place.
        const bool exists = g < mProfile.groups.size();
        optTestTable[g] = new QRadioButton(exists ? PowerGroupCaption(mProfile, int(g)) : QString(), fraPowerGroup);
        optTestTable[g]->setObjectName(QStringLiteral("optTestTable_%1").arg(g));
        optTestTable[g]->setHidden(!exists);
        groupButtons->addButton(optTestTable[g], int(g));
        groups->addWidget(optTestTable[g]);
    }
    groups->addStretch();
    middle->addWidget(fraPowerGroup);

    fraOutputSettings = Named(new QGroupBox(QStringLiteral("Present Power Source Output Settings:"), page), "fraOutputSettings",
                              "Source output settings (display only)");
    auto* grid = new QGridLayout(fraOutputSettings);
    const char* phases[] = {"Phase A", "Phase B", "Phase C"};
    for (int p = 0; p < 3; ++p) {
        auto* l = new QLabel(QLatin1String(phases[p]), fraOutputSettings);
        l->setObjectName(QStringLiteral("lblPhase_%1").arg(p));
        grid->addWidget(l, 0, p + 1, Qt::AlignCenter);
    }
    // Returns the label so that the one for the amplitude can be kept: SetMeasurementCaptions
    // switches it between "Volts (DC):" and "Volts (RMS):". The other row labels keep their text.
    auto rowLabel = [&](int row, const QString& text, const QString& name) {
        auto* l = new QLabel(text, fraOutputSettings);
        l->setObjectName(name);
        grid->addWidget(l, row, 0);
        return l;
    };
    rowLabel(1, QStringLiteral("Mode:"), QStringLiteral("lblMode"));
    txtOprnMode = DisplayBox(fraOutputSettings, QStringLiteral("txtOprnMode"), QStringLiteral("AC"));
    grid->addWidget(txtOprnMode, 1, 1);
    rowLabel(2, QStringLiteral("Freq (Hz):"), QStringLiteral("lblFrequency"));
    txtFrequency = DisplayBox(fraOutputSettings, QStringLiteral("txtFrequency"), QStringLiteral("400.0"));
    grid->addWidget(txtFrequency, 2, 1);
    lblAmplitude = rowLabel(3, QStringLiteral("Volts (RMS):"), QStringLiteral("lblAmplitude"));
    rowLabel(4, QStringLiteral("Current Limit (A):"), QStringLiteral("lblCurrent"));
    rowLabel(5, QStringLiteral("Phase Angle (°):"), QStringLiteral("lblPhaseAngle"));
    rowLabel(6, QStringLiteral("Waveform:"), QStringLiteral("lblWaveform"));
    // Starting texts only; ShowOutputPanel overwrites them. Column 0 holds the row labels, so
    // phase p goes into column p + 1: phase C, with p = 2, lands in column 3.
    const char* angles[] = {"0.0", "240.0", "120.0"};
    for (int p = 0; p < 3; ++p) {
        txtAmplitude[size_t(p)] = DisplayBox(fraOutputSettings, QStringLiteral("txtAmplitude_%1").arg(p), QStringLiteral("0.0"));
        txtCurrent[size_t(p)] = DisplayBox(fraOutputSettings, QStringLiteral("txtCurrent_%1").arg(p), QStringLiteral("0.0"));
        txtPhaseAngle[size_t(p)] = DisplayBox(fraOutputSettings, QStringLiteral("txtPhaseAngle_%1").arg(p), QLatin1String(angles[p]));
        cmbWaveform[size_t(p)] = new QComboBox(fraOutputSettings);
        cmbWaveform[size_t(p)]->setObjectName(QStringLiteral("cmbWaveform_%1").arg(p));
        cmbWaveform[size_t(p)]->setMinimumContentsLength(8);
        grid->addWidget(txtAmplitude[size_t(p)], 3, p + 1);
        grid->addWidget(txtCurrent[size_t(p)], 4, p + 1);
        grid->addWidget(txtPhaseAngle[size_t(p)], 5, p + 1);
        grid->addWidget(cmbWaveform[size_t(p)], 6, p + 1);
    }
    // Row 7 is the first one below the waveform lists. It takes the spare height, which keeps the
    // filled rows together at the top.
    grid->setRowStretch(7, 1);
    middle->addWidget(fraOutputSettings);
    middle->addStretch();
    v->addLayout(middle);

    auto* tableRow = new QHBoxLayout;
    auto* lblTableData = Named(new QLabel(QStringLiteral("Table Data:"), page), "lblTableData");
    lblTableHeader = Named(new QLabel(page), "lblTableHeader");
    tableRow->addWidget(lblTableData);
    tableRow->addWidget(lblTableHeader, 1);
    v->addLayout(tableRow);
    grdTestNumbers = Named(new Grid(page), "grdTestNumbers", "Test table - Selected test by clicking on row");
    grdTestNumbers->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This stops editing in the cells, but the Edit menu can still change the grid. That is why
    // mnuEdit_Click reads the grid back into the engine's test table.
    grdTestNumbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(grdTestNumbers, 1);
    return page;
}

QWidget* frmTestTables::BuildControlPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fraTestMode_1"));
    auto* v = new QVBoxLayout(page);
    lblGroupLabel = Named(new QLabel(page), "lblGroupLabel");
    v->addWidget(lblGroupLabel);
    grdSettings = Named(new Grid(page), "grdSettings", "Test steps - Select test by clicking on row.");
    v->addWidget(grdSettings, 1);

    auto* texts = new QGridLayout;
    auto* lblFileHeader = Named(new QLabel(QStringLiteral("Test File Description:"), page), "lblTestFileHeader");
    txtTestFileHeader = Named(new QLineEdit(page), "txtTestFileHeader");
    auto* lblDescription = Named(new QLabel(QStringLiteral("Test Step Description:"), page), "lblStepDescription");
    txtStepDescription = Named(new QTextEdit(page), "txtStepDescription", "Additional information regarding this test.");
    txtStepDescription->setReadOnly(true);
    // Room for three lines of text at the box's own font, plus 12 pixels around them; longer
    // descriptions scroll.
    txtStepDescription->setFixedHeight(3 * txtStepDescription->fontMetrics().lineSpacing() + 12);
    texts->addWidget(lblFileHeader, 0, 0);
    texts->addWidget(txtTestFileHeader, 0, 1);
    texts->addWidget(lblDescription, 1, 0, Qt::AlignTop);
    texts->addWidget(txtStepDescription, 1, 1);
    v->addLayout(texts);

    auto* bottom = new QHBoxLayout;
    auto* fraExec = Named(new QGroupBox(QStringLiteral("Execution Controls:"), page), "fraExecControls");
    auto* ev = new QVBoxLayout(fraExec);
    cmdStart = Named(new QPushButton(QStringLiteral("Start"), fraExec), "cmdStart", "Start selected test");
    cmdAbort = Named(new QPushButton(QStringLiteral("Abort"), fraExec), "cmdAbort", "Abort test in progress");
    cmdAbort->setEnabled(false);
    for (QPushButton* b : {cmdStart, cmdAbort}) {
        b->setAutoDefault(false);
        ev->addWidget(b);
    }
    ev->addStretch();
    bottom->addWidget(fraExec);

    fraExecOptions = Named(new QGroupBox(QStringLiteral("Execution Options:"), page), "fraExecOptions");
    auto* xv = new QVBoxLayout(fraExecOptions);
    const char* execCaptions[] = {"Execute all steps", "Single Step", "Loop on Step"};
    const char* execTips[] = {"Run all tests in sequence", "Single step mode", "Loop on selected test"};
    // Execution() reads these buttons by index: 1 is single step, 2 is loop on step, and anything
    // else counts as all steps. A new order here needs the same change there.
    for (int i = 0; i < 3; ++i) {
        optExecutionControl[size_t(i)] = new QRadioButton(QLatin1String(execCaptions[i]), fraExecOptions);
        optExecutionControl[size_t(i)]->setObjectName(QStringLiteral("optExecutionControl_%1").arg(i));
        optExecutionControl[size_t(i)]->setToolTip(QLatin1String(execTips[i]));
        xv->addWidget(optExecutionControl[size_t(i)]);
    }
    optExecutionControl[0]->setChecked(true);
    chkReturnSteady = Named(new QCheckBox(QStringLiteral("Revert to Steady State on Abort"), fraExecOptions), "chkReturnSteady",
                            "Return output voltage and frequency to steady state value when user aborts.");
    chkReturnSteady->setChecked(true);
    xv->addWidget(chkReturnSteady);
    bottom->addWidget(fraExecOptions);

    fraOptions = Named(new QGroupBox(QStringLiteral("Options:"), page), "fraOptions");
    auto* ov = new QVBoxLayout(fraOptions);
    optFuncStrobe = Named(new QRadioButton(QStringLiteral("Trig List"), fraOptions), "optFuncStrobe",
                          "Generate trigger if Trig column field is set to 1. Double click cell to edit.");
    optTrigOut = Named(new QRadioButton(QStringLiteral("Trig BOT"), fraOptions), "optTrigOut",
                       "Generate trigger at beginning of each sublist");
    // Nothing is connected yet, so this tick does not run optTrigOut_Click and leaves the step
    // grid as it is. The two trigger buttons exclude each other because they share fraOptions as
    // parent; the execution options have their own frame and stay independent of them.
    optTrigOut->setChecked(true);
    chkAutoAcquire = Named(new QCheckBox(QStringLiteral("Auto-acquire EUT Data after execution"), fraOptions), "chkAutoAcquire",
                           "Acquire EUT data after test run.");
    chkPhaseDisplay = Named(new QCheckBox(QStringLiteral("Show Phase B, C data"), fraOptions), "chkPhaseDisplay",
                            "Show/Hide column data for phases B and C.");
    chkPhaseDisplay->setChecked(true);
    auto* trig = new QHBoxLayout;
    trig->addWidget(optFuncStrobe);
    trig->addWidget(optTrigOut);
    ov->addLayout(trig);
    ov->addWidget(chkAutoAcquire);
    ov->addWidget(chkPhaseDisplay);
    ov->addStretch();
    bottom->addWidget(fraOptions);

    auto* fraStatus = Named(new QGroupBox(QStringLiteral("Test Status:"), page), "fraTestStatus");
    auto* sv = new QVBoxLayout(fraStatus);
    // The longer of the two captions, with its times, sets the minimum width for both labels.
    // Texts of that length then fit without the layout shifting while the times count.
    const QString wide = ProgressText(QStringLiteral("Complete test: "), 0, 0);
    lblProgressStep = Named(new QLabel(QStringLiteral("Active step:"), fraStatus), "lblProgressStep",
                            "Time elapsed and total test time for selected step in days, hours, minutes and seconds");
    lblProgressTest = Named(new QLabel(QStringLiteral("Complete test:"), fraStatus), "lblProgressTest",
                            "Time elapsed and total test time in days, hours, minutes and seconds");
    for (QLabel* l : {lblProgressStep, lblProgressTest})
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(wide) + 8);
    pgbProgressStep = Named(new QProgressBar(fraStatus), "pgbProgressStep");
    pgbProgressTest = Named(new QProgressBar(fraStatus), "pgbProgressTest");
    for (QProgressBar* b : {pgbProgressStep, pgbProgressTest}) {
        // A maximum of 1 with value 0 draws an empty bar. With minimum and maximum both 0,
        // QProgressBar would show its moving busy display instead.
        b->setRange(0, 1);
        b->setValue(0);
        b->setTextVisible(false);
    }
    sv->addWidget(lblProgressStep);
    sv->addWidget(pgbProgressStep);
    sv->addWidget(lblProgressTest);
    sv->addWidget(pgbProgressTest);
    sv->addStretch();
    bottom->addWidget(fraStatus, 1);
    v->addLayout(bottom);
    return page;
}

QWidget* frmTestTables::BuildMeasurementPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fraTestMode_2"));
    auto* v = new QVBoxLayout(page);
    panMeas = new TablesMeasPanel(mProfile, mProgramFolder, page);
    v->addWidget(panMeas, 1);
    // The window keeps its own pointers to the panel's controls so its methods can reach them
    // directly. The panel still owns them, and they are the same widgets, not copies.
    tabLoadMeas = panMeas->tabLoadMeas;
    // Starts at 1: element 0 of the window's array is not taken from the panel.
    for (size_t i = 1; i < fraMeas.size(); ++i) fraMeas[i] = panMeas->fraMeas[i];
    cmbTestFrequency = panMeas->cmbTestFrequency;
    lblVoltRMS = panMeas->lblVoltRMS;
    lblCurrRMS = panMeas->lblCurrRMS;
    lblFreqMeas = panMeas->lblFreqMeas;
    lblPowerlev = panMeas->lblPowerlev;
    lblUnBal = panMeas->lblUnBal;
    fraEutCategory = panMeas->fraEUTCategory;
    optEutCategory = panMeas->optEUTCategory;
    panMeas->SetEutCategoryVisible(false);
    return page;
}

QWidget* frmTestTables::BuildSideColumn()
{
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("sideColumn"));
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);

    fraOutputRelay = Named(new QGroupBox(QStringLiteral("Pwr Output:"), side), "fraOutputRelay");
    auto* relay = new QHBoxLayout(fraOutputRelay);
    cmdOutputOn = Named(new QPushButton(QStringLiteral("On"), fraOutputRelay), "cmdOutputOn", "Close Output Relay ");
    cmdOutputOff = Named(new QPushButton(QStringLiteral("Off"), fraOutputRelay), "cmdOutputOff",
                         "Open Output Relay (aborts test in progress)");
    for (QPushButton* b : {cmdOutputOn, cmdOutputOff}) {
        b->setAutoDefault(false);
        relay->addWidget(b);
    }
    v->addWidget(fraOutputRelay);
    CreateOutputIndicator(side, imgOutput, lblOutput);
    auto* indicator = new QHBoxLayout;
    indicator->addWidget(imgOutput);
    indicator->addWidget(lblOutput);
    indicator->addStretch();
    v->addLayout(indicator);

    auto* fraSlew = Named(new QGroupBox(QStringLiteral("FSlew MAX:"), side), "fraMaxFreqSlew",
                          "Limits rate of frequency changes unless FSlew is specified in test");
    auto* slew = new QHBoxLayout(fraSlew);
    txtMaxFreqSlew = Named(new QLineEdit(QStringLiteral("100"), fraSlew), "txtMaxFreqSlew");
    auto* lblHzs = Named(new QLabel(QStringLiteral("Hz/s"), fraSlew), "lblHzs");
    slew->addWidget(txtMaxFreqSlew);
    slew->addWidget(lblHzs);
    v->addWidget(fraSlew);

    cmdPrint = Named(new QPushButton(QStringLiteral("&Print"), side), "cmdPrint", "Print test report for selected test");
    cmdPrint->setAutoDefault(false);
    v->addWidget(cmdPrint);
    // Has to run before the lines below, which use fraUserData and the text boxes for the report's
    // user data.
    v->addWidget(BuildUserDataFrame(*this));
    // Only these profiles get the input box. TakeReportSnapshot tests the pointer for that reason,
    // and any new use of txtInput has to do the same.
    if (mProfile.hasInputControl) {
        txtInput = Named(new QLineEdit(fraUserData), "txtInput");
        if (auto* form = qobject_cast<QFormLayout*>(fraUserData->layout())) form->addRow(QStringLiteral("Input:"), txtInput);
    }
    txtTestedBy->setText(QStringLiteral("Test department"));
    txtHumidity->setText(QStringLiteral("95 %"));
    txtTemp->setText(QString::fromUtf8(mProfile.texts.temperature));
    lblTestInProgress = Named(new QLabel(QStringLiteral("Test in progress"), side), "lblTestInProgress", "Test Status");
    lblTestInProgress->setHidden(true);
    lblDemo = Named(new QLabel(QStringLiteral("DEMO MODE ONLY !!!"), side), "lblDemo");
    lblDemo->setHidden(true);
    v->addWidget(lblTestInProgress);
    v->addWidget(lblDemo);
    v->addStretch();
    return side;
}

void frmTestTables::ConnectControls()
{
    // Lists and options run their handling on every change, from code too (set-up and the activation
    // checks rely on it); push buttons and menu items on the operator's click only.
    for (size_t g = 0; g < optTestTable.size(); ++g)
        connect(optTestTable[g], &QRadioButton::toggled, this, [this, g](bool on) {
            // Changing the group emits toggled twice. Going from group 0 to group 2, button 0
            // reports false and button 2 reports true; without this test the engine would also be
            // told of group 0 again.
            if (on) mEngine->PowerGroupClick(int(g));
        });
    connect(cmbAirFrame, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means no revision is chosen, as FillRevisions leaves it, and is not
        // passed on.
        if (index >= 0) mEngine->RevisionClick(index);
    });
    // The test-frequency list is the measurement page's (its selection runs the page's handling).
    connect(grdTestNumbers, &QTableWidget::cellClicked, this, [this](int row, int col) {
        // Qt counts cells from 0 and the engine from 1, so a click on the first cell arrives as
        // (0, 0) and is passed on as (1, 1). Clicks during a test are dropped, which keeps the
        // selected test fixed while it runs.
        if (!mRun->TestRunning()) mEngine->TestTableClick(row + 1, col + 1);
    });
    // A link row (A350) shows the pointing hand while it is the active row.
    connect(grdTestNumbers, &QTableWidget::currentCellChanged, this, [this](int row) {
        // LinkRows counts from 1. With no current cell Qt gives row -1, which becomes 0 and
        // matches no data row. The cursor is set on the viewport because that is the widget the
        // mouse is over inside the table.
        if (mEngine->LinkRows().contains(row + 1)) grdTestNumbers->viewport()->setCursor(Qt::PointingHandCursor);
        else grdTestNumbers->viewport()->unsetCursor();
    });
    connect(tabSections, &QTabWidget::currentChanged, this, &frmTestTables::tabSections_Click);
    connect(chkPhaseDisplay, &QCheckBox::toggled, this, &frmTestTables::chkPhaseDisplay_Click);
    connect(optFuncStrobe, &QRadioButton::toggled, this, [this](bool on) {
        if (on) optFuncStrobe_Click();
    });
    connect(optTrigOut, &QRadioButton::toggled, this, [this](bool on) {
        if (on) optTrigOut_Click();
    });
    connect(cmdStart, &QPushButton::clicked, this, &frmTestTables::cmdStart_Click);
    connect(mnuRStart, &QAction::triggered, this, &frmTestTables::mnuRStart_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmTestTables::cmdAbort_Click);
    connect(mnuRAbort, &QAction::triggered, this, &frmTestTables::cmdAbort_Click);
    connect(cmdOutputOn, &QPushButton::clicked, this, &frmTestTables::cmdOutputOn_Click);
    connect(cmdOutputOff, &QPushButton::clicked, this, &frmTestTables::cmdOutputOff_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmTestTables::mnuHelp_Click);
    connect(mnuFExit, &QAction::triggered, this, &QWidget::close);
    connect(txtMaxFreqSlew, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setText emits textChanged again, so this handler runs a second time on the corrected
        // text. It ends there because the text then equals what MaxFreqSlewText returns; that
        // function must therefore leave its own results unchanged.
        const QString kept = MaxFreqSlewText(text);
        if (kept != text) txtMaxFreqSlew->setText(kept);
    });
    // For the resize handling in eventFilter, which fits the column widths again.
    grdTestNumbers->installEventFilter(this);
    grdSettings->installEventFilter(this);
    connect(mnuFNew, &QAction::triggered, this, &frmTestTables::mnuFNew_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmTestTables::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmTestTables::mnuFSave_Click);
    connect(mnuFSAs, &QAction::triggered, this, &frmTestTables::mnuFSAs_Click);
    connect(mnuFPrint, &QAction::triggered, this, &frmTestTables::mnuFPrint_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmTestTables::cmdPrint_Click);
    const std::pair<QAction*, EditCommand> edits[] = {{mnuECut, EditCommand::Cut}, {mnuECopy, EditCommand::Copy},
                                                      {mnuEPaste, EditCommand::Paste}, {mnuEInsert, EditCommand::InsertRow},
                                                      {mnuEDelete, EditCommand::DeleteRow}};
    // The init capture makes a plain variable of `command`: a structured binding cannot be
    // captured by name before C++20.
    for (const auto& [action, command] : edits)
        connect(action, &QAction::triggered, this, [this, command = command] { mnuEdit_Click(command); });
    // The step grid: a cell entering or leaving edit mode marks the table changed (not in the Trig
    // column); moving to another row shows that step's time and description.
    connect(grdSettings, &Grid::editModeChanged, this,
            [this](int, int col, bool) { MarkStepTableChanged(col, mEngine->TrigColumn(), mEngine->StepTableChangedFlag()); });
    connect(grdSettings, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        // Compares rows because currentCellChanged also fires when only the column changes. Row -1
        // (no current cell) is skipped, and during a run the description is left alone while the
        // run moves through the steps.
        if (row >= 0 && row != previousRow && !mRunning) ShowStepDescription(StepFromGrid(*grdSettings, row + 1), 1, *this);
    });
    // The measurement page: its status texts go to the status bar; its controls' states decide Start,
    // Print and the frequency list; the window's group and revision drive its limits and sweeps.
    connect(panMeas, &TablesMeasPanel::statusText, this, &frmTestTables::SetStatusText);
    connect(panMeas, &TablesMeasPanel::controlsChanged, this, [this] {
        // Taken afresh from both conditions at each change: a sweep and a single pass each count
        // as an acquisition, and it ends only when neither is active.
        mState.acquisitionRunning = panMeas->Engine().SweepActive() || panMeas->Engine().PassActive();
        UpdateCommandStates();
    });
    // Callbacks rather than values, so the panel gets the group, revision and folder as they are
    // when it asks, with no copy to keep up to date after a selection changes.
    panMeas->SetSelectionSource([this] { return mEngine->SelectedPowerGroup(); }, [this] { return mEngine->TestRevision(); });
    panMeas->SetLibraryFolderSource([this] { return mEngine->LibraryFolder(); });
    // "Tbl 7"/"Tbl 8": the choice loads its limits at once and holds over activations (ActivationLimitSet).
    connect(panMeas, &TablesMeasPanel::limitSetChosen, this, [this](int set) {
        mState.chosenThreePhaseLimitSet = set;
        LoadDistortionLimits(set);
    });
}

// Works out the states from mRunning, mTestStarted, mPrinting, the current tab and the measurement
// engine's controls, so it has to be called after a change to any of them. Save, Save As and the
// Abort commands are not handled here; the Abort button is switched by SetRunning and
// SetAbortEnabled.
void frmTestTables::UpdateCommandStates()
{
    const MeasControls& c = panMeas->Engine().Controls();
    cmdStart->setEnabled(!mRunning && c.start);
    mnuRStart->setEnabled(!mRunning && c.start);
    // Print waits for a test to have started, and while a run, a measurement or a sweep is in progress,
    // and while it prints.
    const bool print = mTestStarted && !mRunning && c.print && !mPrinting;
    cmdPrint->setEnabled(print);
    mnuFPrint->setEnabled(print);
    const TablesCommandState files = CommandStateFor(mRunning, TablesTab(tabSections->currentIndex()));
    mnuFNew->setEnabled(files.fileNew);
    mnuFOpen->setEnabled(files.fileOpen);
    for (QAction* a : {mnuECut, mnuECopy, mnuEPaste, mnuEInsert, mnuEDelete}) a->setEnabled(files.edit);
}

MeasEngine& frmTestTables::Meas() { return panMeas->Engine(); }

ReportUserData frmTestTables::UserData() const
{
    return {txtEUT->text(),  txtTestedBy->text(), txtComment->text(), txtSite->text(),
            txtTemp->text(), txtHumidity->text(), txtPressure->text()};
}

// Edits made in the cells exist only in the grid until this copies them into the engine's table.
// Both save paths call it first; otherwise the engine would save the table as it was before the
// edits. The description and phase display are not cell contents, so they are carried over from
// the old table.
void frmTestTables::TakeStepTableFromGrid()
{
    GridTable& table = mEngine->StepTable();
    GridTable shown = TableFromGrid(*grdSettings, table.description, table.phaseDisplay);
    table = std::move(shown);
}

// ---- File and Edit menus.

void frmTestTables::mnuFNew_Click()
{
    if (mRunning) return;
    StepFileNew(*mEngine, *grdSettings);
}

void frmTestTables::mnuFOpen_Click()
{
    if (mRunning) return;
    StepFileOpen(*mEngine);
}

void frmTestTables::mnuFSave_Click()
{
    TakeStepTableFromGrid();
    StepFileSave(*mEngine);
}

void frmTestTables::mnuFSAs_Click() { (void)SaveEditedStepTable(); }

void frmTestTables::SaveStepTableAs() { mnuFSAs_Click(); }

bool frmTestTables::SaveEditedStepTable()
{
    TakeStepTableFromGrid();
    return StepFileSaveAs(*mEngine);
}

void frmTestTables::mnuEdit_Click(EditCommand command)
{
    // Read once, before the command runs, so the test below speaks of the same tab the command was
    // given for.
    const auto tab = TablesTab(tabSections->currentIndex());
    RunEditCommand(mEditBuffers, tab, *grdTestNumbers, *grdSettings, command, mRunning, mEngine->StepTableChangedFlag());
    // A row click reads the test table the grid shows (its edits are never saved).
    if (tab == TablesTab::TestSelection && command != EditCommand::Copy) {
        GridTable shown = TableFromGrid(*grdTestNumbers, mEngine->TestTable().description);
        mEngine->SetTestTable(std::move(shown));
    }
}

// ---- Report.

void frmTestTables::FillReportRecord()
{
    ::FillReportRecord(mReport, mProfile, gOutputMode, mEngine->OpenedStepFile(), mEngine->StepFilePath(), UserData());
    mReport.Source.TakeAtRunStart();
    // The run starts at the first step, or at the selected one when it runs steps singly.
    if (!SourceConnected())
        UseStepNominal(mReport, StepTable(), Execution() == ExecutionControl::AllSteps ? 1 : std::max(1, StepGridActiveRow()),
                       gOutputMode);
}

// Fills the record as a run would, then takes back what only a run can give: the end time equals
// the start time, and the source is forgotten. Forgetting has to come after FillReportRecord,
// which takes the source.
void frmTestTables::FillReportRecordAtSetup()
{
    FillReportRecord();
    mReport.TestResult = QStringLiteral("No Test Selected");
    mReport.EndTime = mReport.StartTime;
    // No run is made yet: a report names the source connected when it is printed.
    mReport.Source.Forget();
    mReportCutShort = false;
}

void frmTestTables::SetReportResult(const QString& text) { mReport.TestResult = text; }

// The cut-short mark is kept beside the record, not in it; TakeReportSnapshot passes it to the
// report as endCutShort. Time and mark are set together so that they describe the same run.
void frmTestTables::StampReportEndTime(bool cutShort, const QDateTime& when)
{
    mReport.EndTime = SystemDateTime(when);
    mReportCutShort = cutShort;
}

// No method in these sources clears mTestStarted again, so after the first test Print depends only
// on the other conditions in UpdateCommandStates.
void frmTestTables::EnablePrint()
{
    mTestStarted = true;
    UpdateCommandStates();
}

// Collects by value what the report needs from the window, so the writer does not read controls
// that may change while events are handled. The grids are read as they are shown, edits included.
ReportSnapshot frmTestTables::TakeReportSnapshot()
{
    ReportSnapshot s;
    // Works on mReport itself, before the copy, so the blanks stay in the window's record as well
    // as going into the snapshot.
    BlankEmptyReportFields(mReport);
    s.record = mReport;
    s.endCutShort = mReportCutShort;
    s.powerGroup = mEngine->SelectedPowerGroup();
    s.loadedGroup = mEngine->PowerGroup();
    s.testRevision = mEngine->TestRevision();
    s.outputMode = gOutputMode;
    s.phaseMode = gPhaseMode;
    s.appTitle = gAppTitle;
    s.appVersion = gAppVersion;
    s.airFrameItem = cmbAirFrame->currentText();
    s.testLabel = mEngine->TestLabel();
    s.observations = panMeas->txtObservations->toPlainText();
    s.printed = QDateTime::currentDateTime();
    s.testTable = TableFromGrid(*grdTestNumbers);
    s.stepTable = TableFromGrid(*grdSettings);
    s.trigColumn = mEngine->TrigColumn();
    if (txtInput) s.input = txtInput->text();
    TakeReportMeasurements(s, mProfile, panMeas->Engine(), panMeas->TestFrequencyIndex());
    // The graphs of what the selected frequency's pass captured: another pass's graph, or a graph of a
    // capture never made, is not this measurement.
    for (size_t p = 0; p < 3; ++p) {
        if (s.selectedCapture.waveform[p]) s.waveformGraphs[p] = ReportGraphPicture(*panMeas->pegoCurrent[p]);
        if (s.selectedCapture.spectrum[p]) s.spectrumGraphs[p] = ReportGraphPicture(*panMeas->pegoSpectrum[p]);
    }
    return s;
}

void frmTestTables::mnuFPrint_Click()
{
    // Printing handles events whenever it reports its progress, so another Print click can arrive
    // before this call has returned. mPrinting turns that click away, and through
    // OperationStanding it also makes a close wait until printing is over.
    if (mPrinting || mRunning) return;
    mReport.Comment = txtComment->text();
    mPrinting = true;
    UpdateCommandStates();
    SetStatusText(QStringLiteral("Printing Report, please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CopyReportUserData(mReport, UserData());
    QString after = QStringLiteral("Ready...");
    // A std::exception ends here, and the lines after the block still run: the cursor comes back,
    // mPrinting is cleared and the status reads "Ready...", since `after` was not replaced. An
    // exception that IsDialogRefused recognises shows no box.
    try {
        after = PrintTableReport(mProfile, mEngine->SelectedPowerGroup(), mProgramFolder, [this] { return TakeReportSnapshot(); },
                                 [this](const QString& text) {
                                     SetStatusText(text);
                                     DoEvents();
                                 },
                                 mEngine->TestRevision());
    } catch (const std::exception& e) {
        if (!IsDialogRefused(e))
            MsgBox(WriterErrorHead(mProfile) + QStringLiteral("\r\n") + QString::fromUtf8(e.what()), vbCritical, gAppTitle);
    }
    // Override cursors form a stack in Qt, so each one set needs exactly one restore. With this
    // skipped, the wait cursor would stay over the whole application.
    QApplication::restoreOverrideCursor();
    mPrinting = false;
    UpdateCommandStates();
    SetStatusText(after);
}

// Differs from the Print menu item, which prints at once with whatever has been measured: the
// button has missing EUT data acquired first, and reaches the same printing through
// mnuFPrint_Click.
void frmTestTables::cmdPrint_Click()
{
    // With no EUT data acquired Print acquires first: measurement passes, which start once no exchange
    // step is on the stack, as Update and Acquire do.
    if (!panMeas->Engine().EutDataAcquired() && !mStartGate->Admit()) return;
    PrintButtonClick(
        panMeas->Engine().EutDataAcquired(), [this] { panMeas->Engine().AutoAcquireClick(); },
        [this] {
            // A failed acquisition still prints: the report holds what was measured and says "Not measured"
            // for the rest. One that closing the window stopped does not (the close waits on the deferred
            // close).
            if (!mDeferredClose->isActive()) mnuFPrint_Click();
        },
        [this](const QString& text) { SetStatusText(text); });
}

// ---- Measurement.

std::optional<QString> frmTestTables::AcquireEutData()
{
    // No value means the measurement gave no result. A sweep cut short still counts as one: with
    // files written the text is the aborted status, a space and the files' text; with none it is
    // the status alone, without a trailing space.
    MeasEngine& meas = panMeas->Engine();
    if (!meas.GetTestDataFromPowerSupply()) return std::nullopt;
    const QString written = meas.WrittenDataFilesText();
    if (!meas.SweepCutShort()) return written;
    return QLatin1String(kStatusMeasurementAborted) + (written.isEmpty() ? QString() : QLatin1Char(' ') + written);
}

// Both marks have to go together. If the EUT mark were left, cmdPrint_Click would take the earlier
// data as acquired and print it without measuring again.
void frmTestTables::ClearAcquiredData()
{
    ClearEutAcquired();
    ClearMeasuredFrequencies();
}

void frmTestTables::ClearEutAcquired() { panMeas->Engine().ClearEutDataAcquired(); }

void frmTestTables::ClearMeasuredFrequencies() { panMeas->Engine().ClearMeasDataAcquired(); }

void frmTestTables::ClearMeasuredData() { panMeas->Engine().ClearMeasDataAcquired(); }

void frmTestTables::LoadDistortionLimits(int limitSet)
{
    panMeas->ShowLimitChoice(limitSet);
    // The choice is shown for every profile, but only those that read their limits at activation
    // load them here; for the others the method ends at this point.
    if (MeasProfileOf(mProfile).distortionRead != DistortionLimitsRead::AtActivation) return;
    // The folder below the program folder: the engine puts the program folder in front.
    panMeas->Engine().LoadDistortionLimits(mEngine->LibraryFolder(), limitSet);
}

void frmTestTables::InitMeasurementDisplays(int sampleCount)
{
    (void)sampleCount;   // the page computes it from the same settings
    panMeas->Engine().InitMeasurement();
    panMeas->InitGraphs();
    for (int p = 0; p < 3; ++p) panMeas->ShowSpectrumTable(p);
}

void frmTestTables::SetAdvancedDisplaysVisible(bool visible) { panMeas->SetAdvancedDisplaysVisible(visible); }

// ---- Window events.

bool frmTestTables::eventFilter(QObject* watched, QEvent* e)
{
    // Uses the widths that ShowTestTable and ShowStepTable kept with the last table shown. The
    // event still goes on to the base class, so the grid does its own resizing too.
    if (e->type() == QEvent::Resize) {
        if (watched == grdTestNumbers) ApplyColumnWidths(*grdTestNumbers, mTestWidths);
        if (watched == grdSettings) ApplyColumnWidths(*grdSettings, mStepWidths);
    }
    return QMainWindow::eventFilter(watched, e);
}

bool frmTestTables::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && !mSettingUp) Form_Activate();
    return QMainWindow::event(e);
}

void frmTestTables::Form_Activate()
{
    if (mActivating) return;   // a box of the checks closing activates the window again
    // OperationStanding and HoldsSource read this flag too, so a close that arrives while a box of
    // the checks is open waits until Activate has returned.
    mActivating = true;
    mSteps->Activate();
    mActivating = false;
}

// Answers whether the window may go away, so it counts everything that still has a call on the
// stack, whether or not the source is in use. HoldsSource asks the narrower question.
bool frmTestTables::OperationStanding() const
{
    // A box of the run (its end's, or one of its checks once stopped) is on the stack as well: the window
    // does not go from under it.
    return mRunning || mRun->InStart() || panMeas->Engine().Busy() || mPrinting || mActivating || mRun->Queue().Busy()
           || mRun->InEndBox();
}

// Says whether the source is in use, which can end before the operation has unwound. A run stopped
// in its checks with a question still open is in InStart, so OperationStanding is true, but
// StoppedInChecks makes `run` false here. In the same way, a busy queue that only waits on an end
// box does not count.
bool frmTestTables::HoldsSource() const
{
    // The steps an Abort queued hold the source until they have gone out: a box they show then does not.
    const bool queued = mRun->Queue().Busy() && !mRun->InEndBox();
    const bool run = (mRunning || mRun->InStart()) && !mRun->StoppedInChecks();
    return run || panMeas->Engine().Busy() || mPrinting || mActivating || queued;
}

// Only asks for the stop and returns; callers must wait on OperationStanding or HoldsSource for
// the end. A measurement and a run are handled separately, since either may be active. A run
// already told to abort is not told again, and printing has no stop here: it is waited for.
void frmTestTables::StopStandingOperation()
{
    MeasEngine& meas = panMeas->Engine();
    if (meas.Busy()) meas.RequestStop();
    if (mRun->TestRunning() && !mRun->AbortRequested()) cmdAbort_Click();
    // Still in its checks (a question open): the run ends there, sending nothing.
    else if (mRun->InStart() && !mRun->TestRunning()) mRun->RequestAbort();
}

void frmTestTables::closeEvent(QCloseEvent* e)
{
    // An operation still stands on this window, waiting with the event queue running: what can stop is
    // stopped (the run aborted, the measurement as "Abort Meas." ends it), and the window closes once it
    // has unwound. The window is never deleted from under it.
    if (OperationStanding()) {
        StopStandingOperation();
        // Starting a timer that is already active only restarts its 20 ms, so repeated clicks on
        // the close box do no harm. While it is active, cmdPrint_Click also knows that a close is
        // waiting and does not go on to print.
        mDeferredClose->start();
        e->ignore();
        return;
    }
    // A close can get here directly after the operation ended, before the timer's next tick. Left
    // active, the timer would close the window again even after the operator had declined in
    // QueryClose.
    mDeferredClose->stop();
    if (!mSteps->QueryClose()) {
        e->ignore();
        return;
    }
    e->accept();
}

void frmTestTables::tabSections_Click(int tab)
{
    if (tab == 0) ShowOutputPanel(SteadyStatePanel(WaveformListCounts()));
    // The leading :: is needed: the class has its own ShowPhaseBCColumns(bool), which hides the
    // free function that takes a grid. The columns are set again on each visit to the tab, so they
    // match the check box.
    if (tab == 1) ::ShowPhaseBCColumns(*grdSettings, chkPhaseDisplay->isChecked());
    UpdateCommandStates();
}

void frmTestTables::mnuHelp_Click() { ShowHelp(mProfile.helpTopic); }

void frmTestTables::cmdStart_Click()
{
    if (mStartGate->Admit()) mRun->RunTest();
}

// Follows the button's state, so a start from the menu meets the same conditions as a click on
// Start.
void frmTestTables::mnuRStart_Click()
{
    if (cmdStart->isEnabled()) cmdStart_Click();
}

void frmTestTables::cmdAbort_Click() { mRun->Abort(); }

void frmTestTables::cmdOutputOn_Click() { mRun->OutputOn(); }

void frmTestTables::cmdOutputOff_Click() { mRun->OutputOff(); }

void frmTestTables::optFuncStrobe_Click()
{
    const int col = FindColumn(*grdSettings, QStringLiteral("Trig"));
    // Leaves the grid alone when the heading is not found or stands in the first column.
    if (col <= 1) return;
    grdSettings->setColHidden(col, false);
    // Runs from 0 to maxRows() inclusive, one row above data row 1 as well as the data rows: a
    // table of 10 rows gets 11 calls.
    for (int r = 0; r <= grdSettings->maxRows(); ++r) grdSettings->setBackColor(r, col, kLightYellow);
}

void frmTestTables::optTrigOut_Click()
{
    const int col = FindColumn(*grdSettings, QStringLiteral("Trig"));
    if (col <= 1) return;
    // Hides the column without touching its values, so they are there again when "Trig List" is
    // chosen. The white takes back the yellow set by the other option.
    grdSettings->setColHidden(col, true);
    for (int r = 0; r <= grdSettings->maxRows(); ++r) grdSettings->setBackColor(r, col, Qt::white);
}

void frmTestTables::chkPhaseDisplay_Click()
{
    // Outside three-phase mode a change of the box leaves the columns as they are.
    if (gPhaseMode == PhaseThree) ::ShowPhaseBCColumns(*grdSettings, chkPhaseDisplay->isChecked());
}

void frmTestTables::cmbTestFrequency_Click(int item)
{
    if (item >= 0) panMeas->cmbTestFrequency_Click(item);
}

// ---- ProgressView / TablesView.

int frmTestTables::BarValue(ProgressBar bar) const
{
    return (bar == ProgressBar::Step ? pgbProgressStep : pgbProgressTest)->value();
}

int frmTestTables::BarMax(ProgressBar bar) const
{
    return (bar == ProgressBar::Step ? pgbProgressStep : pgbProgressTest)->maximum();
}

// QProgressBar ignores a value outside its range, so the maximum has to be set first. On a fresh
// bar, whose range is 0 to 1, a value of 30 does nothing until SetBarMax has been called with 30
// or more.
void frmTestTables::SetBarValue(ProgressBar bar, int value)
{
    (bar == ProgressBar::Step ? pgbProgressStep : pgbProgressTest)->setValue(value);
}

// If the present value no longer fits, Qt resets the bar: at value 40, a new maximum of 30 leaves
// BarValue returning -1, one below the minimum. A maximum of 0 turns on the busy display.
void frmTestTables::SetBarMax(ProgressBar bar, int max)
{
    (bar == ProgressBar::Step ? pgbProgressStep : pgbProgressTest)->setMaximum(max);
}

void frmTestTables::SetBarCaption(ProgressBar bar, const QString& text)
{
    (bar == ProgressBar::Step ? lblProgressStep : lblProgressTest)->setText(text);
}

// Steps count from 1 and Qt's rows from 0, so step 1 selects row 0. A row outside the table is
// ignored and the selection stays.
void frmTestTables::SelectStepRow(int row)
{
    if (row >= 1 && row <= grdSettings->maxRows()) grdSettings->selectRow(row - 1);
}

// The one place here that writes the status label. ShowStatus and the measurement page's
// statusText both come through it, so whoever listens to statusShown receives their texts as well.
void frmTestTables::SetStatusText(const QString& text)
{
    lblStatus->setText(text);
    Q_EMIT statusShown(text);
}

ExecutionControl frmTestTables::Execution() const
{
    if (optExecutionControl[1]->isChecked()) return ExecutionControl::SingleStep;
    if (optExecutionControl[2]->isChecked()) return ExecutionControl::LoopOnStep;
    return ExecutionControl::AllSteps;
}

void frmTestTables::ProcessEvents() { DoEvents(); }

void frmTestTables::ShowTestTable(const GridTable& table)
{
    // Kept before the grid is filled, so a resize that happens during filling already uses the new
    // table's widths.
    mTestWidths = table.widths;
    ShowTestTableInGrid(*grdTestNumbers, table);
}

void frmTestTables::SetTableHeader(const QString& text) { lblTableHeader->setText(text); }

void frmTestTables::SetGroupLabel(const QString& text) { lblGroupLabel->setText(text); }

bool frmTestTables::GroupTicked(int group) const
{
    return group >= 0 && group < int(optTestTable.size()) && optTestTable[size_t(group)]->isChecked();
}

// Goes through the radio button, so the toggled handler passes the group to the engine as a click
// would. Ticking the button that is already ticked emits nothing, and the engine is not called.
void frmTestTables::TickGroup(int group)
{
    if (group >= 0 && group < int(optTestTable.size())) optTestTable[size_t(group)]->setChecked(true);
}

void frmTestTables::SetGroupEnabled(int group, bool enabled)
{
    if (group >= 0 && group < int(optTestTable.size())) optTestTable[size_t(group)]->setEnabled(enabled);
}

void frmTestTables::SetGroupCaption(int group, const QString& caption)
{
    if (group >= 0 && group < int(optTestTable.size())) optTestTable[size_t(group)]->setText(caption);
}

void frmTestTables::SelectTestFrequency(int item, bool enabled)
{
    panMeas->SelectTestFrequency(gOutputMode == ModeDc ? 0 : item, enabled);
}

bool frmTestTables::FirstMeasurementTabSelected() const { return panMeas->FirstMeasurementTabSelected(); }

void frmTestTables::SetEutCategoryVisible(bool visible) { panMeas->SetEutCategoryVisible(visible); }

void frmTestTables::ShowStepTable(const GridTable& table, const StepGridLook& look)
{
    mStepWidths = table.widths;
    ShowTableInGrid(*grdSettings, table);
    ApplyStepGridLook(*grdSettings, look);
    DeclareStepNumberColumns(*grdSettings, table);
}

QString frmTestTables::TestFileHeader() const { return txtTestFileHeader->text(); }

void frmTestTables::SetTestFileHeader(const QString& text) { txtTestFileHeader->setText(text); }

void frmTestTables::SetStepDescription(const QString& text) { txtStepDescription->setPlainText(text); }

bool frmTestTables::PhaseDisplayTicked() const { return chkPhaseDisplay->isChecked(); }

void frmTestTables::UntickPhaseDisplay() { chkPhaseDisplay->setChecked(false); }

void frmTestTables::ShowPhaseBCColumns(bool show) { ::ShowPhaseBCColumns(*grdSettings, show); }

bool frmTestTables::TrigBot() const { return optTrigOut->isChecked(); }

void frmTestTables::SetGroupHidden(int group, bool hidden)
{
    // The limit here is the number of groups in the profile, not the size of the button array as
    // in the methods above, so a button without a group cannot be made visible.
    if (group >= 0 && group < int(mProfile.groups.size())) optTestTable[size_t(group)]->setHidden(hidden);
}

void frmTestTables::ShowTableLink(const QList<int>& rows, int column, const QString& text, const QColor& color)
{
    // First takes colour and underline off the whole column, so rows that were links before do not
    // keep the look when the new list leaves them out. With a column beyond the table this loop
    // does nothing. A cell without an item has no font to reset.
    for (int r = 1; r <= grdTestNumbers->maxRows() && column <= grdTestNumbers->maxCols(); ++r) {
        grdTestNumbers->setForeColor(r, column, QColor());
        if (QTableWidgetItem* item = grdTestNumbers->item(r - 1, column - 1)) {
            QFont f = item->font();
            f.setUnderline(false);
            item->setFont(f);
        }
    }
    for (int r : rows) {
        grdTestNumbers->setText(r, column, text);
        grdTestNumbers->setForeColor(r, column, color);
        // Fetched after setText, because an empty cell may have had no item until then; if there
        // is still none, the row is skipped. The row height is fitted last, as the link text may
        // need more lines than the text it replaced.
        QTableWidgetItem* item = grdTestNumbers->item(r - 1, column - 1);
        if (!item) continue;
        QFont f = item->font();
        f.setUnderline(true);
        item->setFont(f);
        grdTestNumbers->resizeRowToContents(r - 1);
    }
}

void frmTestTables::RevisionChanged(int revision)
{
    // A profile without this function keeps one list of frequencies for all its revisions.
    if (!mProfile.frequencyEntriesForRevision) return;
    const QStringList entries = mProfile.frequencyEntriesForRevision(revision);
    QStringList shown;
    for (int i = 0; i < cmbTestFrequency->count(); ++i) shown << cmbTestFrequency->itemText(i);
    // With the same entries the list is not refilled, which would disturb the choice for nothing.
    if (entries == shown) return;
    // The chosen entry stays when the new list has it (the source keeps its frequency), else the entry of
    // the source's frequency is chosen as at opening.
    const QString chosen = cmbTestFrequency->currentText();
    FillTestFrequencies(entries);
    // `chosen` had to be read before the refill replaced the list. If "400" was chosen and the new
    // entries are "360", "400" and "800", keep is 1; without "400" it is -1 and the start entry is
    // selected. Signals are blocked for a kept entry, so selecting it again does not run the
    // handling of a new frequency.
    const int keep = int(entries.indexOf(chosen));
    if (keep >= 0) {
        const QSignalBlocker block(cmbTestFrequency);
        cmbTestFrequency->setCurrentIndex(keep);
    } else {
        SelectTestFrequencyEntry(StartTestFrequencyItem(mProfile, entries));
    }
}

// ---- RunView.

GridTable frmTestTables::StepTable() const { return TableFromGrid(*grdSettings); }

int frmTestTables::StepGridActiveRow() const { return grdSettings->activeRow(); }

// Takes a row from 1 on. The active cell is moved as well as the selection, because
// StepGridActiveRow reads the active cell; a row outside the table changes neither.
void frmTestTables::SelectStepGridRow(int row)
{
    if (row < 1 || row > grdSettings->maxRows()) return;
    grdSettings->setActiveCell(row, 1);
    grdSettings->selectRow(row - 1);
}

void frmTestTables::SetRunning(bool running)
{
    // mRunning and the engine's run state are both set before UpdateCommandStates, which reads
    // mRunning and the engine's controls; called earlier, it would enable Start and Print by the
    // old state.
    mRunning = running;
    panMeas->Engine().SetRunActive(running);
    UpdateCommandStates();
    cmdAbort->setEnabled(running);
    fraExecOptions->setEnabled(!running);
    grdTestNumbers->setEnabled(!running);
    grdSettings->setEnabled(!running);
    lblTestInProgress->setHidden(!running);
}

bool frmTestTables::ReturnSteady() const { return chkReturnSteady->isChecked(); }

bool frmTestTables::AutoAcquire() const { return chkAutoAcquire->isChecked(); }

void frmTestTables::SetAbortEnabled(bool enabled) { cmdAbort->setEnabled(enabled); }

void frmTestTables::RelayOn() { cmdOutputOn_Click(); }

void frmTestTables::ShowOutputState()
{
    // Any value other than 1 is shown as an open relay.
    const bool on = gOutputOn == 1;
    // Red "On" while the relay is closed, green "Off" while it is open, each then disabled with a caption
    // that stays readable on its colour; the other button keeps the face.
    cmdOutputOn->setStyleSheet(ColouredButtonStyle(on ? QColor(255, 0, 0) : QColor()));
    cmdOutputOn->setEnabled(!on);
    cmdOutputOff->setStyleSheet(ColouredButtonStyle(on ? QColor() : QColor(0, 255, 0)));
    cmdOutputOff->setEnabled(on);
    UpdateOutputIndicator(this);
}

void frmTestTables::NoteAtStart()
{
    // Tests the first character, so the profile must supply a string, if only an empty one. An
    // empty note leaves the step's description as it is.
    if (*mProfile.noteAtStart) SetStepDescription(QLatin1String(mProfile.noteAtStart));
}

// ---- SetupView.

void frmTestTables::StopStatusTimer() { mProgress->StopTimer(); }

void frmTestTables::ApplyStringTable() { LoadFormResources(this); }

void frmTestTables::ShowSection(int tab) { tabSections->setCurrentIndex(tab); }

void frmTestTables::FillTestFrequencies(const QStringList& entries)
{
    panMeas->FillTestFrequencies(entries);
}

void frmTestTables::SelectTestFrequencyEntry(int item)
{
    // In DC output the measurement and its data file are the "DC" entry's, whichever entry set-up names.
    panMeas->SelectTestFrequencyIndex(gOutputMode == ModeDc ? 0 : item);
}

int frmTestTables::SelectedTestFrequencyEntry() const { return panMeas->TestFrequencyIndex(); }

void frmTestTables::SetTestFrequencyEnabled(bool enabled) { panMeas->SetTestFrequencyEnabled(enabled); }

void frmTestTables::FillRevisions(const QStringList& items)
{
    // Signals are blocked because adding items to an empty list makes Qt select the first one,
    // which would run RevisionClick. The list is left with nothing chosen, so a later
    // SelectRevision(0) is a real change.
    const QSignalBlocker block(cmbAirFrame);
    cmbAirFrame->clear();
    cmbAirFrame->addItems(items);
    cmbAirFrame->setCurrentIndex(-1);
}

void frmTestTables::SelectRevision(int index)
{
    // Makes RevisionClick run once in either case. Selecting the present index again emits no
    // signal, so the engine is called directly; a new index reaches it through
    // currentIndexChanged.
    if (cmbAirFrame->currentIndex() == index) mEngine->RevisionClick(index);
    else cmbAirFrame->setCurrentIndex(index);
}

int frmTestTables::SelectedRevision() const { return cmbAirFrame->currentIndex(); }

void frmTestTables::FillWaveformLists(const QStringList& names, const std::array<int, 3>& select)
{
    for (size_t p = 0; p < 3; ++p) {
        const QSignalBlocker block(cmbWaveform[p]);
        cmbWaveform[p]->clear();
        cmbWaveform[p]->addItems(names);
        cmbWaveform[p]->setCurrentIndex(select[p]);
    }
}

std::array<int, 3> frmTestTables::WaveformListCounts() const
{
    return {cmbWaveform[0]->count(), cmbWaveform[1]->count(), cmbWaveform[2]->count()};
}

void frmTestTables::ShowOutputPanel(const OutputPanel& panel)
{
    txtOprnMode->setText(panel.mode);
    txtFrequency->setText(panel.freq);
    for (size_t p = 0; p < 3; ++p) {
        const PanelPhase& c = panel.phases[p];
        txtAmplitude[p]->setText(c.volt);
        txtCurrent[p]->setText(c.current);
        txtPhaseAngle[p]->setText(c.angle);
        const QSignalBlocker block(cmbWaveform[p]);
        // Adds to the names already in the list and clears nothing, so a name that is present
        // would appear twice. tabSections_Click gives SteadyStatePanel the present list counts
        // when it asks for a panel to show. A negative `select` keeps the current choice.
        cmbWaveform[p]->addItems(c.append);
        if (c.select >= 0) cmbWaveform[p]->setCurrentIndex(c.select);
        cmbWaveform[p]->setHidden(!c.listVisible);
    }
}

void frmTestTables::SetDemoVisible(bool visible) { lblDemo->setHidden(!visible); }

void frmTestTables::ShowPhaseBCDisplays(bool show) { panMeas->ShowPhaseBCDisplays(show); }

void frmTestTables::SetPhaseDisplayEnabled(bool enabled) { chkPhaseDisplay->setEnabled(enabled); }

void frmTestTables::ShowFrequencyColumns(bool show) { ::ShowFrequencyColumns(*grdSettings, show); }

void frmTestTables::SetMeasurementCaptions(bool dc, const QString& unbalance)
{
    // The output panel's label and the measurement page's captions change together, so both name
    // the same kind of voltage.
    lblAmplitude->setText(dc ? QStringLiteral("Volts (DC):") : QStringLiteral("Volts (RMS):"));
    panMeas->SetCaptions(dc, unbalance);
}

void frmTestTables::ShowStatus(const QString& text) { SetStatusText(text); }
