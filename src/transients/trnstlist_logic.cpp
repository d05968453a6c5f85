#include "transients/trnstlist_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "link/predicates.h"
#include "core/roundhalfeven.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

ListGridContext ListGridContextFromProgramState()
{
    ListGridContext c;
    c.outputMode = gOutputMode;
    c.threePhase = gPhaseMode == PhaseThree;
    c.splitPhase = IsSplitPhase(gModelIndex);
    c.advanced = gOption[OptAdv] == 1;
    c.newSyntax = UsesNewSyntax();
    c.voltRange = gVoltRange;
    c.firmware = gFirmwareRevNum;
    c.freqMin = gFreqMin;
    c.freqMax = gFreqMax;
    c.vacLow = gVacLowMax;
    c.vacHigh = gVacHighMax;
    c.vacOpt = gVacOptMax;
    c.vdcLow = gVdcLowMax;
    c.vdcHigh = gVdcHighMax;
    return c;
}

float ListVoltageMax(const ListGridContext& c)
{
    if (c.outputMode == ModeDc) return c.voltRange == RangeLow ? c.vdcLow : c.vdcHigh;
    if (c.voltRange == RangeLow) return c.vacLow;
    if (c.voltRange == RangeOptional && c.vacOpt > 0) return c.vacOpt;
    return c.vacHigh;
}

namespace {
CellFormat NumberFormat(double min, double max, int decimals)
{
    CellFormat f;
    f.kind = CellKind::Number;
    f.min = min;
    f.max = max;
    f.decimals = decimals;
    return f;
}
CellFormat IntegerFormat(int min, int max)
{
    CellFormat f;
    f.kind = CellKind::Integer;
    f.min = min;
    f.max = max;
    return f;
}
} // namespace

ListGridLayout ListGridLayoutFor(const ListGridContext& c, bool trigAssigned)
{
    ListGridLayout l;
    l.rows = c.newSyntax ? kRawListPoints : 32;
    const bool dc = c.outputMode == ModeDc;
    const bool phaseB = c.threePhase && !c.splitPhase;
    const bool phaseC = c.threePhase;
    for (int col : {ListVoltB, ListSlewB, ListFuncB}) l.hidden[size_t(col)] = !phaseB;
    for (int col : {ListVoltC, ListSlewC, ListFuncC}) l.hidden[size_t(col)] = !phaseC;
    l.selectBShown = phaseB;
    l.selectCShown = phaseC;
    l.hidden[ListFreq] = l.hidden[ListFreqSlew] = dc;
    l.freqSelectShown = !dc;
    l.phaseAngleShown = !dc;
    l.horizontalScroll = !(dc && !c.threePhase);
    const bool functions = !dc && c.advanced;
    l.hidden[ListFuncA] = !functions;
    if (phaseB) l.hidden[ListFuncB] = !functions;
    if (phaseC) l.hidden[ListFuncC] = !functions;
    l.hidden[ListTrigger] = !trigAssigned;

    const double vmax = ListVoltageMax(c);
    for (int col = 1; col <= ListRepeat; ++col) l.formats[size_t(col)] = NumberFormat(0, 9999, 1);
    l.formats[ListDwell] = NumberFormat(0.001, 90000, 3);
    l.formats[ListFreq] = NumberFormat(c.freqMin, c.freqMax, 2);
    l.formats[ListFreqSlew] = NumberFormat(0, 1000000000, 4);
    for (int col : {ListVoltA, ListVoltB, ListVoltC}) l.formats[size_t(col)] = NumberFormat(dc ? -vmax : 0, vmax, 1);
    for (int col : {ListSlewA, ListSlewB, ListSlewC}) l.formats[size_t(col)] = NumberFormat(0, 1000000000, 4);
    for (int col : {ListFuncA, ListFuncB, ListFuncC}) l.formats[size_t(col)] = CellFormat{};
    l.formats[ListRepeat] = IntegerFormat(0, 99);
    // The trigger column keeps its kind while it is hidden; it becomes 0..1 while it is shown.
    l.formats[ListTrigger] = trigAssigned ? IntegerFormat(0, 1) : CellFormat{};
    return l;
}

void ApplyListGridLayout(Grid& grid, const ListGridLayout& layout, QChar decimal)
{
    grid.setMaxCols(kRawLists);
    grid.setMaxRows(layout.rows);
    grid.setDecimalChar(decimal);
    grid.setHorizontalScrollBarPolicy(layout.horizontalScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    for (int col = 1; col <= kRawLists; ++col) {
        if (col != ListTrigger || !layout.hidden[ListTrigger]) grid.setFormat(Grid::All, col, layout.formats[size_t(col)]);
        grid.setColHidden(col, layout.hidden[size_t(col)]);
    }
}

void ShareColumnWidths(Grid& grid)
{
    QList<int> shownCols;
    for (int col = 1; col <= grid.maxCols(); ++col)
        if (!grid.isColHidden(col)) shownCols << col;
    if (shownCols.isEmpty()) return;
    const int room = grid.width() - grid.verticalHeader()->width() - grid.verticalScrollBar()->sizeHint().width()
                   - 2 * grid.frameWidth();
    // What each column needs for its caption and its widest text, with the cell's margins.
    const QFontMetrics cells(grid.font()), captions(grid.horizontalHeader()->font());
    const int margin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 2;
    const int captionMargin = 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &grid) + 2;
    QList<int> need;
    int total = 0;
    for (int col : shownCols) {
        int n = std::max(40, captions.horizontalAdvance(grid.text(0, col)) + captionMargin);
        for (int row = 1; row <= grid.maxRows(); ++row)
            n = std::max(n, cells.horizontalAdvance(grid.text(row, col)) + margin);
        need << n;
        total += n;
    }
    // The room left over is shared equally; a grid too narrow for every column scrolls.
    const int extra = std::max(0, room - total) / int(shownCols.size());
    for (int i = 0; i < shownCols.size(); ++i) grid.setColumnWidth(shownCols[i] - 1, need[i] + extra);
}

bool FreqSelectLocked(const ListGridContext& c)
{
    return c.firmware <= 0.32f && c.outputMode == ModeAc && c.voltRange == RangeOptional;
}

QString ValidatedRepeatCount(const QString& text)
{
    const double v = ToDouble(text);
    long long n = 99999;
    if (std::isfinite(v) && v >= -2147483648.0 && v <= 2147483647.0) n = std::clamp<long long>(RoundHalfEven(v), 1, 99999);
    return QString::number(n);
}

QString ValidatedPhaseAngle(const QString& text)
{
    const float v = std::clamp(ToSingle(text), -360.0f, 360.0f);
    return FormatDisplay(v, QStringLiteral("##0.0"));
}

GridPrintOptions ListGridPrintOptions(const QString& appTitle, const QString& manufacturer,
                                      const QString& trlFileName, const QDateTime& printedOn)
{
    GridPrintOptions o;
    o.abortMessage = QStringLiteral("Printing Transient List Report - Click Cancel to quit");
    o.jobName = appTitle + QStringLiteral(" Transient List Control");
    o.header = QStringLiteral("/cTransient List Data/rPage #/p/n") + Grid::EscapePrintText(manufacturer);
    o.footer = QStringLiteral("List file = ") + Grid::EscapePrintText(trlFileName) + QStringLiteral("/rPage #/p/n")
             + QStringLiteral("Printed on: ") + Grid::EscapePrintText(QLocale().toString(printedOn, QLocale::ShortFormat));
    o.border = o.colHeaders = o.rowHeaders = o.gridLines = o.colour = true;
    o.shadows = false;
    o.useDataMax = true;
    o.marginTop = o.marginBottom = 1440;
    o.marginLeft = o.marginRight = 720;
    return o;
}
