#include "measure/frmMeas.h"

#include "core/conversions.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "shell/help.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "io/lostlink.h"
#include "link/predicates.h"
#include "io/transports.h"
#include "io/waits.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "platform/events/inputhold.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"
#include "platform/widgets/wrappinglabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QPointer<frmMeas> gMeasWindow;

// How soon a cycle's turn that came inside another step looks again (program clock ms).
constexpr double kTurnLookMs = 50;

QFrame* Lamp(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFixedSize(8, 8);
    f->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0); border-radius: 4px;"));
    QSizePolicy sp = f->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    f->setSizePolicy(sp);
    f->hide();
    return f;
}

QLabel* ValueLabel(QWidget* parent)
{
    // Nothing is shown as read before a pass has read it.
    auto* l = new QLabel(QLatin1String(kReadingNotTaken), parent);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(64);
    return l;
}

} // namespace

frmMeas::frmMeas(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("AC Source Measurements"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    Build();
    Form_Load();
    // A pass refused (another window's run under way, a step in progress) says so where the window says
    // what became of its passes.
    mStartGate = new RunStartGate(this, [this](const QString& text) { ShowPassNote(text); });
    tmrCycle = new QTimer(this);
    tmrCycle->setSingleShot(true);
    connect(tmrCycle, &QTimer::timeout, this, [this] { CycleTurn(); });
    // The program's end stops a measurement run as Stop does (the log closed as the run returns); the
    // window stays until the program ends.
    mRunRegistration = RunRegistration(this, RunKind::TimerSteps, [this] { return mRunning || mPassDepth > 0; }, [this] { cmdStop_Click(); });
    // Stop, Close and Cancel clicked while a pass waits for the source (or while input is held elsewhere
    // during a run) are taken at once as the run's stop: the pass completes, then the cycle ends and the
    // window closes as asked. The window's other controls wait for the pass.
    const auto running = [this] { return mRunning || mPassDepth > 0; };
    TakeClickAtOnceWhen(cmdStop, running, [this] {
        if (!cmdStop->isEnabled()) return;
        SayStoppingAfterPass();
        cmdStop_Click();
    });
    TakeClickAtOnceWhen(cmdOK, running, [this] {
        SayStoppingAfterPass();
        cmdOK_Click();
    });
    TakeClickAtOnceWhen(cmdCancel, running, [this] {
        SayStoppingAfterPass();
        cmdCancel_Click();
    });
}

frmMeas::~frmMeas()
{
    if (mLocked) gMeasLogOpen = false;
}

void frmMeas::Build()
{
    auto* root = new QVBoxLayout(this);

    // Measurements: phase boxes across, readout boxes down, a lamp and a label per phase and readout.
    fraMeas = new QGroupBox(QStringLiteral("Measurements:"), this);
    auto* g = new QGridLayout(fraMeas);
    static const char* kPhases[3] = {"Phase A", "Phase B", "Phase C"};
    for (int p = 0; p < 3; ++p) {
        chkPhase[size_t(p)] = new QCheckBox(QString::fromLatin1(kPhases[p]), fraMeas);
        g->addWidget(chkPhase[size_t(p)], 0, 1 + 2 * p, 1, 2);
    }
    for (int k = 0; k < 9; ++k) {
        chkReadout[size_t(k)] = new QCheckBox(QString::fromUtf8(MeasReadoutInfo(k).caption), fraMeas);
        g->addWidget(chkReadout[size_t(k)], 1 + k, 0);
        for (int p = 0; p < 3; ++p) {
            shpLed[size_t(p * 9 + k)] = Lamp(fraMeas);
            g->addWidget(shpLed[size_t(p * 9 + k)], 1 + k, 1 + 2 * p);
            lblReadout[size_t(k)][size_t(p)] = ValueLabel(fraMeas);
            g->addWidget(lblReadout[size_t(k)][size_t(p)], 1 + k, 2 + 2 * p);
        }
    }
    cmdPeakzero = new QPushButton(QStringLiteral("clr"), fraMeas);
    g->addWidget(cmdPeakzero, 7, 7);
    lblFreq = new QLabel(QStringLiteral("Freq (Hz):"), fraMeas);
    g->addWidget(lblFreq, 10, 0);
    shpFLed = Lamp(fraMeas);
    g->addWidget(shpFLed, 10, 1);
    Freq = ValueLabel(fraMeas);
    g->addWidget(Freq, 10, 2);
    root->addWidget(fraMeas);

    // The window's own word on the last pass: readings not taken, a lost source. Room for three lines, so
    // the longest note (every reading of three phases) fits without moving the controls below.
    // A longer one (a lost source named with the way back) makes the window as high as it needs.
    auto* note = new WrappingLabel(this);
    note->SetReservedLines(3);
    lblNote = note;
    root->addWidget(lblNote);

    // Line to line voltages.
    chkLLMeas = new QCheckBox(QStringLiteral("V (L-L)"), this);
    root->addWidget(chkLLMeas);
    fraLLMeas = new QGroupBox(QStringLiteral("Line to Line Voltages:"), this);
    auto* ll = new QHBoxLayout(fraLLMeas);
    static const char* kLL[3] = {"Vac (L-L):", "Vab (L-L):", "Vbc (L-L):"};
    QLabel** llLabels[3] = {&lblVAC, &lblVAB, &lblVBC};
    for (int j = 0; j < 3; ++j) {
        chkReadout[size_t(9 + j)] = new QCheckBox(QString::fromLatin1(kLL[j]), fraLLMeas);
        ll->addWidget(chkReadout[size_t(9 + j)]);
        *llLabels[j] = ValueLabel(fraLLMeas);
        ll->addWidget(*llLabels[j]);
    }
    root->addWidget(fraLLMeas);

    // Mode and log, side by side.
    auto* row = new QHBoxLayout;
    fraMode = new QGroupBox(QStringLiteral("Mo&de:"), this);
    auto* m = new QGridLayout(fraMode);
    optMode[0] = new QRadioButton(QStringLiteral("Once"), fraMode);
    optMode[1] = new QRadioButton(QStringLiteral("Cycle"), fraMode);
    cmdMeas = new QPushButton(QStringLiteral("&Meas."), fraMode);
    cmdStop = new QPushButton(QStringLiteral("S&top"), fraMode);
    m->addWidget(optMode[0], 0, 0);
    m->addWidget(optMode[1], 1, 0);
    m->addWidget(cmdMeas, 0, 1);
    m->addWidget(cmdStop, 1, 1);
    row->addWidget(fraMode);
    fraLog = new QGroupBox(this);
    auto* lg = new QGridLayout(fraLog);
    chkLog = new QCheckBox(QStringLiteral("&Log Data to disk"), fraLog);
    txtLog = new QLineEdit(fraLog);
    txtLog->setMaximumWidth(60);
    lblLogtime = new QLabel(QStringLiteral("s (cycle)  to:"), fraLog);
    lblLogtime->setBuddy(txtLog);   // the interval box has no caption before it: its unit names it
    lblLog = new QLabel(QStringLiteral("Logfile"), fraLog);
    lblLog->setMinimumWidth(140);
    cmdLogFileSelect = new QPushButton(QStringLiteral("File..."), fraLog);
    chkOnTop = new QCheckBox(QStringLiteral("&Stay on Top"), fraLog);
    lg->addWidget(chkLog, 0, 0, 1, 2);
    lg->addWidget(chkOnTop, 0, 2, 1, 2);
    lg->addWidget(txtLog, 1, 0);
    lg->addWidget(lblLogtime, 1, 1);
    lg->addWidget(lblLog, 1, 2);
    lg->addWidget(cmdLogFileSelect, 1, 3);
    row->addWidget(fraLog, 1);
    root->addLayout(row);

    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(QStringLiteral("Cl&ose"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    root->addLayout(buttons);

    for (QPushButton* b : {cmdMeas, cmdStop, cmdOK, cmdCancel, cmdHelp, cmdLogFileSelect, cmdPeakzero})
        b->setAutoDefault(false);

    // Boxes set from code run their handlers (toggled); buttons react to clicks only.
    for (int p = 0; p < 3; ++p)
        connect(chkPhase[size_t(p)], &QCheckBox::toggled, this, [this, p] { chkPhase_Click(p); });
    for (int k = 0; k < 12; ++k)
        connect(chkReadout[size_t(k)], &QCheckBox::toggled, this, [this, k] { chkReadout_Click(k); });
    connect(chkLog, &QCheckBox::toggled, this, [](bool on) { gLogSettings[0].Extra = on ? -1 : 0; });
    connect(chkLLMeas, &QCheckBox::toggled, this, [this](bool on) {
        if (mLocked) {
            const QSignalBlocker block(chkLLMeas);
            chkLLMeas->setChecked(!on);
            return;
        }
        gShowLineVoltage = on ? 1 : 0;
        ShowLineToLineFrame();
    });
    connect(chkOnTop, &QCheckBox::toggled, this, [this](bool on) {
        const bool shown = !isHidden();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (shown) show();
    });
    connect(txtLog, &QLineEdit::textChanged, this, [this] { txtLog_Change(); });
    connect(cmdMeas, &QPushButton::clicked, this, [this] { cmdMeas_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(cmdPeakzero, &QPushButton::clicked, this, [this] { cmdPeakzero_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(260); });
    connect(cmdLogFileSelect, &QPushButton::clicked, this, [this] { cmdLogFileSelect_Click(); });
}

bool frmMeas::TickedAndEnabled(const QCheckBox* box) const
{
    return box->isChecked() && box->isEnabled();
}

void frmMeas::SetPhaseBoxesForMode(bool keepHvtPhaseC)
{
    const bool three = gPhaseMode == PhaseThree;
    chkPhase[0]->setEnabled(true);
    // Split-phase models have no phase B.
    chkPhase[1]->setEnabled(three && !IsSplitPhase(gModelIndex));
    if (!keepHvtPhaseC) chkPhase[2]->setEnabled(three);
}

void frmMeas::Form_Load()
{
    mLoading = true;
    gMeasBusy = false;
    SetPhaseBoxesForMode(false);
    for (int k = 0; k < 9; ++k)
        chkReadout[size_t(k)]->setChecked(chkReadout[size_t(k)]->isEnabled() && gLogSettings[0].Readout[size_t(k)] != 0);
    if (gOutputMode == ModeDc) {
        chkReadout[0]->setText(QStringLiteral("Voltage (V):"));
        chkReadout[1]->setText(QStringLiteral("Current (A):"));
        for (int k : {4, 5, 7, 8}) chkReadout[size_t(k)]->setEnabled(false);
        Freq->setText(QStringLiteral("DC"));
    } else {
        chkReadout[8]->setEnabled(gOutputMode == ModeAcDc);
        Freq->setText(FormatDisplay(gFreq, QStringLiteral("###0.0")));
    }
    for (int i = 0; i < 3; ++i)
        chkPhase[size_t(i)]->setChecked(chkPhase[size_t(i)]->isEnabled() && gLogSettings[0].Phase[size_t(i)] != 0);
    for (int i = 1; i < 3; ++i) ShowPhaseReadouts(i, TickedAndEnabled(chkPhase[size_t(i)]));
    chkLog->setChecked(gLogSettings[0].Extra != 0);
    txtLog->setText(QString::number(std::lround(gLogSettings[0].Interval)));
    lblLog->setText(ShortLogName(gLogSettings[0].FileName));
    chkLLMeas->setChecked(gShowLineVoltage != 0);
    optMode[0]->setChecked(true);
    SetRunningControls(false);
    ShowLineToLineFrame();
    mLoading = false;
}

void frmMeas::Form_Activate()
{
    SetPhaseBoxesForMode(gSeries == QLatin1String("HVT"));
    const bool dc = gOutputMode == ModeDc;
    const bool hvt = gSeries == QLatin1String("HVT");
    chkReadout[2]->setEnabled(!hvt && !dc);
    chkReadout[7]->setEnabled(!hvt && !dc);
    for (int k : {4, 5, 6}) chkReadout[size_t(k)]->setEnabled(!dc);
    if (dc)
        for (int k : {2, 4, 5, 6, 7}) chkReadout[size_t(k)]->setChecked(false);
    if (dc) {
        Freq->setText(QStringLiteral("DC"));
        chkReadout[0]->setText(QStringLiteral("Voltage (V dc):"));
        chkReadout[1]->setText(QStringLiteral("Current (A dc):"));
        chkReadout[8]->setEnabled(false);
        chkReadout[8]->setChecked(false);
    } else {
        Freq->setText(FormatDisplay(gFreq, QStringLiteral("###0.0")));
        chkReadout[0]->setText(QStringLiteral("Voltage (V rms):"));
        chkReadout[1]->setText(QStringLiteral("Current (A rms):"));
        chkReadout[8]->setEnabled(gOutputMode == ModeAcDc);
        if (gOutputMode == ModeAc) chkReadout[8]->setChecked(false);
    }
    lblLog->setText(ShortLogName(gLogSettings[0].FileName));
}

void frmMeas::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void frmMeas::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SetPhaseBoxesForMode(false);
}

void frmMeas::ShowPhaseReadouts(int phase, bool ticked)
{
    for (int k = 0; k < 9; ++k) {
        QLabel* l = lblReadout[size_t(k)][size_t(phase)];
        if (!ticked)
            l->setEnabled(false);
        else if (chkReadout[size_t(k)]->isChecked())
            l->setEnabled(true);
    }
}

void frmMeas::chkPhase_Click(int i)
{
    if (mLocked) {
        const QSignalBlocker block(chkPhase[size_t(i)]);
        chkPhase[size_t(i)]->setChecked(!chkPhase[size_t(i)]->isChecked());
        return;
    }
    ShowPhaseReadouts(i, chkPhase[size_t(i)]->isChecked());
    EnableLineToLine();
}

void frmMeas::chkReadout_Click(int k)
{
    if (mLocked) {
        const QSignalBlocker block(chkReadout[size_t(k)]);
        chkReadout[size_t(k)]->setChecked(!chkReadout[size_t(k)]->isChecked());
        return;
    }
    if (k > 8) return;
    const bool on = chkReadout[size_t(k)]->isChecked();
    for (int i = 0; i < 3; ++i) {
        if (!chkPhase[size_t(i)]->isChecked()) continue;
        lblReadout[size_t(k)][size_t(i)]->setEnabled(on);
        if (k == ReadPeakCurrent) cmdPeakzero->setEnabled(on);
    }
    if (k == ReadVoltage) EnableLineToLine();
}

void frmMeas::EnableLineToLine()
{
    const bool a = TickedAndEnabled(chkPhase[0]), b = TickedAndEnabled(chkPhase[1]),
               c = TickedAndEnabled(chkPhase[2]);
    const bool v = chkReadout[0]->isChecked();
    const bool pairs[3] = {a && c && v, a && b && v, b && c && v};
    QLabel* labels[3] = {lblVAC, lblVAB, lblVBC};
    for (int j = 0; j < 3; ++j) {
        chkReadout[size_t(9 + j)]->setEnabled(pairs[j]);
        labels[j]->setEnabled(pairs[j]);
    }
}

void frmMeas::ShowLineToLineFrame()
{
    fraLLMeas->setHidden(gShowLineVoltage == 0);
    adjustSize();
    CenterForm(this);
    EnableLineToLine();
}

void frmMeas::txtLog_Change()
{
    const QString text = QString::number(ClampMeasInterval(txtLog->text()));
    if (text != txtLog->text()) {
        const QSignalBlocker block(txtLog);
        txtLog->setText(text);
    }
}

MeasSelection frmMeas::LiveSelection() const
{
    MeasSelection s;
    for (int p = 0; p < 3; ++p) s.phase[size_t(p)] = TickedAndEnabled(chkPhase[size_t(p)]);
    for (int k = 0; k < 12; ++k) s.readout[size_t(k)] = TickedAndEnabled(chkReadout[size_t(k)]);
    return s;
}

MeasSelection frmMeas::Selection() const
{
    return mLocked ? mLockedSelection : LiveSelection();
}

void frmMeas::LockSelection(bool locked)
{
    if (locked && !mLocked) mLockedSelection = LiveSelection();
    mLocked = locked;
    gMeasLogOpen = locked;
}

void frmMeas::SetRunningControls(bool running)
{
    cmdMeas->setEnabled(!running);
    for (QRadioButton* o : optMode) o->setEnabled(!running);
    cmdStop->setEnabled(running);
}

MeasPassOutcome frmMeas::MeasData(DataLogFile* log)
{
    ++mPassDepth;
    const MeasPassOutcome outcome = ::MeasData(*this, log);
    --mPassDepth;
    if (mPassDepth == 0) SetInputNote(this, QString());   // a stop taken during the pass is carried out now
    if (mCloseRequested && mPassDepth == 0 && !mRunning) {
        mCloseRequested = false;
        close();
    }
    return outcome;
}

void frmMeas::cmdMeas_Click()
{
    if (mRunning) return;
    // A cycle's turns keep out of other windows' runs by themselves; a single pass waits for them.
    const auto start = [this] { RunMeasurement(); };
    if (optMode[1]->isChecked()) mStartGate->StartSteps(start);
    else mStartGate->Start(start);
}

void frmMeas::RunMeasurement()
{
    if (mRunning) return;
    // The connection to the source known closed before a logging run: its passes could log only empty
    // fields, and opening the log to overwrite it would empty the file of the run up to the loss. The run
    // does not start, and the window says why.
    if (chkLog->isChecked() && SourceConnectionClosed()) {
        ShowPassNote(MeasLostBeforeLogNote());
        return;
    }
    mRunning = true;
    mLostPasses = 0;
    SetRunningControls(true);
    gStopMeas = false;
    if (chkLog->isChecked()) {
        QString error;
        if (!mLog.Open(gLogSettings[0], LiveSelection(), gShowLineVoltage != 0, QDateTime::currentDateTime(), &error)) {
            MsgBox(error, vbExclamation, gAppTitle);
            SetRunningControls(false);
            mRunning = false;
            return;
        }
        chkLog->setEnabled(false);
        txtLog->setEnabled(false);
        LockSelection(true);
    }
    if (optMode[0]->isChecked()) {
        MeasData(mLog.IsOpen() ? &mLog : nullptr);
        EndRun();
        return;
    }
    CycleTurn();
}

void frmMeas::CycleTurn()
{
    if (!mRunning) return;
    // Stopped: the run ends here, from its own timer, once no pass is in progress.
    if (gStopMeas) {
        if (mPassDepth == 0) EndRun();
        else tmrCycle->start(int(Clock::ToRealMs(kTurnLookMs)));
        return;
    }
    const float interval = ToSingle(txtLog->text());
    // Another window's run goes on: nothing of the cycle's between its commands. The turn skips, the
    // caption naming the run; the next comes after the interval.
    const QString run = TurnWaitsForRun(this);
    if (!run.isEmpty()) {
        SetCaption(run);
        tmrCycle->start(int(Clock::ToRealMs(double(interval) * 1000.0)));
        return;
    }
    // Come during a watt-hour reading, inside another exchange step's wait (its queries would be refused)
    // or during a pass (the transient editor's): the turn comes once that is over, so that the meter and
    // the cycle take turns; the caption says when it waits for the meter.
    if (mPassDepth > 0 || StepInProgress()) {
        if (gWattHourBusy) SetCaption(QStringLiteral("Waiting for WHM Meas"));
        tmrCycle->start(int(Clock::ToRealMs(kTurnLookMs)));
        return;
    }
    const float start = float(Clock::SecondsOfDay());
    const MeasPassOutcome outcome = MeasData(mLog.IsOpen() ? &mLog : nullptr);
    // A record that cannot be written ends the cycle as Stop does, saying so in the window: no box holds an
    // unattended log.
    if (outcome.EndsCycle()) {
        cmdStop_Click();
        ShowPassNote(MeasPassNote(outcome) + QStringLiteral(" The cycle was stopped."));
        return;
    }
    // A lost source loses that pass alone: the cycle keeps its interval, and the first pass the source answers
    // logs again by itself. The window says when a pass was lost, and how many since the cycle began.
    if (!outcome.lost.isEmpty()) ++mLostPasses;
    if (mLostPasses > 0) ShowPassNote(CycleNote(outcome, QTime::currentTime(), mLostPasses));
    if (gStopMeas) {
        EndRun();
        return;
    }
    // The interval less the pass's own time; a pass longer than the interval gives no wait.
    const float wait = interval - ElapsedSeconds(float(Clock::SecondsOfDay()), start);
    tmrCycle->start(int(Clock::ToRealMs(std::max(0.0, double(wait) * 1000.0))));
}

void frmMeas::EndRun()
{
    if (!mRunning) return;
    tmrCycle->stop();
    const bool logged = mLog.IsOpen();
    mLog.Close();
    if (logged) LockSelection(false);
    chkLog->setEnabled(true);
    txtLog->setEnabled(true);
    SetRunningControls(false);
    mRunning = false;
    if (mCloseRequested && mPassDepth == 0) {
        mCloseRequested = false;
        close();
    }
}

void frmMeas::cmdStop_Click()
{
    // The run returns the controls when it has closed its file: from its timer's next turn, at once
    // between two passes of a cycle, else once the pass has returned.
    cmdStop->setEnabled(false);
    gStopMeas = true;
    if (mRunning) tmrCycle->start(0);
}

void frmMeas::SayStoppingAfterPass()
{
    if (mPassDepth > 0) SetInputNote(this, QStringLiteral("Stopping after this pass..."));
}

void frmMeas::cmdPeakzero_Click()
{
    if (!chkReadout[ReadPeakCurrent]->isChecked()) return;
    std::array<bool, 3> phases{};
    for (int i = 0; i < 3; ++i) phases[size_t(i)] = chkPhase[size_t(i)]->isChecked();
    // The held peak is cleared, not read: the next pass reads it.
    for (int i = 0; i < 3; ++i)
        if (phases[size_t(i)]) pkc(i)->setText(QLatin1String(kReadingNotTaken));
    if (SourceConnected()) {
        for (const OffsetCommand& c : PeakClearCommands(phases, bIsMultiController(gModelIndex)))
            SendCommandNoCheck(c.offset, c.command);
    } else {
        gMeasPass.PeakCurrentHold = {};
        for (const OffsetCommand& c : PeakClearCommands(phases, false)) LogBusCommand(c.command);
    }
}

void frmMeas::cmdOK_Click()
{
    gStopMeas = true;
    LogSettings& s = gLogSettings[0];
    s.Extra = chkLog->isChecked() ? -1 : 0;
    s.Interval = float(std::nearbyint(ToSingle(txtLog->text())));
    for (int i = 0; i < 3; ++i) s.Phase[size_t(i)] = chkPhase[size_t(i)]->isChecked() ? -1 : 0;
    for (int k = 0; k < 9; ++k) s.Readout[size_t(k)] = chkReadout[size_t(k)]->isChecked() ? -1 : 0;
    close();
}

void frmMeas::cmdCancel_Click()
{
    gStopMeas = true;
    close();
}

void frmMeas::cmdLogFileSelect_Click()
{
    Forms::Run(QStringLiteral("frmLogger"), Forms::Action::ShowModal, this);
    txtLog->setText(QString::number(std::lround(gLogSettings[0].Interval)));
    lblLog->setText(ShortLogName(gLogSettings[0].FileName));
}

void frmMeas::closeEvent(QCloseEvent* event)
{
    gStopMeas = true;
    if (mRunning || mPassDepth > 0) {
        // The window goes when the running pass has returned and the log is closed; a cycle between two
        // passes ends at once.
        if (mRunning) tmrCycle->start(0);
        mCloseRequested = true;
        event->ignore();
        return;
    }
    event->accept();
    QDialog::closeEvent(event);
    deleteLater();
    if (gMeasWindow == this) gMeasWindow = nullptr;
}

// ---- MeasSink.

void frmMeas::PhaseModeChanged(int phaseMode)
{
    const bool three = phaseMode == PhaseThree;
    chkPhase[0]->setEnabled(true);
    chkPhase[1]->setEnabled(three && !IsSplitPhase(gModelIndex));
    chkPhase[2]->setEnabled(three);
    for (int i = 1; i < 3; ++i) ShowPhaseReadouts(i, TickedAndEnabled(chkPhase[size_t(i)]));
}

void frmMeas::SetCaption(const QString& caption) { setWindowTitle(caption); }
void frmMeas::SetFrequency(const QString& text) { Freq->setText(text); }
QString frmMeas::Frequency() const { return Freq->text(); }

void frmMeas::SetReadout(int phase, int k, const QString& text)
{
    QLabel* l = k < 9 ? lblReadout[size_t(k)][size_t(phase)] : (k == 9 ? lblVAC : k == 10 ? lblVAB : lblVBC);
    l->setText(text);
    l->repaint();
}

QString frmMeas::Readout(int phase, int k) const
{
    const QLabel* l = k < 9 ? lblReadout[size_t(k)][size_t(phase)] : (k == 9 ? lblVAC : k == 10 ? lblVAB : lblVBC);
    return l->text();
}

void frmMeas::ShowFrequencyLamp(bool visible)
{
    shpFLed->setVisible(visible);
    if (visible) shpFLed->repaint();
}

void frmMeas::ShowLamp(int phase, int k, bool visible)
{
    QFrame* f = shpLed[size_t(phase * 9 + k)];
    f->setVisible(visible);
    if (visible) f->repaint();
}

void frmMeas::ShowPassNote(const QString& text)
{
    // Shown modal (old-syntax sources on some interfaces), the window keeps the main menu out of reach: the
    // way back to a lost source closes it first.
    QString shown = text;
    if (isModal()) shown.replace(QLatin1String(kWayBackText), QLatin1String(kWayBackFromModalText));
    lblNote->setText(shown);
    lblNote->repaint();
}

namespace Forms {

::frmMeas* frmMeas()
{
    if (!gMeasWindow || WindowGoing(gMeasWindow)) gMeasWindow = new ::frmMeas();
    return gMeasWindow;
}

bool frmMeasLoaded() { return !gMeasWindow.isNull(); }

} // namespace Forms
