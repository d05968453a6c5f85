/*
 * Runs the setup window of the EN/IEC 61000-4-13 harmonics immunity test: it builds the pages,
 * loads and saves test files, checks entries and prepares the source at load and close. Settings
 * is the shared state: a file is read into it, the Show methods copy it to boxes and grids, and
 * the Check methods write edited text back. The constructor builds the widgets, connects their
 * signals and then loads, and each stage relies on the one before. TestRunning, StopRequested and
 * mClosing tell the close path, the exchange with the source and the entry checks how to behave.
 */
#include "compliance/iec413/frmNewIEC413.h"

#include "compliance/services/gridcaption.h"
#include "compliance/services/report_dispatch.h"
#include "compliance/services/testframe.h"
#include "compliance/services/testreport.h"
#include "compliance/services/testwindow.h"
#include "compliance/services/testwindow_parts.h"
#include "io/queryanswer.h"
#include "link/reading.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/lostlink.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "measure/state.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

constexpr int kHelpTopic = 341;

// Runs one load step: a failing step is skipped without a message.
template <typename F> void Step(F&& f)
{
    // What a step did before it threw stays done, and the next step still runs. Later steps
    // therefore must not assume that an earlier one succeeded.
    try {
        f();
    } catch (...) {
    }
}

// A checked radio button in an exclusive group ignores setChecked(false), so the exclusivity is
// lifted for that one call. This is how a group can be left with nothing selected.
void Uncheck(QRadioButton* b)
{
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}

// The width is an upper bound in pixels, so a layout may still make the box narrower.
QLineEdit* Box(QWidget* parent, const QString& name, int width = 60)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaximumWidth(width);
    return box;
}

// A control of the window: created in `parent` under its object name.
template <class W> W* Named(QWidget* parent, const QString& name)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

QLabel* Label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    return l;
}

// Row 0 and column 0 hold headers, so data cells start at row 1, column 1. The second caption is
// read as Latin-1, which suits plain ASCII text; a caption with another character has to be set
// again by the caller.
Grid* LevelGrid(QWidget* parent, const QString& name, int rows, const char* col2)
{
    auto* g = new Grid(parent);
    g->setObjectName(name);
    g->setMaxCols(2);
    g->setMaxRows(rows);
    g->setText(0, 1, QStringLiteral("Level (%)"));
    g->setText(0, 2, QLatin1String(col2));
    return g;
}

const QString kTestFileFilter = QStringLiteral("EN 61000-4-13 Harmonics Tests (*.413)|*.413|All Files (*.*)|*.*");

} // namespace

// Besides building the window, this hands out callbacks that capture `this`: the file commands,
// the run registration and the start gate all reach back into the members here.
frmNewIEC413::frmNewIEC413(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmNewIEC413"));
    setProperty("tag", QStringLiteral("2300"));
    setWindowTitle(QStringLiteral("EN/IEC 61000-4-13 Harmonics and Interharmonics Immunity Test"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // A dot anywhere in the name counts as an extension: "motor" becomes "motor.413", while
    // "motor.v2" stays as typed.
    const auto withExtension = [](const QString& n) { return n.contains(QLatin1Char('.')) ? n : n + QStringLiteral(".413"); };
    // The file commands work on this window's own state: fileName returns a reference to
    // TestFileName and changed points to SettingsChanged, so both can be altered through them.
    // read and write go to the member functions, which report their own errors to the operator.
    mSetupFile = SetupFileCommands({
        .kind = [withExtension] {
            return OneExtensionKind(QStringLiteral(".413"), kTestFileFilter, kTestFileFilter, withExtension,
                                    [](const QString& n) { return OpenedTestFileName(n).has_value(); },
                                    LoadResString(2046) + QStringLiteral("\r\n") + LoadResString(2047) + QStringLiteral(".413."));
        },
        .fileName = [this]() -> QString& { return TestFileName; },
        .changed = &SettingsChanged,
        .read = [this](const QString& path) { return ReadTestFile(path); },
        .write = [this](const QString& path) { return WriteTestFile(path); },
        .afterRead = [this] { DisablePrint(); },
        .opened = [this](const QString& name) { ShowOpenedFile(name); },
    });
    // The signals are already connected when Form_Load fills the phase tab bars, and adding a
    // first tab emits currentChanged. The mLoaded test in those handlers keeps them idle until the
    // load has ended.
    BuildWindow();
    ConnectSignals();
    Form_Load();
    // The program's end stops a run as the close box does (no box) and waits for its end sequence (the
    // test mode left); the window stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return TestRunning || mRun.Running(); }, [this] {
        if (TestRunning) StopRunAsClosed();
    });
    mStartGate = new RunStartGate(this, [this](const QString& text) { SetStatus(text); });
}

frmNewIEC413::~frmNewIEC413()
{
    if (mClock) mClock->stop();
}

// ---- Building the window.

void frmNewIEC413::BuildWindow()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 0, 6, 0);

    // Menus: captions are string numbers, given their texts by the string table at load.
    menuBar = Named<QMenuBar>(this, QStringLiteral("menuBar"));
    auto item = [](QMenu* menu, const char* name, const char* number) {
        QAction* a = menu->addAction(QLatin1String(number));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuFile = menuBar->addMenu(QStringLiteral("1000"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFNew = item(mnuFile, "mnuFNew", "1001");
    mnuFOpen = item(mnuFile, "mnuFOpen", "1002");
    mnuFSave = item(mnuFile, "mnuFSave", "1004");
    mnuFSAs = item(mnuFile, "mnuFSAs", "1005");
    mnuFile->addSeparator();
    mnuFDataOpen = item(mnuFile, "mnuFDataOpen", "1003");
    mnuFDataSave = item(mnuFile, "mnuFDataSave", "1009");
    mnuFile->addSeparator();
    mnuFPrint = item(mnuFile, "mnuFPrint", "1010");
    mnuFile->addSeparator();
    mnuFExit = item(mnuFile, "mnuFExit", "1012");
    mnuRun = menuBar->addMenu(QStringLiteral("1051"));
    mnuRun->setObjectName(QStringLiteral("mnuRun"));
    mnuRAll = item(mnuRun, "mnuRAll", "1055");
    mnuRStop = item(mnuRun, "mnuRStop", "1062");
    mnuHelp = menuBar->addAction(QStringLiteral("1090"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    root->setMenuBar(menuBar);
    AddReportSetupEntry(this, mnuFile, mnuFPrint, [this] { return TestRunning; });

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    TabStrip1 = Named<QTabWidget>(this, QStringLiteral("TabStrip1"));
    body->addWidget(TabStrip1, 1);

    struct Page { const char* caption; const char* tip; };
    static const Page kPages[7] = {
        {"Test Setup", "Select test options"},
        {"Waveforms", "Combination Harmonic Waveform settings"},
        {"Test Levels", "Set Harmonic and Interharmonic test levels"},
        {"Voltage THD", "Displays Voltage distortion source qualification"},
        {"Waveform Display", "Displays output waveform"},
        {"Resonance Points", "Displays resonance points found"},
        {"Observations", "Enter user observations during the test"},
    };
    // The first three pages are returned by their builders, while BuildResultPages stores pages 3
    // to 6 itself. All seven must be in place before the loop, which uses one index for the page,
    // its object name, its caption and its tip.
    fraIEC413[0] = BuildSetupPage();
    fraIEC413[1] = BuildWaveformsPage();
    fraIEC413[2] = BuildLevelsPage();
    BuildResultPages();
    for (int i = 0; i < 7; ++i) {
        fraIEC413[size_t(i)]->setObjectName(QStringLiteral("fraIEC413_%1").arg(i));
        TabStrip1->addTab(fraIEC413[size_t(i)], QLatin1String(kPages[i].caption));
        TabStrip1->setTabToolTip(i, QLatin1String(kPages[i].tip));
    }

    // Outside the tabs: the output indicator, the demo-mode notice, the run buttons and the result.
    auto* right = new QVBoxLayout;
    body->addLayout(right);
    right->addLayout(BuildOutputIndicator(*this));
    lblDemoMode = new QLabel(QStringLiteral("DEMO MODE ONLY !!!"), this);
    lblDemoMode->setObjectName(QStringLiteral("lblDemoMode"));
    lblDemoMode->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    right->addWidget(lblDemoMode);
    cmdStart = new QPushButton(QStringLiteral("Sta&rt"), this);
    cmdAbort = new QPushButton(QStringLiteral("&Stop"), this);
    cmdPause = new QPushButton(QStringLiteral("Pause"), this);
    cmdPrint = new QPushButton(QStringLiteral("Print Report"), this);
    const char* names[] = {"cmdStart", "cmdAbort", "cmdPause", "cmdPrint"};
    const char* tags[] = {"1208", "1209", "", "1405"};
    QPushButton* all[] = {cmdStart, cmdAbort, cmdPause, cmdPrint};
    for (int i = 0; i < 4; ++i) {
        all[i]->setObjectName(QLatin1String(names[i]));
        // An empty tag string leaves the property unset, which is the case for cmdPause.
        if (*tags[i]) all[i]->setProperty("tag", QLatin1String(tags[i]));
        // In a dialog an auto-default button is pressed by Enter. Turning that off keeps Enter in
        // an entry box from starting a run or printing.
        all[i]->setAutoDefault(false);
        right->addWidget(all[i]);
    }
    chkReportOnePhs = new QCheckBox(QStringLiteral("Phs A only"), this);
    chkReportOnePhs->setObjectName(QStringLiteral("chkReportOnePhs"));
    chkReportOnePhs->setToolTip(QStringLiteral("Check to print data for Phase A only."));
    right->addWidget(chkReportOnePhs);
    lblResult = Named<QLabel>(this, QStringLiteral("lblResult"));
    lblResult->setAlignment(Qt::AlignCenter);
    lblResult->setFrameShape(QFrame::Panel);
    lblResult->setFrameShadow(QFrame::Sunken);
    lblResult->setMinimumHeight(28);
    right->addWidget(lblResult);
    right->addStretch();

    root->addWidget(BuildStatusPanels(*this));
    cmdAbort->setEnabled(false);
    mnuRStop->setEnabled(false);
    resize(1000, 700);
    // The timer is created here but started in Form_Load, once the status panels have their first
    // contents. The close path and the destructor stop it.
    mClock = new QTimer(this);
    connect(mClock, &QTimer::timeout, this, [this] { ShowClockPanels(Panels); });
}

// The choices made here are starting values set straight on the widgets. The handlers listen to
// clicked, which setChecked does not emit, so no class file is read and nothing is sent to the
// source while the page is built. The page has no parent until addTab takes it over.
QWidget* frmNewIEC413::BuildSetupPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);

    auto* pre = new QHBoxLayout;
    pre->addWidget(Label(QStringLiteral("Pre-test delay:"), page));
    txtPreTest = Box(page, QStringLiteral("txtPreTest"));
    txtPreTest->setText(QStringLiteral("10"));
    pre->addWidget(txtPreTest);
    pre->addWidget(Label(QStringLiteral("s"), page));
    pre->addStretch();
    g->addLayout(pre, 0, 0);
    g->addWidget(BuildUserDataFrame(*this), 1, 0, 3, 1);

    auto* steps = new QGroupBox(QStringLiteral("Test Steps:"), page);
    steps->setObjectName(QStringLiteral("fraTestSteps"));
    auto* sl = new QGridLayout(steps);
    const char* modes[] = {"Flat Top Curve Test", "Overswing Curve Test", "Frequency Sweep Test",
                           "Individual Harmonics and Interharmonics Test", "Meister Curve Test"};
    // The index k is the test group number, shared by the check box, its verdict label and the
    // group constants used elsewhere, so the order of the captions must follow the groups.
    for (int k = 0; k < kTestGroupCount; ++k) {
        chkMode[size_t(k)] = new QCheckBox(QLatin1String(modes[k]), steps);
        chkMode[size_t(k)]->setObjectName(QStringLiteral("chkMode_%1").arg(k));
        lblTestResult[size_t(k)] = new QLabel(steps);
        lblTestResult[size_t(k)]->setObjectName(QStringLiteral("lblTestResult_%1").arg(k));
        lblTestResult[size_t(k)]->setMinimumWidth(50);
        sl->addWidget(chkMode[size_t(k)], k, 0);
        sl->addWidget(lblTestResult[size_t(k)], k, 1);
    }
    chkMode[0]->setChecked(true);
    chkMode[1]->setChecked(true);
    chkMode[2]->setChecked(true);
    g->addWidget(steps, 0, 1, 2, 1);

    auto* nominal = new QGroupBox(QStringLiteral("Nominal settings:"), page);
    nominal->setObjectName(QStringLiteral("fraNominal"));
    auto* nl = new QGridLayout(nominal);
    optFrequency[0] = new QRadioButton(QStringLiteral("50 Hz"), nominal);
    optFrequency[1] = new QRadioButton(QStringLiteral("60 Hz"), nominal);
    for (int k = 0; k < 2; ++k) {
        optFrequency[size_t(k)]->setObjectName(QStringLiteral("optFrequency_%1").arg(k));
        nl->addWidget(optFrequency[size_t(k)], 0, k);
    }
    optFrequency[0]->setChecked(true);
    nl->addWidget(Label(QStringLiteral("Unom ="), nominal), 1, 0);
    txtParm[0] = Box(nominal, QStringLiteral("txtParm_0"));
    txtParm[0]->setText(QStringLiteral("0"));
    auto* unom = new QHBoxLayout;
    unom->addWidget(txtParm[0]);
    unom->addWidget(Label(QStringLiteral("V"), nominal));
    nl->addLayout(unom, 1, 1);
    lblPhaseMode = new QLabel(QStringLiteral("Single Phase (A)"), nominal);
    lblPhaseMode->setObjectName(QStringLiteral("lblPhaseMode"));
    nl->addWidget(lblPhaseMode, 2, 0, 1, 2);
    g->addWidget(nominal, 2, 1);

    auto* classes = new QGroupBox(QStringLiteral("EUT Class:"), page);
    classes->setObjectName(QStringLiteral("fraClass"));
    auto* cl = new QHBoxLayout(classes);
    const char* classNames[] = {"Class 1", "Class 2", "Class 3", "User (X)"};
    for (int k = 0; k < 4; ++k) {
        // Radio buttons exclude each other within one parent. Frequency, class and table choice
        // each need their own group box, or picking a class would clear the frequency.
        optClass[size_t(k)] = new QRadioButton(QLatin1String(classNames[k]), classes);
        optClass[size_t(k)]->setObjectName(QStringLiteral("optClass_%1").arg(k));
        cl->addWidget(optClass[size_t(k)]);
    }
    optClass[Class2]->setChecked(true);
    g->addWidget(classes, 3, 1);

    auto* options = new QGroupBox(QStringLiteral("Options:"), page);
    options->setObjectName(QStringLiteral("fraOptions"));
    auto* ol = new QGridLayout(options);
    const char* optionNames[] = {"Prompt operator for EUT status after each test step.", "IEC 725 Reference Impedance",
                                 "Voltage distortion pre-test VTHD", "Source Regulation"};
    for (int k = 0; k < 4; ++k) {
        chkOptions[size_t(k)] = new QCheckBox(QLatin1String(optionNames[k]), options);
        chkOptions[size_t(k)]->setObjectName(QStringLiteral("chkOptions_%1").arg(k));
        ol->addWidget(chkOptions[size_t(k)], k, 0);
    }
    chkOptions[0]->setChecked(true);
    chkOptions[2]->setChecked(true);
    chkOptions[3]->setChecked(true);
    // The frame is nested in the options box but has its own layout, so Form_Load and
    // ApplyClassFrameRule can hide or disable the whole table choice through this one widget.
    fraTableSelect = new QGroupBox(QStringLiteral("Harmonic tables:"), options);
    fraTableSelect->setObjectName(QStringLiteral("fraTableSelect"));
    auto* tl = new QHBoxLayout(fraTableSelect);
    const char* tables[] = {"All Tables", "Tbl 1", "Tbl 2", "Tbl 3"};
    const char* tableTips[] = {"Select harmonic tables 1,2 and 3", "Harmonic Table 1 only", "Harmonic Table 2 only",
                               "Harmonic Table 3 only"};
    for (int k = 0; k < 4; ++k) {
        optTableSelect[size_t(k)] = new QRadioButton(QLatin1String(tables[k]), fraTableSelect);
        optTableSelect[size_t(k)]->setObjectName(QStringLiteral("optTableSelect_%1").arg(k));
        optTableSelect[size_t(k)]->setToolTip(QLatin1String(tableTips[k]));
        tl->addWidget(optTableSelect[size_t(k)]);
    }
    optTableSelect[0]->setChecked(true);
    ol->addWidget(fraTableSelect, 4, 0);
    lblRegulationResult = Named<QLabel>(options, QStringLiteral("lblRegulationResult"));
    ol->addWidget(lblRegulationResult, 5, 0, Qt::AlignLeft);   // as wide as its verdict
    g->addWidget(options, 4, 0, 1, 2);

    ProgressBar1 = Named<QProgressBar>(page, QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    g->addWidget(ProgressBar1, 5, 0, 1, 2);
    lblResPointScan = Named<QLabel>(page, QStringLiteral("lblResPointScan"));
    g->addWidget(lblResPointScan, 6, 0, 1, 2);
    g->setRowStretch(7, 1);
    return page;
}

QWidget* frmNewIEC413::BuildWaveformsPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // Each frame gets the same stretch, so the two curves share the height of the page evenly.
    auto frame = [&](const char* caption, const char* name) {
        auto* f = new QGroupBox(QLatin1String(caption), page);
        f->setObjectName(QLatin1String(name));
        v->addWidget(f, 1);
        return f;
    };
    auto* flat = frame("Flat Top Curve:", "fraFlatCurve");
    auto* fl = new QGridLayout(flat);
    const char* flatCaptions[] = {"Level:", "Dwell time:", "Pause time:"};
    const char* flatUnits[] = {"%", "s", "s"};
    for (int k = 0; k < 3; ++k) {
        fl->addWidget(Label(QLatin1String(flatCaptions[k]), flat), k, 0);
        txtFlatCurve[size_t(k)] = Box(flat, QStringLiteral("txtFlatCurve_%1").arg(k));
        fl->addWidget(txtFlatCurve[size_t(k)], k, 1);
        fl->addWidget(Label(QLatin1String(flatUnits[k]), flat), k, 2);
    }
    pegoCurve[0] = new Graph(flat);
    pegoCurve[0]->setObjectName(QStringLiteral("pegoCurve_0"));
    // The graph spans one row more than there are boxes. That extra row takes the spare height,
    // which keeps the boxes together at the top.
    fl->addWidget(pegoCurve[0], 0, 3, 4, 1);
    fl->setColumnStretch(3, 1);
    fl->setRowStretch(3, 1);

    auto* osw = frame("Over Swing Curve:", "fraOverSwing");
    auto* ol = new QGridLayout(osw);
    // This order fixes the meaning of the txtOverSwing index everywhere: 0 and 1 are times, 2 and
    // 4 are levels, 3 and 5 are phases. CheckOverswingEntry and ShowOverswingSettings depend on
    // it.
    const char* oswCaptions[] = {"Dwell time:", "Pause time:", "3rd harmonic level:", "3rd harmonic phase:",
                                 "5th harmonic level:", "5th harmonic phase:"};
    const char* oswUnits[] = {"s", "s", "%", "°", "%", "°"};
    for (int k = 0; k < 6; ++k) {
        ol->addWidget(Label(QLatin1String(oswCaptions[k]), osw), k, 0);
        txtOverSwing[size_t(k)] = Box(osw, QStringLiteral("txtOverSwing_%1").arg(k));
        ol->addWidget(txtOverSwing[size_t(k)], k, 1);
        // The degree sign takes two bytes in UTF-8, so these units are decoded as UTF-8; as
        // Latin-1 it would show as two characters.
        ol->addWidget(Label(QString::fromUtf8(oswUnits[k]), osw), k, 2);
    }
    pegoCurve[1] = new Graph(osw);
    pegoCurve[1]->setObjectName(QStringLiteral("pegoCurve_1"));
    ol->addWidget(pegoCurve[1], 0, 3, 7, 1);
    ol->setColumnStretch(3, 1);
    ol->setRowStretch(6, 1);
    return page;
}

QWidget* frmNewIEC413::BuildLevelsPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    // Kept so that Form_Load can change the row span of the harmonics frame when the Meister frame
    // is hidden.
    mLevelsLayout = g;
    // Adds a dwell row and a pause row starting at `row`, for time setting i. The boxes go into
    // arrays that CheckDwellEntry and CheckPauseEntry index with the same i.
    auto timeBoxes = [&](QGroupBox* frame, QGridLayout* l, int row, int i) {
        l->addWidget(Label(QStringLiteral("Dwell time:"), frame), row, 0);
        txtDwellTime[size_t(i)] = Box(frame, QStringLiteral("txtDwellTime_%1").arg(i));
        l->addWidget(txtDwellTime[size_t(i)], row, 1);
        l->addWidget(Label(QStringLiteral("s"), frame), row, 2);
        l->addWidget(Label(QStringLiteral("Pause time:"), frame), row + 1, 0);
        txtPauseTime[size_t(i)] = Box(frame, QStringLiteral("txtPauseTime_%1").arg(i));
        l->addWidget(txtPauseTime[size_t(i)], row + 1, 1);
        l->addWidget(Label(QStringLiteral("s"), frame), row + 1, 2);
        txtPauseTime[size_t(i)]->setText(QStringLiteral("0"));
        // Index 3 is the Meister curve, which starts at 10 s; the other groups start at 300 s. A
        // test file that loads replaces these dwell values.
        txtDwellTime[size_t(i)]->setText(i == 3 ? QStringLiteral("10") : QStringLiteral("300"));
    };
    // Takes two indices because grids and time boxes are counted differently: k picks the grid and
    // i the time boxes. They agree for the sweep (0, 0) and the interharmonics (1, 1), but the
    // Meister curve is grid 2 with time boxes 3, since the harmonics own time boxes 2 and have a
    // separate grid.
    auto rangeFrame = [&](int k, int i, const char* caption, const char* name) {
        auto* f = new QGroupBox(QLatin1String(caption), page);
        f->setObjectName(QLatin1String(name));
        auto* l = new QGridLayout(f);
        grdSweep[size_t(k)] = LevelGrid(f, QStringLiteral("grdSweep_%1").arg(k), kRangeCount, "Step size (Hz)");
        grdSweep[size_t(k)]->setMinimumHeight(170);
        l->addWidget(grdSweep[size_t(k)], 0, 0, 1, 4);
        timeBoxes(f, l, 1, i);
        l->setColumnStretch(3, 1);
        return f;
    };
    g->addWidget(rangeFrame(0, 0, "Sweep Frequency Test Levels:", "fraLevSweep"), 0, 0);
    g->addWidget(rangeFrame(1, 1, "Interharmonics:", "fraLevInter"), 1, 0);
    fraLevHarm = new QGroupBox(QStringLiteral("Individual Harmonics:"), page);
    fraLevHarm->setObjectName(QStringLiteral("fraLevHarm"));
    auto* hl = new QGridLayout(fraLevHarm);
    grdHarms = LevelGrid(fraLevHarm, QStringLiteral("grdHarms"), kHarmonicCount, "Phase (°)");
    // Sets the caption again from a Unicode literal, because LevelGrid reads its caption as
    // Latin-1 and the degree sign would come out as two characters.
    grdHarms->setText(0, 2, QStringLiteral("Phase (°)"));
    // Row r stands for harmonic order r + 1, as the fundamental is not listed: row 1 shows 2, row
    // 2 shows 3. ShowHarmonicLevels and CheckHarmonicGrid use the same shift.
    for (int r = 1; r <= kHarmonicCount; ++r) grdHarms->setText(r, 0, QString::number(r + 1));
    grdHarms->setColWidth(2, 12);
    hl->addWidget(grdHarms, 0, 0, 1, 4);
    timeBoxes(fraLevHarm, hl, 1, 2);
    hl->setColumnStretch(3, 1);
    hl->setRowStretch(0, 1);
    g->addWidget(fraLevHarm, 0, 1);
    fraLevMeister = rangeFrame(2, 3, "Meister Curve:", "fraLevMeister");
    g->addWidget(fraLevMeister, 1, 1);
    return page;
}

// Stores its four pages in fraIEC413[3] to [6] directly. The returned pointer is just the last of
// them, the observations page, and BuildWindow does not use it.
QWidget* frmNewIEC413::BuildResultPages()
{
    // Voltage distortion.
    auto* thd = new QWidget;
    fraIEC413[3] = thd;
    auto* tv = new QVBoxLayout(thd);
    tbsPhaseVTHD = Named<QTabBar>(thd, QStringLiteral("tbsPhaseVTHD"));
    tv->addWidget(tbsPhaseVTHD);
    grdVoltTHD = Named<Grid>(thd, QStringLiteral("grdVoltTHD"));
    tv->addWidget(grdVoltTHD, 1);
    auto* labels = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        lblVTHD[size_t(i)] = Named<QLabel>(thd, QStringLiteral("lblVTHD_%1").arg(i));
        lblVTHD[size_t(i)]->setWordWrap(true);   // "n/a" naming a reply may take two lines
        labels->addWidget(lblVTHD[size_t(i)]);
    }
    lblTHDResult = Named<QLabel>(thd, QStringLiteral("lblTHDResult"));
    labels->addWidget(lblTHDResult, 0, Qt::AlignLeft);   // as wide as its verdict
    tv->addLayout(labels);

    // Waveform display.
    auto* scope = new QWidget;
    fraIEC413[4] = scope;
    auto* sv = new QVBoxLayout(scope);
    pegoScope = Named<Graph>(scope, QStringLiteral("pegoScope"));
    sv->addWidget(pegoScope);

    // Resonance points.
    auto* res = new QWidget;
    fraIEC413[5] = res;
    auto* rv = new QGridLayout(res);
    tbsPhaseResults = Named<QTabBar>(res, QStringLiteral("tbsPhaseResults"));
    rv->addWidget(tbsPhaseResults, 0, 0, 1, 2);
    grdCurrData = Named<Grid>(res, QStringLiteral("grdCurrData"));
    rv->addWidget(grdCurrData, 1, 0);
    pegoCurrData = Named<Graph>(res, QStringLiteral("pegoCurrData"));
    rv->addWidget(pegoCurrData, 1, 1);
    grdResData = Named<Grid>(res, QStringLiteral("grdResData"));
    rv->addWidget(grdResData, 2, 0, 1, 2);
    lblResPointsFound = Named<QLabel>(res, QStringLiteral("lblResPointsFound"));
    rv->addWidget(lblResPointsFound, 3, 0, 1, 2);
    rv->setColumnStretch(1, 1);

    // Observations.
    auto* obs = new QWidget;
    fraIEC413[6] = obs;
    auto* ov = new QVBoxLayout(obs);
    txtObservations = Named<QTextEdit>(obs, QStringLiteral("txtObservations"));
    // Plain text only, so pasted text brings no formatting into the observations.
    txtObservations->setAcceptRichText(false);
    ov->addWidget(txtObservations);
    return obs;
}

void frmNewIEC413::ConnectSignals()
{
    // Class, frequency: the operator's click and the program's selection both run the choice, which
    // the program does by calling the handler itself (see SelectFrequencyOption, mnuFOpen_Click).
    for (int k = 0; k < 4; ++k)
        connect(optClass[size_t(k)], &QRadioButton::clicked, this, [this, k] { optClass_Click(k); });
    for (int k = 0; k < 2; ++k)
        connect(optFrequency[size_t(k)], &QRadioButton::clicked, this, [this, k] { optFrequency_Click(k); });
    for (int k = 0; k < kTestGroupCount; ++k)
        connect(chkMode[size_t(k)], &QCheckBox::clicked, this, [this, k] { chkMode_Click(k); });
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { TabStrip1_Click(); });
    // Form_Load removes and adds tabs on this bar, which also changes the current tab. The mLoaded
    // test keeps those changes from being taken for an operator's choice.
    connect(tbsPhaseVTHD, &QTabBar::currentChanged, this, [this] {
        if (mLoaded) tbsPhaseVTHD_Click();
    });
    connect(tbsPhaseResults, &QTabBar::currentChanged, this, [this] {
        if (mLoaded) tbsPhaseResults_Click();
    });
    connect(mnuFNew, &QAction::triggered, this, &frmNewIEC413::mnuFNew_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmNewIEC413::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmNewIEC413::mnuFSave_Click);
    connect(mnuFSAs, &QAction::triggered, this, [this] { mnuFSAs_Click(); });
    connect(mnuFPrint, &QAction::triggered, this, &frmNewIEC413::mnuFPrint_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmNewIEC413::mnuFPrint_Click);
    connect(mnuFExit, &QAction::triggered, this, &frmNewIEC413::mnuFExit_Click);
    connect(mnuFDataSave, &QAction::triggered, this, &frmNewIEC413::mnuFDataSave_Click);
    connect(mnuFDataOpen, &QAction::triggered, this, &frmNewIEC413::mnuFDataOpen_Click);
    connect(mnuRAll, &QAction::triggered, this, &frmNewIEC413::mnuRAll_Click);
    connect(cmdStart, &QPushButton::clicked, this, &frmNewIEC413::mnuRAll_Click);
    connect(mnuRStop, &QAction::triggered, this, &frmNewIEC413::mnuRStop_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmNewIEC413::mnuRStop_Click);
    connect(cmdPause, &QPushButton::clicked, this, &frmNewIEC413::cmdPause_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmNewIEC413::mnuHelp_Click);

    // The entry checks: Enter (swallowed) and leaving the box; a grid's check when it loses the focus.
    auto watch = [this](QObject* o, std::function<void()> check) {
        o->installEventFilter(this);
        // Pairs each watched widget with its check; eventFilter finds the check by comparing the
        // object pointer. A widget needs both the installed filter and this entry to be checked.
        mChecks.emplace_back(o, std::move(check));
    };
    for (int k = 0; k < 3; ++k) watch(txtFlatCurve[size_t(k)], [this, k] { CheckFlatCurveEntry(k); });
    for (int k = 0; k < 6; ++k) watch(txtOverSwing[size_t(k)], [this, k] { CheckOverswingEntry(k); });
    for (int k = 0; k < 4; ++k) {
        watch(txtDwellTime[size_t(k)], [this, k] { CheckDwellEntry(k); });
        watch(txtPauseTime[size_t(k)], [this, k] { CheckPauseEntry(k); });
    }
    watch(txtParm[0], [this] { CheckNominalVoltage(0); });
    watch(grdSweep[0], [this] { CheckSweepGrid(); });
    watch(grdSweep[1], [this] { CheckInterharmonicGrid(); });
    watch(grdSweep[2], [this] { CheckMeisterGrid(); });
    watch(grdHarms, [this] { CheckHarmonicGrid(); });
    // A text edit receives its mouse events on the viewport, so the filter for the double click
    // has to sit there and not on txtObservations itself.
    txtObservations->viewport()->installEventFilter(this);

    // ShowRangeGrid and CheckRangeGrid block the grid's signals while they write cells, so showing
    // a file or tidying an entry does not count as an edit here.
    for (Grid* g : grdSweep) connect(g, &Grid::cellEdited, this, [this] { SettingsChanged = true; });
    connect(grdHarms, &Grid::cellEdited, this, [this] {
        // Starts at -1 so that "no class checked" stays distinct from class index 0. SelectedClass
        // returns 0 in both cases and would not serve here.
        int selected = -1;
        for (int k = 0; k < 4; ++k)
            if (optClass[size_t(k)]->isChecked()) selected = k;
        if (HarmonicEditMarksChanged(selected)) SettingsChanged = true;
    });
}

// Handles the double click on the observations first, then looks for a check registered for the
// watched object. A line edit is checked on Enter and on losing the focus, a grid just on losing
// the focus. Whatever is not swallowed goes on to the base class.
bool frmNewIEC413::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtObservations->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        txtObservations_DblClick();
        // Swallowed, so the text edit does not also select a word in the text that was just
        // replaced.
        return true;
    }
    for (const auto& [object, check] : mChecks) {
        if (object != watched) continue;
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (qobject_cast<QLineEdit*>(watched) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                check();
                // The key ends here after the check. Passed on, it could reach the dialog, which
                // has its own use for Enter.
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && !mClosing) {
            // No check runs once mClosing is set, because the close path itself takes the focus
            // away and a check could open a message box or send a voltage to the source. The event
            // is still passed on, as the widget needs it to redraw itself without the focus.
            check();
        }
        break;
    }
    return QDialog::eventFilter(watched, e);
}

// ---- Load, activate, close.

void frmNewIEC413::Form_Load()
{
    // The load is a chain of separate steps, so a failed exchange with the source costs that step
    // alone and the window still opens. Their order matters in places: the frequency is chosen
    // before the class file is picked, and the scope display is set up before a trace is captured.
    const bool newSyntax = UsesNewSyntax();
    const bool single = gPhaseMode == PhaseSingle;
    Step([&] { TabStrip1->setCurrentIndex(0); });
    Step([&] { fraTableSelect->setHidden(!HarmonicTableChoiceShown(newSyntax, gFirmwareRevNum)); });
    Step([&] {
        // The current protection is remembered before it is cleared, and Form_QueryUnload puts it
        // back and sends the matching command. Swapping the two assignments would lose the
        // operator's setting.
        SavedCurrProt = int16_t(gCurrProt);
        gCurrProt = 0;
        if (newSyntax) SendCommandNoCheck(0, QStringLiteral("curr:prot:stat off"));
    });
    Step([&] { StartWordProcessorOnce(); });
    Step([&] { chkReportOnePhs->setHidden(single); });
    Step([&] {
        // Tabs left in the bars are removed first, so the phases appear once. A split-phase source
        // has no phase B: its tab 1 is phase C, while on a three-phase source tab 1 is phase B and
        // tab 2 is phase C. A tab index is therefore not a phase number by itself.
        for (QTabBar* bar : {tbsPhaseVTHD, tbsPhaseResults}) {
            while (bar->count() > 0) bar->removeTab(0);
            bar->addTab(QStringLiteral("Phase &A"));
            if (!IsSplitPhase(gModelIndex)) bar->addTab(QStringLiteral("Phase &B"));
            bar->addTab(QStringLiteral("Phase &C"));
        }
    });
    Step([&] {
        if (single) {
            lblPhaseMode->setText(QStringLiteral("Single Phase (A)"));
        } else {
            lblPhaseMode->setText(IsSplitPhase(gModelIndex) ? QStringLiteral("Split Phase") : QStringLiteral("Three Phase"));
            SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
        }
        // With a single phase there is nothing to choose between, so both tab bars and the
        // distortion labels of the other two phases are hidden; lblVTHD[0] stays.
        for (QWidget* w : {static_cast<QWidget*>(tbsPhaseVTHD), static_cast<QWidget*>(lblVTHD[1]),
                           static_cast<QWidget*>(lblVTHD[2]), static_cast<QWidget*>(tbsPhaseResults)})
            w->setHidden(single);
    });
    Step([&] { lblDemoMode->setHidden(gInterfaceType != InterfaceSimulation); });
    Step([&] {
        // These texts are string numbers like the menu captions, so they are set before the
        // LoadFormResources step.
        Panels[0]->setText(QStringLiteral("1135"));
        Panels[0]->setToolTip(QStringLiteral("1137"));
        Panels[1]->setToolTip(QStringLiteral("1132"));
        Panels[2]->setToolTip(QStringLiteral("1133"));
        ShowClockPanels(Panels);
        mClock->start(1000);
    });
    Step([&] { LoadFormResources(this); });
    Step([&] {
        SetupResultDisplays();
        for (int k = 0; k < 3; ++k) SetupLevelGrid(k);
    });
    Step([&] { PlotTestCurves(); });
    // Starts from the voltage now set for the first phase. The class file read further down may
    // overwrite this text if it holds a voltage.
    Step([&] { txtParm[0]->setText(FormatDisplay(gPhase[0].Voltage, QStringLiteral("##0.0"))); });
    Step([&] {
        // BuildSetupPage leaves 50 Hz checked, so this does something just when gFreq is 60.
        // setChecked emits no clicked signal, hence the direct call of the handler, which renews
        // the row headers and reads the class file for 60 Hz.
        const int option = gFreq == 60.0f ? 1 : 0;
        if (!optFrequency[size_t(option)]->isChecked()) {
            optFrequency[size_t(option)]->setChecked(true);
            optFrequency_Click(option);
        }
    });
    Step([&] {
        // The window opens with the Class 2 levels for the chosen frequency. If the file cannot be
        // read, Settings, TestFileName and the change flag stay as they were.
        const QString path = QDir(TestWindowFrame::IecTestFolder()).filePath(ClassFileName(Class2, optFrequency[1]->isChecked()));
        const bool ok = ReadTestFile(path);
        DisablePrint();
        if (ok) {
            SettingsChanged = false;
            TestFileName = path;
            ShowTestFileData();
        }
    });
    Step([&] {
        // The interval the source reports; one it does not give as a positive number leaves the last one.
        if (SourceConnected()) {
            const SourceReading interval = QueryReading(0, QStringLiteral("sens:swe:tint?"), 2);
            // A missing reply becomes 0 through ValueOr and fails the test, just as a reported 0
            // or a negative number does. Value() is therefore read only when a number is there.
            if (interval.ValueOr(0.0f) > 0) gAcqInterval = *interval.Value();
        } else {
            gAcqInterval = SimulatedAcquisitionInterval(newSyntax, single);
        }
    });
    Step([&] { SetupScopeDisplay(ScopeTraceLength(newSyntax, single)); });
    Step([&] { CaptureScopeTrace(true); });
    Step([&] { QuerySourceLimits(); });
    Step([&] {
        // The reference impedance can be chosen if the model has a programmable one or the option
        // is fitted. Otherwise the box is disabled and also cleared, so that a disabled box cannot
        // stay ticked.
        const bool impedance = HasProgrammableImpedance(gModelIndex) || gZnetOption;
        chkOptions[1]->setEnabled(impedance);
        if (!impedance) chkOptions[1]->setChecked(false);
    });
    Step([&] {
        chkMode[GroupMeister]->setChecked(false);
        const bool enabled = MeisterEnabledAtLoad(gFirmwareRevNum);
        chkMode[GroupMeister]->setEnabled(enabled);
        // Without the Meister curve its frame gives its room to the harmonics grid.
        fraLevMeister->setHidden(!enabled);
        // Adding a frame that is already in the layout moves it. It spans one row beside the
        // Meister frame, or two rows when that frame is hidden and its cell is free.
        mLevelsLayout->addWidget(fraLevHarm, 0, 1, enabled ? 1 : 2, 1);
    });
    Step([&] {
        // The window starts with Class 2, and optClass_Click opens these grids for editing in the
        // user class alone.
        for (Grid* g : grdSweep) g->setEnabled(false);
        cmdPause->setEnabled(false);
    });
    // Set last: from here on the phase tab handlers react, and activating the window refreshes the
    // output indicator.
    mLoaded = true;
}

// An activation that arrives before the load has ended is passed on without refreshing the
// indicator.
bool frmNewIEC413::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && mLoaded) Form_Activate();
    return QDialog::event(e);
}

void frmNewIEC413::Form_Activate() { UpdateOutputIndicator(this); }

// QDialog::closeEvent calls reject() on a visible dialog, so both paths can run for a single
// close. mUnloaded makes the unload steps run once: this method sets it, and reject() then goes
// straight to the base class. A refused unload leaves it false, so the next request starts afresh.
void frmNewIEC413::closeEvent(QCloseEvent* e)
{
    if (!mUnloaded) {
        if (!Form_QueryUnload()) {
            e->ignore();
            return;
        }
        mUnloaded = true;
        if (mClock) mClock->stop();
    }
    QDialog::closeEvent(e);
}

// Escape closes the window through the same unload steps.
void frmNewIEC413::reject()
{
    if (!mUnloaded) {
        if (!Form_QueryUnload()) return;
        mUnloaded = true;
        if (mClock) mClock->stop();
    }
    QDialog::reject();
}

// A held Escape is one close request: its auto-repeats neither stop a run again nor close the window once a
// refused close (a run under way) has ended.
void frmNewIEC413::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->isAutoRepeat()) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Returns without waiting for the run. It is used when the operator closes the window during a run
// and when the program ends, and in both cases the run's own code does the unwinding after
// StopRequested has been raised.
void frmNewIEC413::StopRunAsClosed()
{
    // The run is stopped and unwinds to its end sequence, which leaves the test mode; nothing is asked of
    // the source here (the run's exchange may be waiting for a reply).
    if (SourceConnected()) SendCommandNoCheck(0, QStringLiteral("abort"));
    StopRequested = true;   // the run ends as stopped
    // The run sends nothing more of its own: it unwinds to its end sequence.
    if (mPass) mPass->Halt();
}

// Decides whether the window may close. During a run it stops the run and returns false, so the
// operator has to ask again once the run has ended. Otherwise it takes the source out of its test
// mode, restores the protection and impedance settings, offers to save, and returns true.
bool frmNewIEC413::Form_QueryUnload()
{
    const bool newSyntax = UsesNewSyntax();
    if (TestRunning) {
        StopRunAsClosed();   // the close needs a new request
        // The box only tells: it opens no loop of its own, so the stop goes out as soon as the query on the wire
        // has its answer, and the run unwinds to its end sequence while the box stands.
        MsgBoxNoWait(QLatin1String(kCloseWhileRunning1) + QStringLiteral("\r\n") + QLatin1String(kCloseWhileRunning2),
                     vbInformation, gAppTitle);
        return false;
    }
    bool modeOn = false;
    if (SourceConnected()) {
        SendCommandNoCheck(0, QStringLiteral("abort"));
        Delay(50);
        StopRequested = true;
        const StateReply state = AskSource(0, QStringLiteral("iec413:stat?"), 2).State();
        // Any "1" in the reply counts as the test mode being on, which leads to the switch-off
        // sequence below.
        modeOn = state.Contains(QStringLiteral("1"));
        // A source that does not say whether its test mode is on is told to leave it, and the operator is
        // told that it did not answer (the window still closes).
        if (!state.Came()) {
            modeOn = true;
            MsgBox(QStringLiteral("The source did not reply to \"iec413:stat?\": its IEC413 mode is turned off without "
                                  "confirmation."),
                   vbExclamation, gAppTitle);
        }
    }
    // Set after the refusal above, as the window is now certain to close. From here eventFilter
    // skips the entry checks, so the focus changes caused by the waits and boxes below do not
    // trigger them.
    mClosing = true;
    if (modeOn) {
        StopRequested = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SendCommandNoCheck(0, QStringLiteral("abort"));
        Delay(50);
        SendCommandNoCheck(0, QStringLiteral("abort"));
        Delay(50);
        SendCommandNoCheck(0, QStringLiteral("iec413:stat off"));
        // The time the source needs depends on the number of waves and the command syntax. The
        // same figure goes into the status text and the wait, with seconds turned into
        // milliseconds: 3 s gives Delay(3000).
        const int seconds = TestModeOffSeconds(gWaveListCount, newSyntax);
        SetStatus(TestModeOffText(seconds));
        Delay(float(seconds) * 1000.0f);
        QApplication::restoreOverrideCursor();
    }
    // Restored before the command is built, because the command's on or off follows from
    // gCurrProt.
    gCurrProt = SavedCurrProt;
    if (newSyntax) SendCommandNoCheck(0, CurrentProtectionCommand(gCurrProt != 0));
    SendCommandNoCheck(0, ReleaseImpedanceCommand(gZnetOption));
    if (SettingsChanged) {
        // The question offers Yes and No but no Cancel, so it cannot call the close off: the
        // method returns true after either answer. Yes goes to Save As, not to a plain save over
        // the current file.
        const int answer = MsgBox(LoadResString(2044) + QStringLiteral("\r\n") + LoadResString(2045),
                                  vbYesNo | vbQuestion, gAppTitle);
        if (answer == vbYes) mnuFSAs_Click();
    }
    return true;
}

// ---- Class and frequency.

int frmNewIEC413::SelectedClass() const
{
    // Index 0 is also the answer when no class is checked.
    int selected = 0;
    for (int k = 0; k < 4; ++k)
        if (optClass[size_t(k)]->isChecked()) selected = k;
    return selected;
}

// Shows the table choice only where the command syntax and firmware have it, and enables it only
// for classes that use it. When it is disabled the choice falls back to all tables, so
// SelectedHarmonicTable cannot return a table the operator can no longer change.
void frmNewIEC413::ApplyClassFrameRule(int classIndex)
{
    const bool shown = HarmonicTableChoiceShown(UsesNewSyntax(), gFirmwareRevNum);
    fraTableSelect->setHidden(!shown);
    if (!shown) return;
    const bool enabled = TableChoiceEnabled(classIndex);
    fraTableSelect->setEnabled(enabled);
    for (QRadioButton* b : optTableSelect) b->setEnabled(enabled);
    if (!enabled) optTableSelect[0]->setChecked(true);
}

// Runs for an operator's click and also when the program selects a class. The first part sets what
// may be edited or ticked. The class file is then read only for an operator's choice, since
// ClassSetByProgram means the settings on show came from a file just opened.
void frmNewIEC413::optClass_Click(int index)
{
    chkMode[GroupSweep]->setEnabled(true);
    // When an opened file selects Class 1, the rule is asked as if for Class 2; a click on Class 1
    // is passed as it is. The group is unticked before it is disabled, so it cannot stay selected
    // out of reach.
    const bool meister = MeisterEnabledByClassChoice(index == Class1 && ClassSetByProgram ? Class2 : index,
                                                     UsesNewSyntax(), gFirmwareRevNum);
    if (!meister) chkMode[GroupMeister]->setChecked(false);
    chkMode[GroupMeister]->setEnabled(meister);
    const bool user = index == ClassUser;
    for (Grid* g : grdSweep) g->setEnabled(user);
    grdHarms->setEnabled(user);
    ApplyClassFrameRule(index);
    // The user class has no file read for it: the levels on show stay and become the starting
    // point for editing. A frequency named in the class file is applied by SelectFrequencyOption,
    // which does not call back into this method.
    if (!ClassSetByProgram && index != ClassUser) {
        const QString path = QDir(TestWindowFrame::IecTestFolder()).filePath(ClassFileName(index, optFrequency[1]->isChecked()));
        const bool ok = ReadTestFile(path);
        DisablePrint();
        if (ok) {
            SettingsChanged = false;
            TestFileName = path;
            ShowTestFileData();
        }
    }
    const bool editable = CurveLevelsEditable(index, ClassSetByProgram);
    txtFlatCurve[0]->setEnabled(editable);
    // Boxes 2 to 5 are the harmonic levels and phases. The dwell and pause times in boxes 0 and 1
    // are not touched here, so a fixed class still allows them to be changed.
    for (int k = 2; k <= 5; ++k) txtOverSwing[size_t(k)]->setEnabled(editable);
}

// gFreq is set first because the row headers are worked out from it. The selected class is then
// applied again, which reads that class's file for the new frequency: index 1 gives 60 Hz and the
// 60 Hz file. With the user class no file is read and the levels stay.
void frmNewIEC413::optFrequency_Click(int index)
{
    gFreq = index == 1 ? 60.0f : 50.0f;
    for (int k = 0; k < 3; ++k) SetupLevelGrid(k);
    optClass_Click(SelectedClass());
}

// Selects the frequency option a file names: gFreq and the grid headers follow, no class file is read.
void frmNewIEC413::SelectFrequencyOption(int option)
{
    if (option < 0) {
        // A negative option leaves neither button checked, and gFreq and the headers keep their
        // last values.
        for (QRadioButton* b : optFrequency) Uncheck(b);
        return;
    }
    // setChecked does not emit clicked, so optFrequency_Click does not run. It would read a class
    // file over the one being opened.
    optFrequency[size_t(option)]->setChecked(true);
    gFreq = option == 1 ? 60.0f : 50.0f;
    for (int k = 0; k < 3; ++k) SetupLevelGrid(k);
}

// Unticking a group clears its verdict, so no result stands beside a test that is not selected.
// Ticking it leaves the label alone.
void frmNewIEC413::chkMode_Click(int index)
{
    if (!chkMode[size_t(index)]->isChecked()) SetLabel(lblTestResult[size_t(index)], QString(), ResultColour::Busy);
}

void frmNewIEC413::TabStrip1_Click()
{
    // The tab widget shows the page of the selected tab itself.
}

// Replaces the whole text, including anything already typed, with a fresh heading line.
void frmNewIEC413::txtObservations_DblClick() { txtObservations->setPlainText(QStringLiteral("Observations:\r\n")); }

void frmNewIEC413::SetStatus(const QString& text)
{
    // The window is modal and keeps the main menu out of reach: the way back to a lost source closes it first.
    const QString shown = isModal() ? WayBackFromModalWindow(text) : text;
    Panels[0]->setText(shown);
    Q_EMIT StatusChanged(shown);
}

// The menu entry and the button lead to the same report, so they are disabled together. Form_Load,
// optClass_Click and mnuFNew_Click call this after a read whether or not it succeeded.
void frmNewIEC413::DisablePrint()
{
    mnuFPrint->setEnabled(false);
    cmdPrint->setEnabled(false);
}

// ---- Files.

bool frmNewIEC413::ReadTestFile(const QString& path)
{
    // The file is read into local copies first. If that fails, the operator sees the error and
    // neither Settings nor the window has changed.
    Iec413Settings s;
    Iec413FileExtras x;
    QString error;
    // The leading :: is required, because inside the class the member of the same name hides the
    // free function.
    if (!::ReadTestFile(path, s, x, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    Settings = s;
    // This shows the user data, voltage and frequency of the file, but not the levels and times.
    // Callers still have to call ShowTestFileData for those.
    ApplyFileExtras(x);
    return true;
}

// Every item is optional, and one the file does not hold leaves its box as it was.
void frmNewIEC413::ApplyFileExtras(const Iec413FileExtras& x)
{
    if (x.testedBy) txtTestedBy->setText(*x.testedBy);
    if (x.eut) txtEUT->setText(*x.eut);
    if (x.comment) txtComment->setText(*x.comment);
    if (x.preTestText) {
        txtPreTest->setText(*x.preTestText);
        // The number is set along with the text, because WriteTestFile saves PreTestDelay and not
        // what the box shows.
        PreTestDelay = x.preTestDelay;
    }
    // Only the text is set: no voltage goes to the source until CheckNominalVoltage runs, on Enter
    // or when the box loses the focus.
    if (x.voltage) txtParm[0]->setText(*x.voltage);
    if (x.frequencyOption) SelectFrequencyOption(*x.frequencyOption);
}

// Collects the settings and the user data and saves them. It returns false with the error shown if
// the file cannot be written, and SettingsChanged then stays set so that the close still offers to
// save.
bool frmNewIEC413::WriteTestFile(const QString& path)
{
    // A grid is normally taken over when it loses the focus, which a save started from the menu
    // need not cause. Checking all four grids first brings the latest cell edits into Settings.
    CheckSweepGrid();
    CheckHarmonicGrid();
    CheckInterharmonicGrid();
    CheckMeisterGrid();
    Iec413FileUserData user;
    user.testedBy = txtTestedBy->text();
    user.eut = txtEUT->text();
    user.comment = txtComment->text();
    user.preTestDelay = PreTestDelay;
    user.voltage = txtParm[0]->text();
    user.sixtyHertz = optFrequency[1]->isChecked();
    QString error;
    if (!::WriteTestFile(path, Settings, user, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    SettingsChanged = false;
    return true;
}

void frmNewIEC413::mnuFNew_Click()
{
    const QString path = QDir(TestWindowFrame::IecTestFolder()).filePath(ClassFileName(Class2, optFrequency[1]->isChecked()));
    const bool ok = ReadTestFile(path);
    DisablePrint();
    if (ok) {
        SettingsChanged = false;
        ShowTestFileData();
    }
    // Cleared even when the read failed, so a standard class file is not kept as the current file
    // of a new test.
    TestFileName.clear();
}

// Shows a file the operator has opened and selects the class its name stands for.
// ClassSetByProgram is raised around the class selection because optClass_Click would otherwise
// read that class's standard file over the opened one.
void frmNewIEC413::ShowOpenedFile(const QString& name)
{
    ShowTestFileData();
    ClassSetByProgram = true;
    chkMode[GroupSweep]->setEnabled(true);
    const int cls = ClassOfFileName(name);
    optClass[size_t(cls)]->setChecked(true);
    optClass_Click(cls);
    if (cls == Class1) {
        // Must follow optClass_Click, which enables the sweep for every class. An opened Class 1
        // file has it switched off and unticked again here.
        chkMode[GroupSweep]->setEnabled(false);
        chkMode[GroupSweep]->setChecked(false);
    }
    ClassSetByProgram = false;
}

void frmNewIEC413::mnuFPrint_Click() { PrintIEC413Report(); }

void frmNewIEC413::mnuFExit_Click()
{
    gDialogResult = 1;
    // close() goes through closeEvent, so a run under way can still refuse the exit.
    close();
}

void frmNewIEC413::mnuHelp_Click() { ShowHelp(kHelpTopic); }

// ---- Showing the settings.

void frmNewIEC413::ShowTestFileData()
{
    // Copies Settings to the boxes and grids group by group. The user data, voltage and frequency
    // are not part of it; ApplyFileExtras has already shown them.
    ShowFlatCurveSettings();
    ShowOverswingSettings();
    ShowSweepLevels();
    ShowInterharmonicLevels();
    ShowHarmonicLevels();
    ShowMeisterLevels();
}

// Prepares grid k, with 0 the sweep, 1 the interharmonics and 2 the Meister curve. The row headers
// depend on gFreq, so it has to run again for each grid after a frequency change; the levels in
// the cells are not touched.
void frmNewIEC413::SetupLevelGrid(int k)
{
    const QChar decimal(gDecimalChar);
    Grid& g = *grdSweep[size_t(k)];
    g.setDecimalChar(decimal);
    g.setText(0, 0, QStringLiteral("Frequency"));
    const QStringList rows = LevelGridRowHeaders(k, gFreq, gFirmwareRevNum);
    // Grid rows count from 1 because row 0 is the header, while the list counts from 0.
    for (int r = 1; r <= kRangeCount; ++r) g.setText(r, 0, rows[r - 1]);
    // Wide enough for the headers "Level (%)" and "Step size (Hz)" in the window's font.
    g.setColWidth(1, std::max(11.0, CaptionWidth(g, 1)));
    g.setColWidth(2, std::max(13.0, CaptionWidth(g, 2)));
    g.setNumberCell(Grid::All, 1, -1e6, 1e6, 2);
    // The harmonics grid has no call of its own and is set up along with each range grid.
    // Repeating it gives the same result.
    grdHarms->setText(0, 0, QStringLiteral("#"));
    grdHarms->setDecimalChar(decimal);
    grdHarms->setNumberCell(Grid::All, 1, -1e6, 1e6, 2);
}

// Writes the stored values back and redraws the curves. CheckFlatCurveEntry relies on this after a
// level has been limited, so that the box and the plot agree with Settings.
void frmNewIEC413::ShowFlatCurveSettings()
{
    txtFlatCurve[0]->setText(ToLocaleDecimal(GeneralNumberText(Settings.FCURV_LEV)));
    txtFlatCurve[1]->setText(IntegerText(Settings.FCURV_DWE));
    txtFlatCurve[2]->setText(IntegerText(Settings.FCURV_PAU));
    PlotTestCurves();
}

void frmNewIEC413::ShowOverswingSettings()
{
    txtOverSwing[0]->setText(IntegerText(Settings.OSWCURV_DWE));
    txtOverSwing[1]->setText(IntegerText(Settings.OSWCURV_PAU));
    txtOverSwing[2]->setText(ToLocaleDecimal(GeneralNumberText(Settings.OSWCURV3_LEV)));
    txtOverSwing[3]->setText(IntegerText(Settings.OSWCURV3_PHS));
    txtOverSwing[4]->setText(ToLocaleDecimal(GeneralNumberText(Settings.OSWCURV5_LEV)));
    txtOverSwing[5]->setText(IntegerText(Settings.OSWCURV5_PHS));
    PlotTestCurves();
}

// Blocks the grid's signals while filling it, so that loading a file does not raise
// SettingsChanged. Grid row r takes array element r - 1.
void frmNewIEC413::ShowRangeGrid(Grid& grid, const RangeLevels& ranges)
{
    const QSignalBlocker block(&grid);
    for (int r = 1; r <= kRangeCount; ++r) {
        grid.setText(r, 1, GridLevelText(ranges.level[size_t(r - 1)], false));
        grid.setText(r, 2, IntegerText(ranges.step[size_t(r - 1)]));
    }
}

void frmNewIEC413::ShowSweepLevels()
{
    ShowRangeGrid(*grdSweep[0], Settings.SWEFREQ);
    // The sweep has no pause setting, so its pause box is not filled here; CheckPauseEntry decides
    // what that box shows.
    txtDwellTime[0]->setText(IntegerText(Settings.SWEFREQ_DWE));
}

void frmNewIEC413::ShowInterharmonicLevels()
{
    ShowRangeGrid(*grdSweep[1], Settings.INTERHARM);
    txtDwellTime[1]->setText(IntegerText(Settings.INTERHARM_DWE));
    txtPauseTime[1]->setText(IntegerText(Settings.INTERHARM_PAU));
}

void frmNewIEC413::ShowHarmonicLevels()
{
    const QSignalBlocker block(grdHarms);
    for (int r = 1; r <= kHarmonicCount; ++r) {
        // The arrays are indexed by harmonic order, one more than the row: row 1 shows
        // INDHARM_LEV[2], the second harmonic.
        const size_t n = size_t(r + 1);
        grdHarms->setText(r, 1, GridLevelText(Settings.INDHARM_LEV[n], false));
        grdHarms->setText(r, 2, HarmonicPhaseText(Settings.INDHARM_PHS[n]));
    }
    txtDwellTime[2]->setText(IntegerText(Settings.INDHARM_DWE));
    txtPauseTime[2]->setText(IntegerText(Settings.INDHARM_PAU));
}

void frmNewIEC413::ShowMeisterLevels()
{
    ShowRangeGrid(*grdSweep[2], Settings.MEISTERFREQ);
    txtDwellTime[3]->setText(IntegerText(Settings.MEISTERFREQ_DWE));
    txtPauseTime[3]->setText(IntegerText(Settings.MEISTERFREQ_PAU));
}

// ---- Entry checks.

namespace {

// Applies one box check: the beep, the stored value, the text the box shows.
template <typename Store> void Apply(QLineEdit* box, const Iec413EntryCheck& c, Store store)
{
    if (c.beep) QApplication::beep();
    // The caller passes the store step, so one helper serves float levels and 16-bit times and
    // phases. When c.store is false the setting keeps its last value, whatever the box held.
    if (c.store) store(c.value);
    if (c.shown) box->setText(*c.shown);
}

} // namespace

// Box 0 is the level, held within the limits in Limits; boxes 1 and 2 are the dwell and pause
// times. Just the level needs the curves redrawn, as the times do not alter their shape.
void frmNewIEC413::CheckFlatCurveEntry(int k)
{
    QLineEdit* box = txtFlatCurve[size_t(k)];
    if (k == 0) {
        const Iec413EntryCheck c = ClampEntry(box->text(), Limits.LimitMin[LimitFlatTopLevel], Limits.LimitMax[LimitFlatTopLevel], false);
        Apply(box, c, [this](double v) { Settings.FCURV_LEV = float(v); });
        ShowFlatCurveSettings();
        return;
    }
    int16_t& setting = k == 1 ? Settings.FCURV_DWE : Settings.FCURV_PAU;
    Apply(box, PositiveEntry(box->text(), setting), [&setting](double v) { setting = int16_t(v); });
}

// Handles the boxes by kind. Times are stored without a redraw. Levels are held within the limits
// of their own harmonic and then shown again, which also redraws the curves. For phases, the
// redraw happens only if the entry was accepted.
void frmNewIEC413::CheckOverswingEntry(int k)
{
    QLineEdit* box = txtOverSwing[size_t(k)];
    switch (k) {
    case 0:
    case 1: {
        int16_t& setting = k == 0 ? Settings.OSWCURV_DWE : Settings.OSWCURV_PAU;
        Apply(box, PositiveEntry(box->text(), setting), [&setting](double v) { setting = int16_t(v); });
        return;
    }
    case 2:
    case 4: {
        const int limit = k == 2 ? LimitOverswing3 : LimitOverswing5;
        float& setting = k == 2 ? Settings.OSWCURV3_LEV : Settings.OSWCURV5_LEV;
        Apply(box, ClampEntry(box->text(), Limits.LimitMin[size_t(limit)], Limits.LimitMax[size_t(limit)], false),
              [&setting](double v) { setting = float(v); });
        ShowOverswingSettings();
        return;
    }
    default: {
        int16_t& setting = k == 3 ? Settings.OSWCURV3_PHS : Settings.OSWCURV5_PHS;
        const Iec413EntryCheck c = PhaseEntry(box->text(), setting);
        Apply(box, c, [&setting](double v) { setting = int16_t(v); });
        if (c.store) ShowOverswingSettings();
        return;
    }
    }
}

void frmNewIEC413::CheckDwellEntry(int k)
{
    // The pointers stand in the order of the time boxes: sweep, interharmonics, harmonics, Meister
    // curve. The sweep dwell has limits of its own and the other three share one pair.
    int16_t* settings[] = {&Settings.SWEFREQ_DWE, &Settings.INTERHARM_DWE, &Settings.INDHARM_DWE, &Settings.MEISTERFREQ_DWE};
    const size_t limit = k == 0 ? LimitSweepDwell : LimitDwell;
    int16_t* setting = settings[k];
    Apply(txtDwellTime[size_t(k)], ClampEntry(txtDwellTime[size_t(k)]->text(), Limits.LimitMin[limit], Limits.LimitMax[limit], true),
          [setting](double v) { *setting = int16_t(v); });
}

void frmNewIEC413::CheckPauseEntry(int k)
{
    if (k == 0) {
        // The sweep has no pause setting to write to, so the store step does nothing and the check
        // affects just the box and the beep.
        Apply(txtPauseTime[0], SweepPauseEntry(), [](double) {});
        return;
    }
    // The null entry keeps the index equal to the box number; box 0 has already returned above and
    // cannot reach it.
    int16_t* settings[] = {nullptr, &Settings.INTERHARM_PAU, &Settings.INDHARM_PAU, &Settings.MEISTERFREQ_PAU};
    int16_t* setting = settings[k];
    // The Meister curve may run without a pause, so its lower bound is 0 instead of the common
    // minimum. The upper bound is shared.
    const double lo = k == 3 ? 0 : Limits.LimitMin[LimitPause];
    Apply(txtPauseTime[size_t(k)], ClampEntry(txtPauseTime[size_t(k)]->text(), lo, Limits.LimitMax[LimitPause], true),
          [setting](double v) { *setting = int16_t(v); });
}

// Accepts a nominal voltage up to the maximum of the active range, stores it, sends it to the
// source and shows the curve settings again. It returns false, with the old voltage back in the
// box, if the entry is refused.
bool frmNewIEC413::CheckNominalVoltage(int k)
{
    const float maximum = gVoltRange == RangeHigh ? gVacHighMax : gVacLowMax;
    const std::optional<float> x = NominalVoltageEntry(txtParm[size_t(k)]->text(), maximum);
    if (!x) {
        // The old value goes back before the message opens. The message takes the focus from the
        // box, which runs this check again, and it then finds the restored value and not the
        // refused one.
        txtParm[size_t(k)]->setText(FormatDisplay(gPhase[0].Voltage, QStringLiteral("##0.0")));
        MsgBox(QLatin1String(kNominalRejected1) + QStringLiteral("\r\n") + QLatin1String(kNominalRejected2), vbExclamation,
               gAppTitle);
        return false;
    }
    // In three-phase mode the value applies to every phase; in the other modes only the first
    // phase's setting is changed.
    if (gPhaseMode == PhaseThree) {
        for (PhaseSetting& p : gPhase) p.Voltage = *x;
    } else {
        gPhase[0].Voltage = *x;
    }
    // The command carries one decimal: 230 is sent as "volt:ac 230.0".
    mRun.SendNoCheck(0, QStringLiteral("volt:ac ") + FormatNumber(*x, QStringLiteral("##0.0")));
    ShowFlatCurveSettings();
    ShowOverswingSettings();
    return true;
}

// Takes the grid's text into `ranges`, which refers to a part of Settings, so the stored values
// change at once. A cell is rewritten only where the row check asks for it, and the signals are
// blocked so that this does not count as an edit.
void frmNewIEC413::CheckRangeGrid(int k, RangeLevels& ranges)
{
    Grid& g = *grdSweep[size_t(k)];
    const QSignalBlocker block(&g);
    for (int r = 1; r <= kRangeCount; ++r) {
        const RangeRowCheck c = CheckRangeRow(k, r, g.text(r, 1), g.text(r, 2), Limits);
        ranges.level[size_t(r - 1)] = c.level;
        ranges.step[size_t(r - 1)] = c.step;
        if (c.rewriteLevel) g.setText(r, 1, GridLevelText(c.level, true));
        if (c.rewriteStep) g.setValue(r, 2, c.step);
    }
}

void frmNewIEC413::CheckSweepGrid() { CheckRangeGrid(0, Settings.SWEFREQ); }
void frmNewIEC413::CheckInterharmonicGrid() { CheckRangeGrid(1, Settings.INTERHARM); }
void frmNewIEC413::CheckMeisterGrid() { CheckRangeGrid(2, Settings.MEISTERFREQ); }

// Works like CheckRangeGrid but is indexed by harmonic order, so row 1 fills element 2. The level
// cell may be rewritten; the phase is stored without changing its cell.
void frmNewIEC413::CheckHarmonicGrid()
{
    const QSignalBlocker block(grdHarms);
    for (int r = 1; r <= kHarmonicCount; ++r) {
        const size_t n = size_t(r + 1);
        const HarmonicRowCheck c = CheckHarmonicRow(grdHarms->text(r, 1), grdHarms->text(r, 2));
        Settings.INDHARM_LEV[n] = c.level;
        Settings.INDHARM_PHS[n] = c.phase;
        if (c.rewriteLevel) grdHarms->setText(r, 1, GridLevelText(c.level, true));
    }
}

// ---- Programming the source.

bool frmNewIEC413::SendDwellPause(int group)
{
    QString failure;
    // StopRequested is passed as a function and not as a value, so a Stop pressed while the
    // commands are going out can be seen. On failure the reason goes to the status panel and the
    // caller gets false.
    const bool ok = ::SendDwellPause(group, Settings, RunExchange(), [this] { return StopRequested; }, &failure);
    if (!ok) SetStatus(failure);
    return ok;
}

void frmNewIEC413::SendTestLevels(int group) { ::SendTestLevels(group, Settings, RunExchange()); }

void frmNewIEC413::SendStepList(int group) { ::SendStepList(group, Settings, RunExchange()); }

// Gives the programming functions their way to the source. Outside a run this is the plain link
// exchange. During a run both callbacks are replaced by ones that go through the run, so they must
// not be kept once the run has ended.
Iec413Exchange frmNewIEC413::RunExchange()
{
    Iec413Exchange x = LinkExchange();
    if (!TestRunning) return x;
    // During a run a Stop or a lost reply ends the programming at once (the run unwinds).
    x.send = [this](const QString& c) { RunSend(c); };
    x.query = [this](const QString& q) {
        // Tested before and after the question: the first test avoids asking once a stop is
        // requested, the second drops a reply that came while the stop was being requested.
        ThrowIfStopped();
        const QueryAnswer reply = mRun.Ask(0, q, 2);
        ThrowIfStopped();
        return reply;
    };
    return x;
}

int frmNewIEC413::SelectedHarmonicTable() const
{
    // The result is the button's index: 0 for all tables, 1 to 3 for a single one. With no button
    // checked it is 0 as well.
    for (int k = 0; k < 4; ++k)
        if (optTableSelect[size_t(k)]->isChecked()) return k;
    return 0;
}

void frmNewIEC413::QuerySourceLimits()
{
    QString failure;
    // Fills Limits, which the entry checks use as their bounds. It uses the plain link exchange
    // because it is called from Form_Load, when no run is under way. A failure is shown in the
    // status panel and the load goes on.
    if (!::QuerySourceLimits(Limits, LinkExchange(), &failure)) SetStatus(failure);
}


