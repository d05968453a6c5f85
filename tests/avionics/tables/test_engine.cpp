// The engine's procedures on every profile: the revision list, the test table of a group, the row
// click that loads a step file, loading and saving step files and their refusals.
#include "avionics/tables/steptiming.h"
#include "core/globals.h"
#include "platform/system/inputfile.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"
#include "common/timescale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <sys/stat.h>

namespace {

class EngineTest : public ::testing::TestWithParam<const TableProfile*> {
protected:
    const TableProfile& profile = *GetParam();
    TempDir program;
    FakeTablesView view;
    std::unique_ptr<TableEngine> engine;

    void SetUp() override
    {
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        ClearMsgBoxLog();
        engine = std::make_unique<TableEngine>(profile, view, program.path());
        view.engine = engine.get();
    }
    // The folder of the highest fixed revision, created.
    QString RevisionFolder()
    {
        const QString name = FixedRevisionItems(profile).last();
        QDir(program.path()).mkpath(name);
        return program.file(name);
    }
    void WriteTestTable(int group, const QStringList& lines)
    {
        WriteLines(RevisionFolder() + QLatin1Char('/') + TestTableFileName(profile, group), lines);
    }
    // Selects the highest revision with group 0 ticked and loaded.
    void OpenHighestRevision()
    {
        engine->FillRevisionList();
        view.ticked = 0;
        engine->SetPowerGroup(0);
        engine->RevisionClick(int(FixedRevisionItems(profile).size()) - 1);
    }
    QStringList Prompts() const
    {
        QStringList p;
        for (const MsgBoxRequest& r : MsgBoxLog()) p << r.prompt;
        return p;
    }
};

const QStringList kEngineTestTitles{"Test", "No", "Title", "Steps"};
const QStringList kEngineStepTitles{"Freq", "FSlew", "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B",
                              "Volt_C", "VSlew_C", "Wave_C", "Dwell", "Loop", "Link", "Trig", "Notes", "Description"};

QStringList StepRow(const QString& volt, const QString& dwell, const QString& loop = {}, const QString& link = {})
{
    return {"400", "MAX", volt, "MAX", "SINE", volt, "MAX", "SINE", volt, "MAX", "SINE", dwell, loop, link, "0",
            "Note", "Step " + volt};
}

} // namespace

TEST_P(EngineTest, RevisionListTakesTheLibraryFileOfExactlyItsName)
{
    const QStringList fixed = FixedRevisionItems(profile);
    EXPECT_EQ(RevisionItems(profile, program.path()), fixed);
    EXPECT_EQ(fixed.size(), int(strlen(profile.revisionLetters)));

    ASSERT_TRUE(WriteText(program.file(QString::fromLatin1(profile.userLibraryList).toLower()), "Lower\r\n"));
    EXPECT_EQ(RevisionItems(profile, program.path()), fixed);

    ASSERT_TRUE(WriteText(program.file(QLatin1String(profile.userLibraryList)),
                          "\"My Lib, One\",Second\r\n   Third  \r\n\r\n\"Fourth\"\n"));
    const QStringList items = RevisionItems(profile, program.path());
    EXPECT_EQ(items, (fixed + QStringList{"My Lib, One", "Second", "Third", "Fourth"}));
    // A saved index past the list: the profile's fallback item (the highest revision unless it names one).
    const int fallback = profile.fallbackRevision >= 0 ? profile.fallbackRevision : profile.highestRevision;
    EXPECT_EQ(StartRevisionIndex(profile, int(items.size()), int(items.size())), fallback);
    EXPECT_EQ(items[StartRevisionIndex(profile, 99, int(items.size()))],
              fixed[profile.fallbackRevision >= 0 ? fallback : fixed.size() - 1]);
    EXPECT_EQ(StartRevisionIndex(profile, 1, int(items.size())), 1);

    // A library counts as the highest revision (or, where the revision is the list index, as its index).
    engine->FillRevisionList();
    engine->RevisionClick(int(items.size()) - 1);
    EXPECT_EQ(engine->TestRevision(), profile.revisionIsListIndex ? int(items.size()) - 1 : profile.highestRevision);
    EXPECT_EQ(engine->LibraryFolder(), QStringLiteral("/Fourth/"));
}

// The library list and the waveform lists are read as every outside file is: a FIFO of the list's name
// (which would block the window) and a file far larger than a list are not read; a link to a list is.
TEST_P(EngineTest, AListThatIsNoRegularFileOrTooLargeIsNotRead)
{
    const QStringList fixed = FixedRevisionItems(profile);
    const QString list = program.file(QLatin1String(profile.userLibraryList));
    ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(RevisionItems(profile, program.path()), fixed);
    EXPECT_LT(took.elapsed(), ScaledMs(1000));

    ASSERT_TRUE(QFile::remove(list));
    ASSERT_TRUE(WriteText(list, "Big\r\n" + QString(int(kSmallTextFileMax), QLatin1Char(' '))));
    EXPECT_EQ(RevisionItems(profile, program.path()), fixed);

    const QString real = program.file(QStringLiteral("real.txt"));
    ASSERT_TRUE(WriteText(real, "Linked\r\n"));
    ASSERT_TRUE(QFile::remove(list));
    ASSERT_TRUE(QFile::link(real, list));
    EXPECT_EQ(RevisionItems(profile, program.path()), fixed + QStringList{"Linked"});
}

TEST_P(EngineTest, RowClickLoadsTheStepFileAndSetsLabelAndTimes)
{
    WriteTestTable(0, TableFileLines(kEngineTestTitles, {{"A", "1", "Steady state", "steps1"}, {"B", "2", "Nothing", ""}},
                                     false, QStringLiteral("Group table")));
    WriteLines(RevisionFolder() + "/steps1.ini",
               TableFileLines(kEngineStepTitles, {StepRow("115", "2.5", "4"), StepRow("108", "1", "1")}, false,
                              QStringLiteral("Steady steps")));
    OpenHighestRevision();

    EXPECT_EQ(view.tableHeader, QStringLiteral("Group table"));
    EXPECT_EQ(view.shownTestTable.Cell(1, 3), QStringLiteral("Steady state"));
    EXPECT_EQ(engine->TestLabel(), QStringLiteral("A1\tSteady state"));
    EXPECT_EQ(engine->StepFilePath(), RevisionFolder() + "/steps1.ini");
    EXPECT_EQ(view.testFileHeader, QStringLiteral("Steady steps"));
    EXPECT_EQ(view.stepDescription, QStringLiteral("Step 115"));
    EXPECT_EQ(view.shownStepTable.Cell(1, 12), QStringLiteral("2.5000"));
    EXPECT_EQ(engine->TotalTestSeconds(), 11);
    EXPECT_EQ(engine->TrigColumn(), 15);
    EXPECT_EQ(view.caption[int(ProgressBar::Test)], QStringLiteral("Complete test: 000:00:00:00 / 000:00:00:11"));
    EXPECT_EQ(view.max[int(ProgressBar::Test)], 11);
    EXPECT_EQ(view.caption[int(ProgressBar::Step)], QStringLiteral("Selected step: 000:00:00:00 / 000:00:00:10"));
    EXPECT_EQ(view.status.last(),
              QStringLiteral("Test sequence file load completed. - Select Test Control tab to view test program."));
    EXPECT_TRUE(view.look.hidden[17]);
    EXPECT_FALSE(view.look.hidden[16]);
    EXPECT_TRUE(Prompts().isEmpty()) << qPrintable(Prompts().join(" | "));

    // The item in use again: the test table stays, the steps of row 1 load again (not where a revision
    // choice loads only a new folder, nor where the revision is the list index: nothing changes then).
    const int tableShows = view.testTableShows, stepShows = view.stepTableShows;
    engine->RevisionClick(int(FixedRevisionItems(profile).size()) - 1);
    EXPECT_EQ(view.testTableShows, tableShows);
    EXPECT_EQ(view.stepTableShows,
              stepShows + (profile.revisionLoadsOnlyNewFolder || profile.revisionIsListIndex ? 0 : 1));

    engine->LoadRowTestSequence(2);
    EXPECT_EQ(engine->TestLabel(), QStringLiteral("B2\tNothing"));
    EXPECT_EQ(engine->StepFilePath(), RevisionFolder() + "/steps1.ini");
    EXPECT_EQ(view.testFileHeader, QStringLiteral("No test sequence file selected, test settings cleared."));
    EXPECT_EQ(view.status.last(), QStringLiteral("No test sequence file available for this entry, test settings cleared."));
    EXPECT_EQ(view.shownStepTable.Cols(), 1);
    EXPECT_EQ(view.shownStepTable.titles[1], QStringLiteral("A"));
}

TEST_P(EngineTest, AMissingTableLoadsEmptyAndClearsTheSteps)
{
    OpenHighestRevision();
    EXPECT_EQ(view.tableHeader, QStringLiteral("Table X"));
    EXPECT_EQ(view.shownTestTable.Rows(), 1);
    EXPECT_EQ(view.testFileHeader, QStringLiteral("No test sequence file selected, test settings cleared."));
    EXPECT_TRUE(Prompts().isEmpty());
}

TEST_P(EngineTest, TablesWiderThanTheirLimitAreRefusedAndChangeNothing)
{
    WriteTestTable(0, TableFileLines(kEngineTestTitles, {{"A", "1", "Steady state", "steps1"}}));
    WriteLines(RevisionFolder() + "/steps1.ini", TableFileLines(kEngineStepTitles, {StepRow("115", "1")}));
    OpenHighestRevision();
    const int shows = view.testTableShows, stepShows = view.stepTableShows;
    const GridTable steps = engine->StepTable();

    QStringList wide;
    for (int c = 1; c <= profile.testTableMaxCols + 1; ++c) wide << QStringLiteral("C%1").arg(c);
    WriteTestTable(0, TableFileLines(wide, {wide}));
    ClearMsgBoxLog();
    engine->LoadPowerGroupTable(0);
    ASSERT_EQ(Prompts().size(), 2);
    EXPECT_TRUE(Prompts()[0].startsWith(QStringLiteral("Subscript out of range")));
    EXPECT_EQ(MsgBoxLog()[0].style & vbCritical, vbCritical);
    EXPECT_EQ(Prompts()[1], QStringLiteral("Load FAILED"));
    EXPECT_EQ(view.testTableShows, shows);
    EXPECT_EQ(engine->TestTable().Cell(1, 4), QStringLiteral("steps1"));

    QStringList wideSteps;
    for (int c = 1; c <= profile.stepFileMaxCols + 1; ++c) wideSteps << QStringLiteral("S%1").arg(c);
    WriteLines(RevisionFolder() + "/steps1.ini", TableFileLines(wideSteps, {wideSteps}));
    ClearMsgBoxLog();
    engine->LoadRowTestSequence(1);
    ASSERT_EQ(Prompts().size(), 2);
    EXPECT_TRUE(Prompts()[0].startsWith(QStringLiteral("Subscript out of range")));
    EXPECT_EQ(Prompts()[1], QStringLiteral("ERROR: Test file failed to load."));
    EXPECT_EQ(view.status.last(), QStringLiteral("Test sequence file load failed."));
    EXPECT_EQ(view.stepTableShows, stepShows);
    EXPECT_EQ(engine->StepTable().rows, steps.rows);
}

TEST_P(EngineTest, PhaseDisplayOfAFileOnlyUnticks)
{
    TempDir dir;
    const QString one = dir.file("one.ini"), zero = dir.file("zero.ini");
    WriteLines(one, TableFileLines({"Volt_A"}, {{"1"}}) << "[Dimensions]" << "PhaseDisplay=1");
    WriteLines(zero, QStringList{"[Dimensions]", "PhaseDisplay=0"} + TableFileLines({"Volt_A"}, {{"1"}}).mid(1));
    view.phaseDisplay = false;
    ASSERT_TRUE(engine->LoadTestSequenceFile(one));
    EXPECT_FALSE(view.phaseDisplay);
    view.phaseDisplay = true;
    ASSERT_TRUE(engine->LoadTestSequenceFile(zero));
    EXPECT_FALSE(view.phaseDisplay);
    EXPECT_FALSE(view.phaseBCShown);
}

TEST_P(EngineTest, SaveWritesTheGridAndAFailedSaveKeepsTheFile)
{
    TempDir dir;
    const QString path = dir.file("steps.ini");
    GridTable& steps = engine->StepTable();
    steps.Resize(2, 3);
    steps.titles = {QString(), "Volt_A", "Dwell", "Description"};
    steps.SetCell(1, 1, "115.26");
    steps.SetCell(1, 2, "1");
    steps.SetCell(2, 3, "Drop. Then, recover");
    view.testFileHeader = QStringLiteral("My test");
    view.phaseDisplay = false;
    ASSERT_TRUE(engine->SaveTestSequenceFile(path));
    EXPECT_EQ(view.status.last(), QStringLiteral("Test sequence file saved as steps.ini"));
    ASSERT_TRUE(engine->LoadTestSequenceFile(path));
    EXPECT_EQ(engine->StepTable().Cell(1, 1), QStringLiteral("115.3"));
    EXPECT_EQ(engine->StepTable().Cell(2, 2), QStringLiteral("0.0000"));
    EXPECT_EQ(engine->StepTable().Cell(2, 3), QStringLiteral("Drop. Then, recover"));
    EXPECT_EQ(view.testFileHeader, QStringLiteral("My test"));
    EXPECT_EQ(engine->StepTable().phaseDisplay, 0);

    const QByteArray before = ReadBytes(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    ClearMsgBoxLog();
    engine->StepTable().SetCell(1, 1, "230");
    EXPECT_FALSE(engine->SaveTestSequenceFile(path));
    EXPECT_TRUE(engine->LastError().contains(QStringLiteral("read-only")));
    EXPECT_TRUE(Prompts().isEmpty());   // the caller says that the save failed

    engine->StepTable().Resize(1, profile.stepFileMaxCols + 1);
    EXPECT_FALSE(engine->SaveTestSequenceFile(path));
    ASSERT_EQ(Prompts().size(), 1);
    EXPECT_TRUE(Prompts()[0].startsWith(QStringLiteral("Subscript out of range")));
    EXPECT_EQ(ReadBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EngineTest, ::testing::ValuesIn(AllTableProfiles().begin(), AllTableProfiles().end()),
                         ProfileName);
