#pragma once
// The plain functions of the IEC 61000-4-11 window (frmIEC11): the step grid's two layouts per edition,
// the edition and phase choices, the setup and user data files, and the commands that program one step
// of the source's built-in test mode.
#include "link/runerrors.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The edition of the standard (gIec411Standard).
enum Iec411Edition : int { Iec411Ed1994 = 0, Iec411Ed2004 = 1 };
// The grid layouts (the test mode).
enum Iec11Layout : int { Iec11Dips = 0, Iec11Variations = 1 };
// The phase choices (optPhase), as SelectedPhaseIndex gives them.
enum Iec11Phase : int { PhaseChoiceA = 0, PhaseChoiceB, PhaseChoiceC, PhaseChoiceAll, PhaseChoiceAB, PhaseChoiceAC,
                        PhaseChoiceBC, PhaseChoiceCount };

// ---- The step grid.

constexpr int kIec11GridRows = 100;
constexpr int kIec11GridCols = 7;
constexpr int kIec11SelectCol = 7;

// One column of a layout. Widths are in the grid's character units.
struct Iec11Column {
    QString header;
    CellKind kind = CellKind::Text;
    double min = 0, max = 0;
    int decimals = 0;         // number cells
    double width = 0;
};
// The seven columns of `layout` (any value but Iec11Dips is the variations layout) in `edition`.
QList<Iec11Column> Iec11Columns(int layout, int edition);
// Builds the layout on `grid`: 100 rows, 7 columns, the headers, kinds, ranges, decimals, spin buttons
// of integer columns and widths, and the Select column ticked in every row on light grey. The other
// cells keep their contents (converted to the new column kinds).
void SetupSequenceGrid(Grid& grid, int layout, int edition, QChar decimal);
// Empties every data cell, makes the top-left cell active and builds `layout` again.
void ClearSequenceGrid(Grid& grid, int layout, int edition, QChar decimal);
// The dips duration rule of a changed cell: in the dips layout an emptied column 2 cell becomes "0",
// and a duration below 0.5 becomes 0.5. Returns whether the cell was corrected.
bool ApplyMinimumDipDuration(Grid& grid, int layout, int row, int col);

// ---- Edition and phase choices.

struct Iec11ChoiceInput {
    float firmware = 0;         // gFirmwareRevNum
    bool newSyntax = false;     // UsesNewSyntax()
    int edition = Iec411Ed1994; // the edition asked for (gIec411Standard or the operator's click)
    bool threePhase = true;     // gPhaseMode is three-phase
    bool splitPhase = false;    // IsSplitPhase
    int selected = PhaseChoiceA;// the selected phase choice, -1 when none is
};
struct Iec11Choices {
    int edition = Iec411Ed1994;        // the edition in force (1.0 below firmware 0.32)
    bool edition2Enabled = true;       // the 2.0 option
    bool lineToLineShown = true;       // the line-to-line choices are in sight (firmware at the threshold)
    bool phaseFrameEnabled = true;
    std::array<bool, PhaseChoiceCount> enabled{};
    int selected = PhaseChoiceA;       // -1: no choice selected
};
// The firmware below which the line-to-line choices are out of sight: 4.17 with the new command syntax,
// else 1.13.
float LineToLineThreshold(bool newSyntax);
// The edition below firmware 0.32 (1.0 only), the choices of the edition ("All" below the line-to-line
// threshold or in edition 1.0; the line-to-line choices in edition 2.0), of the phase mode (single
// phase: "A" alone, selected) and of a split-phase model ("B" disabled and cleared). A selected choice
// that becomes unavailable falls back to "A".
Iec11Choices Iec11PhaseChoices(const Iec11ChoiceInput& in);
// The index of the selected choice; 0 when none is selected.
int SelectedPhaseIndex(int selected);

// ---- Files.

// ".411_Dips" or ".411_Vars".
QString Iec11SetupExtension(int layout);
inline constexpr const char* kIec11UserExtension = ".411_User";
// The dialog filter of the layout: "EN 61000-4-11 Dips Test (*.411_Dips)|*.411_Dips|All Files (*.*)|*.*".
QString Iec11FileFilter(int layout);
// A chosen name whose file name holds no "." gets the layout's extension.
QString CompleteSetupFileName(const QString& name, int layout);
// Whether the name holds the layout's extension (letter case ignored).
bool HasLayoutExtension(const QString& name, int layout);
// The message for a name of another file type.
QString WrongFileTypeMessage(int layout);
// The user data file of a setup file: its extension replaced by ".411_User" (added when it has none).
QString Iec11UserFileName(const QString& setupPath);

// The texts of the user data file, as the window's boxes hold them.
struct Iec11UserData {
    QString testedBy;    // [UserData] TestedBy
    QString site;        // [UserData] Test_Location
    QString eut;         // [UserData] EUT
    QString comment;     // [UserData] Comment
    QString voltage;     // [Nominal] Volt_RMS
    QString frequency;   // [Nominal] Frequency
};
// Writes the six keys in order (one atomic write). False with the reason in `error` on failure.
bool WriteIec11UserFile(const QString& path, const Iec11UserData& data, QString* error = nullptr);
// What a read gives: the four user texts that were not empty (others left empty), the nominal texts
// (a missing key or -1 gives "230" / "50" and the warning), or an error when a nominal value is no
// number (then nothing is to be applied).
struct Iec11UserRead {
    Iec11UserData data;
    bool warning = false;
    QString error;
};
Iec11UserRead ReadIec11UserFile(const QString& path);
// The note after a read: the warning or the note, then "from setup file. ..." on the next line.
QString Iec11UserReadNote(bool warning);

// ---- Step programming.

// One step record: value 0 Unom, values 1..7 the grid's columns.
using Iec11Step = std::array<float, 8>;
// Values 1..7 of `step` from the grid row: 0 for an empty cell, else the cell's number.
void GetStepValues(const Grid& grid, int row, Iec11Step& step);
// The range check of a record.
bool CheckStepValues(int mode, const Iec11Step& step);
// The nominal length of one execution in seconds.
float StepDuration(int mode, const Iec11Step& step, int edition, float freq);
// The step's commands without the phase prefix, in order ("iec411:dips:VOLT 40.0", ...).
QStringList StepCommands(int mode, const Iec11Step& step, int edition, float freq);
// One address of a step: the unit and the phase prefix of a single source.
struct Iec11Target {
    int unit = 0;
    QString prefix;
};
QList<Iec11Target> StepTargets(int choice, bool multiUnit);
// The units a run command goes to.
QList<int> SelectedUnits(int choice, bool multiUnit);
// "IEC411:DIPS:RUN:SING;*OPC 1" or "IEC411:VAR:RUN:SING;*OPC 1".
QString RunCommand(int mode);

// ---- The run.

// The record's phases: "A", "B", "C", "ABC", "A+B {Vab L-L}", "A+C {Vac L-L}", "B+C {Vbc L-L}".
QString Iec11PhasesText(int choice);
// Whether a nominal frequency lies strictly inside the model's limits.
bool FrequencyInLimits(float f, float fmin, float fmax);
// One command or query of the run with its unit.
struct Iec11Command {
    int unit = 0;
    QString text;
    bool operator==(const Iec11Command& o) const { return unit == o.unit && text == o.text; }
};
// The phases among A, B, C that a choice programs (every s-th phase for "All" and the pairs, s = 2 on a
// split-phase model; the chosen one otherwise, when the model has it).
QList<int> Iec11ProgrammedPhases(int choice, bool splitPhase);
// Step 6: the test mode on with the coupling cleared, and on a single source the phase selection.
QList<Iec11Command> Iec11TestModeOnCommands(int choice, bool multiUnit);
// The pre-test's 0 V on the selected phases.
QList<Iec11Command> Iec11ZeroVoltCommands(int choice, bool multiUnit, bool splitPhase);
// The output-on units of the run.
QList<int> Iec11OutputUnits(int choice, bool multiUnit);
// The nominal voltage of the run and its read-back.
QList<Iec11Command> Iec11NominalCommands(int choice, bool multiUnit, bool splitPhase, float unom);
QList<Iec11Command> Iec11NominalQueries(int choice, bool multiUnit, bool splitPhase);
// The messages of the nominal check.
QString Iec11NominalExceedsRange();
QString Iec11NominalErrors(const QString& errors);
QString Iec11NominalOutsideRange();
// The record's test type.
QString Iec11TestType(int mode);
// The operator's comment line: CR LF, date, " ", time, " step ", n, ": ", answer.
QString Iec11CommentLine(const QString& date, const QString& time, int row, const QString& answer);
// The inrush pre-test's record text and warning box.
QString Iec11InrushText(bool ok, float peak, const QString& mask = QStringLiteral("###0.000"));
QString Iec11InrushWarning(float peak, bool simulation);
// The record text of the trials with their readings (`readings`: one per trial, none for a trial whose
// reply held no number) against `limit`: the highest reading judged as Iec11InrushText when every trial
// gave one; a highest reading beyond the limit TOO HIGH whatever else is missing; otherwise no verdict,
// the highest reading of the trials measured. The trials not measured are named after it; with none
// measured the text is "Not measured".
QString Iec11InrushResultText(const QList<std::optional<float>>& readings, float limit);

// ---- Run checks.

// The status text of a step the source never reports complete.
extern const char* const kIec11StepTimeout;
// The box shown then, naming the step.
QString Iec11StepTimeoutMessage(int row);
// The ticked rows with a level in their first cell that a run will not reach: the run steps through the
// ticked rows and ends at the first ticked row whose first cell is empty, so every ticked, filled row
// after it is left out. Empty when the run reaches every ticked level.
QList<int> Iec11RowsLeftOut(const Grid& grid);
// The question that names them before a run starts (OK runs without them, Cancel runs nothing).
QString Iec11RowsLeftOutMessage(const QList<int>& rows);

// ---- The end of a run.

// Where a run stood when it ended: the set-up (and the pre-tests), the nominal programming, the
// programming of a step, the start of a step's repeat.
enum class Iec411RunStage { Setup, Nominal, Programming, Starting };
// A failure of the run's own, by what failed: the frequency entry out of the source's range, the nominal
// programming's own check (its report in nominalMessage), a step's values out of range, a step the source
// never reported complete.
enum class Iec411Failure { None, Frequency, Nominal, StepValues, StepTimeout };
// What a run's end texts are made of besides its end.
struct Iec411EndPlace {
    Iec411RunStage stage = Iec411RunStage::Setup;
    int row = 0;               // the step the run was at
    QString nominalMessage;    // the nominal programming's report
    QString stopStatus;        // the status of an end the operator chose in a box (empty: a Stop at a step)
    Iec411Failure failure = Iec411Failure::None;   // a failure of the run's own (its end is Failed)
    bool stopAsked = false;    // the operator pressed Stop
    bool stepRan = false;      // a step of the list was begun
    bool noSequence = false;   // the list ended with no step and no filled row left out: it is empty
};
// The status of a failure of the run's own (`where.failure`), as the run's end keeps it.
QString Iec411FailureStatus(const Iec411EndPlace& where);
// The status, the box (empty: none) with its icon, and the report's result of a run that ended without its
// verdict. The nominal programming keeps its own status and box (a lost source there its box); a refusal is
// named in the report; a lost source is named in the report's result as a stopped run's is ("NONE, Source
// lost: ...") and in a status that names the way back; a Stop is the operator's abort; a failure of the
// run's own is told as what failed says.
struct Iec411EndTexts {
    QString status, box, result;
    int icon = vbExclamation;
};
Iec411EndTexts Iec411EndTextsFor(const RunEnd& end, const Iec411EndPlace& where);
