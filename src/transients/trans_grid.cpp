#include "transients/trans_grid.h"

#include "core/globals.h"
#include "platform/widgets/grid.h"
#include "platform/system/leadingnumber.h"

#include <cmath>

namespace {

bool AdvancedOption() { return gOption[OptAdv] == 1; }

// Grid updates held while many cells change, restored on leaving.
class HeldUpdates {
public:
    explicit HeldUpdates(Grid& grid) : mGrid(grid), mWas(grid.updatesEnabled()) { mGrid.setUpdatesEnabled(false); }
    ~HeldUpdates() { mGrid.setUpdatesEnabled(mWas); }
private:
    Grid& mGrid;
    bool mWas;
};

} // namespace

QStringList TransientWaveformList()
{
    QStringList names;
    for (int i = 0; i <= gWaveCount && i < kWaveRegisters; ++i)
        if (!gWaveNames[size_t(i)].isEmpty()) names << gWaveNames[size_t(i)];
    return names;
}

void SetGridFormats(Grid& grid)
{
    grid.setDecimalChar(QChar(gDecimalChar));
    grid.setNumberCell(Grid::All, ColDuration, double(kMinEventDuration - 0.0001f), double(kMaxEventDuration), 3);
    grid.setNumberCell(Grid::All, ColVoltage, -1e300, 1e300, 1);
    grid.setNumberCell(Grid::All, ColFrequency, -1e300, 1e300, 2);
    grid.setIntegerCell(Grid::All, ColRepeat, 0, 99, false);
    grid.setNumberCell(Grid::All, ColStartPhase, -360, 360, 2);
}

void SetDurationHeader(Grid& grid, const TransientContext& ctx)
{
    grid.setText(0, ColDuration,
                 ctx.outputMode == ModeAc && ctx.cycles ? QStringLiteral("Cycles") : QStringLiteral("Time (s)"));
}

void SetDataModeRanges(Grid& grid, const TransientContext& ctx)
{
    if (ctx.absolute) {
        if (ctx.outputMode == ModeDc) {
            const double m = ctx.voltRange != RangeLow ? gVdcHighMax : gVdcLowMax;
            grid.setRange(Grid::All, ColVoltage, -m, m);
        } else {
            const double m = ctx.voltRange == RangeLow ? gVacLowMax
                           : ctx.voltRange == RangeHigh ? gVacHighMax : gVacOptMax;
            grid.setRange(Grid::All, ColVoltage, 0, m);
        }
        grid.setRange(Grid::All, ColFrequency, gFreqMin, gFreqMax);
    } else {
        grid.setRange(Grid::All, ColVoltage, 0, 300);
        grid.setRange(Grid::All, ColFrequency, 0, 300);
    }
    grid.setText(0, ColVoltage, ctx.absolute ? QStringLiteral("Voltage") : QStringLiteral("Volt (%)"));
    grid.setText(0, ColFrequency, ctx.absolute ? QStringLiteral("Freq.") : QStringLiteral("Freq. (%)"));
}

void SetRowCellStates(Grid& grid, const RowEventTypes& rowType, int row)
{
    if (row < 1 || row > kTransientRows) return;
    const int type = rowType[size_t(row)];
    if (type < EvEmpty || type > EvDelay) return;
    for (int c = ColDuration; c <= ColStartPhase; ++c) {
        if (TransientCellUsed(type, c)) {
            const bool marked = c == ColStartPhase && !grid.text(row, c).isEmpty();
            grid.setBackColor(row, c, marked ? kTransientStartPhaseSet : kTransientCellUsed);
        } else {
            grid.setText(row, c, QString());
            grid.setBackColor(row, c, kTransientCellUnused);
        }
    }
}

namespace {
// A new "Empty" row: the event list with "Empty" chosen, the waveform list with its first name.
void MakeNewRow(Grid& grid, RowEventTypes& rowType, int outputMode, int row)
{
    grid.setComboCell(row, ColType, TransientEventList(outputMode));
    grid.setText(row, ColType, TransientEventText(EvEmpty));
    const QStringList waves = TransientWaveformList();
    grid.setComboCell(row, ColWaveform, waves);
    if (!waves.isEmpty()) grid.setValue(row, ColWaveform, 0);
    rowType[size_t(row)] = EvEmpty;
    SetRowCellStates(grid, rowType, row);
}
} // namespace

void InsertTransientRow(Grid& grid, RowEventTypes& rowType, int outputMode, int row)
{
    if (row < 1 || row > kTransientRows) return;
    grid.insertRows(row);
    for (int r = kTransientRows; r > row; --r) rowType[size_t(r)] = rowType[size_t(r - 1)];
    MakeNewRow(grid, rowType, outputMode, row);
}

void DeleteTransientRow(Grid& grid, RowEventTypes& rowType, int outputMode, int row)
{
    if (row < 1 || row > kTransientRows) return;
    grid.deleteRows(row);
    for (int r = row; r < kTransientRows; ++r) rowType[size_t(r)] = rowType[size_t(r + 1)];
    MakeNewRow(grid, rowType, outputMode, kTransientRows);
}

void ClearTransientGrid(Grid& grid, RowEventTypes& rowType, int outputMode)
{
    HeldUpdates held(grid);
    grid.clearTexts(1, 1, kTransientRows, grid.maxCols());
    const QString empty = TransientEventText(EvEmpty);
    for (int r = 1; r <= kTransientRows; ++r) {
        rowType[size_t(r)] = EvEmpty;
        SetRowCellStates(grid, rowType, r);
        if (grid.format(r, ColType).kind != CellKind::ComboBox) grid.setComboCell(r, ColType, TransientEventList(outputMode));
        grid.setText(r, ColType, empty);
    }
}

void SetupTransientGrid(Grid& grid, RowEventTypes& rowType, const TransientContext& ctx)
{
    HeldUpdates held(grid);
    if (grid.maxCols() != kTransientCols) grid.setMaxCols(kTransientCols);
    SetGridFormats(grid);
    grid.setText(0, 0, QStringLiteral("No."));
    grid.setText(0, ColType, QStringLiteral("Type"));
    SetDurationHeader(grid, ctx);
    grid.setText(0, ColRepeat, QStringLiteral("Repeat"));
    grid.setText(0, ColWaveform, QStringLiteral("Waveform"));
    grid.setText(0, ColStartPhase, QStringLiteral("Strt Phs"));
    grid.setMaxRows(kTransientRows);
    const bool dc = ctx.outputMode == ModeDc;
    if (dc) grid.setText(0, ColStartPhase, QStringLiteral("Break"));
    grid.setColHidden(ColFrequency, dc);
    grid.setColHidden(ColWaveform, dc || !AdvancedOption());
    grid.setComboCell(Grid::All, ColType, TransientEventList(ctx.outputMode));
    const QString empty = TransientEventText(EvEmpty);
    for (int r = 1; r <= kTransientRows; ++r) {
        grid.setText(r, ColType, empty);
        rowType[size_t(r)] = EvEmpty;
        SetRowCellStates(grid, rowType, r);
    }
    rowType[0] = EvEmpty;
    SetDataModeRanges(grid, ctx);
    if (AdvancedOption()) {
        grid.setComboCell(Grid::All, ColWaveform, TransientWaveformList());
        for (int r = 1; r <= kTransientRows; ++r) grid.setText(r, ColWaveform, QString());
    }
    grid.setColWidth(ColType, 10);
    for (int c = ColDuration; c <= ColStartPhase; ++c) grid.setColWidth(c, c == ColWaveform ? 12 : 9);
}

QString CheckTransientCell(Grid& grid, RowEventTypes& rowType, int row, int col, const TransientContext& ctx)
{
    if (row < 1 || row > kTransientRows || col < ColType || col > ColStartPhase) return {};
    TransientRowTexts texts;
    for (int c = ColType; c <= ColStartPhase; ++c) texts[size_t(c)] = grid.text(row, c);
    const TransientRowTexts before = texts;
    bool highlight = false;
    const QString message = CheckTransientCell(texts, rowType[size_t(row)], row, col, ctx, &highlight);
    for (int c = ColDuration; c <= ColStartPhase; ++c)
        if (texts[size_t(c)] != before[size_t(c)]) grid.setText(row, c, texts[size_t(c)]);
    if (col == ColType) SetRowCellStates(grid, rowType, row);
    if (col == ColStartPhase && highlight) grid.setBackColor(row, col, kTransientStartPhaseSet);
    return message;
}

TransientTable ReadTransientTable(const Grid& grid, const RowEventTypes& rowType)
{
    TransientTable table;
    table.rowType = rowType;
    for (int r = 1; r <= kTransientRows && r <= grid.maxRows(); ++r) {
        for (int c = ColType; c <= ColStartPhase && c <= grid.maxCols(); ++c) table.at(r, c) = grid.text(r, c);
        // A list file written in another output mode may hold an event the list of this mode lacks: the
        // row keeps its type, so the expansion can name it.
        if (table.at(r, ColType).isEmpty()) table.at(r, ColType) = TransientEventText(rowType[size_t(r)]);
    }
    return table;
}

QList<TransientRowTexts> ReadTransientFileRows(const Grid& grid)
{
    QList<TransientRowTexts> rows;
    for (int r = 1; r <= kTransientRows && r <= grid.maxRows(); ++r) {
        TransientRowTexts texts;
        for (int c = ColType; c <= ColStartPhase; ++c) texts[size_t(c)] = grid.text(r, c);
        texts[ColWaveform] = grid.format(r, ColWaveform).kind == CellKind::ComboBox
                                 ? QString::number(std::lround(grid.value(r, ColWaveform)))
                                 : QStringLiteral("-1");
        rows << texts;
        if (EndsTransientFileRows(texts[ColType])) break;
    }
    return rows;
}

void ApplyTransientFileRows(Grid& grid, RowEventTypes& rowType, int outputMode, const QList<TransientRowTexts>& rows)
{
    ClearTransientGrid(grid, rowType, outputMode);
    HeldUpdates held(grid);
    for (int i = 0; i < rows.size() && i < kTransientRows; ++i) {
        const int r = i + 1;
        const TransientRowTexts& texts = rows[i];
        rowType[size_t(r)] = int16_t(EventTypeCode(texts[ColType]));
        for (int c = ColType; c <= ColStartPhase; ++c) {
            if (c == ColWaveform) continue;
            grid.setText(r, c, texts[size_t(c)]);
        }
        if (grid.format(r, ColWaveform).kind == CellKind::ComboBox)
            grid.setValue(r, ColWaveform, std::trunc(LeadingNumber(texts[ColWaveform])));
        SetRowCellStates(grid, rowType, r);
        if (EndsTransientFileRows(texts[ColType])) break;
    }
}
