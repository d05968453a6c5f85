#include "avionics/tables/steptiming.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"

#include <algorithm>
#include <cmath>

namespace {

// A count as the total reads it: the whole number of the cell, `empty` for an empty cell or a text
// that is no number.
int WholeNumber(const QString& text, int empty)
{
    const std::optional<float> value = StepCellNumber(text);
    return value ? RoundHalfEven(*value) : empty;
}

// A cell's number as the step time reads it: 0 for an empty cell or a text that is no number.
float CellValue(const QString& text) { return StepCellNumber(text).value_or(0.0f); }

// A dwell as the total reads it: 0.001 s for an empty cell.
double TotalDwell(const GridTable& table, int row, int col)
{
    const QString text = table.Cell(row, col);
    return text.isEmpty() ? 0.001 : double(CellValue(text));
}

} // namespace

std::optional<float> StepCellNumber(const QString& text)
{
    float value = 0;
    if (!TryParseSingle(text, value)) return std::nullopt;
    return value;
}

int FindColumn(const GridTable& table, const QString& name)
{
    for (int c = 1; c <= table.Cols(); ++c)
        if (table.titles[c].startsWith(name, Qt::CaseInsensitive)) return c;
    return 0;
}

QString FormatDuration(int32_t seconds)
{
    if (seconds < 0) return QStringLiteral("-") + FormatDuration(seconds == INT32_MIN ? INT32_MAX : -seconds);
    const int32_t days = seconds / 86400;
    const int32_t rest = seconds - 86400 * days;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(days, 3, 10, QLatin1Char('0'))
        .arg(rest / 3600, 2, 10, QLatin1Char('0'))
        .arg(rest % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressText(const QString& prefix, double elapsed, int32_t total)
{
    return prefix + FormatDuration(RoundHalfEven(elapsed)) + QStringLiteral(" / ") + FormatDuration(total);
}

QString StepTimeText(const GridTable& table, int row)
{
    const int dwellCol = FindColumn(table, QStringLiteral("Dwell"));
    if (dwellCol == 0) return QStringLiteral("Selected step: 00:00:00 / 00:00:00");
    const int loopCol = FindColumn(table, QStringLiteral("Loop"));
    const int linkCol = FindColumn(table, QStringLiteral("Link"));
    double d = CellValue(table.Cell(row, dwellCol));
    int loops = RoundHalfEven(CellValue(table.Cell(row, loopCol)));
    if (loops == 0) loops = 1;
    if (linkCol > 0 && RoundHalfEven(CellValue(table.Cell(row, linkCol))) > 0) {
        for (int r = row + 1; r <= LinkedRangeEnd(table, row); ++r) d += CellValue(table.Cell(r, dwellCol));
    }
    return QStringLiteral("Selected step: ") + FormatDuration(0) + QStringLiteral(" / ")
           + FormatDuration(RoundHalfEven(d * loops));
}

int LinkedRangeEnd(const GridTable& table, int row)
{
    const int linkCol = FindColumn(table, QStringLiteral("Link"));
    if (linkCol == 0) return row;
    const int n = LinkedRowCount(table.Cell(row, linkCol));
    return int(std::min<qint64>(qint64(row) + n, std::max(row, table.Rows())));
}

int LinkedRowCount(const QString& linkCell) { return std::max(0, RoundHalfEven(CellValue(linkCell))); }

double TotalTestTime(const GridTable& table, int first, int last)
{
    const int dwellCol = FindColumn(table, QStringLiteral("Dwell"));
    const int loopCol = FindColumn(table, QStringLiteral("Loop"));
    const int linkCol = FindColumn(table, QStringLiteral("Link"));
    last = std::min(last, table.Rows());
    double sum = 0;
    for (int r = std::max(first, 1); r <= last; ++r) {
        const int link = WholeNumber(table.Cell(r, linkCol), 0);
        const int loops = WholeNumber(table.Cell(r, loopCol), 1);
        const double dwell = TotalDwell(table, r, dwellCol);
        if (link <= 0) {
            sum += dwell * loops;
            continue;
        }
        // The group ends where the run ends it: at the table's last row at the latest.
        const int end = LinkedRangeEnd(table, r);
        double group = dwell;
        for (int g = r + 1; g <= end; ++g) group += TotalDwell(table, g, dwellCol);
        sum += group * loops;
        r = end;
    }
    return sum;
}
