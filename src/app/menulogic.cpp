#include "app/menulogic.h"

#include "core/conversions.h"
#include "avionics/tables/state.h"
#include "core/globals.h"
#include "platform/events/msgbox.h"
#include "shell/windowkinds.h"

namespace MenuText {
const char* const R1 = "Switch to AC mode before running this test";
const char* const R2 = "AC Source must be in AC mode for IEC 61000-4-13 test.\r\n"
                       "Set AC mode before selecting IEC 413 test mode.";
const char* const R3 = "Switch to AC mode before running this test";
const char* const R4 = "Power Supply must be in AC+DC mode for IEC 61000-4-17 test.\r\n"
                       "Select AC+DC mode before selecting IEC 417 test mode.";
const char* const R5 = "Switch to AC or AC+DC mode before running this test";
const char* const R6 = "Switch to three phase mode to run this test";
const char* const R7 = "Switch to DC mode before running this test";
const char* const R8 = "Switch to AC or DC mode before running this test";
const char* const R9 = "Steady state settings are incorrect for this test\r\n"
                       "AC mode settings must be from 114 - 116 or 228-232 VAC, 360 - 800 Hz\r\n"
                       "In 3 phase mode, Ph A=0\xC2\xB0 Ph B=240\xC2\xB0 Ph C=120\xC2\xB0\r\n"
                       "DC mode settings must be 27 - 29 or 13 - 15 volts.";
const char* const R10 = "Sorry, this function is not supported\r\non the -HV AC only voltage range.";
const char* const R11 = " \r\nWARNING:Power source mode not in AC Mode. \r\n"
                        "Switch output mode to 'AC' from main program screen \r\nbefore selecting this option";
const char* const R12 = "\r\nWARNING:Power source mode not in DC Mode. \r\n"
                        "Switch output mode to 'DC' from main program screen \r\nbefore selecting this option";
const char* const AskIec11Hv = "Use of the -411 Test option is not recommended on the optional\r\n"
                               "voltage range (-HV) due to possible transformer saturation.\r\n"
                               "Are you sure you want to continue?";
const char* const AskIec13Freq = "Frequency must be 50 or 60 Hz for IEC 61000-4-13 test.\r\n"
                                 "Do you wish to set the frequency to 50 Hz and continue\r\n"
                                 "with this test?  Click Ok to continue, Cancel otherwise.";
const char* const AskMs704Fw = "Steady state settings are incorrect for this test\r\n"
                               "AC mode settings must be between 114 and 116 V, 400Hz\r\n"
                               "In 3 phase mode, \xC3\xB8" "A=0\xC2\xB0 \xC3\xB8" "B=240\xC2\xB0 \xC3\xB8" "C=120\xC2\xB0\r\n"
                               "DC mode settings must between 27 and 29 V or 268 and 272 V.\r\n"
                               "Do you want to have these changes made and continue \r\n"
                               "with the MilStd704 test? (Output will be turned\r\n"
                               "off momentarily to change phase angles)";
const char* const AskMs704Tables = "Steady state settings are incorrect for this test.\r\n"
                                   "Phase angle settings must be as follows:\r\n"
                                   "               \xC3\xB8" "A=0\xC2\xB0 \xC3\xB8" "B=240\xC2\xB0 \xC3\xB8" "C=120\xC2\xB0\r\n"
                                   "Do you want to have these changes made and continue \r\n"
                                   "with the MilStd704 test? (Output will be turned\r\n"
                                   "off momentarily to change phase angles)";
const char* const Interharmonics = "Power Supply must be in AC mode for Interharmonics Generator use.\r\n"
                                   "Select AC mode before selecting Interharmonics Generator.";
const char* const CalPassword = "Invalid Calibration Password.\r\nAccess Denied";
const char* const CalPasswordMeas = "Invalid Calibration Password.\rAccess Denied";
const char* const CalOutputAcDc = "Output calibration required in AC or DC mode only.\r\nrequested aborted.";
} // namespace MenuText

const QList<MenuItemDef>& MenuBarItems()
{
    static const QList<MenuItemDef> items = {
        {"mnuFile", "&File", ""},
        {"mnuFNew", "&New", "mnuFile"},
        {"mnuFOpen", "&Open", "mnuFile"},
        {"mnuFSave", "&Save", "mnuFile"},
        {"mnuFAs", "Save &As...", "mnuFile"},
        {"mnuBar0", "-", "mnuFile"},
        {"mnuFPrintSet", "&Printer Setup...", "mnuFile"},
        {"mnuFBar1", "-", "mnuFile"},
        {"mnuFExit", "E&xit", "mnuFile"},

        {"mnuSource", "&Source", ""},
        {"mnuSTrans", "&Transient List Editor...", "mnuSource"},
        {"mnuSListEdit", "&Direct Transient Control...", "mnuSource"},
        {"mnuSModulation", "Mod&ulation...", "mnuSource"},
        {"mnuSSequencer", "&Output Sequencer...", "mnuSource"},
        {"mnuSInterharmonics", "Interharmonics &Generator...", "mnuSource"},
        {"mnuSBar1", "-", "mnuSource"},
        {"mnuSInit", "&Power-on Settings...", "mnuSource"},
        {"mnuSBar2", "-", "mnuSource"},
        {"mnuSModel", "&Model...", "mnuSource"},
        {"mnuSConf", "&Configuration...", "mnuSource"},
        {"mnuSInter", "&Interface...", "mnuSource"},
        {"mnuSBar3", "-", "mnuSource"},
        {"mnuSCal", "C&alibration", "mnuSource"},
        {"mnuSCalOutput", "&Output...", "mnuSCal"},
        {"mnuSCalMeas", "&Measurements...", "mnuSCal"},
        {"mnuSCalRep", "&Report...", "mnuSCal"},
        {"mnuSCalBar1", "-", "mnuSCal"},
        {"mnuSCalCheck", "&Check output...", "mnuSCal"},
        {"mnuSCalHFVolt", "HF &Output...", "mnuSCal"},
        {"mnuSDisplay", "&LCD Display...", "mnuSource"},

        {"mnuWave", "&Waveforms", ""},
        {"mnuWHarm", "&Harmonics...", "mnuWave"},
        {"mnuWArb", "&Arbitrary...", "mnuWave"},
        {"mnuWBar1", "-", "mnuWave"},
        {"mnuWLibrary", "&Disk Library...", "mnuWave"},

        {"mnuMeas", "&Measurements", ""},
        {"mnuMStand", "&Standard...", "mnuMeas"},
        {"mnuMAnal", "&Analysis...", "mnuMeas"},
        {"mnuMHarm", "&Harmonic Limits...", "mnuMeas"},
        {"mnuMWave", "&Waveform...", "mnuMeas"},
        {"mnuMBar1", "-", "mnuMeas"},
        {"mnuMWattHour", "Watt Hour", "mnuMeas"},
        {"mnuMBar2", "-", "mnuMeas"},
        {"mnuMData", "Data &Log Files...", "mnuMeas"},

        {"mnuApps", "&Applications", ""},
        {"mnuAIEC11", "EN/&IEC-61000-4-11", "mnuApps"},
        {"mnuAIEC13", "EN/I&EC-61000-4-13", "mnuApps"},
        {"mnuAIEC14", "EN/IE&C-61000-4-14", "mnuApps"},
        {"mnuAIEC17", "EN/IEC-&61000-4-17", "mnuApps"},
        {"mnuAIEC27", "EN/IEC-61000-4-2&7", "mnuApps"},
        {"mnuAIEC28", "EN/IEC-6&1000-4-28", "mnuApps"},
        {"mnuAIEC29", "EN/IEC-61000-4-2&9", "mnuApps"},
        {"mnuABar1", "-", "mnuApps"},
        {"mnuAMIL", "&MIL-STD-704", "mnuApps"},
        {"mnuAMS704Tables", "Tables Rev A-F", "mnuAMIL"},
        {"mnuAMS704FW", "Firmware Mode Rev D, E", "mnuAMIL"},
        {"mnuARTCA", "&RTCA/DO-160", "mnuApps"},
        {"mnuADO160Tables", "Tables Rev E, F,G", "mnuARTCA"},
        {"mnuADO160FW", "Firmware Mode Rev D", "mnuARTCA"},
        {"mnuARTCABar1", "-", "mnuARTCA"},
        {"mnuARTCADCRipple", "DC Ripple Test", "mnuARTCA"},
        {"mnuAABD", "&Airbus", "mnuApps"},
        {"mnuAABDTables", "ABD 0100.1.8 Rev A-E", "mnuAABD"},
        {"mnuAABDA350Tables", "ABD 0100.1.8.1 A350", "mnuAABD"},
        {"mnuAABDTransients", "ABD Switching Transients", "mnuAABD"},
        {"mnuAABDBar1", "-", "mnuAABD"},
        {"mnuAAirbusAMDTables", "AMD24 Rev C", "mnuAABD"},
        {"mnuAABD_AMDRipple", "AMD24 DC Ripple", "mnuAABD"},
        {"mnuABoeing", "&Boeing", "mnuApps"},
        {"mnuAB787Tables", "787B3-0147 Rev A-C", "mnuABoeing"},
        {"mnuAB787Bar1", "-", "mnuABoeing"},
        {"mnuAB787DCRipple", "DC Ripple Test", "mnuABoeing"},
        {"mnuABar2", "-", "mnuApps"},
        {"mnuRegControl", "&Regenerate Control", "mnuApps"},
        {"mnuACRegControl", "&AC Regenerate Control", "mnuApps"},
        {"mnuDCRegControl", "&DC Regenerate Control", "mnuApps"},

        {"mnuOptions", "&Options", ""},
        {"mnuOViewer", "&Bus Monitor", "mnuOptions"},
        {"mnuOMacros", "Command &Macros...", "mnuOptions"},
        {"mnuOBar1", "-", "mnuOptions"},
        {"mnuOReports", "Report Setup...", "mnuOptions"},
        {"mnuOScope", "S&cope Setup...", "mnuOptions"},
        {"mnuODmm", "&DMM Setup...", "mnuOptions"},
        {"mnuOGuiSettings", "&GUI Settings...", "mnuOptions"},

        {"mnuHelp", "&Help", ""},
        {"mnuHContents", "&Contents...", "mnuHelp"},
        {"mnuHSearch", "&Search for Help on...", "mnuHelp"},
        {"mnuBar2", "-", "mnuHelp"},
        {"mnuHAbout", "&About...", "mnuHelp"},
    };
    return items;
}

const MenuItemDef* FindMenuItem(const QString& name)
{
    for (const MenuItemDef& d : MenuBarItems())
        if (name == QLatin1String(d.name)) return &d;
    return nullptr;
}

const QList<MenuEntryDef>& MenuEntries()
{
    static const QList<MenuEntryDef> entries = {
        {MenuId::AIEC11, "mnuAIEC11", "frmIEC11"},
        {MenuId::AIEC13, "mnuAIEC13", "frmNewIEC413"},
        {MenuId::AIEC14, "mnuAIEC14", "frmNewIEC414"},
        {MenuId::AIEC17, "mnuAIEC17", "frmNewIEC417"},
        {MenuId::AIEC27, "mnuAIEC27", "frmNewIEC427"},
        {MenuId::AIEC28, "mnuAIEC28", "frmNewIEC428"},
        {MenuId::AIEC29, "mnuAIEC29", "frmNewIEC429"},
        {MenuId::AMS704Tables, "mnuAMS704Tables", "frmMS704_Tables"},
        {MenuId::AMS704FW, "mnuAMS704FW", "frmMil704"},
        {MenuId::ADO160Tables, "mnuADO160Tables", "frmDO160Tables"},
        {MenuId::ADO160FW, "mnuADO160FW", "frmRTCA"},
        {MenuId::ARTCADCRipple, "mnuARTCADCRipple", "frmDCRipple"},
        {MenuId::AABDTables, "mnuAABDTables", "frmABD010018Tables"},
        {MenuId::AABDA350Tables, "mnuAABDA350Tables", "frmABD_A350Tables"},
        {MenuId::AABDTransients, "mnuAABDTransients", "frmABD0100Dips"},
        {MenuId::AAirbusAMDTables, "mnuAAirbusAMDTables", "frmAMD24_Tables"},
        {MenuId::AABD_AMDRipple, "mnuAABD_AMDRipple", "frmAMD_DCRipple"},
        {MenuId::AB787Tables, "mnuAB787Tables", "frmB787_Tables"},
        {MenuId::AB787DCRipple, "mnuAB787DCRipple", "frmB787DCRipple"},
        {MenuId::RegControl, "mnuRegControl", "frmRegControl"},
        {MenuId::ACRegControl, "mnuACRegControl", "frmACRegControl"},
        {MenuId::DCRegControl, "mnuDCRegControl", "frmDCRegControl"},
        {MenuId::STrans, "mnuSTrans", "frmTrans"},
        {MenuId::SListEdit, "mnuSListEdit", "frmTrnstList"},
        {MenuId::SModulation, "mnuSModulation", "frmModulation"},
        {MenuId::SSequencer, "mnuSSequencer", "frmSequencer"},
        {MenuId::SInterharmonics, "mnuSInterharmonics", "frmInterHarmonics"},
        {MenuId::SDisplay, "mnuSDisplay", "frmDisplayLCD"},
        {MenuId::SCalOutput, "mnuSCalOutput", "frmCalOutputuQS2"},
        {MenuId::SCalMeas, "mnuSCalMeas", "frmMcuqs"},
        {MenuId::SCalRep, "mnuSCalRep", "frmRNewuQ"},
        {MenuId::SCalCheck, "mnuSCalCheck", "frmCalCheck"},
        {MenuId::SCalHFVolt, "mnuSCalHFVolt", "frmHighFreqCal"},
        {MenuId::WHarm, "mnuWHarm", "frmHarmgen"},
        {MenuId::WArb, "mnuWArb", "frmArb"},
        {MenuId::WLibrary, "mnuWLibrary", "frmWaveLibrary"},
        {MenuId::MStand, "mnuMStand", "frmMeas"},
        {MenuId::MAnal, "mnuMAnal", "frmHMeas"},
        {MenuId::MHarm, "mnuMHarm", "frmHarmComp"},
        {MenuId::MWave, "mnuMWave", "frmTMeas"},
        {MenuId::MWattHour, "mnuMWattHour", "frmWattHour"},
        {MenuId::MData, "mnuMData", "frmLogger"},
        {MenuId::OViewer, "mnuOViewer", "frmViewer"},
        {MenuId::OMacros, "mnuOMacros", "frmMacro"},
        {MenuId::OReports, "mnuOReports", "frmIEC_Report_setup"},
        {MenuId::OScope, "mnuOScope", "frmDSOmdl"},
        {MenuId::ODmm, "mnuODmm", ""},
        {MenuId::OGuiSettings, "mnuOGuiSettings", "frmGuiSettings"},
        {MenuId::HContents, "mnuHContents", "HelpContents"},
        {MenuId::HSearch, "mnuHSearch", "HelpIndex"},
        {MenuId::HAbout, "mnuHAbout", "frmAbout"},
    };
    return entries;
}

const MenuEntryDef& MenuEntry(MenuId id)
{
    for (const MenuEntryDef& e : MenuEntries())
        if (e.id == id) return e;
    return MenuEntries().front();   // every id is listed (a test checks it)
}

SourceStep Send(const QString& command) { return SourceStep{command, 0}; }
SourceStep Pause(int ms) { return SourceStep{QString(), ms}; }

namespace {

MenuGate Refuse(const char* text, int style = vbInformation)
{
    MenuGate g;
    g.kind = GateKind::Refuse;
    g.text = QString::fromUtf8(text);
    g.style = style;
    return g;
}

MenuGate Ask(const char* text, int style, int proceed)
{
    MenuGate g;
    g.kind = GateKind::Ask;
    g.text = QString::fromUtf8(text);
    g.style = style;
    g.proceedAnswer = proceed;
    return g;
}

MenuGate Open(MenuId id, bool modal, bool busy = false, bool owned = false)
{
    MenuGate g;
    g.kind = GateKind::Open;
    g.window = QString::fromLatin1(MenuEntry(id).window);
    g.modal = modal;
    g.busyPointer = busy;
    g.ownedByMain = owned;
    return g;
}

MenuGate End()
{
    return MenuGate{};
}

// Phase angles 240 and 120 for phases B and C, with the output off meanwhile.
QList<SourceStep> PhaseAngleSteps(const MenuConditions& c)
{
    QList<SourceStep> s = {Send(QStringLiteral("outp 0")), Pause(200), Send(QStringLiteral("inst:nsel 2;:phas 240")),
                           Send(QStringLiteral("inst:nsel 3;:phas 120"))};
    if (c.outputOn == 1) s << Send(QStringLiteral("outp 1")) << Pause(200);
    return s;
}

} // namespace

// One case per menu entry, each a few lines of its own conditions and steps: a table written as a switch,
// which reads best whole (split up, an entry's rule would stand apart from its neighbours').
MenuGate CheckMenuEntry(MenuId id, const MenuConditions& c)
{
    const bool ac = c.outputMode == ModeAc, dc = c.outputMode == ModeDc, acdc = c.outputMode == ModeAcDc;
    switch (id) {
    case MenuId::AIEC11: {
        if (!ac) return Refuse(MenuText::R1);
        if (c.voltRange == RangeOptional && !c.confirmed)
            return Ask(MenuText::AskIec11Hv, vbYesNo | vbQuestion | vbDefaultButton2, vbYes);
        if (!c.opt411) return End();
        MenuGate g = Open(id, true);
        g.before = {Send(QStringLiteral("iec411:stat off")), Pause(1000), Send(QStringLiteral("trig:sync:sour imm"))};
        g.after = {Send(QStringLiteral("iec411:stat off")), Pause(1000)};
        return g;
    }
    case MenuId::AIEC13: {
        if (dc) return Refuse(MenuText::R2);
        if (c.freq == 50 || c.freq == 60) {
            MenuGate g = Open(id, true);
            g.disableOwnItem = true;
            return g;
        }
        if (!c.confirmed) return Ask(MenuText::AskIec13Freq, vbOKCancel | vbQuestion | vbDefaultButton2, vbOK);
        MenuGate g = Open(id, true);
        g.programsState = true;
        g.before = {Send(QStringLiteral("freq 50"))};
        return g;
    }
    case MenuId::AIEC14:
    case MenuId::AIEC28:
        if (dc) return Refuse(MenuText::R3);
        return Open(id, false);
    case MenuId::AIEC17: {
        if (!acdc) return Refuse(MenuText::R4);
        MenuGate g = Open(id, true);
        // What was programmed before the window reprogrammed the output for its test.
        g.after = {Send(QStringLiteral("freq ") + FormatNumber(c.freq, QStringLiteral("##0.00"))),
                   Send(QStringLiteral("volt ") + FormatNumber(gPhase[0].Voltage, QStringLiteral("##0.0"))),
                   Send(QStringLiteral("volt:offs ") + FormatNumber(gPhase[0].DcOffset, QStringLiteral("##0.0")))};
        g.afterOnlyConnected = true;
        return g;
    }
    case MenuId::AIEC27:
        if (dc) return Refuse(MenuText::R5);
        if (c.phaseMode != PhaseThree) return Refuse(MenuText::R6);
        return Open(id, false);
    case MenuId::AIEC29:
        if (!dc) return Refuse(MenuText::R7);
        return Open(id, true);
    case MenuId::AMS704Tables: {
        MenuGate g = Open(id, false);
        g.setsOpenFlag = true;
        if (dc || c.phaseAnglesOk) return g;
        if (!c.confirmed) return Ask(MenuText::AskMs704Tables, vbYesNo | vbQuestion, vbYes);
        g.programsState = true;
        g.before = PhaseAngleSteps(c);
        return g;
    }
    case MenuId::AMS704FW: {
        if (acdc) return Refuse(MenuText::R8);
        MenuGate g = Open(id, true);
        g.windowLock = true;
        g.afterClose = AfterClose::ReadBackRefresh;
        if (c.ms704SetupOk) return g;
        if (!c.confirmed) return Ask(MenuText::AskMs704Fw, vbYesNo | vbQuestion, vbYes);
        g.programsState = true;
        if (ac) {
            g.before = {Send(QStringLiteral("inst:coup all;:volt:ac 115")), Send(QStringLiteral("freq 400"))};
            if (c.phaseMode == PhaseThree) g.before << PhaseAngleSteps(c);
        } else {
            g.before = {Send(QStringLiteral("inst:coup all;:volt:dc 28"))};
        }
        return g;
    }
    case MenuId::ADO160FW: {
        if (acdc) return Refuse(MenuText::R8);
        if (!c.do160SetupOk) return Refuse(MenuText::R9);
        MenuGate g = Open(id, true);
        g.windowLock = true;
        g.afterClose = AfterClose::Refresh;
        return g;
    }
    case MenuId::ARTCADCRipple:
    case MenuId::AABD_AMDRipple:
    case MenuId::AB787DCRipple:
        if (c.voltRange == RangeOptional) return Refuse(MenuText::R10, vbExclamation);
        return Open(id, true);
    case MenuId::ADO160Tables:
    case MenuId::AABDTables:
    case MenuId::AABDA350Tables:
    case MenuId::AAirbusAMDTables:
    case MenuId::AB787Tables: {
        MenuGate g = Open(id, false);
        g.setsOpenFlag = true;
        return g;
    }
    case MenuId::AABDTransients:
        return Open(id, false);
    case MenuId::RegControl:
        return Open(id, true);
    case MenuId::ACRegControl:
        if (!c.acModeButton) return Refuse(MenuText::R11, vbExclamation);
        return Open(id, true);
    case MenuId::DCRegControl: {
        if (!c.dcModeButton) return Refuse(MenuText::R12, vbExclamation);
        MenuGate g = Open(id, true);
        g.reselectRelay = true;
        return g;
    }

    case MenuId::STrans: return Open(id, false, true);
    case MenuId::SListEdit: return Open(id, false);
    case MenuId::SModulation: return Open(id, true);
    case MenuId::SSequencer: return Open(id, false, true);
    case MenuId::SInterharmonics:
        if (!ac) return Refuse(MenuText::Interharmonics);
        return Open(id, false);
    case MenuId::SDisplay: return Open(id, false, false, true);
    case MenuId::SCalOutput: {
        if (!c.calPasswordOk) return Refuse(MenuText::CalPassword, vbCritical);
        if (c.newSyntax && acdc) {
            MenuGate g = Refuse(MenuText::CalOutputAcDc);
            g.afterClose = AfterClose::Refresh;
            return g;
        }
        MenuGate g = Open(id, true);
        if (!c.newSyntax) g.window = QStringLiteral("frmOcis");
        g.afterClose = AfterClose::Refresh;
        return g;
    }
    case MenuId::SCalMeas: {
        if (!c.calPasswordOk) return Refuse(MenuText::CalPasswordMeas, vbCritical);
        MenuGate g = Open(id, true);
        g.afterClose = AfterClose::Refresh;
        return g;
    }
    case MenuId::SCalRep: {
        MenuGate g = Open(id, true, false, true);
        if (!c.newSyntax) g.window = QStringLiteral("frmRuqs");
        return g;
    }
    case MenuId::SCalCheck: {
        MenuGate g = Open(id, false);
        g.afterClose = AfterClose::ReadBackRefresh;   // right after the show
        return g;
    }
    case MenuId::SCalHFVolt: return Open(id, true);

    case MenuId::WHarm: {
        MenuGate g = Open(id, false, true);
        g.refillWaveLists = true;
        return g;
    }
    case MenuId::WArb: return Open(id, false, true);
    case MenuId::WLibrary: return Open(id, false, true);

    case MenuId::MStand: return Open(id, !c.newSyntax && c.interfaceType == InterfaceRs232);
    case MenuId::MAnal: return Open(id, false, true);
    case MenuId::MHarm: return Open(id, false);
    case MenuId::MWave: return Open(id, false, true);
    case MenuId::MWattHour: return Open(id, false);
    case MenuId::MData: return Open(id, true);

    case MenuId::OViewer: return Open(id, false);
    case MenuId::OMacros: return Open(id, false, false, true);
    case MenuId::OReports: return Open(id, true);
    case MenuId::OScope: return Open(id, true);
    case MenuId::ODmm: return End();
    case MenuId::OGuiSettings: return Open(id, true, false, true);

    case MenuId::HContents: return Open(id, false);
    case MenuId::HSearch: return Open(id, false);
    case MenuId::HAbout: return Open(id, true);
    }
    return End();
}

bool MenuEntryOpensALoop(MenuId id, const MenuConditions& c)
{
    if (id == MenuId::SCalOutput || id == MenuId::SCalMeas) return true;   // the password box first
    const MenuGate g = CheckMenuEntry(id, c);
    return g.kind == GateKind::Ask || (g.kind == GateKind::Open && g.modal);
}

bool MenuEntryNeedsTheSource(MenuId id, const MenuConditions& c)
{
    // The window the entry opens as the conditions choose it (a firmware may choose another), else its own.
    const MenuGate g = CheckMenuEntry(id, c);
    const QString window = g.kind == GateKind::Open ? g.window : QString::fromLatin1(MenuEntry(id).window);
    if (WindowNeedsTheSource(window)) return true;
    return g.kind == GateKind::Open && (!g.before.isEmpty() || !g.after.isEmpty() || g.reselectRelay || g.programsState ||
                                        g.afterClose == AfterClose::ReadBackRefresh);
}

void CommitMenuProgramming(MenuId id, const MenuConditions& c)
{
    switch (id) {
    case MenuId::AIEC13:
        gFreq = 50;
        break;
    case MenuId::AMS704Tables:
        gPhase[1].PhaseAngle = 240;
        gPhase[2].PhaseAngle = 120;
        break;
    case MenuId::AMS704FW:
        if (c.outputMode == ModeAc) {
            for (PhaseSetting& p : gPhase) p.Voltage = 115;
            gFreq = 400;
            if (c.phaseMode == PhaseThree) {
                gPhase[1].PhaseAngle = 240;
                gPhase[2].PhaseAngle = 120;
            }
        } else if (c.outputMode == ModeDc) {
            for (PhaseSetting& p : gPhase) p.DcOffset = 28;
        }
        break;
    default:
        break;
    }
}

bool* TableOpenFlag(MenuId id)
{
    switch (id) {
    case MenuId::AMS704Tables: return &gMs704TablesLoaded;
    case MenuId::ADO160Tables: return &gDo160TablesLoaded;
    case MenuId::AABDTables: return &gAbdTablesLoaded;
    case MenuId::AABDA350Tables: return &gA350TablesLoaded;
    case MenuId::AAirbusAMDTables: return &gAmd24TablesLoaded;
    case MenuId::AB787Tables: return &gB787TablesLoaded;
    default: return nullptr;
    }
}
