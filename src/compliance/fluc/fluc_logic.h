#pragma once
// The plain functions of the voltage fluctuation (IEC 61000-4-14) and frequency variation (IEC 61000-4-28)
// windows: the two tests' profiles (grid columns, files, texts), the row checks, the values derived from
// a row, the list commands of one row, the regulation check's arithmetic and the setup file names.
#include "link/runerrors.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The two tests one window class serves.
enum FlucTest : int { FlucVoltage = 0, FlucFrequency = 1 };

// One grid column.
struct FlucColumn {
    int header = 0;            // string table number of the header text
    CellKind kind = CellKind::Integer;
    double min = 0, max = 0;
    double width = 0;          // characters
};

// What the two windows differ in, as data.
struct FlucProfile {
    FlucTest test = FlucVoltage;
    QString window;            // "frmNewIEC414"
    QString caption;
    QString frameName;         // "fraIEC414": the object names of the three tab pages end in _0 .. _2
    QString extension;         // ".414_Fluc"
    QString userExtension;     // ".414_User"
    QString shortExtension;    // ".414": a saved name ending so gets the whole extension
    QString filter;            // the setup files' dialog filter
    int helpTopic = 0;
    QString questionTitle;     // "EN 61000-4-14": the caption of the end-of-test question
    int titleString = 0;       // the report title
    int typeString = 0;        // the report's test type
    QString standardEdition;   // the record's edition field
    int listMode = 0;          // bSetupListMode's mode of the run
    QString errorCode;         // "E1050": the box of an error inside a row's execution
    std::array<QString, 3> tabs;
    std::array<QString, 3> tabTips;
    QList<FlucColumn> columns;
    int levelRepeatsCol = 0;   // the columns the run reads
    int delayCol = 0;
    int repeatCol = 0;
};
const FlucProfile& FlucProfileFor(FlucTest test);

constexpr int kFlucGridRows = 100;

// The values of the row being executed: element 0 the nominal value (Unom in V or Fnom in Hz), element c
// the row's column c (0 for an empty cell).
using RowParams = std::array<float, 7>;

// ---- The grid.

// Builds the test's grid: 100 rows, its columns with headers, kinds, ranges and widths; the number
// cells' decimal character `decimal`. Cells keep their contents.
void SetupFlucGrid(Grid& grid, const FlucProfile& profile, QChar decimal);
// Empties every data cell and makes the top-left cell active.
void ClearFlucGrid(Grid& grid);
// Columns 1.. of `row` into elements 1.. of `params` (0 for an empty cell); element 0 stays.
void ReadRowParams(const Grid& grid, int row, const FlucProfile& profile, RowParams& params);
// Whether the row ends the sequence: beyond the grid, or its first cell empty.
bool EndsSequence(const Grid& grid, int row);

// ---- Row checks.

// -4-14: base level 50 to 150, test level -20 to 20, level repeats, delay and repeat above 0.
bool CheckRowParameters414(const RowParams& p);
// -4-28: change -25 to 25 but not 0, transition 0 or more, hold, level repeats, delay and repeat above 0.
bool CheckRowParameters428(const RowParams& p);
bool CheckRowParameters(FlucTest test, const RowParams& p);

// A count of whole seconds: the nearest whole number, halves to the even one.
int WholeSeconds(float seconds);

// ---- The voltage fluctuation row.

// The cycle of one fluctuation at `freq`: ten periods and the 2.04 s hold; 0 when it cannot be computed.
float FluctuationCycleTime(float freq);

struct Fluc414Row {
    float B = 0;           // base voltage
    float e = 0;           // one step
    bool mirrored = false; // base level exactly 100 %
    float T = 0;           // one period, at least 0.001 s
    float S = 0;           // slew rate V/s
    float C = 0;           // FluctuationCycleTime
    float R = 0;           // rest at the base
};
Fluc414Row DeriveRow414(const RowParams& p, float freq);

// The lists of one execution: "list:coun L", the voltage list, the slew text (with the TTL list unless
// `hvtSeries`) and the dwell list, in the order they are sent.
QStringList ListCommands414(const Fluc414Row& row, int levelRepeats, bool hvtSeries);
// The reset after the last repeat: voltage back to Unom, count 1 and (unless `hvtSeries`) the TTL list.
QStringList ResetCommands414(float unom, bool hvtSeries);

// ---- The frequency variation row.

struct Fluc428Row {
    float d = 0;   // frequency change Hz
    float T = 0;   // transition, at least 0.001 s
    float S = 0;   // slew rate Hz/s
    float H = 0;   // hold s
};
Fluc428Row DeriveRow428(const RowParams& p);
// The one list line of an execution.
QString ListCommand428(const Fluc428Row& row, float fnom, bool hvtSeries);

// ---- Shared by both rows.

// The acquisition's wait in ms: sampling interval `tint` (us) for 4096 samples per phase, one period at
// the lowest frequency and 200 ms.
float AcquisitionWaitMs(float tint, int phaseMode, float freqMin);
// The sampling interval the wait takes from the reading of "SENS:SWE:TINT?": its value, 0 for an empty
// reply (none comes in simulation). A reply that holds no number gives none: `why` then names it
// ("Test aborted at row 2: the reply "x" to "SENS:SWE:TINT?", which is not a number.").
std::optional<float> AcquisitionInterval(const SourceReading& tint, int row, QString* why);
// One regulation reading's deviation in percent of Unom.
float RegulationDeviation(float expected, float measured, float unom);
// The check passes when no deviation is above 2 %.
bool RegulationPasses(const QList<float>& deviations);
// The outcome of a regulation check.
enum class RegulationOutcome { Passed, Failed, NotMeasured };
// One reading of the regulation check: the level programmed (V on the voltage test, Hz on the frequency
// test), the voltage the output should then read, and what the source measured, when its reply held a
// number.
struct RegulationReading {
    float set = 0;
    float expected = 0;
    bool read = false;
    float measured = 0;
};
// A reading measured more than 2 % of `unom` off fails the check whatever else is missing; a reading
// without a number leaves it "Not measured" when none measured fails; else it passes.
RegulationOutcome JudgeRegulation(const QList<RegulationReading>& readings, float unom);
// The record's line of the check: "Source voltage regulation check " and the verdict shown, then the
// readings behind a verdict other than a pass: after a FAIL each reading beyond 2 % and each level not
// read ("FAIL: 150.0 V at 207.0 V set is beyond 2 %; Not measured at 253.0 V set"); after a "Not
// measured" the levels not read and each reading within 2 % ("Not measured at 55.00 Hz set; 230.0 V at
// 50.00 Hz set is within 2 %; ..."). A check with no reading at all is its verdict alone.
QString RegulationCheckText(FlucTest test, const QString& verdict, const QList<RegulationReading>& readings, float unom);

// ---- Setup files.

// A chosen name whose file name holds no "." gets the extension.
QString CompleteFlucName(const QString& name, const FlucProfile& profile);
// Whether the name holds the test's extension (letter case ignored).
bool HasFlucExtension(const QString& name, const FlucProfile& profile);
// Save As: a name ending in the short extension (".414") gets the whole one in its place; a name with
// no extension gets it added.
QString SaveAsFlucName(const QString& name, const FlucProfile& profile);
// The user data file beside a setup file: its extension replaced by the user extension.
QString FlucUserFileName(const QString& setupPath, const FlucProfile& profile);
// The refusal of a name of another type.
QString FlucWrongTypeMessage(const FlucProfile& profile);

// ---- The end of a run.

// Where a run stands: the start, the nominal programming, the regulation check, the list mode, the rows,
// the return to fixed mode.
enum class FlucRunStage { Start, Nominal, Regulation, ListMode, Rows, FixedMode };
// What a run's end texts are made of besides its end.
struct FlucEndPlace {
    FlucRunStage stage = FlucRunStage::Start;
    int row = 0;                  // the row under way (Rows)
    QString box;                  // the box of a failure of the run's own, when it has one
    QString nominalMessage;       // the nominal programming's message (Nominal)
    QString nominalFailed;        // ... and the report's result for it
    bool nominalStatus = false;   // ... also in the status (the programming before the rows)
};
// The end of a run that its outcome decided: the status (empty: it stays), the box (empty: none) with its
// icon, the report's result with the end time, and for a lost source the window's report of it (its box)
// unless the nominal programming's message names it; a lost source's result begins "NONE, " as a Stop's
// does, and its status names the way back. Nothing for a completed run (its verdict is said where it is
// asked) nor for a Stop's result (the Stop's command set it).
struct FlucEndTexts {
    QString status;
    QString box;
    int icon = vbExclamation;
    bool resultSet = false;
    QString result;
    bool lostReport = false;
};
FlucEndTexts FlucEndTextsFor(const RunEnd& end, const FlucEndPlace& at);
