// ---- Stubs until the front panel and the menus land ------------------------------------------------------
// The controls, menus and procedures of the front-panel, view and menu sections that the shell uses, in
// their least form. Delete this file (and the marked block of frmMain.h) when those sections land.
#include "app/forms.h"
#include "app/frmMain.h"
#include "link/globals.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QVBoxLayout>

void frmMain::CreateStubControls()
{
    imgTrelvane = new QLabel(centralWidget());
    imgTrelvane->setObjectName(QStringLiteral("imgTrelvane"));
    imgTrelvane->setPixmap(QIcon(QStringLiteral(":/images/imgTrelvane.svg")).pixmap(96, 24));
    imgTrelvane->setVisible(false);
    centralWidget()->layout()->addWidget(imgTrelvane);
    auto* panel = new QWidget(centralWidget());
    auto* grid = new QGridLayout(panel);
    chkFront = new QCheckBox(QStringLiteral("Front Panel Loc&k"), panel);
    chkFront->setObjectName(QStringLiteral("chkFront"));
    connect(chkFront, &QCheckBox::toggled, this, [](bool on) {
        if (on) host().TickFrontPanelLock();
    });
    grid->addWidget(chkFront, 0, 0);

    auto* fraRange = new QGroupBox(QStringLiteral("Range"), panel);
    auto* rangeRow = new QVBoxLayout(fraRange);
    const char* ranges[3] = {"150 V", "300 V", "400 V"};
    for (int i = 0; i < 3; ++i) {
        optRange[i] = new QRadioButton(QString::fromLatin1(ranges[i]), fraRange);
        optRange[i]->setObjectName(QStringLiteral("optRange%1").arg(i));
        rangeRow->addWidget(optRange[i]);
        // Selecting a range programs it only while the handlers may send.
        connect(optRange[i], &QRadioButton::toggled, this, [i](bool on) {
            if (on) gVoltRange = i;
        });
    }
    grid->addWidget(fraRange, 1, 0);

    fraPhase = new QGroupBox(QStringLiteral("Phase Mode"), panel);
    fraPhase->setObjectName(QStringLiteral("fraPhase"));
    auto* phaseRow = new QVBoxLayout(fraPhase);
    const char* phases[2] = {"1Phs", "3Phs"};
    for (int i = 0; i < 2; ++i) {
        optPhase[i] = new QRadioButton(QString::fromLatin1(phases[i]), fraPhase);
        optPhase[i]->setObjectName(QStringLiteral("optPhase%1").arg(i));
        phaseRow->addWidget(optPhase[i]);
    }
    optPhase[0]->setChecked(true);
    grid->addWidget(fraPhase, 1, 1);

    chkALC = new QCheckBox(QStringLiteral("ALC"), panel);
    chkALC->setObjectName(QStringLiteral("chkALC"));
    grid->addWidget(chkALC, 0, 1);

    fraVoltRef = new QGroupBox(QStringLiteral("Input Voltage Ref."), panel);
    fraVoltRef->setObjectName(QStringLiteral("fraVoltRef"));
    fraVoltRef->setVisible(false);
    grid->addWidget(fraVoltRef, 0, 2);

    auto* phaseBox = new QWidget(panel);
    auto* cols = new QGridLayout(phaseBox);
    fraWave = new QGroupBox(QStringLiteral("Wav&eforms:"), panel);
    fraWave->setObjectName(QStringLiteral("fraWave"));
    auto* waveRow = new QGridLayout(fraWave);
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        chkPh[i] = new QCheckBox(QStringLiteral("Phase %1").arg(QLatin1String(names[i])), phaseBox);
        lblAmp[i] = new QLabel(QStringLiteral("0.0"), phaseBox);
        lblCur[i] = new QLabel(QStringLiteral("0.0"), phaseBox);
        lblPhs[i] = new QLabel(QStringLiteral("0.0"), phaseBox);
        lblOffset[i] = new QLabel(QStringLiteral("0.0"), phaseBox);
        optPhaseSelect[i] = new QRadioButton(QString::fromLatin1(names[i]), phaseBox);
        const QList<QWidget*> col{chkPh[i], lblAmp[i], lblCur[i], lblPhs[i], lblOffset[i], optPhaseSelect[i]};
        for (int r = 0; r < col.size(); ++r) cols->addWidget(col[r], r, i);
        lblWave[i] = new QLabel(QString::fromLatin1(names[i]), fraWave);
        cmbWave[i] = new QComboBox(fraWave);
        cmbWave[i]->addItem(QStringLiteral("SINEWAVE"));
        waveRow->addWidget(lblWave[i], 0, i);
        waveRow->addWidget(cmbWave[i], 1, i);
    }
    grid->addWidget(phaseBox, 2, 0, 1, 3);
    grid->addWidget(fraWave, 3, 0, 1, 3);
    centralWidget()->layout()->addWidget(panel);

    mnuSource = menuBar()->addMenu(QStringLiteral("&Source"))->menuAction();
    mnuSource->setObjectName(QStringLiteral("mnuSource"));
    mnuMeas = menuBar()->addMenu(QStringLiteral("&Measurements"))->menuAction();
    mnuMeas->setObjectName(QStringLiteral("mnuMeas"));
    QMenu* apps = menuBar()->addMenu(QStringLiteral("&Applications"));
    mnuApps = apps->menuAction();
    mnuApps->setObjectName(QStringLiteral("mnuApps"));
    mnuRegControl = apps->addAction(QStringLiteral("&Regenerate Control"));
    mnuRegControl->setObjectName(QStringLiteral("mnuRegControl"));
    mnuACRegControl = apps->addAction(QStringLiteral("&AC Regenerate Control"));
    mnuACRegControl->setObjectName(QStringLiteral("mnuACRegControl"));
    mnuDCRegControl = apps->addAction(QStringLiteral("&DC Regenerate Control"));
    mnuDCRegControl->setObjectName(QStringLiteral("mnuDCRegControl"));
}

void frmMain::ShowSettings()
{
    mShowingSettings = true;
    mShowingSettings = false;
}

void frmMain::SetPhaseModeControls()
{
    mSettingPhaseControls = true;
    mSettingPhaseControls = false;
}

void frmMain::SetImpedanceAvailability() {}
void frmMain::SetControlLocations() {}

void frmMain::ReDrawMainGUI()
{
    if (lblDemoMode) lblDemoMode->setVisible(gInterfaceType == InterfaceSimulation);
    update();
}

void frmMain::UpdateMainWindow()
{
    mUpdatingWindow = true;
    if (gSeries == QLatin1String("HVT") || gSeries == QLatin1String("KQ") || gSeries == QLatin1String("ZT"))
        gAppTitle = gSeries + QStringLiteral(" GUI");
    mUpdatingWindow = false;
}

void frmMain::SetReGenMenuItems(const QString& firmwareBuild, bool regenMenuItemVisible)
{
    if (firmwareBuild.toUpper().contains(QLatin1String("VER"))) {
        mnuRegControl->setEnabled(!regenMenuItemVisible);
        mnuRegControl->setVisible(!regenMenuItemVisible);
        mnuACRegControl->setEnabled(regenMenuItemVisible);
        mnuDCRegControl->setEnabled(regenMenuItemVisible);
    } else {
        mnuACRegControl->setEnabled(!regenMenuItemVisible);
        mnuDCRegControl->setEnabled(!regenMenuItemVisible);
    }
    DoEvents();
}

bool frmMain::OpenCommandLineSetupFile(const QString& path)
{
    Forms::Run(QStringLiteral("LoadSetupFile"), Forms::Action::ShowModal);
    (void)path;
    return false;
}

#define KQZT_OPENER(handler, window) \
    void frmMain::handler() { Forms::Run(QStringLiteral(window), Forms::Action::ShowModal, nullptr); }
KQZT_OPENER(mnuFNew_Click, "mnuFNew")
KQZT_OPENER(mnuFOpen_Click, "mnuFOpen")
KQZT_OPENER(mnuFSave_Click, "mnuFSave")
KQZT_OPENER(mnuSTrans_Click, "frmTrans")
KQZT_OPENER(mnuSSequencer_Click, "frmSequencer")
KQZT_OPENER(mnuSInit_Click, "frmInit")
KQZT_OPENER(mnuSConf_Click, "frmConfig")
KQZT_OPENER(mnuSInter_Click, "frmInter")
KQZT_OPENER(mnuOViewer_Click, "frmViewer")
KQZT_OPENER(mnuWHarm_Click, "frmHarmgen")
KQZT_OPENER(mnuWArb_Click, "frmArb")
KQZT_OPENER(mnuMStand_Click, "frmMeas")
KQZT_OPENER(mnuMAnal_Click, "frmHMeas")
KQZT_OPENER(mnuMHarm_Click, "frmHarmComp")
KQZT_OPENER(mnuMWave_Click, "frmTMeas")
KQZT_OPENER(mnuAIEC11_Click, "frmIEC11")
KQZT_OPENER(mnuAIEC13_Click, "frmNewIEC413")
KQZT_OPENER(mnuAIEC14_Click, "frmNewIEC414")
KQZT_OPENER(mnuAIEC17_Click, "frmNewIEC417")
KQZT_OPENER(mnuAIEC27_Click, "frmNewIEC427")
KQZT_OPENER(mnuAIEC28_Click, "frmNewIEC428")
KQZT_OPENER(mnuAIEC29_Click, "frmNewIEC429")
KQZT_OPENER(mnuADO160Tables_Click, "frmDO160Tables")
KQZT_OPENER(mnuAMS704Tables_Click, "frmMS704_Tables")
KQZT_OPENER(mnuAABDTables_Click, "frmABD010018Tables")
KQZT_OPENER(mnuAABDA350Tables_Click, "frmABD_A350Tables")
KQZT_OPENER(mnuAAirbusAMDTables_Click, "frmAMD24_Tables")
KQZT_OPENER(mnuAB787Tables_Click, "frmB787_Tables")
KQZT_OPENER(mnuHContents_Click, "Help")
KQZT_OPENER(mnuHAbout_Click, "frmAbout")
#undef KQZT_OPENER
// ---- End of the stubs ------------------------------------------------------------------------------------
