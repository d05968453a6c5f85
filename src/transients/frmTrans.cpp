#include "transients/frmTrans.h"

#include "link/conversions.h"
#include "link/globals.h"
#include "measure/state.h"
#include "link/help.h"
#include "link/predicates.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "transients/rawlist_exchange.h"
#include "transients/trans_grid.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

frmTrans::frmTrans(QWidget* parent)
    : QDialog(parent),
      mRunner([this] {
          TransientRunner::Hooks h;
          h.status = [this](const QString& t) { StatusBar1->showMessage(t); };
          h.message = [](const QString& t, int style) { return MsgBox(t, style, gAppTitle); };
          h.setRunning = [this](bool running) { SetRunning(running); };
          h.enableControls = [this](bool on) { EnableTransientControls(on); };
          h.clearTransSync = [] { SetTransSyncBox(0); };
          return h;
      }())
{
    setObjectName(QStringLiteral("frmTrans"));
    setWindowTitle(QStringLiteral("Transient List"));
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    SetupTransientGrid(*grdRegs, mRowType, Context());
}

frmTrans::~frmTrans() = default;

void frmTrans::Build()
{
    auto* root = new QVBoxLayout(this);
    lblGrid = new QLabel(QStringLiteral("T&ransient List: <NEW>"), this);
    root->addWidget(lblGrid);
    grdRegs = new Grid(this);
    grdRegs->setObjectName(QStringLiteral("grdRegs"));
    grdRegs->setMinimumHeight(220);
    lblGrid->setBuddy(grdRegs);
    root->addWidget(grdRegs, 1);
    auto* comment = new QHBoxLayout;
    comment->addWidget(new QLabel(QStringLiteral("Comment:"), this));
    txtComment = new QLineEdit(QStringLiteral("User comment"), this);
    comment->addWidget(txtComment, 1);
    root->addLayout(comment);

    auto* row = new QHBoxLayout;
    root->addLayout(row);
    auto* fraMode = new QGroupBox(QStringLiteral("Data &Mode:"), this);
    auto* mode = new QGridLayout(fraMode);
    optData[0] = new QRadioButton(QStringLiteral("Absolute"), fraMode);
    optData[1] = new QRadioButton(QStringLiteral("Relative (%)"), fraMode);
    chkSteady = new QCheckBox(QStringLiteral("Use Steady State"), fraMode);
    txtVnom = new QLineEdit(QStringLiteral("120.0"), fraMode);
    txtFnom = new QLineEdit(QStringLiteral("60.0"), fraMode);
    chkCycles = new QCheckBox(QStringLiteral("Time in Cycles"), fraMode);
    optData[0]->setChecked(true);
    mode->addWidget(optData[0], 0, 0);
    mode->addWidget(optData[1], 0, 1);
    mode->addWidget(chkSteady, 1, 0, 1, 2);
    mode->addWidget(new QLabel(QStringLiteral("V_nom:"), fraMode), 2, 0);
    mode->addWidget(txtVnom, 2, 1);
    mode->addWidget(new QLabel(QStringLiteral("F_nom:"), fraMode), 3, 0);
    mode->addWidget(txtFnom, 3, 1);
    mode->addWidget(chkCycles, 4, 0, 1, 2);
    row->addWidget(fraMode);

    auto* fraPhase = new QGroupBox(QStringLiteral("Ph&ase:"), this);
    auto* phase = new QVBoxLayout(fraPhase);
    static const char* kPhases[3] = {"A", "B", "C"};
    for (int p = 0; p < 3; ++p) {
        chkPhase[size_t(p)] = new QCheckBox(QString::fromLatin1(kPhases[p]), fraPhase);
        chkPhase[size_t(p)]->setChecked(true);
        phase->addWidget(chkPhase[size_t(p)]);
    }
    row->addWidget(fraPhase);

    auto* fraTrig = new QGroupBox(QStringLiteral("Output Trigger Pulse:"), this);
    auto* trig = new QVBoxLayout(fraTrig);
    chkTrigPulse[0] = new QRadioButton(QStringLiteral("Generate trigger pulse on all data points"), fraTrig);
    chkTrigPulse[1] = new QRadioButton(QStringLiteral("Generate trigger pulse only on assigned data point(s)"), fraTrig);
    chkTrigPulse[0]->setChecked(true);
    trig->addWidget(chkTrigPulse[0]);
    trig->addWidget(chkTrigPulse[1]);
    auto* at = new QHBoxLayout;
    at->addWidget(new QLabel(QStringLiteral("Trigger Waveform Acquisition at step number :"), fraTrig));
    txtTrigger = new QLineEdit(QStringLiteral("1"), fraTrig);
    txtTrigger->setMaximumWidth(60);
    txtTrigger->setEnabled(false);
    at->addWidget(txtTrigger);
    trig->addLayout(at);
    row->addWidget(fraTrig);

    auto* fraTrans = new QGroupBox(QStringLiteral("Transient Execution:"), this);
    auto* run = new QGridLayout(fraTrans);
    cmdStart = new QPushButton(QStringLiteral("&Start"), fraTrans);
    cmdStop = new QPushButton(QStringLiteral("S&top"), fraTrans);
    cmdStop->setEnabled(false);
    chkReturnSteady = new QCheckBox(QStringLiteral("Return to Steady State"), fraTrans);
    auto* fraTrigSource = new QGroupBox(QStringLiteral("Trigger Source:"), fraTrans);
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
    optMode[1] = new QRadioButton(QStringLiteral("R&un"), fraTrans);
    optMode[0] = new QRadioButton(QStringLiteral("Conti&nuous"), fraTrans);
    optMode[1]->setChecked(true);
    txtMode = new QLineEdit(QStringLiteral("1"), fraTrans);
    txtMode->setMaximumWidth(60);
    chkBanner = new QCheckBox(QStringLiteral("Show Popup when done"), fraTrans);
    chkMonitor = new QCheckBox(QStringLiteral("Monitor output."), fraTrans);
    run->addWidget(cmdStart, 0, 0);
    run->addWidget(cmdStop, 0, 1);
    run->addWidget(chkReturnSteady, 1, 0, 1, 2);
    run->addWidget(fraTrigSource, 2, 0);
    run->addWidget(fraStep, 2, 1);
    auto* count = new QHBoxLayout;
    count->addWidget(optMode[1]);
    count->addWidget(txtMode);
    count->addWidget(new QLabel(QStringLiteral("times"), fraTrans));
    count->addWidget(optMode[0]);
    run->addLayout(count, 3, 0, 1, 2);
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
    StatusBar1 = new QStatusBar(this);
    root->addWidget(StatusBar1);

    connect(cmdStart, &QPushButton::clicked, this, &frmTrans::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmTrans::cmdStop_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(110); });
    connect(cmdInsert, &QPushButton::clicked, this, [this] {
        if (grdRegs->activeRow() >= 1) grdRegs->insertRows(grdRegs->activeRow());
    });
    connect(cmdDelete, &QPushButton::clicked, this, [this] {
        if (grdRegs->activeRow() >= 1) grdRegs->deleteRows(grdRegs->activeRow());
    });
    connect(cmdClear, &QPushButton::clicked, this, [this] { ClearTransientGrid(*grdRegs, mRowType, gOutputMode); });
    // The pulse options as the operator clicks them: the waveform window's "Trans. Sync." box follows.
    for (int i = 0; i < 2; ++i)
        connect(chkTrigPulse[size_t(i)], &QRadioButton::clicked, this, [this, i] {
            SetTransSyncBox(i == 1 ? 1 : 0);
            txtTrigger->setEnabled(i == 1);
        });
    resize(1000, 640);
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
}

void frmTrans::EnableTransientControls(bool enabled)
{
    for (auto* b : chkTrigPulse) b->setEnabled(enabled);
    for (auto* b : optTrigSource) b->setEnabled(enabled);
    for (auto* b : chkPhase) b->setEnabled(enabled);
    for (auto* b : optData) b->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{txtVnom, txtFnom, chkCycles, chkSteady, cmdCancel, cmdClear, cmdDelete,
                                                      cmdInsert, cmdLoad, cmdSave, cmdOK, cmdPrint})
        w->setEnabled(enabled);
    // Start comes back only once a stopped run has sent its closing commands.
    cmdStart->setEnabled(enabled && !mRunner.IsRunning());
}

void frmTrans::cmdStart_Click()
{
    if (mRunner.IsRunning() || mClosing) return;
    if (chkSteady->isChecked() && optData[1]->isChecked()) {
        txtVnom->setText(FormatDisplay(gPhase[0].Voltage, QStringLiteral("##0.0")));
        txtFnom->setText(FormatDisplay(gFreq, QStringLiteral("###0.0")));
    }
    TransientTable table = ReadTransientTable(*grdRegs, mRowType);
    mRunner.Run(table, Context(), RunSettings());
    if (mCloseRequested) close();
}

void frmTrans::cmdStop_Click() { mRunner.Stop(RunSettings()); }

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
        // The run notices the stop, closes, and the window goes after its end of run.
        mCloseRequested = true;
        mRunner.Stop(RunSettings());
        event->ignore();
        return;
    }
    if (!mClosing) {
        mClosing = true;
        if (SourceConnected()) {
            const bool noStop = false;
            AbortAndWaitTrigState(noStop, QStringLiteral("IDLE"));
        }
    }
    event->accept();
}
