// The Airbus AMD24 profile: revisions, power groups by output and phase mode, labels, test frequencies,
// the AMD24 limits, and the revision folders that come with the program.
#include "avionics/tables/steptiming.h"
#include "common/testutil.h"
#include "avionics/tables/tables_airbus.h"
#include "avionics/tables/tables_amd24.h"
#include "avionics/tables/tables_files.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_waveforms.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/system/inifile.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace {

struct Amd24Rig : ProfileEngineRig {
    Amd24Rig() : ProfileEngineRig(Amd24Profile()) {}
};

} // namespace

TEST(Amd24Profile, RevisionsGroupsLabelsAndFiles)
{
    const TableProfile& p = Amd24Profile();
    EXPECT_TRUE(std::find(AllTableProfiles().begin(), AllTableProfiles().end(), &p) != AllTableProfiles().end());
    EXPECT_EQ(FixedRevisionItems(p), (QStringList{"AMD24_RevA", "AMD24_RevB", "AMD24_RevC"}));
    QStringList codes, captions;
    for (int g = 0; g < 5; ++g) {
        codes << PowerGroupCode(p, g);
        captions << PowerGroupCaption(p, g);
    }
    EXPECT_EQ(codes, (QStringList{"SCF", "TCF", "SVF", "TVF", "LDC"}));
    EXPECT_EQ(captions[2], QStringLiteral("SVF: 115V/360-620 Hz VF AC 1 Phs"));
    EXPECT_EQ(PowerGroupCode(p, 5), QString());
    EXPECT_EQ(TestTableFileName(p, 2), QStringLiteral("AMD24_Structure_Tbl_SVF.ini"));
    EXPECT_EQ(p.groupLabel(p, 1, 3), QStringLiteral("AMD24B, TVF"));
    EXPECT_EQ(QLatin1String(p.caption), QStringLiteral("AMD24 Test Tables"));
    EXPECT_EQ(p.helpTopic, 366);
    EXPECT_EQ(p.savedRevision, &gAmd24TestRev);
    EXPECT_EQ(p.openFlag, &gAmd24TablesLoaded);
    EXPECT_EQ(QLatin1String(p.settingsKey), QStringLiteral("AMD24_Test_Rev"));
    EXPECT_EQ(p.settingsDefault, 2);
    EXPECT_EQ(p.frequencyEntries(), (QStringList{"DC", "390_Hz", "400_Hz", "440_Hz", "480_Hz", "520_Hz", "560_Hz",
                                                 "600_Hz", "620_Hz"}));
    EXPECT_EQ(WaveformListPath(p, "/p", "/AMD24_RevB/", 1), QStringLiteral("/p/AMD24_RevB/AMD24B_WaveformList.txt"));
    // a user library counts as revision C
    EXPECT_EQ(WaveformListPath(p, "/p", "/Lib/", 2), QStringLiteral("/p/Lib/AMD24C_WaveformList.txt"));
    Amd24Rig rig;
    EXPECT_EQ(StepFileFilter(rig.engine), QStringLiteral("AMD24 Test File (*.ini)|*.ini|All Files (*.*)|*.*"));
    // a saved index past the list opens revision C
    EXPECT_EQ(StartRevisionIndex(p, 5, 3), 2);
    EXPECT_EQ(StartRevisionIndex(p, 4, 6), 4);
}

// One table over output mode, phase mode and the group chosen: refusals load nothing, accepted choices
// load the table, the frequency entry and the group's limit table; TCF and TVF need three phases.
TEST(Amd24Profile, GroupChoiceByOutputAndPhaseMode)
{
    const struct {
        int mode, phase, from, to;
        bool accepted;
        int frequencyItem;
        bool frequencyFree;
        int limitSet;
    } cases[] = {
        {ModeDc, PhaseThree, 4, 0, false, -1, false, -1},  {ModeDc, PhaseSingle, 4, 3, false, -1, false, -1},
        {ModeAc, PhaseThree, 0, 4, false, -1, false, -1},  {ModeAcDc, PhaseSingle, 2, 4, false, -1, false, -1},
        {ModeAc, PhaseThree, 0, 1, true, 2, false, 5},     {ModeAc, PhaseSingle, 1, 2, true, 2, true, 4},
        {ModeAcDc, PhaseThree, 0, 3, true, 2, true, 5},    {ModeAc, PhaseSingle, 2, 0, true, 2, false, 4},
        {ModeDc, PhaseThree, 0, 4, true, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        gOutputMode = c.mode;
        gPhaseMode = c.phase;
        Amd24Rig rig;
        rig.Open(2, c.from);
        const int shows = rig.view.testTableShows;
        ClearMsgBoxLog();
        rig.view.ticked = c.to;
        rig.engine.PowerGroupClick(c.to);
        if (!c.accepted) {
            ASSERT_EQ(LoggedPrompts().size(), 1);
            EXPECT_EQ(LoggedPrompts()[0], QLatin1String(c.mode == ModeDc ? kMsgDcModeRefusal : kMsgAcModeRefusal));
            EXPECT_EQ(LoggedPrompts()[0].count(QStringLiteral("\r\n")), 4);
            EXPECT_EQ(rig.view.ticked, c.from);
            EXPECT_EQ(rig.view.testTableShows, shows);
            EXPECT_TRUE(rig.view.groupLimitSets.isEmpty());
            continue;
        }
        EXPECT_TRUE(LoggedPrompts().isEmpty());
        EXPECT_EQ(rig.engine.PowerGroup(), c.to);
        EXPECT_EQ(rig.view.frequencyItem, c.frequencyItem);
        EXPECT_EQ(rig.view.frequencyEnabled, c.frequencyFree);
        EXPECT_EQ(rig.view.groupLimitSets, QList<int>{c.limitSet});
        EXPECT_EQ(rig.view.groupLabel, QStringLiteral("AMD24C, ") + PowerGroupCode(Amd24Profile(), c.to));
    }
    // availability: only the three-phase groups, and only by the phase mode
    for (int phase : {PhaseSingle, PhaseThree}) {
        gPhaseMode = phase;
        gOutputMode = ModeAc;
        Amd24Rig rig;
        rig.Open(0, 0);
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ(rig.view.groupEnabled.value(g), (g != 1 && g != 3) || phase == PhaseThree) << g << " " << phase;
    }
    // a user library behind the fixed revisions labels as revision C
    gPhaseMode = PhaseThree;
    Amd24Rig rig;
    WriteLines(rig.program.file("AMD24UserTestLibraries.txt"), {"MyLib"});
    rig.Open(3, 3);
    EXPECT_EQ(rig.engine.TestRevision(), 2);
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("AMD24C, TVF"));
    EXPECT_EQ(rig.engine.LibraryFolder(), QStringLiteral("/MyLib/"));
    // the EUT category frame: revision A outside DC only
    EXPECT_FALSE(rig.view.eutCategory);
    rig.engine.RevisionClick(0);
    EXPECT_TRUE(rig.view.eutCategory);
    gOutputMode = ModeDc;
    rig.engine.RevisionClick(0);
    EXPECT_FALSE(rig.view.eutCategory);
    gOutputMode = ModeAc;
}

TEST(Amd24Limits, UnbalanceAndPowerFactorCurves)
{
    const MeasProfile& m = Amd24MeasProfile();
    EXPECT_EQ(m.unbalanceLimit, &AirbusUnbalanceLimit);
    EXPECT_NEAR(AirbusUnbalanceLimit(500), 144.4f, 0.05f);
    EXPECT_NEAR(AirbusUnbalanceLimit(1000), 200.0f, 0.05f);
    EXPECT_NEAR(AirbusUnbalanceLimit(2000), 277.0f, 0.05f);
    const struct {
        float va, lead, lag;
    } table[] = {{0, 0.2f, -0.2f},          {19.99f, 0.2f, -0.2f},        {20, 0.199f, -0.2002f},
                 {100, 0.5547f, -0.4575f},   {300, 0.7975f, -0.6332f},     {600, 0.9507f, -0.744f},
                 {600.1f, 0.95f, -0.75f},    {5000, 0.95f, -0.75f}};
    for (const auto& t : table) {
        for (int rev : {0, 1, 2}) {
            PfLimitInput in;
            in.revision = rev;
            in.va = t.va;
            EXPECT_NEAR(m.pfLeadLimit(in), t.lead, 0.0001f) << t.va;
            EXPECT_NEAR(m.pfLagLimit(in), t.lag, 0.0001f) << t.va;
        }
    }
    for (int rev : {-1, 3}) {
        PfLimitInput in;
        in.revision = rev;
        in.va = 100;
        EXPECT_EQ(m.pfLeadLimit(in), 0.0f);
        EXPECT_EQ(m.pfLagLimit(in), 0.0f);
    }
}

TEST(Amd24Limits, TestFrequenciesAndTheirIndex)
{
    const MeasProfile& m = Amd24MeasProfile();
    EXPECT_EQ(FrequencySuffix(m, 1), QStringLiteral("390_Hz"));
    EXPECT_EQ(FrequencySuffix(m, 5), QStringLiteral("520_Hz"));
    EXPECT_EQ(FrequencySuffix(m, 8), QStringLiteral("620_Hz"));
    const struct {
        float f;
        int index;
    } cases[] = {{380, 1}, {390, 1}, {400, 2}, {420, 2}, {440, 3}, {600, 7}, {610, 8}, {900, 8}};
    for (const auto& c : cases) EXPECT_EQ(MatchFrequencyIndex(m, c.f, false), c.index) << c.f;
    EXPECT_EQ(MatchFrequencyIndex(m, 400, true), 0);
    EXPECT_EQ(SweepEntries(m, 2), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(SweepEntries(m, 3).size(), 8);
    EXPECT_TRUE(SweepEntries(m, 0).isEmpty());
    EXPECT_TRUE(SweepEntries(m, 4).isEmpty());
}

TEST(Amd24Data, EveryRevisionFolderLoadsEachGroupWithItsStepShapes)
{
    const TableProfile& p = Amd24Profile();
    FakeTablesView view;
    TableEngine engine(p, view, ProgramFolder());
    gPhaseMode = PhaseThree;
    ClearMsgBoxLog();
    engine.FillRevisionList();
    for (int rev = 0; rev < 3; ++rev) {
        engine.RevisionClick(rev);
        const QString folder = ProgramFolder() + engine.LibraryFolder();
        EXPECT_TRUE(QFileInfo::exists(folder + "README.txt")) << qPrintable(folder);
        for (int g = 0; g < 5; ++g) {
            view.ticked = g;
            engine.LoadPowerGroupTable(g);
            const QString where = engine.LibraryFolder() + TestTableFileName(p, g);
            ASSERT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(where);
            const GridTable& table = engine.TestTable();
            EXPECT_TRUE(table.description.contains(QLatin1String("example"))) << qPrintable(where);
            bool link = false, loop150 = false, long45 = false;
            for (int r = 1; r <= table.Rows(); ++r) {
                engine.LoadRowTestSequence(r);
                ASSERT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(where) << " row " << r;
                const GridTable& steps = engine.StepTable();
                EXPECT_TRUE(steps.description.contains(QLatin1String("example"))) << qPrintable(where);
                EXPECT_EQ(FindColumn(steps, "Dwell"), 12);
                EXPECT_EQ(FindColumn(steps, "Loop"), 13);
                EXPECT_EQ(FindColumn(steps, "PhsB"), 14);
                EXPECT_EQ(FindColumn(steps, "PhsC"), 15);
                EXPECT_EQ(FindColumn(steps, "Link"), 16);
                EXPECT_EQ(engine.TrigColumn(), 17);
                EXPECT_EQ(steps.titles.last(), QStringLiteral("Description"));
                long45 = long45 || steps.Rows() == 45;
                for (int s = 1; s <= steps.Rows(); ++s) {
                    link = link || steps.Cell(s, 16).toInt() > 0;
                    loop150 = loop150 || steps.Cell(s, 13) == QLatin1String("150");
                }
                EXPECT_GT(engine.TotalTestSeconds(), 0);
            }
            EXPECT_TRUE(link && loop150 && long45) << qPrintable(where);
        }
        // the waveform list and its waveforms, and the limit tables
        QFile list(WaveformListPath(p, ProgramFolder(), engine.LibraryFolder(), rev));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << qPrintable(list.fileName());
        const QStringList names = ParseUserLibraryList(list.readAll());
        EXPECT_EQ(names, QStringList{"AMDDIST"});
        ArbPoints points{};
        EXPECT_TRUE(ReadWaveformFile(WaveformFilePath(ProgramFolder(), engine.LibraryFolder(), names.value(0)), points));
        const IniFile limits(folder + "AMD24_Distortion_Limits.ini");
        EXPECT_EQ(limits.ReadString("TABLE_A.0", "Ithd", "x"), QStringLiteral("0.0"));
        EXPECT_NE(limits.ReadString("TABLE_A.4", "Ithd", "x"), QStringLiteral("x"));
        EXPECT_NE(limits.ReadString("TABLE_A.5", "IHarmLimit_50", "x"), QStringLiteral("x"));
    }
}
