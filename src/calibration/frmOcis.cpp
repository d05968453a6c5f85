#include "calibration/frmOcis.h"
#include "io/queryanswer.h"
#include "link/runerrors.h"

#include "calibration/calaccess.h"
#include "calibration/calwidgets.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "io/lostlink.h"
#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "shell/stringtable.h"
#include "link/startgate.h"
#include "io/waits.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/widgets/wrappingstatusbar.h"
#include "shell/windowkinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {
constexpr int kOutpQueryTimeout = 2;
constexpr int kOcisCoefQueryTimeout = 3;
constexpr int kOpcQueryTimeout = 2;
constexpr float kAlcSettleSeconds = 5;
constexpr float kResetWaitSeconds = 3;

QLineEdit* Box(const QString& text, const QString& name)
{
    auto* box = new QLineEdit(text);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(70);
    return box;
}

void Information(const QString& text)
{
    MsgBox(text, vbInformation, gAppTitle);
}
} // namespace

frmOcis::frmOcis(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOcis"));
    setProperty("tag", QStringLiteral("1270"));
    setWindowTitle(QStringLiteral("Output Calibration"));

    fraPhase = ResFrame(1280, QStringLiteral("Phas&e:"), QStringLiteral("fraPhase"));
    for (int i = 0; i < 3; ++i) optPhs[size_t(i)] = ResOption(1281 + i, QStringLiteral("optPhs_%1").arg(i));
    optPhs[0]->setChecked(true);
    fraPhase->setEnabled(false);
    {
        auto* h = new QHBoxLayout(fraPhase);
        for (auto* o : optPhs) h->addWidget(o);
        h->addStretch();
    }

    fraRange = ResFrame(1284, QStringLiteral("&Voltage Range:"), QStringLiteral("fraRange"));
    optRange[0] = new QRadioButton(QStringLiteral("150 V"));
    optRange[1] = new QRadioButton(QStringLiteral("300 V"));
    optRange[0]->setObjectName(QStringLiteral("optRange_0"));
    optRange[1]->setObjectName(QStringLiteral("optRange_1"));
    optRange[0]->setChecked(true);
    {
        auto* v = new QVBoxLayout(fraRange);
        for (auto* o : optRange) {
            o->setMinimumWidth(o->fontMetrics().horizontalAdvance(QStringLiteral("0000.0 V")) + 30);
            v->addWidget(o);
        }
        v->addStretch();
    }

    fraParameter = ResFrame(1285, QStringLiteral("Pa&rameter:"), QStringLiteral("fraParameter"));
    for (int i = 0; i < 5; ++i) optParam[size_t(i)] = ResOption(1286 + i, QStringLiteral("optParam_%1").arg(i));
    optParam[0]->setChecked(true);
    optParam[1]->setEnabled(false);   // the 60 Hz full scale is not calibrated here
    {
        auto* v = new QVBoxLayout(fraParameter);
        for (auto* o : optParam) v->addWidget(o);
    }

    fraAdjust = ResFrame(1291, QStringLiteral("Adj&ustment:"), QStringLiteral("fraAdjust"));
    hscAdjust = new QScrollBar(Qt::Horizontal);
    hscAdjust->setObjectName(QStringLiteral("hscAdjust"));
    hscAdjust->setRange(-127, 128);
    hscAdjust->setPageStep(10);
    hscAdjust->setSingleStep(1);
    hscAdjust->setTracking(false);   // a drag changes the value once, when released
    hscAdjust->setMinimumWidth(220);
    txtAdjust = Box(QStringLiteral("0"), QStringLiteral("txtAdjust"));
    lblMin = new QLabel(QStringLiteral("-127"));
    lblMin->setObjectName(QStringLiteral("lblMin"));
    lblMax = new QLabel(QStringLiteral("128"));
    lblMax->setObjectName(QStringLiteral("lblMax"));
    lblMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (auto* l : {lblMin, lblMax}) l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-360.0")) + 4);
    {
        auto* g = new QGridLayout(fraAdjust);
        g->addWidget(hscAdjust, 0, 0, 1, 3);
        g->addWidget(lblMin, 1, 0);
        g->addWidget(txtAdjust, 1, 1);
        g->addWidget(lblMax, 1, 2);
    }

    fraSyncPhase = ResFrame(1292, QStringLiteral("&Phase calibration:"), QStringLiteral("fraSyncPhase"));
    chkSyncPhase = new QCheckBox(QStringLiteral("Engage"));
    chkSyncPhase->setObjectName(QStringLiteral("chkSyncPhase"));
    SetResTag(chkSyncPhase, 1293);
    lblSyncVolt = new QLabel(QStringLiteral("@ Voltage"));
    SetResTag(lblSyncVolt, 1294);
    lblSyncFreq = new QLabel(QStringLiteral("@ Freq"));
    SetResTag(lblSyncFreq, 1295);
    txtSyncVolt = Box(QStringLiteral("120"), QStringLiteral("txtSyncVolt"));
    txtSyncFreq = Box(QStringLiteral("50"), QStringLiteral("txtSyncFreq"));
    txtSyncVolt->setEnabled(false);
    txtSyncFreq->setEnabled(false);
    {
        auto* g = new QGridLayout(fraSyncPhase);
        g->addWidget(chkSyncPhase, 0, 0, 1, 2);
        g->addWidget(lblSyncVolt, 1, 0);
        g->addWidget(txtSyncVolt, 1, 1);
        g->addWidget(lblSyncFreq, 2, 0);
        g->addWidget(txtSyncFreq, 2, 1);
    }
    fraSyncPhase->setHidden(true);

    cmdCal = ResButton(1296, QStringLiteral("C&alibrate"), QStringLiteral("cmdCal"));
    cmdDone = ResButton(1297, QStringLiteral("&Done"), QStringLiteral("cmdDone"));
    cmdOk = ResButton(1298, QStringLiteral("Cl&ose"), QStringLiteral("cmdOk"));
    cmdHelp = ResButton(1299, QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
    cmdDone->setHidden(true);

    StatusBar1 = new WrappingStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QLatin1String(kOcisReady));
    mStartGate = new RunStartGate(this, [this](const QString& text) {
        SetStatus(text.isEmpty() ? QLatin1String(kOcisReady) : text);
    });
    // A run while it is open, as its kind says (shell/windowkinds.cpp).
    mRunRegistration = RegisterWindowRun(this, [this] { reject(); });

    auto* grid = new QGridLayout;
    grid->addWidget(fraPhase, 0, 0);
    grid->addWidget(fraRange, 1, 0);
    grid->addWidget(fraParameter, 0, 1, 2, 1);
    grid->addWidget(fraAdjust, 2, 0, 1, 2);
    grid->addWidget(fraSyncPhase, 0, 2, 2, 1);
    auto* buttons = new QVBoxLayout;
    for (auto* b : {cmdCal, cmdDone, cmdOk, cmdHelp}) buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 2);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(StatusBar1);
    StatusBar1->setMinimumWidth(StatusBar1->fontMetrics().horizontalAdvance(QStringLiteral("Adjust output read by external DMM to 240 Volt AC @ 400 Hz")) + 40);

    // The parameter options and Engage are the operator's; the scroll bar follows a drag (Scroll) and
    // sends at each change of its value (Change), also when the window sets it; Enter ends an entry.
    for (int i = 0; i < 5; ++i)
        connect(optParam[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optParam_Click(i);
        });
    connect(chkSyncPhase, &QCheckBox::toggled, this, [this] { chkSyncPhase_Click(); });
    connect(hscAdjust, &QScrollBar::sliderMoved, this, [this](int v) { hscAdjust_Scroll(v); });
    connect(hscAdjust, &QScrollBar::valueChanged, this, [this] { hscAdjust_Change(); });
    connect(txtAdjust, &QLineEdit::returnPressed, this, [this] { txtAdjust_Enter(); });
    connect(cmdCal, &QPushButton::clicked, this, [this] { cmdCal_Click(); });
    connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
}

void frmOcis::SetStatus(const QString& text)
{
    // The window is modal and keeps the main menu out of reach: the way back to a lost source closes it first.
    StatusBar1->showMessage(isModal() ? WayBackFromModalWindow(text) : text);
}

QString frmOcis::StatusText() const
{
    return StatusBar1->currentMessage();
}

void frmOcis::Beep()
{
    ++BeepCount;
    QApplication::beep();
}

bool frmOcis::Engaged() const
{
    return chkSyncPhase->isChecked();
}

void frmOcis::Form_Load()
{
    LoadFormResources(this);
    for (QRadioButton* o : optPhs) NamePhaseButton(o);   // by the letters the resources gave them
    if (gPhaseMode == PhaseThree) {
        fraPhase->setEnabled(true);
        if (IsSplitPhase(gModelIndex)) optPhs[1]->setEnabled(false);
    } else {
        optPhs[0]->setChecked(true);
        fraPhase->setEnabled(false);
    }
    optRange[0]->setText(OcisLoadRangeCaption(gVacLowMax));
    optRange[1]->setText(OcisLoadRangeCaption(gVacHighMax));
    fraSyncPhase->setHidden(false);
}

void frmOcis::optParam_Click(int index)
{
    const QList<QString> captions = OcisParamRangeCaptions(index);
    optRange[0]->setText(captions[0]);
    optRange[1]->setText(captions[1]);
}

void frmOcis::SetScrollQuietly(int value)
{
    const bool was = mSettingScroll;
    mSettingScroll = true;
    hscAdjust->setValue(value);
    mSettingScroll = was;
}

void frmOcis::chkSyncPhase_Click()
{
    const bool engage = Engaged();
    const OcisScrollRange r = OcisScrollRangeFor(engage);
    {
        // A new range only limits the value shown: nothing is sent for it.
        const bool was = mSettingScroll;
        mSettingScroll = true;
        hscAdjust->setRange(r.minimum, r.maximum);
        mSettingScroll = was;
    }
    txtAdjust->setText(OcisScrollText(hscAdjust->value(), engage));
    lblMin->setText(r.minText);
    lblMax->setText(r.maxText);
    fraRange->setEnabled(!engage);
    fraParameter->setEnabled(!engage);
    txtSyncVolt->setEnabled(engage);
    txtSyncFreq->setEnabled(engage);
}

void frmOcis::hscAdjust_Scroll(int value)
{
    txtAdjust->setText(OcisScrollText(value, Engaged()));
}

void frmOcis::hscAdjust_Change()
{
    const int value = hscAdjust->value();
    txtAdjust->setText(OcisScrollText(value, Engaged()));
    if (!Adjusting || mSettingScroll) return;
    SendCommandNoCheck(unitOffset, OcisAdjustCommand(Coefficient, OcisScrollArgument(value, Engaged())));
    WaitSeconds(0.1f);
}

void frmOcis::txtAdjust_Enter()
{
    // Only a running step takes an entry: after Done the last step's coefficient stays as committed.
    if (!mStepRunning) return;
    try {
        if (hscAdjust->isEnabled()) {
            const int value = OcisEntryToScroll(txtAdjust->text(), Engaged());
            txtAdjust->setText(OcisScrollText(value, Engaged()));
            hscAdjust->setValue(value);
            return;
        }
        const auto reading = OcisReadingArgument(txtAdjust->text());
        if (!reading) {
            Beep();
            SetStatus(QLatin1String(kOcisNotANumber));
            return;
        }
        if (!SourceConnected()) return;
        const QString unlockError = SendCommand(unitOffset, CalUnlockCommand(true), 0.25f);
        if (!unlockError.isEmpty()) {
            Information(unlockError);
            return;
        }
        const QString error = SendCommand(unitOffset, OcisAdjustCommand(Coefficient, *reading), 0.25f);
        if (!error.isEmpty()) Information(error);
    } catch (const std::exception& e) {
        Information(QString::fromLocal8Bit(e.what()));
    }
}

void frmOcis::cmdCal_Click()
{
    if (mStepRunning || !mStartGate->Admit()) return;
    cmdCal->setEnabled(false);
    cmdOk->setEnabled(false);
    cmdDone->setHidden(false);
    DoneFlag = false;
    Adjusting = false;
    mStepRunning = true;
    QString lostSource;   // the step's exchange lost the source: the step ends at once, nothing is saved
    try {
        const int number = OcisStepNumber(CheckedIndex(optRange), CheckedIndex(optParam), Engaged());
        const auto step = OcisStepFor(number, gVacLowMax, gVacHighMax, txtSyncVolt->text(), txtSyncFreq->text());
        if (step) {
            mStep = *step;
            Coefficient = step->coefficient;
            hscAdjust->setEnabled(!step->typedReading);
            SetStatus(step->status);
            if (SourceConnected()) lostSource = RunStepExchange();
        }
    } catch (const std::exception& e) {
        Information(QString::fromLocal8Bit(e.what()));
    }
    if (!lostSource.isEmpty()) {
        mStepRunning = false;
        SetStatus(lostSource);
        cmdCal->setEnabled(true);
        cmdOk->setEnabled(true);
        cmdDone->setHidden(true);
        return;
    }

    // The step runs until Done (or the window closes); adjustments are sent from the handlers meanwhile.
    mWaitingForDone = true;
    const bool done = WaitUntil([this] { return DoneFlag || mClosing; }, kOcisStepTimeoutSeconds * 1000.0);
    mWaitingForDone = false;
    Adjusting = false;
    mStepRunning = false;
    if (mClosing) return;   // closed by the title bar: no commit; the unload resets the source
    if (done) {
        SendCommandNoCheck(0, CalSaveCommand(true));
        SetStatus(QLatin1String(kOcisReady));
    } else {
        SetStatus(QLatin1String(kOcisStepTimedOut));
    }
    cmdCal->setEnabled(true);
    cmdOk->setEnabled(true);
    cmdDone->setHidden(true);
}

QString frmOcis::RunStepExchange()
{
    const bool alc = mStep.setup.toUpper().contains(QLatin1String("ALC"));
    const int phase = CheckedIndex(optPhs);
    const bool multi = bIsMultiController(gModelIndex);
    unitOffset = multi ? phase : 0;

    // The step's exchange is a run: what the queue holds before its first command is not its own, it sends,
    // asks and reads through its run object, and a reply the source leaves out ends it (one box says so,
    // and only the relay goes back, unchecked).
    RunOutcome run;
    const RunOutcome::Scope scope = run.Begin();
    // The box and the status name the way back as the window shows it (past the window while it is modal).
    const auto lostText = [this, &run] {
        const QString status = LostRunStatus(run.TheEnd());
        return isModal() ? WayBackFromModalWindow(status) : status;
    };
    const auto lost = [&run, &lostText] {
        if (!run.LinkLost()) return false;
        Information(lostText());
        return true;
    };
    if (run.DiscardEndsRun()) {
        lost();
        return lostText();
    }
    QString unlockError;
    if (!alc) {
        unlockError = run.Send(unitOffset, CalUnlockCommand(true)).text;
        if (lost()) return lostText();
        if (!unlockError.isEmpty()) Information(unlockError);
    }
    if (!multi) {
        run.SendNoCheck(0, OcisPhaseSelect(phase));
        WaitSeconds(0.1f);
    }
    const bool relayClosed = run.Ask(0, QStringLiteral("outp?"), kOutpQueryTimeout).Relay().Closed();
    if (lost()) return lostText();
    if (relayClosed) run.SendNoCheck(0, QStringLiteral("OUTP OFF"));
    const QString setupError = run.Send(unitOffset, mStep.setup).text;
    if (!run.LinkLost()) {
        // The range and output change settle: the source says when it has completed them.
        BusyPointer busy;
        for (int poll = 0; poll < kOcisSettlePolls && !mClosing; ++poll) {
            if (run.Ask(unitOffset, QStringLiteral("*OPC?"), kOpcQueryTimeout).Opc().Complete() || run.LinkLost()) break;
            WaitSeconds(1.0f);
        }
    }
    if (mClosing) return {};
    // A relay the operator opened from the main window meanwhile stays open.
    if (relayClosed && !run.TheEnd().outputOpened) run.SendNoCheck(0, QStringLiteral("OUTP ON"));
    if (lost()) return lostText();
    if (alc) WaitSeconds(kAlcSettleSeconds);
    if (!setupError.isEmpty()) Information(setupError);
    QString last = unlockError.isEmpty() ? setupError : unlockError;
    if (alc) {
        last = run.Send(unitOffset, CalUnlockCommand(true)).text;
        if (lost()) return lostText();
        if (!last.isEmpty()) Information(last);
    }
    if (!last.isEmpty() || mClosing) return {};

    const SourceReading reply = run.Ask(unitOffset, Coefficient + QLatin1Char('?'), kOcisCoefQueryTimeout).Reading();
    if (lost()) return lostText();
    if (mStep.typedReading) {
        const auto text = OcisReadBackText(reply);
        if (!text) {
            SetStatus(QLatin1String(kOcisReadFailed));
            return {};
        }
        txtAdjust->setText(*text);
    } else {
        const auto value = OcisReadBackToScroll(reply, Engaged());
        if (!value) {
            SetStatus(QLatin1String(kOcisReadFailed));
            return {};
        }
        hscAdjust->setValue(*value);
        txtAdjust->setText(OcisScrollText(*value, Engaged()));
    }
    Adjusting = true;
    return {};
}

void frmOcis::cmdDone_Click()
{
    DoneFlag = true;
}

void frmOcis::cmdOK_Click()
{
    gDialogResult = 1;
    Form_QueryUnload();
    accept();
}

void frmOcis::cmdHelp_Click()
{
    ShowHelp(148);
}

void frmOcis::Form_QueryUnload()
{
    if (mUnloaded) return;
    mUnloaded = true;
    mClosing = true;
    try {
        if (!SourceConnected()) return;
        for (int unit : OcisResetUnits(bIsMultiController(gModelIndex), IsSplitPhase(gModelIndex)))
            SendCommandNoCheck(unit, CalResetCommand(true));
        WaitSeconds(kResetWaitSeconds);
        const QString errors = GetSourceErrors();
        if (!errors.isEmpty()) Information(errors);
    } catch (const std::exception& e) {
        Information(QString::fromLocal8Bit(e.what()));
    }
}

void frmOcis::reject()
{
    // The resets wait and then read the error queue, which cannot happen inside a step's wait: close once
    // the step is over.
    if (ExchangeInUse()) {
        mClosing = true;
        QTimer::singleShot(10, this, [this] { reject(); });
        return;
    }
    Form_QueryUnload();
    QDialog::reject();
}

void ShowOcis(QWidget* owner)
{
    frmOcis w(owner);
    w.Form_Load();
    w.exec();
}
