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

// Gives the main window the menus and menu handlers that the rest of the shell refers to.
// CreateStubControls fills the menu bar and keeps the QAction of each top-level menu, so hiding or
// disabling that action affects the whole menu. The handlers below come from one macro: each hands
// a window name to Forms::Run for a modal run. The main tool bar reaches these handlers through
// its table of member pointers, so a renamed handler must be renamed there too.
void frmMain::CreateStubControls()
{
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

// The result is false whatever the modal run does, and the path plays no part in it, so a caller
// can't tell one file from another by this call.
bool frmMain::OpenCommandLineSetupFile(const QString& path)
{
    Forms::Run(QStringLiteral("LoadSetupFile"), Forms::Action::ShowModal);
    (void)path;
    return false;
}

// KQZT_OPENER(mnuSTrans_Click, "frmTrans") defines frmMain::mnuSTrans_Click(), which runs
// "frmTrans". The window must be a string literal because QStringLiteral works at compile time,
// and the handler must already be declared in frmMain.
#define KQZT_OPENER(handler, window) \
    void frmMain::handler() { Forms::Run(QStringLiteral(window), Forms::Action::ShowModal, nullptr); }
// The window name can't be derived from the handler's name: mnuMAnal_Click runs "frmHMeas" and
// mnuMWave_Click runs "frmTMeas".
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
