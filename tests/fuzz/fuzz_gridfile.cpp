// Grid files (".seq", ".411_Dips", ".htd", ...), and the reading a run's check gives their cells: a cell
// the check passes is one value() reads as it shows it.
#include "fuzzsupport.h"
#include "platform/widgets/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    static Grid* grid = new Grid;
    grid->setMaxCols(3);
    grid->setMaxRows(3);
    if (!grid->fromFileData(fuzz::Bytes(data, size))) return 0;
    grid->toFileData(false);
    for (int r = 1; r <= std::min(grid->maxRows(), 50); ++r)
        for (int c = 1; c <= std::min(grid->maxCols(), 12); ++c) {
            if (grid->numberReading(r, c) != Grid::NumberReading::Sound) continue;
            const QString shown = grid->text(r, c).trimmed();
            if (shown.isEmpty()) continue;
            bool ok = false;
            const double v = QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok || !(std::fabs(v) <= kGridNumberMax) || v != grid->value(r, c)) std::abort();
        }
    return 0;
}
