#pragma once
// The test-table windows' grids and their table model: showing a GridTable in a grid and reading it
// back (widths in percent of the grid's usable width, its width less 400 twips), the step grid's look
// (colours, alignment, hidden columns), and the column operations the windows find and show columns by.
#include "avionics/tables/gridini.h"

#include <QColor>
#include <QList>

class Grid;

// Colours of the step grid.
inline const QColor kLightCyan{192, 255, 255};
inline const QColor kLightYellow{255, 255, 192};

// The look of each step-grid column (index 0 is the row-number column).
struct StepGridLook {
    QList<QColor> back;          // invalid: the grid's default
    QList<Qt::Alignment> align;
    QList<bool> hidden;
};

// The look of a step table: the frequency columns 1 and 2 (and, with more than 12 columns, 12 and 13)
// light cyan, phase B's columns 6 to 8 and the "PhsB" column light yellow; the "Trig" column white and
// hidden with the trigger at the beginning of each step (trigBot), else light yellow; columns right-
// aligned but the next-to-last (a text column, left-aligned); the frequency columns hidden in DC
// output; the last column (the step's description) hidden.
StepGridLook StepGridPresentation(const GridTable& table, bool dcOutput, bool trigBot);
void ApplyStepGridLook(Grid& grid, const StepGridLook& look);
// The step grid's number columns by their titles (StepColumnTakes): their cells refuse what is no
// number (a slew's also takes "MAX"); the other columns take any text.
void DeclareStepNumberColumns(Grid& grid, const GridTable& table);

// The grid's usable width in pixels.
double UsableWidthPixels(const Grid& grid);
// Sets the column widths (percent of the grid's usable width, index 0 the row-number column).
void ApplyColumnWidths(Grid& grid, const QList<double>& percent);
// Shows a table in a grid: size, titles, widths and cells (the grid is hidden while it is filled).
void ShowTableInGrid(Grid& grid, const GridTable& table);
// Shows a test table: as ShowTableInGrid, columns 1 and 2 centred, row 1 selected.
void ShowTestTableInGrid(Grid& grid, const GridTable& table);
// The table a grid shows (widths in percent of its usable width).
GridTable TableFromGrid(const Grid& grid, const QString& description = QStringLiteral("Table X"),
                        int phaseDisplay = 1);
// What the time and the description of the step at grid row `row` are read from: the titles, and that
// row with the rows its "Link" joins to it, as rows 1 on (no widths). The rest of the table is not read.
GridTable StepFromGrid(const Grid& grid, int row);

// The first column (1 and up) whose title begins with `name`, letter case ignored; 0 when none.
int FindColumn(const Grid& grid, const QString& name);
// Columns 1 and 2 (frequency and its slew) shown or hidden.
void ShowFrequencyColumns(Grid& grid, bool show);
// Columns 6 to 11 (phases B and C) shown or hidden.
void ShowPhaseBCColumns(Grid& grid, bool show);
// The next-to-last column shown, the last hidden.
void HideLastColumn(Grid& grid);
// Every data cell's text cleared; titles and the row count stay.
void ClearGrid(Grid& grid);
// Every column the same width: the usable width shared out.
void EqualColumnWidths(Grid& grid);
