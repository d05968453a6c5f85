#pragma once
// Test-table grids: the width a column's caption needs, so that no caption is cut.
class Grid;

// The width, in characters as Grid::setColWidth takes it, that column `col`'s caption needs to show
// whole in the grid's header.
double CaptionWidth(const Grid& grid, int col);
