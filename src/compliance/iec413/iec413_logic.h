#pragma once
// The plain procedures of the IEC 61000-4-13 window: the ".413" test file (read whole, then applied;
// written at once), the entry checks of its boxes and level grids, the rules that enable its controls,
// the row headers of the level grids, and the commands that write a test group into the source's
// "iec413:" test mode.
#include "compliance/iec413/state.h"

#include "io/queryanswer.h"

#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>
#include <functional>
#include <optional>

// ---- The ".413" file.

// What a test file carries beside the settings: the user data and the nominal settings. A field that
// is absent (or empty) in the file is nullopt and leaves the window's control as it is.
struct Iec413FileExtras {
    std::optional<QString> testedBy, eut, comment;
    std::optional<QString> preTestText;   // the text for the pre-test delay box
    int16_t preTestDelay = 0;             // its value (valid with preTestText)
    std::optional<QString> voltage;       // the text for the nominal voltage box
    // The frequency option: 0 (50 Hz), 1 (60 Hz), -1 (a value that is neither: no option selected).
    std::optional<int> frequencyOption;
};
// What the window writes beside the settings.
struct Iec413FileUserData {
    QString testedBy, eut, comment, voltage;
    int16_t preTestDelay = 0;
    bool sixtyHertz = false;
};

// Reads a ".413" file whole. A missing file gives every setting its default and no extras. On an error
// (a time, step, phase or delay beyond the 16-bit range: "Overflow") the result is false, `error` says
// why, and `settings` and `extras` are left untouched.
bool ReadTestFile(const QString& path, Iec413Settings& settings, Iec413FileExtras& extras, QString* error = nullptr);

// Writes every section and key in their order into `path` in one atomic replace: entries of the file
// that this program does not write stay. False (and `error`) when the file could not be written; the
// old file is then untouched.
bool WriteTestFile(const QString& path, const Iec413Settings& settings, const Iec413FileUserData& user,
                   QString* error = nullptr);

// The test class file of a class (Class1 to Class3) at 50 or 60 Hz in `folder` ("Class2_50Hz.413");
// "ClassX.413" for the user class.
QString ClassFileName(int classIndex, bool sixtyHertz);
// The name a File Open dialog returned, made a test file name: ".413" appended when it holds no "."
// at all. nullopt when it does not then name a ".413" file (letter case ignored).
std::optional<QString> OpenedTestFileName(const QString& chosen);
// The class option a test file's name selects: "Class1.413", "Class2.413", "Class3.413" (letter case
// ignored) select Class 1 to 3, any other name the user class.
int ClassOfFileName(const QString& path);

// ---- Numbers.

// The level as the file's flat-top and overswing keys and the commands' general numbers write it: up to
// seven significant digits, no trailing zeros, no point when whole, point as decimal separator.
QString GeneralNumberText(float value);
// A box's number, read as typed (ToDouble): 0 when it is no number.
double BoxNumber(const QString& text);
// A 16-bit integer from a number, halves to the even integer, limited to the 16-bit range.
int16_t ToInt16(double value);

// ---- Entry checks of the settings boxes.

// The outcome of one box check: whether the setting takes `value`, the text the box shows afterwards
// (nullopt: the typed text stays) and whether the entry was refused or corrected with a beep.
struct Iec413EntryCheck {
    bool store = false;
    double value = 0;
    std::optional<QString> shown;
    bool beep = false;
};
// Clamp to [lo, hi]: a value below lo or above hi is corrected to that limit, shown as an integer, with
// a beep. `integer` stores the value rounded (halves to even).
Iec413EntryCheck ClampEntry(const QString& text, double lo, double hi, bool integer);
// Positive times: above 0 stored rounded; otherwise the present value returns with a beep.
Iec413EntryCheck PositiveEntry(const QString& text, int16_t present);
// Phases: 0 to 360 stored rounded; otherwise the present value returns with a beep.
Iec413EntryCheck PhaseEntry(const QString& text, int16_t present);
// The sweep's pause box: it takes no value, every check beeps.
Iec413EntryCheck SweepPauseEntry();

// The nominal voltage box: accepted when above 0 and not above `maximum`.
std::optional<float> NominalVoltageEntry(const QString& text, float maximum);
extern const char* const kNominalRejected1;   // "Requested test voltage is outside available voltage range or zero."
extern const char* const kNominalRejected2;   // "User entry was rejected."

// ---- Level grids.

// The texts of the five frequency-range row headers of level grid k (0 sweep, 1 interharmonics,
// 2 Meister curve) at `freq` Hz; the sweep's upper ranges differ from firmware 0.31 on.
QStringList LevelGridRowHeaders(int grid, float freq, float firmware);

// What the check of one row of a level grid makes of the texts the operator left in it.
struct RangeRowCheck {
    float level = 0;
    bool rewriteLevel = false;   // the cell gets the corrected level ("##0.00")
    int16_t step = 0;
    bool rewriteStep = false;    // the cell gets the step as its numeric value
};
// The sweep (0), interharmonics (1) or Meister (2) grid's row n (1..5): the level read with the
// locale's rules and limited by the grid's rule, the step limited to the range's step limits.
RangeRowCheck CheckRangeRow(int grid, int row, const QString& levelText, const QString& stepText,
                            const Iec413Limits& limits);
// The individual harmonics grid's row: level above 20 becomes 20 (no lower bound); the phase is the
// leading number of the cell's first angle, rounded; a "no shift" cell keeps the harmonic untested.
struct HarmonicRowCheck {
    float level = 0;
    bool rewriteLevel = false;
    int16_t phase = 0;
};
HarmonicRowCheck CheckHarmonicRow(const QString& levelText, const QString& phaseText);
// The phase column's text: "no shift" for an untested harmonic, else both angles ("90.0, 270.0") in the
// locale's format.
QString HarmonicPhaseText(int16_t phase);
// A level in a grid cell: the locale's number format ("##0.00" pattern when `corrected`).
QString GridLevelText(float level, bool corrected);

// ---- Rules of the window's controls.

// Whether the source offers the choice of harmonic tables (the table frame is shown).
bool HarmonicTableChoiceShown(bool newSyntax, float firmware);
// The Meister curve box at load: enabled from firmware 4.08 on, disabled below for every model.
bool MeisterEnabledAtLoad(float firmware);
// The Meister curve box after a class choice: disabled for Class 1, below firmware 0.31, and on a
// new-syntax source below 4.08.
bool MeisterEnabledByClassChoice(int classIndex, bool newSyntax, float firmware);
// The table choice after a class choice (when the frame is shown): enabled for Class 3 and the user
// class; for Class 1 and 2 disabled with "All Tables" selected.
bool TableChoiceEnabled(int classIndex);
// The flat-top level and the overswing level and phase boxes are editable only for the user class
// chosen by the operator (not by File Open).
bool CurveLevelsEditable(int classIndex, bool classSetByProgram);
// A harmonic grid edit marks the settings changed for Class 1, the user class, or no class.
bool HarmonicEditMarksChanged(int classIndex);

// ---- Load and close.

// The acquisition interval (us) assumed without a source, and the scope trace's length in points.
float SimulatedAcquisitionInterval(bool newSyntax, bool singlePhase);
int ScopeTraceLength(bool newSyntax, bool singlePhase);
// The wait in seconds after "iec413:stat off" when the window closes.
int TestModeOffSeconds(int waveListCount, bool newSyntax);
// The status text of that wait.
QString TestModeOffText(int seconds);
// The closing texts.
extern const char* const kCloseWhileRunning1;   // "Test still in progress. Terminate IEC413 test"
extern const char* const kCloseWhileRunning2;   // "before closing test window."
// The current-protection command that restores `currProt` at close.
QString CurrentProtectionCommand(bool on);
// The command that releases the reference impedance at close.
QString ReleaseImpedanceCommand(bool znet);

// ---- Programming the test groups.

// The number texts of the commands.
QString IntegerText(int value);
QString OneDecimalText(float value);

// The commands that write every parameter of `group`, in their order; empty for another value.
QStringList TestLevelCommands(int group, const Iec413Settings& s);
// The command that writes the five range steps of the sweep, harmonics (interharmonic ranges) or
// Meister group; empty for another group.
QString StepListCommand(int group, const Iec413Settings& s);

// One step of the dwell and pause writing: a set command, the wait before its read-back (s), and the
// queries whose replies must equal the values (asked in order, each only after the one before matched).
struct DwellPauseStep {
    QString command;
    float waitSeconds = 0;
    QList<QPair<QString, int>> readBack;
};
QList<DwellPauseStep> DwellPauseSteps(int group, const Iec413Settings& s);
// How often one step is set before the writing gives up.
inline constexpr int kDwellPauseTries = 5;

// The exchange the writers and the limit query use; the window passes the link's, tests their own.
struct Iec413Exchange {
    std::function<void(const QString&)> send;
    std::function<QueryAnswer(const QString&)> query;
    std::function<void(float)> wait;                // seconds, yielding
    bool simulation = false;                        // no source: replies are taken as the values sent
};
// The link's exchange: SendCommandNoCheck, AskSource with 2 s, WaitSeconds.
Iec413Exchange LinkExchange();

// Writes the dwell and pause times of `group` and reads them back where the group does. A mismatch
// sends "abort" and sets the step again, at most kDwellPauseTries times; `stopped` is asked before
// every try. Returns true when every read-back matched; false (and `failure` says which step) when a
// step never matched or a stop came.
bool SendDwellPause(int group, const Iec413Settings& s, const Iec413Exchange& x,
                    const std::function<bool()>& stopped, QString* failure = nullptr);
// Writes the complete parameter set of `group` (nothing read back).
void SendTestLevels(int group, const Iec413Settings& s, const Iec413Exchange& x);
// Writes the five steps of `group` and waits 0.5 s.
void SendStepList(int group, const Iec413Settings& s, const Iec413Exchange& x);

// Reads the source's entry limits. Without a source (simulation) the defaults stand and nothing is
// asked. A single-value reply that is empty or no number leaves that limit as it was; a step list takes
// its first five values from index 3 on (more are ignored) and an empty one leaves all five. Returns
// false when any query failed; `failure` then names the queries that gave no number.
bool QuerySourceLimits(Iec413Limits& limits, const Iec413Exchange& x, QString* failure = nullptr);
