#pragma once
// A test run of a step table on the source's list system: the checks before anything is sent, the
// commands that put the list, trigger and coupling modes in place and back, the step rows read into list
// points and cut into chunks of at most 20 points, each chunk's commands, and the run itself (download,
// ":init", polling, abort). The command builders are plain functions; TableRun drives the exchange.
#include "link/runerrors.h"
#include "avionics/tables/gridini.h"
#include "avionics/tables/profiles.h"
#include "avionics/tables/progress.h"
#include "compliance/services/testrun.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

// The messages and status texts of a run.
extern const char* const kMsgNoStepData;          // the one-column step table
extern const char* const kMsgRelayOpen;           // the relay check
extern const char* const kMsgSourceNotResponding; // the poll of a silent source
extern const char* const kMsgTestInProgressOff;   // Off during a run
extern const char* const kStatusUserAborted;      // "User aborted."
extern const char* const kStatusTestCompleted;    // "Test Completed."
extern const char* const kStatusTransientCompleted;
// What a test run's end names: the record's result of an operator's Abort, and of a source that stopped
// answering while the list ran.
extern const char* const kResultUserAbort;        // "User Abort"
// The line after the source's errors in the box of a chunk the source refused.
extern const char* const kMsgExecutionStepAborted;   // "Execution step aborted."

// The end of a run in which the source refused chunks: the step rows of those chunks (any order, repeats
// allowed) named as ranges: "Test incomplete: steps 1 to 3 and 7 were aborted by the source."
QString StepsAbortedBySourceText(std::vector<int> rows);
// The end of a run whose list set-up or trigger waits the source refused: SourceErrorEndText (testrun.h).

// The voltage maximum of the selected range in the present output mode.
float RangeMaxVoltage();
// The first row whose "Volt_A" (three-phase also "Volt_B", "Volt_C") is above RangeMaxVoltage(): true
// with `row` set; false with row 0.
bool CheckStepVoltages(const GridTable& table, int32_t& row);
// The first row whose "Freq" lies outside gFreqMin..gFreqMax (never in DC output).
bool CheckStepFrequencies(const GridTable& table, int32_t& row);
// The warnings of the two checks for `row`.
QString VoltageCheckMessage(int32_t row);
QString FrequencyCheckMessage(int32_t row);

// What a step cell that a run reads must hold when it is not empty.
enum class StepCellTakes {
    WaveformName,   // "sine" or a name the source's catalogue may hold (it goes into "list:func" as it stands)
    Number,         // a number (StepCellNumber)
    NumberOrMax,    // a number, or "MAX" in any letter case (the slews)
};
// A cell a run would read that is not what its column takes: its row, column and column title, its text.
struct StepCellProblem {
    int row = 0;
    int col = 0;
    QString column;
    QString text;
    StepCellTakes takes = StepCellTakes::Number;
};
// The first cell (by row, then column) of rows first..last that the run would read and that is not what
// its column takes, read by ReadListPoints itself: the frequency (its slew in AC), per programmed phase
// (1..`phases`) the voltage and its slew, the waveform (AC, not "HVT") and the phase angle (AC, with
// "PhsB"/"PhsC" columns), the dwell, and the Loop and Link of each row that begins a step or a linked
// group. Empty cells read as the run reads them; the "Trig" cell is on only for the number 1 and never
// refused. Nothing when every cell is sound.
std::optional<StepCellProblem> FindStepCellProblem(const GridTable& table, int first, int last, int phases);
// The refusal of such a step, naming its row and cell.
QString StepCellProblemMessage(const StepCellProblem& problem);
// What the operator may enter in step-table column `col`, by its title: a number (titles beginning "Freq",
// "Volt", "Dwell", "Loop", "Link", "Trig" or "Phs", letter case ignored), a number or "MAX" (a title holding
// "Slew"); nothing for a column of text (the waveforms, notes, the description, an untitled column), which
// the grid leaves free.
std::optional<StepCellTakes> StepColumnTakes(const GridTable& table, int col);
// The first cell (by row, then column) of a number column (StepColumnTakes) that holds what the column does
// not take; nothing when every such cell is empty or sound. A step file is not written with one.
std::optional<StepCellProblem> FindUnsavableStepCell(const GridTable& table);
// The refusal of a save for such a cell.
QString StepCellNotSavedText(const StepCellProblem& problem);

// The commands of the mode changes around a run, in order.
// `funcModeAlways`: "func:mode" also without the ADV option.
QStringList SetListModesCommands(int coupled, bool funcModeAlways = false);
// `immediate`: the list starts at once in AC too, without the sync phase.
QStringList ArmListTriggerCommands(float syncPhase, bool trigBot, bool immediate = false);
QStringList RestoreFixedModesCommands();
// The list memory cleared to neutral values; `freqMask` formats gFreq.
QStringList ResetListMemoryCommands(const QString& freqMask = QStringLiteral("##0.00"));
// The steady state programmed again (after an abort, when asked for).
QStringList SteadyStateCommands();

// One list point: the texts of one step row as they go into the lists (phase index 0..2).
struct ListPoint {
    QString freq, freqSlew;
    std::array<QString, 3> volt, voltSlew, func, phase;
    QString trig = QStringLiteral("0");
};

// The rows first..last read into points (one per row), and the timeline's point arrays filled (dwell,
// loop, link; every array sized alike with at least 21 entries, grown by 20, spare entries 0).
// `phases` is 1 or 3; `trigColumn` 0 when the table has none. `hasPhaseColumns` is set when the table
// has a "PhsB" or "PhsC" column. Numbers are read by StepCellNumber: an empty cell reads 0 (Loop 1, a
// phase angle its phase's default), a slew "MAX" as "max". `problem`, when given, gets the first cell
// that the chunk commands would carry and that is not what its column takes (FindStepCellProblem); such
// a cell reads as if it were empty, and its points must not be sent.
std::vector<ListPoint> ReadListPoints(const GridTable& table, int first, int last, int phases, int trigColumn,
                                      RunTimeline& timeline, bool& hasPhaseColumns,
                                      std::optional<StepCellProblem>* problem = nullptr);
// The last point of the chunk that begins at `start` (at most 20 points; a linked group or a point of 100
// loops or more alone). A chunk that would begin at a point without positive dwell is that point alone
// (its linked group when it begins one), so a run always moves on.
int32_t ChunkEnd(const RunTimeline& timeline, int32_t start, int32_t lastPoint, bool& alone);
// The planned end time of each chunk at its first point (timeline.chunkEndTime).
void PlanTimeline(RunTimeline& timeline, int32_t lastPoint);
// The output-voltage correction factor of a phase (0..2) for a point's frequency text.
float HfCorrectionFactor(const QString& freqText, int phase);

struct ChunkOptions {
    int phases = 1;
    bool hasPhaseColumns = false;
    bool trigBot = true;
};
// The commands that download points s..e of a chunk.
QStringList ChunkCommands(const std::vector<ListPoint>& points, const RunTimeline& timeline, int32_t s, int32_t e,
                          bool alone, const ChunkOptions& options);

// A handler's steps that must run whole and in order outside a query's wait (they read the error queue
// and wait between commands): run at once while the exchange is free, else kept until the query in
// progress has returned. Single commands need no such queue: the link queues them itself.
class CommandQueue {
public:
    using Action = std::function<void()>;
    CommandQueue();
    ~CommandQueue();
    // Runs `action` now when the exchange is free and nothing waits, else after what waits.
    void Post(Action action);
    // Runs what waits when the exchange is free (the run calls it after each of its queries).
    void Flush();
    bool Pending() const { return !mActions.empty(); }
    // Steps wait or run (their sends and waits yield to the window).
    bool Busy() const { return mFlushing || !mActions.empty(); }
    static bool ExchangeFree();

private:
    std::deque<Action> mActions;
    QTimer* mTimer = nullptr;
    bool mFlushing = false;
};

// What the run needs of its window.
class RunView {
public:
    virtual ~RunView() = default;
    // The step table as the grid shows it.
    virtual GridTable StepTable() const = 0;
    virtual int StepGridActiveRow() const = 0;
    // Selects row `row` of the step grid as a whole-row block (and makes it the active row).
    virtual void SelectStepGridRow(int row) = 0;
    // Start disabled, Abort enabled, options frame and grids disabled, "Test in progress" shown (true),
    // and back (false).
    virtual void SetRunning(bool running) = 0;
    virtual bool TrigBot() const = 0;
    virtual bool ReturnSteady() const = 0;
    virtual bool AutoAcquire() const = 0;
    virtual void SetAbortEnabled(bool enabled) = 0;
    // The relay closed as the On button does it.
    virtual void RelayOn() = 0;
    // The relay buttons and the output indicator drawn from gOutputOn.
    virtual void ShowOutputState() = 0;
    // The report record: filled at the start, its result and end time.
    virtual void FillReportRecord() {}
    virtual void SetReportResult(const QString& text) { (void)text; }
    // The record's end time `when`; `cutShort`: the run it ends stopped before its end (an Abort, a lost
    // source, errors the source reported), so the report does not call it the time the test completed.
    virtual void StampReportEndTime(bool cutShort, const QDateTime& when) { (void)cutShort; (void)when; }
    virtual void EnablePrint() {}
    // The acquisition of EUT data after a run: the status naming the data files it wrote (empty: none);
    // nothing when it failed (and has said so).
    virtual std::optional<QString> AcquireEutData() { return QString(); }
    // The checks passed: the EUT data and the measured frequencies of an earlier run no longer count.
    virtual void ClearAcquiredData() {}
    // Its two halves: the data-acquired flag, and the measured-frequency flags.
    virtual void ClearEutAcquired() {}
    virtual void ClearMeasuredFrequencies() {}
    // A note in the step description at Start (one standard's).
    virtual void NoteAtStart() {}
    // The list starts at once in every output mode (A350).
    virtual bool ListTriggerImmediate() const { return false; }
    // The data-acquired flag cleared right after the relay step (a run then refused at a check leaves it
    // cleared), the measured-frequency flags once the checks have passed.
    virtual bool ClearAcquiredAtRelay() const { return false; }
    // The list modes send "func:mode" also without the ADV option (AMD24).
    virtual bool ListFuncModeWithoutAdv() const { return false; }
};

// The run control of one window: Start, Abort, the list execution and the clearing of the list memory.
class TableRun {
public:
    TableRun(RunView& view, ProgressView& progress, TestProgress& display, RunTimeline& timeline);

    // How the last run ended.
    // `Refused`: a check before anything was sent; `StepsAborted`: the run went through, but the source
    // refused chunks of it; `SourceError`: the source refused the list set-up or reported an error at a wait
    // for its trigger system, which ends the run.
    enum class RunEnd { None, Completed, Refused, StepsAborted, SourceError, UserAbort, SourceLost };

    // Start: checks, preparation, execution, end.
    void RunTest();
    // Abort (also Run > Stop): while idle it sends its commands but leaves the record and Abort alone.
    void Abort();
    // Stops the list and, when asked for, programs the steady state (Abort and Off). `abortSent`: the operator's
    // Off sent the abort already, with the relay's Open; its check and the steady state follow.
    void RevertToSteadyState(bool abortSent = false);
    void ResetListMemory(const QString& freqMask = QStringLiteral("##0.00"));
    // The relay buttons: On sends "outp 1"; Off asks during a run (Yes aborts it) and sends "outp 0" as the
    // operator's power-off, with the list's abort back to back, before the abort's check and the steady state.
    // The relay display changes only once "outp 0" has gone out.
    void OutputOn();
    void OutputOff();
    // The main window's Open came during the run: a run whose list has not started yet ends saying it did not
    // start (as after the window's own Off); the caller stops it as a close does.
    void NoteOutputOpened() { mRelayOpened = mInStart; }
    void ExecuteSteps(int first, int last, int threePhase);

    bool TestRunning() const { return mTestRunning; }
    // From Start to the end of the run (its checks included).
    bool InStart() const { return mInStart; }
    bool AbortRequested() const { return mAbortRun; }
    // A box the run shows once its commands have gone out (the boxes of a run's end, or of an Abort while
    // idle) is open: the source is not held by it.
    bool InEndBox() const { return mInEndBox; }
    // The run's checks before it sends anything were stopped while one of their questions is open: nothing
    // of the run goes out after it.
    bool StoppedInChecks() const { return mChecking && mAbortRun; }
    RunEnd LastEnd() const { return mLastEnd; }
    // What a run that lost its source named (empty otherwise).
    const QString& LinkFailure() const { return mOutcome.LinkFailure(); }
    // The step rows of the chunks the source refused in the last run (in the order refused).
    const std::vector<int>& StepsAbortedBySource() const { return mAbortedRows; }
    void RequestAbort() { mAbortRun = true; }
    int32_t TotalTestTime() const { return mTotalTestTime; }
    RunTimeline& Timeline() { return mTimeline; }
    CommandQueue& Queue() { return mQueue; }

private:
    bool CheckBeforeRun(const GridTable& table);
    // The run's end; `sendEnd` false leaves out its trigger output's end (a run stopped in its checks);
    // `cutShort`, for a run that went out only: it stopped before its end. A Start refused at its checks
    // stamps nothing: the record keeps the last run's end time and its label.
    void EndRun(bool sendEnd, std::optional<bool> cutShort, const QDateTime& ended);
    // The wait for the chunk at `s`: false when the source stopped answering (the run is then aborted).
    bool WaitForChunk(int32_t s, double executionStart, float finishedEnd);
    // Commands to unit 0, the run's and the operator's steps' (Abort, the relay, the list memory's reset)
    // alike: through the run's outcome, which records no more than a plain send for unit 0.
    void Send(const QString& command);
    void SendAll(const QStringList& commands);
    // The run's commands: each goes out only while the run goes on (no Abort, no lost source); what an
    // Abort queued goes out first. False once the run is to stop.
    bool SendWhileRunning(const QStringList& commands);
    // What an Abort queued goes out; true while the run goes on.
    bool Going();
    // The queues of the units the run commanded; a check the source did not answer ends the run (the read
    // comes back lost).
    RunErrors ReadErrors();
    // Empties the queue once, before the run's first command (the relay's, or the trigger system's wait);
    // false when the read got no reply (the run's lost source).
    bool DiscardBeforeFirstCommand();
    bool mDiscarded = false;
    // The trigger system's wait for "IDLE" (with "abort" first when `abortFirst`), ended by a lost reply.
    // Returns the source's errors the wait read (clear when none, or when the wait ended the run).
    RunErrors WaitIdle(bool abortFirst, const bool& abort);
    // The same wait where its errors end the run (NoteSourceError): every wait but the one before ":init".
    void WaitIdleOrEnd(const bool& abort);
    // The source reported errors outside a chunk's check: the run ends (at its next look, as after a lost
    // reply) with `errors` shown and named at its end. The wait that read them has sent "abort" already.
    void NoteSourceError(const RunErrors& errors);
    // A chunk's check after ":init" found `errors` (those of the wait before it included): "abort", the box,
    // and the chunk's rows noted; the run goes on.
    void AbortRefusedChunk(const QString& errors, int32_t s, int32_t e);
    // The source stopped answering: the run sends "abort" once, shows `box`, and ends; at its end the status
    // and the report record name the failure (`status`).
    void NoteLost(const QString& status, const QString& box);
    void NoteLost(const QString& text) { NoteLost(text, text); }
    bool mLossNoted = false;   // NoteLost has ended the run
    // A box of the run's stop (a lost source, the source's errors, an Abort's error check): during a run it
    // waits until the run's restore has gone out, and comes at the run's end; otherwise it comes at once.
    void BoxAtEnd(const QString& text, int style);
    void ShowEndBox(const QString& text, int style);
    void ShowEndBoxes();

    RunView& mView;
    ProgressView& mProgress;
    TestProgress& mDisplay;
    RunTimeline& mTimeline;
    CommandQueue mQueue;
    // While the run lives: the relay's Off, written later, shows its state only then.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    bool mAbortRun = false;
    bool mTestRunning = false;
    bool mInStart = false;
    bool mRelayOpened = false;   // the operator opened the relay during the present run
    bool mListStarted = false;   // the present run sent its ":init"
    int32_t mTotalTestTime = 0;
    RunEnd mLastEnd = RunEnd::None;
    // How the run ends: the source's errors that ended it (Refused), or its loss (LinkFailure(): the status
    // text of a lost source).
    RunOutcome mOutcome;
    std::vector<int> mAbortedRows;   // the step rows of the chunks the source refused
    std::vector<std::pair<QString, int>> mEndBoxes;   // the boxes waiting for the run's end (text, style)
    bool mInEndBox = false;
    bool mChecking = false;   // the checks before the run (its questions) are going on
};

// How a test run's end reads: its end (TableRun::LastEnd), the status (empty: it stays as the run left it) and
// the report record's result (empty: it stays).
struct TablesRunEndTexts {
    TableRun::RunEnd end = TableRun::RunEnd::None;
    QString status;
    QString result;
};
// `ran`: the checks passed and the run went out (else it was refused at them, or its queue's read before the
// relay got no reply); `abortedRows`: the step rows of the chunks the source refused. A run the source
// refused chunks of went to its end but is no completed test; the lost source and the source's errors that
// ended the run are named in the status and the record (a lost source by its short result, "NONE, Source
// lost: <cause>", and the status that names the way back); only the operator's Abort is "User Abort" (its
// handler sets the record's result, "User aborted." stands in the status).
TablesRunEndTexts TablesRunEndTextsFor(const RunEnd& end, bool ran, const std::vector<int>& abortedRows);

// Seconds of the poll rules that end a run whose source stopped answering.
inline constexpr double kSilentSourceSeconds = 10.0;
inline constexpr double kOverrunSeconds = 30.0;
// The status poll asks "trig:stat?" at most once in this many milliseconds.
inline constexpr double kStatusPollMs = 50.0;
