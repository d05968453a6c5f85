// The File menu's step-table commands: New, Open, Save and Save As with their dialogs and questions,
// and the File-menu name that a test-table row click forgets.
#include "avionics/tables/gridini.h"
#include "avionics/tables/stepcolumns.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_edit.h"
#include "avionics/tables/tables_files.h"
#include "common/dialoganswers.h"
#include "core/globals.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "tablesrig.h"

#include <QDir>
#include <QFile>

namespace {

const QString kUnsavedQuestion = QStringLiteral("You made changes to the test parameters.\r\nWould you like to save these changes?");

class StepFilesTest : public ::testing::TestWithParam<const TableProfile*>, protected DialogAnswers {
protected:
    const TableProfile& profile = *GetParam();
    TempDir program;
    FakeTablesView view;
    std::unique_ptr<TableEngine> engine;

    void SetUp() override
    {
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        gAppTitle = QStringLiteral("KQZT");
        ClearMsgBoxLog();
        verdict.reset();
        AnswerDialogs();
        engine = std::make_unique<TableEngine>(profile, view, program.path());
        view.engine = engine.get();
        WriteLines(program.file("steps.ini"), TableFileLines({"Volt_A", "Dwell", "Description"},
                                                            {{"115", "0.2", "First"}, {"120", "0.1", "Second"}},
                                                            false, QStringLiteral("Two steps")));
    }
    void TearDown() override
    {
        StopAnsweringDialogs();
    }
    QStringList Prompts() const
    {
        QStringList p;
        for (const MsgBoxRequest& r : MsgBoxLog()) p << r.prompt;
        return p;
    }
};

} // namespace

TEST_P(StepFilesTest, OpenAddsTheExtensionUnlessTheNameHasItInAnyCase)
{
    EXPECT_EQ(WithStepFileExtension("test"), QStringLiteral("test.ini"));
    EXPECT_EQ(WithStepFileExtension("TEST.INI"), QStringLiteral("TEST.INI"));
    EXPECT_EQ(WithStepFileExtension("/a/b.Ini"), QStringLiteral("/a/b.Ini"));

    // Over unsaved edits the question comes first; No drops them.
    engine->SetStepTableChanged(true);
    answers << vbNo;
    chosen << program.file("steps");
    ASSERT_TRUE(StepFileOpen(*engine));
    EXPECT_EQ(Prompts(), QStringList{kUnsavedQuestion});
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Open Test File..."));
    EXPECT_EQ(dialogs[0].filter, QLatin1String(profile.stepFileFilterName ? profile.stepFileFilterName : profile.key)
                                     + QStringLiteral(" Test File (*.ini)|*.ini|All Files (*.*)|*.*"));
    EXPECT_EQ(QDir(dialogs[0].initialDir), QDir(program.path()));
    EXPECT_EQ(dialogs[0].defaultName, QStringLiteral("*.ini"));
    EXPECT_EQ(engine->OpenedStepFile(), program.file("steps.ini"));
    EXPECT_FALSE(engine->StepTableChanged());
    EXPECT_EQ(view.testFileHeader, QStringLiteral("Two steps"));
    // 0.3 s in all: the test bar's maximum is at least 1.
    EXPECT_EQ(engine->TotalTestSeconds(), 0);
    EXPECT_EQ(view.max[int(ProgressBar::Test)], 1);
    EXPECT_EQ(view.caption[int(ProgressBar::Test)], QStringLiteral("Complete test: 000:00:00:00 / 000:00:00:00"));

    // The upper-case name is loaded as it is; the dialog starts where it was left.
    QFile::copy(program.file("steps.ini"), program.file("UPPER.INI"));
    chosen << program.file("UPPER.INI");
    ASSERT_TRUE(StepFileOpen(*engine));
    EXPECT_EQ(dialogs[1].defaultName, QStringLiteral("steps"));
    EXPECT_EQ(engine->OpenedStepFile(), program.file("UPPER.INI"));
    EXPECT_EQ(Prompts(), QStringList{kUnsavedQuestion}) << qPrintable(Prompts().join(" | "));
}

TEST_P(StepFilesTest, CancelledOrFailedOpenChangesNothing)
{
    engine->SetOpenedStepFile(program.file("steps.ini"));
    engine->SetStepTableChanged(true);
    answers << vbCancel;   // the edits kept: no dialog
    EXPECT_FALSE(StepFileOpen(*engine));
    EXPECT_EQ(Prompts(), QStringList{kUnsavedQuestion});
    EXPECT_TRUE(dialogs.isEmpty());
    answers << vbNo;
    EXPECT_FALSE(StepFileOpen(*engine));   // the dialog cancelled
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(Prompts().size(), 2);

    WriteLines(program.file("bad.ini"), TableFileLines({"A"}, {{"1"}}, false, "x", profile.stepFileMaxCols + 5));
    answers << vbNo;
    chosen << program.file("bad.ini");
    EXPECT_FALSE(StepFileOpen(*engine));
    EXPECT_EQ(Prompts().size(), 4);   // the question, then the reader's own message
    EXPECT_EQ(engine->OpenedStepFile(), program.file("steps.ini"));
    EXPECT_TRUE(engine->StepTableChanged());   // nothing replaced the edits
}

TEST_P(StepFilesTest, SaveWithoutANameIsSaveAsInTheLibraryAndAsksBeforeOverwriting)
{
    engine->StepTable() = GridTable::Cleared();
    engine->StepTable().SetCell(1, 1, "7");
    engine->SetStepTableChanged(true);
    const QByteArray before = ReadBytes(program.file("steps.ini"));

    // No: the file stays.
    chosen << program.file("steps");
    answers << vbNo;
    EXPECT_FALSE(StepFileSave(*engine));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Save Test File As..."));
    EXPECT_EQ(dialogs[0].defaultName, QStringLiteral("*.ini"));
    EXPECT_FALSE(dialogs[0].overwritePrompt);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("WARNING: File specified already exists.\r\nDo you want to overwrite this file?"));
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(MsgBoxLog()[0].title, QStringLiteral("KQZT"));
    EXPECT_EQ(ReadBytes(program.file("steps.ini")), before);
    EXPECT_TRUE(engine->OpenedStepFile().isEmpty());

    // Yes: written, and it becomes the File-menu name that the next Save writes without asking.
    chosen << program.file("steps");
    answers << vbYes;
    ASSERT_TRUE(StepFileSave(*engine));
    EXPECT_EQ(engine->OpenedStepFile(), program.file("steps.ini"));
    EXPECT_FALSE(engine->StepTableChanged());
    EXPECT_NE(ReadBytes(program.file("steps.ini")), before);
    ClearMsgBoxLog();
    engine->SetStepTableChanged(true);
    ASSERT_TRUE(StepFileSave(*engine));
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_FALSE(engine->StepTableChanged());
}

TEST_P(StepFilesTest, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    const QString path = program.file("steps.ini");
    ASSERT_TRUE(engine->LoadTestSequenceFile(path));
    engine->SetOpenedStepFile(path);
    engine->StepTable().SetCell(1, 1, "230");
    engine->SetStepTableChanged(true);
    const QByteArray before = ReadBytes(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    EXPECT_FALSE(StepFileSave(*engine));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("ERROR: Test file save failed.\r\n")));
    EXPECT_EQ(MsgBoxLog()[0].style, vbCritical);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(engine->StepTableChanged());
    EXPECT_EQ(engine->OpenedStepFile(), path);
}

TEST_P(StepFilesTest, NewAsksThenClearsTheGridAndForgetsTheName)
{
    ASSERT_TRUE(engine->LoadTestSequenceFile(program.file("steps.ini")));
    engine->SetOpenedStepFile(program.file("steps.ini"));
    Grid grid;
    ShowTableInGrid(grid, engine->StepTable());

    answers << vbNo;
    EXPECT_FALSE(StepFileNew(*engine, grid));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              QStringLiteral("This action will clear all data from the test\r\ndata grid. Are you sure you want to continue?"));
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_FALSE(grid.text(1, 1).isEmpty());

    engine->SetStepTableChanged(true);
    answers << vbYes;
    EXPECT_TRUE(StepFileNew(*engine, grid));
    EXPECT_EQ(grid.maxRows(), 2);
    EXPECT_EQ(grid.text(1, 1), QString());
    EXPECT_EQ(grid.text(0, 1), QStringLiteral("Volt_A"));
    EXPECT_EQ(engine->StepTable().Cell(2, 3), QString());
    EXPECT_EQ(view.testFileHeader, QStringLiteral("Test File Description"));
    EXPECT_EQ(view.groupLabel, profile.groupLabel(profile, engine->TestRevision(), engine->SelectedPowerGroup()));
    EXPECT_TRUE(engine->OpenedStepFile().isEmpty());
    EXPECT_TRUE(engine->StepTableChanged());   // New leaves the flag alone
}

TEST_P(StepFilesTest, ARowClickForgetsTheFileMenuNameSoSaveAsksForOne)
{
    const QString folder = program.file(FixedRevisionItems(profile).last());
    QDir().mkpath(folder);
    WriteLines(folder + "/" + TestTableFileName(profile, 0),
               TableFileLines({"Test", "No", "Title", "Steps"}, {{"A", "1", "One", "other"}}));
    WriteLines(folder + "/other.ini", TableFileLines({"Volt_A", "Description"}, {{"28", "Other"}}));
    chosen << program.file("steps.ini");
    ASSERT_TRUE(StepFileOpen(*engine));
    const QByteArray opened = ReadBytes(program.file("steps.ini"));

    engine->FillRevisionList();
    engine->RevisionClick(int(FixedRevisionItems(profile).size()) - 1);   // loads row 1's "other"
    EXPECT_TRUE(engine->OpenedStepFile().isEmpty());
    EXPECT_FALSE(StepFileSave(*engine));   // Save asks for a name (cancelled here)
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_EQ(ReadBytes(program.file("steps.ini")), opened);
}

namespace {

// A step file of the most rows a table file is read with, as the program saves it (written once, for every
// profile's test): each row's dwell and its description "Step <row>".
const QString& LongStepFileAtTheRowBound()
{
    static TempDir dir;
    static const QString path = [] {
        GridTable table;
        table.titles = {QString(), QStringLiteral("Dwell"), QStringLiteral("Description")};
        table.widths = {8.0, 40.0, 40.0};
        table.rows.clear();
        table.rows.reserve(kMaxGridRows);
        for (int r = 1; r <= kMaxGridRows; ++r) table.rows << QStringList{QString::number(1 + r % 2), QStringLiteral("Step %1").arg(r)};
        const QString file = dir.file(QStringLiteral("long.ini"));
        QString error;
        EXPECT_TRUE(WriteStepFile(file, table, 25, &error)) << qPrintable(error);
        return file;
    }();
    return path;
}

} // namespace

// A step table at the most rows a table file is read with: it opens with row 1 the step shown and selected
// (wherever the cell stood before); Insert Row and Paste add no row, naming the bound; a table one row past
// it is not saved, naming the bound, and the file stays as it was.
TEST_P(StepFilesTest, AStepTableAtTheRowBoundOpensAtRowOneAndTakesNoRowMore)
{
    const QString path = program.file("long.ini");
    ASSERT_TRUE(QFile::copy(LongStepFileAtTheRowBound(), path));
    view.SelectStepRow(kMaxGridRows);
    view.SetStepDescription(QStringLiteral("Step 32767"));
    view.selectedRows.clear();
    chosen << path;
    ASSERT_TRUE(StepFileOpen(*engine));
    const GridTable& opened = engine->StepTable();
    ASSERT_EQ(opened.Rows(), kMaxGridRows);
    EXPECT_EQ(view.selectedRows, QList<int>{1});
    EXPECT_EQ(view.stepDescription, QStringLiteral("Step 1"));
    EXPECT_EQ(view.caption[int(ProgressBar::Step)], StepTimeText(opened, 1));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(Prompts().join(" | "));

    // The step grid showing it, its last row active.
    Grid steps, tests;
    ShowTableInGrid(steps, opened);
    steps.setActiveCell(kMaxGridRows, 1);
    EditBuffers buffers;
    bool changed = false;
    for (EditCommand command : {EditCommand::InsertRow, EditCommand::Copy, EditCommand::Paste})
        RunEditCommand(buffers, TablesTab::TestControl, tests, steps, command, false, changed);
    EXPECT_EQ(steps.maxRows(), kMaxGridRows);
    EXPECT_EQ(steps.text(kMaxGridRows, 2), QStringLiteral("Step 32767"));
    EXPECT_FALSE(changed);
    const QString full = QStringLiteral("No row was added: a table holds at most 32767 rows, and a step file no more.");
    EXPECT_EQ(Prompts(), (QStringList{full, full}));
    EXPECT_EQ(MsgBoxLog().last().style, vbExclamation);

    // One row past the bound, as an edit elsewhere could make it: not saved, the file byte for byte.
    const QByteArray before = ReadBytes(path);
    engine->StepTable().rows.append(QStringList{"1", "Step 32768"});
    engine->SetStepTableChanged(true);
    ClearMsgBoxLog();
    EXPECT_FALSE(StepFileSave(*engine));
    const QString refusal = QStringLiteral("Subscript out of range: the table has 32768 rows, at most 32767 can be saved.");
    EXPECT_EQ(Prompts(), (QStringList{refusal, QStringLiteral("ERROR: Test file save failed.\r\n") + refusal}));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(engine->StepTableChanged());
}

INSTANTIATE_TEST_SUITE_P(Profiles, StepFilesTest, ::testing::ValuesIn(AllTableProfiles().begin(), AllTableProfiles().end()),
                         ProfileName);
