#include "calibration/frmHighFreqCal.h"

#include "calibration/hfcal_logic.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "link/reading.h"
#include "shell/outputindicator.h"
#include "io/exchange.h"
#include "shell/programfiles.h"
#include "core/types.h"
#include "link/startgate.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/widgets/contrast.h"
#include "platform/events/msgbox.h"
#include "platform/events/waitcursor.h"
#include "shell/windowkinds.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
void SetBackColour(QPushButton* b, const QColor& c)
{
    // The caption keeps a readable colour on the face, also while the button is disabled.
    b->setStyleSheet(c.isValid() ? ColouredButtonStyle(c) : QString());
}

} // namespace

frmHighFreqCal::frmHighFreqCal(QWidget* owner) : QDialog(owner), factorFile(HFVoltCalFactorsPath())
{
    setObjectName(QStringLiteral("frmHighFreqCal"));
    setWindowTitle(QStringLiteral("Calibration - High Frequency Output - Vevazoze VU"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* top = new QHBoxLayout(this);

    fraPhase = new QGroupBox(QStringLiteral("Phas&e:"), this);
    {
        auto* v = new QVBoxLayout(fraPhase);
        for (int p = 1; p <= 3; ++p) {
            optPhs[size_t(p)] = new QRadioButton(QString(QLatin1Char(char('A' + p - 1))), fraPhase);
            optPhs[size_t(p)]->setObjectName(QStringLiteral("optPhs_%1").arg(p));
            NamePhaseButton(optPhs[size_t(p)]);
            v->addWidget(optPhs[size_t(p)]);
            connect(optPhs[size_t(p)], &QRadioButton::clicked, this, [this, p] { optPhs_Click(p); });
        }
        v->addStretch();
    }
    top->addWidget(fraPhase);

    fraCalCoeffients = new QGroupBox(QStringLiteral("Frequency Setting Cal Factors:"), this);
    {
        auto* g = new QGridLayout(fraCalCoeffients);
        for (int i = 0; i < 4; ++i) {
            optFreqRange[size_t(i)] = new QRadioButton(QStringLiteral("%1 Hz").arg(500 + 100 * i), fraCalCoeffients);
            optFreqRange[size_t(i)]->setObjectName(QStringLiteral("optFreqRange_%1").arg(i));
            txtFHVCoef[size_t(i)] = new QLineEdit(QStringLiteral("1.0"), fraCalCoeffients);
            txtFHVCoef[size_t(i)]->setObjectName(QStringLiteral("txtFHVCoef_%1").arg(i));
            txtFHVCoef[size_t(i)]->setAlignment(Qt::AlignRight);
            txtFHVCoef[size_t(i)]->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00000")) + 16);
            txtFHVCoef[size_t(i)]->installEventFilter(this);
            g->addWidget(optFreqRange[size_t(i)], i, 0);
            g->addWidget(txtFHVCoef[size_t(i)], i, 1);
            connect(optFreqRange[size_t(i)], &QRadioButton::clicked, this, [this, i] { optFreqRange_Click(i); });
        }
        optFreqRange[0]->setEnabled(false);
        txtFHVCoef[0]->setEnabled(false);
        cmdReset = new QPushButton(QStringLiteral("Reset"), fraCalCoeffients);
        g->addWidget(cmdReset, 4, 1);
    }
    top->addWidget(fraCalCoeffients);

    auto* right = new QVBoxLayout;
    fraAutoCal = new QGroupBox(QStringLiteral("Auto Calibrate:"), this);
    {
        auto* g = new QGridLayout(fraAutoCal);
        txtSetFreq = new QLineEdit(FormatDisplay(800.0, QStringLiteral("#0.0")), fraAutoCal);
        txtSetFreq->setObjectName(QStringLiteral("txtSetFreq"));
        txtSetVolt = new QLineEdit(FormatDisplay(115.0, QStringLiteral("#0.0")), fraAutoCal);
        txtSetVolt->setObjectName(QStringLiteral("txtSetVolt"));
        for (QLineEdit* e : {txtSetFreq, txtSetVolt}) {
            e->setAlignment(Qt::AlignRight);
            e->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000.00")) + 16);
        }
        // Nothing is measured before the first calibration step.
        lblMeasVolt = new QLabel(QString::fromLatin1(kReadingNotTaken), fraAutoCal);
        lblMeasVolt->setObjectName(QStringLiteral("lblMeasVolt"));
        lblMeasVolt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblMeasVolt->setFrameShape(QFrame::Panel);
        lblMeasVolt->setFrameShadow(QFrame::Sunken);
        cmdAutoCal = new QPushButton(QStringLiteral("Calibrate"), fraAutoCal);
        g->addWidget(new QLabel(QStringLiteral("Frequency:"), fraAutoCal), 0, 0);
        g->addWidget(txtSetFreq, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Voltage:"), fraAutoCal), 1, 0);
        g->addWidget(txtSetVolt, 1, 1);
        g->addWidget(lblMeasVolt, 2, 1);
        g->addWidget(cmdAutoCal, 3, 0, 1, 2);
    }
    right->addWidget(fraAutoCal);
    fraOutputRelay = new QGroupBox(QStringLiteral("Pwr Output:"), this);
    {
        auto* h = new QHBoxLayout(fraOutputRelay);
        cmdOutputOn = new QPushButton(QStringLiteral("On"), fraOutputRelay);
        cmdOutputOn->setToolTip(QStringLiteral("Close Output Relay "));
        cmdOutputOff = new QPushButton(QStringLiteral("Off"), fraOutputRelay);
        cmdOutputOff->setToolTip(QStringLiteral("Open Output Relay (aborts test in progress)"));
        cmdOutputOff->setEnabled(false);
        h->addWidget(cmdOutputOn);
        h->addWidget(cmdOutputOff);
    }
    right->addWidget(fraOutputRelay);
    auto* ind = new QHBoxLayout;
    CreateOutputIndicator(this, imgOutput, lblOutput);
    ind->addWidget(imgOutput);
    ind->addWidget(lblOutput);
    ind->addStretch();
    right->addLayout(ind);
    right->addStretch();
    top->addLayout(right);

    for (QPushButton* b : {cmdReset, cmdAutoCal, cmdOutputOn, cmdOutputOff}) b->setAutoDefault(false);
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
    connect(cmdAutoCal, &QPushButton::clicked, this, [this] { cmdAutoCal_Click(); });
    connect(cmdOutputOn, &QPushButton::clicked, this, [this] { cmdOutputOn_Click(); });
    connect(cmdOutputOff, &QPushButton::clicked, this, [this] { cmdOutputOff_Click(); });
    // The caption shows that a calibration waits for the exchange.
    mStartGate = new RunStartGate(this, [this, caption = windowTitle()](const QString& text) {
        setWindowTitle(text.isEmpty() ? caption : text);
    });
    // A run while it is open, as its kind says (shell/windowkinds.cpp).
    mRunRegistration = RegisterWindowRun(this, [this] { reject(); });
}

int frmHighFreqCal::SelectedPhase() const
{
    for (int p = 1; p <= 3; ++p)
        if (optPhs[size_t(p)]->isChecked()) return p;
    return 1;
}

void frmHighFreqCal::ShowPhaseFactors(int phase)
{
    for (int i = 0; i < 4; ++i)
        txtFHVCoef[size_t(i)]->setText(FormatHfFactor(gHFVoltCorr[size_t(i)][size_t(std::clamp(phase, 1, 3) - 1)]));
}

void frmHighFreqCal::ShowOutputRelayState()
{
    const bool on = gOutputOn == 1;
    SetBackColour(cmdOutputOn, on ? QColor(255, 0, 0) : QColor());
    cmdOutputOn->setEnabled(!on);
    SetBackColour(cmdOutputOff, on ? QColor() : QColor(0, 255, 0));
    cmdOutputOff->setEnabled(on);
    UpdateOutputIndicator(this);
}

void frmHighFreqCal::Form_Load()
{
    ReadHFVoltCalFactors(factorFile);
    const bool single = gPhaseMode == PhaseSingle;
    fraPhase->setEnabled(!single);
    optPhs[2]->setEnabled(!single);
    optPhs[3]->setEnabled(!single);
    optPhs[1]->setChecked(true);
    ShowPhaseFactors(1);
    freqStep = 3;
    optFreqRange[3]->setChecked(true);
    factorsChanged = false;
    ShowOutputRelayState();
}

void frmHighFreqCal::optPhs_Click(int phase) { ShowPhaseFactors(phase); }

void frmHighFreqCal::optFreqRange_Click(int index)
{
    txtSetFreq->setText(FormatDisplay(500.0 + 100.0 * index, QStringLiteral("#0.0")));
    freqStep = index;
}

void frmHighFreqCal::txtFHVCoef_Enter(int index)
{
    const int phase = SelectedPhase();
    float& factor = gHFVoltCorr[size_t(index)][size_t(phase - 1)];
    factor = TypedHfFactor(txtFHVCoef[size_t(index)]->text());
    txtFHVCoef[size_t(index)]->setText(FormatHfFactor(factor));
    factorsChanged = true;
}

bool frmHighFreqCal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (int i = 0; i < 4; ++i)
                if (watched == txtFHVCoef[size_t(i)]) {
                    txtFHVCoef_Enter(i);
                    return true;
                }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmHighFreqCal::cmdReset_Click()
{
    const int phase = SelectedPhase();
    for (int i = 0; i < 4; ++i) gHFVoltCorr[size_t(i)][size_t(phase - 1)] = 1.0f;
    ShowPhaseFactors(phase);
}

void frmHighFreqCal::cmdAutoCal_Click()
{
    if (!mStartGate->Admit()) return;
    cmdAutoCal->setEnabled(false);
    QString message;
    {
        WaitCursor hourglass;
        try {
            const int phase = SelectedPhase();
            const HfCalibration r =
                RunHfCalibration(phase, txtSetVolt->text(), txtSetFreq->text(), [this] { ShowOutputRelayState(); });
            if (r.measuredShown)
                lblMeasVolt->setText(r.measured ? FormatDisplay(*r.measured, QStringLiteral("#0.00"))
                                                : QString::fromLatin1(kReadingNotTaken));
            if (r.judgement.accepted) {
                gHFVoltCorr[size_t(freqStep)][size_t(phase - 1)] = r.judgement.factor;
                txtFHVCoef[size_t(freqStep)]->setText(FormatHfFactor(r.judgement.factor));
            } else {
                message = r.judgement.message;
            }
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
    }
    if (!message.isEmpty()) MsgBox(message, vbInformation, gAppTitle);
    else factorsChanged = true;
    cmdAutoCal->setEnabled(true);
}

void frmHighFreqCal::cmdOutputOn_Click()
{
    SendCommandNoCheck(0, QStringLiteral("outp 1"));
    gOutputOn = 1;
    ShowOutputRelayState();
}

void frmHighFreqCal::cmdOutputOff_Click()
{
    // The operator's power-off: within one query's time of what is in progress.
    const QPointer<frmHighFreqCal> self(this);
    SendOperatorsPowerOff(
        QStringLiteral("outp 0"),
        [self] {
            gOutputOn = 0;
            if (self) self->ShowOutputRelayState();
        },
        [](const QString& text) { MsgBoxNoWait(text, vbExclamation, gAppTitle); });
}

bool frmHighFreqCal::Form_QueryUnload()
{
    if (!factorsChanged) return true;
    if (MsgBox(HfSaveQuestion(), vbYesNo | vbQuestion, gAppTitle) != vbYes) return true;
    QString error;
    const QString path = factorFile;
    if (SaveHFVoltCalFactors(path, &error)) {
        factorsChanged = false;
        return true;
    }
    // Nothing is lost: the factors stay marked changed and the window stays open.
    MsgBox(QStringLiteral("The correction factors could not be saved to ") + path +
               (error.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\r\n") + error),
           vbCritical, gAppTitle);
    return false;
}

void frmHighFreqCal::closeEvent(QCloseEvent* event)
{
    if (Form_QueryUnload()) event->accept();
    else event->ignore();
}

void frmHighFreqCal::reject()
{
    if (Form_QueryUnload()) QDialog::reject();
}

void ShowHighFreqCal(QWidget* owner)
{
    frmHighFreqCal w(owner);
    w.Form_Load();
    w.exec();
}
