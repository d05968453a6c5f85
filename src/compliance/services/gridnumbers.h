#pragma once
// The number cells of a test window's sequence grid: a run reads them with Grid::value, which gives 0 for a
// text that is no number and a drop-down's position for its entry, and holds them as singles, so a run
// checks them before it sends anything.
#include <QString>
#include <functional>

class Grid;

// The first cell of the steps a run reads (rows from 1 up to the first whose column 1 is empty, skipping
// those for which `read` says false; columns 1..cols, every one read as a number) that a run would not read
// as it shows it (Grid::numberReading): the refusal naming its step and column title; "" when every one is
// sound.
QString SequenceCellProblem(const Grid& grid, int cols, const std::function<bool(int row)>& read = {});
