#include "app/folders.h"
#include "app/menulogic.h"
#include "core/globals.h"
#include "platform/events/msgbox.h"
#include "shell/forms.h"
#include "shell/windowkinds.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

MenuConditions Cond(int mode, int range = RangeLow, int phases = PhaseSingle)
{
    MenuConditions c;
    c.outputMode = mode;
    c.voltRange = range;
    c.phaseMode = phases;
    c.interfaceType = InterfaceLan;
    c.newSyntax = true;
    return c;
}

// One row: an entry under some conditions and what it must decide.
struct Row {
    const char* what;
    MenuId id;
    MenuConditions c;
    GateKind kind;
    const char* text;        // refusal or question (nullptr: none)
    int style;               // message box style (0: not checked)
    const char* window;      // window opened (nullptr: none)
    int modal;               // -1 not checked
};

MenuConditions With(MenuConditions c, void (*f)(MenuConditions&))
{
    f(c);
    return c;
}

} // namespace

TEST(MenuLogic, EveryPreconditionAndRefusal)
{
    using namespace MenuText;
    const int info = vbInformation, warn = vbExclamation;
    const Row rows[] = {
        // IEC 61000-4-11
        {"11 DC", MenuId::AIEC11, Cond(ModeDc), GateKind::Refuse, R1, info, nullptr, -1},
        {"11 ACDC", MenuId::AIEC11, Cond(ModeAcDc), GateKind::Refuse, R1, info, nullptr, -1},
        {"11 no option", MenuId::AIEC11, Cond(ModeAc), GateKind::End, nullptr, 0, nullptr, -1},
        {"11 option", MenuId::AIEC11, With(Cond(ModeAc), [](MenuConditions& c) { c.opt411 = true; }), GateKind::Open,
         nullptr, 0, "frmIEC11", 1},
        {"11 HV asks", MenuId::AIEC11, Cond(ModeAc, RangeOptional), GateKind::Ask, AskIec11Hv,
         vbYesNo | vbQuestion | vbDefaultButton2, nullptr, -1},
        {"11 HV yes", MenuId::AIEC11,
         With(Cond(ModeAc, RangeOptional), [](MenuConditions& c) { c.confirmed = true; c.opt411 = true; }),
         GateKind::Open, nullptr, 0, "frmIEC11", 1},
        // IEC 61000-4-13
        {"13 DC", MenuId::AIEC13, Cond(ModeDc), GateKind::Refuse, R2, info, nullptr, -1},
        {"13 50Hz", MenuId::AIEC13, With(Cond(ModeAc), [](MenuConditions& c) { c.freq = 50; }), GateKind::Open,
         nullptr, 0, "frmNewIEC413", 1},
        {"13 ACDC 60Hz", MenuId::AIEC13, Cond(ModeAcDc), GateKind::Open, nullptr, 0, "frmNewIEC413", 1},
        {"13 59.9Hz", MenuId::AIEC13, With(Cond(ModeAc), [](MenuConditions& c) { c.freq = 59.9f; }), GateKind::Ask,
         AskIec13Freq, vbOKCancel | vbQuestion | vbDefaultButton2, nullptr, -1},
        // IEC 61000-4-14 and -28 accept AC+DC although their refusal names AC only
        {"14 DC", MenuId::AIEC14, Cond(ModeDc), GateKind::Refuse, R3, info, nullptr, -1},
        {"14 ACDC", MenuId::AIEC14, Cond(ModeAcDc), GateKind::Open, nullptr, 0, "frmNewIEC414", 0},
        {"28 DC", MenuId::AIEC28, Cond(ModeDc), GateKind::Refuse, R3, info, nullptr, -1},
        {"28 AC", MenuId::AIEC28, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmNewIEC428", 0},
        // IEC 61000-4-17
        {"17 AC", MenuId::AIEC17, Cond(ModeAc), GateKind::Refuse, R4, info, nullptr, -1},
        {"17 DC", MenuId::AIEC17, Cond(ModeDc), GateKind::Refuse, R4, info, nullptr, -1},
        {"17 ACDC", MenuId::AIEC17, Cond(ModeAcDc), GateKind::Open, nullptr, 0, "frmNewIEC417", 1},
        // IEC 61000-4-27
        {"27 DC", MenuId::AIEC27, Cond(ModeDc, RangeLow, PhaseThree), GateKind::Refuse, R5, info, nullptr, -1},
        {"27 1ph", MenuId::AIEC27, Cond(ModeAc), GateKind::Refuse, R6, info, nullptr, -1},
        {"27 3ph", MenuId::AIEC27, Cond(ModeAcDc, RangeLow, PhaseThree), GateKind::Open, nullptr, 0, "frmNewIEC427",
         0},
        // IEC 61000-4-29
        {"29 AC", MenuId::AIEC29, Cond(ModeAc), GateKind::Refuse, R7, info, nullptr, -1},
        {"29 DC", MenuId::AIEC29, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmNewIEC429", 1},
        // MIL-STD-704 tables
        {"704T DC", MenuId::AMS704Tables, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmMS704_Tables", 0},
        {"704T angles ok", MenuId::AMS704Tables, With(Cond(ModeAc), [](MenuConditions& c) { c.phaseAnglesOk = true; }),
         GateKind::Open, nullptr, 0, "frmMS704_Tables", 0},
        {"704T asks", MenuId::AMS704Tables, Cond(ModeAcDc, RangeLow, PhaseThree), GateKind::Ask, AskMs704Tables,
         vbYesNo | vbQuestion, nullptr, -1},
        // MIL-STD-704 firmware
        {"704F ACDC", MenuId::AMS704FW, Cond(ModeAcDc), GateKind::Refuse, R8, info, nullptr, -1},
        {"704F ok", MenuId::AMS704FW, With(Cond(ModeDc), [](MenuConditions& c) { c.ms704SetupOk = true; }),
         GateKind::Open, nullptr, 0, "frmMil704", 1},
        {"704F asks", MenuId::AMS704FW, Cond(ModeDc), GateKind::Ask, AskMs704Fw, vbYesNo | vbQuestion, nullptr, -1},
        // DO-160 firmware
        {"160F ACDC", MenuId::ADO160FW, Cond(ModeAcDc), GateKind::Refuse, R8, info, nullptr, -1},
        {"160F bad", MenuId::ADO160FW, Cond(ModeAc), GateKind::Refuse, R9, info, nullptr, -1},
        {"160F ok", MenuId::ADO160FW, With(Cond(ModeDc), [](MenuConditions& c) { c.do160SetupOk = true; }),
         GateKind::Open, nullptr, 0, "frmRTCA", 1},
        // DC ripple tests: the optional range whatever the mode
        {"ripple HV", MenuId::ARTCADCRipple, Cond(ModeDc, RangeOptional), GateKind::Refuse, R10, warn, nullptr, -1},
        {"ripple", MenuId::ARTCADCRipple, Cond(ModeAc, RangeHigh), GateKind::Open, nullptr, 0, "frmDCRipple", 1},
        {"amd ripple HV", MenuId::AABD_AMDRipple, Cond(ModeAc, RangeOptional), GateKind::Refuse, R10, warn, nullptr,
         -1},
        {"amd ripple", MenuId::AABD_AMDRipple, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmAMD_DCRipple", 1},
        {"787 ripple HV", MenuId::AB787DCRipple, Cond(ModeAcDc, RangeOptional), GateKind::Refuse, R10, warn, nullptr,
         -1},
        {"787 ripple", MenuId::AB787DCRipple, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmB787DCRipple", 1},
        // Table windows and the switching transients: no precondition
        {"160T", MenuId::ADO160Tables, Cond(ModeAcDc), GateKind::Open, nullptr, 0, "frmDO160Tables", 0},
        {"ABDT", MenuId::AABDTables, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmABD010018Tables", 0},
        {"A350T", MenuId::AABDA350Tables, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmABD_A350Tables", 0},
        {"AMDT", MenuId::AAirbusAMDTables, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmAMD24_Tables", 0},
        {"787T", MenuId::AB787Tables, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmB787_Tables", 0},
        {"ABD dips", MenuId::AABDTransients, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmABD0100Dips", 0},
        // Regenerative control: the mode buttons, not the stored mode
        {"regen", MenuId::RegControl, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmRegControl", 1},
        {"AC regen", MenuId::ACRegControl, Cond(ModeAc), GateKind::Refuse, R11, warn, nullptr, -1},
        {"AC regen button", MenuId::ACRegControl,
         With(Cond(ModeDc), [](MenuConditions& c) { c.acModeButton = true; }), GateKind::Open, nullptr, 0,
         "frmACRegControl", 1},
        {"DC regen", MenuId::DCRegControl, Cond(ModeDc), GateKind::Refuse, R12, warn, nullptr, -1},
        {"DC regen button", MenuId::DCRegControl,
         With(Cond(ModeAc), [](MenuConditions& c) { c.dcModeButton = true; }), GateKind::Open, nullptr, 0,
         "frmDCRegControl", 1},
        // Source menu
        {"trans", MenuId::STrans, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmTrans", 0},
        {"list", MenuId::SListEdit, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmTrnstList", 0},
        {"modulation", MenuId::SModulation, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmModulation", 1},
        {"sequencer", MenuId::SSequencer, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmSequencer", 0},
        {"interharm DC", MenuId::SInterharmonics, Cond(ModeDc), GateKind::Refuse, Interharmonics, info, nullptr, -1},
        {"interharm ACDC", MenuId::SInterharmonics, Cond(ModeAcDc), GateKind::Refuse, Interharmonics, info, nullptr,
         -1},
        {"interharm", MenuId::SInterharmonics, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmInterHarmonics", 0},
        {"lcd", MenuId::SDisplay, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmDisplayLCD", 0},
        // Calibration
        {"cal out pw", MenuId::SCalOutput, With(Cond(ModeAc), [](MenuConditions& c) { c.calPasswordOk = false; }),
         GateKind::Refuse, CalPassword, vbCritical, nullptr, -1},
        {"cal out new ACDC", MenuId::SCalOutput, Cond(ModeAcDc), GateKind::Refuse, CalOutputAcDc, info, nullptr, -1},
        {"cal out new", MenuId::SCalOutput, Cond(ModeDc), GateKind::Open, nullptr, 0, "frmCalOutputuQS2", 1},
        {"cal out old ACDC", MenuId::SCalOutput, With(Cond(ModeAcDc), [](MenuConditions& c) { c.newSyntax = false; }),
         GateKind::Open, nullptr, 0, "frmOcis", 1},
        {"cal meas pw", MenuId::SCalMeas, With(Cond(ModeAc), [](MenuConditions& c) { c.calPasswordOk = false; }),
         GateKind::Refuse, CalPasswordMeas, vbCritical, nullptr, -1},
        {"cal meas", MenuId::SCalMeas, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmMcuqs", 1},
        {"cal rep new", MenuId::SCalRep, With(Cond(ModeAc), [](MenuConditions& c) { c.calPasswordOk = false; }),
         GateKind::Open, nullptr, 0, "frmRNewuQ", 1},
        {"cal rep old", MenuId::SCalRep, With(Cond(ModeAc), [](MenuConditions& c) { c.newSyntax = false; }),
         GateKind::Open, nullptr, 0, "frmRuqs", 1},
        {"cal check", MenuId::SCalCheck, With(Cond(ModeAc), [](MenuConditions& c) { c.calPasswordOk = false; }),
         GateKind::Open, nullptr, 0, "frmCalCheck", 0},
        {"cal hf", MenuId::SCalHFVolt, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmHighFreqCal", 1},
        // Waveforms, measurements, options, help
        {"harm", MenuId::WHarm, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmHarmgen", 0},
        {"arb", MenuId::WArb, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmArb", 0},
        {"lib", MenuId::WLibrary, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmWaveLibrary", 0},
        {"meas old rs232", MenuId::MStand,
         With(Cond(ModeAc), [](MenuConditions& c) { c.newSyntax = false; c.interfaceType = InterfaceRs232; }),
         GateKind::Open, nullptr, 0, "frmMeas", 1},
        {"meas new rs232", MenuId::MStand, With(Cond(ModeAc), [](MenuConditions& c) { c.interfaceType = 1; }),
         GateKind::Open, nullptr, 0, "frmMeas", 0},
        {"meas old lan", MenuId::MStand, With(Cond(ModeAc), [](MenuConditions& c) { c.newSyntax = false; }),
         GateKind::Open, nullptr, 0, "frmMeas", 0},
        {"meas old sim", MenuId::MStand,
         With(Cond(ModeAc), [](MenuConditions& c) { c.newSyntax = false; c.interfaceType = 0; }), GateKind::Open,
         nullptr, 0, "frmMeas", 0},
        {"anal", MenuId::MAnal, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmHMeas", 0},
        {"harm limits", MenuId::MHarm, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmHarmComp", 0},
        {"wave", MenuId::MWave, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmTMeas", 0},
        {"watt hour", MenuId::MWattHour, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmWattHour", 0},
        {"logger", MenuId::MData, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmLogger", 1},
        {"viewer", MenuId::OViewer, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmViewer", 0},
        {"macros", MenuId::OMacros, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmMacro", 0},
        {"reports", MenuId::OReports, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmIEC_Report_setup", 1},
        {"scope", MenuId::OScope, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmDSOmdl", 1},
        {"dmm", MenuId::ODmm, Cond(ModeAc), GateKind::End, nullptr, 0, nullptr, -1},
        {"gui", MenuId::OGuiSettings, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmGuiSettings", 1},
        {"about", MenuId::HAbout, Cond(ModeAc), GateKind::Open, nullptr, 0, "frmAbout", 1},
    };
    QSet<int> covered;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        covered.insert(int(r.id));
        const MenuGate g = CheckMenuEntry(r.id, r.c);
        EXPECT_EQ(g.kind, r.kind);
        EXPECT_EQ(g.text, r.text ? QString::fromUtf8(r.text) : QString());
        if (r.style) {
            EXPECT_EQ(g.style, r.style);
        }
        if (r.window) {
            EXPECT_EQ(g.window, QLatin1String(r.window));
        }
        if (r.modal >= 0) {
            EXPECT_EQ(g.modal, r.modal == 1);
        }
        if (g.kind != GateKind::Open) {
            EXPECT_TRUE(g.before.isEmpty());
        }
    }
    // Every entry but the help index and contents has a row.
    EXPECT_EQ(covered.size(), MenuEntries().size() - 2);
}

TEST(MenuLogic, PhaseAngleQuestionsWriteDegrees)
{
    // The phase-angle lines of the MIL-STD-704 questions and the DO-160 refusal, as the operator reads them.
    const struct {
        MenuId id;
        MenuConditions c;
        const char* line;
    } cases[] = {
        {MenuId::AMS704Tables, Cond(ModeAc, RangeLow, PhaseThree), "               \u00f8A=0\u00b0 \u00f8B=240\u00b0 \u00f8C=120\u00b0"},
        {MenuId::AMS704FW, Cond(ModeDc), "In 3 phase mode, \u00f8A=0\u00b0 \u00f8B=240\u00b0 \u00f8C=120\u00b0"},
        {MenuId::ADO160FW, Cond(ModeAc), "In 3 phase mode, Ph A=0\u00b0 Ph B=240\u00b0 Ph C=120\u00b0"},
    };
    for (const auto& c : cases) {
        const QString text = CheckMenuEntry(c.id, c.c).text;
        EXPECT_TRUE(text.split(QStringLiteral("\r\n")).contains(QString::fromUtf8(c.line))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("=0?"))) << qPrintable(text);
    }
}

TEST(MenuLogic, ShowDetails)
{
    const MenuConditions c = Cond(ModeAc);
    const MenuId owned[] = {MenuId::SDisplay, MenuId::OMacros, MenuId::OGuiSettings, MenuId::SCalRep};
    for (MenuId id : owned) EXPECT_TRUE(CheckMenuEntry(id, c).ownedByMain) << MenuEntry(id).item;
    const MenuId busy[] = {MenuId::STrans, MenuId::SSequencer, MenuId::WHarm, MenuId::WArb, MenuId::WLibrary,
                           MenuId::MAnal, MenuId::MWave};
    for (MenuId id : busy) EXPECT_TRUE(CheckMenuEntry(id, c).busyPointer) << MenuEntry(id).item;
    EXPECT_FALSE(CheckMenuEntry(MenuId::MStand, c).busyPointer);
    EXPECT_TRUE(CheckMenuEntry(MenuId::WHarm, c).refillWaveLists);

    const MenuId tables[] = {MenuId::AMS704Tables, MenuId::ADO160Tables, MenuId::AABDTables, MenuId::AABDA350Tables,
                             MenuId::AAirbusAMDTables, MenuId::AB787Tables};
    for (MenuId id : tables) {
        EXPECT_TRUE(CheckMenuEntry(id, Cond(ModeDc)).setsOpenFlag) << MenuEntry(id).item;
        EXPECT_NE(TableOpenFlag(id), nullptr);
    }
    EXPECT_FALSE(CheckMenuEntry(MenuId::AABDTransients, c).setsOpenFlag);
    EXPECT_EQ(TableOpenFlag(MenuId::AABDTransients), nullptr);

    MenuConditions fw = Cond(ModeDc);
    fw.ms704SetupOk = true;
    EXPECT_TRUE(CheckMenuEntry(MenuId::AMS704FW, fw).windowLock);
    EXPECT_EQ(CheckMenuEntry(MenuId::AMS704FW, fw).afterClose, AfterClose::ReadBackRefresh);
    fw.do160SetupOk = true;
    EXPECT_TRUE(CheckMenuEntry(MenuId::ADO160FW, fw).windowLock);
    EXPECT_EQ(CheckMenuEntry(MenuId::ADO160FW, fw).afterClose, AfterClose::Refresh);
    EXPECT_EQ(CheckMenuEntry(MenuId::SCalOutput, Cond(ModeAcDc)).afterClose, AfterClose::Refresh);
    EXPECT_EQ(CheckMenuEntry(MenuId::SCalMeas, c).afterClose, AfterClose::Refresh);
    EXPECT_EQ(CheckMenuEntry(MenuId::SCalCheck, c).afterClose, AfterClose::ReadBackRefresh);
    EXPECT_EQ(CheckMenuEntry(MenuId::SCalRep, c).afterClose, AfterClose::Nothing);
    EXPECT_TRUE(CheckMenuEntry(MenuId::DCRegControl, With(c, [](MenuConditions& x) { x.dcModeButton = true; }))
                    .reselectRelay);
    MenuConditions f50 = Cond(ModeAc);
    f50.freq = 50;
    EXPECT_TRUE(CheckMenuEntry(MenuId::AIEC13, f50).disableOwnItem);
}

TEST(MenuLogic, SourceProgrammingOfTheApplicationsEntries)
{
    const SourceStep off = Send(QStringLiteral("outp 0")), on = Send(QStringLiteral("outp 1"));
    const SourceStep b240 = Send(QStringLiteral("inst:nsel 2;:phas 240"));
    const SourceStep c120 = Send(QStringLiteral("inst:nsel 3;:phas 120"));

    // IEC 61000-4-11 with the option.
    MenuConditions c = Cond(ModeAc);
    c.opt411 = true;
    MenuGate g = CheckMenuEntry(MenuId::AIEC11, c);
    EXPECT_EQ(g.before, (QList<SourceStep>{Send("iec411:stat off"), Pause(1000), Send("trig:sync:sour imm")}));
    EXPECT_EQ(g.after, (QList<SourceStep>{Send("iec411:stat off"), Pause(1000)}));

    // IEC 61000-4-13: confirmed at 59.9 Hz programs 50 Hz; at 50 Hz nothing.
    c = Cond(ModeAc);
    c.freq = 59.9f;
    c.confirmed = true;
    g = CheckMenuEntry(MenuId::AIEC13, c);
    EXPECT_EQ(g.before, QList<SourceStep>{Send("freq 50")});
    EXPECT_TRUE(g.programsState);
    EXPECT_FALSE(g.disableOwnItem);
    CommitMenuProgramming(MenuId::AIEC13, c);
    EXPECT_EQ(gFreq, 50.f);

    // IEC 61000-4-17: the programmed frequency, voltage and offset return after the window.
    gPhase[0].Voltage = 230.04f;
    gPhase[0].DcOffset = 12.35f;
    c = Cond(ModeAcDc);
    c.freq = 50.125f;
    g = CheckMenuEntry(MenuId::AIEC17, c);
    EXPECT_EQ(g.after, (QList<SourceStep>{Send("freq 50.13"), Send("volt 230.0"), Send("volt:offs 12.4")}));
    EXPECT_TRUE(g.afterOnlyConnected);

    // MIL-STD-704 firmware, AC three-phase with the relay closed.
    c = Cond(ModeAc, RangeLow, PhaseThree);
    c.outputOn = 1;
    c.confirmed = true;
    g = CheckMenuEntry(MenuId::AMS704FW, c);
    EXPECT_EQ(g.before, (QList<SourceStep>{Send("inst:coup all;:volt:ac 115"), Send("freq 400"), off, Pause(200), b240,
                                           c120, on, Pause(200)}));
    gPhase = {};
    CommitMenuProgramming(MenuId::AMS704FW, c);
    for (const PhaseSetting& p : gPhase) EXPECT_EQ(p.Voltage, 115.f);
    EXPECT_EQ(gFreq, 400.f);
    EXPECT_EQ(gPhase[1].PhaseAngle, 240.f);
    EXPECT_EQ(gPhase[2].PhaseAngle, 120.f);

    // AC single-phase: voltage and frequency only, relay and angles untouched.
    c = Cond(ModeAc);
    c.outputOn = 1;
    c.confirmed = true;
    g = CheckMenuEntry(MenuId::AMS704FW, c);
    EXPECT_EQ(g.before, (QList<SourceStep>{Send("inst:coup all;:volt:ac 115"), Send("freq 400")}));
    gPhase = {};
    CommitMenuProgramming(MenuId::AMS704FW, c);
    EXPECT_EQ(gPhase[1].PhaseAngle, 0.f);

    // DC: 28 V on every phase.
    c = Cond(ModeDc, RangeLow, PhaseThree);
    c.confirmed = true;
    g = CheckMenuEntry(MenuId::AMS704FW, c);
    EXPECT_EQ(g.before, QList<SourceStep>{Send("inst:coup all;:volt:dc 28")});
    gPhase = {};
    CommitMenuProgramming(MenuId::AMS704FW, c);
    for (const PhaseSetting& p : gPhase) {
        EXPECT_EQ(p.DcOffset, 28.f);
        EXPECT_EQ(p.Voltage, 0.f);
    }

    // MIL-STD-704 tables: the angles, relay open stays open.
    c = Cond(ModeAc, RangeLow, PhaseThree);
    c.confirmed = true;
    g = CheckMenuEntry(MenuId::AMS704Tables, c);
    EXPECT_EQ(g.before, (QList<SourceStep>{off, Pause(200), b240, c120}));
    gPhase = {};
    CommitMenuProgramming(MenuId::AMS704Tables, c);
    EXPECT_EQ(gPhase[1].PhaseAngle, 240.f);
    EXPECT_EQ(gPhase[2].PhaseAngle, 120.f);

    // Entries that program nothing.
    const MenuId quiet[] = {MenuId::AIEC14, MenuId::AIEC27, MenuId::AIEC28, MenuId::AIEC29, MenuId::ADO160Tables,
                            MenuId::ADO160FW, MenuId::ARTCADCRipple, MenuId::RegControl};
    MenuConditions any = Cond(ModeAcDc, RangeLow, PhaseThree);
    any.do160SetupOk = true;
    for (MenuId id : quiet) {
        const MenuGate q = CheckMenuEntry(id, any);
        EXPECT_TRUE(q.before.isEmpty() && q.after.isEmpty() && !q.programsState) << MenuEntry(id).item;
    }
}

TEST(MenuLogic, MenuBarNamesAreUniqueAndEveryEntryHasAnItem)
{
    QSet<QString> names;
    for (const MenuItemDef& d : MenuBarItems()) {
        EXPECT_FALSE(names.contains(QLatin1String(d.name))) << d.name;
        names.insert(QLatin1String(d.name));
        if (*d.parent) {
            EXPECT_NE(FindMenuItem(QLatin1String(d.parent)), nullptr) << d.name;
        }
    }
    for (const MenuEntryDef& e : MenuEntries()) {
        EXPECT_TRUE(names.contains(QLatin1String(e.item))) << e.item;
        EXPECT_EQ(MenuEntry(e.id).item, e.item);
    }
    EXPECT_EQ(QString::fromLatin1(FindMenuItem(QStringLiteral("mnuAIEC13"))->caption),
              QStringLiteral("EN/I&EC-61000-4-13"));
}

// The windows whose kind keeps them from opening during another window's run are named once, each one a
// window the program registers; every entry that opens one of them needs the source, under whichever
// firmware chooses the window, and the entries of plain windows do not.
TEST(MenuLogic, TheEntriesOfWindowsThatNeedTheSourceFollowTheirKind)
{
    RegisterFolderWindows();
    const QStringList runs = WindowsOfKind(WindowKind::RunWhileOpen);
    EXPECT_EQ(runs, (QStringList{"frmCalOutputuQS2", "frmOcis", "frmMcuqs", "frmHighFreqCal", "frmInter"}));
    for (const QString& w : runs + WindowsOfKind(WindowKind::ExchangesOnOpening)) {
        EXPECT_TRUE(Forms::Has(w)) << w.toStdString();
        EXPECT_TRUE(WindowNeedsTheSource(w)) << w.toStdString();
    }
    const MenuId needing[] = {MenuId::SCalOutput, MenuId::SCalMeas, MenuId::SCalRep, MenuId::SCalCheck, MenuId::SCalHFVolt,
                              MenuId::AIEC11, MenuId::AIEC13, MenuId::AIEC14, MenuId::AIEC17, MenuId::AIEC27,
                              MenuId::AIEC28, MenuId::AIEC29, MenuId::AMS704Tables, MenuId::ADO160Tables,
                              MenuId::AABDTables, MenuId::AABDA350Tables, MenuId::AAirbusAMDTables, MenuId::AB787Tables,
                              MenuId::AMS704FW, MenuId::ADO160FW, MenuId::SModulation};
    const MenuId plain[] = {MenuId::STrans, MenuId::SListEdit, MenuId::SSequencer, MenuId::MStand, MenuId::WArb,
                            MenuId::OViewer, MenuId::HAbout};
    for (const bool newSyntax : {true, false}) {
        MenuConditions c = Cond(ModeAc);
        c.newSyntax = newSyntax;
        c.acModeButton = true;
        for (MenuId id : needing) EXPECT_TRUE(MenuEntryNeedsTheSource(id, c)) << MenuEntry(id).item << " " << newSyntax;
        for (MenuId id : plain) EXPECT_FALSE(MenuEntryNeedsTheSource(id, c)) << MenuEntry(id).item << " " << newSyntax;
    }
    for (const MenuId id : {MenuId::RegControl, MenuId::ACRegControl}) {
        MenuConditions c = Cond(ModeAc);
        c.acModeButton = true;
        EXPECT_TRUE(MenuEntryNeedsTheSource(id, c)) << MenuEntry(id).item;
    }
    Forms::Clear();
}
