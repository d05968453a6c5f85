#pragma once
// Command macros: the interpreter of one entry, the runner over the entry list, macro files and the
// printed listing. Everything the interpreter touches outside itself goes through MacroServices, so a
// test drives it without a window; DefaultMacroServices() fills in the program's own exchange, boxes,
// files and clock.
#include "link/runerrors.h"

#include <QString>
#include <QStringList>
#include <functional>

class PrinterReport;
class QDateTime;

// What a run keeps between entries.
struct MacroRunState {
    MacroRunState();
    bool abort = false;       // Abort, Cancel in a prompt, a stop-on-error hit, closing the window
    bool halt = false;        // the halt directive
    QString readRegister;     // the last reply of a read directive
    QString failure;          // the source stopped answering: what the run was told (ends it)
    // The run the entries ask and read through (a run, or a step): a query or an error check the source
    // leaves unanswered loses it its source ("ERROR: <cause>").
    RunOutcome run;
};

struct MacroServices {
    // The entry list (the window's list box) and its selection (-1 = none).
    std::function<int()> count;
    std::function<QString(int)> entry;
    std::function<int()> selected;
    std::function<void(int)> select;
    // Options of the window.
    std::function<bool()> errorCheck;
    std::function<bool()> loop;
    // Where the run reports.
    std::function<void(const QString&)> setResponse;
    std::function<void(const QString&)> setStatus;
    // The source, through the run (RunOutcome): a query's reply (empty on failure), a command, the run's
    // error queue as GetSourceErrors gives it (empty when it holds no error), and the read that empties the
    // queue before a run's first entry when "Error Check" is ticked (true when it got no reply).
    std::function<QString(RunOutcome& run, const QString&)> query;
    std::function<void(RunOutcome& run, const QString&)> send;
    std::function<QString(RunOutcome& run)> sourceErrors;
    std::function<bool(RunOutcome& run)> discardErrors;
    // Operator boxes.
    std::function<int(const QString& prompt, int style, const QString& title)> msgBox;
    std::function<QString(const QString& prompt, const QString& title)> inputBox;
    // Appends `line` to the file at `path` (relative to the current folder); false on failure.
    std::function<bool(const QString& path, const QString& line)> appendLine;
    // Waits that let events run and cannot be cut short.
    std::function<void(float seconds)> waitSeconds;
    std::function<void(float ms)> delayMs;
    std::function<void()> doEvents;
};

// The program's exchange, boxes, file append and clock; the list, options and report targets are left
// for the caller.
MacroServices DefaultMacroServices();

// The status texts of a run.
inline constexpr const char* kMacroInProgress = "Execution in progress...";
inline constexpr const char* kMacroAborted = "Execution aborted by user.";
inline constexpr const char* kMacroCompleted = "Execution completed.";

// The wait in ms after an entry that names a slow common command, 0 when it needs none.
int MacroLineWaitMs(const QString& line);

// The save directive's line: the entry number, the query and the reply in 14-column print zones, CR LF.
QString MacroSaveLine(int index, const QString& query, const QString& reply);

// Executes entry `index`: selects it, then interprets it. A failure inside an entry ends that entry
// silently, except a query or error check without a reply: that ends the run (state.abort and
// state.failure), with a box naming the lost source and the way back ("ERROR: Source lost: <cause>. Check
// the source, ...") and the response emptied (no reply came).
void ExecMacroLine(int index, MacroRunState& state, const MacroServices& services);

// The status of a run that ended before its end: the operator's power cut from the main window (the output
// relay opened), else the lost source's `failure`, else the operator's abort.
QString MacroStoppedStatus(const RunEnd& end, const QString& failure);

// Runs the list from the selected entry, once or in a loop until aborted; a halt ends the run (also in
// loop mode) and leaves the selection on the entry after the halt line. The run writes exactly its lines
// and directives; with "Error Check" ticked it first reads and drops what the queue holds (not the run's).
void RunMacro(MacroRunState& state, const MacroServices& services);

// Step: executes the selected entry (a run of its own, which reads what the steps before it left in the
// queue) and selects the next one when there is one. Ignores the halt flag. The status is left as the line
// left it, unless the source was lost: then it names the loss.
void StepMacro(MacroRunState& state, const MacroServices& services);

// Macro files: one entry per line, CR LF; empty lines are skipped on reading.
QString MacroFileText(const QStringList& entries);
QStringList ParseMacroFile(const QByteArray& data);
// Reads the file; on failure returns false with `error` set and `entries` untouched.
bool ReadMacroFile(const QString& path, QStringList& entries, QString& error);
// Writes the file atomically; on failure returns false with `error` set and the old file untouched.
bool WriteMacroFile(const QString& path, const QStringList& entries, QString& error);
// A name without any "." gets ".txt".
QString MacroFileName(const QString& chosen);

// The lines of the printed listing, each starting at column 6 (five blanks before it).
QStringList MacroListingLines(const QStringList& entries, const QDateTime& now);
// Prints the listing on `report` in Courier New 10 pt and ends the document.
void PrintMacroListing(PrinterReport& report, const QStringList& entries, const QDateTime& now);
