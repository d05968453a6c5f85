// The MIL-STD-704 profile: its revisions, power groups and their availability, the output-mode
// refusals, and the revision folders that come with the program.
#include "avionics/tables/steptiming.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"

#include <QDir>

namespace {

struct Ms704Rig : ProfileEngineRig {
    Ms704Rig() : ProfileEngineRig(Ms704Profile()) {}
};

} // namespace

TEST(Ms704Profile, RevisionsGroupsAndLabels)
{
    const TableProfile& p = Ms704Profile();
    EXPECT_EQ(FixedRevisionItems(p), (QStringList{"MS704_RevA", "MS704_RevB", "MS704_RevC", "MS704_RevD",
                                                   "MS704_RevE", "MS704_RevF"}));
    EXPECT_EQ(TestTableFileName(p, 1), QStringLiteral("MS704_Structure_Tbl_TAC.ini"));
    EXPECT_EQ(PowerGroupCode(p, 6), QStringLiteral("HDC"));
    EXPECT_EQ(PowerGroupCode(p, 7), QString());
    EXPECT_EQ(PowerGroupCaption(p, 2), QStringLiteral("SVF: 115V/360-800 Hz VF AC 1 Phs"));
    EXPECT_EQ(p.groupLabel(p, 5, 3), QStringLiteral("MS704F, TVF"));
    EXPECT_EQ(p.groupLabel(p, 0, 6), QStringLiteral("MS704A, HDC"));
    EXPECT_EQ(StartPowerGroup(p, true, true), 6);
    EXPECT_EQ(StartPowerGroup(p, false, true), 1);
    EXPECT_EQ(StartPowerGroup(p, false, false), 0);
}

TEST(Ms704Profile, GroupAvailabilityByRevisionAndPhaseMode)
{
    const TableProfile& p = Ms704Profile();
    // Groups offered, by revision A..F, in three-phase and single-phase mode (SAC TAC SVF TVF SXF LDC HDC).
    const char* threePhase[] = {"1100010", "1100011", "1100011", "1000010", "1000010", "1111111"};
    const char* singlePhase[] = {"1000010", "1000011", "1000011", "1000010", "1000010", "1010111"};
    for (int rev = 0; rev < 6; ++rev) {
        for (int g = 0; g < 7; ++g) {
            EXPECT_EQ(p.groupAvailable(g, rev, true), threePhase[rev][g] == '1') << rev << " " << g;
            EXPECT_EQ(p.groupAvailable(g, rev, false), singlePhase[rev][g] == '1') << rev << " " << g;
        }
    }
    // A revision choice enables the options accordingly and keeps the ticked one.
    Ms704Rig rig;
    gPhaseMode = PhaseThree;
    rig.Open(3, 1);
    EXPECT_EQ(rig.view.ticked, 1);
    EXPECT_EQ(rig.engine.SelectedPowerGroup(), 1);
    EXPECT_FALSE(rig.view.groupEnabled[1]);
    EXPECT_TRUE(rig.view.groupEnabled[0]);
    EXPECT_TRUE(rig.view.groupEnabled[5]);
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("MS704D, TAC"));
    EXPECT_FALSE(rig.view.eutCategory);
    rig.engine.RevisionClick(0);
    EXPECT_TRUE(rig.view.eutCategory);
}

TEST(Ms704Profile, GroupsThatDoNotFitTheOutputModeAreRefused)
{
    EXPECT_EQ(PowerGroupRefusal(Ms704Profile(), 0, true),
              QStringLiteral("WARNING: Power source is in DC mode.\r\nThe power group selected requires the power\r\n"
                             "source to be in AC mode instead.\r\nSwitch output mode from main program\r\n"
                             "screen before selecting this test."));
    EXPECT_EQ(PowerGroupRefusal(Ms704Profile(), 5, false),
              QStringLiteral("WARNING: Power source is in AC mode.\r\nThe power group selected requires the power\r\n"
                             "source to be in DC mode instead.\r\nSwitch output mode from main program\r\n"
                             "screen before selecting this test."));
    EXPECT_EQ(PowerGroupRefusal(Ms704Profile(), 6, true), QString());

    Ms704Rig rig;
    gOutputMode = ModeDc;
    rig.Open(5, 6);
    ClearMsgBoxLog();
    const int shows = rig.view.testTableShows;
    rig.view.ticked = 0;
    rig.engine.PowerGroupClick(0);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QLatin1String(kMsgDcModeRefusal));
    EXPECT_EQ(MsgBoxLog()[0].style, vbExclamation);
    EXPECT_EQ(rig.view.ticked, 6);
    EXPECT_EQ(rig.engine.PowerGroup(), 6);
    EXPECT_EQ(rig.view.testTableShows, shows);
    EXPECT_EQ(rig.view.frequencyItem, -1);

    rig.view.ticked = 5;
    rig.engine.PowerGroupClick(5);
    EXPECT_EQ(rig.engine.PowerGroup(), 5);
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("MS704F, LDC"));
    EXPECT_EQ(rig.view.frequencyItem, 0);
    EXPECT_FALSE(rig.view.frequencyEnabled);
}

TEST(Ms704Data, EveryRevisionFolderLoadsInEachGroupItOffers)
{
    const TableProfile& p = Ms704Profile();
    FakeTablesView view;
    TableEngine engine(p, view, ProgramFolder());
    gPhaseMode = PhaseThree;
    ClearMsgBoxLog();
    engine.FillRevisionList();
    for (int rev = 0; rev < int(FixedRevisionItems(p).size()); ++rev) {
        engine.RevisionClick(rev);
        int offered = 0;
        for (int g = 0; g < int(p.groups.size()); ++g) {
            if (!p.groupAvailable(g, rev, true)) continue;
            ++offered;
            view.ticked = g;
            engine.LoadPowerGroupTable(g);
            const QString where = engine.LibraryFolder() + TestTableFileName(p, g);
            ASSERT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(where);
            const GridTable& table = engine.TestTable();
            EXPECT_GE(table.Rows(), 5) << qPrintable(where);
            EXPECT_EQ(view.groupLabel, p.groupLabel(p, rev, g));
            for (int r = 1; r <= table.Rows(); ++r) {
                const QString base = table.Cell(r, table.Cols());
                ASSERT_FALSE(base.isEmpty()) << qPrintable(where) << " row " << r;
                ASSERT_TRUE(QFileInfo::exists(ProgramFolder() + engine.LibraryFolder() + base + ".ini"))
                    << qPrintable(where) << " " << qPrintable(base);
                engine.LoadRowTestSequence(r);
                ASSERT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(base);
                EXPECT_TRUE(view.status.last().startsWith(QStringLiteral("Test sequence file load completed.")));
                const GridTable& steps = engine.StepTable();
                EXPECT_EQ(FindColumn(steps, QStringLiteral("Freq")), 1) << qPrintable(base);
                EXPECT_EQ(FindColumn(steps, QStringLiteral("Dwell")), 12) << qPrintable(base);
                EXPECT_EQ(FindColumn(steps, QStringLiteral("Loop")), 13) << qPrintable(base);
                EXPECT_GT(engine.TotalTestSeconds(), 0) << qPrintable(base);
                EXPECT_EQ(engine.TestLabel().section(u'\t', 0, 0), base);
            }
        }
        EXPECT_GT(offered, 0);
    }
}
