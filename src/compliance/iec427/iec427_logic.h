#pragma once
// The plain functions of the IEC 61000-4-27 unbalance test window: the run parameters and their checks,
// the source programming of the run and of each application (three phase rotations of one test number),
// the test levels of a test number, the synthesised captures and the graph's time labels, the capture
// file names and list items, and the ".427" setup file that also holds the class tables.
#include "link/runerrors.h"
#include "measure/wave_logic.h"
#include "platform/events/msgbox.h"

#include <QByteArray>
#include <QtCore/qnamespace.h>
#include <QString>
#include <QStringList>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// ---- Run parameters --------------------------------------------------------------------------------------

struct Iec427RunInput {
    QString unom;          // txtParm(0)
    bool fifty = true;     // optFrequency(0) selected
    QString sequences;     // txtSequences
    QString seqDelay;      // txtSeqDelay (minutes)
    QString preTest;       // txtPreTest (seconds)
    float vacHighMax = 0;  // gVacHighMax
    float freqMin = 0, freqMax = 0;
};
struct Iec427RunParameters {
    float unom = 0;
    float fnom = 0;
    int16_t sequences = 0;
    int16_t seqDelay = 0;
    int16_t preTest = 0;
};
struct Iec427ParameterCheck {
    bool ok = false;
    QString message;       // why the parameters were refused (empty when `overflow`)
    QString error;         // a number too large for a whole-number box ("Overflow")
};
// Reads the parameters in order into `params` (each as far as the checks get) and checks them; the first
// failing check gives its message. Whole numbers are rounded half to even.
Iec427ParameterCheck CheckRunParameters(const Iec427RunInput& in, Iec427RunParameters& params);

// The sequence box's rule: the text read as a number and rounded; below 1 it becomes "1", above 3 "3";
// otherwise the text stays as typed (nullopt).
std::optional<QString> SequenceBoxCorrection(const QString& text);

// ---- Source programming --------------------------------------------------------------------------------

// The nominal programming of InitSourceNominal (before "outp on").
QStringList NominalInitCommands(float unom);
// The regulation check: 0.98 x unom < measured < 1.02 x unom.
bool WithinRegulation(float measured, float unom);
QString RegulationFailureText(float unom, float measured);
// The regulation check's reading came without a number (`reply`): the output voltage was not measured.
QString RegulationUnreadText(const SourceReading& reply);
inline constexpr const char* kNominalAboveRange =
    "ERROR: Requested nominal voltage exceeds selected\r\nvoltage range maximum. Change voltage range\r\n"
    "from steady state control screen. Test aborted.";

// The run's source set-up (before the 7 s wait).
QStringList RunSetupCommands(float unom, float fnom, int32_t acqOffset, bool hvtSeries);
// The run's closing commands after the last test number.
QStringList RunClosingCommands();
// Phases B and C at 120 and 240 degrees.
QString StandardAnglesCommand();

// ---- One test number ---------------------------------------------------------------------------------------

struct Iec427TestLevels {
    std::array<float, 3> levels{};     // % of Unom of Ua, Ub, Uc
    std::array<int16_t, 3> angles{};   // degrees, rounded
    float dwell = 0;                   // seconds
};
// Reads the three rows of a test (texts of columns "% of Unom", "Angle °" and "Time (s)", row by row;
// either decimal character). nullopt when a text is no number or the dwell times differ.
std::optional<Iec427TestLevels> ReadTestLevels(const std::array<std::array<QString, 3>, 3>& rows);

// The level grid's column titles, columns 1..6 ("Test #", "Output", "% of Unom", "Angle °", "Ku2", "Time (s)").
QString LevelColumnTitle(int col);
// The level grid's texts, columns 1..6 of rows 1..9 (index 0 is column 1, row 1).
using Iec427LevelCells = std::array<std::array<QString, 6>, 9>;
// The first cell a run reads (the "% of Unom", "Angle °" and "Time (s)" of the three rows of each test
// number in `runs`) that holds no number as ReadTestLevels reads it: the refusal naming its step and
// column; "" when every one is a number. The run checks it before it sends anything.
QString LevelCellProblem(const Iec427LevelCells& cells, const std::array<bool, 3>& runs);

// The rotation's name: 0 "L1 L2 L3", 1 "L2 L3 L1", 2 "L3 L1 L2".
QString RotationName(int rotation);
// The row (0 Ua, 1 Ub, 2 Uc) whose level output phase `phase` (0..2) takes in `rotation`.
int RotationRow(int rotation, int phase);
// The commands of step 4 of an application: "inst:coup none", then per phase the list mode and its list.
QStringList ApplicationListCommands(const Iec427TestLevels& test, float unom, int rotation);
QString DwellCommand(float dwell);
// Phases B and C at the angles of rows Ub and Uc.
QString TestAnglesCommand(const Iec427TestLevels& test);
// "Test # 1, Sequence run 1 out of 1, Phase rotation = L1 L2 L3, Time = 60 secs..."
QString ApplicationStatus(int test, int sequence, int sequences, int rotation, float dwell);
// "W427_" test sequence rotation ".wfd" (test 1-based).
QString CaptureFileName(int test, int sequence, int rotation);
// "Test 1, Seq. 1, Phs A -  W427_110.wfd"
QString CaptureListItem(int test, int sequence, int rotation);
// The file name of a list item: its last 12 characters.
QString CaptureFileOfItem(const QString& item);
// The progress maximum of one test number: (delay + dwell) x sequences x 3, rounded.
int TestProgressMaximum(int seqDelayMinutes, float dwell, int sequences);

// The captures a run saved, and the phases they did not give.
struct Iec427CaptureTally {
    int captures = 0;
    int incomplete = 0;                               // captures that did not give every phase
    std::array<bool, 3> everyCaptured{true, true, true};   // false: a phase some capture did not give
    QString firstIncomplete;                          // the file of the first of them
    void Take(const std::array<bool, 3>& captured, const QString& file);
};
// The status of a run that ran to its end: `completed` alone when every capture gave every phase, else
// followed by the phases not measured and in how many captures ("Test completed. Not measured: phase B in
// 1 of 9 captures (W427_110.wfd).").
QString RunCompletedStatus(const QString& completed, const Iec427CaptureTally& tally);

// ---- Capture ------------------------------------------------------------------------------------------------

inline constexpr int kTracePoints = 2047;
inline constexpr int kPhaseSamplesMax = 2048;
// The synthesised capture of one phase: the nominal sine before the trigger, after it the level of the row
// the rotation gives the phase (nominal without a rotation) at the row's angle plus the rotation's phase
// angle. `programmed` are the programmed angles of phases A, B, C. An interval of 0 or less takes
// `fallbackInterval`.
struct Iec427Synthesis {
    int lastIndex = 2047;             // L: 2047 new syntax, 1023 old
    float interval = 31.2f;           // us
    float fallbackInterval = 31.2f;   // us
    int32_t offsetMs = -8;
    float unom = 0, fnom = 50;
    std::array<float, 3> programmed{0, 120, 240};
    std::array<float, 3> levels{100, 100, 100};
    std::array<int16_t, 3> angles{};
};
std::vector<float> SimulatePhaseWaveform(const Iec427Synthesis& in, int rotation, int phase);

struct Iec427AxisLabel {
    int point;
    QString text;
};
// The time labels of the capture graph: every S = 8000 / interval points (rounded), in ms from the
// trigger. An interval of 0 or less takes `fallbackInterval`.
std::vector<Iec427AxisLabel> ScopeTimeLabels(int points, float interval, int32_t offsetMs, float fallbackInterval);

// The fetch query of one phase by syntax.
QString PhaseFetchQuery(bool newSyntax);

// The capture file as the measurement windows write it (three phase voltages of 2047 points each,
// phase A's first in `scope`). A phase the capture did not give (`captured` false) has samples of 0, and a
// line after the samples names it as UncapturedPhasesText does ("Not measured: phase B", quoted); every
// reader of the format stops before that line, and so the waveform window reads the file as ever.
QByteArray WriteCaptureFile(const QString& captureTime, int32_t offsetMs, float interval, std::span<const float> scope,
                            const std::array<bool, 3>& captured = {true, true, true});
struct Iec427Capture {
    QString captureTime;
    int count = 0;                // triples read (at most 2047)
    int32_t offsetMs = 0;
    float interval = 0;
    std::vector<float> triples;   // count triples: phase A, B, C of each sample
    std::array<bool, 3> captured{true, true, true};   // false: the file names the phase as not captured
};
// Reads a capture file: nullopt (and `error`) when it is damaged, a mark of the phases not captured that
// names them otherwise than WriteCaptureFile writes it (letter case aside) included. A line after the
// samples that is no such mark is left unread. (The mark is the waveform data file's own:
// UncapturedPhasesText and CapturedPhasesOfMark.)
std::optional<Iec427Capture> ReadCaptureFile(const QByteArray& text, QString* error);
// Points of the scope's data that the graph leaves undrawn.
inline constexpr float kScopeNoSample = kNoSampleValue;
// The scope's data as the graph shows a capture: each phase not captured undrawn.
void MaskUncapturedPhases(std::span<float> scope, const std::array<bool, 3>& captured);

// ---- Setup file -----------------------------------------------------------------------------------------------

inline constexpr int kLevelRows = 9;
inline constexpr int kLevelCols = 6;
struct Iec427Setup {
    std::array<std::array<QString, kLevelCols>, kLevelRows> cells{};   // columns 1..6 of rows 1..9
    QString unom = QStringLiteral("0.0");   // the nominal voltage, "#0.0" with a point
    int frequency = 0;                      // 0 50 Hz, 1 60 Hz
    int eutClass = 0;                       // 0 Class 2, 1 Class 3, 2 User (X)
    std::array<int, 3> tests{1, 1, 1};      // 0 clear, 1 ticked, 2 greyed
    int criterion = 2;
    QString sequences = QStringLiteral("1"), seqDelay = QStringLiteral("3"), preTest = QStringLiteral("10");
    QString testedBy = QStringLiteral("Test department"), site, eut, comment;
};
// A test box's value in a setup file (0 clear, 1 ticked, 2 greyed) as the box's state, and back. Only a
// ticked box runs its test and reads "Selected" in the reports; a greyed one is kept as it is.
Qt::CheckState Iec427TestBoxState(int fileValue);
int Iec427TestBoxValue(Qt::CheckState state);
// The file's text (CR LF lines). Row lines for rows whose "Test #" cell is not empty; numbers with a point.
QByteArray WriteSetupFile(const Iec427Setup& setup);
// Reads a setup file. The grid starts empty (test numbers and phase labels as the window sets them are
// the caller's); nullopt and `error` (the reason) when a line is missing, a row line has fewer than seven
// fields or an index names no option. A nominal voltage is read with either decimal character.
std::optional<Iec427Setup> ReadSetupFile(const QByteArray& text, QString* error);
// The test number and phase label of a grid row (1..9): "1".."3" and "Ua", "Ub", "Uc".
QString LevelRowTest(int row);
QString LevelRowPhase(int row);

// ---- The end of a run --------------------------------------------------------------------------------------

// Where a run stood when it ended: before its tests (an entry, the set-up), in the nominal check, or in a
// test, where a list with the test's angles may run.
enum class Iec427RunStage { Entry, Nominal, Setup, Test };
// What the end texts of a run that did not reach its verdict are made of besides its end.
struct Iec427EndPlace {
    Iec427RunStage stage = Iec427RunStage::Entry;
    QString nominalMessage;   // the nominal check's report
    QString sequenceErrors;   // what the read after the end sequence gave (as GetSourceErrors gives it)
    QString entryRefusal;     // the box of an entry the run refused before its first test (empty: none)
};
// The status and the report's result (empty: they stay), the box (empty: none) with its icon, and whether
// the run's end time is set. A refusal, a lost source or a failure is named (the nominal check's report
// by its first line; a lost source's result begins "NONE, " as the reports' aborted runs do, its status
// names the way back), "ABORT" after a Stop, whose box shows what the source reported to it as it is; the box
// of a lost source or of a test's failure says whether the source took the abort and the angles. A failure
// before the run's first test (an entry the run refused) gives "NONE, " and its box's text as the result;
// the operator keeping the phase rotation leaves it empty (the report's "User Abort"). A failed nominal
// initialisation shows what the report says ("NONE, " and the whole cause) in the status line and the
// result label; every other end without a verdict labels the result "ABORT" (`label` empty).
struct Iec427EndTexts {
    QString status;
    QString box;
    int icon = vbExclamation;
    QString result;
    QString label;
    bool endTimeSet = false;
};
Iec427EndTexts Iec427EndTextsFor(const RunEnd& end, const Iec427EndPlace& where);
