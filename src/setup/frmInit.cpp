/*
 * Edits the power-on state in a modal dialog, then stores it in globals and sends it to the
 * source. Form_Load fills the controls from the globals and hides those that do not apply to the
 * model; cmdOK_Click gathers them again through Entry and checks that entry before storing and
 * sending it. Mode, range and number boxes depend on each other: a new mode relays the range
 * buttons, and a new range decides which modes are offered and rechecks the currents. mRangeVolts
 * follows the range captions and goes out with the settings.
 */
#include "setup/frmInit.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "setup/dialogparts.h"
#include "core/host.h"
#include "link/predicates.h"
#include "link/readbackhelpers.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/msgbox.h"
#include "setup/poweron_logic.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Fills b in caption order, so a button's index is the value the rest of the class works with.
// There must be no more captions than N, as b[i] is not range checked. Sharing one parent makes
// the buttons exclude each other.
template <size_t N>
QGroupBox* RadioGroup(QWidget* parent, const char* name, const QString& title, std::array<QRadioButton*, N>& b,
                      std::initializer_list<const char*> captions, bool horizontal = false)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    QBoxLayout* l = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(g)) : new QVBoxLayout(g);
    int i = 0;
    for (const char* c : captions) {
        b[i] = new QRadioButton(QString::fromUtf8(c), g);
        l->addWidget(b[i]);
        ++i;
    }
    return g;
}

QLineEdit* Box(QWidget* parent, int width = 60)
{
    auto* e = new QLineEdit(parent);
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

frmInit::frmInit(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInit"));
    setWindowTitle(QStringLiteral("Power on settings"));
    Build();
}

void frmInit::Build()
{
    auto* top = new QVBoxLayout(this);
    fraInit = new QGroupBox(QStringLiteral("Initial Settings:"), this);
    fraInit->setObjectName(QStringLiteral("fraInit"));
    top->addWidget(fraInit);
    auto* il = new QVBoxLayout(fraInit);

    auto* values = new QGridLayout;
    il->addLayout(values);
    auto* lblFreq = new QLabel(QStringLiteral("&Frequency"), fraInit);
    values->addWidget(lblFreq, 0, 0);
    txtInitF = Box(fraInit);
    lblFreq->setBuddy(txtInitF);
    values->addWidget(txtInitF, 0, 1);
    values->addWidget(new QLabel(QStringLiteral("Hz"), fraInit), 0, 2);
    const char* heads[3] = {"ø A", "ø B", "ø C"};
    for (int i = 0; i < 3; ++i) {
        lblPhase[i] = new QLabel(QString::fromUtf8(heads[i]), fraInit);
        values->addWidget(lblPhase[i], 1, 1 + i, Qt::AlignCenter);
    }
    auto* lblInitVolt = new QLabel(QStringLiteral("&Voltage"), fraInit);
    auto* lblInitCurr = new QLabel(QStringLiteral("Current &Limit"), fraInit);
    auto* lblInitPhase = new QLabel(QStringLiteral("Ph&ase Angle"), fraInit);
    values->addWidget(lblInitVolt, 2, 0);
    values->addWidget(lblInitCurr, 3, 0);
    values->addWidget(lblInitPhase, 4, 0);
    for (int i = 0; i < 3; ++i) {
        txtInitV[i] = Box(fraInit);
        txtInitC[i] = Box(fraInit);
        txtInitA[i] = Box(fraInit);
        values->addWidget(txtInitV[i], 2, 1 + i);
        values->addWidget(txtInitC[i], 3, 1 + i);
        values->addWidget(txtInitA[i], 4, 1 + i);
    }
    lblInitVolt->setBuddy(txtInitV[0]);
    lblInitCurr->setBuddy(txtInitC[0]);
    lblInitPhase->setBuddy(txtInitA[0]);
    values->addWidget(new QLabel(QStringLiteral("V"), fraInit), 2, 4);
    values->addWidget(new QLabel(QStringLiteral("A"), fraInit), 3, 4);
    lblPhase[3] = new QLabel(QString::fromUtf8("°"), fraInit);
    values->addWidget(lblPhase[3], 4, 4);
    values->setColumnStretch(5, 1);

    auto* groups = new QGridLayout;
    il->addLayout(groups);
    fraInitRange = RadioGroup(fraInit, "fraInitRange", QStringLiteral("Voltage &Range:"), optInitRange, {"150 V", "300 V", "400 V"});
    fraMode = RadioGroup(fraInit, "fraMode", QStringLiteral("O&utput Mode"), optMode, {"AC", "DC", "AC + DC"});
    fraInitPhase = RadioGroup(fraInit, "fraInitPhase", QStringLiteral("Phase &Mode:"), optInitPhase, {"Single", "Three", "Last"});
    fraAlC = RadioGroup(fraInit, "fraAlC", QStringLiteral("ALC &Control:"), optALCState, {"Off", "On", "Reg"});
    fraRelay = RadioGroup(fraInit, "fraRelay", QStringLiteral("Output Re&lay:"), optRelay, {"Open", "Closed"});
    fraProt = RadioGroup(fraInit, "fraProt", QStringLiteral("&Protection:"), optProt, {"CC", "CV"});
    fraSense = RadioGroup(fraInit, "fraSense", QStringLiteral("Sense mode:"), optSense, {"Internal", "External"});
    fraWaveGroup = RadioGroup(fraInit, "fraWaveGroup", QStringLiteral("Wave &Group:"), optWaveGroup, {"0", "1", "2", "3"}, true);
    for (QRadioButton* b : optWaveGroup) NameButtonInWords(b, QStringLiteral("Wave group"));
    groups->addWidget(fraInitRange, 0, 0);
    groups->addWidget(fraMode, 0, 1);
    groups->addWidget(fraInitPhase, 0, 2);
    groups->addWidget(fraAlC, 0, 3);
    groups->addWidget(fraRelay, 1, 0);
    groups->addWidget(fraProt, 1, 1);
    groups->addWidget(fraSense, 1, 2);
    groups->addWidget(fraWaveGroup, 2, 0, 1, 4);
    // One button in each group starts checked, so the searches for the selected one find an
    // answer. This comes before the connections below, so the mode and range rules do not run yet.
    optInitRange[0]->setChecked(true);
    optMode[0]->setChecked(true);
    optInitPhase[0]->setChecked(true);
    optRelay[0]->setChecked(true);
    optProt[0]->setChecked(true);
    optSense[0]->setChecked(true);
    optALCState[1]->setChecked(true);
    optWaveGroup[0]->setChecked(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const DialogButtons parts = AddDialogButtons(this, buttons, 120);
    cmdOK = parts.ok;
    cmdCancel = parts.cancel;
    cmdHelp = parts.help;
    top->addLayout(buttons);

    // The mode and range rules run on every change of selection, from code too (toggled(true)).
    for (int i = 0; i < 3; ++i) {
        // A change of selection raises toggled twice, off for the old button and on for the new;
        // the test on the flag runs the rule once, for the new index.
        connect(optMode[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) ModeRule(i); });
        connect(optInitRange[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) RangeRule(i); });
        // editingFinished comes on Enter or loss of focus, not from setText, so the corrected text
        // written back does not start another check.
        connect(txtInitV[i], &QLineEdit::editingFinished, this, [this, i] { CheckPonVoltage(i); });
        connect(txtInitC[i], &QLineEdit::editingFinished, this, [this, i] { CheckPonCurrent(i); });
    }
    connect(txtInitF, &QLineEdit::editingFinished, this, [this] { CheckPonFrequency(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

int frmInit::SelectedRange() const
{
    for (int i = 0; i < 3; ++i)
        if (optInitRange[i]->isChecked()) return i;
    return 0;
}

int frmInit::SelectedMode() const
{
    for (int i = 0; i < 3; ++i)
        if (optMode[i]->isChecked()) return i;
    return 0;
}

// Lays the captions, voltages and visibility of the range buttons for one output mode. Caption and
// voltage change together or not at all: a button whose layout has no caption keeps both, so
// mRangeVolts still matches what its caption shows.
void frmInit::LayRanges(int mode)
{
    const auto layout = PonRangeLayout(mode);
    for (int i = 0; i < 3; ++i) {
        if (!layout[i].caption.isEmpty()) {
            optInitRange[i]->setText(layout[i].caption);
            mRangeVolts[size_t(i)] = layout[i].volts;
        }
        optInitRange[i]->setHidden(!layout[i].visible);
    }
}

void frmInit::ModeRule(int mode)
{
    LayRanges(mode);
    // The old selection may be a range that the new mode hides, so the choice returns to the
    // first. If another range was checked, this change of selection also runs RangeRule.
    optInitRange[0]->setChecked(true);
}

// Offers DC and AC + DC only where the range allows them, then checks the three currents again,
// because their upper limit depends on the range. AC is never hidden here.
void frmInit::RangeRule(int range)
{
    const PonModeButtons b = PonModeButtonsForRange(range);
    optMode[1]->setHidden(!b.dc);
    optMode[2]->setHidden(!b.acdc);
    for (int i = 0; i < 3; ++i) CheckPonCurrent(i);
}

void frmInit::CheckPonFrequency()
{
    txtInitF->setText(PonCorrectedEntry(txtInitF->text(), gFreqMin, gFreqMax));
}

void frmInit::CheckPonVoltage(int i)
{
    const PonBounds b = PonVoltageBounds(SelectedMode(), SelectedRange());
    txtInitV[i]->setText(PonCorrectedEntry(txtInitV[i]->text(), b.lower, b.upper));
}

void frmInit::CheckPonCurrent(int i)
{
    // The limit depends on the phase mode too: the third argument tells whether Three is selected.
    const float max = PonCurrentMax(SelectedRange(), SelectedMode(), optInitPhase[1]->isChecked());
    txtInitC[i]->setText(PonCorrectedEntry(txtInitC[i]->text(), 0, max));
}

void frmInit::Form_Load()
{
    gDialogResult = 0;
    fraInit->setHidden(false);
    LayRanges(gOutputMode);
    // When bIsMultiController is false, only the first phase column is shown. The hidden boxes are
    // still filled and checked below, and Entry still reads them.
    if (!bIsMultiController(gModelIndex)) {
        for (int i = 1; i < 3; ++i)
            for (QWidget* w : {static_cast<QWidget*>(txtInitV[i]), static_cast<QWidget*>(txtInitC[i]),
                               static_cast<QWidget*>(txtInitA[i]), static_cast<QWidget*>(lblPhase[i])})
                w->setHidden(true);
    }
    // The phase mode choice is offered only to these four model indexes, and only with the OptMode
    // option at 1. When hidden, the group still carries the stored phase mode through to Entry.
    const bool switchable = (gModelIndex == 0 || gModelIndex == 5 || gModelIndex == 28 || gModelIndex == 40) && gOption[OptMode] == 1;
    fraInitPhase->setHidden(!switchable);
    fraMode->setHidden(false);
    optMode[2]->setHidden(false);
    if (gSeries == QLatin1String("HVT")) {
        optMode[1]->setEnabled(false);
        optMode[2]->setEnabled(false);
    }
    fraProt->setHidden(false);
    fraRelay->setHidden(false);
    fraSense->setHidden(gPhaseMode != PhaseSingle);
    fraWaveGroup->setHidden(false);

    // Stored indexes are clamped before they are used on the arrays: a wave group of 7 selects
    // button 3, and -1 selects button 0.
    optWaveGroup[std::clamp(gPonWaveGroup, 0, 3)]->setChecked(true);
    txtInitF->setText(FormatDisplay(gPonFreq, QStringLiteral("###0.0")));
    if (gPonRange != 0) optInitRange[1]->setChecked(true);
    optMode[std::clamp(gPonVoltMode, 0, 2)]->setChecked(true);
    optInitPhase[std::clamp(gPonPhaseMode, 0, 2)]->setChecked(true);
    if (gPonOutput != 0) optRelay[1]->setChecked(true);
    if (gPonCurrProt != 0) optProt[1]->setChecked(true);
    if (gPonSense != 0) optSense[1]->setChecked(true);
    optALCState[std::clamp(gPonAlc, 0, 2)]->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        txtInitV[i]->setText(FormatDisplay(gPonVolt[i], QStringLiteral("##0.0")));
        txtInitC[i]->setText(FormatDisplay(gPonCurr[i], QStringLiteral("##0.0")));
        txtInitA[i]->setText(FormatDisplay(gPonAngle[i], QStringLiteral("##0.0")));
    }
    // Text set from code raises no editingFinished, so the stored values are checked here
    // explicitly. This comes after the range and mode are selected, since the limits depend on
    // them.
    CheckPonFrequency();
    for (int i = 0; i < 3; ++i) {
        CheckPonVoltage(i);
        CheckPonCurrent(i);
    }
}

// Collects the controls as they stand. Numbers stay as text, so PonRangeRefusal is given exactly
// what the operator sees; the index searches leave the entry's initial value when nothing is
// checked.
PonEntry frmInit::Entry() const
{
    PonEntry e;
    e.freq = txtInitF->text();
    e.range = SelectedRange();
    for (int i = 0; i < 3; ++i)
        if (optInitPhase[i]->isChecked()) e.phaseMode = i;
    e.relayClosed = optRelay[1]->isChecked();
    e.cv = optProt[1]->isChecked();
    e.externalSense = optSense[1]->isChecked();
    for (int i = 0; i < 4; ++i)
        if (optWaveGroup[i]->isChecked()) e.waveGroup = i;
    for (int i = 0; i < 3; ++i) {
        e.volt[i] = txtInitV[i]->text();
        e.curr[i] = txtInitC[i]->text();
        e.angle[i] = txtInitA[i]->text();
    }
    e.voltMode = SelectedMode();
    for (int i = 0; i < 3; ++i)
        if (optALCState[i]->isChecked()) e.alc = i;
    return e;
}

void frmInit::cmdOK_Click()
{
    try {
        const PonEntry e = Entry();
        // A reply that is no reading counts as none: the main window's range stands for it, and the reply
        // is named in the status bar.
        const SourceReading range = QueryReading(0, QStringLiteral("volt:rang?"), 2);
        if (range.state() == SourceReading::State::NotNumber) readback::NotTakenReplies::Note(range.Cause());
        const PonReference reference = PonRangeReference(range, host().SelectedRangeCaption());
        // Every column is checked before anything is stored: a refused close keeps the old values.
        const QString refusal = PonRangeRefusal(e, reference);
        if (!refusal.isEmpty()) {
            MsgBox(refusal, vbInformation);
            return;
        }
        // The send is given only the model and the range voltages, not the entry, so the entry
        // must be stored first. The result becomes 1 only after both have returned; an exception
        // leaves it at 0 and the window open.
        StorePowerOnEntry(e);
        SendPowerOnSettings(gModelIndex, mRangeVolts);
        gDialogResult = 1;
        QDialog::accept();
    } catch (const std::exception& ex) {
        host().SetStatusText(1, QStringLiteral("frmInit: ") + QString::fromUtf8(ex.what()));
    }
}

// Calls QDialog::reject by name, because the reject() override leads back here and a plain call
// would never end.
void frmInit::cmdCancel_Click()
{
    gDialogResult = 0;
    QDialog::reject();
}

void frmInit::reject() { cmdCancel_Click(); }

void OpenInit(QWidget* owner)
{
    frmInit w(owner);
    w.Form_Load();
    // Centred after loading, since Form_Load hides controls and so affects the size to centre.
    CenterForm(&w);
    w.exec();
}
