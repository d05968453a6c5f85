/*
 * Lets the operator program a calibration set point, measure phase angles and edit each phase's
 * gain, DC offset and phase offset. Form_Load enables the controls that apply, reads the
 * coefficients, measures the angles and then unlocks the source. An edit in a box or on a slider
 * becomes a command that SendCoefficient sends, which also sets Changed; on closing, that flag
 * goes to CommitAndLock. The offset boxes and their sliders follow each other, and mSettingSlider
 * keeps moves made by the window from being sent. Phases count from 0 here, and without a source
 * the boxes get simulated values.
 */
#include "calibration/frmCalOutputuQS2.h"
#include "calibration/calreading.h"

#include "link/runerrors.h"

#include "calibration/calaccess.h"
#include "calibration/caloutput_logic.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/reading.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "link/startgate.h"
#include "io/waits.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "shell/windowkinds.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>
#include <QVBoxLayout>
#include <exception>

namespace {
constexpr int kOutputCalQueryTimeout = 2;
constexpr float kCoefficientPauseMs = 300;
const char* const kReady = "Output calibration screen ready...";

QLineEdit* NumberBox(const QString& text, const QString& name)
{
    auto* box = new QLineEdit(text);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(70);
    return box;
}

// Why a coefficient was not read, short enough for the status bar: "no reply", "empty reply", or the
// reply itself.
QString ShortCause(const SourceReading& r)
{
    // A reading that was taken comes here only when CalReadingValue found no number in it, so the
    // reply's text is the cause to show.
    if (r.Taken()) return QStringLiteral("reply \"%1\", not a number").arg(r.Quoted(20));
    switch (r.state()) {
    case SourceReading::State::NoReply: return QStringLiteral("no reply");
    case SourceReading::State::Empty: return QStringLiteral("empty reply");
    default: return QStringLiteral("reply \"%1\"").arg(r.Quoted(20));
    }
}

QSlider* Slider(const QString& name)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setMinimumWidth(70);
    return s;
}

// The phases' letters over the columns 1 to 3 of a row.
void ColumnHeads(QGridLayout* g, int row)
{
    static const char* const kHeads[] = {"A", "B", "C"};
    for (int p = 0; p < 3; ++p) {
        auto* head = new QLabel(QLatin1String(kHeads[p]));
        head->setAlignment(Qt::AlignCenter);
        g->addWidget(head, row, p + 1);
    }
}
} // namespace

// The frames are made without a parent and join the window in LayOut, which therefore needs them
// all built. ConnectControls comes last, so ranges and values set while building cannot reach the
// handlers that send.
frmCalOutputuQS2::frmCalOutputuQS2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCalOutputuQS2"));
    setWindowTitle(QStringLiteral("KQ Series Output Calibration"));
    // The parts in the order they are made (the tab order follows the layout they are placed in).
    BuildSetPointFrame();
    BuildPhaseFrame();
    BuildGainFrame();
    BuildHelpAndStatusBar();
    LayOut();
    ConnectControls();
}

// The calibration set point.
void frmCalOutputuQS2::BuildSetPointFrame()
{
    fraCalOutSetting = new QGroupBox(QStringLiteral("Calibration Set Point:"));
    fraCalOutSetting->setObjectName(QStringLiteral("fraCalOutSetting"));
    optCalRange[0] = new QRadioButton(QStringLiteral("Low Range"));
    optCalRange[1] = new QRadioButton(QStringLiteral("High Range"));
    optCalRange[0]->setObjectName(QStringLiteral("optCalRange_0"));
    optCalRange[1]->setObjectName(QStringLiteral("optCalRange_1"));
    optCalRange[0]->setChecked(true);
    lblVoltage = new QLabel(QStringLiteral("Voltage:"));
    lblFreq = new QLabel(QStringLiteral("Frequency:"));
    txtVolt = NumberBox(FormatDisplay(240.0, QStringLiteral("##0.0")), QStringLiteral("txtVolt"));
    txtFreq = NumberBox(FormatDisplay(60.0, QStringLiteral("#0.0")), QStringLiteral("txtFreq"));
    cmdUpdate = new QPushButton(QStringLiteral("Program Output(s)"));
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    cmdOutputOff = new QPushButton(QStringLiteral("Output &Off"));
    cmdOutputOff->setObjectName(QStringLiteral("cmdOutputOff"));
    CreateOutputIndicator(this, imgOutput, lblOutput);
    {
        auto* g = new QGridLayout(fraCalOutSetting);
        g->addWidget(optCalRange[0], 0, 0, 1, 2);
        g->addWidget(optCalRange[1], 1, 0, 1, 2);
        g->addWidget(lblVoltage, 0, 2);
        g->addWidget(txtVolt, 0, 3);
        g->addWidget(lblFreq, 1, 2);
        g->addWidget(txtFreq, 1, 3);
        g->addWidget(cmdUpdate, 0, 4);
        g->addWidget(cmdOutputOff, 1, 4);
        auto* ind = new QHBoxLayout;
        ind->addWidget(imgOutput);
        ind->addWidget(lblOutput);
        ind->addStretch();
        g->addLayout(ind, 2, 4);
    }
}

// Phase adjustments.
void frmCalOutputuQS2::BuildPhaseFrame()
{
    fraPhaseAngles = new QGroupBox(QStringLiteral("Phase Adjustments"));
    fraPhaseAngles->setObjectName(QStringLiteral("fraPhaseAngles"));
    cmdMeasPhase = new QPushButton(QStringLiteral("Measure:"));
    cmdMeasPhase->setObjectName(QStringLiteral("cmdMeasPhase"));
    lblbPhaseSetPoint = new QLabel(QString::fromUtf8("Offset (\u00B0):"));
    {
        auto* g = new QGridLayout(fraPhaseAngles);
        ColumnHeads(g, 0);
        g->addWidget(cmdMeasPhase, 1, 0);
        g->addWidget(lblbPhaseSetPoint, 2, 0);
        for (int p = 0; p < 3; ++p) {
            lblPhaseMeas[p] = new QLabel(QString::fromLatin1(kReadingNotTaken));   // nothing measured yet
            lblPhaseMeas[p]->setObjectName(QStringLiteral("lblPhaseMeas_%1").arg(p));
            lblPhaseMeas[p]->setAlignment(Qt::AlignCenter);
            // The coefficient boxes stay empty until their coefficient is read.
            txtPhaseOffset[p] = NumberBox(QString(), QStringLiteral("txtPhaseOffset_%1").arg(p));
            hscPhaseAdjust[p] = Slider(QStringLiteral("hscPhaseAdjust_%1").arg(p));
            // The slider holds whole numbers; PhaseSliderValue and PhaseOffsetFromSlider convert
            // between them and the offset in the box, so this range has to agree with both.
            hscPhaseAdjust[p]->setRange(-1800, 1800);
            hscPhaseAdjust[p]->setSingleStep(1);
            hscPhaseAdjust[p]->setPageStep(10);
            g->addWidget(lblPhaseMeas[p], 1, p + 1);
            g->addWidget(txtPhaseOffset[p], 2, p + 1);
            g->addWidget(hscPhaseAdjust[p], 3, p + 1);
            // Below the phase's letter alone: named after the offset it turns, and its phase.
            hscPhaseAdjust[p]->setAccessibleName(lblbPhaseSetPoint->text() + QLatin1Char(' ') + QLatin1Char(char('A' + p)));
        }
    }
}

// Amplifier gain and DC offset.
void frmCalOutputuQS2::BuildGainFrame()
{
    fraAmpGain = new QGroupBox(QStringLiteral("Amplifier Gain and Offset Setting"));
    fraAmpGain->setObjectName(QStringLiteral("fraAmpGain"));
    optFactorySet[0] = new QRadioButton(QStringLiteral("Set factory values"));
    optFactorySet[1] = new QRadioButton(QStringLiteral("Set custom values"));
    optFactorySet[0]->setObjectName(QStringLiteral("optFactorySet_0"));
    optFactorySet[1]->setObjectName(QStringLiteral("optFactorySet_1"));
    optFactorySet[0]->setChecked(true);
    lblGainSetPoint = new QLabel(QStringLiteral("Set Points:"));
    lblDCOffset = new QLabel(QStringLiteral("DC Offset:"));
    {
        auto* g = new QGridLayout(fraAmpGain);
        auto* opts = new QHBoxLayout;
        opts->addWidget(optFactorySet[0]);
        opts->addWidget(optFactorySet[1]);
        opts->addStretch();
        g->addLayout(opts, 0, 0, 1, 4);
        ColumnHeads(g, 1);
        g->addWidget(lblGainSetPoint, 2, 0);
        g->addWidget(lblDCOffset, 3, 0);
        for (int p = 0; p < 3; ++p) {
            txtGainSetting[p] = NumberBox(QString(), QStringLiteral("txtGainSetting_%1").arg(p));
            // Matches the factory option checked above; choosing custom values enables the box in
            // optFactorySet_Click.
            txtGainSetting[p]->setEnabled(false);
            txtDCOffsetSetting[p] = NumberBox(QString(), QStringLiteral("txtDCOffsetSetting_%1").arg(p));
            hscDCAdjust[p] = Slider(QStringLiteral("hscDCAdjust_%1").arg(p));
            // A starting range only: ReadOutputCalSettings sets a new one for each served phase.
            hscDCAdjust[p]->setRange(-kDefaultDcSliderMax, kDefaultDcSliderMax);
            g->addWidget(txtGainSetting[p], 2, p + 1);
            g->addWidget(txtDCOffsetSetting[p], 3, p + 1);
            g->addWidget(hscDCAdjust[p], 4, p + 1);
            hscDCAdjust[p]->setAccessibleName(lblDCOffset->text() + QLatin1Char(' ') + QLatin1Char(char('A' + p)));
        }
    }
}

void frmCalOutputuQS2::BuildHelpAndStatusBar()
{
    cmdHelp = new QPushButton(QStringLiteral("&Help"));
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    StatusBar1 = new WrappingStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QLatin1String(kReady));
    mStartGate = new RunStartGate(this, [this](const QString& text) {
        SetStatus(text.isEmpty() ? QLatin1String(kReady) : text);
    });
    // A run while it is open, as its kind says (shell/windowkinds.cpp).
    mRunRegistration = RegisterWindowRun(this, [this] { reject(); });
}

void frmCalOutputuQS2::LayOut()
{
    auto* top = new QVBoxLayout(this);
    top->addWidget(fraCalOutSetting);
    top->addWidget(fraPhaseAngles);
    top->addWidget(fraAmpGain);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdHelp);
    top->addLayout(buttons);
    top->addWidget(StatusBar1);
}

void frmCalOutputuQS2::ConnectControls()
{
    // Buttons react to the operator's clicks only.
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(cmdOutputOff, &QPushButton::clicked, this, [this] { cmdOutputOff_Click(); });
    connect(cmdMeasPhase, &QPushButton::clicked, this, [this] { cmdMeasPhase_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    // A radio button's clicked signal also comes when the option is already checked, so clicking
    // it again sends the gains again. setChecked does not raise it, so checking an option in code
    // sends nothing.
    for (int i = 0; i < 2; ++i)
        connect(optFactorySet[i], &QRadioButton::clicked, this, [this, i] { optFactorySet_Click(i); });
    for (int p = 0; p < 3; ++p) {
        // editingFinished: Enter (the key consumed), or the focus left the box after a change.
        connect(txtGainSetting[p], &QLineEdit::editingFinished, this, [this, p] { txtGainSetting_Commit(p); });
        connect(txtDCOffsetSetting[p], &QLineEdit::editingFinished, this, [this, p] { txtDCOffsetSetting_Commit(p); });
        connect(txtPhaseOffset[p], &QLineEdit::editingFinished, this, [this, p] { txtPhaseOffset_Commit(p); });
        for (QWidget* w : {static_cast<QWidget*>(txtGainSetting[p]), static_cast<QWidget*>(txtDCOffsetSetting[p]),
                           static_cast<QWidget*>(txtPhaseOffset[p]), static_cast<QWidget*>(hscDCAdjust[p]),
                           static_cast<QWidget*>(hscPhaseAdjust[p])})
            WatchFocus(w, p);
        ConnectSlider(hscDCAdjust[p], p, &frmCalOutputuQS2::hscDCAdjust_Change);
        ConnectSlider(hscPhaseAdjust[p], p, &frmCalOutputuQS2::hscPhaseAdjust_Change);
    }
}

// Marks a control with its phase, so that one event filter can serve them all. Focus matters
// because SendCoefficient's commands are given no phase: they act on the phase last selected. Qt
// tells the old box that it lost the focus before it tells the new one, so a pending entry goes
// out before the next phase is selected.
void frmCalOutputuQS2::WatchFocus(QWidget* control, int phase)
{
    control->setProperty("calPhase", phase);
    control->installEventFilter(this);
}

bool frmCalOutputuQS2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const QVariant phase = watched->property("calPhase");
        if (phase.isValid()) Control_GotFocus(phase.toInt());
    }
    // The event is passed on, so the control still takes the focus as usual.
    return QDialog::eventFilter(watched, event);
}

// A slider sends when it is released and at each arrow or page step; the positions of a drag send
// nothing, and a value set by the window itself sends nothing.
void frmCalOutputuQS2::ConnectSlider(QSlider* slider, int phase, void (frmCalOutputuQS2::*handler)(int))
{
    connect(slider, &QSlider::valueChanged, this, [this, slider, phase, handler](int) {
        if (mSettingSlider || slider->isSliderDown()) return;
        (this->*handler)(phase);
    });
    // The release also comes when the handle ends where it began, and the value is then sent
    // again. A drag from 0 to 50 skips the positions between and sends 50 once, here.
    connect(slider, &QSlider::sliderReleased, this, [this, phase, handler] {
        if (!mSettingSlider) (this->*handler)(phase);
    });
}

// QSlider emits valueChanged inside setValue, so the flag needs to be up only during that call.
// The earlier state is put back rather than false, so a nested call does not end the silence of
// the outer one.
void frmCalOutputuQS2::SetSliderQuietly(QSlider* slider, int value)
{
    const bool was = mSettingSlider;
    mSettingSlider = true;
    slider->setValue(value);
    mSettingSlider = was;
}

void frmCalOutputuQS2::Beep()
{
    ++BeepCount;
    QApplication::beep();
}

void frmCalOutputuQS2::SetStatus(const QString& text)
{
    StatusBar1->showMessage(text);
}

QString frmCalOutputuQS2::StatusText() const
{
    return StatusBar1->currentMessage();
}

// Sends to unit 0 and does not check for errors. The pause of 300 ms holds back whatever follows,
// and Changed records that there is something to commit on closing.
void frmCalOutputuQS2::SendCoefficient(const QString& command)
{
    SendCommandNoCheck(0, command);
    Delay(kCoefficientPauseMs);
    Changed = true;
}

// Has to run before the window is shown. An exception skips the remaining steps, the unlocking
// among them, and its text goes to the status bar; the window opens all the same.
void frmCalOutputuQS2::Form_Load()
{
    try {
        // True for each mode other than PhaseThree, so B and C are then disabled and only phase A
        // can be edited.
        const bool single = gPhaseMode != PhaseThree;
        for (int p = 1; p < 3; ++p) {
            for (QWidget* w : {static_cast<QWidget*>(txtGainSetting[p]), static_cast<QWidget*>(txtDCOffsetSetting[p]),
                               static_cast<QWidget*>(txtPhaseOffset[p]), static_cast<QWidget*>(hscPhaseAdjust[p]),
                               static_cast<QWidget*>(hscDCAdjust[p])})
                if (single) w->setEnabled(false);
        }
        // On a split-phase model phase B is not served.
        if (!single && IsSplitPhase(gModelIndex)) {
            for (QWidget* w : {static_cast<QWidget*>(txtGainSetting[1]), static_cast<QWidget*>(txtDCOffsetSetting[1]),
                               static_cast<QWidget*>(txtPhaseOffset[1]), static_cast<QWidget*>(hscPhaseAdjust[1]),
                               static_cast<QWidget*>(hscDCAdjust[1])})
                w->setEnabled(false);
        }
        if (gOutputMode == ModeDc) {
            fraPhaseAngles->setEnabled(false);
            txtFreq->setText(QStringLiteral("DC"));
            txtFreq->setEnabled(false);
        }
        UpdateOutputIndicator(this);
        ReadOutputCalSettings();
        MeasurePhaseAngles();
        // Opening the window is no edit: without a later change by the operator, CommitAndLock is
        // given false.
        Changed = false;
        if (SourceConnected()) {
            const QString errors = UnlockFirstUnit();
            if (!errors.isEmpty()) SetStatus(errors.trimmed());
        }
    } catch (const std::exception& e) {
        SetStatus(QString::fromLocal8Bit(e.what()));
    }
}

// Fills the boxes and sliders of the served phases, from the source if one is connected and
// otherwise with the factory gain and random offsets. Sliders are set quietly in both cases, or
// reading a coefficient would send it straight back.
void frmCalOutputuQS2::ReadOutputCalSettings()
{
    const QList<int> phases = ServedPhases();
    if (!SourceConnected()) {
        auto* random = QRandomGenerator::global();
        for (int p : phases) {
            optFactorySet[0]->setChecked(true);
            txtGainSetting[p]->setText(QString::number(kFactoryGain));
            const int dc = SimulatedDcOffset(random->generateDouble());
            // The range comes before the value, because QSlider cuts a value to the range it has
            // at that moment.
            hscDCAdjust[p]->setRange(-2000, 2000);
            hscDCAdjust[p]->setTickInterval(100);
            txtDCOffsetSetting[p]->setText(QString::number(dc));
            SetSliderQuietly(hscDCAdjust[p], dc);
            const double offset = SimulatedPhaseOffset(random->generateDouble());
            txtPhaseOffset[p]->setText(FormatDisplay(offset, QStringLiteral("#0.0")));
            SetSliderQuietly(hscPhaseAdjust[p], PhaseSliderValue(offset));
        }
        return;
    }
    const bool multi = bIsMultiController(gModelIndex);
    const bool dc = gOutputMode == ModeDc;
    // A coefficient not read leaves its box empty and its slider where it stands: nothing the source did
    // not give can be sent back to it.
    QStringList notRead;
    // Collects one note for each coefficient without a usable value. For p = 1 and no reply to the
    // zero query it adds "DC Offset B (no reply)"; the notes are joined with semicolons at the
    // end.
    auto noteNotRead = [&notRead](const QString& what, int p, const SourceReading& r) {
        if (!CalReadingValue(r)) notRead << QStringLiteral("%1 %2 (%3)").arg(what, QString(QLatin1Char(char('A' + p))), ShortCause(r));
    };
    for (int p : phases) {
        const int unit = CalUnitOf(p);
        // With a single controller, the queries below answer for the selected phase, so the
        // selection has to go first. Otherwise the unit number from CalUnitOf picks the phase and
        // no selection is sent.
        if (!multi) SendCommandNoCheck(0, ReadPhaseSelect(p));
        const SourceReading gain = QueryReading(unit, QStringLiteral("cal:volt:hran?"), kOutputCalQueryTimeout);
        txtGainSetting[p]->setText(CoefficientBoxText(gain, QStringLiteral("##0")));
        noteNotRead(QStringLiteral("Set Point"), p, gain);
        // The DC mode has a zero coefficient of its own, so the query must follow the output mode
        // or the box would show the wrong one.
        const SourceReading zero = QueryReading(
            unit, dc ? QStringLiteral("cal:volt:dc:hran:zero?") : QStringLiteral("cal:volt:hran:zero?"), kOutputCalQueryTimeout);
        txtDCOffsetSetting[p]->setText(CoefficientBoxText(zero, QStringLiteral("##0")));
        noteNotRead(QStringLiteral("DC Offset"), p, zero);
        const SourceReading phase = QueryReading(unit, QStringLiteral("cal:phase?"), kOutputCalQueryTimeout);
        txtPhaseOffset[p]->setText(CoefficientBoxText(phase, QStringLiteral("#0.0")));
        if (const auto v = CalReadingValue(phase)) SetSliderQuietly(hscPhaseAdjust[p], PhaseSliderValue(*v));
        noteNotRead(QStringLiteral("Phase Offset"), p, phase);
        const int max = DcSliderMaximum(QueryReading(0, QStringLiteral("cal:volt? max"), kOutputCalQueryTimeout));
        hscDCAdjust[p]->setRange(-max, max);
        // Whole-number division: a maximum of 2000 puts a tick at every 100, the same as in the
        // simulated case.
        hscDCAdjust[p]->setTickInterval(max / 20);
        // Rounded to the nearest whole number, not cut: a reading of -12.6 puts the slider at -13.
        if (const auto v = CalReadingValue(zero)) SetSliderQuietly(hscDCAdjust[p], int(std::lround(*v)));
    }
    if (!notRead.isEmpty()) SetStatus(QStringLiteral("Not read, left empty: ") + notRead.join(QStringLiteral("; ")));
}

// Shows one angle for each served phase. Without a source these are the angles held in gPhase, so
// nothing is measured.
void frmCalOutputuQS2::MeasurePhaseAngles()
{
    const QList<int> phases = ServedPhases();
    if (!SourceConnected()) {
        for (int p : phases) lblPhaseMeas[p]->setText(FormatDisplay(gPhase[size_t(p)].PhaseAngle, QStringLiteral("#0.0")));
        return;
    }
    const bool multi = bIsMultiController(gModelIndex);
    for (int p : phases) {
        if (!multi) SendCommandNoCheck(0, ReadPhaseSelect(p));
        // This series is not asked for its angle; the label keeps the text it has, which after
        // opening is the one for a reading not taken.
        if (gSeries == QLatin1String("HVT")) continue;
        lblPhaseMeas[p]->setText(
            MeasuredPhaseText(QueryReading(CalUnitOf(p), QStringLiteral("meas:phas?"), kOutputCalQueryTimeout)));
    }
}

// Sends the planned set point and then settles the output relay. The tests run in order of weight:
// a relay opened from the main window, errors that end the run, an Output Off clicked meanwhile,
// and only when none applies is the output switched on. Another reason to keep it off belongs
// before the last branch.
void frmCalOutputuQS2::ProgramCalSetPoint()
{
    const SetPointPlan plan = PlanCalSetPoint(txtFreq->text(), txtVolt->text(), optCalRange[1]->isChecked());
    // The set point is a run: what the queue holds before its first command is not its own, and it sends and
    // reads through its run object.
    RunOutcome run;
    const RunOutcome::Scope scope = run.Begin();
    // A count rather than a flag, so nothing has to be reset: if it was 3 here and is 4 after the
    // commands, an Output Off went out in between.
    const quint64 offsBefore = mOutputOffs;
    if (!plan.commands.isEmpty() && run.DiscardEndsRun()) {
        MsgBox(LoadResString(1570) + QStringLiteral("\r\n") + run.LostRead().text.trimmed(), vbCritical, gAppTitle);
        return;
    }
    for (const QString& command : plan.commands) run.SendNoCheck(0, command);
    // Any commands of a refused plan have gone out by now. The frequency box goes back to 60.0,
    // and the globals keep their earlier set point.
    if (plan.refused) {
        Beep();
        txtFreq->setText(FormatDisplay(60.0, QStringLiteral("#0.0")));
        return;
    }
    // In DC mode the frequency box reads "DC", so the last AC frequency is kept.
    if (gOutputMode != ModeDc) gFreq = plan.freq;
    if (plan.outputOpened) gOutputOn = 0;
    gVoltRange = plan.range;
    for (auto& phase : gPhase) phase.Voltage = plan.voltage;
    const RunErrors errors = run.ReadErrors();
    if (run.TheEnd().outputOpened) {
        // The operator opened the output relay from the main window meanwhile: it stays open.
        gOutputOn = 0;
        SetStatus(QString::fromLatin1(kRunStoppedOutputOpenedText));
    } else if (run.TakeEndsRun(errors)) {
        // The restore goes out unchecked.
        run.SendNoCheck(0, QStringLiteral("outp 0"));
        gOutputOn = 0;
        // A check that got no reply says so: the settings are not what went wrong.
        MsgBox(LoadResString(1570) + QStringLiteral("\r\n") + (errors.IsLost() ? errors.text : LoadResString(1571)),
               vbCritical, gAppTitle);
    } else if (mOutputOffs != offsBefore) {
        // The operator's "Output Off" went out meanwhile: the output stays off.
        gOutputOn = 0;
    } else {
        run.SendNoCheck(0, QStringLiteral("outp 1"));
        gOutputOn = 1;
    }
    UpdateOutputIndicator(this);
}

void frmCalOutputuQS2::cmdUpdate_Click()
{
    try {
        ProgramCalSetPoint();
    } catch (const std::exception& e) {
        SetStatus(QString::fromLocal8Bit(e.what()));
    }
}

void frmCalOutputuQS2::cmdOutputOff_Click()
{
    // The operator's power-off: within one query's time of what is in progress.
    const QPointer<frmCalOutputuQS2> self(this);
    SendOperatorsPowerOff(
        QStringLiteral("outp 0"),
        [self] {
            // Done before the window is tested: the state is global and has to be right even if
            // the window was closed before this callback came.
            gOutputOn = 0;
            if (!self) return;
            ++self->mOutputOffs;
            UpdateOutputIndicator(self);
        },
        [self](const QString& text) {
            if (self) self->SetStatus(text);
        });
}

void frmCalOutputuQS2::cmdMeasPhase_Click()
{
    // Angles are measured only with the output on. Otherwise the operator gets a beep and a
    // message, and nothing is sent.
    if (gOutputOn != 0) {
        mStartGate->Start([this] { MeasurePhaseAngles(); });
        return;
    }
    Beep();
    MsgBox(LoadResString(1566) + QStringLiteral("\r\n") + LoadResString(1567) + QStringLiteral("\r\n")
               + LoadResString(1568) + QStringLiteral("\r\n") + LoadResString(1569),
           vbInformation, gAppTitle);
}

void frmCalOutputuQS2::cmdHelp_Click()
{
    ShowHelp(148);
}

// Custom values open the gain boxes, factory values close them and put the factory gain in. Either
// way, the gain now in each served phase's box is then sent, so a click alone already changes the
// source.
void frmCalOutputuQS2::optFactorySet_Click(int index)
{
    const QList<int> phases = ServedPhases();
    if (index == 1) {
        if (gPhaseMode == PhaseThree) {
            // Only served phases are opened, so B stays closed on a split-phase model.
            for (int p : phases) txtGainSetting[p]->setEnabled(true);
        } else {
            txtGainSetting[0]->setEnabled(true);
        }
    } else {
        for (auto* box : txtGainSetting) box->setEnabled(false);
        for (int p : phases) txtGainSetting[p]->setText(QString::number(kFactoryGain));
    }
    const bool multi = bIsMultiController(gModelIndex);
    bool first = true;
    for (int p : phases) {
        // The coupling is lifted once, with the first selection, so that a gain reaches only the
        // selected phase. With phases 0 and 2 served, this sends "inst:coup none;:inst:nsel 1" and
        // then "inst:nsel 3", as the source counts from 1.
        if (!multi)
            SendCommandNoCheck(0, first ? QStringLiteral("inst:coup none;:inst:nsel %1").arg(p + 1)
                                        : QStringLiteral("inst:nsel %1").arg(p + 1));
        first = false;
        // A custom gain box left empty (its set point was not read) sends nothing.
        const CalEntry e = GainEntry(txtGainSetting[p]->text());
        if (!e.Sendable()) continue;
        // SendCoefficient is not used because it addresses unit 0, while this goes to the phase's
        // own unit; the pause and the Changed flag are therefore repeated here.
        SendCommandNoCheck(CalUnitOf(p), GainCommand(e.command));
        Delay(kCoefficientPauseMs);
        Changed = true;
    }
}

void frmCalOutputuQS2::Control_GotFocus(int phase)
{
    SendCommandNoCheck(0, FocusPhaseSelect(phase));
}

// The first step of each box's commit. An empty box is passed over in silence; text that is no
// number gives a beep and a status message and stays in the box for correction. In both cases
// nothing is sent.
bool frmCalOutputuQS2::EntryToSend(const CalEntry& e, const QString& typed)
{
    if (e.held == CalEntryHeld::Empty) return false;
    if (e.held == CalEntryHeld::NotNumber) {
        Beep();
        mEntryStatus = EntryNotNumberText(typed);
        SetStatus(mEntryStatus);
        return false;
    }
    return true;
}

// Takes the limit that was applied to the entry, or 0 when there was none, and keeps the status
// bar in step with it.
void frmCalOutputuQS2::ShowEntrySent(int limited)
{
    if (limited) {
        Beep();
        mEntryStatus = EntryLimitText(limited);
        SetStatus(mEntryStatus);
        return;
    }
    // Clears the bar only if it still shows this window's own entry message, so that a later text,
    // such as an error, is not wiped.
    if (!mEntryStatus.isEmpty() && StatusText() == mEntryStatus) StatusBar1->clearMessage();
    mEntryStatus.clear();
}

void frmCalOutputuQS2::txtGainSetting_Commit(int phase)
{
    const CalEntry e = GainEntry(txtGainSetting[phase]->text());
    if (!EntryToSend(e, txtGainSetting[phase]->text())) return;
    ShowEntrySent(e.limited);
    // The box then shows what is sent, which differs from what was typed when a limit was applied.
    // setText does not raise editingFinished, so this starts no second commit.
    txtGainSetting[phase]->setText(e.shown);
    SendCoefficient(GainCommand(e.command));
}

void frmCalOutputuQS2::txtDCOffsetSetting_Commit(int phase)
{
    const CalEntry e = DcOffsetEntry(txtDCOffsetSetting[phase]->text());
    if (!EntryToSend(e, txtDCOffsetSetting[phase]->text())) return;
    ShowEntrySent(e.limited);
    txtDCOffsetSetting[phase]->setText(e.shown);
    // Moved quietly, or the slider's own handler would send the same offset a second time.
    SetSliderQuietly(hscDCAdjust[phase], int(e.value));
    // The form of the command depends on the output mode, the firmware and the frequency, so it is
    // built from their values at the time of sending.
    SendCoefficient(DcOffsetCommand(e.command, gOutputMode, gFirmwareRevNum, gFreq));
}

void frmCalOutputuQS2::txtPhaseOffset_Commit(int phase)
{
    const CalEntry e = PhaseOffsetEntry(txtPhaseOffset[phase]->text());
    if (!EntryToSend(e, txtPhaseOffset[phase]->text())) return;
    ShowEntrySent(e.limited);
    txtPhaseOffset[phase]->setText(e.shown);
    SetSliderQuietly(hscPhaseAdjust[phase], PhaseSliderValue(e.value));
    SendCoefficient(PhaseOffsetCommand(e.command));
}

// Runs after the slider has moved and copies its position to the box before sending. The slider's
// range already bounds the value, hence the 0 for no limit.
void frmCalOutputuQS2::hscDCAdjust_Change(int phase)
{
    const QString value = QString::number(hscDCAdjust[phase]->value());
    txtDCOffsetSetting[phase]->setText(value);
    ShowEntrySent(0);
    SendCoefficient(DcOffsetCommand(value, gOutputMode, gFirmwareRevNum, gFreq));
}

void frmCalOutputuQS2::hscPhaseAdjust_Change(int phase)
{
    // One conversion gives both the text shown and the command's number, so the box and the source
    // cannot drift apart.
    const CalEntry e = PhaseOffsetFromSlider(hscPhaseAdjust[phase]->value());
    txtPhaseOffset[phase]->setText(e.shown);
    ShowEntrySent(0);
    SendCoefficient(PhaseOffsetCommand(e.command));
}

// Commits and locks once, however many times the window is asked to close. A failure is put in the
// status bar and is not tried again.
void frmCalOutputuQS2::Form_QueryUnload()
{
    if (mUnloaded) return;
    // Set before the call, so that a second close arriving while CommitAndLock is at work returns
    // at once.
    mUnloaded = true;
    try {
        CommitAndLock(Changed);
    } catch (const std::exception& e) {
        SetStatus(QString::fromLocal8Bit(e.what()));
    }
}

void frmCalOutputuQS2::reject()
{
    // Comes before the base class's reject, which hides the window and ends exec in
    // ShowCalOutputuQS2.
    Form_QueryUnload();
    QDialog::reject();
}

// Modal: the window lives on this stack frame and is gone when the function returns, so callbacks
// that may come later must hold it through a QPointer, as cmdOutputOff_Click does.
void ShowCalOutputuQS2(QWidget* owner)
{
    frmCalOutputuQS2 w(owner);
    w.Form_Load();
    w.exec();
}
