#pragma once
// Row editing of the test-table window's two grids (the Edit menu), the step table's changed flag, the
// step row the operator moves to, and which File and Edit commands a run leaves available.
//
// Each grid has its own one-row buffer, kept by the window: Copy fills it, Cut fills it and deletes the
// row, Paste inserts a row above the active one holding the buffer's cells. Every command works on the
// active row alone, whatever block is selected.
#include <QString>
#include <QStringList>

class Grid;
class TablesView;
struct GridTable;

enum class EditCommand { Cut, Copy, Paste, InsertRow, DeleteRow };

// The window's main tabs, in order.
enum class TablesTab { TestSelection = 0, TestControl = 1, Measurements = 2 };

// One grid's row buffer: slot c holds column c (slot 0 unused). Slots a Copy of a narrower row does not
// reach keep their text.
struct RowBuffer {
    QStringList cells;
    QString Slot(int col) const { return cells.value(col); }
};

struct EditBuffers {
    RowBuffer testRow;   // the test table's
    RowBuffer stepRow;   // the step grid's
};

// One Edit command on `grid` with `buffer`. With no active row, Copy, Cut and Delete Row do nothing;
// Paste and Insert Row add their row at the end. A grid that holds kMaxGridRows rows (the most a table
// file is read with) gets no row from Paste or Insert Row: a message names the bound (TableFullText).
// Returns whether the command counts as a change of the grid (every command but Copy and a refused
// Paste or Insert Row, also a Delete Row that deleted nothing).
bool ApplyEditCommand(Grid& grid, RowBuffer& buffer, EditCommand command);
// The message of a Paste or Insert Row refused at the bound.
QString TableFullText();

// The Edit command of the window: on the grid of the selected tab (the test table on "Test Selection",
// the step grid on Test Control, nothing elsewhere). A change of the step grid sets `stepTableChanged`;
// edits of the test table are never saved. While a run is in progress the step grid is not edited.
void RunEditCommand(EditBuffers& buffers, TablesTab tab, Grid& testGrid, Grid& stepGrid, EditCommand command,
                    bool running, bool& stepTableChanged);

// The step grid's edit notification: a cell of column `col` entered or left edit mode. Sets
// `stepTableChanged` unless the column is the "Trig" column.
void MarkStepTableChanged(int col, int trigColumn, bool& stepTableChanged);

// The step grid's row change: the step's time ("Selected step: ...") beside the step bar and the
// row's description (its last column) below the grid.
void ShowStepDescription(const GridTable& table, int row, TablesView& view);

// Which commands are available. While a run is in progress File New and Open, and the Edit commands on
// the step grid, are not: the run, its progress display and the report read the step table that ran.
struct TablesCommandState {
    bool fileNew = true;
    bool fileOpen = true;
    bool edit = true;   // Cut, Copy, Paste, Insert Row, Delete Row
};
TablesCommandState CommandStateFor(bool running, TablesTab tab);
