#include "avionics/tables/stepcolumns.h"

#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_run.h"
#include "platform/widgets/grid.h"
#include "platform/documents/twips.h"

#include <algorithm>

namespace {

constexpr double kGridMarginTwips = 400;

// The grid's own conversion between its column-width unit (characters) and pixels.
double CharWidth(const Grid& grid) { return std::max(1, grid.fontMetrics().averageCharWidth()); }
double PixelsToChars(const Grid& grid, double px) { return std::max(0.0, px - 6) / CharWidth(grid); }
double CharsToPixels(const Grid& grid, double chars) { return chars * CharWidth(grid) + 6; }

// Hides the grid while it is changed, and shows it again as it was.
class HiddenWhileFilled {
public:
    explicit HiddenWhileFilled(Grid& grid) : mGrid(grid), mWasHidden(grid.isHidden()) { mGrid.setHidden(true); }
    ~HiddenWhileFilled() { mGrid.setHidden(mWasHidden); }
private:
    Grid& mGrid;
    bool mWasHidden;
};

} // namespace

StepGridLook StepGridPresentation(const GridTable& table, bool dcOutput, bool trigBot)
{
    const int cols = table.Cols();
    StepGridLook look;
    look.back = QList<QColor>(cols + 1);
    look.align = QList<Qt::Alignment>(cols + 1, Qt::AlignRight | Qt::AlignVCenter);
    look.hidden = QList<bool>(cols + 1, false);
    auto paint = [&](int c, const QColor& colour) {
        if (c >= 1 && c <= cols) look.back[c] = colour;
    };
    paint(1, kLightCyan);
    paint(2, kLightCyan);
    for (int c = 6; c <= 8; ++c) paint(c, kLightYellow);
    if (cols > 12) {
        paint(12, kLightCyan);
        paint(13, kLightCyan);
    }
    const int phsB = FindColumn(table, QStringLiteral("PhsB"));
    if (phsB >= 2) paint(phsB, kLightYellow);
    const int trig = FindColumn(table, QStringLiteral("Trig"));
    if (trig >= 2) {
        paint(trig, trigBot ? QColor(Qt::white) : kLightYellow);
        look.hidden[trig] = trigBot;
    }
    if (cols >= 2) look.align[cols - 1] = Qt::AlignLeft | Qt::AlignVCenter;
    if (dcOutput) {
        for (int c = 1; c <= std::min(2, cols); ++c) look.hidden[c] = true;
    }
    if (cols >= 2) look.hidden[cols - 1] = false;
    if (cols >= 1) look.hidden[cols] = true;
    return look;
}

void ApplyStepGridLook(Grid& grid, const StepGridLook& look)
{
    for (int c = 1; c <= grid.maxCols() && c < look.back.size(); ++c) {
        grid.setBackColor(Grid::All, c, look.back[c]);
        grid.setAlignment(Grid::All, c, look.align[c]);
        grid.setColHidden(c, look.hidden[c]);
    }
}

double UsableWidthPixels(const Grid& grid)
{
    return std::max(0.0, double(grid.width()) - ScreenTwipsToPixels(kGridMarginTwips));
}

void ApplyColumnWidths(Grid& grid, const QList<double>& percent)
{
    const double usable = UsableWidthPixels(grid);
    for (int c = 0; c <= grid.maxCols() && c < percent.size(); ++c)
        grid.setColWidth(c, PixelsToChars(grid, usable * percent[c] / 100.0));
}

void ShowTableInGrid(Grid& grid, const GridTable& table)
{
    HiddenWhileFilled hidden(grid);
    grid.setMaxCols(table.Cols());
    grid.setMaxRows(table.Rows());
    for (int c = 0; c <= table.Cols(); ++c) grid.setText(0, c, table.titles[c]);
    ApplyColumnWidths(grid, table.widths);
    for (int r = 1; r <= table.Rows(); ++r)
        for (int c = 1; c <= table.Cols(); ++c) grid.setText(r, c, table.Cell(r, c));
}

void ShowTestTableInGrid(Grid& grid, const GridTable& table)
{
    ShowTableInGrid(grid, table);
    for (int c = 1; c <= std::min(2, grid.maxCols()); ++c) grid.setAlignment(Grid::All, c, Qt::AlignCenter);
    if (grid.maxRows() >= 1) grid.selectRow(0);
}

GridTable TableFromGrid(const Grid& grid, const QString& description, int phaseDisplay)
{
    GridTable t;
    t.description = description;
    t.phaseDisplay = phaseDisplay;
    t.Resize(grid.maxRows(), grid.maxCols());
    const double usable = UsableWidthPixels(grid);
    for (int c = 0; c <= grid.maxCols(); ++c) {
        t.titles[c] = grid.text(0, c);
        t.widths[c] = usable > 0 ? CharsToPixels(grid, grid.colWidth(c)) * 100.0 / usable : 0.0;
    }
    for (int r = 1; r <= grid.maxRows(); ++r)
        for (int c = 1; c <= grid.maxCols(); ++c) t.SetCell(r, c, grid.text(r, c));
    return t;
}

GridTable StepFromGrid(const Grid& grid, int row)
{
    GridTable t;
    t.rows.clear();
    if (row < 1 || row > grid.maxRows()) return t;
    t.Resize(0, grid.maxCols());
    for (int c = 0; c <= grid.maxCols(); ++c) t.titles[c] = grid.text(0, c);
    const int link = FindColumn(grid, QStringLiteral("Link"));
    const int last = link > 0 ? int(std::min<qint64>(qint64(row) + LinkedRowCount(grid.text(row, link)), grid.maxRows())) : row;
    t.rows.reserve(last - row + 1);
    for (int r = row; r <= last; ++r) {
        QStringList cells;
        cells.reserve(grid.maxCols());
        for (int c = 1; c <= grid.maxCols(); ++c) cells << grid.text(r, c);
        t.rows << cells;
    }
    return t;
}

int FindColumn(const Grid& grid, const QString& name)
{
    for (int c = 1; c <= grid.maxCols(); ++c)
        if (grid.text(0, c).startsWith(name, Qt::CaseInsensitive)) return c;
    return 0;
}

void ShowFrequencyColumns(Grid& grid, bool show)
{
    for (int c = 1; c <= std::min(2, grid.maxCols()); ++c) grid.setColHidden(c, !show);
}

void ShowPhaseBCColumns(Grid& grid, bool show)
{
    for (int c = 6; c <= std::min(11, grid.maxCols()); ++c) grid.setColHidden(c, !show);
}

void HideLastColumn(Grid& grid)
{
    const int cols = grid.maxCols();
    if (cols >= 2) grid.setColHidden(cols - 1, false);
    if (cols >= 1) grid.setColHidden(cols, true);
}

void ClearGrid(Grid& grid)
{
    grid.clearAllTexts();
}

void EqualColumnWidths(Grid& grid)
{
    if (grid.maxCols() < 1) return;
    HiddenWhileFilled hidden(grid);
    const double each = UsableWidthPixels(grid) / grid.maxCols();
    for (int c = 1; c <= grid.maxCols(); ++c) grid.setColWidth(c, PixelsToChars(grid, each));
}

void DeclareStepNumberColumns(Grid& grid, const GridTable& table)
{
    for (int c = 1; c <= grid.maxCols(); ++c) {
        const std::optional<StepCellTakes> takes = StepColumnTakes(table, c);
        const bool numbers = takes && *takes != StepCellTakes::WaveformName;
        grid.setNumberColumn(c, numbers,
                             takes == StepCellTakes::NumberOrMax ? QStringList{QStringLiteral("MAX")} : QStringList());
    }
}
