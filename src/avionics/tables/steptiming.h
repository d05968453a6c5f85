#pragma once
// How long a step and a whole test take, and durations as the progress display shows them. The step
// table's "Dwell", "Loop" and "Link" columns are found by title; a table without one of them reads as
// if its cells were empty. Numbers are read by StepCellNumber, as the run reads them.
#include "avionics/tables/gridini.h"

#include <QString>
#include <cstdint>
#include <optional>

// The first column (1 and up) whose title begins with `name`, letter case ignored; 0 when none.
int FindColumn(const GridTable& table, const QString& name);

// The number of a step cell as the run and the step times read it: the whole text, read as the operator
// typed it (TryParseSingle: the locale's decimal character as the grid shows numbers, or a lone point
// where that is not the ambiguous "1.000"; never a grouping character). The empty text, any other text
// and a value beyond the single range give nothing.
std::optional<float> StepCellNumber(const QString& text);

// Seconds as "ddd:hh:nn:ss" (days with at least three digits); a negative count gets a leading "-".
QString FormatDuration(int32_t seconds);
// prefix, FormatDuration(elapsed rounded to whole seconds), " / ", FormatDuration(total).
QString ProgressText(const QString& prefix, double elapsed, int32_t total);
// "Selected step: 000:00:00:00 / " and the time of the step at `row`: its dwell (with the dwells of
// the rows it links) times its loop count.
QString StepTimeText(const GridTable& table, int row);
// The last row of the Link group that begins at `row`: row + Link (a negative Link counts 0), never
// beyond the table's last row.
int LinkedRangeEnd(const GridTable& table, int row);
// The rows a "Link" cell joins to its step: its whole number, 0 for a negative one or a text that is no
// number.
int LinkedRowCount(const QString& linkCell);
// The run time of rows first..last in seconds: each row dwell x loop, a Link group its dwells summed
// times the loop of its first row; an empty dwell counts 0.001 s, an empty loop 1, a loop of 0 nothing.
// Link and Loop cells that are no number count as empty, a Dwell cell that is no number as 0 (a run
// refuses such cells before it sends anything).
double TotalTestTime(const GridTable& table, int first, int last);
