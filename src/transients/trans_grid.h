#pragma once
// The event table on the window's grid (grdRegs of frmTrans): its set-up, the cell formats and ranges, the
// cell states of a row, the cell check on a grid cell, and the moves between the grid and the plain
// records of trans_logic.h and trans_file.h.
//
// The grid has 100 rows and 7 columns (trans_logic.h, TransientColumn); the window keeps its
// RowEventTypes array beside it and passes it in.
#include "transients/trans_logic.h"

#include <QColor>
#include <QList>

class Grid;

// The cell colours: a cell the row's event uses, one it does not use, a start-phase cell holding a value.
inline const QColor kTransientCellUsed(255, 255, 255);
inline const QColor kTransientCellUnused(224, 224, 224);
inline const QColor kTransientStartPhaseSet(255, 255, 0);

// The waveform names the waveform cells offer: the non-empty names of the catalogue, in register order.
QStringList TransientWaveformList();

// Prepares the grid for ctx's output mode, "Time in Cycles" and data mode (and gOption(OptAdv)): formats,
// headers, 100 "Empty" rows, hidden columns, ranges; every row's type 0.
void SetupTransientGrid(Grid& grid, RowEventTypes& rowType, const TransientContext& ctx);
// The cell kinds and number formats of columns 2, 3, 4, 5 and 7, with the decimal character gDecimalChar.
void SetGridFormats(Grid& grid);
// The cells of the row painted (and the unused ones emptied) by the row's type; other rows untouched.
void SetRowCellStates(Grid& grid, const RowEventTypes& rowType, int row);
// The ranges and headers of the voltage and frequency columns for ctx's data and output mode.
void SetDataModeRanges(Grid& grid, const TransientContext& ctx);
// The duration column's header: "Cycles" in AC mode with "Time in Cycles", else "Time (s)".
void SetDurationHeader(Grid& grid, const TransientContext& ctx);
// Row insertion at `row`: the rows from it move down one (the last drops out) with their types; the new
// row is an "Empty" row whose waveform cell offers the waveform names with the first chosen.
void InsertTransientRow(Grid& grid, RowEventTypes& rowType, int outputMode, int row);
// Row deletion at `row`: the rows below move up one with their types; row 100 becomes a new "Empty" row.
void DeleteTransientRow(Grid& grid, RowEventTypes& rowType, int outputMode, int row);
// Every row an "Empty" row (texts cleared, type 0, cell states applied).
void ClearTransientGrid(Grid& grid, RowEventTypes& rowType, int outputMode);

// Checks the cell as the plain CheckTransientCell does, writes the corrections back into the grid, applies
// the row's cell states after a type change and paints a filled start-phase cell yellow.
QString CheckTransientCell(Grid& grid, RowEventTypes& rowType, int row, int col, const TransientContext& ctx);

// The grid's texts and the row types as a plain table.
TransientTable ReadTransientTable(const Grid& grid, const RowEventTypes& rowType);

// The rows as a list file holds them: from row 1 down to and including the first "Empty" (or empty) row;
// column 6 the waveform cell's selection index as text ("-1" when nothing is chosen).
QList<TransientRowTexts> ReadTransientFileRows(const Grid& grid);
// Clears the grid and puts the rows of a list file into it: texts, waveform selections, row types and
// cell states.
void ApplyTransientFileRows(Grid& grid, RowEventTypes& rowType, int outputMode, const QList<TransientRowTexts>& rows);
