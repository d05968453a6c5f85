#pragma once
// The raw list controller without its window: the fourteen lists of the source's list system as a
// table (ListData), the list command table, the commands that download, reset and set up the lists,
// the checks before a download, the parsing of read-back replies, and the ".TRL" list file.
//
// How the window uses these records:
// - `ListData` lives as long as the window; ReadGridToLists / FillGridFromLists move it to and from the
//   grid (grdTransList, 14 columns = lists 1..14).
// - `RawListSettings` is what the window's controls say (selections, trigger and step options, count,
//   start phase, comment); the window fills it before a download or a save and applies it after a load.
// - `RawListContext` is the program state the commands depend on; RawListContextFromProgramState()
//   fills it.
// Every command is returned as text (a list of commands in sending order); the window sends them.
#include "core/types.h"
#include "io/queryanswer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

class Grid;

constexpr int kRawLists = 14;        // lists 1..14
constexpr int kRawListPoints = 100;  // points 1..100 of each list

// The lists by index.
enum RawList : int {
    ListDwell = 1, ListFreq = 2, ListFreqSlew = 3,
    ListVoltA = 4, ListSlewA = 5, ListFuncA = 6,
    ListVoltB = 7, ListSlewB = 8, ListFuncB = 9,
    ListVoltC = 10, ListSlewC = 11, ListFuncC = 12,
    ListRepeat = 13, ListTrigger = 14,
};
bool IsFunctionList(int list);
// The grid's column title of a list ("Dwell", "Freq.", "FSlew", "Volt(A)", "Slew", "Function", ...).
QString RawListTitle(int list);

// One cell of the table: never filled, a text (a grid cell's text, a function name), an integer (a count,
// the zeros of a cleared table) or a number read back from the source.
struct ListCell {
    enum Kind { Empty, Text, Integer, Number };
    Kind kind = Empty;
    QString text;
    long long integer = 0;
    double number = 0;
    static ListCell FromText(const QString& t) { ListCell c; c.kind = Text; c.text = t; return c; }
    static ListCell FromInteger(long long i) { ListCell c; c.kind = Integer; c.integer = i; return c; }
    static ListCell FromNumber(double d) { ListCell c; c.kind = Number; c.number = d; return c; }
    // The cell as the grid shows it (numbers with the locale's decimal character).
    QString displayText() const;
    // The cell's numeric value (a text read in the locale's notation; 0 when empty or no number).
    double value() const;
    bool operator==(const ListCell& o) const;
};

// Lists 1..14 (index 0 unused), row 0 the list's point count, rows 1..100 its points.
struct ListData {
    std::array<std::array<ListCell, kRawListPoints + 1>, kRawLists + 1> cells{};
    ListCell& at(int list, int row) { return cells[size_t(list)][size_t(row)]; }
    const ListCell& at(int list, int row) const { return cells[size_t(list)][size_t(row)]; }
    // The list's point count (row 0 read as a whole number; empty gives 0).
    int count(int list) const;
};
// Every cell, counts and points alike, the integer 0.
void ClearListData(ListData& data);

struct RawListContext {
    int outputMode = ModeAc;          // gOutputMode
    bool threePhase = false;          // gPhaseMode
    bool splitPhase = false;          // IsSplitPhase: phases A and C only
    bool advanced = false;            // gOption(OptAdv): function lists
    QString series;                   // gSeries: "HVT" has no trigger list command and no function mode
    bool newSyntax = true;            // UsesNewSyntax: "sin" rather than "sine"
    float freq = 60;                  // gFreq: the default frequency point
    int acqOffset = 0;                // gAcqOffset
    std::array<float, 3> steadyVolt{}; // gPhase(p).Voltage: the AC steady state a stop returns to
    std::array<float, 3> steadyDc{};   // gPhase(p).DcOffset: the DC steady state
    bool functionLists() const { return advanced && outputMode != ModeDc; }
    bool hvt() const { return series == QLatin1String("HVT"); }
};
RawListContext RawListContextFromProgramState();

struct RawListSettings {
    QString comment;                                // txtComment
    QString repeat = QStringLiteral("1");           // txtRepeat (the list count) as it stands
    std::array<bool, 4> select{false, true, true, true}; // chkSelect: "Freq Select", "Volt A/B/C Select"
    bool trigAssigned = false;                      // chkTrigPulse(1) "only on assigned data point(s)"
    int trigSource = 0;                             // optTrigSource: 0 immediate, 1 external, 2 GPIB GET
    bool stepAuto = true;                           // optAuto
    bool stepOnce = false;                          // optOnce
    bool retrigger = false;                         // chkRetrigger
    bool phaseRandom = true;                        // optPhaseAngle(0) "Start Randomly"
    bool phaseAt = false;                           // optPhaseAngle(1) "Start at:"
    QString phaseAngle = QStringLiteral("0");       // txtPhaseAngle as it stands
};

// The list command of each list ("" for the trigger list on "HVT" and outside 1..14).
QString ListCommandText(int list, const RawListContext& ctx);
// The command that downloads one list: its command, a blank and its points joined by ",".
QString BuildListCommand(const ListData& data, int list, const RawListContext& ctx);
// The command that sets one list to its one default point ("" outside 1..14).
QString DefaultListCommand(int list, const RawListContext& ctx);
// One default point in every list that applies, in sending order.
QStringList ResetListMemoryCommands(const RawListSettings& settings, const RawListContext& ctx);
// Step, count, trigger, re-arm, acquisition link and phase synchronisation, in sending order.
QStringList SetListTriggerCommands(const ListData& data, const RawListSettings& settings, const RawListContext& ctx);
// The check before a download: "" when the lists may go, else the warning's two lines joined by CR LF
// (the points' check below among them).
QString CheckDownload(const ListData& data, const RawListSettings& settings, const RawListContext& ctx);
// The points that go into commands as they are read: a function point that is no waveform name, a point of
// another list that is no number (a slew point may be "MAX", sent as "max"), naming its list and point, and
// a start phase that is no number where it is sent. "" when all are sound.
QString CheckListPoints(const ListData& data, const RawListSettings& settings, const RawListContext& ctx);
// The lists and list modes of a download, in sending order (after CheckDownload passed). `clearSync` is
// set when the waveform window's "Trans. Sync." box is to be cleared (trigger pulses on all points).
QStringList DownloadCommands(const ListData& data, const RawListSettings& settings, const RawListContext& ctx,
                             bool* clearSync = nullptr);
// The commands that return the trigger output to its normal mode (every stop, and every Run that ends
// before its list starts).
QStringList TriggerOutputRestoreCommands();
// The steady state programmed again after a stop ("Return to Steady State on stop").
QStringList ReturnToSteadyStateCommands(const RawListContext& ctx);
// The list modes back to fixed and the coupling back to all phases, as the window closes.
QStringList RestoreFixedModeCommands(const RawListContext& ctx);
// The lists read back, in querying order.
QList<int> ReadBackLists(const RawListContext& ctx);
// Splits a reply to a list query into the list's points (the waveforms' names as they came in the function
// lists, readings in the others); at most 100 kept. Returns the number stored; the count (row 0) is left to
// the caller. A number list with a point that is no reading stores nothing (0: the list was not read), nor
// does a reply that did not come.
int ParseListReply(ListData& data, int list, const QueryAnswer& reply);
// The text of the repeat box for the reading of "list:coun?": its value as a plain number, "1" when not
// taken.
QString RepeatCountText(const SourceReading& reply);

// The grid (14 columns) into the table: each column's unbroken run of filled cells from row 1; a function
// cell "0.00" is stored as the default function name.
void ReadGridToLists(const Grid& grid, ListData& data, const RawListContext& ctx);
// The table's points (up to each count) into the grid; cells below a count keep their contents.
void FillGridFromLists(Grid& grid, const ListData& data);

// ".TRL" files: 107 lines (comment; count, selections and start-phase options; start phase; trigger
// source; auto; once; row 0 and rows 1..100 of the table). The writer is atomic. The reader refuses an
// unquoted field that is no number (naming its line, list and point) and a count that is not a whole number
// from 0 to 100. On failure `error` holds the reason, `data` is cleared (every cell the integer 0, as New
// leaves it) and `settings` holds what was read before the failure.
QByteArray TrlFileData(const RawListSettings& settings, const ListData& data);
bool SaveTrlFile(const QString& path, const RawListSettings& settings, const ListData& data, QString* error = nullptr);
bool ParseTrlFile(const QByteArray& bytes, RawListSettings& settings, ListData& data, QString* error = nullptr);
bool LoadTrlFile(const QString& path, RawListSettings& settings, ListData& data, QString* error = nullptr);
// A chosen name without a point gets ".trl" (Open and Save As alike).
QString WithTrlExtension(const QString& name);

// ---- The end of a run of the lists (RawListRunner, rawlist_exchange.h).

struct RunEnd;
// The texts of a run's end: the status (none when empty) and the box (none when empty). `started`: the
// lists were started, so the end is said as one of a running list. A run is complete (also when stopped)
// once its stop sequence found the source answering with no error. A refusal before the lists started is a
// programming error, with the source's text in the box only; one of the running lists' stop sequence is
// the source's error, named in the status too. A source the run lost (a poll or an error check left
// unanswered, before or after the start) is no error of the lists: status and box say it was lost and how
// to get it back ("Transient execution error: Source lost: <cause>. Check the source, ..."). A failure of
// the run's own is its box alone before the start, and the status too once the lists run.
struct RawListEndTexts {
    QString status;
    QString box;
};
RawListEndTexts RawListEndTextsFor(const RunEnd& end, bool started);
