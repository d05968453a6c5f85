#include "calibration/frmMcuqs.h"
#include "calibration/calreading.h"

#include "calibration/calaccess.h"
#include "calibration/calwidgets.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "shell/help.h"
#include "shell/outputindicator.h"
#include "link/predicates.h"
#include "link/reading.h"
#include "shell/stringtable.h"
#include "link/startgate.h"
#include "io/waits.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "shell/windowkinds.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

namespace {
constexpr int kTempQueryTimeout = 2;
constexpr int kCoefQueryTimeout = 3;
constexpr int kCalCoefQueryTimeout = 5;
constexpr int kDoneQueryTimeout = 3;

// An option whose caption is a string-table number (LoadFormResources gives it its text).
QLabel* Caption(int id, const QString& text)
{
    auto* l = new QLabel(text);
    SetResTag(l, id);
    return l;
}

// A reading's label: nothing read yet.
QLabel* Value(const QString& name)
{
    auto* l = new QLabel(QString::fromLatin1(kReadingNotTaken));
    l->setObjectName(name);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0")));
    return l;
}

} // namespace

frmMcuqs::frmMcuqs(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMcuqs"));
    setProperty("tag", QStringLiteral("1310"));
    setWindowTitle(QStringLiteral("KQ Series Measurement Calibration"));
    // The parts in the order they are made (the tab order follows the layout they are placed in).
    BuildModeFrame();
    BuildParameterFrame();
    BuildPhaseFrame();
    BuildTemperatureFrame();
    BuildMeterFrame();
    QGridLayout* readings = BuildReadings();
    QHBoxLayout* indicator = BuildIndicator();
    BuildButtons();
    BuildStatusBar();
    LayOut(readings, indicator);
    ConnectControls();
}

void frmMcuqs::BuildModeFrame()
{
    fraMode = ResFrame(1311, QStringLiteral("Output Mode:"), QStringLiteral("fraMode"));
    optMode[0] = ResOption(1312, QStringLiteral("optMode_0"));
    optMode[1] = ResOption(1313, QStringLiteral("optMode_1"));
    optMode[0]->setChecked(true);
    {
        auto* v = new QVBoxLayout(fraMode);
        for (auto* o : optMode) v->addWidget(o);
        v->addStretch();
    }
}

void frmMcuqs::BuildParameterFrame()
{
    fraParameter = ResFrame(1314, QStringLiteral("Pa&rameter:"), QStringLiteral("fraParameter"));
    for (int i = 0; i < 4; ++i) optParam[size_t(i)] = ResOption(1315 + i, QStringLiteral("optParam_%1").arg(i));
    optParam[0]->setChecked(true);
    optParam[1]->setHidden(true);
    optParam[3]->setHidden(true);
    {
        auto* v = new QVBoxLayout(fraParameter);
        for (auto* o : optParam) v->addWidget(o);
        v->addStretch();
    }
}

void frmMcuqs::BuildPhaseFrame()
{
    fraPhase = ResFrame(1319, QStringLiteral("Phas&e:"), QStringLiteral("fraPhase"));
    for (int i = 0; i < 3; ++i) optPhs[size_t(i)] = ResOption(1281 + i, QStringLiteral("optPhs_%1").arg(i));
    optPhs[0]->setChecked(true);
    {
        auto* h = new QHBoxLayout(fraPhase);
        for (auto* o : optPhs) h->addWidget(o);
        h->addStretch();
    }
}

void frmMcuqs::BuildTemperatureFrame()
{
    fraTemp = ResFrame(1320, QStringLiteral("Temperature:"), QStringLiteral("fraTemp"));
    optTemp[0] = ResOption(1321, QStringLiteral("optTemp_0"));
    optTemp[1] = ResOption(1322, QStringLiteral("optTemp_1"));
    optTemp[0]->setChecked(true);
    {
        auto* h = new QHBoxLayout(fraTemp);
        for (auto* o : optTemp) h->addWidget(o);
        h->addStretch();
    }
}

void frmMcuqs::BuildMeterFrame()
{
    fraMeter = ResFrame(1323, QStringLiteral("External Meter Reading(s):"), QStringLiteral("fraMeter"));
    lblVolt = Caption(1324, QStringLiteral("Vol&t:"));
    lblCur = Caption(1325, QStringLiteral("C&ur:"));
    txtVolt = new QLineEdit;
    txtVolt->setObjectName(QStringLiteral("txtVolt"));
    txtCur = new QLineEdit;
    txtCur->setObjectName(QStringLiteral("txtCur"));
    for (auto* box : {txtVolt, txtCur}) {
        box->setAlignment(Qt::AlignRight);
        box->setMinimumWidth(80);
    }
    lblVolt->setBuddy(txtVolt);
    lblCur->setBuddy(txtCur);
    lblVDim = new QLabel(QStringLiteral("Vac"));
    lblVDim->setObjectName(QStringLiteral("lblVDim"));
    lblCDim = new QLabel(QStringLiteral("Aac"));
    lblCDim->setObjectName(QStringLiteral("lblCDim"));
    for (auto* l : {lblVDim, lblCDim}) l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("Vdc")) + 4);
    {
        auto* g = new QGridLayout(fraMeter);
        g->addWidget(lblVolt, 0, 0);
        g->addWidget(txtVolt, 0, 1);
        g->addWidget(lblVDim, 0, 2);
        g->addWidget(lblCur, 1, 0);
        g->addWidget(txtCur, 1, 1);
        g->addWidget(lblCDim, 1, 2);
    }
}

// The readings' captions and values, laid out (placed in the window by LayOut).
QGridLayout* frmMcuqs::BuildReadings()
{
    lblHSTempCaption = Caption(1326, QStringLiteral("Int. Temp:"));
    lblTempCaption = Caption(1327, QStringLiteral("Cal Temp:"));
    lblCoefCaption = Caption(1328, QStringLiteral("Cal Coef:"));
    lblHSTemp = Value(QStringLiteral("lblHSTemp"));
    lblTemp = Value(QStringLiteral("lblTemp"));
    lblCoef = Value(QStringLiteral("lblCoef"));
    auto* readings = new QGridLayout;
    readings->addWidget(lblHSTempCaption, 0, 0);
    readings->addWidget(lblHSTemp, 0, 1);
    readings->addWidget(lblTempCaption, 1, 0);
    readings->addWidget(lblTemp, 1, 1);
    readings->addWidget(lblCoefCaption, 2, 0);
    readings->addWidget(lblCoef, 2, 1);
    return readings;
}

QHBoxLayout* frmMcuqs::BuildIndicator()
{
    CreateOutputIndicator(this, imgOutput, lblOutput);
    auto* indicator = new QHBoxLayout;
    indicator->addWidget(imgOutput);
    indicator->addWidget(lblOutput);
    indicator->addStretch();
    return indicator;
}

void frmMcuqs::BuildButtons()
{
    cmdCal = ResButton(1329, QStringLiteral("&Set Output"), QStringLiteral("cmdCal"));
    cmdCal->setToolTip(QStringLiteral("1330"));
    cmdDone = ResButton(1331, QStringLiteral("C&alibrate"), QStringLiteral("cmdDone"));
    cmdAbort = ResButton(1332, QStringLiteral("Abort"), QStringLiteral("cmdAbort"));
    cmdOk = ResButton(1333, QStringLiteral("Cl&ose"), QStringLiteral("cmdOk"));
    cmdHelp = ResButton(1334, QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
    cmdDone->setHidden(true);
    cmdAbort->setHidden(true);
}

void frmMcuqs::BuildStatusBar()
{
    StatusBar1 = new WrappingStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QLatin1String(kMeasCalReady));
    mStartGate = new RunStartGate(this, [this](const QString& text) {
        SetStatus(text.isEmpty() ? QLatin1String(kMeasCalReady) : text);
    });
    // A run while it is open, as its kind says (shell/windowkinds.cpp).
    mRunRegistration = RegisterWindowRun(this, [this] { reject(); });
}

void frmMcuqs::LayOut(QGridLayout* readings, QHBoxLayout* indicator)
{
    auto* grid = new QGridLayout;
    grid->addWidget(fraMode, 0, 0);
    grid->addWidget(fraParameter, 0, 1, 2, 1);
    grid->addWidget(fraPhase, 1, 0);
    grid->addWidget(fraTemp, 2, 0);
    grid->addWidget(fraMeter, 2, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(readings);
    right->addLayout(indicator);
    right->addStretch();
    grid->addLayout(right, 0, 2, 3, 1);

    auto* buttons = new QHBoxLayout;
    for (auto* b : {cmdCal, cmdDone, cmdAbort}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdHelp);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    top->addWidget(StatusBar1);
    // The status texts are long: room for the longest instruction.
    StatusBar1->setMinimumWidth(StatusBar1->fontMetrics().horizontalAdvance(
                        QStringLiteral("Apply 2.4 Ohm (KQ-45, KQ-15) or 3.5 Ohm (KQ-30) load. Enter DC current reading"))
                    + 40);
}

void frmMcuqs::ConnectControls()
{
    // The mode options run their handler also when the window selects one (loading); the buttons react
    // to the operator's clicks only.
    for (int i = 0; i < 2; ++i)
        connect(optMode[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optMode_Click(i);
        });
    connect(cmdCal, &QPushButton::clicked, this, [this] { cmdCal_Click(); });
    connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
}

void frmMcuqs::SetStatus(const QString& text)
{
    StatusBar1->showMessage(text);
}

QString frmMcuqs::StatusText() const
{
    return StatusBar1->currentMessage();
}

void frmMcuqs::Beep()
{
    ++BeepCount;
    QApplication::beep();
}

void frmMcuqs::Form_Load()
{
    LoadFormResources(this);
    for (QRadioButton* o : optPhs) NamePhaseButton(o);   // by the letters the resources gave them
    abortRequested = false;
    UpdateOutputIndicator(this);
    if (gPhaseMode != PhaseSingle) {
        fraPhase->setEnabled(true);
        if (IsSplitPhase(gModelIndex)) optPhs[1]->setEnabled(false);
    } else {
        optPhs[0]->setChecked(true);
        fraPhase->setEnabled(false);
    }
    const int mode = gOutputMode == ModeDc ? 1 : 0;
    optMode[size_t(mode)]->setChecked(true);
    optMode_Click(mode);
    if (UsesNewSyntax()) optTemp[1]->setEnabled(false);
}

void frmMcuqs::optMode_Click(int index)
{
    if (index == 1) {
        const bool offsets = !UsesNewSyntax();
        optParam[1]->setHidden(!offsets);
        optParam[3]->setHidden(!offsets);
        lblVDim->setText(QStringLiteral("Vdc"));
        lblCDim->setText(QStringLiteral("Adc"));
    } else {
        if (optParam[1]->isChecked()) optParam[0]->setChecked(true);
        if (optParam[3]->isChecked()) optParam[2]->setChecked(true);
        optParam[1]->setHidden(true);
        optParam[3]->setHidden(true);
        lblVDim->setText(QStringLiteral("Vac"));
        lblCDim->setText(QStringLiteral("Aac"));
    }
}

void frmMcuqs::ShowCoefficient(const QueryAnswer& reply)
{
    const MeasCalCoefficient c = SplitMeasCalReply(reply);
    lblCoef->setText(c.coefficient);
    if (c.temperature) lblTemp->setText(*c.temperature);
}

void frmMcuqs::cmdCal_Click()
{
    if (mWaiting || !mStartGate->Admit()) return;
    cmdCal->setEnabled(false);
    cmdOk->setEnabled(false);
    cmdDone->setEnabled(true);
    cmdDone->setHidden(false);
    cmdAbort->setHidden(false);
    try {
        const int phase = CheckedIndex(optPhs);
        calPoint = MeasCalPointCode(optMode[1]->isChecked(), CheckedIndex(optParam));
        const bool newSyntax = UsesNewSyntax();
        const int unit = bIsMultiController(gModelIndex) ? phase : 0;
        // The coefficient shown belongs to the point set last: this point's is read below.
        lblCoef->setText(QString::fromLatin1(kReadingNotTaken));
        const QString tempQuery = QStringLiteral("syst:temp?");
        const SourceReading temperature =
            SourceConnected() ? QueryReading(unit, tempQuery, kTempQueryTimeout)
                              : SourceReading::Of(kMeasCalSimulatedTemperature, tempQuery);
        const std::optional<float> celsius = CalReadingValue(temperature);
        lblHSTemp->setText(celsius ? FormatDisplay(*celsius, QStringLiteral("##0.00")) : QString::fromLatin1(kReadingNotTaken));
        // The old syntax chooses the ambient or the elevated point by the temperature: without it (not
        // taken, or SCPI's "not a number") no point is chosen and nothing is sent. The new syntax always
        // calibrates the ambient point.
        if (!celsius && !newSyntax) {
            MsgBox(MeasCalTemperatureNotReadText(CalReadingCause(temperature)), vbInformation, gAppTitle);
            ToIdle();
            UpdateOutputIndicator(this);
            return;
        }
        const bool elevated = celsius && MeasCalElevated(*celsius, newSyntax);
        optTemp[elevated ? 1 : 0]->setChecked(true);

        gOutputOn = 1;
        const auto point = MeasCalPointFor(calPoint, newSyntax, elevated, gImax);
        if (!point) throw std::runtime_error("No calibration point for this mode and parameter.");
        mPoint = *point;
        calCommand = point->command;
        (point->voltageEntry ? txtVolt : txtCur)->setText(MeasCalPresetText(*point));
        SetStatus(point->instruction);

        if (SourceConnected()) SetOutputExchange(phase, point->setup);

        QLineEdit* entry = point->voltageEntry ? txtVolt : txtCur;
        QLineEdit* other = point->voltageEntry ? txtCur : txtVolt;
        other->setEnabled(false);
        other->clear();
        entry->setEnabled(true);
        entry->setFocus();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    UpdateOutputIndicator(this);
}

void frmMcuqs::SetOutputExchange(int phase, const QString& setup)
{
    if (bIsMultiController(gModelIndex)) {
        unitOffset = phase;
    } else {
        unitOffset = 0;
        SendCommandNoCheck(0, QStringLiteral("inst:coup none;nsel %1").arg(phase + 1));
    }
    const QString pending = GetSourceErrors();
    if (!pending.isEmpty()) {
        MsgBox(pending, vbInformation, gAppTitle);
        return;
    }
    const QString setupError = SendCommand(unitOffset, setup, 0.25f);
    if (!setupError.isEmpty()) MsgBox(setupError + QStringLiteral("on ") + setup, vbInformation, gAppTitle);
    const QString unlockError = SendCommand(unitOffset, CalUnlockCommand(false), 0.25f);
    if (!unlockError.isEmpty()) {
        MsgBox(unlockError, vbInformation, gAppTitle);
        return;
    }
    ShowCoefficient(AskSource(unitOffset, calCommand + QLatin1Char('?'), kCoefQueryTimeout));
}

void frmMcuqs::cmdDone_Click()
{
    if (mWaiting || !mStartGate->Admit()) return;
    // A reading that is no number would become a coefficient: refuse it and keep the point set.
    const auto argument = MeasCalReadingArgument((mPoint.voltageEntry ? txtVolt : txtCur)->text());
    if (!argument) {
        Beep();
        SetStatus(QLatin1String(kMeasCalNotANumber));
        return;
    }
    cmdDone->setEnabled(false);
    abortRequested = false;
    SetStatus(QLatin1String(kMeasCalSending));
    bool finished = true;
    try {
        if (SourceConnected()) finished = CalibrateExchange(*argument);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    mWaiting = false;
    if (finished) SetStatus(QLatin1String(kMeasCalReady));
    ToIdle();
}

bool frmMcuqs::CalibrateExchange(const QString& argument)
{
    const bool newSyntax = UsesNewSyntax();
    // Reading the operation event register clears an old completion.
    AskSource(unitOffset, QStringLiteral("stat:oper:even?"), kDoneQueryTimeout);
    const QString error = SendCommand(unitOffset, MeasCalCommand(mPoint, argument), 0.25f);
    if (!error.isEmpty()) {
        MsgBox(error + QStringLiteral(" Sending ") + calCommand, vbInformation, gAppTitle);
        return true;
    }
    SetStatus(MeasCalWaitingText(calPoint, newSyntax));
    mWaiting = true;
    const QString doneQuery = MeasCalDoneQuery(newSyntax);
    const qint64 deadline = Clock::NowMs() + qint64(kMeasCalAckTimeoutSeconds * 1000);
    for (;;) {
        DoEvents();
        WaitSeconds(0.5f, abortRequested);
        if (abortRequested || mClosing) break;
        if (AskSource(unitOffset, doneQuery, kDoneQueryTimeout).State().Is(QStringLiteral("1"))) break;
        if (abortRequested || mClosing) break;
        if (Clock::NowMs() >= deadline) {
            mWaiting = false;
            SetStatus(QLatin1String(kMeasCalAckTimedOut));
            return false;
        }
    }
    mWaiting = false;
    if (mClosing) return false;
    WaitSeconds(0.3f);
    ShowCoefficient(AskSource(unitOffset, calCommand + QLatin1Char('?'), kCalCoefQueryTimeout));
    return true;
}

void frmMcuqs::ToIdle()
{
    cmdCal->setEnabled(true);
    cmdOk->setEnabled(true);
    cmdDone->setHidden(true);
    cmdAbort->setHidden(true);
}

void frmMcuqs::cmdAbort_Click()
{
    abortRequested = true;
    // The operator's power-off: the source's "abort" (once a calibration point is set up) and "outp 0" go out
    // back to back within one query's time of what is in progress, a poll of the wait's included; the window
    // shows the output open and the idle state once both have gone out.
    const QPointer<frmMcuqs> self(this);
    SendWindowsRelayOff(
        cmdDone->isEnabled() && !cmdDone->isHidden(),
        [self] {
            if (self) self->ShowAborted();
        },
        [self](const QString& text) {
            if (self) self->SetStatus(text);
        });
}

void frmMcuqs::ShowAborted()
{
    UpdateOutputIndicator(this);
    cmdDone->setEnabled(false);
    cmdDone->setHidden(true);
    cmdAbort->setHidden(true);
    // While Calibrate waits, its loop reads the coefficient and brings the idle state back itself.
    if (!mWaiting) {
        cmdCal->setEnabled(true);
        cmdOk->setEnabled(true);
    }
}

void frmMcuqs::cmdOK_Click()
{
    // The reset and its error read are one action: clicked inside another step's wait, it waits for it.
    if (mWaiting || !mStartGate->AdmitSteps()) return;
    gDialogResult = 1;
    cmdOk->setEnabled(false);
    try {
        if (SourceConnected()) {
            SendCommandNoCheck(0, CalResetCommand(false));
            {
                BusyPointer busy;
                SetStatus(QLatin1String(kMeasCalResetWait));
                StatusBar1->repaint();
                gOutputOn = 0;
                UpdateOutputIndicator(this);
                WaitSeconds(UsesNewSyntax() ? 5.0f : 15.0f);
            }
            const QString errors = GetSourceErrors();
            if (!errors.isEmpty()) MsgBox(errors, vbInformation, gAppTitle);
        }
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    gOutputOn = 0;
    cmdOk->setEnabled(true);
    accept();
}

void frmMcuqs::cmdHelp_Click()
{
    ShowHelp(164);
}

void frmMcuqs::reject()
{
    // Closing by the title bar leaves the source as it is; a running wait ends without another query.
    mClosing = true;
    QDialog::reject();
}

void ShowMcuqs(QWidget* owner)
{
    frmMcuqs w(owner);
    w.Form_Load();
    w.exec();
}
