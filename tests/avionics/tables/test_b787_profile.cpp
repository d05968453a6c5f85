// The Boeing 787 profile: revisions, groups whose captions and codes follow the revision, availability,
// the refusals, File Open's file-type rule, and the revision folders that come with the program.
#include "avionics/tables/stepcolumns.h"
#include "common/testutil.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_files.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"

#include <QDir>
#include <QFile>

namespace {

struct B787Rig : ProfileEngineRig {
    B787Rig() : ProfileEngineRig(B787Profile())
    {
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
    }
};

} // namespace

TEST(B787Profile, RevisionsGroupsCodesAndLabels)
{
    const TableProfile& p = B787Profile();
    EXPECT_EQ(FixedRevisionItems(p), (QStringList{"B787_RevA", "B787_RevB", "B787_RevC"}));
    EXPECT_STREQ(p.windowName, "frmB787_Tables");
    EXPECT_EQ(p.highestRevision, 2);
    EXPECT_EQ(int(p.groups.size()), 10);
    // Group 1 by revision: code, caption and file; a user library counts as revision C.
    EXPECT_EQ(PowerGroupCode(p, 1, 0), QStringLiteral("230VAC"));
    EXPECT_EQ(PowerGroupCode(p, 1, 1), QStringLiteral("235VAC"));
    EXPECT_EQ(PowerGroupCode(p, 1, 2), QStringLiteral("235VAC"));
    EXPECT_EQ(TestTableFileName(p, 1, 1), QStringLiteral("787_Structure_Tbl_235VAC.ini"));
    EXPECT_EQ(TestTableFileName(p, 1, 0), QStringLiteral("787_Structure_Tbl_230VAC.ini"));
    EXPECT_EQ(PowerGroupCode(p, 10), QString());
    EXPECT_EQ(PowerGroupCode(p, -1), QString());
    const QStringList codes{"115VAC", "235VAC", "GHE115VAC", "GHE235VAC", "TYPE1DC",
                            "TYPE2DC", "TYPE3DC", "TYPE4DC", "TYPE5DC", "TYPE6DC"};
    for (int g = 0; g < 10; ++g) EXPECT_EQ(PowerGroupCode(p, g, 2), codes[g]);
    const struct {
        int group;
        const char *a, *b;
    } captions[] = {
        {0, "AC: 115V / 360 - 800 Hz VF", "AC: 115V / 360 - 800 Hz VF"},
        {1, "AC: 230V / 360 - 800 Hz VF", "AC: 235V / 360 - 800 Hz VF"},
        {5, "DC Type 2: 24 Vdc", "DC Type 2: 28 Vdc"},
        {6, "DC Type 3: 24 Vdc", "DC Type 3: 28 Vdc"},
        {8, "DC Type 5: \u00B1 270 Vdc", "DC Type 5: \u00B1 270 Vdc"},
        {9, "DC Type 6: \u00B1 130 Vdc", "DC Type 6: \u00B1 130 Vdc"},
    };
    for (const auto& c : captions) {
        EXPECT_EQ(PowerGroupCaption(p, c.group, 0), QString::fromUtf8(c.a));
        EXPECT_EQ(PowerGroupCaption(p, c.group, 1), QString::fromUtf8(c.b));
        EXPECT_EQ(PowerGroupCaption(p, c.group, 2), QString::fromUtf8(c.b));
    }
    EXPECT_EQ(p.groupLabel(p, 1, 1), QStringLiteral("B787B, 235VAC"));
    EXPECT_EQ(p.groupLabel(p, 0, 0), QStringLiteral("B787A, 115VAC"));
    EXPECT_EQ(StartPowerGroup(p, true, true), 4);
    EXPECT_EQ(StartPowerGroup(p, false, true), 0);
    EXPECT_EQ(StartPowerGroup(p, false, false), 0);
    // Three entries and a saved index of 5: revision C.
    EXPECT_EQ(StartRevisionIndex(p, 5, 3), 2);
    // Revision A lacks groups 2, 3 and 9; the phase mode plays no part.
    for (int rev = 0; rev < 3; ++rev)
        for (int g = 0; g < 10; ++g)
            for (bool three : {false, true})
                EXPECT_EQ(p.groupAvailable(g, rev, three), !(rev == 0 && (g == 2 || g == 3 || g == 9))) << rev << g;
}

TEST(B787Profile, RevisionChoiceSetsCaptionsAvailabilityAndTheGroupsFile)
{
    B787Rig rig;
    QDir(rig.program.path()).mkpath("B787_RevA");
    QDir(rig.program.path()).mkpath("B787_RevB");
    WriteLines(rig.program.file("B787_RevA/787_Structure_Tbl_230VAC.ini"),
               TableFileLines({"Test", "No", "Title", "Steps"}, {{"A", "1", "Two-thirty", ""}}, false, "Rev A 230"));
    WriteLines(rig.program.file("B787_RevB/787_Structure_Tbl_235VAC.ini"),
               TableFileLines({"Test", "No", "Title", "Steps"}, {{"B", "1", "Two-thirty-five", ""}}, false, "Rev B 235"));
    ASSERT_TRUE(WriteText(rig.program.file("B787UserTestLibraries.txt"), "MyLib, Other\r\n"));

    // Group 1 in revision B: its table is the B folder's 235VAC one.
    rig.Open(1, 1);
    EXPECT_EQ(rig.view.tableHeader, QStringLiteral("Rev B 235"));
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("B787B, 235VAC"));
    EXPECT_TRUE(rig.view.groupEnabled[2]);
    EXPECT_TRUE(rig.view.groupEnabled[9]);
    // Revision A: the 230VAC table of folder A, groups 2, 3, 9 disabled.
    rig.engine.RevisionClick(0);
    EXPECT_EQ(rig.view.tableHeader, QStringLiteral("Rev A 230"));
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("B787A, 230VAC"));
    for (int g = 0; g < 10; ++g) EXPECT_EQ(rig.view.groupEnabled[g], g != 2 && g != 3 && g != 9) << g;
    // A disabled group that is on stays on; its table is looked up in revision A (missing: the defaults).
    rig.view.ticked = 9;
    rig.engine.SetPowerGroup(9);
    rig.engine.RevisionClick(1);
    rig.engine.RevisionClick(0);
    EXPECT_EQ(rig.engine.SelectedPowerGroup(), 9);
    EXPECT_FALSE(rig.view.groupEnabled[9]);
    EXPECT_EQ(rig.view.tableHeader, QStringLiteral("Table X"));
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("B787A, TYPE6DC"));
    // A user library as revision C.
    rig.view.ticked = 1;
    rig.engine.SetPowerGroup(1);
    rig.engine.RevisionClick(3);
    EXPECT_EQ(rig.engine.TestRevision(), 2);
    EXPECT_EQ(rig.engine.LibraryFolder(), QStringLiteral("/MyLib/"));
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("B787C, 235VAC"));
    EXPECT_TRUE(rig.view.groupEnabled[2]);
    EXPECT_TRUE(LoggedPrompts().isEmpty()) << qPrintable(LoggedPrompts().join(" | "));
}

TEST(B787Profile, GroupsFollowTheOutputModeAndSetTheFrequencyList)
{
    B787Rig rig;
    gOutputMode = ModeAcDc;
    rig.Open(2, 0);
    rig.view.ticked = 4;
    rig.engine.PowerGroupClick(4);
    EXPECT_EQ(LoggedPrompts(), QStringList{QLatin1String(kMsgAcModeRefusal)});
    EXPECT_TRUE(LoggedPrompts()[0].startsWith(QStringLiteral("WARNING: Power source is in AC mode.")));
    EXPECT_EQ(rig.view.ticked, 0);
    EXPECT_EQ(rig.engine.PowerGroup(), 0);
    ClearMsgBoxLog();
    rig.view.ticked = 3;
    rig.engine.PowerGroupClick(3);
    EXPECT_TRUE(LoggedPrompts().isEmpty());
    EXPECT_EQ(rig.view.frequencyItem, 2);
    EXPECT_TRUE(rig.view.frequencyEnabled);
    EXPECT_EQ(rig.view.groupLabel, QStringLiteral("B787C, GHE235VAC"));

    gOutputMode = ModeDc;
    rig.view.ticked = 8;
    rig.engine.PowerGroupClick(8);
    EXPECT_EQ(rig.view.frequencyItem, 0);
    EXPECT_FALSE(rig.view.frequencyEnabled);
    rig.view.ticked = 1;
    rig.engine.PowerGroupClick(1);
    EXPECT_EQ(LoggedPrompts(), QStringList{QLatin1String(kMsgDcModeRefusal)});
    EXPECT_EQ(rig.engine.PowerGroup(), 8);
}

TEST(B787Profile, OpenRefusesOtherFileTypesAndSaveAsKeepsAnUpperCaseExtension)
{
    B787Rig rig;
    QList<FileDialogRequest> dialogs;
    QList<QString> names;
    SetFileDialogResponder([&](const FileDialogRequest& r) -> std::optional<QString> {
        dialogs << r;
        if (names.isEmpty()) return std::nullopt;
        return names.takeFirst();
    });
    SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer a;
        a.button = vbYes;
        return a; });
    const QStringList titles{"Freq", "Volt_A", "Dwell", "Comment", "Description"};
    WriteLines(rig.program.file("TS1.ini"), TableFileLines(titles, {{"400", "115", "1", "c", "First"}}, false, "TS one"));
    WriteLines(rig.program.file("TS1.txt"), TableFileLines(titles, {{"400", "115", "1", "c", "Other"}}, false, "TS txt"));

    names << rig.program.file("TS1");
    ASSERT_TRUE(StepFileOpen(rig.engine));
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("MS704 Test File (*.ini)|*.ini|All Files (*.*)|*.*"));
    EXPECT_EQ(rig.engine.OpenedStepFile(), rig.program.file("TS1.ini"));
    EXPECT_EQ(rig.view.testFileHeader, QStringLiteral("TS one"));

    names << rig.program.file("TS1.txt");
    EXPECT_FALSE(StepFileOpen(rig.engine));
    ASSERT_EQ(LoggedPrompts().size(), 1);
    EXPECT_EQ(LoggedPrompts()[0], QStringLiteral("File type selected is not a valid for this test mode.\r\n"
                                           "IEC 61000-4 file type must be .ini."));
    EXPECT_EQ(MsgBoxLog()[0].style, vbInformation);
    EXPECT_EQ(rig.engine.OpenedStepFile(), rig.program.file("TS1.ini"));
    EXPECT_EQ(rig.view.testFileHeader, QStringLiteral("TS one"));

    // Save As "TS2.INI" writes that file; a description with a comma survives a comma locale.
    {
        GermanLocale de;
        rig.engine.StepTable().SetCell(1, 5, QStringLiteral("a, b"));
        rig.engine.StepTable().SetCell(1, 4, QStringLiteral("x, y"));
        names << rig.program.file("TS2.INI");
        ASSERT_TRUE(StepFileSaveAs(rig.engine));
        EXPECT_TRUE(QFileInfo::exists(rig.program.file("TS2.INI")));
        EXPECT_FALSE(QFileInfo::exists(rig.program.file("TS2.INI.ini")));
        ASSERT_TRUE(rig.engine.LoadTestSequenceFile(rig.program.file("TS2.INI")));
        EXPECT_EQ(rig.engine.StepTable().Cell(1, 5), QStringLiteral("a, b"));
        EXPECT_EQ(rig.engine.StepTable().Cell(1, 4), QStringLiteral("x, y"));
    }
    SetFileDialogResponder(nullptr);
    SetMsgBoxResponder(nullptr);
}

TEST(B787Data, EveryRevisionFolderLoadsInEachGroupItOffers)
{
    const TableProfile& p = B787Profile();
    FakeTablesView view;
    TableEngine engine(p, view, ProgramFolder());
    view.engine = &engine;
    gPhaseMode = PhaseThree;
    ClearMsgBoxLog();
    engine.FillRevisionList();
    for (int rev = 0; rev < 3; ++rev) {
        engine.RevisionClick(rev);
        for (int g = 0; g < int(p.groups.size()); ++g) {
            if (!p.groupAvailable(g, rev, true)) continue;
            view.ticked = g;
            engine.LoadPowerGroupTable(g);
            const QString where = engine.LibraryFolder() + TestTableFileName(p, g, rev);
            ASSERT_TRUE(QFileInfo::exists(ProgramFolder() + where)) << qPrintable(where);
            ASSERT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(where);
            const GridTable& table = engine.TestTable();
            EXPECT_GE(table.Rows(), 4) << qPrintable(where);
            EXPECT_TRUE(table.description.contains(QStringLiteral("example"), Qt::CaseInsensitive)) << qPrintable(where);
            EXPECT_EQ(view.groupLabel, p.groupLabel(p, rev, g));
            for (int r = 1; r <= table.Rows(); ++r) {
                const QString base = table.Cell(r, table.Cols());
                ASSERT_FALSE(base.isEmpty()) << qPrintable(where) << " row " << r;
                engine.LoadRowTestSequence(r);
                ASSERT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(base);
                EXPECT_TRUE(view.status.last().startsWith(QStringLiteral("Test sequence file load completed.")));
                const GridTable& steps = engine.StepTable();
                EXPECT_EQ(FindColumn(steps, QStringLiteral("Dwell")), 12) << qPrintable(base);
                EXPECT_EQ(FindColumn(steps, QStringLiteral("Loop")), 13) << qPrintable(base);
                EXPECT_GT(engine.TotalTestSeconds(), 0) << qPrintable(base);
            }
        }
    }
    // The listed test waveform of each revision is there.
    for (const char* rev : {"A", "B", "C"}) {
        const QString folder = ProgramFolder() + QStringLiteral("/B787_Rev%1/").arg(QLatin1String(rev));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("B787%1_WaveformList.txt").arg(QLatin1String(rev))));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("B787DIST.abw")));
    }
}
