#pragma once
// The output sequencer: a grid of up to 50 steps (frequency, voltage, current limit, dwell) with high and
// low limits on five readings, one pass over it against the source, its files and its printed report.
// Everything a pass touches outside the grid goes through SeqServices, so tests run it without a window;
// DefaultSeqServices() fills in the program's exchange, boxes and clock.
#include "link/runerrors.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// ---- The grid.

inline constexpr int kSeqSteps = 50;
inline constexpr int kSeqRows = 3 * kSeqSteps;
inline constexpr int kSeqCols = 10;

enum SeqColumn : int {
    SeqStatus = 1, SeqFreq, SeqVolt, SeqCurr, SeqDwell,   // status and stimulus
    SeqVrms, SeqIrms, SeqIpeak, SeqPower, SeqPf,          // readings (step row) and limits (limit rows)
};
inline constexpr int kSeqFirstReading = SeqVrms;

// Step k (1..50) owns the high-limit row 3k - 2, the step row 3k - 1 and the low-limit row 3k.
constexpr int SeqStepRow(int step) { return 3 * step - 1; }
constexpr int SeqStepOfRow(int stepRow) { return (stepRow + 1) / 3; }

// Cell colours.
QColor SeqWhite();       // 255, 255, 255
QColor SeqGrey();        // 192, 192, 192: the unused stimulus cells of the limit rows
QColor SeqFailRed();     // 255, 192, 192: a reading outside a limit, a "FAIL" status

// What the grid's ranges depend on, fixed when the grid is set up.
struct SeqGridContext {
    double freqMin = 16, freqMax = 905;
    double vmax = 300;     // the optional range's maximum when that range is selected, else the high range's
    double imax = 30;
    bool dc = false;       // DC mode: the voltage may be negative
    QChar decimal = QLatin1Char('.');
};
// From the program state and the main window's range buttons.
SeqGridContext SeqGridContextFromProgramState();

// Sizes, headers, cell kinds and ranges of the 10 x 150 grid.
void SetupSequencerGrid(Grid& grid, const SeqGridContext& context);
// Every data cell empty and white; the stimulus cells of the limit rows grey; no block selection.
void ResetSequenceGrid(Grid& grid);
// Readings of every step row and the status column emptied and whitened; limits and stimulus stay.
void ClearMeasurementData(Grid& grid);
// The columns share the grid's width; the power column is 140/125 as wide as the others.
void ShareSequencerColumns(Grid& grid);
// A right click: the cell emptied and whitened.
void ClearCellOnRightClick(Grid& grid, int row, int col);

// The word of a step whose reading was no reading, in its status cell, and of a limit that could not be
// judged, in its limit row's status cell.
inline constexpr const char* kSeqNotMeasured = "Not measured";
// Judges the readings of step row `iStep` against the limit rows above and below it: colours failing
// readings light red, writes "pass", "FAIL" or "Not measured" into the status cells of both limit rows,
// keeps the active cell. A value equal to a limit passes; an empty limit is not checked; an empty reading
// (no reading) fails no limit: a limit row with a limit set in its column is "Not measured" unless another
// reading fails it. Returns true when the step failed; `unjudgedCol` (when given) gets the first column
// whose reading is missing while a limit is set in it, 0 when none.
bool bCheckAgainstLimits(Grid& grid, int iStep, int* unjudgedCol = nullptr);

// ---- Files.

// A chosen name without any "." gets ".seq".
QString SequenceFileName(const QString& chosen);
// The companion user-data file: the sequence path less its last four characters, then ".ini".
QString CompanionIniPath(const QString& sequencePath);
// The result file of a run: the path before its first ".seq" (any case), "_yyyymmdd_hhmmss.seq".
// Empty when the path holds no ".seq".
QString ResultFileName(const QString& sequencePath, const QDateTime& when);

struct SeqUserData {
    QString testedBy, eut, comment;
};
// Reads section [UserData] ("TestedBy", "EUT", "Comment"): a present, non-empty value replaces the
// field, an absent or empty key leaves it. False with `error` when the file cannot be read.
bool ReadUserData(const QString& path, SeqUserData& data, QString* error = nullptr);
// Writes the three keys (creating the file, keeping every other entry). False with `error` on failure.
bool WriteUserData(const QString& path, const SeqUserData& data, QString* error = nullptr);

// ---- Options and the report.

enum SeqOption : int {
    SeqOptPrintReport = 0, SeqOptFailOnly, SeqOptSaveData, SeqOptOutputOff,
    SeqOptLoop, SeqOptAbortOnFail, SeqOptAutoRange,
};
inline constexpr int kSeqOptions = 7;
// The captions of the option boxes, in index order.
extern const std::array<const char*, kSeqOptions> kSeqOptionCaptions;
extern const std::array<const char*, kSeqOptions> kSeqOptionTips;

struct SeqReportInfo {
    QString appTitle, modelName, serialNumber;
    int outputMode = 0;
    bool threePhase = false;
    int phase = 0;
    SeqUserData user;
    std::array<bool, kSeqOptions> options{};
};
// The page header of the printed report (grid print codes).
QString SequenceReportHeader(const SeqReportInfo& info);
// The page footer: "Printed on: " with the date and time in the locale's short format, the page number.
QString SequenceReportFooter(const QDateTime& now);
// The print job of the report.
GridPrintOptions SequenceReportOptions(const SeqReportInfo& info, const QDateTime& now);

// ---- A pass.

struct SeqServices {
    // Option box `index` ticked; the "Single Step" mode checked (read each time they are needed).
    std::function<bool(int index)> option;
    std::function<bool()> singleStep;
    // The stop request ("St&op" disabled), looked at in the whole-second dwell waits.
    std::function<bool()> stopRequested;
    // The window is closing: the pass ends at its next step.
    std::function<bool()> closing;
    // Reporting.
    std::function<int(const QString& prompt, int style)> msgBox;
    std::function<void(const QString&)> setStatus;
    std::function<void()> outputChanged;            // the output indicator after gOutputOn changed
    // The source (address offset, text). A command of the pass goes as the pass's (RunOutcome::SendNoCheck).
    std::function<void(RunOutcome& pass, int unit, const QString&)> send;
    // A query of the pass (RunOutcome::Ask): its answer; a reply left out loses the pass its source.
    std::function<QueryAnswer(RunOutcome& pass, int unit, const QString&)> query;
    // The queues of the units the pass commanded (RunOutcome::ReadErrors), and the read that empties every
    // unit's before the pass's first command (RunOutcome::DiscardEndsRun); a read without a reply loses
    // the pass its source.
    std::function<RunErrors(RunOutcome& pass)> sourceErrors;
    std::function<void(RunOutcome& pass)> discardErrors;
    // The range change: the busy pointer and the main window's completion poll.
    std::function<void(bool busy)> busy;
    std::function<bool()> waitRangeSettled;
    // End of a pass: the current sequence file, the clock, the result file, the report.
    std::function<QString()> currentFile;
    std::function<QDateTime()> now;
    std::function<bool(const QString& path, QString* error)> saveResult;
    std::function<void(int outputMode, int phase)> printReport;   // throws on a printer failure
    // Waits that let events run.
    std::function<void(double ms)> delayMs;
    // Waits up to `ms` or until `stop()` is true; true when stopped.
    std::function<bool(double ms, const std::function<bool()>& stop)> waitOrStop;
    // The pass has sent all it sends (its end-of-test output command included): what follows is its boxes,
    // its result file and its report.
    std::function<void()> passSent;
};

// The program's exchange, boxes and clock; options, status, file and report are left to the caller.
SeqServices DefaultSeqServices();

// Status texts.
inline constexpr const char* kSeqReady = "Ready";
inline constexpr const char* kSeqNoFileName = "No file name specific for saving test data. Data not saved.";
inline constexpr const char* kSeqSaveFailed = "Data save operation failed. Possible illegal file name.";
// The status cell of a step the pass ended at before its check (refused by the source, stopped, or ended
// by a failure): "Running" stands only while the step runs.
inline constexpr const char* kSeqStepAborted = "Aborted";
QString SeqUserAbortText(int step);
QString SeqFailAbortText(int step);
QString SeqSettingErrorText(int step);
// What a reading not measured came to: `the reply "9.91E37" to "MEAS:VOLT:AC?"`, `an empty reply to "..."`,
// `no reply to "..."` (SourceReading::Cause).
QString SeqNotMeasuredCause(const SourceReading& reading);
// "Test sequence aborted at step 3: not measured (the reply "9.91E37" to "MEAS:VOLT:AC?")": a step that
// could not be judged, with "Abort test on any FAIL" ticked.
QString SeqNotMeasuredAbortText(int step, const QString& cause);
// `status` followed by the first step not measured: "Ready. Not measured: step 3, the reply "9.91E37" to
// "MEAS:VOLT:AC?" (and 1 more)."
QString SeqNotMeasuredStatus(const QString& status, int step, const QString& cause, int more);
// The words after the lost-source status of a pass the source was lost to.
inline constexpr const char* kSeqLostAborted = "Test sequence aborted.";
// The texts of a pass's end at step `step`: the status ("Ready" when it completed; the stop or the setting
// error named with the step; a lost source as every window names one, "Source lost: <cause>. Check the
// source, ... Test sequence aborted."; the pass's own failure as it came), and the box with its icon: the
// source's text of a setting error (information), the lost source's status (exclamation); none when empty.
struct SeqPassEndTexts {
    QString status;
    QString box;
    int icon = vbInformation;
};
SeqPassEndTexts SeqPassEndTextsFor(const RunEnd& end, int step);

// The queries of the five readings by output mode, in reading order.
std::array<QString, 5> SeqReadingQueries(int outputMode);
// The step command ("FREQ 60.00;:VOLT:AC 120.00;:CURR 5.00"); `withFreq` false gives the further units'.
QString SeqStepCommand(int outputMode, double freq, double volt, double curr, bool withFreq);
// The readings in simulation for voltage v and current limit c.
std::array<double, 5> SimulatedReadings(double v, double c);

struct SeqPassResult {
    bool failed = false;       // a step of the pass failed its limits
    bool unjudged = false;     // a step of the pass had a limit set on a reading not measured
    int notMeasured = 0;       // the steps with a reading that was no reading
    int notMeasuredStep = 0;   // the first of them, and why (SeqNotMeasuredCause)
    QString notMeasuredCause;
    bool endedNotMeasured = false;   // the pass stopped at a step that could not be judged
    bool userAbort = false;    // Cancel at the single-step prompt or the stop request in a dwell
    bool error = false;        // an unexpected error ended the pass
    QString settingError;      // the source's errors that ended the pass (a setting error)
    bool lost = false;         // the source left a reading or a check unanswered: the run goes no further
    QString status;            // what panel 1 shows after the pass
};

// The first stimulus cell (frequency, voltage, current limit, dwell) of the steps a pass runs (up to the
// first without a voltage) that the grid would not read as it shows it (Grid::numberReading: a text that
// is no number, a drop-down or check box cell a file made of it, a number beyond kGridNumberMax): its step
// and the refusal naming the step and column; nothing when every one is sound.
struct SeqCellProblem {
    int step = 0;
    QString message;
};
std::optional<SeqCellProblem> SeqStimulusCellProblem(const Grid& grid);
// One pass through the steps on phase `phase` (0..2) in `outputMode`, with its end-of-test actions. A pass
// whose stimulus cells hold a text that is no number sends nothing: the box names the cell, and the status
// the step.
SeqPassResult RunSequenceStep(Grid& grid, int phase, int outputMode, const SeqServices& services);

// Chooses the voltage range for `volt` (high above the low range's maximum, else low), sends it as
// `pass`'s with the output opened meanwhile, waits for the range change; returns the read of the queues of
// the units the pass commanded (the entries of units 1 and 2 led by their phase).
RunErrors AutoSelectVoltageRange(float volt, const SeqServices& services, RunOutcome& pass);
