#pragma once
// The raw list controller window's rules without the window: how the grid is set up for the present
// source and setup, which selection boxes show, the frequency-selection lock, the corrections of the
// repeat and start-phase boxes, the column widths and the print settings of the grid.
#include "platform/widgets/grid.h"
#include "transients/rawlist_logic.h"

#include <QDateTime>
#include <array>

// The program state the grid set-up depends on.
struct ListGridContext {
    int outputMode = ModeAc;   // gOutputMode
    bool threePhase = false;   // gPhaseMode
    bool splitPhase = false;   // IsSplitPhase
    bool advanced = false;     // gOption(OptAdv)
    bool newSyntax = true;     // UsesNewSyntax: 100 rows, else 32
    int voltRange = RangeLow;  // gVoltRange
    float firmware = 0;        // gFirmwareRevNum
    float freqMin = 0, freqMax = 0;
    float vacLow = 0, vacHigh = 0, vacOpt = 0, vdcLow = 0, vdcHigh = 0;
};
ListGridContext ListGridContextFromProgramState();

// The grid and the boxes beside it for one activation.
struct ListGridLayout {
    int rows = 100;
    std::array<bool, kRawLists + 1> hidden{};        // columns 1..14 (index 0 unused)
    std::array<CellFormat, kRawLists + 1> formats{}; // the cell kind of each column
    bool selectBShown = true;   // "Volt B Select" (a hidden box is cleared)
    bool selectCShown = true;   // "Volt C Select"
    bool freqSelectShown = true;
    bool phaseAngleShown = true; // the "Phase Angle:" frame
    bool horizontalScroll = true;
};
// The largest voltage of the present range and mode.
float ListVoltageMax(const ListGridContext& ctx);
ListGridLayout ListGridLayoutFor(const ListGridContext& ctx, bool trigAssigned);
// Rows, columns, cell kinds and hidden columns on the grid (contents stay), every number cell with
// `decimal` as its decimal character.
void ApplyListGridLayout(Grid& grid, const ListGridLayout& layout, QChar decimal);
// Every shown column as wide as its caption and its widest text need, and the grid's room left over
// shared equally among them.
void ShareColumnWidths(Grid& grid);
// "Freq Select" ticked and locked: firmware 0.32 or lower, AC mode, the optional range.
bool FreqSelectLocked(const ListGridContext& ctx);

// The repeat box after Enter or leaving it: its leading number to the nearest integer (halves to even),
// held to 1..99999.
QString ValidatedRepeatCount(const QString& text);
// The start-phase box: its value held to -360..360, shown "##0.0".
QString ValidatedPhaseAngle(const QString& text);

// The grid's print job: title, header with the page number and the manufacturer, footer with the list
// file and the time printed.
GridPrintOptions ListGridPrintOptions(const QString& appTitle, const QString& manufacturer,
                                      const QString& trlFileName, const QDateTime& printedOn);
