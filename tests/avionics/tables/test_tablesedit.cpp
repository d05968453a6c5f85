// Row editing of the two grids, the step table's changed flag, the step row the operator moves to and
// the commands a run leaves available.
#include "avionics/tables/tables_edit.h"
#include "platform/widgets/grid.h"
#include "tablesrig.h"

namespace {

// A grid of `rows` x `cols` whose cell (r, c) reads "r.c".
void Fill(Grid& g, int rows, int cols)
{
    g.setMaxCols(cols);
    g.setMaxRows(rows);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) g.setText(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
}

QStringList Row(const Grid& g, int r)
{
    QStringList cells;
    for (int c = 1; c <= g.maxCols(); ++c) cells << g.text(r, c);
    return cells;
}

} // namespace

TEST(TablesEdit, CopyThenPasteInsertsTheCopiedRowAboveTheActiveOne)
{
    Grid g;
    Fill(g, 4, 3);
    RowBuffer buffer;
    g.setActiveCell(1, 2);
    EXPECT_FALSE(ApplyEditCommand(g, buffer, EditCommand::Copy));
    g.setActiveCell(3, 1);
    EXPECT_TRUE(ApplyEditCommand(g, buffer, EditCommand::Paste));
    ASSERT_EQ(g.maxRows(), 5);
    EXPECT_EQ(Row(g, 3), (QStringList{"1.1", "1.2", "1.3"}));
    EXPECT_EQ(Row(g, 4), (QStringList{"3.1", "3.2", "3.3"}));
    EXPECT_EQ(Row(g, 5), (QStringList{"4.1", "4.2", "4.3"}));
    EXPECT_EQ(Row(g, 1), (QStringList{"1.1", "1.2", "1.3"}));
}

TEST(TablesEdit, CutRemovesTheRowAndPasteBringsItBack)
{
    Grid g;
    Fill(g, 3, 2);
    RowBuffer buffer;
    g.setActiveCell(2, 1);
    EXPECT_TRUE(ApplyEditCommand(g, buffer, EditCommand::Cut));
    ASSERT_EQ(g.maxRows(), 2);
    EXPECT_EQ(Row(g, 2), (QStringList{"3.1", "3.2"}));
    g.setActiveCell(1, 1);
    ApplyEditCommand(g, buffer, EditCommand::Paste);
    EXPECT_EQ(Row(g, 1), (QStringList{"2.1", "2.2"}));
    EXPECT_EQ(g.maxRows(), 3);
}

TEST(TablesEdit, PasteBeforeAnyCopyAndInsertRowAddABlankRow)
{
    for (EditCommand command : {EditCommand::Paste, EditCommand::InsertRow}) {
        Grid g;
        Fill(g, 2, 2);
        RowBuffer buffer;
        g.setActiveCell(1, 1);
        EXPECT_TRUE(ApplyEditCommand(g, buffer, command));
        ASSERT_EQ(g.maxRows(), 3);
        EXPECT_EQ(Row(g, 1), (QStringList{"", ""}));
        EXPECT_EQ(Row(g, 2), (QStringList{"1.1", "1.2"}));
    }
}

TEST(TablesEdit, AWiderCopyKeepsItsCellsAndANarrowerOneLeavesTheRest)
{
    Grid wide, narrow;
    Fill(wide, 1, 4);
    Fill(narrow, 1, 2);
    narrow.setText(1, 1, "n1");
    RowBuffer buffer;
    wide.setActiveCell(1, 1);
    ApplyEditCommand(wide, buffer, EditCommand::Copy);
    narrow.setActiveCell(1, 1);
    ApplyEditCommand(narrow, buffer, EditCommand::Copy);
    EXPECT_EQ(buffer.cells, (QStringList{"", "n1", "1.2", "1.3", "1.4"}));
    wide.setActiveCell(1, 1);
    ApplyEditCommand(wide, buffer, EditCommand::Paste);
    EXPECT_EQ(Row(wide, 1), (QStringList{"n1", "1.2", "1.3", "1.4"}));
}

TEST(TablesEdit, WithoutAnActiveRowNothingIsDeletedButTheStepTableCountsAsChanged)
{
    Grid test, step;
    Fill(test, 2, 2);
    Fill(step, 2, 2);
    step.setCurrentCell(-1, -1);
    ASSERT_EQ(step.activeRow(), 0);
    EditBuffers buffers;
    bool changed = false;
    RunEditCommand(buffers, TablesTab::TestControl, test, step, EditCommand::DeleteRow, false, changed);
    EXPECT_EQ(step.maxRows(), 2);
    EXPECT_TRUE(changed);
    changed = false;
    RunEditCommand(buffers, TablesTab::TestControl, test, step, EditCommand::Cut, false, changed);
    EXPECT_EQ(step.maxRows(), 2);
    EXPECT_TRUE(buffers.stepRow.cells.isEmpty());
    // Insert Row with no active row adds the row at the end.
    RunEditCommand(buffers, TablesTab::TestControl, test, step, EditCommand::InsertRow, false, changed);
    ASSERT_EQ(step.maxRows(), 3);
    EXPECT_EQ(Row(step, 2), (QStringList{"2.1", "2.2"}));
    EXPECT_EQ(Row(step, 3), (QStringList{"", ""}));
}

TEST(TablesEdit, CommandsGoToTheGridOfTheSelectedTab)
{
    Grid test, step;
    Fill(test, 3, 2);
    Fill(step, 3, 2);
    test.setActiveCell(2, 1);
    step.setActiveCell(2, 1);
    EditBuffers buffers;
    bool changed = false;

    // Copy counts as no change; edits of the test table never do.
    RunEditCommand(buffers, TablesTab::TestControl, test, step, EditCommand::Copy, false, changed);
    EXPECT_FALSE(changed);
    RunEditCommand(buffers, TablesTab::TestSelection, test, step, EditCommand::DeleteRow, false, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(test.maxRows(), 2);
    EXPECT_EQ(step.maxRows(), 3);

    // The measurements tab: nothing at all.
    RunEditCommand(buffers, TablesTab::Measurements, test, step, EditCommand::DeleteRow, false, changed);
    RunEditCommand(buffers, TablesTab::Measurements, test, step, EditCommand::Paste, false, changed);
    EXPECT_EQ(test.maxRows(), 2);
    EXPECT_EQ(step.maxRows(), 3);
    EXPECT_FALSE(changed);

    // The buffers are apart: a paste on the test table gets the test table's copy (none yet).
    test.setActiveCell(2, 1);
    RunEditCommand(buffers, TablesTab::TestSelection, test, step, EditCommand::Paste, false, changed);
    EXPECT_EQ(Row(test, 2), (QStringList{"", ""}));
    RunEditCommand(buffers, TablesTab::TestControl, test, step, EditCommand::Paste, false, changed);
    EXPECT_EQ(Row(step, 2), (QStringList{"2.1", "2.2"}));
    EXPECT_TRUE(changed);

    // While a run is in progress the step grid is left alone.
    changed = false;
    RunEditCommand(buffers, TablesTab::TestControl, test, step, EditCommand::DeleteRow, true, changed);
    EXPECT_EQ(step.maxRows(), 4);
    EXPECT_FALSE(changed);
}

TEST(TablesEdit, TrigColumnEditsAreNoChange)
{
    bool changed = false;
    MarkStepTableChanged(15, 15, changed);
    EXPECT_FALSE(changed);
    MarkStepTableChanged(3, 15, changed);
    EXPECT_TRUE(changed);
    changed = false;
    MarkStepTableChanged(15, 0, changed);   // a table without "Trig"
    EXPECT_TRUE(changed);
}

TEST(TablesEdit, ARunDisablesNewOpenAndTheStepGridEditCommands)
{
    for (TablesTab tab : {TablesTab::TestSelection, TablesTab::TestControl, TablesTab::Measurements}) {
        const TablesCommandState idle = CommandStateFor(false, tab);
        EXPECT_TRUE(idle.fileNew && idle.fileOpen && idle.edit);
        const TablesCommandState running = CommandStateFor(true, tab);
        EXPECT_FALSE(running.fileNew);
        EXPECT_FALSE(running.fileOpen);
        EXPECT_EQ(running.edit, tab != TablesTab::TestControl);
    }
}

TEST(TablesEdit, MovingToAStepRowShowsItsTimeAndDescription)
{
    GridTable t;
    t.titles = {"", "Volt_A", "Dwell", "Loop", "Description"};
    t.rows = {{"115", "2", "3", "First"}, {"120", "10", "", "Second"}};
    FakeTablesView view;
    ShowStepDescription(t, 1, view);
    EXPECT_EQ(view.caption[int(ProgressBar::Step)], QStringLiteral("Selected step: 000:00:00:00 / 000:00:00:06"));
    EXPECT_EQ(view.stepDescription, QStringLiteral("First"));
    ShowStepDescription(t, 2, view);
    EXPECT_EQ(view.caption[int(ProgressBar::Step)], QStringLiteral("Selected step: 000:00:00:00 / 000:00:00:10"));
    EXPECT_EQ(view.stepDescription, QStringLiteral("Second"));
}
