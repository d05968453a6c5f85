#include "compliance/services/gridnumbers.h"

#include "platform/widgets/grid.h"

#include <algorithm>

QString SequenceCellProblem(const Grid& grid, int cols, const std::function<bool(int row)>& read)
{
    for (int row = 1; row <= grid.maxRows(); ++row) {
        if (read && !read(row)) continue;
        if (grid.text(row, 1).trimmed().isEmpty()) break;
        for (int col = 1; col <= std::min(cols, grid.maxCols()); ++col) {
            const Grid::NumberReading reading = grid.numberReading(row, col);
            if (reading == Grid::NumberReading::Sound) continue;
            return GridNumberRefusal(row, grid.text(0, col), grid.text(row, col), reading)
                 + QStringLiteral("\r\nTest sequence aborted.");
        }
    }
    return {};
}
