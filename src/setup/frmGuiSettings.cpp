/*
 * Shows four delays in milliseconds and four preferences held in globals, and writes them back
 * when the dialog closes. Form_Load copies the globals into the controls, the operator edits them
 * there, and done() copies them back through Form_QueryUnload before the dialog ends. There is no
 * way to discard edits: Escape and the title bar's close button take the same path as a normal
 * close. OpenGuiSettings therefore has to load the controls before it runs the dialog.
 */
#include "setup/frmGuiSettings.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "core/host.h"
#include "setup/dialogparts.h"
#include "setup/programsettings_logic.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

frmGuiSettings::frmGuiSettings(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmGuiSettings"));
    setWindowTitle(QStringLiteral("GUI Program Settings"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* top = new QVBoxLayout(this);
    fraInterface = new QGroupBox(QStringLiteral("Interface related:"), this);
    auto* g = new QGridLayout(fraInterface);
    // Holds the address of the member pointer, not the pointer, because the boxes do not exist
    // until the loop below creates them and stores them through it.
    struct Row {
        QLineEdit** box;
        const char* label;
        const char* tip;
    };
    const Row rows[4] = {{&txtLANDelay, "LAN Query delay:", "Controls bus throughput."},
                         {&txtCmdDelay, "Command delay:", "Controls bus throughput."},
                         {&txtArbDelay, "Waveform Download delay:", "Allows time to save waveform data to NVM."},
                         {&txtVSlider, "Volt Slider delay:", "Controls update rate when scrolling voltage slider."}};
    for (int r = 0; r < 4; ++r) {
        g->addWidget(new QLabel(QLatin1String(rows[r].label), fraInterface), r, 0);
        auto* e = new QLineEdit(fraInterface);
        e->setAlignment(Qt::AlignCenter);
        e->setFixedWidth(70);
        e->setToolTip(QLatin1String(rows[r].tip));
        *rows[r].box = e;
        g->addWidget(e, r, 1);
        g->addWidget(new QLabel(QStringLiteral("ms"), fraInterface), r, 2);
    }
    cmdSetDefaults = new QPushButton(QStringLiteral("Reset to Defaults"), fraInterface);
    // In a dialog, Enter in a delay box would otherwise press this auto-default button and
    // overwrite all four entries.
    cmdSetDefaults->setAutoDefault(false);
    g->addWidget(cmdSetDefaults, 4, 0, 1, 3, Qt::AlignLeft);
    top->addWidget(fraInterface);

    fraUserPreferences = new QGroupBox(QStringLiteral("User Preferences:"), this);
    auto* p = new QVBoxLayout(fraUserPreferences);
    chkDataEntryError = new QCheckBox(QStringLiteral("Show Error message popup on invalid data entries on Main GUI screen."), fraUserPreferences);
    chkDataEntryError->setToolTip(QStringLiteral("Invalid entries will always be ignored. This is to notify operator only."));
    chkAutoRefresh = new QCheckBox(QStringLiteral("Automatically refresh Main Gui screen on focus"), fraUserPreferences);
    chkCoupledMode = new QCheckBox(QStringLiteral("Enable 3 Phase Coupling in Main Gui screen."), fraUserPreferences);
    chkCoupledMode->setToolTip(QStringLiteral("Program all three phases if all are selected. (Phase coupled mode)."));
    chkZnetOption = new QCheckBox(QStringLiteral("Display ZNET-3-75 Control on Main GUI screen."), fraUserPreferences);
    chkZnetOption->setToolTip(QStringLiteral("Enabled only if ZNET-3-75 Flicker Impedance is connected to KQ45 System Interface."));
    for (QCheckBox* c : {chkDataEntryError, chkAutoRefresh, chkCoupledMode, chkZnetOption}) p->addWidget(c);
    top->addWidget(fraUserPreferences);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    cmdHelp->setAutoDefault(false);
    top->addWidget(cmdHelp, 0, Qt::AlignRight);
    connect(cmdSetDefaults, &QPushButton::clicked, this, [this] { cmdSetDefaults_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(700); });
}

void frmGuiSettings::Form_Load()
{
    txtLANDelay->setText(QString::number(gLanRecDelay));
    txtCmdDelay->setText(QString::number(gCmdDelay));
    txtArbDelay->setText(QString::number(gArbDownloadDelay));
    txtVSlider->setText(QString::number(gVSliderDelay));
    chkDataEntryError->setChecked(gDisplayEntryErrors);
    chkAutoRefresh->setChecked(gAutoRefresh);
    chkCoupledMode->setChecked(gPhaseCoupling);
    chkZnetOption->setChecked(gZnetOption);
}

// Changes only the four boxes; the globals follow when the dialog closes. The preferences keep
// their ticks.
void frmGuiSettings::cmdSetDefaults_Click()
{
    const DelayDefaults d = DefaultDelays(NewSyntaxOrFalse());
    txtCmdDelay->setText(d.cmd);
    txtArbDelay->setText(d.arb);
    txtLANDelay->setText(d.lan);
    txtVSlider->setText(d.slider);
}

void frmGuiSettings::Form_QueryUnload()
{
    // Each delay's present value is passed along with its text, and the result replaces that same
    // global, so box and global must stay paired.
    gLanRecDelay = ConvertDelay(txtLANDelay->text(), gLanRecDelay);
    gCmdDelay = ConvertDelay(txtCmdDelay->text(), gCmdDelay);
    gArbDownloadDelay = ConvertDelay(txtArbDelay->text(), gArbDownloadDelay);
    gVSliderDelay = ConvertDelay(txtVSlider->text(), gVSliderDelay);
    gDisplayEntryErrors = chkDataEntryError->isChecked();
    gAutoRefresh = chkAutoRefresh->isChecked();
    gPhaseCoupling = chkCoupledMode->isChecked();
    gZnetOption = chkZnetOption->isChecked();
    // The main window follows the stored choice at once, on each close, even when the box was not
    // changed.
    host().SetZnetFrameVisible(gZnetOption);
}

// QDialog's accept() and reject() both end here, and its close box and Escape go through reject(),
// so this one override covers them all. Storing comes first, so the globals are up to date when
// exec() returns.
void frmGuiSettings::done(int result)
{
    Form_QueryUnload();
    QDialog::done(result);
}

void OpenGuiSettings(QWidget* owner)
{
    frmGuiSettings w(owner);
    w.Form_Load();
    w.exec();
}
