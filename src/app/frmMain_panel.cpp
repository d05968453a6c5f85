// The front panel of the main window: its controls, where they stand, and which signal runs which handler.
#include "app/frmMain.h"

#include "app/frontpanel_logic.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "shell/runregistry.h"
#include "platform/accessiblenames.h"
#include "platform/inputhold.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>

using layout::Rect;
using layout::TwipsToPixels;

namespace {

template <class W> W* Make(QWidget* parent, const char* name, const QString& text = {})
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_base_of_v<QAbstractButton, W> || std::is_same_v<W, QLabel>)
        if (!text.isNull()) w->setText(text);
    return w;
}

// Top of the DC-offset row's strip in the phase frame (twips).
constexpr int kOffsetRowTop = 1800;
constexpr int kOffsetRowBottom = 2200;

QString Indexed(const char* name, int i) { return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i); }

QGroupBox* Frame(QWidget* parent, const char* name, const QString& caption)
{
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// A control inside a frame, placed by twips relative to the frame.
void At(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QSlider* Slider(QWidget* parent, const char* name, const QString& tip)
{
    auto* s = Make<QSlider>(parent, name);
    s->setOrientation(Qt::Horizontal);
    s->setTickPosition(QSlider::TicksBelow);
    s->setToolTip(tip);
    return s;
}

QLineEdit* Entry(QWidget* parent, const char* name, const QString& text)
{
    auto* e = Make<QLineEdit>(parent, name);
    e->setText(text);
    e->setToolTip(QStringLiteral("Press ENTER key to confirm"));
    e->setAlignment(Qt::AlignRight);
    return e;
}

QLabel* Value(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Binds a slider's notifications: `moving` while the operator drags the thumb, `complete` when a change
// by the operator is complete (thumb released, key, click on the groove). Positions set from code go
// through SetSliderValue and run neither.
void BindSlider(QSlider* s, std::function<void()> moving, std::function<void(bool released)> complete)
{
    QObject::connect(s, &QSlider::valueChanged, s, [s, moving, complete](int) {
        if (s->isSliderDown()) {
            if (moving) moving();
        } else if (complete) {
            complete(false);
        }
    });
    QObject::connect(s, &QSlider::sliderReleased, s, [complete] {
        if (complete) complete(true);
    });
}

} // namespace

void frmMain::Place(QWidget* w, const Rect& r, bool onPanel)
{
    const int top = onPanel ? r.top - layout::kToolbarHeight : r.top;
    w->setGeometry(TwipsToPixels(r.left), TwipsToPixels(top), TwipsToPixels(r.width), TwipsToPixels(r.height));
}

void frmMain::SetSliderValue(QSlider* s, int value)
{
    const QSignalBlocker block(s);
    s->setValue(value);
}

void frmMain::CreatePanel()
{
    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    QFont f = panel->font();
    f.setPointSizeF(8.25);
    panel->setFont(f);
    mGeom = layout::DesignGeometry();

    // Frequency.
    fraFreq = Frame(panel, "fraFreq", QStringLiteral("Frequency:"));
    txtFreq = Entry(fraFreq, "txtFreq", QStringLiteral("60.00"));
    At(txtFreq, 120, 300, 900, 330);
    auto* lblHz = new QLabel(QStringLiteral("Hz"), fraFreq);
    At(lblHz, 1060, 330, 300, 270);
    hscFreq = Slider(fraFreq, "hscFreq", QStringLiteral("Frequency adjustment"));
    At(hscFreq, 1400, 260, 2800, 360);
    lblFmin = Make<QLabel>(fraFreq, "lblFmin", QStringLiteral("16"));
    At(lblFmin, 1400, 640, 900, 240);
    lblFMax = Make<QLabel>(fraFreq, "lblFMax", QStringLiteral("819"));
    lblFMax->setAlignment(Qt::AlignRight);
    At(lblFMax, 3300, 640, 900, 240);

    // Output mode.
    fraMode = Frame(panel, "fraMode", QStringLiteral("Outp&ut Mode:"));
    const QString modes[3] = {QStringLiteral("AC"), QStringLiteral("DC"), QStringLiteral("AC + DC")};
    const int modeAt[3][2] = {{120, 260}, {780, 260}, {120, 600}};
    for (int i = 0; i < 3; ++i) {
        optMode[i] = new QRadioButton(modes[i], fraMode);
        optMode[i]->setObjectName(Indexed("optMode", i));
        At(optMode[i], modeAt[i][0], modeAt[i][1], i == 2 ? 1400 : 640, 300);
    }

    // Output impedance.
    fraImpedance = Frame(panel, "fraImpedance", QStringLiteral("Output Impedance:"));
    {
        QFont small = fraImpedance->font();
        small.setPointSizeF(7.5);
        fraImpedance->setFont(small);
    }
    chkImpedance = Make<QCheckBox>(fraImpedance, "chkImpedance", QStringLiteral("Enabled"));
    At(chkImpedance, 80, 240, 1000, 300);
    lblResistive = Make<QLabel>(fraImpedance, "lblResistive", QStringLiteral("Resistive ="));
    At(lblResistive, 1140, 270, 930, 270);
    txtResistive = Entry(fraImpedance, "txtResistive", QStringLiteral("0.017"));
    txtResistive->setToolTip(QStringLiteral("Programmable output resistance"));
    At(txtResistive, 2070, 240, 600, 330);
    lblOhms = Make<QLabel>(fraImpedance, "lblOhms", QStringLiteral("Ohm"));
    At(lblOhms, 2990, 270, 500, 270);
    lblInductive = Make<QLabel>(fraImpedance, "lblInductive", QStringLiteral("Inductive ="));
    At(lblInductive, 3600, 270, 930, 270);
    txtInductive = Entry(fraImpedance, "txtInductive", QStringLiteral("0.230"));
    txtInductive->setToolTip(QStringLiteral("Programmable output Inductance"));
    At(txtInductive, 4530, 240, 600, 330);
    lblHenry = Make<QLabel>(fraImpedance, "lblHenry", QStringLiteral("mH"));
    At(lblHenry, 5450, 270, 400, 270);
    for (int i = 0; i < 2; ++i) {
        spnResistive[i] = Make<QToolButton>(fraImpedance, i == 0 ? "spnResistive_0" : "spnResistive_1");
        spnResistive[i]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
        At(spnResistive[i], 2675, 240 + i * 165, 255, 165);
        spnInductive[i] = Make<QToolButton>(fraImpedance, i == 0 ? "spnInductive_0" : "spnInductive_1");
        spnInductive[i]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
        At(spnInductive[i], 5135, 240 + i * 165, 255, 165);
    }

    // Phase control: a header row of phase boxes, then one row per quantity (caption, entry box, slider,
    // the three phases' values).
    fraOutput = Frame(panel, "fraOutput", QStringLiteral("Phase Control:"));
    // The DC-offset row stands on a strip of its own, shown only while the frame is tall enough to hold
    // it whole (AC+DC): a shorter frame hides the whole row, never a sliver of it.
    rowOffset = Make<QWidget>(fraOutput, "rowOffset");
    At(rowOffset, 0, kOffsetRowTop, 7215, 2200 - kOffsetRowTop);
    const int phaseLeft[3] = {4000, 5060, 6120};   // each column: select button, then the value
    const QString phaseNames[3] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QString angleInit[3] = {QStringLiteral("0.0"), QStringLiteral("240.0"), QStringLiteral("120.0")};
    for (int i = 0; i < 3; ++i) {
        chkPh[i] = new QCheckBox(phaseNames[i], fraOutput);
        chkPh[i]->setObjectName(Indexed("chkPh", i));
        NamePhaseButton(chkPh[i]);
        At(chkPh[i], phaseLeft[i] + 400, 220, 520, 270);
        lblAmp[i] = Value(fraOutput, Indexed("lblAmp", i), QStringLiteral("0.0"));
        At(lblAmp[i], phaseLeft[i] + 240, 550, 780, 300);
        lblCur[i] = Value(fraOutput, Indexed("lblCur", i), QStringLiteral("0.0"));
        At(lblCur[i], phaseLeft[i] + 240, 975, 780, 300);
        optPhaseSelect[i] = new QRadioButton(fraOutput);
        optPhaseSelect[i]->setObjectName(Indexed("optPhaseSelect", i));
        optPhaseSelect[i]->setToolTip(QStringLiteral("Select phase %1 for phase angle programming").arg(phaseNames[i]));
        At(optPhaseSelect[i], phaseLeft[i], 1410, 220, 270);
        lblPhs[i] = Value(fraOutput, Indexed("lblPhs", i), angleInit[i]);
        At(lblPhs[i], phaseLeft[i] + 240, 1395, 780, 300);
        lblOffset[i] = Value(rowOffset, Indexed("lblOffset", i), QStringLiteral("0.0"));
        At(lblOffset[i], phaseLeft[i] + 240, 1845 - kOffsetRowTop, 780, 300);
    }
    chkPh[0]->setChecked(true);
    optPhaseSelect[0]->setChecked(true);
    shpPhaseBox = Make<QFrame>(fraOutput, "shpPhaseBox");
    shpPhaseBox->setFrameShape(QFrame::Box);
    shpPhaseBox->setFrameShadow(QFrame::Plain);
    At(shpPhaseBox, 60, 1320, 7095, 450);
    shpPhaseBox->lower();
    shpPhaseBox->setProperty("windowCheckMayCover", true);   // the box drawn around the phase row
    lblVolt = Make<QLabel>(fraOutput, "lblVolt", QStringLiteral("Amplitude (&V)"));
    lblCLim = Make<QLabel>(fraOutput, "lblCLim", QStringLiteral("&Current Limit (A)"));
    lblPhase = Make<QLabel>(fraOutput, "lblPhase", QStringLiteral("&Phase (\u00B0)"));
    lblDCOffset = Make<QLabel>(rowOffset, "lblDCOffset", QStringLiteral("&DC offset (V)"));
    txtAmpc = Entry(fraOutput, "txtAmpc", QStringLiteral("0.0"));
    txtCurc = Entry(fraOutput, "txtCurc", QStringLiteral("0.00"));
    txtPhsc = Entry(fraOutput, "txtPhsc", QStringLiteral("0.0"));
    txtOffset = Entry(rowOffset, "txtOffset", QStringLiteral("0.0"));
    hscAmp = Slider(fraOutput, "hscAmp", QStringLiteral("Voltage adjustment"));
    hscCur = Slider(fraOutput, "hscCur", QStringLiteral("Current limit adjustment"));
    hscPhase = Slider(fraOutput, "hscPhase", QStringLiteral("Phase angle adjustment"));
    hscOffset = Slider(rowOffset, "hscOffset", QStringLiteral("DC Offset adjustment"));
    lblVolt->setBuddy(txtAmpc);
    lblCLim->setBuddy(txtCurc);
    lblPhase->setBuddy(txtPhsc);
    lblDCOffset->setBuddy(txtOffset);
    const int rowTop[4] = {550, 975, 1395, 1845};
    QLabel* captions[4] = {lblVolt, lblCLim, lblPhase, lblDCOffset};
    QLineEdit* boxes[4] = {txtAmpc, txtCurc, txtPhsc, txtOffset};
    QSlider* sliders[4] = {hscAmp, hscCur, hscPhase, hscOffset};
    for (int r = 0; r < 4; ++r) {
        const int top = r == 3 ? rowTop[r] - kOffsetRowTop : rowTop[r];   // the offset row: on its strip
        At(captions[r], 120, top + 30, 1500, 270);
        At(boxes[r], 1680, top - 15, 680, 330);
        At(sliders[r], 2400, top - 30, 1560, 360);
    }
    // The current-limit slider's layout range; UpdateMainWindow gives it the model's maximum.
    hscCur->setRange(0, 3000);
    hscCur->setSingleStep(1);
    hscCur->setPageStep(10);
    hscCur->setTickInterval(500);
    hscPhase->setSingleStep(10);
    hscPhase->setPageStep(100);

    // Waveforms.
    fraWave = Frame(panel, "fraWave", QStringLiteral("Wav&eforms:"));
    for (int i = 0; i < 3; ++i) {
        lblWave[i] = new QLabel(phaseNames[i] + QLatin1Char(':'), fraWave);
        lblWave[i]->setObjectName(Indexed("lblWave", i));
        At(lblWave[i], 120 + i * 2380, 330, 300, 270);
        cmbWave[i] = new QComboBox(fraWave);
        cmbWave[i]->setObjectName(Indexed("cmbWave", i));
        At(cmbWave[i], 420 + i * 2380, 280, 1575, 330);
    }

    RefreshScreen = Make<QPushButton>(panel, "RefreshScreen", QStringLiteral("Upload Settings"));
    cmdClearSystFault = Make<QPushButton>(panel, "cmdClearSystFault", QStringLiteral("Validate System\nConfiguration"));

    // Right column.
    fraRelay = Frame(panel, "fraRelay", QStringLiteral("Ou&tput Relay:"));
    optRelay[0] = Make<QRadioButton>(fraRelay, "optRelay_0", QStringLiteral("Open"));
    At(optRelay[0], 100, 260, 750, 300);
    optRelay[1] = Make<QRadioButton>(fraRelay, "optRelay_1", QStringLiteral("Closed"));
    At(optRelay[1], 880, 260, 1000, 300);
    chkFront = Make<QCheckBox>(fraRelay, "chkFront", QStringLiteral("Front Panel Loc&k"));
    At(chkFront, 1920, 260, 1800, 300);
    optRelay[0]->setChecked(true);

    fraRange = Frame(panel, "fraRange", QStringLiteral("Voltage &Range:"));
    const QString ranges[3] = {QStringLiteral("150 V"), QStringLiteral("300 V"), QStringLiteral("400 V")};
    for (int i = 0; i < 3; ++i) {
        optRange[i] = new QRadioButton(ranges[i], fraRange);
        optRange[i]->setObjectName(Indexed("optRange", i));
        At(optRange[i], 120 + i * 1100, 260, 1000, 300);
    }

    fraPhase = Frame(panel, "fraPhase", QStringLiteral("Phase Mo&de:"));
    optPhase[0] = Make<QRadioButton>(fraPhase, "optPhase_0", QStringLiteral("1Phs"));
    At(optPhase[0], 120, 270, 900, 300);
    optPhase[1] = Make<QRadioButton>(fraPhase, "optPhase_1", QStringLiteral("3Phs"));
    At(optPhase[1], 1150, 270, 900, 300);
    // The ALC boxes stand in the phase-mode frame, right of its buttons.
    chkALC = Make<QCheckBox>(fraPhase, "chkALC", QStringLiteral("ALC"));
    chkALCTrip = Make<QCheckBox>(fraPhase, "chkALCTrip", QStringLiteral("Trip"));

    fraProt = Frame(panel, "fraProt", QStringLiteral("Over&load Mode/Dly:"));
    optProt[0] = Make<QRadioButton>(fraProt, "optProt_0", QStringLiteral("CC"));
    At(optProt[0], 120, 300, 700, 300);
    optProt[1] = Make<QRadioButton>(fraProt, "optProt_1", QStringLiteral("CV"));
    At(optProt[1], 850, 300, 700, 300);
    txtCLDelay = Entry(fraProt, "txtCLDelay", QStringLiteral("0"));
    At(txtCLDelay, 1900, 280, 800, 330);
    for (int i = 0; i < 2; ++i) {
        spnCLDelay[i] = Make<QToolButton>(fraProt, i == 0 ? "spnCLDelay_0" : "spnCLDelay_1");
        spnCLDelay[i]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
        At(spnCLDelay[i], 2710, 280 + i * 165, 255, 165);
    }
    auto* lblSec = new QLabel(QStringLiteral("s"), fraProt);
    At(lblSec, 3030, 310, 200, 270);

    fraSense = Frame(panel, "fraSense", QStringLiteral("Se&nse Lines:"));
    optSense[0] = Make<QRadioButton>(fraSense, "optSense_0", QStringLiteral("Intern."));
    At(optSense[0], 120, 260, 1200, 300);
    optSense[1] = Make<QRadioButton>(fraSense, "optSense_1", QStringLiteral("Extern."));
    At(optSense[1], 1400, 260, 1200, 300);

    fraClip = Frame(panel, "fraClip", QStringLiteral("Cl&ipped Sine:"));
    auto* lblTHD = Make<QLabel>(fraClip, "lblTHD", QStringLiteral("THD:"));
    At(lblTHD, 120, 330, 540, 270);
    for (int i = 0; i < 3; ++i) {
        cmbClip[i] = new QComboBox(fraClip);
        cmbClip[i]->setObjectName(Indexed("cmbClip", i));
        At(cmbClip[i], 680 + i * 1020, 300, 960, 330);
    }

    fraZnet = Frame(panel, "fraZnet", QStringLiteral("Znet Option:"));
    optZnet[0] = Make<QRadioButton>(fraZnet, "optZnet_0", QStringLiteral("Bypass"));
    At(optZnet[0], 120, 260, 1000, 300);
    optZnet[1] = Make<QRadioButton>(fraZnet, "optZnet_1", QStringLiteral("Flicker"));
    At(optZnet[1], 1250, 260, 1000, 300);
    // The flicker reference impedance belongs to the output impedance.
    cmdFlickZ = Make<QPushButton>(fraImpedance, "cmdFlickZ", QStringLiteral("Flicker"));
    cmdFlickZ->setToolTip(QStringLiteral("Set output impedance to IEC725 Flicker reference impedance value"));
    At(cmdFlickZ, 6000, 215, 900, 330);

    fraVoltRef = Frame(panel, "fraVoltRef", QStringLiteral("Input Voltage Ref."));
    chkVoltRef[0] = Make<QRadioButton>(fraVoltRef, "chkVoltRef_0", QStringLiteral("Intern."));
    At(chkVoltRef[0], 120, 260, 1100, 300);
    chkVoltRef[1] = Make<QRadioButton>(fraVoltRef, "chkVoltRef_1", QStringLiteral("Extern."));
    At(chkVoltRef[1], 1300, 260, 1100, 300);

    cmdSave = Make<QPushButton>(panel, "cmdSave", QStringLiteral("Save"));
    cmdRecall = Make<QPushButton>(panel, "cmdRecall", QStringLiteral("Reca&ll"));
    cmbNvm = Make<QComboBox>(panel, "cmbNvm");
    cmbNvm->setToolTip(QStringLiteral("Setup register for Save and Recall"));
    imgTrelvane = Make<QLabel>(panel, "imgTrelvane");
    imgTrelvane->setAlignment(Qt::AlignRight | Qt::AlignTop);
    imgTrelvane->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; color: #1d3f73;"));
    imgTrelvane->setText(gManufacturer);
    imgTrelvane->lower();
    imgTrelvane->setProperty("windowCheckMayCover", true);   // the logo behind the register buttons

    // Frames hidden until the model has them.
    fraImpedance->setHidden(true);
    fraClip->setHidden(true);
    fraZnet->setHidden(true);
    fraVoltRef->setHidden(true);

    if (lblDemoMode) lblDemoMode->setParent(panel);
    setCentralWidget(panel);
    panel->installEventFilter(this);
    // The panel's least size holds every frame; the window adds its bars around it.
    panel->setMinimumSize(TwipsToPixels(mGeom.windowWidth), TwipsToPixels(mGeom.toolbar2Top - layout::kToolbarHeight));
    SetControlLocations();
    ConnectPanel();
}

void frmMain::SetControlLocations()
{
    // Silent: the layout never fails to its caller.
    mGeom.fraImpedance.visible = !fraImpedance->isHidden();
    mGeom.fraClip.visible = !fraClip->isHidden();
    mGeom.fraZnet.visible = !fraZnet->isHidden();
    mGeom.fraVoltRef.visible = !fraVoltRef->isHidden();
    mGeom.windowWidth = std::max(layout::PixelsToTwips(panel->width()), layout::DesignGeometry().windowWidth);
    mGeom.toolbar2Top = layout::kToolbarHeight + std::max(layout::PixelsToTwips(panel->height()), 7170);
    mGeom = layout::SetControlLocations(mGeom);
    const std::pair<QWidget*, const Rect*> placed[] = {
        {fraFreq, &mGeom.fraFreq}, {fraMode, &mGeom.fraMode}, {fraImpedance, &mGeom.fraImpedance},
        {fraOutput, &mGeom.fraOutput}, {fraWave, &mGeom.fraWave}, {RefreshScreen, &mGeom.RefreshScreen},
        {cmdClearSystFault, &mGeom.cmdClearSystFault}, {fraRelay, &mGeom.fraRelay}, {fraRange, &mGeom.fraRange},
        {fraPhase, &mGeom.fraPhase},
        {fraProt, &mGeom.fraProt}, {fraSense, &mGeom.fraSense}, {fraClip, &mGeom.fraClip},
        {fraZnet, &mGeom.fraZnet}, {fraVoltRef, &mGeom.fraVoltRef}, {cmdSave, &mGeom.cmdSave},
        {cmdRecall, &mGeom.cmdRecall}, {cmbNvm, &mGeom.cmbNvm}, {imgTrelvane, &mGeom.imgLogo},
        {lblDemoMode, &mGeom.lblDemoMode}};
    for (const auto& [w, r] : placed)
        if (w) Place(w, *r, true);
    // The ALC boxes by their place on the panel, inside the phase-mode frame.
    for (const auto& [w, r] : {std::pair<QWidget*, const Rect*>{chkALC, &mGeom.chkALC}, {chkALCTrip, &mGeom.chkALCTrip}}) {
        Rect inFrame = *r;
        inFrame.left -= mGeom.fraPhase.left;
        inFrame.top -= mGeom.fraPhase.top;
        Place(w, inFrame, false);
    }
    rowOffset->setVisible(mGeom.fraOutput.height >= kOffsetRowBottom + 30);
    cmdSave->raise();
    cmdRecall->raise();
    cmbNvm->raise();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel && event->type() == QEvent::Resize) {
        SetControlLocations();
        return false;
    }
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        if (box == txtCLDelay) gRetryOnce = true;   // every key of the delay box arms the retry
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        int ascii = 13;
        if (box == txtAmpc) txtAmpc_KeyPress(ascii);
        else if (box == txtCurc) txtCurc_KeyPress(ascii);
        else if (box == txtFreq) txtFreq_KeyPress(ascii);
        else if (box == txtPhsc) txtPhsc_KeyPress(ascii);
        else if (box == txtOffset) txtOffset_KeyPress(ascii);
        else if (box == txtCLDelay) txtCLDelay_KeyPress(ascii);
        else if (box == txtResistive) txtResistive_KeyPress(ascii);
        else if (box == txtInductive) txtInductive_KeyPress(ascii);
        else return false;
        box->setModified(false);   // entered: leaving the box has nothing more to send
        return ascii == 0;   // the key was consumed
    }
    if (event->type() == QEvent::FocusOut && (box == txtAmpc || box == txtCurc)) {
        // Leaving the amplitude or current-limit box for another control acts as Enter; the other boxes
        // ignore it.
        const QWidget* next = QApplication::focusWidget();
        const bool stays = next && next != box && next->window() == this;
        if (!fp::LeavingBoxActsAsEnter(static_cast<QFocusEvent*>(event)->reason(), stays, box->isModified(),
                                       mClosing || !isVisible()))
            return false;
        box->setModified(false);
        if (box == txtAmpc) txtAmpc_LostFocus();
        else txtCurc_LostFocus();
    }
    return false;
}

// ---- Actions at once, or refused whole ---------------------------------------------------------------------

namespace {
// A control's caption as the operator reads it (its mnemonic's "&" aside).
QString CaptionOf(const QString& text)
{
    QString plain = text;
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return plain.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}
// Runs `set` with the control's signals blocked: it shows a value, and runs no handler.
void Quietly(QObject* control, const std::function<void()>& set)
{
    const QSignalBlocker block(control);
    set();
}
} // namespace

namespace {
// The box of the last refusal while it stands: a new refusal replaces it, so that the operator reads one.
QPointer<QMessageBox>& RefusalBox()
{
    static QPointer<QMessageBox> box;
    return box;
}

// Shows `text` in a box that waits for nothing, in place of the last refusal's box when that still stands.
void ShowRefusalBox(const QString& text)
{
    if (QMessageBox* old = RefusalBox().data()) {
        RefusalBox().clear();
        old->close();   // it deletes itself
    }
    const QWidgetList before = QApplication::topLevelWidgets();
    MsgBoxNoWait(text, vbInformation, gAppTitle);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && !before.contains(w)) RefusalBox() = box;
}
} // namespace

bool frmMain::PanelRefused(const QString& what, const std::function<void()>& showSource, bool setting)
{
    if (!mEventsEnabled) return false;
    const bool inUse = ExchangeInUse();
    // Under another window's run the source is the run's: the action is refused whole, naming the run,
    // rather than each of its commands on its way.
    if (!inUse && SourceOwnedElsewhere().isEmpty()) return false;
    if (showSource) showSource();
    const fp::PanelRefusalText text =
        fp::PanelRefusal(what, setting, RunRegistry::SourceOwnedBy(this), inUse, inUse ? ExchangeWaitingQuery() : QString());
    SetStatusText(1, text.brief);
    ShowRefusalBox(text.whole);
    return true;
}

bool frmMain::ButtonRefused(QAbstractButton* chosen, QAbstractButton* shown)
{
    return PanelRefused(QStringLiteral("\"%1\"").arg(CaptionOf(chosen->text())), [chosen, shown] {
        if (shown && shown != chosen) Quietly(shown, [shown] { shown->setChecked(true); });
    });
}

bool frmMain::BoxRefused(QAbstractButton* box)
{
    const bool ticked = box->isChecked();
    return PanelRefused(
        QStringLiteral("%1 \"%2\"").arg(ticked ? QStringLiteral("ticking") : QStringLiteral("unticking"), CaptionOf(box->text())),
        [box, ticked] { Quietly(box, [box, ticked] { box->setChecked(!ticked); }); });
}

bool frmMain::EntryRefused(QLineEdit* box, const QString& caption, const QString& shown)
{
    return PanelRefused(
        QStringLiteral("%1 %2").arg(caption, box->text().trimmed()),
        [box, shown] {
            if (shown.isEmpty()) return;
            box->setText(shown);
            box->setModified(false);   // leaving the box has nothing to send
        },
        true);
}

bool frmMain::SliderRefused(QSlider* slider, const QString& caption, int position)
{
    return PanelRefused(caption, [slider, position] { SetSliderValue(slider, position); }, true);
}

bool frmMain::ListRefused(QComboBox* list, const QString& caption, int phase, int stored)
{
    return PanelRefused(
        QStringLiteral("%1 \"%2\" of phase %3").arg(caption, list->currentText(), QChar(QLatin1Char(char('A' + phase)))),
        [list, stored] {
            Quietly(list, [list, stored] { list->setCurrentIndex(stored >= 0 && stored < list->count() ? stored : -1); });
        },
        true);
}

void frmMain::ConnectPanel()
{
    // Text boxes act on Enter and on leaving the box (user only): the event filter.
    for (QLineEdit* e : {txtAmpc, txtCurc, txtFreq, txtPhsc, txtOffset, txtCLDelay, txtResistive, txtInductive})
        e->installEventFilter(this);

    // Sliders (user only; positions set from code run nothing):
    // amplitude sends while the thumb moves and on each key step;
    BindSlider(hscAmp, [this] { hscAmp_Scroll(); }, [this](bool released) {
        if (!released) hscAmp_Scroll();
    });
    // frequency shows while moving and sends when the change is complete;
    BindSlider(hscFreq, [this] { hscFreq_Scroll(); }, [this](bool) { hscFreq_MouseUp(); });
    // current limit shows while moving and sends when complete;
    BindSlider(hscCur, [this] { hscCur_Scroll(); }, [this](bool) { hscCur_Change(); });
    // phase angle sends when complete;
    BindSlider(hscPhase, nullptr, [this](bool) { hscPhase_Change(); });
    // DC offset only shows its value in the box.
    BindSlider(hscOffset, [this] { hscOffset_Change(); }, [this](bool) { hscOffset_Change(); });

    // Option buttons: on-change (selecting from code runs the handler, as a click does).
    for (int i = 0; i < 2; ++i)
        connect(optProt[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optProt_Click(i);
        });
    // The relay: user only (clicked). A selection made by code runs its handler where the code wants it
    // (SelectRelayButton), and one that shows the source's state runs none. A click on "Open" is the operator's
    // power-off, also on the selected "Open"; while input is held it is taken at once (platform/inputhold).
    // A click on "Closed" acts when it changes the selection.
    connect(optRelay[0], &QRadioButton::clicked, this, [this] { RelayOpenClicked(); });
    TakeClickAtOnce(optRelay[0], [self = QPointer<frmMain>(this)] {
        if (self) self->RelayOpenClicked();
    });
    connect(optRelay[1], &QRadioButton::pressed, this, [this] { mClosedWasSelected = optRelay[1]->isChecked(); });
    connect(optRelay[1], &QRadioButton::clicked, this, [this] {
        if (!std::exchange(mClosedWasSelected, false)) optRelay_Click(1);
        else EndWaitingPowerCuts(QString::fromLatin1(kClosedEndsTheOpen));   // the relay stays as it is
    });
    for (int i = 0; i < 2; ++i)
        connect(optPhase[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optPhase_Click(i);
        });
    for (int i = 0; i < 3; ++i) {
        connect(optMode[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optMode_Click(i);
        });
        connect(optRange[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optRange_Click(i);
        });
        connect(optPhaseSelect[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optPhaseSelect_Click(i);
        });
        // Check boxes and lists: on-change (a tick or selection set from code runs the handler too).
        connect(chkPh[i], &QCheckBox::toggled, this, [this, i](bool) { chkPh_Click(i); });
        connect(cmbWave[i], &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (index >= 0) cmbWave_Click(i);
        });
        connect(cmbClip[i], &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (index >= 0) cmbClip_Click(i);
        });
    }
    for (int i = 0; i < 2; ++i) {
        connect(optZnet[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optZnet_Click(i);
        });
        connect(optSense[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optSense_Click(i);
        });
        connect(chkVoltRef[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) chkVoltRef_Click(i);
        });
    }
    connect(chkImpedance, &QCheckBox::toggled, this, [this](bool) { chkImpedance_Click(); });
    connect(chkALC, &QCheckBox::toggled, this, [this](bool) { chkALC_Click(); });
    connect(chkALCTrip, &QCheckBox::toggled, this, [this](bool) { chkALCTrip_Click(); });
    connect(chkFront, &QCheckBox::toggled, this, [this](bool) { chkFront_Click(); });
    // Buttons: user only.
    connect(RefreshScreen, &QPushButton::clicked, this, [this] { RefreshScreen_Click(); });
    connect(cmdFlickZ, &QPushButton::clicked, this, [this] { cmdFlickZ_Click(); });
    connect(cmdClearSystFault, &QPushButton::clicked, this, [this] { cmdClearSystFault_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdRecall, &QPushButton::clicked, this, [this] { cmdRecall_Click(); });
    for (int i = 0; i < 2; ++i) {
        connect(spnResistive[i], &QToolButton::clicked, this, [this, i] { spnResistive_Click(i); });
        connect(spnInductive[i], &QToolButton::clicked, this, [this, i] { spnInductive_Click(i); });
    }
    // Spin buttons: user only.
    for (int i = 0; i < 2; ++i)
        connect(spnCLDelay[i], &QToolButton::clicked, this, [this, i] { spnCLDelay_Click(i); });
}
