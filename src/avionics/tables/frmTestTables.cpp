#include "avionics/tables/frmTestTables.h"

#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/steptiming.h"
#include "compliance/services/testwindow_parts.h"
#include "link/globals.h"
#include "link/help.h"
#include "link/outputindicator.h"
#include "link/programfiles.h"
#include "link/stringtable.h"
#include "platform/clock.h"
#include "platform/grid.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QAction* MenuItem(QMenu* menu, const char* name, const char* number, const char* keys = nullptr)
{
    QAction* a = menu->addAction(QLatin1String(number));
    a->setObjectName(QLatin1String(name));
    if (keys) a->setShortcut(QKeySequence(QLatin1String(keys)));
    return a;
}

template <class T> T* Named(T* w, const char* name, const char* tip = nullptr)
{
    w->setObjectName(QLatin1String(name));
    if (tip) w->setToolTip(QLatin1String(tip));
    return w;
}

QLineEdit* DisplayBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000.0")) + 16);
    return box;
}

const char* const kFaceStyle = "";
const char* const kRedStyle = "background-color: #ff0000;";
const char* const kGreenStyle = "background-color: #00ff00;";

} // namespace

frmTestTables::frmTestTables(const TableProfile& profile, QWidget* owner, const QString& programFolder)
    : QMainWindow(owner), mProfile(profile), mProgramFolder(programFolder.isEmpty() ? ProgramFolder() : programFolder)
{
    setObjectName(QLatin1String(profile.windowName));
    setWindowTitle(QLatin1String(profile.caption));
    setWindowFlag(Qt::Window);
    BuildWindow();
    mEngine = std::make_unique<TableEngine>(mProfile, *this, mProgramFolder);
    mProgress = std::make_unique<TestProgress>(*this, mTimeline, this);
    mRun = std::make_unique<TableRun>(*this, *this, *mProgress, mTimeline);
    mSteps = std::make_unique<TableWindowSteps>(*mEngine, *mRun, *this, *this, mState, mProgramFolder);
    ConnectControls();
    mSettingUp = true;
    mSteps->Setup();
    mSettingUp = false;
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
    setMenuBar(menuBar);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* body = new QHBoxLayout(central);
    body->setContentsMargins(6, 6, 6, 6);
    tabSections = Named(new QTabWidget(central), "tabSections");
    fraTestMode[0] = BuildSelectionPage();
    fraTestMode[1] = BuildControlPage();
    fraTestMode[2] = BuildMeasurementPage();
    tabSections->addTab(fraTestMode[0], QStringLiteral("Test Selection"));
    tabSections->addTab(fraTestMode[1], QStringLiteral("Test Control"));
    tabSections->addTab(fraTestMode[2], QStringLiteral("EUT Performance Measurements"));
    body->addWidget(tabSections, 1);
    body->addWidget(BuildSideColumn());
    setCentralWidget(central);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    lblStatus = Named(new QLabel(StatusBar1), "StatusBar1_1");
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
    cmbAirFrame = Named(new QComboBox(page), "cmbAirFrame");
    cmbAirFrame->setMinimumContentsLength(24);
    top->addWidget(lblRevision);
    top->addWidget(cmbAirFrame);
    top->addStretch();
    v->addLayout(top);

    auto* middle = new QHBoxLayout;
    fraPowerGroup = Named(new QGroupBox(QLatin1String(mProfile.groupFrameCaption), page), "fraPowerGroup");
    auto* groups = new QVBoxLayout(fraPowerGroup);
    auto* groupButtons = new QButtonGroup(this);
    for (size_t g = 0; g < optTestTable.size(); ++g) {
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
    rowLabel(5, QStringLiteral("Phase (deg):"), QStringLiteral("lblPhaseAngle"));
    rowLabel(6, QStringLiteral("Waveform:"), QStringLiteral("lblWaveform"));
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
    grdTestNumbers = Named(new Grid(page), "grdTestNumbers");
    grdTestNumbers->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    grdSettings = Named(new Grid(page), "grdSettings");
    v->addWidget(grdSettings, 1);

    auto* texts = new QGridLayout;
    auto* lblFileHeader = Named(new QLabel(QStringLiteral("Test File Description:"), page), "lblTestFileHeader");
    txtTestFileHeader = Named(new QLineEdit(page), "txtTestFileHeader");
    auto* lblDescription = Named(new QLabel(QStringLiteral("Test Step Description:"), page), "lblStepDescription");
    txtStepDescription = Named(new QTextEdit(page), "txtStepDescription");
    txtStepDescription->setReadOnly(true);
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
    optTrigOut->setChecked(true);
    chkAutoAcquire = Named(new QCheckBox(QStringLiteral("Auto-acquire EUT Data after execution"), fraOptions), "chkAutoAcquire",
                           "Acquire EUT data after test run.");
    chkPhaseDisplay = Named(new QCheckBox(QStringLiteral("Show Phase B, C data"), fraOptions), "chkPhaseDisplay");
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
    const QString wide = ProgressText(QStringLiteral("Complete test: "), 0, 0);
    lblProgressStep = Named(new QLabel(QStringLiteral("Active step:"), fraStatus), "lblProgressStep");
    lblProgressTest = Named(new QLabel(QStringLiteral("Complete test:"), fraStatus), "lblProgressTest");
    for (QLabel* l : {lblProgressStep, lblProgressTest})
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(wide) + 8);
    pgbProgressStep = Named(new QProgressBar(fraStatus), "pgbProgressStep");
    pgbProgressTest = Named(new QProgressBar(fraStatus), "pgbProgressTest");
    for (QProgressBar* b : {pgbProgressStep, pgbProgressTest}) {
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
    tabLoadMeas = Named(new QTabWidget(page), "tabLoadMeas");
    const char* captions[] = {"Parameters", "Waveforms", "Curr Graph", "Curr Spectrum"};
    for (int i = 1; i <= 4; ++i) {
        fraMeas[size_t(i)] = new QWidget;
        fraMeas[size_t(i)]->setObjectName(QStringLiteral("fraMeas_%1").arg(i));
        tabLoadMeas->addTab(fraMeas[size_t(i)], QLatin1String(captions[i - 1]));
    }
    v->addWidget(tabLoadMeas, 1);

    // The parameters page's frequency list, readings captions and EUT category; the readings themselves
    // are the measurement code's.
    auto* params = new QGridLayout(fraMeas[1]);
    auto* lblTestFrequency = Named(new QLabel(QStringLiteral("Test Frequency:"), fraMeas[1]), "lblTestFrequency");
    cmbTestFrequency = Named(new QComboBox(fraMeas[1]), "cmbTestFrequency");
    params->addWidget(lblTestFrequency, 0, 0);
    params->addWidget(cmbTestFrequency, 0, 1);
    lblVoltRMS = Named(new QLabel(QStringLiteral("Volt RMS (V):"), fraMeas[1]), "lblVoltRMS");
    lblCurrRMS = Named(new QLabel(QStringLiteral("Curr RMS (A):"), fraMeas[1]), "lblCurrRMS");
    lblFreqMeas = Named(new QLabel(QStringLiteral("Hz"), fraMeas[1]), "lblFreqMeas");
    lblPowerlev = Named(new QLabel(QStringLiteral("App. Power (VA):"), fraMeas[1]), "lblPowerlev");
    lblUnBal = Named(new QLabel(QStringLiteral("Total VA        "), fraMeas[1]), "lblUnBal");
    int row = 1;
    for (QLabel* l : {lblVoltRMS, lblCurrRMS, lblFreqMeas, lblPowerlev, lblUnBal}) params->addWidget(l, row++, 0);
    fraEutCategory = Named(new QGroupBox(QStringLiteral("EUT Category:"), fraMeas[1]), "fraEutCategory");
    auto* cat = new QHBoxLayout(fraEutCategory);
    const char* categories[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        optEutCategory[size_t(i)] = new QRadioButton(QLatin1String(categories[i]), fraEutCategory);
        optEutCategory[size_t(i)]->setObjectName(QStringLiteral("optEutCategory_%1").arg(i));
        cat->addWidget(optEutCategory[size_t(i)]);
    }
    optEutCategory[0]->setChecked(true);
    fraEutCategory->setHidden(mProfile.eutCategoryRevision < 0);
    params->addWidget(fraEutCategory, 0, 2, 2, 1);
    params->setColumnStretch(3, 1);
    params->setRowStretch(row, 1);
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

    auto* fraSlew = Named(new QGroupBox(QStringLiteral("FSlew MAX:"), side), "fraMaxFreqSlew");
    auto* slew = new QHBoxLayout(fraSlew);
    txtMaxFreqSlew = Named(new QLineEdit(QStringLiteral("100"), fraSlew), "txtMaxFreqSlew");
    auto* lblHzs = Named(new QLabel(QStringLiteral("Hz/s"), fraSlew), "lblHzs");
    slew->addWidget(txtMaxFreqSlew);
    slew->addWidget(lblHzs);
    v->addWidget(fraSlew);

    cmdPrint = Named(new QPushButton(QStringLiteral("&Print"), side), "cmdPrint");
    cmdPrint->setAutoDefault(false);
    v->addWidget(cmdPrint);
    v->addWidget(BuildUserDataFrame(*this));
    txtTestedBy->setText(QStringLiteral("Test department"));
    txtHumidity->setText(QStringLiteral("95 %"));
    txtTemp->clear();
    lblTestInProgress = Named(new QLabel(QStringLiteral("Test in progress"), side), "lblTestInProgress");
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
            if (on) mEngine->PowerGroupClick(int(g));
        });
    connect(cmbAirFrame, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) mEngine->RevisionClick(index);
    });
    connect(cmbTestFrequency, &QComboBox::currentIndexChanged, this, &frmTestTables::cmbTestFrequency_Click);
    connect(grdTestNumbers, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (!mRun->TestRunning()) mEngine->LoadRowTestSequence(row + 1);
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
        const QString kept = MaxFreqSlewText(text);
        if (kept != text) txtMaxFreqSlew->setText(kept);
    });
    grdTestNumbers->installEventFilter(this);
    grdSettings->installEventFilter(this);
    // File and Edit: the step-table editing, files and report (their handlers come with that code).
    for (QAction* a : {mnuFNew, mnuFOpen, mnuFSave, mnuFSAs, mnuFPrint, mnuECut, mnuECopy, mnuEPaste, mnuEInsert, mnuEDelete})
        connect(a, &QAction::triggered, this, [] {});
}

// ---- Window events.

bool frmTestTables::eventFilter(QObject* watched, QEvent* e)
{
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
    mActivating = true;
    mSteps->Activate();
    mActivating = false;
}

void frmTestTables::closeEvent(QCloseEvent* e)
{
    if (mRun->TestRunning()) {
        // The run's loop still stands on this window: stop it first; the operator closes again after.
        cmdAbort_Click();
        e->ignore();
        return;
    }
    if (!mSteps->QueryClose()) {
        e->ignore();
        return;
    }
    e->accept();
}

void frmTestTables::tabSections_Click(int tab)
{
    if (tab == 0) ShowOutputPanel(SteadyStatePanel(WaveformListCounts()));
    if (tab == 1) ::ShowPhaseBCColumns(*grdSettings, chkPhaseDisplay->isChecked());
}

void frmTestTables::mnuHelp_Click() { ShowHelp(mProfile.helpTopic); }

void frmTestTables::cmdStart_Click() { mRun->RunTest(); }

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
    if (col <= 1) return;
    grdSettings->setColHidden(col, false);
    for (int r = 0; r <= grdSettings->maxRows(); ++r) grdSettings->setBackColor(r, col, kLightYellow);
}

void frmTestTables::optTrigOut_Click()
{
    const int col = FindColumn(*grdSettings, QStringLiteral("Trig"));
    if (col <= 1) return;
    grdSettings->setColHidden(col, true);
    for (int r = 0; r <= grdSettings->maxRows(); ++r) grdSettings->setBackColor(r, col, Qt::white);
}

void frmTestTables::chkPhaseDisplay_Click()
{
    if (gPhaseMode == PhaseThree) ::ShowPhaseBCColumns(*grdSettings, chkPhaseDisplay->isChecked());
}

void frmTestTables::cmbTestFrequency_Click(int item)
{
    if (item < 0) return;
    const int shown = TestFrequencyClick(mFrequencyEntries, item);
    if (shown != item) {
        const QSignalBlocker block(cmbTestFrequency);
        cmbTestFrequency->setCurrentIndex(shown);
    }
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

void frmTestTables::SetBarValue(ProgressBar bar, int value)
{
    (bar == ProgressBar::Step ? pgbProgressStep : pgbProgressTest)->setValue(value);
}

void frmTestTables::SetBarMax(ProgressBar bar, int max)
{
    (bar == ProgressBar::Step ? pgbProgressStep : pgbProgressTest)->setMaximum(max);
}

void frmTestTables::SetBarCaption(ProgressBar bar, const QString& text)
{
    (bar == ProgressBar::Step ? lblProgressStep : lblProgressTest)->setText(text);
}

void frmTestTables::SelectStepRow(int row)
{
    if (row >= 1 && row <= grdSettings->maxRows()) grdSettings->selectRow(row - 1);
}

void frmTestTables::SetStatusText(const QString& text) { lblStatus->setText(text); }

ExecutionControl frmTestTables::Execution() const
{
    if (optExecutionControl[1]->isChecked()) return ExecutionControl::SingleStep;
    if (optExecutionControl[2]->isChecked()) return ExecutionControl::LoopOnStep;
    return ExecutionControl::AllSteps;
}

void frmTestTables::ProcessEvents() { DoEvents(); }

void frmTestTables::ShowTestTable(const GridTable& table)
{
    mTestWidths = table.widths;
    ShowTestTableInGrid(*grdTestNumbers, table);
}

void frmTestTables::SetTableHeader(const QString& text) { lblTableHeader->setText(text); }

void frmTestTables::SetGroupLabel(const QString& text) { lblGroupLabel->setText(text); }

bool frmTestTables::GroupTicked(int group) const
{
    return group >= 0 && group < int(optTestTable.size()) && optTestTable[size_t(group)]->isChecked();
}

void frmTestTables::TickGroup(int group)
{
    if (group >= 0 && group < int(optTestTable.size())) optTestTable[size_t(group)]->setChecked(true);
}

void frmTestTables::SetGroupEnabled(int group, bool enabled)
{
    if (group >= 0 && group < int(optTestTable.size())) optTestTable[size_t(group)]->setEnabled(enabled);
}

void frmTestTables::SelectTestFrequency(int item, bool enabled)
{
    SelectTestFrequencyEntry(gOutputMode == ModeDc ? 0 : item);
    cmbTestFrequency->setEnabled(enabled);
}

bool frmTestTables::FirstMeasurementTabSelected() const { return tabLoadMeas->currentIndex() == 0; }

void frmTestTables::SetEutCategoryVisible(bool visible) { fraEutCategory->setHidden(!visible); }

void frmTestTables::ShowStepTable(const GridTable& table, const StepGridLook& look)
{
    mStepWidths = table.widths;
    ShowTableInGrid(*grdSettings, table);
    ApplyStepGridLook(*grdSettings, look);
}

QString frmTestTables::TestFileHeader() const { return txtTestFileHeader->text(); }

void frmTestTables::SetTestFileHeader(const QString& text) { txtTestFileHeader->setText(text); }

void frmTestTables::SetStepDescription(const QString& text) { txtStepDescription->setPlainText(text); }

bool frmTestTables::PhaseDisplayTicked() const { return chkPhaseDisplay->isChecked(); }

void frmTestTables::UntickPhaseDisplay() { chkPhaseDisplay->setChecked(false); }

void frmTestTables::ShowPhaseBCColumns(bool show) { ::ShowPhaseBCColumns(*grdSettings, show); }

bool frmTestTables::TrigBot() const { return optTrigOut->isChecked(); }

// ---- RunView.

GridTable frmTestTables::StepTable() const { return TableFromGrid(*grdSettings); }

int frmTestTables::StepGridActiveRow() const { return grdSettings->activeRow(); }

void frmTestTables::SelectStepGridRow(int row)
{
    if (row < 1 || row > grdSettings->maxRows()) return;
    grdSettings->setActiveCell(row, 1);
    grdSettings->selectRow(row - 1);
}

void frmTestTables::SetRunning(bool running)
{
    cmdStart->setEnabled(!running);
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
    const bool on = gOutputOn == 1;
    cmdOutputOn->setStyleSheet(QLatin1String(on ? kRedStyle : kFaceStyle));
    cmdOutputOn->setEnabled(!on);
    cmdOutputOff->setStyleSheet(QLatin1String(on ? kFaceStyle : kGreenStyle));
    cmdOutputOff->setEnabled(on);
    UpdateOutputIndicator(this);
}

void frmTestTables::NoteAtStart()
{
    if (*mProfile.noteAtStart) SetStepDescription(QLatin1String(mProfile.noteAtStart));
}

// ---- SetupView.

void frmTestTables::StopStatusTimer() { mProgress->StopTimer(); }

void frmTestTables::ApplyStringTable() { LoadFormResources(this); }

void frmTestTables::ShowSection(int tab) { tabSections->setCurrentIndex(tab); }

void frmTestTables::FillTestFrequencies(const QStringList& entries)
{
    mFrequencyEntries = entries;
    const QSignalBlocker block(cmbTestFrequency);
    cmbTestFrequency->clear();
    cmbTestFrequency->addItems(entries);
    cmbTestFrequency->setCurrentIndex(-1);
}

void frmTestTables::SelectTestFrequencyEntry(int item)
{
    if (cmbTestFrequency->currentIndex() == item) cmbTestFrequency_Click(item);
    else cmbTestFrequency->setCurrentIndex(item);
}

void frmTestTables::SetTestFrequencyEnabled(bool enabled) { cmbTestFrequency->setEnabled(enabled); }

void frmTestTables::FillRevisions(const QStringList& items)
{
    const QSignalBlocker block(cmbAirFrame);
    cmbAirFrame->clear();
    cmbAirFrame->addItems(items);
    cmbAirFrame->setCurrentIndex(-1);
}

void frmTestTables::SelectRevision(int index)
{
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
        cmbWaveform[p]->addItems(c.append);
        if (c.select >= 0) cmbWaveform[p]->setCurrentIndex(c.select);
        cmbWaveform[p]->setHidden(!c.listVisible);
    }
}

void frmTestTables::SetDemoVisible(bool visible) { lblDemo->setHidden(!visible); }

void frmTestTables::ShowPhaseBCDisplays(bool show)
{
    // The phase selectors and the phase B and C graphs and tables are the measurement tab's.
    (void)show;
}

void frmTestTables::SetPhaseDisplayEnabled(bool enabled) { chkPhaseDisplay->setEnabled(enabled); }

void frmTestTables::ShowFrequencyColumns(bool show) { ::ShowFrequencyColumns(*grdSettings, show); }

void frmTestTables::SetMeasurementCaptions(bool dc, const QString& unbalance)
{
    lblAmplitude->setText(dc ? QStringLiteral("Volts (DC):") : QStringLiteral("Volts (RMS):"));
    lblVoltRMS->setText(dc ? QStringLiteral("Volt DC (V):") : QStringLiteral("Volt RMS (V):"));
    lblCurrRMS->setText(dc ? QStringLiteral("Curr DC (A):") : QStringLiteral("Curr RMS (A):"));
    lblFreqMeas->setText(dc ? QStringLiteral("DC") : QStringLiteral("Hz"));
    lblPowerlev->setText(dc ? QStringLiteral("Power (W):") : QStringLiteral("App. Power (VA):"));
    lblUnBal->setText(unbalance);
}

void frmTestTables::ShowStatus(const QString& text) { SetStatusText(text); }
