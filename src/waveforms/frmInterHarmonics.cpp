#include "waveforms/frmInterHarmonics.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "io/queryanswer.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "link/startgate.h"
#include "core/host.h"
#include "core/scopedflag.h"
#include "platform/events/msgbox.h"
#include "waveforms/formplacement.h"
#include "platform/events/windowlifetime.h"
#include "platform/system/programfonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <exception>

using namespace wavewin;

namespace {

constexpr int kHelpTopic = 810;
constexpr int kQueryTimeout = 2;

QPointer<frmInterHarmonics> sInterHarmonicsWindow;

// Selects `selected` or its partner, whichever stands for `value` (an option group always shows one).
void SelectOption(const std::array<QRadioButton*, 2>& options, bool value)
{
    options[value ? 1 : 0]->setChecked(true);
}

} // namespace

frmInterHarmonics::frmInterHarmonics(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInterHarmonics"));
    setWindowTitle(QStringLiteral("Interharmonics Control"));
    // A fixed dialog: no minimise or maximise button, no task-bar entry of its own (a tool window).
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font(ProgramFontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(8.25);
    setFont(font);
    Build();
    mGate = new RunStartGate(this, [](const QString& text) { host().SetStatusText(1, text); });
    Form_Load();
    // The program's end waits for a read of the generator's state under way.
    mRunRegistration = RunRegistration(this, RunKind::Capture, [this] { return mReading; }, [] {});
}

void frmInterHarmonics::Build()
{
    fraState = Place(new QGroupBox(QStringLiteral("State:"), this), 120, 120, 1335, 1035);
    optState[1] = Place(new QRadioButton(QStringLiteral("On"), fraState), 240, 330, 960, 285);
    optState[0] = Place(new QRadioButton(QStringLiteral("Off"), fraState), 240, 660, 960, 285);
    optState[0]->setChecked(true);

    fraCoupling = Place(new QGroupBox(QStringLiteral("Amplitude Coupling:"), this), 1560, 120, 3135, 1035);
    optCoupled[0] = Place(new QRadioButton(QStringLiteral("% of Steady State Voltage"), fraCoupling), 240, 330, 2775, 285);
    optCoupled[1] = Place(new QRadioButton(QStringLiteral("% of Reference Voltage"), fraCoupling), 240, 660, 2775, 285);
    optCoupled[0]->setChecked(true);
    fraCoupling->setEnabled(false);

    fraSettings = Place(new QGroupBox(QStringLiteral("Interharmonic Settings:"), this), 120, 1260, 4575, 2250);
    fraSettings->setEnabled(false);
    static const char* const captions[] = {"F (Hz):", "Ampl (%):", "Ref Volt:"};
    static const char* const texts[] = {"100", "10", "100"};
    std::array<QSlider*, 3> sliders{};
    std::array<QLineEdit*, 3> boxes{};
    for (int i = 0; i < 3; ++i) {
        const int top = 330 + 630 * i;
        lblFreq[size_t(i)] = Place(new QLabel(QString::fromLatin1(captions[i]), fraSettings), 120, top + 15, 900, 285);
        sliders[size_t(i)] = Place(new QSlider(Qt::Horizontal, fraSettings), 1080, top, 2340, 315);
        sliders[size_t(i)]->setTickPosition(QSlider::TicksBelow);
        boxes[size_t(i)] = Place(new QLineEdit(QString::fromLatin1(texts[i]), fraSettings), 3540, top, 900, 315);
        boxes[size_t(i)]->setAlignment(Qt::AlignRight);
        boxes[size_t(i)]->installEventFilter(this);
        lblFMin[size_t(i)] = Place(new QLabel(fraSettings), 1080, top + 330, 1080, 225);
        lblFMax[size_t(i)] = Place(new QLabel(fraSettings), 2340, top + 330, 1080, 225);
        lblFMax[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont small = lblFMin[size_t(i)]->font();
        small.setPointSizeF(6.75);
        lblFMin[size_t(i)]->setFont(small);
        lblFMax[size_t(i)]->setFont(small);
    }
    hscFrequency = sliders[0];
    hscVoltage = sliders[1];
    hscReference = sliders[2];
    txtFreq = boxes[0];
    txtVoltage = boxes[1];
    txtReference = boxes[2];
    txtReference->setEnabled(false);
    hscReference->setEnabled(false);

    cmdOk = Place(new QPushButton(QStringLiteral("Cl&ose"), this), 4860, 180, 1215, 375);
    cmdHelp = Place(new QPushButton(QStringLiteral("&Help"), this), 4860, 660, 1215, 375);
    for (QPushButton* b : {cmdOk, cmdHelp}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setFixedSize(Px(6240), Px(3660));

    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(kHelpTopic); });
    // Option buttons: their handlers run on every selection, by the operator or by code; while the window
    // fills its controls (Updating) they send nothing.
    for (QRadioButton* b : optState)
        connect(b, &QRadioButton::toggled, this, [this](bool on) { if (on) optState_Click(); });
    for (QRadioButton* b : optCoupled)
        connect(b, &QRadioButton::toggled, this, [this](bool on) { if (on) optCoupled_Click(); });
    // Sliders: a moved value shows in the box beside it and, unless Updating, goes to the source.
    connect(hscFrequency, &QSlider::valueChanged, this, [this](int v) {
        txtFreq->setText(QString::number(v));
        if (!Updating) Send(IharFrequencyCommand(v));
    });
    connect(hscVoltage, &QSlider::valueChanged, this, [this](int v) {
        txtVoltage->setText(IharTenthsText(v));
        if (!Updating) Send(IharAmplitudeCommand(v));
    });
    connect(hscReference, &QSlider::valueChanged, this, [this](int v) {
        txtReference->setText(IharTenthsText(v));
        if (!Updating) Send(IharReferenceCommand(v));
    });
}

void frmInterHarmonics::Form_Load()
{
    try {
        MaxIharFreq = MaxIharFrequency(gOption[OptLf] == 1);
        struct SliderSetup { QSlider* slider; int min, max, tick, small, large; QString low, high; };
        const SliderSetup setups[] = {
            {hscFrequency, 1, MaxIharFreq, MaxIharFreq / 10, 10, 100, QStringLiteral("1 Hz"),
             QString::number(MaxIharFreq) + QStringLiteral(" Hz")},
            {hscVoltage, 0, kIharMaxAmplTenths, 20, 1, 10, QStringLiteral("0 %"), QStringLiteral("20 %")},
            {hscReference, 0, kIharMaxRefTenths, 250, 10, 100, QStringLiteral("0 V"), QStringLiteral("250 V")},
        };
        const std::array<QLineEdit*, 3> boxes{txtFreq, txtVoltage, txtReference};
        {
            ScopedFlag updating(Updating);
            for (size_t i = 0; i < 3; ++i) {
                const SliderSetup& s = setups[i];
                s.slider->setRange(s.min, s.max);
                s.slider->setValue(s.min);
                s.slider->setTickInterval(s.tick);
                s.slider->setSingleStep(s.small);
                s.slider->setPageStep(s.large);
                lblFMin[i]->setText(s.low);
                lblFMax[i]->setText(s.high);
                boxes[i]->setText(QString::number(s.min));
            }
        }
        ReadState();
        EnableInterharmonicControls();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmInterHarmonics::ReadState()
{
    ScopedFlag reading(mReading);
    if (SourceConnected()) ReadInterharmonicState(State, MaxIharFreq);
    else SetInterharmonicDefaults(State);
}

void frmInterHarmonics::ShowStateCaption()
{
    QPalette pal = optState[1]->palette();
    pal.setColor(QPalette::WindowText, State.on ? QColor(255, 0, 0) : QColor(0, 0, 0));
    optState[1]->setPalette(pal);
}

void frmInterHarmonics::EnableInterharmonicControls()
{
    ScopedFlag updating(Updating);
    SelectOption(optState, State.on);
    SelectOption(optCoupled, State.coupledToRef);
    ShowStateCaption();
    fraSettings->setEnabled(State.on);
    fraCoupling->setEnabled(State.on);
    txtReference->setEnabled(State.coupledToRef);
    hscReference->setEnabled(State.coupledToRef);
    hscFrequency->setValue(State.freq);
    txtFreq->setText(QString::number(State.freq));
    hscVoltage->setValue(State.amplTenths);
    txtVoltage->setText(IharTenthsText(State.amplTenths));
    hscReference->setValue(State.refTenths);
    txtReference->setText(IharTenthsText(State.refTenths));
}

void frmInterHarmonics::Send(const QString& command) { SendCommandNoCheck(0, command); }

void frmInterHarmonics::Beep()
{
    QApplication::beep();
    ++BeepCount;
}

void frmInterHarmonics::SetSlider(QSlider* slider, int value)
{
    ScopedFlag updating(Updating);
    slider->setValue(value);
}

// ---- Handlers ------------------------------------------------------------------------------------------------

bool frmInterHarmonics::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && !mReading) Form_Activate();
    return QDialog::event(e);
}

void frmInterHarmonics::Form_Activate()
{
    // Inside another step's wait its queries would be refused: the read waits for that step, whole.
    if (!SourceConnected() || mReading || !mGate->AdmitSteps()) return;
    try {
        ReadState();
        EnableInterharmonicControls();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmInterHarmonics::optState_Click()
{
    if (Updating || !mGate->AdmitSteps()) return;
    try {
        State.on = optState[1]->isChecked();
        Send(IharStateCommand(State.on));
        ShowStateCaption();
        fraSettings->setEnabled(State.on);
        fraCoupling->setEnabled(State.on);
        ReadState();
        EnableInterharmonicControls();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmInterHarmonics::optCoupled_Click()
{
    if (Updating || !mGate->AdmitSteps()) return;
    try {
        State.coupledToRef = optCoupled[1]->isChecked();
        Send(IharCouplingCommand(State.coupledToRef));
        txtReference->setEnabled(State.coupledToRef);
        hscReference->setEnabled(State.coupledToRef);
        if (!State.coupledToRef) return;
        SourceReading reference;
        {
            ScopedFlag reading(mReading);
            reference = AskSource(0, QStringLiteral("ihar:ref?"), kQueryTimeout).Reading();
        }
        // A reference the source did not give leaves the one shown, and panel 1 names it.
        if (reference.state() == SourceReading::State::NoReply) host().SetStatusText(1, IharRefNotReadNote(State.refTenths, reference));
        IharRefTenthsFromReply(reference, State.refTenths, true);
        ScopedFlag updating(Updating);
        hscReference->setValue(State.refTenths);
        txtReference->setText(IharTenthsText(State.refTenths));
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmInterHarmonics::ApplyEntry(const IharEntry& e, int& stored, QLineEdit* box, QSlider* slider)
{
    if (e.accepted) {
        stored = e.value;
    } else {
        Beep();
        Beep();
    }
    box->setText(e.shown);
    const bool updating = Updating;
    SetSlider(slider, e.value);
    if (!updating) Send(e.command);
}

void frmInterHarmonics::txtFreq_Check()
{
    ApplyEntry(CheckIharFrequencyEntry(txtFreq->text(), State.freq, MaxIharFreq), State.freq, txtFreq, hscFrequency);
}

void frmInterHarmonics::txtVoltage_Check()
{
    ApplyEntry(CheckIharAmplitudeEntry(txtVoltage->text(), State.amplTenths), State.amplTenths, txtVoltage, hscVoltage);
}

void frmInterHarmonics::txtReference_Check()
{
    ApplyEntry(CheckIharReferenceEntry(txtReference->text(), State.refTenths), State.refTenths, txtReference,
               hscReference);
}

bool frmInterHarmonics::eventFilter(QObject* watched, QEvent* e)
{
    auto check = [this, watched] {
        if (watched == txtFreq) txtFreq_Check();
        else if (watched == txtVoltage) txtVoltage_Check();
        else if (watched == txtReference) txtReference_Check();
    };
    if (e->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            check();
            // The frequency box swallows the key; the others pass it on.
            if (watched == txtFreq) return true;
        }
    } else if (e->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) check();
    }
    return QDialog::eventFilter(watched, e);
}

void frmInterHarmonics::cmdOk_Click()
{
    gDialogResult = 1;
    reject();
}

bool frmInterHarmonics::Form_QueryUnload()
{
    if (!State.on) return true;
    MsgBox(QStringLiteral("Interhamonics mode must be turned off") + QStringLiteral("\r\n")
               + QStringLiteral("before this screen can be closed."),
           vbInformation, gAppTitle);
    return false;
}

void frmInterHarmonics::reject()
{
    if (!Form_QueryUnload()) return;
    QDialog::reject();
}

void ShowInterHarmonics(QWidget* owner)
{
    if (!sInterHarmonicsWindow || WindowGoing(sInterHarmonicsWindow)) sInterHarmonicsWindow = new frmInterHarmonics(owner);
    sInterHarmonicsWindow->show();
    sInterHarmonicsWindow->raise();
    sInterHarmonicsWindow->activateWindow();
}
