// The front panel of the main window: its controls, where they stand, and which signal runs which handler.
#include "app/frmMain.h"

#include "app/frontpanel_logic.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "link/readbackhelpers.h"
#include "shell/runregistry.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/inputhold.h"
#include "platform/events/msgbox.h"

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

#include <initializer_list>
#include <span>

using layout::Rect;
using layout::TwipsToPixels;

namespace {

template <class W> W* Make(QWidget* parent, const QString& name, const QString& text = {})
{
    auto* w = new W(parent);
    w->setObjectName(name);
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
    auto* l = Make<QLabel>(parent, name, text);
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

// An option button of a frame: its caption and place in twips (every one 300 high).
struct OptionButton {
    QString caption;
    int left;
    int top;
    int width;
};

// A frame's option buttons, named `name`_0, `name`_1, ... in the order of `table`.
void Options(QWidget* frame, const char* name, std::span<QRadioButton*> buttons, std::initializer_list<OptionButton> table)
{
    Q_ASSERT(table.size() == buttons.size());
    int i = 0;
    for (const OptionButton& b : table) {
        buttons[i] = Make<QRadioButton>(frame, Indexed(name, i), b.caption);
        At(buttons[i], b.left, b.top, b.width, 300);
        ++i;
    }
}

// One arrow of a spin pair beside an entry box: 0 up at `top`, 1 down below it.
QToolButton* SpinArrow(QWidget* frame, const char* name, int i, int left, int top)
{
    auto* b = Make<QToolButton>(frame, Indexed(name, i));
    b->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
    At(b, left, top + i * 165, 255, 165);
    return b;
}

const QString kPhaseNames[3] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// Each frame's controls, made in the order Tab visits them; CreatePanel makes the frames in that order too.
void CreateFrequencyFrame(frmMainControls& c)
{
    c.fraFreq = Frame(c.panel, "fraFreq", QStringLiteral("Frequency:"));
    c.txtFreq = Entry(c.fraFreq, "txtFreq", QStringLiteral("60.00"));
    At(c.txtFreq, 120, 300, 900, 330);
    auto* lblHz = new QLabel(QStringLiteral("Hz"), c.fraFreq);
    At(lblHz, 1060, 330, 300, 270);
    c.hscFreq = Slider(c.fraFreq, "hscFreq", QStringLiteral("Frequency adjustment"));
    At(c.hscFreq, 1400, 260, 2800, 360);
    c.lblFmin = Make<QLabel>(c.fraFreq, "lblFmin", QStringLiteral("16"));
    At(c.lblFmin, 1400, 640, 900, 240);
    c.lblFMax = Make<QLabel>(c.fraFreq, "lblFMax", QStringLiteral("819"));
    c.lblFMax->setAlignment(Qt::AlignRight);
    At(c.lblFMax, 3300, 640, 900, 240);
}

void CreateModeFrame(frmMainControls& c)
{
    c.fraMode = Frame(c.panel, "fraMode", QStringLiteral("Outp&ut Mode:"));
    Options(c.fraMode, "optMode", c.optMode,
            {{QStringLiteral("AC"), 120, 260, 640}, {QStringLiteral("DC"), 780, 260, 640},
             {QStringLiteral("AC + DC"), 120, 600, 1400}});
}

void CreateImpedanceFrame(frmMainControls& c)
{
    c.fraImpedance = Frame(c.panel, "fraImpedance", QStringLiteral("Output Impedance:"));
    QFont small = c.fraImpedance->font();
    small.setPointSizeF(7.5);
    c.fraImpedance->setFont(small);
    c.chkImpedance = Make<QCheckBox>(c.fraImpedance, "chkImpedance", QStringLiteral("Enabled"));
    At(c.chkImpedance, 80, 240, 1000, 300);
    c.lblResistive = Make<QLabel>(c.fraImpedance, "lblResistive", QStringLiteral("Resistive ="));
    At(c.lblResistive, 1140, 270, 930, 270);
    c.txtResistive = Entry(c.fraImpedance, "txtResistive", QStringLiteral("0.017"));
    c.txtResistive->setToolTip(QStringLiteral("Programmable output resistance"));
    At(c.txtResistive, 2070, 240, 600, 330);
    c.lblOhms = Make<QLabel>(c.fraImpedance, "lblOhms", QStringLiteral("Ohm"));
    At(c.lblOhms, 2990, 270, 500, 270);
    c.lblInductive = Make<QLabel>(c.fraImpedance, "lblInductive", QStringLiteral("Inductive ="));
    At(c.lblInductive, 3600, 270, 930, 270);
    c.txtInductive = Entry(c.fraImpedance, "txtInductive", QStringLiteral("0.230"));
    c.txtInductive->setToolTip(QStringLiteral("Programmable output Inductance"));
    At(c.txtInductive, 4530, 240, 600, 330);
    c.lblHenry = Make<QLabel>(c.fraImpedance, "lblHenry", QStringLiteral("mH"));
    At(c.lblHenry, 5450, 270, 400, 270);
    // Both up arrows, then both down arrows.
    for (int i = 0; i < 2; ++i) {
        c.spnResistive[i] = SpinArrow(c.fraImpedance, "spnResistive", i, 2675, 240);
        c.spnInductive[i] = SpinArrow(c.fraImpedance, "spnInductive", i, 5135, 240);
    }
}

// A header row of phase boxes, then one row per quantity (caption, entry box, slider, the three phases'
// values).
void CreatePhaseControlFrame(frmMainControls& c)
{
    c.fraOutput = Frame(c.panel, "fraOutput", QStringLiteral("Phase Control:"));
    // The DC-offset row stands on a strip of its own, shown only while the frame is tall enough to hold
    // it whole (AC+DC): a shorter frame hides the whole row, never a sliver of it.
    c.rowOffset = Make<QWidget>(c.fraOutput, "rowOffset");
    At(c.rowOffset, 0, kOffsetRowTop, 7215, 2200 - kOffsetRowTop);
    const int phaseLeft[3] = {4000, 5060, 6120};   // each column: select button, then the value
    const QString angleInit[3] = {QStringLiteral("0.0"), QStringLiteral("240.0"), QStringLiteral("120.0")};
    for (int i = 0; i < 3; ++i) {
        c.chkPh[i] = Make<QCheckBox>(c.fraOutput, Indexed("chkPh", i), kPhaseNames[i]);
        NamePhaseButton(c.chkPh[i]);
        At(c.chkPh[i], phaseLeft[i] + 400, 220, 520, 270);
        c.lblAmp[i] = Value(c.fraOutput, Indexed("lblAmp", i), QStringLiteral("0.0"));
        At(c.lblAmp[i], phaseLeft[i] + 240, 550, 780, 300);
        c.lblCur[i] = Value(c.fraOutput, Indexed("lblCur", i), QStringLiteral("0.0"));
        At(c.lblCur[i], phaseLeft[i] + 240, 975, 780, 300);
        c.optPhaseSelect[i] = Make<QRadioButton>(c.fraOutput, Indexed("optPhaseSelect", i));
        c.optPhaseSelect[i]->setToolTip(QStringLiteral("Select phase %1 for phase angle programming").arg(kPhaseNames[i]));
        At(c.optPhaseSelect[i], phaseLeft[i], 1410, 220, 270);
        c.lblPhs[i] = Value(c.fraOutput, Indexed("lblPhs", i), angleInit[i]);
        At(c.lblPhs[i], phaseLeft[i] + 240, 1395, 780, 300);
        c.lblOffset[i] = Value(c.rowOffset, Indexed("lblOffset", i), QStringLiteral("0.0"));
        At(c.lblOffset[i], phaseLeft[i] + 240, 1845 - kOffsetRowTop, 780, 300);
    }
    c.chkPh[0]->setChecked(true);
    c.optPhaseSelect[0]->setChecked(true);
    c.shpPhaseBox = Make<QFrame>(c.fraOutput, "shpPhaseBox");
    c.shpPhaseBox->setFrameShape(QFrame::Box);
    c.shpPhaseBox->setFrameShadow(QFrame::Plain);
    At(c.shpPhaseBox, 60, 1320, 7095, 450);
    c.shpPhaseBox->lower();
    c.shpPhaseBox->setProperty("windowCheckMayCover", true);   // the box drawn around the phase row
    c.lblVolt = Make<QLabel>(c.fraOutput, "lblVolt", QStringLiteral("Amplitude (&V)"));
    c.lblCLim = Make<QLabel>(c.fraOutput, "lblCLim", QStringLiteral("&Current Limit (A)"));
    c.lblPhase = Make<QLabel>(c.fraOutput, "lblPhase", QStringLiteral("&Phase (\u00B0)"));
    c.lblDCOffset = Make<QLabel>(c.rowOffset, "lblDCOffset", QStringLiteral("&DC offset (V)"));
    c.txtAmpc = Entry(c.fraOutput, "txtAmpc", QStringLiteral("0.0"));
    c.txtCurc = Entry(c.fraOutput, "txtCurc", QStringLiteral("0.00"));
    c.txtPhsc = Entry(c.fraOutput, "txtPhsc", QStringLiteral("0.0"));
    c.txtOffset = Entry(c.rowOffset, "txtOffset", QStringLiteral("0.0"));
    c.hscAmp = Slider(c.fraOutput, "hscAmp", QStringLiteral("Voltage adjustment"));
    c.hscCur = Slider(c.fraOutput, "hscCur", QStringLiteral("Current limit adjustment"));
    c.hscPhase = Slider(c.fraOutput, "hscPhase", QStringLiteral("Phase angle adjustment"));
    c.hscOffset = Slider(c.rowOffset, "hscOffset", QStringLiteral("DC Offset adjustment"));
    c.lblVolt->setBuddy(c.txtAmpc);
    c.lblCLim->setBuddy(c.txtCurc);
    c.lblPhase->setBuddy(c.txtPhsc);
    c.lblDCOffset->setBuddy(c.txtOffset);
    const int rowTop[4] = {550, 975, 1395, 1845};
    QLabel* captions[4] = {c.lblVolt, c.lblCLim, c.lblPhase, c.lblDCOffset};
    QLineEdit* boxes[4] = {c.txtAmpc, c.txtCurc, c.txtPhsc, c.txtOffset};
    QSlider* sliders[4] = {c.hscAmp, c.hscCur, c.hscPhase, c.hscOffset};
    for (int r = 0; r < 4; ++r) {
        const int top = r == 3 ? rowTop[r] - kOffsetRowTop : rowTop[r];   // the offset row: on its strip
        At(captions[r], 120, top + 30, 1500, 270);
        At(boxes[r], 1680, top - 15, 680, 330);
        At(sliders[r], 2400, top - 30, 1560, 360);
    }
    // The current-limit slider's layout range; UpdateMainWindow gives it the model's maximum.
    c.hscCur->setRange(0, 3000);
    c.hscCur->setSingleStep(1);
    c.hscCur->setPageStep(10);
    c.hscCur->setTickInterval(500);
    c.hscPhase->setSingleStep(10);
    c.hscPhase->setPageStep(100);
}

void CreateWaveFrame(frmMainControls& c)
{
    c.fraWave = Frame(c.panel, "fraWave", QStringLiteral("Wav&eforms:"));
    for (int i = 0; i < 3; ++i) {
        c.lblWave[i] = Make<QLabel>(c.fraWave, Indexed("lblWave", i), kPhaseNames[i] + QLatin1Char(':'));
        At(c.lblWave[i], 120 + i * 2380, 330, 300, 270);
        c.cmbWave[i] = Make<QComboBox>(c.fraWave, Indexed("cmbWave", i));
        At(c.cmbWave[i], 420 + i * 2380, 280, 1575, 330);
    }
}

void CreateRelayFrame(frmMainControls& c)
{
    c.fraRelay = Frame(c.panel, "fraRelay", QStringLiteral("Ou&tput Relay:"));
    Options(c.fraRelay, "optRelay", c.optRelay,
            {{QStringLiteral("Open"), 100, 260, 750}, {QStringLiteral("Closed"), 880, 260, 1000}});
    c.chkFront = Make<QCheckBox>(c.fraRelay, "chkFront", QStringLiteral("Front Panel Loc&k"));
    At(c.chkFront, 1920, 260, 1800, 300);
    c.optRelay[0]->setChecked(true);
}

void CreateRangeFrame(frmMainControls& c)
{
    c.fraRange = Frame(c.panel, "fraRange", QStringLiteral("Voltage &Range:"));
    Options(c.fraRange, "optRange", c.optRange,
            {{QStringLiteral("150 V"), 120, 260, 1000}, {QStringLiteral("300 V"), 1220, 260, 1000},
             {QStringLiteral("400 V"), 2320, 260, 1000}});
}

void CreatePhaseModeFrame(frmMainControls& c)
{
    c.fraPhase = Frame(c.panel, "fraPhase", QStringLiteral("Phase Mo&de:"));
    Options(c.fraPhase, "optPhase", c.optPhase,
            {{QStringLiteral("1Phs"), 120, 270, 900}, {QStringLiteral("3Phs"), 1150, 270, 900}});
    // The ALC boxes stand in the phase-mode frame, right of its buttons.
    c.chkALC = Make<QCheckBox>(c.fraPhase, "chkALC", QStringLiteral("ALC"));
    c.chkALCTrip = Make<QCheckBox>(c.fraPhase, "chkALCTrip", QStringLiteral("Trip"));
}

void CreateOverloadFrame(frmMainControls& c)
{
    c.fraProt = Frame(c.panel, "fraProt", QStringLiteral("Over&load Mode/Dly:"));
    Options(c.fraProt, "optProt", c.optProt,
            {{QStringLiteral("CC"), 120, 300, 700}, {QStringLiteral("CV"), 850, 300, 700}});
    c.txtCLDelay = Entry(c.fraProt, "txtCLDelay", QStringLiteral("0"));
    At(c.txtCLDelay, 1900, 280, 800, 330);
    for (int i = 0; i < 2; ++i)
        c.spnCLDelay[i] = SpinArrow(c.fraProt, "spnCLDelay", i, 2710, 280);
    auto* lblSec = new QLabel(QStringLiteral("s"), c.fraProt);
    At(lblSec, 3030, 310, 200, 270);
}

void CreateSenseFrame(frmMainControls& c)
{
    c.fraSense = Frame(c.panel, "fraSense", QStringLiteral("Se&nse Lines:"));
    Options(c.fraSense, "optSense", c.optSense,
            {{QStringLiteral("Intern."), 120, 260, 1200}, {QStringLiteral("Extern."), 1400, 260, 1200}});
}

void CreateClipFrame(frmMainControls& c)
{
    c.fraClip = Frame(c.panel, "fraClip", QStringLiteral("Cl&ipped Sine:"));
    auto* lblTHD = Make<QLabel>(c.fraClip, "lblTHD", QStringLiteral("THD:"));
    At(lblTHD, 120, 330, 540, 270);
    for (int i = 0; i < 3; ++i) {
        c.cmbClip[i] = Make<QComboBox>(c.fraClip, Indexed("cmbClip", i));
        At(c.cmbClip[i], 680 + i * 1020, 300, 960, 330);
    }
}

void CreateZnetFrame(frmMainControls& c)
{
    c.fraZnet = Frame(c.panel, "fraZnet", QStringLiteral("Znet Option:"));
    Options(c.fraZnet, "optZnet", c.optZnet,
            {{QStringLiteral("Bypass"), 120, 260, 1000}, {QStringLiteral("Flicker"), 1250, 260, 1000}});
    // The flicker reference impedance belongs to the output impedance and stands in its frame; made here,
    // Tab reaches it after the Znet buttons.
    c.cmdFlickZ = Make<QPushButton>(c.fraImpedance, "cmdFlickZ", QStringLiteral("Flicker"));
    c.cmdFlickZ->setToolTip(QStringLiteral("Set output impedance to IEC725 Flicker reference impedance value"));
    At(c.cmdFlickZ, 6000, 215, 900, 330);
}

void CreateVoltRefFrame(frmMainControls& c)
{
    c.fraVoltRef = Frame(c.panel, "fraVoltRef", QStringLiteral("Input Voltage Ref."));
    Options(c.fraVoltRef, "chkVoltRef", c.chkVoltRef,
            {{QStringLiteral("Intern."), 120, 260, 1100}, {QStringLiteral("Extern."), 1300, 260, 1100}});
}

// The setup register's buttons and list, and the logo behind them.
void CreateRegisterControls(frmMainControls& c)
{
    c.cmdSave = Make<QPushButton>(c.panel, "cmdSave", QStringLiteral("Save"));
    c.cmdRecall = Make<QPushButton>(c.panel, "cmdRecall", QStringLiteral("Reca&ll"));
    c.cmbNvm = Make<QComboBox>(c.panel, "cmbNvm");
    c.cmbNvm->setToolTip(QStringLiteral("Setup register for Save and Recall"));
    c.imgTrelvane = Make<QLabel>(c.panel, "imgTrelvane");
    c.imgTrelvane->setAlignment(Qt::AlignRight | Qt::AlignTop);
    c.imgTrelvane->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; color: #1d3f73;"));
    c.imgTrelvane->setText(gManufacturer);
    c.imgTrelvane->lower();
    c.imgTrelvane->setProperty("windowCheckMayCover", true);   // the logo behind the register buttons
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

    // Made in the order Tab visits them.
    CreateFrequencyFrame(*this);
    CreateModeFrame(*this);
    CreateImpedanceFrame(*this);
    CreatePhaseControlFrame(*this);
    CreateWaveFrame(*this);
    RefreshScreen = Make<QPushButton>(panel, "RefreshScreen", QStringLiteral("Upload Settings"));
    cmdClearSystFault = Make<QPushButton>(panel, "cmdClearSystFault", QStringLiteral("Validate System\nConfiguration"));
    // Right column.
    CreateRelayFrame(*this);
    CreateRangeFrame(*this);
    CreatePhaseModeFrame(*this);
    CreateOverloadFrame(*this);
    CreateSenseFrame(*this);
    CreateClipFrame(*this);
    CreateZnetFrame(*this);
    CreateVoltRefFrame(*this);
    CreateRegisterControls(*this);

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
    if (watched == fraRelay || watched == optRelay[0] || watched == optRelay[1]) {
        const QEvent::Type type = event->type();
        QRadioButton* const selected = optRelay[optRelay[1]->isChecked() ? 1 : 0];
        if (watched == fraRelay && type == QEvent::Shortcut && selected->isEnabled()) {
            selected->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        if (watched != selected && type == QEvent::FocusIn && selected->isEnabled() && !selected->isHidden()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
                selected->setFocus(reason);
        }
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

bool frmMain::PanelRefused(const QString& what, const std::function<void()>& showSource, bool setting, bool fromSettings)
{
    if (!mEventsEnabled) return false;
    // A setting's command is built from the others (the phase coupling, the range, the limits): none is built
    // from settings the source was not read for, and the control shows them not read again.
    if ((setting || fromSettings) && !readback::SourceSettingsRead()) {
        if (showSource) showSource();
        ShowSettingsNotRead();
        SetStatusText(1, QLatin1String(readback::kSettingsNotReadRefusal));
        ShowRefusalBox(QLatin1String(readback::kSettingsNotReadRefusal));
        return true;
    }
    const bool inUse = ExchangeInUse();
    // Under another window's run the source is the run's: the action is refused whole, naming the run,
    // rather than each of its commands on its way.
    if (!inUse && AdmissionRefusal(WirePurpose::WindowCode).isEmpty()) return false;
    if (showSource) showSource();
    const fp::PanelRefusalText text =
        fp::PanelRefusal(what, setting, RunRegistry::SourceOwnedBy(this), inUse, inUse ? ExchangeWaitingQuery() : QString());
    SetStatusText(1, text.brief);
    ShowRefusalBox(text.whole);
    return true;
}

bool frmMain::ButtonRefused(QAbstractButton* chosen, QAbstractButton* shown, bool fromSettings)
{
    return PanelRefused(
        QStringLiteral("\"%1\"").arg(CaptionOf(chosen->text())),
        [chosen, shown] {
            if (shown && shown != chosen) Quietly(shown, [shown] { shown->setChecked(true); });
        },
        false, fromSettings);
}

bool frmMain::BoxRefused(QAbstractButton* box, bool fromSettings)
{
    const bool ticked = box->isChecked();
    return PanelRefused(
        QStringLiteral("%1 \"%2\"").arg(ticked ? QStringLiteral("ticking") : QStringLiteral("unticking"), CaptionOf(box->text())),
        [box, ticked] { Quietly(box, [box, ticked] { box->setChecked(!ticked); }); }, false, fromSettings);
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
    // power-off, also on the selected "Open"; while input is held it is taken at once (platform/events/inputhold).
    // A click on "Closed" acts when it changes the selection.
    connect(optRelay[0], &QRadioButton::clicked, this, [this] { RelayOpenClicked(); });
    // Tab, Shift+Tab and the frame's access key reach the relay at its selected button (the event filter), as
    // a selection made by code leaves the toolkit's tab stop on the button that last had the focus.
    for (QWidget* w : {static_cast<QWidget*>(fraRelay), static_cast<QWidget*>(optRelay[0]), static_cast<QWidget*>(optRelay[1])})
        w->installEventFilter(this);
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
