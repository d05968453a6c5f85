// The main window's menu bar and the handlers of the Source, Waveforms, Measurements, Applications,
// Options and Help menus. What an entry checks, asks and programs is decided by CheckMenuEntry
// (menulogic.h); the handlers carry it out.
#include "shell/forms.h"
#include "app/frmMain.h"
#include "app/frontpanel_logic.h"
#include "app/frontpanel_support.h"
#include "app/menulogic.h"
#include "app/reinit.h"
#include "calibration/calibrationaccess.h"
#include "io/exchange.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "platform/system/leadingnumber.h"
#include "shell/help.h"
#include "link/hwconfig.h"
#include "link/interfacegate.h"
#include "link/modeltable.h"
#include "link/predicates.h"
#include "link/steadystate.h"
#include "io/waits.h"
#include "platform/events/msgbox.h"
#include "setup/setupforms.h"
#include "shell/runregistry.h"
#include "shell/windowkinds.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolBar>
#include <algorithm>
#include <exception>

namespace {

using Member = QAction* frmMain::*;
using Handler = void (frmMain::*)();

struct MenuBinding {
    const char* name;
    Member member;
    Handler handler;   // nullptr: a menu, a separator or an item without handler
};

// Every item of the menu bar with its member and its Click handler.
const MenuBinding kBindings[] = {
    {"mnuFile", &frmMain::mnuFile, nullptr},
    {"mnuFNew", &frmMain::mnuFNew, &frmMain::mnuFNew_Click},
    {"mnuFOpen", &frmMain::mnuFOpen, &frmMain::mnuFOpen_Click},
    {"mnuFSave", &frmMain::mnuFSave, &frmMain::mnuFSave_Click},
    {"mnuFAs", &frmMain::mnuFAs, &frmMain::mnuFAs_Click},
    {"mnuBar0", &frmMain::mnuBar0, nullptr},
    {"mnuFPrintSet", &frmMain::mnuFPrintSet, &frmMain::mnuFPrintSet_Click},
    {"mnuFBar1", &frmMain::mnuFBar1, nullptr},
    {"mnuFExit", &frmMain::mnuFExit, &frmMain::mnuFExit_Click},
    {"mnuSource", &frmMain::mnuSource, nullptr},
    {"mnuSTrans", &frmMain::mnuSTrans, &frmMain::mnuSTrans_Click},
    {"mnuSListEdit", &frmMain::mnuSListEdit, &frmMain::mnuSListEdit_Click},
    {"mnuSModulation", &frmMain::mnuSModulation, &frmMain::mnuSModulation_Click},
    {"mnuSSequencer", &frmMain::mnuSSequencer, &frmMain::mnuSSequencer_Click},
    {"mnuSInterharmonics", &frmMain::mnuSInterharmonics, &frmMain::mnuSInterharmonics_Click},
    {"mnuSBar1", &frmMain::mnuSBar1, nullptr},
    {"mnuSInit", &frmMain::mnuSInit, &frmMain::mnuSInit_Click},
    {"mnuSBar2", &frmMain::mnuSBar2, nullptr},
    {"mnuSModel", &frmMain::mnuSModel, &frmMain::mnuSModel_Click},
    {"mnuSConf", &frmMain::mnuSConf, &frmMain::mnuSConf_Click},
    {"mnuSInter", &frmMain::mnuSInter, &frmMain::mnuSInter_Click},
    {"mnuSBar3", &frmMain::mnuSBar3, nullptr},
    {"mnuSCal", &frmMain::mnuSCal, nullptr},
    {"mnuSCalOutput", &frmMain::mnuSCalOutput, &frmMain::mnuSCalOutput_Click},
    {"mnuSCalMeas", &frmMain::mnuSCalMeas, &frmMain::mnuSCalMeas_Click},
    {"mnuSCalRep", &frmMain::mnuSCalRep, &frmMain::mnuSCalRep_Click},
    {"mnuSCalBar1", &frmMain::mnuSCalBar1, nullptr},
    {"mnuSCalCheck", &frmMain::mnuSCalCheck, &frmMain::mnuSCalCheck_Click},
    {"mnuSCalHFVolt", &frmMain::mnuSCalHFVolt, &frmMain::mnuSCalHFVolt_Click},
    {"mnuSDisplay", &frmMain::mnuSDisplay, &frmMain::mnuSDisplay_Click},
    {"mnuWave", &frmMain::mnuWave, nullptr},
    {"mnuWHarm", &frmMain::mnuWHarm, &frmMain::mnuWHarm_Click},
    {"mnuWArb", &frmMain::mnuWArb, &frmMain::mnuWArb_Click},
    {"mnuWBar1", &frmMain::mnuWBar1, nullptr},
    {"mnuWLibrary", &frmMain::mnuWLibrary, &frmMain::mnuWLibrary_Click},
    {"mnuMeas", &frmMain::mnuMeas, nullptr},
    {"mnuMStand", &frmMain::mnuMStand, &frmMain::mnuMStand_Click},
    {"mnuMAnal", &frmMain::mnuMAnal, &frmMain::mnuMAnal_Click},
    {"mnuMHarm", &frmMain::mnuMHarm, &frmMain::mnuMHarm_Click},
    {"mnuMWave", &frmMain::mnuMWave, &frmMain::mnuMWave_Click},
    {"mnuMBar1", &frmMain::mnuMBar1, nullptr},
    {"mnuMWattHour", &frmMain::mnuMWattHour, &frmMain::mnuMWattHour_Click},
    {"mnuMBar2", &frmMain::mnuMBar2, nullptr},
    {"mnuMData", &frmMain::mnuMData, &frmMain::mnuMData_Click},
    {"mnuApps", &frmMain::mnuApps, nullptr},
    {"mnuAIEC11", &frmMain::mnuAIEC11, &frmMain::mnuAIEC11_Click},
    {"mnuAIEC13", &frmMain::mnuAIEC13, &frmMain::mnuAIEC13_Click},
    {"mnuAIEC14", &frmMain::mnuAIEC14, &frmMain::mnuAIEC14_Click},
    {"mnuAIEC17", &frmMain::mnuAIEC17, &frmMain::mnuAIEC17_Click},
    {"mnuAIEC27", &frmMain::mnuAIEC27, &frmMain::mnuAIEC27_Click},
    {"mnuAIEC28", &frmMain::mnuAIEC28, &frmMain::mnuAIEC28_Click},
    {"mnuAIEC29", &frmMain::mnuAIEC29, &frmMain::mnuAIEC29_Click},
    {"mnuABar1", &frmMain::mnuABar1, nullptr},
    {"mnuAMIL", &frmMain::mnuAMIL, nullptr},
    {"mnuAMS704Tables", &frmMain::mnuAMS704Tables, &frmMain::mnuAMS704Tables_Click},
    {"mnuAMS704FW", &frmMain::mnuAMS704FW, &frmMain::mnuAMS704FW_Click},
    {"mnuARTCA", &frmMain::mnuARTCA, nullptr},
    {"mnuADO160Tables", &frmMain::mnuADO160Tables, &frmMain::mnuADO160Tables_Click},
    {"mnuADO160FW", &frmMain::mnuADO160FW, &frmMain::mnuADO160FW_Click},
    {"mnuARTCABar1", &frmMain::mnuARTCABar1, nullptr},
    {"mnuARTCADCRipple", &frmMain::mnuARTCADCRipple, &frmMain::mnuARTCADCRipple_Click},
    {"mnuAABD", &frmMain::mnuAABD, nullptr},
    {"mnuAABDTables", &frmMain::mnuAABDTables, &frmMain::mnuAABDTables_Click},
    {"mnuAABDA350Tables", &frmMain::mnuAABDA350Tables, &frmMain::mnuAABDA350Tables_Click},
    {"mnuAABDTransients", &frmMain::mnuAABDTransients, &frmMain::mnuAABDTransients_Click},
    {"mnuAABDBar1", &frmMain::mnuAABDBar1, nullptr},
    {"mnuAAirbusAMDTables", &frmMain::mnuAAirbusAMDTables, &frmMain::mnuAAirbusAMDTables_Click},
    {"mnuAABD_AMDRipple", &frmMain::mnuAABD_AMDRipple, &frmMain::mnuAABD_AMDRipple_Click},
    {"mnuABoeing", &frmMain::mnuABoeing, nullptr},
    {"mnuAB787Tables", &frmMain::mnuAB787Tables, &frmMain::mnuAB787Tables_Click},
    {"mnuAB787Bar1", &frmMain::mnuAB787Bar1, nullptr},
    {"mnuAB787DCRipple", &frmMain::mnuAB787DCRipple, &frmMain::mnuAB787DCRipple_Click},
    {"mnuABar2", &frmMain::mnuABar2, nullptr},
    {"mnuRegControl", &frmMain::mnuRegControl, &frmMain::mnuRegControl_Click},
    {"mnuACRegControl", &frmMain::mnuACRegControl, &frmMain::mnuACRegControl_Click},
    {"mnuDCRegControl", &frmMain::mnuDCRegControl, &frmMain::mnuDCRegControl_Click},
    {"mnuOptions", &frmMain::mnuOptions, nullptr},
    {"mnuOViewer", &frmMain::mnuOViewer, &frmMain::mnuOViewer_Click},
    {"mnuOMacros", &frmMain::mnuOMacros, &frmMain::mnuOMacros_Click},
    {"mnuOBar1", &frmMain::mnuOBar1, nullptr},
    {"mnuOReports", &frmMain::mnuOReports, &frmMain::mnuOReports_Click},
    {"mnuOScope", &frmMain::mnuOScope, &frmMain::mnuOScope_Click},
    {"mnuODmm", &frmMain::mnuODmm, nullptr},   // choosing it does nothing
    {"mnuOGuiSettings", &frmMain::mnuOGuiSettings, &frmMain::mnuOGuiSettings_Click},
    {"mnuHelp", &frmMain::mnuHelp, nullptr},
    {"mnuHContents", &frmMain::mnuHContents, &frmMain::mnuHContents_Click},
    {"mnuHSearch", &frmMain::mnuHSearch, &frmMain::mnuHSearch_Click},
    {"mnuBar2", &frmMain::mnuBar2, nullptr},
    {"mnuHAbout", &frmMain::mnuHAbout, &frmMain::mnuHAbout_Click},
};

bool HasChildren(const char* name)
{
    for (const MenuItemDef& d : MenuBarItems())
        if (qstrcmp(d.parent, name) == 0) return true;
    return false;
}

} // namespace

void frmMain::BuildMenus()
{
    QHash<QString, QMenu*> menus;
    QHash<QString, const MenuBinding*> bindings;
    for (const MenuBinding& b : kBindings) bindings.insert(QLatin1String(b.name), &b);
    for (const MenuItemDef& d : MenuBarItems()) {
        const QString name = QLatin1String(d.name);
        const QString caption = QString::fromUtf8(d.caption);
        QAction* action = nullptr;
        if (!*d.parent) {
            QMenu* menu = menuBar()->addMenu(caption);
            menu->setObjectName(name + QStringLiteral("_menu"));
            menus.insert(name, menu);
            action = menu->menuAction();
        } else {
            QMenu* parent = menus.value(QLatin1String(d.parent));
            if (caption == QLatin1String("-")) {
                action = parent->addSeparator();
            } else if (HasChildren(d.name)) {
                QMenu* sub = parent->addMenu(caption);
                sub->setObjectName(name + QStringLiteral("_menu"));
                menus.insert(name, sub);
                action = sub->menuAction();
            } else {
                action = parent->addAction(caption);
            }
        }
        action->setObjectName(name);
        const MenuBinding* b = bindings.value(name);
        if (!b) continue;
        this->*(b->member) = action;
        if (b->handler) {
            const Handler h = b->handler;
            // Triggered only by the operator (or the tool bar calling the handler itself).
            connect(action, &QAction::triggered, this, [this, h] { (this->*h)(); });
        }
    }
    // Opening the Applications menu sets the regenerative-control items.
    connect(menus.value(QStringLiteral("mnuApps")), &QMenu::aboutToShow, this, [this] { mnuApps_Click(); });
}

QAction* frmMain::MenuAction(const QString& name) const
{
    for (const MenuBinding& b : kBindings)
        if (name == QLatin1String(b.name)) return this->*(b.member);
    return nullptr;
}

void frmMain::ReportMenuError(const char* where, const QString& what)
{
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    SetStatusText(1, QLatin1String(where) + QStringLiteral(": ") + what);
}

void frmMain::RunSourceSteps(const QList<SourceStep>& steps)
{
    for (const SourceStep& s : steps) {
        try {
            if (s.command.isEmpty()) Delay(float(s.pauseMs));
            else SendCommandNoCheck(0, s.command);
        } catch (const std::exception& e) {
            ReportMenuError("frmMain", QString::fromUtf8(e.what()));
        }
    }
}

void frmMain::MainWindowRefresh()
{
    if (!SourceConnected()) return;
    const bool events = mEventsEnabled;
    mEventsEnabled = false;
    if (!mUpdatingWindow) UpdateMainWindow();
    mEventsEnabled = events;
}

void frmMain::SetWindowLock(bool locked)
{
    if (Toolbar1) Toolbar1->setEnabled(!locked);
    if (mnuApps) mnuApps->setEnabled(!locked);
}

void frmMain::RunMenuEntry(MenuId id)
{
    const char* item = MenuEntry(id).item;
    try {
        MenuConditions c;
        c.outputMode = gOutputMode;
        c.voltRange = gVoltRange;
        c.phaseMode = gPhaseMode;
        c.freq = gFreq;
        c.outputOn = gOutputOn;
        c.opt411 = gOption[Opt411] == 1;
        c.interfaceType = gInterfaceType;
        c.newSyntax = UsesNewSyntax();
        c.acModeButton = ModeButtonSelected(ModeAc);
        c.dcModeButton = ModeButtonSelected(ModeDc);
        // A window that cannot open refuses the entry before it asks or sends anything.
        // (The gate names the window when it opens one; it may choose another by firmware.)
        const MenuGate first = CheckMenuEntry(id, c);
        const QString window = first.kind == GateKind::Open ? first.window : QString::fromLatin1(MenuEntry(id).window);
        if (!window.isEmpty() && !Forms::Has(window)) {
            SetStatusText(1, Forms::NotAvailableText(window));
            return;
        }
        if (id == MenuId::AMS704FW) c.ms704SetupOk = CheckMs704Setup();
        if (id == MenuId::ADO160FW) c.do160SetupOk = CheckDo160Setup();
        if (id == MenuId::AMS704Tables) c.phaseAnglesOk = CheckPhaseAngles();
        // While another window's run is under way, an entry that would open a loop of its own on top of
        // that run's wait (a window shown modally, a question, the calibration password), or whose window
        // talks to the source as it opens (the run owns the source), is refused before it asks or sends
        // anything.
        if ((MenuEntryOpensALoop(id, c) || MenuEntryNeedsTheSource(id, c))
            && RunRegistry::RefuseWhileRunUnderWay(this, RunRegistry::RunRefusal::OpenWindow))
            return;
        if (id == MenuId::SCalOutput || id == MenuId::SCalMeas) c.calPasswordOk = CheckCalibrationPassword();

        MenuGate gate = CheckMenuEntry(id, c);
        // An entry asks at most once: a confirmed entry that still asks ends below.
        if (gate.kind == GateKind::Ask) {
            if (MsgBox(gate.text, gate.style, gAppTitle) != gate.proceedAnswer) return;
            c.confirmed = true;
            gate = CheckMenuEntry(id, c);
        }
        switch (gate.kind) {
        case GateKind::Refuse:
            MsgBox(gate.text, gate.style, gAppTitle);
            if (gate.afterClose == AfterClose::Refresh) MainWindowRefresh();
            return;
        case GateKind::End:
        case GateKind::Ask:
            return;
        case GateKind::Open:
            break;
        }
        if (gate.programsState) {
            CommitMenuProgramming(id, c);
            if (id == MenuId::AMS704Tables) {
                // The angle labels follow the stored angles at once.
                for (int p = 1; p < 3; ++p)
                    if (lblPhs[p]) lblPhs[p]->setText(FormatDisplay(gPhase[p].PhaseAngle, QStringLiteral("##0.0")));
            }
        }
        OpenGatedWindow(id, gate);
    } catch (const std::exception& e) {
        ReportMenuError(item, QString::fromUtf8(e.what()));
    }
}

void frmMain::OpenGatedWindow(MenuId id, const MenuGate& gate)
{
    const char* item = MenuEntry(id).item;
    RunSourceSteps(gate.before);
    if (gate.reselectRelay) {
        // The relay is programmed again to the state the main window shows: the selected relay button's
        // handler runs once more for the same state.
        const int selected = optRelay[1] && optRelay[1]->isChecked()   ? 1
                             : optRelay[0] && optRelay[0]->isChecked() ? 0
                                                                       : -1;
        if (selected >= 0) optRelay_Click(selected);
    }
    if (gate.windowLock) SetWindowLock(true);
    QAction* own = MenuAction(QLatin1String(item));
    if (gate.disableOwnItem && own) own->setEnabled(false);
    if (gate.busyPointer) QApplication::setOverrideCursor(Qt::WaitCursor);

    bool opened = false;
    try {
        opened = Forms::Run(gate.window, gate.modal ? Forms::Action::ShowModal : Forms::Action::ShowModeless,
                            gate.ownedByMain ? this : nullptr, {}, this);
    } catch (const std::exception& e) {
        opened = true;   // the window's opener ran and failed: it counts as shown
        ReportMenuError(item, QString::fromUtf8(e.what()));
    }
    if (gate.setsOpenFlag && opened) {
        if (bool* flag = TableOpenFlag(id)) *flag = true;
    }
    if (gate.refillWaveLists && opened && fraWave && !fraWave->isHidden()) RefillMainWaveLists();
    if (gate.busyPointer && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();

    if (!gate.afterOnlyConnected || SourceConnected()) RunSourceSteps(gate.after);
    if (gate.afterClose == AfterClose::ReadBackRefresh && SourceConnected()) {
        ReadSteadyState(gModelIndex);
        MainWindowRefresh();
    } else if (gate.afterClose == AfterClose::Refresh) {
        MainWindowRefresh();
    }
    if (gate.disableOwnItem && own) own->setEnabled(true);
    if (gate.windowLock) SetWindowLock(false);
}

void frmMain::RefillMainWaveLists()
{
    // Setting the lists sends nothing to the source.
    const bool events = mEventsEnabled;
    mEventsEnabled = false;
    for (int p = 0; p < 3; ++p) {
        QComboBox* list = cmbWave[p];
        if (!list) continue;
        // A phase keeps its waveform while that name is still listed (a delete moves the others up).
        const QString kept = list->currentText();
        int index = gPhase[p].Waveform;
        {
            const QSignalBlocker block(list);
            list->clear();
            for (int i = 0; i <= gWaveCount && i < kWaveRegisters; ++i)
                if (!gWaveNames[i].isEmpty()) list->addItem(gWaveNames[i]);
            list->setCurrentIndex(-1);
        }
        const int byName = kept.isEmpty() ? -1 : list->findText(kept, Qt::MatchFixedString);
        if (byName >= 0) index = byName;
        else if (index > list->count() - 1) index = std::max(0, int(list->count()) - 1);
        gPhase[p].Waveform = index;
        // Selecting runs the list's own handler (with the events off it sends nothing).
        list->setCurrentIndex(index);
    }
    mEventsEnabled = events;
}

void frmMain::mnuApps_Click()
{
    // Reading the box creates the configuration window hidden when it does not exist yet.
    gAcRegenAvail = Forms::ConfigOption(OptSnk) == 1;
    if (mnuACRegControl) mnuACRegControl->setEnabled(gAcRegenAvail);
    if (mnuDCRegControl) mnuDCRegControl->setEnabled(gDcRegenAvail);
}

void frmMain::mnuAIEC11_Click() { RunMenuEntry(MenuId::AIEC11); }
void frmMain::mnuAIEC13_Click() { RunMenuEntry(MenuId::AIEC13); }
void frmMain::mnuAIEC14_Click() { RunMenuEntry(MenuId::AIEC14); }
void frmMain::mnuAIEC17_Click() { RunMenuEntry(MenuId::AIEC17); }
void frmMain::mnuAIEC27_Click() { RunMenuEntry(MenuId::AIEC27); }
void frmMain::mnuAIEC28_Click() { RunMenuEntry(MenuId::AIEC28); }
void frmMain::mnuAIEC29_Click() { RunMenuEntry(MenuId::AIEC29); }
void frmMain::mnuAMS704Tables_Click() { RunMenuEntry(MenuId::AMS704Tables); }
void frmMain::mnuAMS704FW_Click() { RunMenuEntry(MenuId::AMS704FW); }
void frmMain::mnuADO160Tables_Click() { RunMenuEntry(MenuId::ADO160Tables); }
void frmMain::mnuADO160FW_Click() { RunMenuEntry(MenuId::ADO160FW); }
void frmMain::mnuARTCADCRipple_Click() { RunMenuEntry(MenuId::ARTCADCRipple); }
void frmMain::mnuAABDTables_Click() { RunMenuEntry(MenuId::AABDTables); }
void frmMain::mnuAABDA350Tables_Click() { RunMenuEntry(MenuId::AABDA350Tables); }
void frmMain::mnuAABDTransients_Click() { RunMenuEntry(MenuId::AABDTransients); }
void frmMain::mnuAAirbusAMDTables_Click() { RunMenuEntry(MenuId::AAirbusAMDTables); }
void frmMain::mnuAABD_AMDRipple_Click() { RunMenuEntry(MenuId::AABD_AMDRipple); }
void frmMain::mnuAB787Tables_Click() { RunMenuEntry(MenuId::AB787Tables); }
void frmMain::mnuAB787DCRipple_Click() { RunMenuEntry(MenuId::AB787DCRipple); }
void frmMain::mnuRegControl_Click() { RunMenuEntry(MenuId::RegControl); }
void frmMain::mnuACRegControl_Click() { RunMenuEntry(MenuId::ACRegControl); }
void frmMain::mnuDCRegControl_Click() { RunMenuEntry(MenuId::DCRegControl); }
void frmMain::mnuSTrans_Click() { RunMenuEntry(MenuId::STrans); }
void frmMain::mnuSListEdit_Click() { RunMenuEntry(MenuId::SListEdit); }
void frmMain::mnuSModulation_Click() { RunMenuEntry(MenuId::SModulation); }
void frmMain::mnuSSequencer_Click() { RunMenuEntry(MenuId::SSequencer); }
void frmMain::mnuSInterharmonics_Click() { RunMenuEntry(MenuId::SInterharmonics); }
void frmMain::mnuSDisplay_Click() { RunMenuEntry(MenuId::SDisplay); }
void frmMain::mnuSCalOutput_Click() { RunMenuEntry(MenuId::SCalOutput); }
void frmMain::mnuSCalMeas_Click() { RunMenuEntry(MenuId::SCalMeas); }
void frmMain::mnuSCalRep_Click() { RunMenuEntry(MenuId::SCalRep); }
void frmMain::mnuSCalCheck_Click() { RunMenuEntry(MenuId::SCalCheck); }
void frmMain::mnuSCalHFVolt_Click() { RunMenuEntry(MenuId::SCalHFVolt); }
void frmMain::mnuWHarm_Click() { RunMenuEntry(MenuId::WHarm); }
void frmMain::mnuWArb_Click() { RunMenuEntry(MenuId::WArb); }
void frmMain::mnuWLibrary_Click() { RunMenuEntry(MenuId::WLibrary); }
void frmMain::mnuMStand_Click() { RunMenuEntry(MenuId::MStand); }
void frmMain::mnuMAnal_Click() { RunMenuEntry(MenuId::MAnal); }
void frmMain::mnuMHarm_Click() { RunMenuEntry(MenuId::MHarm); }
void frmMain::mnuMWave_Click() { RunMenuEntry(MenuId::MWave); }
void frmMain::mnuMWattHour_Click() { RunMenuEntry(MenuId::MWattHour); }
void frmMain::mnuMData_Click() { RunMenuEntry(MenuId::MData); }
void frmMain::mnuOViewer_Click() { RunMenuEntry(MenuId::OViewer); }
void frmMain::mnuOMacros_Click() { RunMenuEntry(MenuId::OMacros); }
void frmMain::mnuOReports_Click() { RunMenuEntry(MenuId::OReports); }
void frmMain::mnuOScope_Click() { RunMenuEntry(MenuId::OScope); }
void frmMain::mnuOGuiSettings_Click() { RunMenuEntry(MenuId::OGuiSettings); }

// The Help items ignore every error.
void frmMain::mnuHContents_Click()
{
    try {
        Forms::Run(QLatin1String(MenuEntry(MenuId::HContents).window), Forms::Action::ShowModeless);
    } catch (...) {
    }
}

void frmMain::mnuHSearch_Click()
{
    try {
        Forms::Run(QLatin1String(MenuEntry(MenuId::HSearch).window), Forms::Action::ShowModeless);
    } catch (...) {
    }
}

void frmMain::mnuHAbout_Click()
{
    // A window shown modally: not on top of another window's run.
    if (RunRegistry::RefuseWhileRunUnderWay(this, RunRegistry::RunRefusal::OpenWindow)) return;
    try {
        Forms::Run(QStringLiteral("frmAbout"), Forms::Action::ShowModal);
    } catch (...) {
    }
}

// ---- Re-initialisation after an interface, model, configuration or power-on change.

void frmMain::mnuSInter_Click()
{
    // Chosen only between two handlers (the operator's input waits for the one in progress), the window
    // opens on no step's wait; during another window's run it is refused, as its kind says.
    if (WindowNeedsTheSource(QStringLiteral("frmInter"))
        && RunRegistry::RefuseWhileRunUnderWay(this, RunRegistry::RunRefusal::OpenWindow))
        return;
    OpenInterfaceWindow();
}

void frmMain::OpenInterfaceWindow()
{
    const InterfaceSnapshot before = SaveInterfaceState();
    gSetupBusy = true;
    try {
        Forms::Run(QStringLiteral("frmInter"), Forms::Action::ShowModal);
    } catch (const std::exception& e) {
        ReportMenuError("mnuSInter", QString::fromUtf8(e.what()));
    }
    if (gDialogResult != 1) {
        // Cancelled: the interface, its port settings, the connection and the identified source return
        // as they were.
        RestoreInterfaceState(before);
    } else {
        // The status bar already shows the link as it now is: the interface window's Close step shows
        // it before the source's settings are read back.
        try {
            SetModelParameters(gModelIndex);
            // The caption names the new source at once, not only once its settings have been read back.
            ShowSourceInCaption();
        } catch (const std::exception& e) {
            ReportMenuError("mnuSInter", QString::fromUtf8(e.what()));
        }
        if (SourceConnected()) {
            if (gInterfaceType != before.interfaceType) {
                for (const HideStep& h : InterfaceChangeHideOrder()) {
                    if (h.openFlag && !*h.openFlag) continue;
                    try {
                        // A window not built into the program has nothing to hide.
                        const QString name = QLatin1String(h.window);
                        if (Forms::Has(name)) Forms::Run(name, Forms::Action::Hide);
                    } catch (const std::exception& e) {
                        ReportMenuError("mnuSInter", QString::fromUtf8(e.what()));
                    }
                    if (h.openFlag) *h.openFlag = false;
                }
            }
            if (!FrontPanelLockTicked()) TickFrontPanelLock();
        }
        // From here until the window shows what was read, the panel's handlers send nothing: a control the
        // read-back or the refill sets, or one the operator touches while the replies are awaited, is no
        // command to the source (the read-backs yield to the window's events).
        mEventsEnabled = false;
        struct Live {
            bool& flag;
            ~Live() { flag = true; }
        } live{mEventsEnabled};
        if (SourceConnected()) {
            ReadHardwareConfig(gModelIndex);
            ReadSteadyState(gModelIndex);
        }
        if (!mUpdatingWindow) UpdateMainWindow();
    }
    gSetupBusy = false;
    ShowInterfaceStatus();
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void frmMain::mnuSModel_Click()
{
    // A window shown modally: not on top of another window's run.
    if (RunRegistry::RefuseWhileRunUnderWay(this, RunRegistry::RunRefusal::OpenWindow)) return;
    try {
        Forms::Run(QStringLiteral("frmModels"), Forms::Action::ShowModal);
        if (SourceConnected() || gDialogResult != 1) return;
        SetModelParameters(gModelIndex);
        mMaxCurrent = gImax;
        if (!mUpdatingWindow) UpdateMainWindow();
        ReDrawMainGUI();
    } catch (const std::exception& e) {
        SetStatusText(1, QStringLiteral("mnuSModel: ") + QString::fromUtf8(e.what()));
    }
}

void frmMain::mnuSConf_Click()
{
    // A window shown modally: not on top of another window's run.
    if (RunRegistry::RefuseWhileRunUnderWay(this, RunRegistry::RunRefusal::OpenWindow)) return;
    try {
        if (SourceConnected()) {
            ReadHardwareConfig(gModelIndex);
            ReadSteadyState(gModelIndex);
        }
        Forms::Run(QStringLiteral("frmConfig"), Forms::Action::ShowModal);
        if (gDialogResult == 1 && SourceConnected()) {
            ReadSteadyState(gModelIndex);
            mEventsEnabled = false;
            if (!mUpdatingWindow) {
                UpdateMainWindow();
                if (!mShowingSettings) ShowSettings();
                if (!mSettingPhaseControls) SetPhaseModeControls();
            }
            mEventsEnabled = true;
            if (fraWave) fraWave->update();
        } else {
            UpdateMainWindow();
        }
    } catch (const std::exception& e) {
        ReportMenuError("mnuSConf", QString::fromUtf8(e.what()));
    }
}

void frmMain::mnuSInit_Click()
{
    // A window shown modally: not on top of another window's run.
    if (RunRegistry::RefuseWhileRunUnderWay(this, RunRegistry::RunRefusal::OpenWindow)) return;
    try {
        const bool kq15 = gModelIndex == 11 || gModelIndex == 12 || gModelIndex == 23;
        Forms::Run(kq15 ? QStringLiteral("frmKQ15Init") : QStringLiteral("frmInit"), Forms::Action::ShowModal, this);
        if (gDialogResult != 1) return;
        if (SourceConnected()) {
            ReadHardwareConfig(gModelIndex);
        } else {
            gVacLowMax = 150;
            gVacHighMax = 300;
            gImax = SimulatedPowerOnImax(gModelIndex);
        }
        mEventsEnabled = false;
        if (!mUpdatingWindow) UpdateMainWindow();
        mEventsEnabled = true;
    } catch (const std::exception& e) {
        ReportMenuError("mnuSInit", QString::fromUtf8(e.what()));
    }
}
