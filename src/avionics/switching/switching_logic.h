#pragma once
// The switching-transient window's plain functions: a grid row turned into the four lists of the source's
// list system and the preview curve, the command sequences of a run (phase list modes, trigger, the
// reset at load and the fixed modes at close), the entry checks, the figure/table choices, the table
// files and the user test files (".ABD0100_1_8").
//
// The list builder keeps every intermediate value a single: each result is rounded to a 32-bit float
// before the next step, and the constants of the steps (0.93, 0.001, 0.002, ...) take part as doubles,
// so a slew of 53474.992 stands where exact arithmetic gives 53475.
#include "link/runerrors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// The figures and tables of the appendix, as the window's options number them.
enum TransientFigure : int { FigureA = 0, Table11 = 1, Table12 = 2, Table2 = 3 };

// ---- The list builder.

inline constexpr float kMaxSlew = 9999999.0f;    // a slew written as "max"
inline constexpr int kPreviewLast = 5200;        // last index of the preview curve (ms)
inline constexpr int kPreviewLeadIn = 20;        // values of Unom before the transient starts

// A grid cell as a time: the number rounded to a whole millisecond (halves to even); an empty cell,
// text or anything below 1 ms counts as 1 ms.
int CellTime(double value);
int CellTime(const QString& text);

struct TransientRowInput {
    int t1 = 1, t2 = 1, t3 = 1;   // duration, fall, rise in ms (CellTime)
    float unom = 0;               // nominal voltage
    QString f1Text, f2Text;       // the boxes "Freq F1 < ta:" and "Freq F2 > tb:" as typed
    float delay = 1;              // delay after the transient in s
    int figure = Table11;
};

struct TransientRow {
    // The four list commands: "list:volt ...", "list:volt:slew ...", "list:dwell ...", "list:freq ...".
    QString voltList, slewList, dwellList, freqList;
    int points = 0;
    // One value per ms, index 0..5200: 20 lead-in values of Unom, the transient, Unom to the end. A
    // row longer than the curve keeps its first values (the lists stay whole).
    std::vector<float> preview;
    // The delay was 0 and 0.001 s took its place.
    bool delayReplaced = false;
    float delay = 0;
};

// F1 or F2 as the frequency list takes it: a number with "#0.0", any other text unchanged.
QString FrequencyEntry(const QString& text);
TransientRow BuildRowTransient(const TransientRowInput& input);

// ---- The run's commands.

// The commands that send and prepare one built row: list repeat and trigger output, the voltage, slew
// and dwell lists, then the frequency list with its mode (Table 2) or the fixed frequency mode.
QStringList RowSendCommands(const TransientRow& row, bool table2, bool hvt);

// ---- The run's end.

// The results a Start ends with.
inline constexpr const char* kSwitchingCompleted = "COMPLETED";
inline constexpr const char* kSwitchingAborted = "USER ABORT";
inline constexpr const char* kSwitchingSourceError = "SOURCE ERROR";
inline constexpr const char* kSwitchingNotCompleted = "NOT COMPLETED";

// The status at the end of a run that ended with `result`: "Execution completed..." only when every row
// ran to its end; otherwise how it ended (`cause`: what failed, for a lost reply, an overdue transient or the
// source's errors).
QString SwitchingEndText(const QString& result, const QString& cause);

// How a Start's end reads: the record's result and the status.
struct SwitchingEndTexts {
    QString result;
    QString status;
};
// `everyRowRan`: no row was skipped. Completed only when every row ran to its end; else the first failure,
// refusal or lost source (its cause in the status), or the operator's abort. A lost source's result is its
// short result ("NONE, Source lost: <cause>"), its status the one that names the way back.
SwitchingEndTexts SwitchingEndTextsFor(const RunEnd& end, bool everyRowRan);

// The nominal values of a Start: the frequency (AC, AC+DC) and the voltage of each ticked phase in use.
QStringList NominalCommands(bool dc, bool threePhase, const std::array<bool, 3>& ticked, float voltage, float frequency);
QStringList SetPhaseListModesCommands(const std::array<bool, 3>& ticked, bool threePhase);
QStringList SetupTriggerCommands(const QString& repeatText, bool retrigger);

struct ListResetConditions {
    bool dc = false;
    bool threePhase = false;
    bool splitPhase = false;
    bool hvt = false;
    float frequency = 400;
};
// Entry 1..14 of the reset table ("" for any other index, and for the entries the HVT series lacks).
QString GetListResetCommand(int index, const ListResetConditions& c);
// Everything ResetListSettings sends, in order (empty entries included: they go out as they are).
QStringList ResetListCommands(const ListResetConditions& c);
QStringList SetFixedModesCommands(bool dc, bool optAdv, bool hvt);

// The poll's reply while a list runs.
bool IsBusyReply(const StateReply& reply);
// How long a run of the lists may last before the poll gives it up: the dwells times the repeat count,
// and a minute.
double RunLimitSeconds(const TransientRow& row, const QString& repeatText);

// ---- Entry checks.

// The nominal voltage box: the value when it is a number whose size is within `maxVoltage`.
std::optional<float> CheckNominalVoltage(const QString& text, float maxVoltage);
std::optional<float> CheckNominalFrequency(const QString& text, float minFreq, float maxFreq);
// The delay box: its number, at least 0.001 s.
float CheckDelay(const QString& text);
// The maximum voltage of the present output mode and range.
float PresentMaxVoltage();

// The preview graph's y range for nominal voltage `v`: +-|1.1 v| in DC, 0..1.1 v otherwise.
struct YRange {
    float min = 0, max = 0;
};
YRange GraphYRange(bool dc, float v);
// "Transient Type N = " and the type number (above 0) or the user test file's name.
QString GraphTitle(int titleNumber, const QString& userTestFileName);
// The label of preview point p: every tenth point shows p - 20.
QString GraphPointLabel(int point);
// The points of the preview that show its event whole and large: the lead-in, the event up to the last
// point away from the nominal (the lead-in's value), and as long again as the lead-in after it, on whole
// tens of points (at least 100; the whole preview when the event reaches its end).
int PreviewEventPoints(const std::vector<float>& preview);

// ---- Figures and tables.

struct TableChoice {
    const char* file;          // "ABD010018_TransTable11.ini"
    int rows;                  // grid rows
    QStringList items;         // the type list
    const char* typeLabel;     // "Type No:" or "Time Tt:"
    bool msShown;              // the label "ms" beside the list
    int gridHeightTwips;
};
const TableChoice& TableChoiceFor(int figure);

// The loaded table file: Times(type 1..11, time 1..5) and FreqTexts(type 1..11, 1..2), 0-based here.
struct SwitchingTable {
    std::array<std::array<int, 5>, 11> times{};
    std::array<std::array<QString, 2>, 11> freqTexts{};
};
// Reads a table file into `table`. A missing file or key reads its default (times 1, frequencies
// "400"); a frequency key that is present but empty keeps the text `table` had. A file that cannot be
// read leaves `table` unchanged and says why in `error`.
bool ReadTransientTable(const QString& path, SwitchingTable& table, QString* error = nullptr);
// The grid's three times of each row for type `type` (1-based), as ShowTableType puts them.
QList<std::array<int, 3>> TableTypeRows(const SwitchingTable& table, int type, int rows);

// ---- User test files.

inline constexpr const char* kUserFileExtension = ".ABD0100_1_8";

struct UserTestFile {
    QList<std::array<int, 3>> rows;
    // String settings: nullopt when the read value was empty (the box keeps its text).
    std::optional<QString> vnom, fnom, delay, repeat, freqF1, freqF2;
    int retrigger = 0;
    std::array<int, 3> phases{1, 1, 1};
};
// Reads `rowCount` rows and the settings with their defaults ("DC" as the frequency's default in DC
// mode). A file that cannot be read changes nothing and says why.
bool ReadUserTestFile(const QString& path, int rowCount, bool dc, UserTestFile& file, QString* error = nullptr);

struct UserTestSettings {
    QString vnom, fnom, delay, repeat, freqF1, freqF2;
    bool retrigger = false;
    std::array<bool, 3> phases{};
};
// The grid's cell texts, row by row; every cell must hold a whole number. Checked first: a file is
// written whole (keys of its own kept, atomically) or not at all.
bool WriteUserTestFile(const QString& path, const QList<std::array<QString, 3>>& rows, const UserTestSettings& s,
                       QString* error = nullptr);
// A chosen name as Open takes it: ".ABD0100_1_8" appended when the name has no "." at all.
QString WithUserFileExtension(const QString& name);
bool HasUserFileExtension(const QString& name);
