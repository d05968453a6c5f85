#include "compliance/services/gridnumbers.h"

#include "platform/grid.h"

#include <algorithm>

QString SequenceCellProblem(const Grid& grid, int cols, const std::function<bool(int row)>& read)
{
    for (int row = 1; row <= grid.maxRows(); ++row) {
        if (read && !read(row)) continue;
        if (grid.text(row, 1).trimmed().isEmpty()) break;
        for (int col = 1; col <= std::min(cols, grid.maxCols()); ++col) {
            if (grid.holdsNumber(row, col)) continue;
            return QStringLiteral("Step %1, column \"%2\" holds \"%3\", which is not a number.\r\nTest sequence aborted.")
                .arg(row)
                .arg(grid.text(0, col), grid.text(row, col));
        }
    }
    return {};
}
