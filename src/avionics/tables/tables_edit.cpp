#include "avionics/tables/tables_edit.h"

#include "avionics/tables/gridini.h"
#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_logic.h"
#include "core/globals.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

namespace {

void CopyRow(const Grid& grid, int row, RowBuffer& buffer)
{
    const int n = grid.maxCols();
    while (buffer.cells.size() <= n) buffer.cells.append(QString());
    for (int c = 1; c <= n; ++c) buffer.cells[c] = grid.text(row, c);
}

// A blank row at `row` (at the end when `row` is 0 or past the last), the rows from there down one
// lower; returns the new row's number. A grid that holds the most rows a table file can take gets none:
// the operator is told the bound and 0 is returned.
int InsertBlankRow(Grid& grid, int row)
{
    const int rows = grid.maxRows();
    if (rows >= kMaxGridRows) {
        MsgBox(TableFullText(), vbExclamation, gAppTitle);
        return 0;
    }
    grid.setMaxRows(rows + 1);
    if (row < 1 || row > rows) return rows + 1;
    grid.insertRows(row);
    return row;
}

void DeleteRow(Grid& grid, int row)
{
    const int rows = grid.maxRows();
    grid.deleteRows(row);
    grid.setMaxRows(rows - 1);
}

} // namespace

QString TableFullText()
{
    return QStringLiteral("No row was added: a table holds at most %1 rows, and a step file no more.").arg(kMaxGridRows);
}

bool ApplyEditCommand(Grid& grid, RowBuffer& buffer, EditCommand command)
{
    const int active = grid.activeRow();
    const bool hasActive = active >= 1 && active <= grid.maxRows();
    switch (command) {
    case EditCommand::Copy:
        if (hasActive) CopyRow(grid, active, buffer);
        return false;
    case EditCommand::Cut:
        if (hasActive) {
            CopyRow(grid, active, buffer);
            DeleteRow(grid, active);
        }
        return true;
    case EditCommand::Paste: {
        const int row = InsertBlankRow(grid, hasActive ? active : 0);
        if (row == 0) return false;
        for (int c = 1; c <= grid.maxCols(); ++c) grid.setText(row, c, buffer.Slot(c));
        return true;
    }
    case EditCommand::InsertRow:
        return InsertBlankRow(grid, hasActive ? active : 0) != 0;
    case EditCommand::DeleteRow:
        if (hasActive) DeleteRow(grid, active);
        return true;
    }
    return false;
}

void RunEditCommand(EditBuffers& buffers, TablesTab tab, Grid& testGrid, Grid& stepGrid, EditCommand command,
                    bool running, bool& stepTableChanged)
{
    switch (tab) {
    case TablesTab::TestSelection:
        ApplyEditCommand(testGrid, buffers.testRow, command);
        return;
    case TablesTab::TestControl:
        if (running) return;
        if (ApplyEditCommand(stepGrid, buffers.stepRow, command)) stepTableChanged = true;
        return;
    case TablesTab::Measurements:
        return;
    }
}

void MarkStepTableChanged(int col, int trigColumn, bool& stepTableChanged)
{
    if (col != trigColumn) stepTableChanged = true;
}

void ShowStepDescription(const GridTable& table, int row, TablesView& view)
{
    view.SetBarCaption(ProgressBar::Step, StepTimeText(table, row));
    view.SetStepDescription(table.Cell(row, table.Cols()));
}

TablesCommandState CommandStateFor(bool running, TablesTab tab)
{
    TablesCommandState s;
    s.fileNew = !running;
    s.fileOpen = !running;
    s.edit = !(running && tab == TablesTab::TestControl);
    return s;
}
