#include "transients/frmTrans.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "shell/help.h"
#include "shell/runregistry.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"
#include "measure/measaccess.h"
#include "measure/state.h"
#include "io/transports.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/plaintextlabels.h"
#include "platform/system/platformerror.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "transients/rawlist_exchange.h"
#include "transients/trans_grid.h"
#include "transients/transwin_logic.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kGridCaption = QStringLiteral("T&ransient List: ");

// The list file dialog; the name chosen, ".tls" added when it has no point, or nothing on Cancel.
std::optional<QString> AskListFileName(FileDialogKind kind, const QString& title)
{
    FileDialogRequest req;
    req.kind = kind;
    req.title = title;
    req.filter = QStringLiteral("Transient List (*.tls)|*.TLS|All Files (*.*)|*.*");
    req.defaultName = QStringLiteral("*.tls");
    req.overwritePrompt = false;   // the window asks itself
    const std::optional<QString> chosen = ShowFileDialog(req);
    if (!chosen) return std::nullopt;
    return WithTransientListExtension(*chosen);
}
} // namespace

frmTrans::frmTrans(QWidget* parent)
    : QDialog(parent),
      mRunner([this] {
          TransientRunner::Hooks h;
          h.status = [this](const QString& t) { StatusBar1->showMessage(t); };
          h.message = [](const QString& t, int style) { return MsgBox(t, style, gAppTitle); };
          h.setRunning = [this](bool running) { SetRunning(running); };
          h.enableControls = [this](bool on) { EnableTransientControls(on); };
          h.clearTransSync = [] { SetTransSyncBox(0); };
          h.beginMonitor = [this] { BeginMonitor(); };
          h.measurePass = [this] { MeasWindow().measData(RunLogFile()); };
          h.endMonitor = [this] { EndMonitor(); };
          return h;
      }())
{
    setObjectName(QStringLiteral("frmTrans"));
    setWindowTitle(QStringLiteral("Transient List"));
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    Connect();
    Form_Load();
    // The program's end stops a run as the close box does; the window stays until the program ends.
    // A run counts until its stop and restore have gone out: a box it shows at its end does not hold the
    // program's end.
    mRunRegistration = RunRegistration(this, RunKind::Run, [this] { return mRunner.HoldsSource(); }, [this] { mRunner.Stop(RunSettings()); });
    mStartGate = new RunStartGate(this, [this](const QString& text) { StatusBar1->showMessage(text); });
}

frmTrans::~frmTrans() = default;

// The readouts of the three phases' voltage and current.
void frmTrans::BuildMeasurementsFrame()
{
    fraMeasurements = new QGroupBox(this);
    fraMeasurements->setObjectName(QStringLiteral("fraMeasurements"));
    auto* meas = new QGridLayout(fraMeasurements);
    static const char* kPhaseNames[3] = {"A:", "B:", "C:"};
    for (int p = 0; p < 3; ++p) {
        lblMP[size_t(p)] = new QLabel(QString::fromLatin1(kPhaseNames[p]), fraMeasurements);
        lblVA[size_t(p)] = new QLabel(QStringLiteral("0.000V"), fraMeasurements);
        lblIA[size_t(p)] = new QLabel(QStringLiteral("0.000A"), fraMeasurements);
        lblVA[size_t(p)]->setMinimumWidth(lblVA[size_t(p)]->fontMetrics().horizontalAdvance(QStringLiteral("0000.000V")));
        lblIA[size_t(p)]->setMinimumWidth(lblIA[size_t(p)]->fontMetrics().horizontalAdvance(QStringLiteral("0000.000A")));
        lblVA[size_t(p)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblIA[size_t(p)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        meas->addWidget(lblMP[size_t(p)], p, 0);
        meas->addWidget(lblVA[size_t(p)], p, 1);
        meas->addWidget(lblIA[size_t(p)], p, 2);
    }
    meas->setRowStretch(3, 1);
}

// The data mode: absolute or relative values, the nominal voltage and frequency, time in cycles.
void frmTrans::BuildModeFrame()
{
    fraMode = new QGroupBox(QStringLiteral("Data &Mode:"), this);
    auto* mode = new QGridLayout(fraMode);
    optData[0] = new QRadioButton(QStringLiteral("Absolute"), fraMode);
    optData[1] = new QRadioButton(QStringLiteral("Relative (%)"), fraMode);
    chkSteady = new QCheckBox(QStringLiteral("Use Steady State"), fraMode);
    lblVnom = new QLabel(QStringLiteral("V_nom:"), fraMode);
    txtVnom = new QLineEdit(FormatDisplay(120.0, QStringLiteral("##0.0")), fraMode);
    Label1 = new QLabel(QStringLiteral("F_nom:"), fraMode);
    txtFnom = new QLineEdit(FormatDisplay(60.0, QStringLiteral("##0.0")), fraMode);
    chkCycles = new QCheckBox(QStringLiteral("Time in Cycles"), fraMode);
    optData[0]->setChecked(true);
    mode->addWidget(optData[0], 0, 0);
    mode->addWidget(optData[1], 0, 1);
    mode->addWidget(chkSteady, 1, 0, 1, 2);
    mode->addWidget(lblVnom, 2, 0);
    mode->addWidget(txtVnom, 2, 1);
    mode->addWidget(Label1, 3, 0);
    mode->addWidget(txtFnom, 3, 1);
    mode->addWidget(chkCycles, 4, 0, 1, 2);
}

void frmTrans::Build()
{
    auto* root = new QVBoxLayout(this);
    lblGrid = new QLabel(kGridCaption + mListName, this);
    root->addWidget(lblGrid);
    auto* top = new QHBoxLayout;
    root->addLayout(top, 1);
    grdRegs = new Grid(this);
    grdRegs->setObjectName(QStringLiteral("grdRegs"));
    grdRegs->setMinimumHeight(220);
    lblGrid->setBuddy(grdRegs);
    top->addWidget(grdRegs, 1);

    BuildMeasurementsFrame();
    top->addWidget(fraMeasurements, 0, Qt::AlignTop);

    auto* comment = new QHBoxLayout;
    lblComment = new QLabel(QStringLiteral("Comment:"), this);
    txtComment = new QLineEdit(QStringLiteral("User comment"), this);
    comment->addWidget(lblComment);
    comment->addWidget(txtComment, 1);
    root->addLayout(comment);

    auto* row = new QHBoxLayout;
    root->addLayout(row);
    BuildModeFrame();
    row->addWidget(fraMode);

    fraPhase = new QGroupBox(QStringLiteral("Ph&ase:"), this);
    auto* phase = new QVBoxLayout(fraPhase);
    static const char* kPhases[3] = {"A", "B", "C"};
    for (int p = 0; p < 3; ++p) {
        chkPhase[size_t(p)] = new QCheckBox(QString::fromLatin1(kPhases[p]), fraPhase);
        NamePhaseButton(chkPhase[size_t(p)]);
        chkPhase[size_t(p)]->setChecked(true);
        phase->addWidget(chkPhase[size_t(p)]);
    }
    phase->addStretch(1);
    row->addWidget(fraPhase);

    fraTrlstTrigger = new QGroupBox(QStringLiteral("Output Trigger Pulse:"), this);
    auto* trig = new QVBoxLayout(fraTrlstTrigger);
    chkTrigPulse[0] = new QRadioButton(QStringLiteral("Generate trigger pulse on all data points"), fraTrlstTrigger);
    chkTrigPulse[1] = new QRadioButton(QStringLiteral("Generate trigger pulse only on assigned data point(s)"), fraTrlstTrigger);
    chkTrigPulse[0]->setChecked(true);
    trig->addWidget(chkTrigPulse[0]);
    trig->addWidget(chkTrigPulse[1]);
    lblTrigger = new QLabel(QStringLiteral("Trigger Waveform Acquisition at step number :"), fraTrlstTrigger);
    trig->addWidget(lblTrigger);
    auto* at = new QHBoxLayout;
    txtTrigger = new QLineEdit(QStringLiteral("1"), fraTrlstTrigger);
    txtTrigger->setMaximumWidth(60);
    txtTrigger->setEnabled(false);
    spnTrigger[0] = new QPushButton(QStringLiteral("\u25b2"), fraTrlstTrigger);
    spnTrigger[1] = new QPushButton(QStringLiteral("\u25bc"), fraTrlstTrigger);
    // A screen reader says the arrows in words.
    spnTrigger[0]->setAccessibleName(QStringLiteral("Trigger step up"));
    spnTrigger[1]->setAccessibleName(QStringLiteral("Trigger step down"));
    at->addWidget(txtTrigger);
    for (QPushButton* b : spnTrigger) {
        b->setFixedWidth(28);
        b->setEnabled(false);   // the step buttons go with the step box (the trigger-pulse choice)
        at->addWidget(b);
    }
    at->addStretch(1);
    trig->addLayout(at);
    trig->addStretch(1);
    row->addWidget(fraTrlstTrigger);

    fraTrans = new QGroupBox(QStringLiteral("Transient Execution:"), this);
    auto* run = new QGridLayout(fraTrans);
    cmdStart = new QPushButton(QStringLiteral("&Start"), fraTrans);
    cmdStop = new QPushButton(QStringLiteral("S&top"), fraTrans);
    cmdStop->setEnabled(false);
    chkReturnSteady = new QCheckBox(QStringLiteral("Return to Steady State"), fraTrans);
    fraTrigSource = new QGroupBox(QStringLiteral("Trigger Source:"), fraTrans);
    auto* src = new QVBoxLayout(fraTrigSource);
    static const char* kSources[3] = {"Immediate", "External Trigger", "GPIB bus GET"};
    for (int i = 0; i < 3; ++i) {
        optTrigSource[size_t(i)] = new QRadioButton(QString::fromLatin1(kSources[i]), fraTrigSource);
        src->addWidget(optTrigSource[size_t(i)]);
    }
    optTrigSource[0]->setChecked(true);
    fraStep = new QGroupBox(QStringLiteral("Step:"), fraTrans);
    auto* step = new QVBoxLayout(fraStep);
    optAuto = new QRadioButton(QStringLiteral("Auto"), fraStep);
    optOnce = new QRadioButton(QStringLiteral("Once"), fraStep);
    optAuto->setChecked(true);
    step->addWidget(optAuto);
    step->addWidget(optOnce);
    step->addStretch(1);
    fraStep->setEnabled(false);
    // The run mode's two options are one group of their own inside the frame.
    auto* runMode = new QWidget(fraTrans);
    auto* count = new QHBoxLayout(runMode);
    count->setContentsMargins(0, 0, 0, 0);
    optMode[1] = new QRadioButton(QStringLiteral("R&un"), runMode);
    optMode[0] = new QRadioButton(QStringLiteral("Conti&nuous"), runMode);
    optMode[1]->setChecked(true);
    txtMode = new QLineEdit(QStringLiteral("1"), runMode);
    txtMode->setMaximumWidth(60);
    lblMode = new QLabel(QStringLiteral("times"), runMode);
    count->addWidget(optMode[1]);
    count->addWidget(txtMode);
    count->addWidget(lblMode);
    count->addWidget(optMode[0]);
    count->addStretch(1);
    chkBanner = new QCheckBox(QStringLiteral("Show Popup when done"), fraTrans);
    chkMonitor = new QCheckBox(QStringLiteral("Monitor output."), fraTrans);
    run->addWidget(cmdStart, 0, 0);
    run->addWidget(cmdStop, 0, 1);
    run->addWidget(chkReturnSteady, 1, 0, 1, 2);
    run->addWidget(fraTrigSource, 2, 0);
    run->addWidget(fraStep, 2, 1);
    run->addWidget(runMode, 3, 0, 1, 2);
    run->addWidget(chkBanner, 4, 0);
    run->addWidget(chkMonitor, 4, 1);
    row->addWidget(fraTrans);

    auto* buttons = new QHBoxLayout;
    cmdInsert = new QPushButton(QStringLiteral("Insert"), this);
    cmdDelete = new QPushButton(QStringLiteral("Delete"), this);
    cmdClear = new QPushButton(QStringLiteral("Cl&ear"), this);
    cmdLoad = new QPushButton(QStringLiteral("&Load"), this);
    cmdSave = new QPushButton(QStringLiteral("Sa&ve"), this);
    cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdOK = new QPushButton(QStringLiteral("Cl&ose"), this);
    for (QPushButton* b : {cmdInsert, cmdDelete, cmdClear, cmdLoad, cmdSave, cmdPrint, cmdHelp, cmdCancel, cmdOK})
        buttons->addWidget(b);
    root->addLayout(buttons);
    // A run's end may name a lost source and the way back: the message goes on over further lines.
    StatusBar1 = new WrappingStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    root->addWidget(StatusBar1);
    // The Enter key belongs to the boxes that check their entry; no button takes it.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    resize(1040, 660);
}

void frmTrans::Connect()
{
    connect(cmdStart, &QPushButton::clicked, this, &frmTrans::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmTrans::cmdStop_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdOK, &QPushButton::clicked, this, &frmTrans::cmdOK_Click);
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(110); });
    connect(cmdInsert, &QPushButton::clicked, this, &frmTrans::cmdInsert_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmTrans::cmdDelete_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmTrans::cmdClear_Click);
    connect(cmdLoad, &QPushButton::clicked, this, &frmTrans::cmdLoad_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmTrans::cmdSave_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmTrans::cmdPrint_Click);
    // Option and check boxes as the operator clicks them (a list file's values run the same handlers
    // from ApplyListFile).
    for (int i = 0; i < 2; ++i) {
        connect(optData[size_t(i)], &QRadioButton::clicked, this, [this, i] { optData_Click(i); });
        connect(chkTrigPulse[size_t(i)], &QRadioButton::clicked, this, [this, i] { chkTrigPulse_Click(i); });
        connect(optMode[size_t(i)], &QRadioButton::clicked, this, [this, i] { optMode_Click(i); });
        connect(spnTrigger[size_t(i)], &QPushButton::clicked, this, [this, i] { spnTrigger_Click(i); });
    }
    for (int i = 0; i < 3; ++i)
        connect(optTrigSource[size_t(i)], &QRadioButton::clicked, this, [this, i] { optTrigSource_Click(i); });
    connect(chkCycles, &QCheckBox::clicked, this, &frmTrans::chkCycles_Click);
    connect(chkMonitor, &QCheckBox::clicked, this, &frmTrans::chkMonitor_Click);
    // The count and the trigger step follow every change of their text, typed or set.
    connect(txtMode, &QLineEdit::textChanged, this, [this](const QString& t) {
        const QString fixed = RunCountText(t);
        if (fixed != t) txtMode->setText(fixed);
    });
    connect(txtTrigger, &QLineEdit::textChanged, this, [this](const QString& t) {
        const QString fixed = TriggerStepOnChange(t);
        if (fixed != t) txtTrigger->setText(fixed);
    });
    connect(txtTrigger, &QLineEdit::returnPressed, this, &frmTrans::txtTrigger_Enter);
    // Enter and the loss of focus.
    connect(txtVnom, &QLineEdit::editingFinished, this, [this] { CheckNominal(true); });
    connect(txtFnom, &QLineEdit::editingFinished, this, [this] { CheckNominal(false); });
    connect(grdRegs, &Grid::leaveCell, this, [this](int row, int col, int, int) { CheckCellOnLeave(row, col); });
    // An event type picked in its list takes effect at once (its row's cells follow it), not only when the
    // operator leaves the cell: Return does not move on in this grid. The check of column 1 says nothing.
    connect(grdRegs, &Grid::cellEdited, this, [this](int row, int col) {
        if (col == ColType) CheckCellOnLeave(row, col);
    });
    connect(grdRegs, &Grid::rightClicked, this, [this](int row, int col, const QPoint&, bool) { ClearCellOnRightClick(row, col); });
}

void frmTrans::Form_Load()
{
    if (gOutputMode == ModeDc) {
        chkCycles->setChecked(false);
        chkCycles->hide();
    }
    SetupTransientGrid(*grdRegs, mRowType, Context());
    optData_Click(optData[0]->isChecked() ? 0 : 1);
    EnableTransientControls(true);
    if (gPhaseMode == PhaseThree && bIsMultiController(gModelIndex)) {
        chkPhase[1]->setChecked(!IsSplitPhase(gModelIndex));
        chkPhase[2]->setChecked(true);
    }
    const QString dtl = DefaultTransientListPath();
    if (QFileInfo::exists(dtl)) LoadTransientList(dtl);
    Form_Activate();
}

TransientContext frmTrans::Context() const
{
    TransientContext c = TransientContextFromProgramState();
    c.absolute = optData[0]->isChecked();
    c.vnom = ToSingle(txtVnom->text());
    c.fnom = ToSingle(txtFnom->text());
    c.cycles = chkCycles->isChecked() && gOutputMode == ModeAc;
    c.triggerStep = ToSingle(txtTrigger->text());
    return c;
}

TransientRunSettings frmTrans::RunSettings() const
{
    TransientRunSettings s;
    for (size_t p = 0; p < 3; ++p) s.phase[p] = chkPhase[p]->isChecked();
    s.trigAssigned = chkTrigPulse[1]->isChecked();
    for (int i = 0; i < 3; ++i)
        if (optTrigSource[size_t(i)]->isChecked()) s.trigSource = i;
    s.stepAuto = optAuto->isChecked();
    s.continuous = optMode[0]->isChecked();
    s.count = txtMode->text();
    s.returnSteady = chkReturnSteady->isChecked();
    s.useSteady = chkSteady->isChecked();
    s.monitor = chkMonitor->isChecked();
    s.popup = chkBanner->isChecked();
    return s;
}

void frmTrans::SetRunning(bool running)
{
    cmdStart->setEnabled(!running);
    cmdOK->setEnabled(!running);
    cmdCancel->setEnabled(!running);
    grdRegs->setEnabled(!running);
    cmdStop->setEnabled(running);
    if (running) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

void frmTrans::EnableTransientControls(bool enabled)
{
    for (auto* b : chkTrigPulse) b->setEnabled(enabled);
    for (auto* b : optTrigSource) b->setEnabled(enabled);
    for (auto* b : optData) b->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{chkCycles, cmdCancel, cmdClear, cmdDelete, cmdInsert, cmdLoad,
                                                      cmdSave, cmdOK, cmdPrint})
        w->setEnabled(enabled);
    // Enabling gives back what the window's own rules allow: the nominal values in relative mode, the
    // phases the model has (phase B of a split-phase model and phase A of a multi-unit system stay off).
    const bool relative = optData[1]->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{txtVnom, txtFnom, chkSteady}) w->setEnabled(enabled && relative);
    const bool threePhase = gPhaseMode == PhaseThree;
    fraPhase->setEnabled(threePhase);
    chkPhase[0]->setEnabled(enabled && !(threePhase && bIsMultiController(gModelIndex)));
    chkPhase[1]->setEnabled(enabled && !(threePhase && IsSplitPhase(gModelIndex)));
    chkPhase[2]->setEnabled(enabled);
    // Start comes back only once a stopped run has sent its closing commands.
    cmdStart->setEnabled(enabled && !mRunner.IsRunning());
}

void frmTrans::BeginMonitor()
{
    chkMonitor->setEnabled(false);
    mMonitorLog = false;
    // The connection to the source known closed: the run can log nothing, and opening the log to overwrite
    // it would empty it of what it holds. No log is opened; the run ends naming the lost source.
    if (chkMonitor->isChecked() && MeasWindow().logTicked() && !SourceConnectionClosed()) {
        if (GetDataFileHandle()) {
            mMonitorLog = true;
            MeasWindow().lockSelection(true);
            MeasWindow().setModeEnabled(false);
        }
    }
}

void frmTrans::EndMonitor()
{
    if (chkMonitor->isChecked()) {
        mRunLog.Close();
        if (mMonitorLog) MeasWindow().lockSelection(false);
        MeasWindow().setModeEnabled(true);
    }
    mRunLog.Close();
    mMonitorLog = false;
    if (gAcqSyncToTransient == 0) chkMonitor->setEnabled(true);
}

DataLogFile* frmTrans::GetDataFileHandle()
{
    QString message;
    if (OpenTransientRunLog(mRunLog, MeasWindow().selection(), QDateTime::currentDateTime(), &message)) return &mRunLog;
    MsgBox(message, vbCritical, gAppTitle);
    return nullptr;
}

void frmTrans::cmdStart_Click()
{
    if (mRunner.IsRunning() || mClosing || !mStartGate->Admit()) return;
    if (chkSteady->isChecked() && optData[1]->isChecked()) {
        txtVnom->setText(FormatDisplay(gPhase[0].Voltage, QStringLiteral("##0.0")));
        txtFnom->setText(FormatDisplay(gFreq, QStringLiteral("###0.0")));
    }
    TransientTable table = ReadTransientTable(*grdRegs, mRowType);
    mRunner.Run(table, Context(), RunSettings());
    // The cell checks of the run may have corrected cells: the grid shows the table as it ran.
    for (int r = 1; r <= kTransientRows; ++r) {
        for (int c = ColDuration; c <= ColStartPhase; ++c)
            if (grdRegs->text(r, c) != table.at(r, c) && c != ColWaveform) grdRegs->setText(r, c, table.at(r, c));
    }
    if (mCloseRequested) close();
}

void frmTrans::cmdStop_Click() { mRunner.Stop(RunSettings()); }

void frmTrans::cmdOK_Click()
{
    SaveTransientList(DefaultTransientListPath());
    gDialogResult = 1;
    close();
}

void frmTrans::cmdClear_Click()
{
    cmdClear->setEnabled(false);
    if (MsgBox(QStringLiteral("This operation will erase all transient\r\ninformation shown in this window!\r\n"
                              "Are you sure you want to continue ?"),
               vbQuestion | vbYesNo | vbDefaultButton2, gAppTitle) == vbYes) {
        ClearTransientGrid(*grdRegs, mRowType, gOutputMode);
        grdRegs->viewport()->update();
        txtComment->clear();
    }
    cmdClear->setEnabled(true);
}

void frmTrans::cmdInsert_Click()
{
    const int r = grdRegs->activeRow();
    if (r >= 1) InsertTransientRow(*grdRegs, mRowType, gOutputMode, r);
}

void frmTrans::cmdDelete_Click()
{
    const int r = grdRegs->activeRow();
    if (r < 1) return;
    const int c = std::max(grdRegs->activeCol(), 1);
    DeleteTransientRow(*grdRegs, mRowType, gOutputMode, r);
    grdRegs->setActiveCell(r, c);
}

TransientListFile frmTrans::ListFile() const
{
    TransientListFile f;
    f.comment = txtComment->text();
    f.absolute = optData[0]->isChecked();
    f.vnom = CommaToPoint(txtVnom->text());   // files hold points whatever the locale
    f.fnom = CommaToPoint(txtFnom->text());
    f.cycles = chkCycles->isChecked();
    f.steady = chkSteady->isChecked();
    for (size_t p = 0; p < 3; ++p) f.phase[p] = chkPhase[p]->isChecked();
    f.runMode = optMode[0]->isChecked() ? 0 : 1;
    f.runCount = RoundHalfEven(ToSingle(txtMode->text()));
    for (int i = 0; i < 3; ++i)
        if (optTrigSource[size_t(i)]->isChecked()) f.trigSource = i;
    f.stepOnce = optOnce->isChecked();
    f.banner = chkBanner->isChecked();
    f.rows = ReadTransientFileRows(*grdRegs);
    return f;
}

void frmTrans::ApplyListFile(const TransientListFile& f)
{
    txtComment->setText(f.comment);
    optData[f.absolute ? 0 : 1]->setChecked(true);
    optData_Click(f.absolute ? 0 : 1);
    txtVnom->setText(f.vnom);
    txtFnom->setText(f.fnom);
    chkCycles->setChecked(f.cycles && gOutputMode != ModeDc);
    chkCycles_Click();
    chkSteady->setChecked(f.steady);
    for (size_t p = 0; p < 3; ++p) chkPhase[p]->setChecked(f.phase[p]);
    optMode[size_t(f.runMode == 0 ? 0 : 1)]->setChecked(true);
    optMode_Click(f.runMode == 0 ? 0 : 1);
    txtMode->setText(QString::number(f.runCount));
    const int source = std::clamp(f.trigSource, 0, 2);
    optTrigSource[size_t(source)]->setChecked(true);
    (f.stepOnce ? optOnce : optAuto)->setChecked(true);
    optTrigSource_Click(source);
    chkBanner->setChecked(f.banner);
    ApplyTransientFileRows(*grdRegs, mRowType, gOutputMode, f.rows);
}

bool frmTrans::LoadTransientList(const QString& path)
{
    TransientListFile f = ListFile();
    QString error;
    if (!::LoadTransientList(path, f, gPhaseMode == PhaseSingle, &error)) {
        MsgBox(TrappedErrorMessage(error), vbInformation, gAppTitle);
        return false;
    }
    ApplyListFile(f);
    return true;
}

bool frmTrans::SaveTransientList(const QString& path)
{
    QString error;
    if (::SaveTransientList(path, ListFile(), &error)) return true;
    MsgBox(TrappedSaveErrorMessage(error), vbInformation, gAppTitle);
    return false;
}

void frmTrans::cmdLoad_Click()
{
    const std::optional<QString> name = AskListFileName(FileDialogKind::Open, QStringLiteral("Open Transient List File..."));
    if (!name) return;
    // A file that cannot be read changes nothing, the list name included.
    if (!LoadTransientList(*name)) return;
    mListName = QDir::toNativeSeparators(QFileInfo(*name).absoluteFilePath());
    // The caption's access key moves the focus to the grid: an '&' of the file name is shown as written.
    lblGrid->setText(kGridCaption + ShownAsWritten(mListName));
}

void frmTrans::cmdSave_Click()
{
    const std::optional<QString> name = AskListFileName(FileDialogKind::Save, QStringLiteral("Save Transient List As ..."));
    if (!name) return;
    if (QFileInfo::exists(*name)
        && MsgBox(QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?"),
                  vbQuestion | vbYesNo | vbDefaultButton2, gAppTitle) != vbYes)
        return;
    SaveTransientList(*name);
}

void frmTrans::cmdPrint_Click()
{
    PrintTransientReport(TransientReportEndRow(mRowType),
                         TransientDataModeText(optData[0]->isChecked(), gOutputMode, txtVnom->text(), txtFnom->text()));
}

void frmTrans::PrintTransientReport(int lastRow, const QString& dataModeText)
{
    try {
        grdRegs->print(TransientReportOptions(txtComment->text(), kGridCaption + mListName, dataModeText, lastRow,
                                              QDateTime::currentDateTime()));
    } catch (const PlatformError& e) {
        if (!IsDialogRefused(e)) MsgBox(e.text(), vbInformation, gAppTitle);   // the operator was told why
    } catch (const std::exception& e) {
        MsgBox(QString::fromStdString(e.what()), vbInformation, gAppTitle);
    }
}

void frmTrans::optData_Click(int index)
{
    const bool relative = index == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{txtVnom, txtFnom, chkSteady}) w->setEnabled(relative && optData[1]->isEnabled());
    TransientContext ctx = Context();
    ctx.absolute = !relative;
    SetDataModeRanges(*grdRegs, ctx);
}

void frmTrans::chkCycles_Click() { SetDurationHeader(*grdRegs, Context()); }

void frmTrans::chkMonitor_Click()
{
    if (chkMonitor->isChecked() && !MeasWindow().visible()) MeasWindow().show();
}

void frmTrans::chkTrigPulse_Click(int index)
{
    SetTransSyncBox(index == 1 ? 1 : 0);
    // The trigger step is used only with a pulse on the assigned point: its box and its step buttons are
    // greyed together otherwise.
    txtTrigger->setEnabled(index == 1);
    for (QPushButton* b : spnTrigger) b->setEnabled(index == 1);
}

void frmTrans::optTrigSource_Click(int index)
{
    if (index == 0) {
        optAuto->setChecked(true);
        fraStep->setEnabled(false);
    } else {
        fraStep->setEnabled(true);
    }
}

void frmTrans::optMode_Click(int index) { txtMode->setEnabled(index == 1); }

void frmTrans::spnTrigger_Click(int index)
{
    if (!txtTrigger->isEnabled()) return;   // a greyed step box does not change
    txtTrigger->setText(TriggerStepSpin(txtTrigger->text(), index));
}

void frmTrans::txtTrigger_Enter() { txtTrigger->setText(TriggerStepOnEnter(txtTrigger->text())); }

void frmTrans::CheckNominal(bool voltage)
{
    QLineEdit* box = voltage ? txtVnom : txtFnom;
    bool accepted = false;
    const QString text = CheckNominalText(box->text(), voltage, &accepted);
    if (box->text() != text) box->setText(text);
    if (!accepted && gDisplayEntryErrors && gMainShown) MsgBox(NominalEntryErrorText(), vbExclamation, gAppTitle);
}

void frmTrans::CheckCellOnLeave(int row, int col)
{
    const QString message = CheckTransientCell(*grdRegs, mRowType, row, col, Context());
    if (!message.isEmpty()) MsgBox(message, vbInformation, gAppTitle);
}

void frmTrans::ClearCellOnRightClick(int row, int col)
{
    if (row < 1 || col < 1) return;
    grdRegs->setText(row, col, QString());
    grdRegs->setBackColor(row, col, QColor(255, 255, 255));
}

void frmTrans::QueryVoltCurrent()
{
    for (const auto& [phase, command] : VoltCurrentQueries(gPhaseMode == PhaseThree, IsSplitPhase(gModelIndex)))
        QueryPhaseVoltCurr(phase, command);
}

void frmTrans::QueryPhaseVoltCurr(int iPhase, const QString& strCmd)
{
    if (iPhase < 0 || iPhase > 2) return;
    const PhaseReadout r = QueryPhaseReadout(strCmd, gOutputMode);
    lblVA[size_t(iPhase)]->setText(r.volt);
    lblVA[size_t(iPhase)]->repaint();
    lblIA[size_t(iPhase)]->setText(r.curr);
    lblIA[size_t(iPhase)]->repaint();
}

void frmTrans::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void frmTrans::Form_Activate()
{
    if (!cmdStart->isEnabled()) return;
    if (gAcqSyncToTransient == 1) {
        chkMonitor->setChecked(false);
        chkMonitor->setEnabled(false);
    } else {
        chkMonitor->setEnabled(true);
    }
}

void frmTrans::closeEvent(QCloseEvent* event)
{
    if (mRunner.IsRunning()) {
        // The run notices the stop, closes, and the window goes after its end of run (a run already past its
        // restore only shows its end).
        mCloseRequested = true;
        if (mRunner.HoldsSource()) mRunner.Stop(RunSettings());
        event->ignore();
        return;
    }
    if (!mClosing) {
        mClosing = true;
        // Another window's run owns the source: its list is not this window's to abort.
        if (SourceConnected() && AdmissionRefusal(WirePurpose::WindowCode, this).isEmpty()) {
            const bool noStop = false;
            AbortAndWaitTrigState(noStop, QStringLiteral("IDLE"));
        }
    }
    event->accept();
}
