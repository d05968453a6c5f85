/*
 * Runs the panel window for one of two families of aircraft power tests: the operator picks a
 * standard, phase and tests, starts the run and prints its report. The profile chosen at
 * construction decides which tabs, boxes and frames exist, and boxes are addressed throughout by
 * one entry number that runs across the tabs. Option buttons and global output settings are
 * gathered by Conditions(), turned into box looks by ApplyRules() and into a duration by
 * UpdateTimes(). Starting a run hands a snapshot of these choices to mRunner, and its results go
 * into stores kept per kind, from which the report is later made. Setup files travel the same path
 * in reverse: ApplySetup() sets the widgets and lets the rules correct them. Widgets must be built
 * before loading, and closing during a run is put off until the run has ended.
 */
#include "avionics/firmware/frmFirmwareMode.h"

#include "avionics/firmware/firmware_report.h"
#include "avionics/firmware/state.h"
#include "compliance/services/report_dispatch.h"
#include "compliance/testwindow_parts.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/lostlink.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "shell/programfiles.h"
#include "shell/stringtable.h"
#include "io/waits.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/filedialog.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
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
#include <cmath>

namespace {

// Offered as text because the lists are editable and their current text is what goes into the run,
// the setup file and the report. Form_Load selects the first entry of each.
const QStringList kFreqLevels = {"0.014", "0.02", "0.05", "0.1", "0.2", "0.5", "1.0", "2.0", "5.0", "10", "20", "50", "100"};
const QStringList kVModDepths = {"1.0", "2.0", "5.0", "10", "20", "50", "100", "200"};

// Background of a box while its test is running; see MarkRunning.
const QColor kCyan(0, 255, 255);

// The action's text is at first only a number such as "1001". Without keys the action gets no
// shortcut.
QAction* MenuItem(QMenu* menu, const char* name, const char* number, const char* keys = nullptr)
{
    QAction* a = menu->addAction(QLatin1String(number));
    a->setObjectName(QLatin1String(name));
    if (keys) a->setShortcut(QKeySequence(QLatin1String(keys)));
    return a;
}

} // namespace

// BuildWindow must run before Form_Load, which fills the lists and sets the option buttons without
// checking that they exist.
frmFirmwareMode::frmFirmwareMode(FirmwareKind kind, QWidget* owner)
    : QDialog(owner), mProfile(FirmwareProfileFor(kind)), mRunner(*this)
{
    setObjectName(QLatin1String(mProfile.window));
    setWindowTitle(QLatin1String(mProfile.title));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setModal(true);
    BuildWindow();
    Form_Load();
    // The program's end aborts a run as the close box does; the panel stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunner.HoldsSource(); },
                                       [this] { mRunner.AbortForClose(mProfile, Selected(optPhase)); });
    // The gate reports through the panel's status line; cmdStart_Click asks it before changing
    // anything on the panel.
    mStartGate = new RunStartGate(this, [this](const QString& text) { ShowStatus(text); });
}

frmFirmwareMode::~frmFirmwareMode() = default;

// Returns a reference to the record of this kind, so what cmdStart_Click writes is what
// cmdPrint_Click later reads and completes.
TestReportData& frmFirmwareMode::ReportRecord() { return FirmwareReportRecord(mProfile.kind); }

// ---- Building.

void frmFirmwareMode::BuildWindow()
{
    // Signals are connected at the very end. Boxes and option buttons are given their first state
    // on the way, and a handler running that early would reach UpdateTimes before lblTestTime
    // exists.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 0, 6, 0);

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    mnuFile = menuBar->addMenu(QStringLiteral("1000"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFNew = MenuItem(mnuFile, "mnuFNew", "1001", "Ctrl+N");
    mnuFOpen = MenuItem(mnuFile, "mnuFOpen", "1002", "Ctrl+O");
    mnuFSave = MenuItem(mnuFile, "mnuFSave", "1004", "Ctrl+S");
    mnuFSAs = MenuItem(mnuFile, "mnuFSAs", "1005");
    mnuFile->addSeparator();
    mnuFPrint = MenuItem(mnuFile, "mnuFPrint", "1010", "Ctrl+P");
    mnuFile->addSeparator();
    mnuFExit = MenuItem(mnuFile, "mnuFExit", "1012");
    mnuRun = menuBar->addMenu(QStringLiteral("1051"));
    mnuRun->setObjectName(QStringLiteral("mnuRun"));
    mnuRAll = MenuItem(mnuRun, "mnuRAll", "1055");
    mnuRStop = MenuItem(mnuRun, "mnuRStop", "1062");
    mnuHelp = menuBar->addAction(QStringLiteral("1090"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    root->setMenuBar(menuBar);
    AddReportSetupEntry(this, mnuFile, mnuFPrint, [this] { return Running(); });

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    auto* left = new QVBoxLayout;
    body->addLayout(left, 1);
    tabSections = new QTabWidget(this);
    tabSections->setObjectName(QStringLiteral("tabSections"));
    left->addWidget(tabSections, 1);
    BuildTestPages();
    BuildSelections(left);

    auto* right = new QVBoxLayout;
    body->addLayout(right);
    right->addWidget(BuildUserDataFrame(*this));
    // These fields are filled in by BuildUserDataFrame, so the defaults can be set only after that
    // call.
    txtTemp->setText(QStringLiteral("25 °C"));
    txtHumidity->setText(QStringLiteral("95 %"));
    right->addLayout(BuildOutputIndicator(*this));
    lblTestTime = new QLabel(QStringLiteral("Times: hh:mm:ss"), this);
    lblTestTime->setObjectName(QStringLiteral("lblTestTime"));
    lblTestTime->setFrameShape(QFrame::Panel);
    lblTestTime->setFrameShadow(QFrame::Sunken);
    // Room for three text lines and 8 pixels of margin: with a line spacing of 16 pixels the label
    // is at least 3 * 16 + 8 = 56 high.
    lblTestTime->setMinimumHeight(3 * lblTestTime->fontMetrics().lineSpacing() + 8);
    lblTestTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addWidget(lblTestTime);
    auto* buttons = new QGridLayout;
    cmdStart = new QPushButton(QStringLiteral("S&tart"), this);
    cmdAbort = new QPushButton(QStringLiteral("&Abort"), this);
    cmdSelect = new QPushButton(QStringLiteral("Select All"), this);
    cmdUnselect = new QPushButton(QStringLiteral("Unselect All"), this);
    cmdPrint = new QPushButton(QStringLiteral("Print Report"), this);
    // Both arrays must keep the same order, since the loop pairs them by index.
    const char* names[] = {"cmdStart", "cmdAbort", "cmdSelect", "cmdUnselect", "cmdPrint"};
    QPushButton* all[] = {cmdStart, cmdAbort, cmdSelect, cmdUnselect, cmdPrint};
    for (int i = 0; i < 5; ++i) {
        all[i]->setObjectName(QLatin1String(names[i]));
        // Push buttons in a QDialog are auto-default, so Enter in a text field could press one of
        // them and, for example, start a run.
        all[i]->setAutoDefault(false);
    }
    buttons->addWidget(cmdStart, 0, 0);
    buttons->addWidget(cmdAbort, 0, 1);
    buttons->addWidget(cmdSelect, 1, 0);
    buttons->addWidget(cmdUnselect, 1, 1);
    buttons->addWidget(cmdPrint, 2, 0, 1, 2);
    right->addLayout(buttons);
    right->addStretch();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 would turn the bar into a moving busy indicator, so the idle bar has a
    // maximum of 1.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    root->addWidget(ProgressBar1);
    StatusBar1 = new WrappingStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    lblStatus = new QLabel(StatusBar1);
    lblStatus->setObjectName(QStringLiteral("StatusBar1_1"));
    lblStatus->setToolTip(QStringLiteral("Test Status"));   // what an empty panel is announced by
    // A lost source is named with the way back, over further lines.
    lblStatus->setWordWrap(true);
    // An explicit minimum replaces the label's own minimum size hint, so a long word in the status
    // cannot force the window wider.
    lblStatus->setMinimumWidth(1);
    StatusBar1->addWidget(lblStatus, 1);
    root->addWidget(StatusBar1);
    resize(mProfile.kind == FirmwareKind::Do160 ? 820 : 780, 560);

    // Check boxes and option buttons run their handling on every change, from code too (a setup file
    // and the activation rely on it); the push buttons and menu items on the operator's click only.
    for (QCheckBox* b : mBoxes) connect(b, &QCheckBox::toggled, this, [this] { UpdateTimes(); });
    // Choosing another option toggles two buttons, the old one off and the new one on. Acting on
    // the new one alone runs the rules once per change, and by then Selected() finds the new
    // button.
    for (QRadioButton* o : optStandard)
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on) StandardClicked();
        });
    for (QRadioButton* o : optGroup)
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on) StandardClicked();
        });
    for (QRadioButton* o : optDCCat)
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on) CategoryClicked();
        });
    // Only for this kind does a phase change refresh the times at once; on the other panel the
    // caption waits for the next UpdateTimes.
    if (mProfile.kind == FirmwareKind::Mil704)
        for (QRadioButton* o : optPhase)
            connect(o, &QRadioButton::toggled, this, [this](bool on) {
                if (on) UpdateTimes();
            });
    // The repeat field exists only on the first Do160 page, hence the check here and wherever it
    // is read for both kinds.
    if (txtRepeat) connect(txtRepeat, &QLineEdit::textChanged, this, [this] { RepeatChanged(); });
    connect(cmdStart, &QPushButton::clicked, this, &frmFirmwareMode::cmdStart_Click);
    connect(mnuRAll, &QAction::triggered, this, &frmFirmwareMode::cmdStart_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmFirmwareMode::cmdAbort_Click);
    connect(mnuRStop, &QAction::triggered, this, &frmFirmwareMode::cmdAbort_Click);
    connect(cmdSelect, &QPushButton::clicked, this, &frmFirmwareMode::cmdSelect_Click);
    connect(cmdUnselect, &QPushButton::clicked, this, &frmFirmwareMode::cmdUnselect_Click);
    connect(mnuFNew, &QAction::triggered, this, &frmFirmwareMode::mnuFNew_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmFirmwareMode::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, &frmFirmwareMode::mnuFSave_Click);
    connect(mnuFSAs, &QAction::triggered, this, &frmFirmwareMode::mnuFSAs_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmFirmwareMode::mnuHelp_Click);
    // Exit goes through close(), so it meets the same checks as the close box.
    connect(mnuFExit, &QAction::triggered, this, &QWidget::close);
    connect(cmdPrint, &QPushButton::clicked, this, &frmFirmwareMode::cmdPrint_Click);
    connect(mnuFPrint, &QAction::triggered, this, &frmFirmwareMode::cmdPrint_Click);
}

void frmFirmwareMode::BuildTestPages()
{
    const bool do160 = mProfile.kind == FirmwareKind::Do160;
    // Default conditions give the boxes their first captions; ApplyRules replaces them once the
    // real settings are known.
    const PanelConditions design;
    const QList<BoxLook> looks = BoxLooks(mProfile, design);
    // Sized for all entries first, then filled by entry number: a tab with firstEntry 4 and count
    // 3 fills 4, 5 and 6. The tabs together must cover every entry, because Ticked, TestKeys and
    // ApplyRules use each pointer unchecked.
    mBoxes = QList<QCheckBox*>(mProfile.entries, nullptr);
    for (int t = 0; t < mProfile.tabs.size(); ++t) {
        const FirmwareTab& tab = mProfile.tabs[t];
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("fraTestMode_%1").arg(t));
        fraTestMode.push_back(page);
        auto* grid = new QGridLayout(page);
        // QLatin1String compares the characters, not the pointers. A name that matches none of the
        // three goes to chkAbnormal.
        std::vector<QCheckBox*>& array = QLatin1String(tab.boxArray) == QLatin1String("chkNormal")      ? chkNormal
                                         : QLatin1String(tab.boxArray) == QLatin1String("chkTransient") ? chkTransient
                                         : QLatin1String(tab.boxArray) == QLatin1String("chkEmergency") ? chkEmergency
                                                                                                        : chkAbnormal;
        for (int i = 0; i < tab.count; ++i) {
            const int e = tab.firstEntry + i;
            auto* box = new QCheckBox(looks[e].caption, page);
            box->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(tab.boxArray)).arg(i));
            // Without this the box would not paint the Window colour that MarkRunning sets.
            box->setAutoFillBackground(true);
            array.push_back(box);
            mBoxes[e] = box;
            grid->addWidget(box, i, 0);
        }
        if (do160 && t == 0) {
            // The lists that complete the commands of the frequency and voltage modulation and the
            // interruption tests stand beside their boxes.
            auto list = [&](QComboBox*& combo, QLabel*& label, const char* name, const char* caption, int row, bool editable) {
                label = new QLabel(QLatin1String(caption), page);
                // Skipping three characters drops "cmb", so "cmbFreq" gives the label the name
                // "lblFreq".
                label->setObjectName(QStringLiteral("lbl") + QLatin1String(name + 3));
                combo = new QComboBox(page);
                combo->setObjectName(QLatin1String(name));
                combo->setEditable(editable);
                combo->setMinimumContentsLength(5);
                grid->addWidget(label, row, 1);
                grid->addWidget(combo, row, 2);
            };
            // Box i stands in grid row i, so the row passed here is the index of the box the list
            // belongs to. Adding a test above one of them means moving these rows too.
            list(cmbFreq, lblFreq, "cmbFreq", "Level (Hz):", 3, true);
            list(cmbVMod, lblVMod, "cmbVMod", "Depth (V):", 5, true);
            list(cmbInt, lblInt, "cmbInt", "Test #:", 7, false);
            lblRepeat = new QLabel(QStringLiteral("Repeat:"), page);
            lblRepeat->setObjectName(QStringLiteral("lblRepeat"));
            txtRepeat = new QLineEdit(QStringLiteral("2"), page);
            txtRepeat->setObjectName(QStringLiteral("txtRepeat"));
            txtRepeat->setMaxLength(3);
            txtRepeat->setMaximumWidth(40);
            grid->addWidget(lblRepeat, 8, 1);
            grid->addWidget(txtRepeat, 8, 2);
            grid->setColumnStretch(3, 1);
        }
        // The empty row below the boxes takes the spare height and keeps the boxes together at the
        // top.
        grid->setRowStretch(tab.count + 1, 1);
        // The stretch goes to the first column without widgets: column 3 where lists take up
        // columns 1 and 2, otherwise column 1.
        grid->setColumnStretch(do160 && t == 0 ? 3 : 1, 1);
        tabSections->addTab(page, QLatin1String(tab.caption));
        tabSections->setTabToolTip(t, QLatin1String(tab.tip));
    }
    auto* obs = new QWidget;
    // The observations page comes after the test pages, so its index equals the number of test
    // tabs. SetRunLook, CategoryClicked and SetAllTestsOnTab rely on that position.
    obs->setObjectName(QStringLiteral("fraTestMode_%1").arg(mProfile.tabs.size()));
    fraTestMode.push_back(obs);
    auto* ov = new QVBoxLayout(obs);
    txtObservations = new QTextEdit(obs);
    txtObservations->setObjectName(QStringLiteral("txtObservations"));
    // Pasted text loses its formatting, in keeping with the report, which takes the plain text.
    txtObservations->setAcceptRichText(false);
    txtObservations->setPlainText(QLatin1String(mProfile.observationsText));
    ov->addWidget(txtObservations);
    const int last = tabSections->addTab(obs, QStringLiteral("Observations"));
    tabSections->setTabToolTip(last, QLatin1String(mProfile.observationsTip));
}

void frmFirmwareMode::BuildSelections(QLayout* into)
{
    auto* row = new QHBoxLayout;
    // The cast is not checked, so the caller must pass a box layout, as BuildWindow does.
    static_cast<QBoxLayout*>(into)->addLayout(row);
    // Buttons are appended in caption order, so a button's place in the vector is the number that
    // Selected and Select work with.
    auto frame = [&](QGroupBox*& box, std::vector<QRadioButton*>& options, const char* name, const QString& caption,
                     const QStringList& captions, int selected, bool vertical) {
        box = new QGroupBox(caption, this);
        box->setObjectName(QLatin1String(name));
        QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
        for (int i = 0; i < captions.size(); ++i) {
            auto* o = new QRadioButton(captions[i], box);
            // Dropping "fra" from the frame's name gives "fraStandard" buttons named
            // "optStandard_0", "optStandard_1" and so on.
            o->setObjectName(QStringLiteral("opt%1_%2").arg(QLatin1String(name + 3)).arg(i));
            o->setChecked(i == selected);
            options.push_back(o);
            l->addWidget(o);
        }
        row->addWidget(box);
    };
    frame(fraStandard, optStandard, "fraStandard", QLatin1String(mProfile.standardFrame), mProfile.standards,
          mProfile.designStandard, true);
    // For the other kind optGroup and optDCCat stay empty: Selected then returns -1 and Select
    // does nothing, so callers need no check of the kind.
    if (mProfile.kind == FirmwareKind::Do160) {
        frame(fraGroup, optGroup, "fraGroup", QStringLiteral("&Group:"),
              {QStringLiteral("Group 1"), QStringLiteral("Group 2"), QStringLiteral("Group 3")}, 0, true);
        frame(fraDCCat, optDCCat, "fraDCCat", QStringLiteral("DC Category:"),
              {QStringLiteral("Cat. A"), QStringLiteral("Cat. B"), QStringLiteral("Cat. Z")}, 0, true);
    }
    frame(fraPhase, optPhase, "fraPhase", QStringLiteral("Select &Phase:"),
          {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("All")}, 0, false);
    // Only A, B and C are phases to be named; "All" at index 3 keeps its caption.
    for (int i = 0; i < 3; ++i) NamePhaseButton(optPhase[size_t(i)]);
    row->addStretch();
}

// ---- Load and activation.

void frmFirmwareMode::Form_Load()
{
    if (mProfile.kind == FirmwareKind::Do160) {
        cmbFreq->addItems(kFreqLevels);
        cmbFreq->setCurrentIndex(0);
        cmbVMod->addItems(kVModDepths);
        cmbVMod->setCurrentIndex(0);
        // Needs the standard and group, which BuildSelections has already checked.
        FillInterruptList();
        ApplyRules();
    }
    TestFileName.clear();
    LoadFormResources(this);
    StartWordProcessorOnce();
    ShowProgress(0, 1);
    Form_Activate();
    // Set last, so that window events arriving during loading do not start Form_Activate from
    // event().
    mLoaded = true;
}

bool frmFirmwareMode::event(QEvent* e)
{
    // The activation runs when the panel becomes active after another window of the program; not
    // after its own message boxes and file dialogs, and not while a run is in progress.
    if (e->type() == QEvent::WindowDeactivate) mSkipActivation = LeavesForABox(this);
    // The flag set on leaving is used up on return, so a message box suppresses one activation and
    // no more. During a run Form_Activate would change the options and put queries to the source
    // in the middle of a test.
    if (e->type() == QEvent::WindowActivate && mLoaded) {
        if (!mSkipActivation && !mRunner.Running()) Form_Activate();
        mSkipActivation = false;
    }
    // A window shown again starts with a fresh closing state; otherwise the next close would skip
    // the abort and the wait in QueryUnload.
    if (e->type() == QEvent::Show) {
        mUnloaded = false;
        mCloseAfterRun = false;
    }
    return QDialog::event(e);
}

void frmFirmwareMode::Form_Activate()
{
    // Brings the panel into line with the global output settings, which another window may have
    // changed, and then with the settings read from the source.
    const bool threePhase = gPhaseMode == PhaseThree;
    const PhaseOptions phases = PhaseOptionsFor(threePhase, IsSplitPhase(gModelIndex));
    fraPhase->setEnabled(phases.frameEnabled);
    for (int i = 0; i < 4; ++i) optPhase[size_t(i)]->setEnabled(phases.enabled[i]);
    Select(optPhase, phases.selected);
    // Undoes what CategoryClicked hid, so each activation starts with that restriction lifted.
    mVoltageLowHidden = false;
    // Called directly because selecting a phase does not run the rules, and the output mode or
    // range may differ since the last time.
    ApplyRules();
    UpdateOutputIndicator(this);
    fraStandard->setHidden(false);

    // With no source there is nothing to ask. The Do160 panel falls back to fixed choices, while
    // the other kind keeps the standard it has.
    if (!SourceConnected()) {
        if (mProfile.kind == FirmwareKind::Do160) {
            Select(optStandard, StdDo160D);
            Select(optGroup, 0);
        }
        return;
    }
    // A setting the source did not give leaves its option as it is, and the status names it.
    ModeReadBack back;
    if (mProfile.kind == FirmwareKind::Do160) {
        // Asked in a statement of its own because C++ leaves the order of argument evaluation
        // open; this way the standard is queried before the group.
        const QueryAnswer standard = AskSource(0, QStringLiteral("do160:stan?"), 2);
        back = Do160ModeReadBack(standard, AskSource(0, QStringLiteral("do160:gro?"), 2));
    } else {
        back = Mil704ModeReadBack(AskSource(0, QStringLiteral("mil704:vers?"), 2));
    }
    // Selecting a different option runs StandardClicked, which refills the interrupt list and
    // applies the rules. Selecting the one already checked emits nothing.
    if (back.standard) Select(optStandard, *back.standard);
    if (back.group) Select(optGroup, *back.group);
    if (!back.notRead.isEmpty()) ShowStatus(back.notRead);
}

// ---- Rules.

PanelConditions frmFirmwareMode::Conditions() const
{
    PanelConditions c;
    // Any mode other than DC counts as AC for the rules.
    c.outputMode = gOutputMode == ModeDc ? ModeDc : ModeAc;
    c.threePhase = gPhaseMode == PhaseThree;
    c.voltRange = gVoltRange;
    c.standard = Selected(optStandard);
    // A panel without these frames yields -1, which becomes 0 here. Standard and phase are passed
    // on as they are, so -1 there means that no option is checked.
    c.group = qMax(0, Selected(optGroup));
    c.dcCategory = qMax(0, Selected(optDCCat));
    c.phase = Selected(optPhase);
    c.voltageLowHidden = mVoltageLowHidden;
    if (cmbFreq) c.freqText = cmbFreq->currentText();
    if (cmbVMod) c.vmodText = cmbVMod->currentText();
    if (cmbInt) c.intText = cmbInt->currentText();
    return c;
}

QList<bool> frmFirmwareMode::Ticked() const
{
    // The position in the list is the entry number; the run plan and the setup file depend on that
    // order.
    QList<bool> t;
    for (QCheckBox* b : mBoxes) t << b->isChecked();
    return t;
}

QStringList frmFirmwareMode::TestKeys() const
{
    // The captions as they stand at this moment, with any '&' left in, in entry order. Saving and
    // loading a setup file both pass them as the keys of the tests.
    QStringList keys;
    for (QCheckBox* b : mBoxes) keys << b->text();
    return keys;
}

void frmFirmwareMode::ApplyRules()
{
    // The conditions are read once, so all boxes and frames are judged by the same state.
    const PanelConditions c = Conditions();
    const QList<BoxLook> looks = BoxLooks(mProfile, c);
    for (int e = 0; e < mBoxes.size(); ++e) {
        QCheckBox* b = mBoxes[e];
        b->setText(looks[e].caption);
        b->setHidden(!looks[e].shown);
        b->setEnabled(looks[e].enabled);
        // No hidden or greyed test stays ticked.
        if (!looks[e].shown || !looks[e].enabled) b->setChecked(false);
    }
    if (mProfile.kind == FirmwareKind::Do160) {
        const Do160Frames f = Do160FramesFor(c);
        fraGroup->setHidden(!f.groupFrame);
        fraDCCat->setHidden(!f.categoryFrame);
        for (QWidget* w : std::initializer_list<QWidget*>{cmbFreq, lblFreq, cmbVMod, lblVMod}) w->setHidden(!f.modulationLists);
    }
    // Unticking a box already refreshes the times, but changed conditions can alter the table
    // while every tick stays, so the times are refreshed here in any case.
    UpdateTimes();
}

void frmFirmwareMode::FillInterruptList()
{
    if (!cmbInt) return;
    // The numbers depend on both standard and group. Refilling drops the operator's earlier
    // choice, which is why ApplySetup selects the saved number afterwards.
    const PanelConditions c = Conditions();
    cmbInt->clear();
    cmbInt->addItems(InterruptNumbers(c.standard, c.group));
    cmbInt->setCurrentIndex(0);
}

void frmFirmwareMode::StandardClicked()
{
    // Also runs for a change of group. The list is refilled first so that ApplyRules sees its new
    // text among the conditions.
    if (mProfile.kind == FirmwareKind::Do160) FillInterruptList();
    ApplyRules();
}

void frmFirmwareMode::CategoryClicked()
{
    // The index of the last test tab: with three test tabs it is 2, and Observations is 3.
    const int abnormalTab = int(mProfile.tabs.size()) - 1;
    if (gOutputMode != ModeDc || tabSections->currentIndex() != abnormalTab) return;
    // Index 1 is Cat. B: choosing it clears the flag, choosing A or Z sets it. If the click comes
    // in another mode or on another tab, the flag keeps its value.
    mVoltageLowHidden = Selected(optDCCat) != 1;
    ApplyRules();
}

void frmFirmwareMode::RepeatChanged()
{
    // setText below emits textChanged again and would re-enter this handler; the flag stops that
    // inner call.
    if (mInRepeat) return;
    mInRepeat = true;
    const QString value = QString::number(RepeatCount(txtRepeat->text()));
    // Written back only if it differs, because setText moves the cursor to the end. Should
    // RepeatCount read "05" as 5, the field changes to "5".
    if (txtRepeat->text() != value) txtRepeat->setText(value);
    mInRepeat = false;
    UpdateTimes();
}

QString frmFirmwareMode::GetTestTimes() const
{
    const FirmwareTable table = RunTable(mProfile, Conditions());
    const int repeat = txtRepeat ? RepeatCount(txtRepeat->text()) : 1;
    // The clock is read at each call, so the caption is only as fresh as the last UpdateTimes.
    return TestTimesCaption(TotalSeconds(mProfile, table, Ticked(), repeat), QTime::currentTime());
}

void frmFirmwareMode::UpdateTimes() { lblTestTime->setText(GetTestTimes()); }

void frmFirmwareMode::SetAllTestsOnTab(int value)
{
    // Works on the tab in front only; a value of 1 ticks and any other value unticks.
    const int tab = tabSections->currentIndex();
    // Turns away the Observations tab, which holds no tests, and the -1 of a tab widget without a
    // current page.
    if (tab < 0 || tab >= mProfile.tabs.size()) return;
    const FirmwareTab& t = mProfile.tabs[tab];
    for (int i = 0; i < t.count; ++i) {
        QCheckBox* b = mBoxes[t.firstEntry + i];
        // isHidden reports what ApplyRules set, whereas isVisible would also depend on whether the
        // window and page are on screen.
        if (!b->isHidden() && b->isEnabled()) b->setChecked(value == 1);
    }
}

// Returns -1 when no button is checked or the list is empty, so the result must be checked or
// raised to 0 before it serves as an index.
int frmFirmwareMode::Selected(const std::vector<QRadioButton*>& options) const
{
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i]->isChecked()) return int(i);
    return -1;
}

// An index out of range, -1 included, leaves the choice as it is.
void frmFirmwareMode::Select(const std::vector<QRadioButton*>& options, int index)
{
    if (index >= 0 && size_t(index) < options.size()) options[size_t(index)]->setChecked(true);
}

// ---- Run.

void frmFirmwareMode::SetRunLook(bool running)
{
    cmdStart->setEnabled(!running);
    mnuRAll->setEnabled(!running);
    // Leaves out the last page, so observations can be written during a run. With four pages, 0 to
    // 2 are disabled; writing i + 1 on the left also avoids an unsigned wrap if the list were
    // empty.
    for (size_t i = 0; i + 1 < fraTestMode.size(); ++i) fraTestMode[i]->setEnabled(!running);
    cmdSelect->setEnabled(!running);
    cmdUnselect->setEnabled(!running);
    // The end of a run is what allows printing again after New or Open has turned it off.
    SetPrinting(!running);
    fraStandard->setEnabled(!running);
    if (fraGroup) fraGroup->setEnabled(!running);
    if (fraDCCat) fraDCCat->setEnabled(!running);
    fraPhase->setEnabled(!running && (mProfile.kind == FirmwareKind::Do160 || gPhaseMode == PhaseThree));
}

void frmFirmwareMode::SetPrinting(bool enabled)
{
    cmdPrint->setEnabled(enabled);
    mnuFPrint->setEnabled(enabled);
}

void frmFirmwareMode::cmdStart_Click()
{
    // Running is tested first, so a second start during a run does not reach the gate.
    if (mRunner.Running() || !mStartGate->Admit()) return;
    SetRunLook(true);
    FirmwareRunPlan plan;
    plan.profile = &mProfile;
    // The plan carries copies of the choices, taken before the first test; only the profile is
    // passed by pointer, and it lives as long as the panel.
    plan.conditions = Conditions();
    plan.ticked = Ticked();
    plan.repeat = txtRepeat ? RepeatCount(txtRepeat->text()) : 1;
    // Counts the displayed times from the moment of starting rather than from the last change on
    // the panel.
    UpdateTimes();
    TestReportData& record = ReportRecord();
    FillReportRecord(record, mProfile, qMax(0, Selected(optStandard)), TestFileName, gOutputMode, QDateTime::currentDateTime());
    CopyOperatorFields(record, this);
    // A reference to the store that ReportView reads. It and the source notes are emptied before
    // the run, so results of an earlier run cannot stand beside the new ones.
    QList<int>& completed = FirmwareCompletedTests(mProfile.kind);
    completed.clear();
    FirmwareSourceNotes(mProfile.kind).clear();
    // Returns when the run is over. The runner is given the record's result field for the time of
    // the run, and the final result is written to it afterwards.
    const FirmwareRunResult r = mRunner.RunSelectedTests(plan, &record.TestResult);
    record.TestResult = r.testResult;
    record.EndTime = r.endTime;
    completed = r.completed;
    FirmwareSourceNotes(mProfile.kind) = r.sourceNotes;
    SetRunLook(false);
    // A close asked for during the run was refused by QueryUnload and is carried out here, once
    // the runner is idle and the results are stored.
    if (mCloseAfterRun) close();
}

// ---- Reports.

FirmwareReportView frmFirmwareMode::ReportView() const
{
    FirmwareReportView v;
    v.outputMode = gOutputMode;
    const int standard = Selected(optStandard);
    v.standard = qMax(0, standard);
    v.standardCaption = standard >= 0 ? optStandard[size_t(standard)]->text() : QString();
    // Unlike the standard, the group is passed on as -1 when the panel has no group frame.
    v.group = Selected(optGroup);
    const int category = Selected(optDCCat);
    v.dcCategoryCaption = category >= 0 ? optDCCat[size_t(category)]->text() : QString();
    const int phase = Selected(optPhase);
    v.phaseCaption = phase >= 0 ? optPhase[size_t(phase)]->text() : QString();
    for (const FirmwareTab& tab : mProfile.tabs) {
        FirmwareReportView::Tab t;
        t.caption = QLatin1String(tab.caption);
        // Every box goes into the view with its state, hidden ones included. isHidden is used
        // because boxes on a tab that is not in front are not visible either.
        for (int e = tab.firstEntry; e < tab.firstEntry + tab.count; ++e) {
            const QCheckBox* b = mBoxes.value(e);
            if (b)
                t.boxes << FirmwareReportView::Box{b->text().remove(QLatin1Char('&')), !b->isHidden(), b->isChecked(),
                                                   FirmwareCompletedTests(mProfile.kind).contains(e),
                                                   FirmwareSourceNotes(mProfile.kind).value(e)};
        }
        v.tabs << t;
    }
    if (cmbFreq) v.freqText = cmbFreq->currentText();
    if (cmbVMod) v.vmodText = cmbVMod->currentText();
    if (cmbInt) v.intText = cmbInt->currentText();
    if (txtRepeat) v.repeatText = txtRepeat->text();
    v.observations = txtObservations->toPlainText();
    return v;
}

void frmFirmwareMode::cmdPrint_Click()
{
    TestReportData& record = ReportRecord();
    record.Comment = txtComment->text();
    QString failure;
    // The work captures local variables by reference, so it must be finished before this method
    // returns. Only the printer branch can fill the failure text.
    const bool made = RunPrintRequest(mnuFPrint, cmdPrint, [this](const QString& t) { ShowStatus(t); }, [&] {
        CopyOperatorFields(record, this);
        const FirmwareReportView view = ReportView();
        switch (gReportFormat) {
        case ReportPrinter: PrintReportToPrinter(mProfile, record, view, &failure); break;
        case ReportText: RefuseTextReport(mProfile); break;
        case ReportWord: PrintFirmwareWordReport(mProfile, record, view); break;
        default: break;   // no report of an unknown format
        }
    });
    // A printer failure stays said; otherwise the status names the file written.
    if (made && !failure.isEmpty()) ShowStatus(failure);
}

void frmFirmwareMode::cmdAbort_Click() { mRunner.AbortFirmwareTest(mProfile, Selected(optPhase)); }

void frmFirmwareMode::ShowStatus(const QString& text)
{
    // The window is modal: the way back to a lost source closes it first.
    const QString shown = isModal() ? WayBackFromModalWindow(text) : text;
    // The label and the signal carry the same wording, including the added step for a modal
    // window.
    lblStatus->setText(shown);
    Q_EMIT StatusChanged(shown);
}

QString frmFirmwareMode::StatusText() const { return lblStatus->text(); }

void frmFirmwareMode::ShowProgress(int value, int maximum)
{
    // The maximum is kept at 1 or more, so ShowProgress(0, 0) shows an empty bar instead of a busy
    // one. The range comes first because QProgressBar ignores a value outside its current range.
    ProgressBar1->setRange(0, qMax(1, maximum));
    ProgressBar1->setValue(value);
}

void frmFirmwareMode::MarkRunning(int entry, bool running)
{
    // An entry outside the list gives a null pointer and is ignored.
    QCheckBox* b = mBoxes.value(entry);
    if (!b) return;
    QPalette p = b->palette();
    // The idle colour is taken from the panel's palette, so no earlier colour has to be remembered
    // for each box.
    p.setColor(QPalette::Window, running ? kCyan : palette().color(QPalette::Button));
    b->setPalette(p);
}

void frmFirmwareMode::ShowOutputState() { UpdateOutputIndicator(this); }

// ---- Closing.

bool frmFirmwareMode::QueryUnload()
{
    if (mRunner.Running()) {
        // The run unwinds first; the panel closes at its end.
        if (!mCloseAfterRun) {
            // Set before the abort, so that further attempts to close during the same run do not
            // abort it again.
            mCloseAfterRun = true;
            mRunner.AbortForClose(mProfile, Selected(optPhase));
        }
        return false;
    }
    // One close can come here twice, since QDialog::closeEvent calls reject() on a visible dialog.
    // The flag lets the second call pass without another abort and another second of waiting.
    // After a close put off by a run, the abort is left out because it was already given.
    if (!mUnloaded) {
        mUnloaded = true;
        if (!mCloseAfterRun) mRunner.AbortFirmwareTest(mProfile, Selected(optPhase));
        WaitSeconds(1.0f);
    }
    return true;
}

void frmFirmwareMode::closeEvent(QCloseEvent* e)
{
    // An ignored event keeps the window open; returning without ignoring it would let the close go
    // ahead.
    if (!QueryUnload()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void frmFirmwareMode::reject()
{
    // Esc calls reject() without a close event, so the same check is needed here.
    if (!QueryUnload()) return;
    QDialog::reject();
}

void frmFirmwareMode::mnuHelp_Click() { ShowHelp(mProfile.helpTopic); }

// ---- Setup files.

int frmFirmwareMode::ShowBox(const QString& text, int style) { return MsgBox(text, style, gAppTitle); }

QString frmFirmwareMode::IecTestPattern() const
{
    // Serves as both the default name and, through its path, the starting folder of the file
    // dialogs until a name has been chosen.
    return QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test/*") + QLatin1String(mProfile.extension));
}

void frmFirmwareMode::mnuFNew_Click()
{
    // Clears the ticks and the file name only; standard, phase, lists and operator fields stay as
    // they are. Printing remains off until a run has ended.
    SetPrinting(false);
    TestFileName.clear();
    for (QCheckBox* b : mBoxes) b->setChecked(false);
}

void frmFirmwareMode::mnuFOpen_Click()
{
    if (mDialogName.isEmpty()) mDialogName = IecTestPattern();
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.title = QStringLiteral("Open Test File...");
    r.filter = QLatin1String(mProfile.openFilter);
    r.initialDir = QFileInfo(mDialogName).path();
    r.defaultName = mDialogName;
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return;
    const QString name = WithSetupExtension(mProfile, *chosen);
    // Remembered before the name is checked, so the next dialog opens at the same place even if
    // this file is refused.
    mDialogName = name;
    if (!HasSetupExtension(mProfile, name)) {
        ShowBox(WrongExtensionText(mProfile), vbInformation);
        return;
    }
    const bool ok = LoadTestFile(name);
    // Printing goes off whether or not the file could be read. The name is taken over only on
    // success, so after a failed load Save still writes to the earlier file.
    SetPrinting(false);
    if (ok) TestFileName = name;
}

void frmFirmwareMode::mnuFSave_Click()
{
    if (!TestFileName.isEmpty()) {
        // A known file is overwritten without a question; SaveTestFile shows any error itself.
        SaveTestFile(TestFileName);
        return;
    }
    if (mDialogName.isEmpty()) mDialogName = IecTestPattern();
    mnuFSAs_Click();
}

void frmFirmwareMode::mnuFSAs_Click()
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.title = QLatin1String(mProfile.saveTitle);
    r.filter = QLatin1String(mProfile.saveFilter);
    r.initialDir = mDialogName.isEmpty() ? QString() : QFileInfo(mDialogName).path();
    r.defaultName = mDialogName;
    // The question is asked below instead, once the setup extension has been dealt with, so that
    // it concerns the file that will really be written.
    r.overwritePrompt = false;
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return;
    const QString name = WithSetupExtension(mProfile, *chosen);
    mDialogName = name;
    // The second button, No, is the default, so pressing Enter keeps the existing file.
    if (QFileInfo::exists(name)
        && ShowBox(QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?"),
                   vbYesNo | vbQuestion | vbDefaultButton2)
               != vbYes)
        return;
    // The name becomes the panel's only once the file is written.
    if (SaveTestFile(name)) TestFileName = name;
}

bool frmFirmwareMode::SaveTestFile(const QString& name)
{
    FirmwareSetup s;
    s.standard = qMax(0, Selected(optStandard));
    s.group = qMax(0, Selected(optGroup));
    s.dcCategory = qMax(0, Selected(optDCCat));
    s.ticked = Ticked();
    // One check is enough for all four, as BuildTestPages creates them together. On the other kind
    // these values stay unset.
    if (cmbFreq) {
        s.freq = cmbFreq->currentText();
        s.vmod = cmbVMod->currentText();
        s.interrupts = cmbInt->currentText();
        s.repeat = txtRepeat->text();
    }
    s.site = txtSite->text();
    s.testedBy = txtTestedBy->text();
    s.eut = txtEUT->text();
    s.comment = txtComment->text();
    FirmwareNominal n;
    // The nominal values come from the present output settings, with the first phase standing for
    // all.
    n.acVoltage = gPhase[0].Voltage;
    n.dcVoltage = gPhase[0].DcOffset;
    n.frequency = gFreq;
    QString error;
    if (WriteFirmwareSetup(mProfile, name, s, TestKeys(), n, &error)) return true;
    ShowBox(error, vbCritical);
    return false;
}

bool frmFirmwareMode::LoadTestFile(const QString& name)
{
    FirmwareSetup s;
    QString error;
    // The file is read into a separate setup first, so a failed read leaves the panel unchanged.
    if (!ReadFirmwareSetup(mProfile, name, TestKeys(), s, &error)) {
        ShowBox(error, vbCritical);
        return false;
    }
    ApplySetup(s);
    return true;
}

void frmFirmwareMode::ApplySetup(const FirmwareSetup& s)
{
    // Standard, group and category come before the ticks: their handlers run the rules, which
    // untick boxes that are hidden or greyed under a state only half loaded.
    Select(optStandard, s.standard);
    if (mProfile.kind == FirmwareKind::Do160) {
        Select(optGroup, s.group);
        Select(optDCCat, s.dcCategory);
    }
    // value() gives false past the end, so a list shorter than the number of boxes unticks the
    // rest.
    for (int e = 0; e < mBoxes.size(); ++e) mBoxes[e]->setChecked(s.ticked.value(e));
    if (mProfile.kind == FirmwareKind::Do160) {
        // Both lists are editable, so a saved text that is not among the entries, such as "0.3",
        // is still taken over.
        if (s.freq) cmbFreq->setCurrentText(*s.freq);
        if (s.vmod) cmbVMod->setCurrentText(*s.vmod);
        // The list of the loaded standard and group; a number it lacks selects its first entry.
        FillInterruptList();
        if (s.interrupts) cmbInt->setCurrentIndex(qMax(0, cmbInt->findText(*s.interrupts)));
        // Passes through RepeatChanged if the text differs, so a loaded count is brought into form
        // like a typed one.
        if (s.repeat) txtRepeat->setText(*s.repeat);
    }
    // A field absent from the setup keeps the text the operator has already entered.
    if (s.site) txtSite->setText(*s.site);
    if (s.testedBy) txtTestedBy->setText(*s.testedBy);
    if (s.eut) txtEUT->setText(*s.eut);
    if (s.comment) txtComment->setText(*s.comment);
    // The loaded choice under the panel's rules: no hidden or greyed test stays ticked.
    ApplyRules();
}
