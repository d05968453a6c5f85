#pragma once
// The transient program without its window: the event table of frmTrans (event types, which cells each
// type uses, the cell check with its messages, the row queries), its expansion into the source's list
// commands (AC and AC+DC as one compound command, DC as one command per line), the list-length check, and
// the texts a run of it ends with.
//
// How the window uses these records:
// - `TransientTable` holds the grid's texts (rows 1..100, columns 1..7, as the grid shows them, with the
//   locale's decimal character; column 6 the waveform name, "" for the sine) and the window's
//   `RowEventType` array beside them. The window fills it from `grdRegs` with ReadTransientTable
//   (trans_grid.h) when a run starts; the grid form of CheckTransientCell works on the grid directly.
// - `TransientContext` is what these functions read from the window and the program: fill it with
//   TransientContextFromProgramState() (output mode, range, series, acquisition link, syntax, steady
//   state) and then set the window's own part (data mode, nominal values, "Time in Cycles", trigger step,
//   phase mask).
// - `TransientRunningState` is the frequency and per-phase voltages in force before the first row; the
//   expansion leaves the values in force after the last row in it.
// Numbers in the list commands are always written with ".".
#include "core/types.h"

#include <QString>
#include <array>
#include <cstdint>

// The event types of a row, by their codes.
enum TransientEventType : int16_t {
    EvEmpty = 0,
    EvVoltDrop = 1,
    EvVoltStep = 2,
    EvVoltSurgeSag = 3,
    EvVoltSweep = 4,
    EvFreqStep = 5,
    EvFreqSurgeSag = 6,
    EvFreqSweep = 7,
    EvVoltFreqStep = 8,
    EvVoltFreqSweep = 9,
    EvDelay = 10,
};

constexpr int kTransientRows = 100;          // event rows 1..100
constexpr int kTransientCols = 7;            // data columns 1..7
enum TransientColumn : int {
    ColType = 1, ColDuration = 2, ColVoltage = 3, ColFrequency = 4, ColRepeat = 5, ColWaveform = 6,
    ColStartPhase = 7,
};
constexpr float kMinEventDuration = 0.001f;  // seconds (or cycles) of the shortest event
constexpr float kMaxEventDuration = 90000.0f;
inline const QString kStepSlew = QStringLiteral("MAX");

// Error numbers the expansion raises (as ProgramError).
constexpr int kErrDivisionByZero = 11;
constexpr int kErrEventNotInDcMode = 5;      // an event type the DC lists cannot express

// The grid texts of the event list per output mode, in list order.
QStringList TransientEventList(int outputMode);
// The grid text of an event type code ("" outside 0..10).
QString TransientEventText(int code);
// The event type code of a text: letter case ignored; any other text, "Empty" and "" give 0.
int EventTypeCode(const QString& text);
// Whether a row with this event text ends a list: "Empty" (letter case ignored) or "".
bool EndsTransientFileRows(const QString& typeText);
// Whether an event of the type uses column col (2..7); cells it does not use are empty and grey.
bool TransientCellUsed(int eventType, int col);

// One row's texts: index 1..7 are the grid columns (index 0 unused).
using TransientRowTexts = std::array<QString, kTransientCols + 1>;
// The window's event type code of each grid row, indexed by row (index 0 unused).
using RowEventTypes = std::array<int16_t, kTransientRows + 1>;

struct TransientTable {
    std::array<TransientRowTexts, kTransientRows + 1> rows{};  // index 0 unused
    RowEventTypes rowType{};
    QString& at(int row, int col) { return rows[size_t(row)][size_t(col)]; }
    const QString& at(int row, int col) const { return rows[size_t(row)][size_t(col)]; }
    // Sets row's type text and its type code (a convenience for building tables in code).
    void setRow(int row, const QString& type, const QString& duration = {}, const QString& voltage = {},
                const QString& frequency = {}, const QString& repeat = {}, const QString& waveform = {},
                const QString& startPhase = {});
};

struct TransientContext {
    // Program state (TransientContextFromProgramState).
    int outputMode = ModeAc;             // gOutputMode
    int voltRange = RangeLow;            // gVoltRange
    QString series;                      // gSeries: "HVT" lists carry no waveform function
    bool acqSync = false;                // gAcqSyncToTransient: the DC lists carry the trigger list
    bool newSyntax = true;               // UsesNewSyntax(): 100 list points, else 32
    float steadyFreq = 60;               // gFreq: frequency of the AC return points; cycles of SumRowDuration
    std::array<float, 3> steadyVolt{};   // gPhase(p).Voltage: voltage of the AC return points
    // The window.
    bool absolute = true;                // optData(0) "Absolute"; else percent of the nominal values
    float vnom = 120;                    // ToSingle(txtVnom)
    float fnom = 60;                     // ToSingle(txtFnom)
    bool cycles = false;                 // chkCycles "Time in Cycles" (never in DC mode)
    float triggerStep = 1;               // ToSingle(txtTrigger): the row whose list point triggers acquisition
    int phaseMask = 1;                   // A 1, B 2, C 4: chkPhase in three-phase mode, 1 in single-phase
};
TransientContext TransientContextFromProgramState();

// The frequency and the per-phase voltages in force, carried from row to row.
struct TransientRunningState {
    float freq = 0;
    std::array<float, 3> volt{};
};

// Checks one cell of the row (number rowNumber, its texts and its RowEventType), corrects it where needed
// and returns what it corrected ("" when nothing). Column 1 sets rowType from the cell's text and applies
// the row's cell states (the texts of unused cells emptied). `highlight`, when given, is set to whether a
// start-phase cell (column 7) holds a text after the check, to be painted yellow.
QString CheckTransientCell(TransientRowTexts& row, int16_t& rowType, int rowNumber, int col,
                           const TransientContext& ctx, bool* highlight = nullptr);
QString CheckTransientCell(TransientTable& table, int row, int col, const TransientContext& ctx);
// The texts of the cells a row of the type does not use, emptied (the text part of SetRowCellStates).
void ClearUnusedCells(TransientRowTexts& row, int eventType);

// The last row of the unbroken run of event rows after firstRow (firstRow itself not examined).
int FindLastEventRow(const TransientTable& table, int firstRow);
// Seconds rows firstRow..lastRow take, repeats included; cycles are counted at ctx.steadyFreq.
float SumRowDuration(const TransientTable& table, int firstRow, int lastRow, const TransientContext& ctx);

// The AC and AC+DC lists of rows firstRow..lastRow as one command text. Throws ProgramError
// "Division by zero" when a duration in cycles meets a frequency of 0.
QString BuildACList(const TransientTable& table, const TransientContext& ctx, int firstRow, int lastRow,
                    TransientRunningState& running);
// The DC lists, one command per line joined by CR LF. Throws ProgramError naming the first row whose event
// type has no DC form (a frequency event of a table written in AC mode); nothing is built then.
QString BuildDCList(const TransientTable& table, const TransientContext& ctx, int firstRow, int lastRow,
                    TransientRunningState& running);
// "" when every row of firstRow..lastRow has a DC form, else the message naming the first that has not.
QString CheckDcEventTypes(const TransientTable& table, int firstRow, int lastRow);
// "" when the program fits the source's list length (counted per start-phase section), else the message.
QString CheckListCapacity(const TransientTable& table, const TransientContext& ctx);

// ---- The end of a run (trans_run.h).

struct RunEnd;
// The lead of the status and box of a run that ended in an error (the transient and raw list runs).
inline constexpr const char* kTransientErrorLead = "Transient execution error: ";
// The end texts of a run whose list the source refused or reported errors for (`errors`, as
// GetSourceErrors gives them): the status "Transient execution error: the source reported -222,"Data out of
// range"." (entries joined by "; "), and the box, the parameter advice with the source's text.
QString TransientRefusedStatus(const QString& errors);
QString TransientRefusedMessage(const QString& errors);

// The texts of a run's end: the status, and the box with its icon (no box when `box` is empty). A run that
// completed or was stopped says it completed (the box only when `popup`, "Show Popup when done"), one the
// operator's power cut from the main window ended says that (never completed); a refused
// list names the source's errors in both; a lost source is named as every window names one (the way back
// included: "Transient execution error: Source lost: <cause>. Check the source, ..."), a failure of the
// run's own as it came.
struct TransientEndTexts {
    QString status;
    QString box;
    int icon = 0;
};
TransientEndTexts TransientEndTextsFor(const RunEnd& end, bool popup);
// What the window shows once the operator's stop has gone out: the stop, or the power cut from the main
// window (the output relay opened) that ended the run.
QString TransientStopStatus(const RunEnd& end);
