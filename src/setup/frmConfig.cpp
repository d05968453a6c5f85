/*
 * Builds the AC source configuration dialog and carries values between its controls and the
 * ConfigModel that mModel refers to. Build makes the controls and ShowModel fills them from the
 * model; OpenConfig then runs Form_Activate, which takes the entries back, lets
 * ActivateConfigModel work on the model and shows the result. Mode radio buttons write to the
 * model as soon as they are selected, while check boxes and text fields wait for TakeEntries. The
 * outcome leaves through gDialogResult, 1 for OK and 0 for Cancel, and through the two regenerate
 * flags, which Cancel puts back. Both ways out end in Unload.
 */
#include "setup/frmConfig.h"

#include "core/globals.h"
#include "shell/help.h"
#include "setup/config_logic.h"
#include "setup/dialogparts.h"
#include "setup/setupforms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// The parent owns the box, so the raw pointer stays valid as long as the dialog. The caller still
// has to add it to a layout.
QGroupBox* Group(QWidget* parent, const char* name, const QString& title)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// The width is in pixels and fixed, so a long value scrolls inside the box instead of widening its
// column.
QLineEdit* Box(QWidget* parent, const QString& name, int width = 70)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(width);
    return e;
}

// Fills `buttons` in caption order and names them by index: the second button of "optSync" becomes
// optSync_1. The list may not hold more captions than the array has places, as i is not checked
// against N; with fewer, the remaining pointers stay null. Sharing one group box as parent makes
// the buttons exclude one another.
template <size_t N>
void Radios(QGroupBox* group, std::array<QRadioButton*, N>& buttons, const char* name, std::initializer_list<const char*> captions,
            bool vertical = true)
{
    // The cast gives both branches of the conditional a common type; two unrelated layout pointers
    // would not compile.
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(group)) : new QHBoxLayout(group);
    int i = 0;
    for (const char* c : captions) {
        buttons[i] = new QRadioButton(QString::fromUtf8(c), group);
        buttons[i]->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        l->addWidget(buttons[i]);
        ++i;
    }
}

} // namespace

// ShowModel has to follow Build, since it uses the controls through pointers that are null until
// then. mModel is bound here, so the model must already be the wanted one when the dialog is
// constructed.
frmConfig::frmConfig(QWidget* owner)
    : QDialog(owner), mModel(Forms::frmConfig())
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("AC Source Configuration"));
    Build();
    ShowModel();
}

// The window's parts in the order they are made (the tab order): the options on the left, limits and source
// modes in the middle, user limits and program settings on the right, identification and buttons below.
void frmConfig::Build()
{
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    top->addLayout(columns);
    BuildOptions(columns);
    // Middle: limits and source modes.
    auto* mid = new QVBoxLayout;
    columns->addLayout(mid);
    BuildHardwareLimits(mid);
    BuildPhaseAndSystem(mid);
    BuildModes(mid);
    // Right: user limits and program settings.
    auto* right = new QVBoxLayout;
    columns->addLayout(right);
    BuildUserLimits(right);
    BuildProgramSettings(right);
    BuildBottom(top);
    // Comes last because connect needs the buttons that BuildModes, BuildUserLimits and
    // BuildBottom have just made.
    ConnectSelections();
}

// Left: installed options.
void frmConfig::BuildOptions(QHBoxLayout* columns)
{
    fraOptions = Group(this, "fraOptions", QStringLiteral("Available Features:"));
    auto* og = new QGridLayout(fraOptions);
    og->setVerticalSpacing(2);
    for (int i = 0; i < 22; ++i) {
        chkOption[i] = new QCheckBox(fraOptions);
        chkOption[i]->setObjectName(QStringLiteral("chkOption_%1").arg(i));
        // Two columns of eleven, filled downwards: option 13 lands in row 2, column 1.
        og->addWidget(chkOption[i], i % 11, i / 11);
    }
    // Hidden but still a full member of the array: ShowModel sets it and TakeEntries reads it, so
    // its model value survives a round trip. Its place, row 5 of the second column, stays empty.
    chkOption[16]->setHidden(true);
    columns->addWidget(fraOptions, 0, Qt::AlignTop);
}

void frmConfig::BuildHardwareLimits(QVBoxLayout* mid)
{
    fraLimits = Group(this, "fraLimits", QStringLiteral("Hardware Limits:"));
    auto* lg = new QGridLayout(fraLimits);
    for (int i = 0; i < 7; ++i) {
        lg->addWidget(new QLabel(HardwareLimitLabel(i), fraLimits), i, 0);
        txtLimit[i] = Box(fraLimits, QStringLiteral("txtLimit_%1").arg(i));
        lg->addWidget(txtLimit[i], i, 1);
        lg->addWidget(new QLabel(HardwareLimitUnit(i), fraLimits), i, 2);
    }
    // Disabling a group box disables its children, so these limits are for reading. That is why
    // TakeEntries has no need to collect them; the impedance, phase and system boxes below work
    // the same way.
    fraLimits->setEnabled(false);
    mid->addWidget(fraLimits);

    fraImpedance = Group(this, "fraImpedance", QStringLiteral("Impedance Limits:"));
    auto* ig = new QGridLayout(fraImpedance);
    const char* impLabels[4] = {"Max R:", "Min R:", "Max L:", "Min L:"};
    for (int i = 0; i < 4; ++i) {
        // Two label and box pairs per row: i = 3 gives row 1, label in column 2 and box in column
        // 3. So the R limits share the first row and the L limits the second.
        ig->addWidget(new QLabel(QLatin1String(impLabels[i]), fraImpedance), i / 2, (i % 2) * 2);
        txtImpedance[i] = Box(fraImpedance, QStringLiteral("txtImpedance_%1").arg(i), 50);
        ig->addWidget(txtImpedance[i], i / 2, (i % 2) * 2 + 1);
    }
    fraImpedance->setEnabled(false);
    mid->addWidget(fraImpedance);
}

// The two groups sit side by side; ShowModel can hide the phase group while the system group
// stays.
void frmConfig::BuildPhaseAndSystem(QVBoxLayout* mid)
{
    auto* row = new QHBoxLayout;
    fraPhase = Group(this, "fraPhase", QStringLiteral("Phase C angle:"));
    txtPhase = Box(fraPhase, QStringLiteral("txtPhase"), 60);
    (new QVBoxLayout(fraPhase))->addWidget(txtPhase);
    fraPhase->setEnabled(false);
    fraSystemSetting = Group(this, "fraSystemSetting", QStringLiteral("System:"));
    txtSystemSetting = Box(fraSystemSetting, QStringLiteral("txtSystemSetting"), 110);
    (new QVBoxLayout(fraSystemSetting))->addWidget(txtSystemSetting);
    fraSystemSetting->setEnabled(false);
    row->addWidget(fraPhase);
    row->addWidget(fraSystemSetting);
    mid->addLayout(row);
}

// The position of a caption is its meaning. ConnectSelections passes the button's index to the
// Select functions, and ShowModel uses the model's number as an index into the same array, so
// reordering captions here would change what a choice stands for.
void frmConfig::BuildModes(QVBoxLayout* mid)
{
    auto* modes = new QGridLayout;
    fraSync = Group(this, "fraSync", QStringLiteral("Clock sync:"));
    Radios(fraSync, optSync, "optSync", {"Internal", "Ext. or Line"});
    fraRemoteInhibit = Group(this, "fraRemoteInhibit", QStringLiteral("Rem. Inhibit Mode:"));
    Radios(fraRemoteInhibit, optRemInhibit, "optRemInhibit", {"Live", "Latch", "Off"});
    fraRemInhLevel = Group(this, "fraRemInhLevel", QStringLiteral("Rem. Inhibit Level:"));
    Radios(fraRemInhLevel, optRILevel, "optRILevel", {"Close", "Open"});
    fraTHDMode = Group(this, "fraTHDMode", QStringLiteral("THD Calc Mode:"));
    Radios(fraTHDMode, optTHDMode, "optTHDMode", {"/ RMSQuare", "/ FUNDamental"});
    modes->addWidget(fraSync, 0, 0);
    modes->addWidget(fraRemoteInhibit, 0, 1);
    modes->addWidget(fraRemInhLevel, 1, 0);
    modes->addWidget(fraTHDMode, 1, 1);
    mid->addLayout(modes);
    mid->addStretch();
    optRemInhibit[0]->setToolTip(QStringLiteral("Follows RI input"));
    optRemInhibit[1]->setToolTip(QStringLiteral("Latches off till reset with prot:clear command."));
    optRemInhibit[2]->setToolTip(QStringLiteral("Disable Remote Inhibit function."));
    optRILevel[0]->setToolTip(QStringLiteral("Contact closure will inhibit output."));
    optRILevel[1]->setToolTip(QStringLiteral("Open circuit will inhibit output."));
    fraTHDMode->setToolTip(QStringLiteral("THD measurements, denominator setting."));
}

void frmConfig::BuildUserLimits(QVBoxLayout* right)
{
    fraSoftLimits = Group(this, "fraSoftLimits", QStringLiteral("User Limits:"));
    auto* sg = new QGridLayout(fraSoftLimits);
    sg->addWidget(new QLabel(QStringLiteral("Upper Freq:"), fraSoftLimits), 0, 0);
    sg->addWidget(new QLabel(QStringLiteral("Lower Freq:"), fraSoftLimits), 1, 0);
    // Index order is 0 upper and 1 lower frequency, then high and low range in pairs for AC, + DC
    // and - DC; txtSoft[5], for example, is the low range of + DC. softText, softEnabled and the
    // reset texts use the same order. Making all eight before placing them keeps the tab order
    // equal to the index order.
    for (int i = 0; i < 8; ++i) txtSoft[i] = Box(fraSoftLimits, QStringLiteral("txtSoft_%1").arg(i), 60);
    sg->addWidget(txtSoft[0], 0, 1);
    sg->addWidget(txtSoft[1], 1, 1);
    sg->addWidget(new QLabel(QStringLiteral("AC"), fraSoftLimits), 2, 1);
    sg->addWidget(new QLabel(QStringLiteral("+ DC"), fraSoftLimits), 2, 2);
    sg->addWidget(new QLabel(QStringLiteral("- DC"), fraSoftLimits), 2, 3);
    sg->addWidget(new QLabel(QStringLiteral("High Range:"), fraSoftLimits), 3, 0);
    sg->addWidget(new QLabel(QStringLiteral("Low Range:"), fraSoftLimits), 4, 0);
    sg->addWidget(txtSoft[2], 3, 1);
    sg->addWidget(txtSoft[3], 4, 1);
    sg->addWidget(txtSoft[4], 3, 2);
    sg->addWidget(txtSoft[5], 4, 2);
    sg->addWidget(txtSoft[6], 3, 3);
    sg->addWidget(txtSoft[7], 4, 3);
    // The text is a first filling; ShowModel replaces it with vOptText and hides the label unless
    // vOptVisible is set.
    lblVOptUserLimit = new QLabel(QStringLiteral("-HV "), fraSoftLimits);
    lblVOptUserLimit->setObjectName(QStringLiteral("lblVOptUserLimit"));
    sg->addWidget(lblVOptUserLimit, 5, 0, 1, 4);
    auto* allow = new QHBoxLayout;
    allow->addWidget(new QLabel(QStringLiteral("Allow:"), fraSoftLimits));
    const char* modeCaptions[3] = {"AC", "DC", "AC+DC"};
    for (int i = 0; i < 3; ++i) {
        chkAllowMode[i] = new QCheckBox(QLatin1String(modeCaptions[i]), fraSoftLimits);
        chkAllowMode[i]->setObjectName(QStringLiteral("chkAllowMode_%1").arg(i));
        allow->addWidget(chkAllowMode[i]);
    }
    allow->addStretch();
    sg->addLayout(allow, 6, 0, 1, 4);
    cmdResetUserLimits = new QPushButton(QStringLiteral("Set User Limits to Maximum Values"), fraSoftLimits);
    sg->addWidget(cmdResetUserLimits, 7, 0, 1, 4);
    chkDataEntryError = new QCheckBox(QStringLiteral("Show Error message popup on invalid entries."), fraSoftLimits);
    sg->addWidget(chkDataEntryError, 8, 0, 1, 4);
    right->addWidget(fraSoftLimits);
}

void frmConfig::BuildProgramSettings(QVBoxLayout* right)
{
    Ascii_xFrs = new QCheckBox(QStringLiteral("Use ASCII Xfrs"), this);
    Ascii_xFrs->setObjectName(QStringLiteral("Ascii_xFrs"));
    right->addWidget(Ascii_xFrs);
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Description:"), this));
    txtProgramName = new QLineEdit(this);
    txtProgramName->setObjectName(QStringLiteral("txtProgramName"));
    name->addWidget(txtProgramName);
    right->addLayout(name);
    right->addStretch();
}

// Bottom: identification and buttons.
void frmConfig::BuildBottom(QVBoxLayout* top)
{
    // The three labels start empty and get their text in ShowModel.
    lblModel = new QLabel(this);
    lblSerial = new QLabel(this);
    lblCtrlr = new QLabel(this);
    auto* bottom = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    labels->addWidget(lblModel);
    labels->addWidget(lblSerial);
    labels->addWidget(lblCtrlr);
    bottom->addLayout(labels, 1);
    const DialogButtons buttons = AddDialogButtons(this, bottom, 140);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    cmdHelp = buttons.help;
    cmdOK->setToolTip(QStringLiteral("Accept changes and close form"));
    cmdCancel->setToolTip(QStringLiteral("Close without accepting any changes"));
    top->addLayout(bottom);
}

// A change of selection makes two buttons emit toggled, one going off and one coming on; the test
// of `on` leaves a single Select call. The choice goes into mModel at once, which is why
// TakeEntries does not read the radio buttons.
void frmConfig::ConnectSelections()
{
    // The operator's selections (toggled(true): ShowModel blocks them, the model ran its rules already).
    for (int i = 0; i < 2; ++i) connect(optSync[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) SelectSync(mModel, i); });
    for (int i = 0; i < 3; ++i)
        connect(optRemInhibit[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) SelectRiMode(mModel, i); });
    for (int i = 0; i < 2; ++i)
        connect(optRILevel[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) SelectRiLevel(mModel, i); });
    for (int i = 0; i < 2; ++i)
        connect(optTHDMode[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) SelectThdMode(mModel, i); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdResetUserLimits, &QPushButton::clicked, this, [this] { cmdResetUserLimits_Click(); });
}

void frmConfig::ShowModel()
{
    const ConfigModel& m = mModel;
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    // findChildren searches the whole tree, so controls inside the group boxes are covered too.
    // The blockers live until the function returns; without them, checking a radio button would
    // call a Select function and change the model while it is still being shown.
    for (QObject* o : findChildren<QObject*>()) blockers.push_back(std::make_unique<QSignalBlocker>(o));
    txtProgramName->setText(m.programName);
    for (int i = 0; i < 22; ++i) {
        chkOption[i]->setText(m.optionCaption[i]);
        chkOption[i]->setEnabled(m.optionEnabled[i]);
        chkOption[i]->setChecked(m.optionChecked[i]);
    }
    fraSync->setHidden(!m.syncVisible);
    // The model's number is used directly as an index: sync, thdMode and riLevel must be 0 or 1,
    // and riMode 0 to 2. Checking one button clears its neighbour even with signals blocked, since
    // Qt does that without a signal.
    optSync[m.sync]->setChecked(true);
    lblCtrlr->setText(m.controllerText);
    fraPhase->setHidden(!m.phaseVisible);
    txtPhase->setText(m.phaseText);
    fraImpedance->setHidden(!m.impedanceVisible);
    for (int i = 0; i < 4; ++i) txtImpedance[i]->setText(m.impedanceText[i]);
    for (int i = 0; i < 3; ++i) {
        chkAllowMode[i]->setChecked(m.allowChecked[i]);
        chkAllowMode[i]->setEnabled(m.allowEnabled[i]);
    }
    for (int i = 0; i < 8; ++i) {
        txtSoft[i]->setText(m.softText[i]);
        txtSoft[i]->setEnabled(m.softEnabled[i]);
    }
    lblVOptUserLimit->setText(m.vOptText);
    lblVOptUserLimit->setHidden(!m.vOptVisible);
    lblModel->setText(m.modelText);
    lblSerial->setText(m.serialText);
    for (int i = 0; i < 7; ++i) txtLimit[i]->setText(m.limitText[i]);
    fraTHDMode->setHidden(!m.thdVisible);
    optTHDMode[m.thdMode]->setChecked(true);
    Ascii_xFrs->setChecked(m.ascii);
    chkDataEntryError->setChecked(m.entryErrors);
    txtSystemSetting->setText(m.systemText);
    fraRemInhLevel->setHidden(!m.riLevelVisible);
    optRILevel[m.riLevel]->setChecked(true);
    fraRemoteInhibit->setHidden(!m.riModeVisible);
    optRemInhibit[m.riMode]->setChecked(true);
}

// Texts are stored as typed, with no parsing or range check at this point. Fields the operator
// cannot edit are left out, so the model's own values for them stand.
void frmConfig::TakeEntries()
{
    ConfigModel& m = mModel;
    m.programName = txtProgramName->text();
    for (int i = 0; i < 22; ++i) m.optionChecked[i] = chkOption[i]->isChecked();
    for (int i = 0; i < 3; ++i) m.allowChecked[i] = chkAllowMode[i]->isChecked();
    for (int i = 0; i < 8; ++i) m.softText[i] = txtSoft[i]->text();
    m.ascii = Ascii_xFrs->isChecked();
    m.entryErrors = chkDataEntryError->isChecked();
}

void frmConfig::Form_Activate()
{
    // The flags are saved once per opening. A second activation while the dialog is up must not
    // replace the values kept for Cancel with newer ones, nor reset the result.
    if (!mShowing) {
        mShowing = true;
        gDialogResult = 0;
        mAcRegenBefore = gAcRegenAvail;
        mDcRegenBefore = gDcRegenAvail;
    }
    // The entries go into the model before the activation step, because ShowModel rewrites the
    // controls afterwards and would otherwise throw away what was typed.
    TakeEntries();
    ActivateConfigModel(mModel);
    ShowModel();
}

void frmConfig::cmdResetUserLimits_Click()
{
    // Changes just the boxes. The model receives the texts at the next TakeEntries, so Cancel
    // after a reset leaves the limits unapplied.
    const auto texts = UserLimitResetTexts();
    for (int i = 0; i < 8; ++i) txtSoft[i]->setText(texts[i]);
}

// Flags, result and entries are set before ApplyConfiguration runs. If that returns false the
// dialog stays open for correction, and a later Cancel sets gDialogResult back to 0 and restores
// both flags.
void frmConfig::cmdOK_Click()
{
    gAcRegenAvail = chkOption[18]->isChecked();
    gDcRegenAvail = chkOption[20]->isChecked();
    gDialogResult = 1;
    TakeEntries();
    if (!ApplyConfiguration(mModel)) return;
    // The model is given up here, after its last use; the code that follows does not read mModel.
    Unload();
    QDialog::accept();
}

// Restores the flags as Form_Activate found them, which also undoes an earlier OK that
// ApplyConfiguration turned down.
void frmConfig::cmdCancel_Click()
{
    gDialogResult = 0;
    gAcRegenAvail = mAcRegenBefore;
    gDcRegenAvail = mDcRegenBefore;
    Unload();
    // The class name is essential: a plain reject() would reach the override below, which calls
    // this method again without end.
    QDialog::reject();
}

// Qt sends both Escape and the close box through this virtual, so those ways out restore the flags
// as well.
void frmConfig::reject() { cmdCancel_Click(); }

// Clearing mShowing lets a following Form_Activate count as a new opening and save the flags
// afresh.
void frmConfig::Unload()
{
    mShowing = false;
    Forms::UnloadConfig();
}

void OpenConfig(QWidget* owner)
{
    // Each opening shows the program and the source as they are now, not as they were when a caller
    // first read the window's boxes (possibly before the start-up had read the source's options).
    if (Forms::frmConfigLoaded()) Forms::UnloadConfig();
    // Constructed after the unload because the constructor binds mModel; the other order would
    // leave the dialog on the old model. The dialog lives on the stack, and exec holds it there
    // until OK or Cancel.
    frmConfig w(owner);
    CenterForm(&w);
    // Called directly before exec, so the activation step has settled texts and visible groups
    // before the operator sees them.
    w.Form_Activate();
    w.exec();
}
