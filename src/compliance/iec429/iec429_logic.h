#pragma once
// The IEC 61000-4-29 DC dips and variations test without a window: the two step tables, the ".429"
// settings file, each row's DC voltage list, the sequence durations, the EUT range check, the source's
// nominal programming and its 2 % check, and the list reset.
#include "io/sourcereading.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

inline constexpr int kStepRows = 100;
inline constexpr int kDipColumns = 4;
inline constexpr int kVarColumns = 6;
inline constexpr const char* kIec429Extension = ".429";
inline constexpr const char* kIec429OpenFilter = "EN 61000-4-29 (*.429)|*.429|All Files (*.*)|*.*";
inline constexpr const char* kIec429SaveFilter = "EN 61000-4-29 DC Dips Tests (*.429)|*.429|All Files (*.*)|*.*";
inline constexpr const char* kIec429Title = "EN 61000-4-29";

// A step table as texts with a point as the decimal separator: row r (1..100) at index r - 1, each an
// empty list or the texts of its columns. A row is a step when its first text (the level) is not empty.
using StepTable = std::array<QStringList, kStepRows>;
bool IsStepRow(const QStringList& row);

// The captions the file names the check boxes by.
inline constexpr const char* kTestSelectCaptions[2] = {"DC Voltage Dips and Short Interruptions", "DC Voltage Variations"};
inline constexpr const char* kDCVoltCaptions[2] = {"Max. EUT Vdc =", "Min. EUT Vdc ="};

// What a ".429" file holds.
struct Iec429Settings {
    StepTable dips;
    StepTable vars;
    std::array<float, 2> eutVdc{5, 5};   // maximum, minimum EUT voltage
    QString preTest = QStringLiteral("10");
    std::array<bool, 2> testSelect{true, false};   // dips, variations
    std::array<bool, 2> dcVolt{true, true};        // maximum, minimum
    QString testedBy, site, eut, comment;
};

// The file's bytes: the lines in order, CR LF after each, cells and voltages with a point, an empty
// user text as one blank.
QByteArray Iec429FileBytes(const Iec429Settings& settings);
// Reads a file's bytes. The cells and numbers are read with a point or a comma. Nothing is taken
// unless the whole file reads: false (and why, in `error`) for a file cut short.
bool ParseIec429File(const QByteArray& bytes, Iec429Settings& settings, QString* error = nullptr);
// Writes atomically (a failure leaves any old file).
bool WriteIec429File(const QString& path, const Iec429Settings& settings, QString* error = nullptr);
// Reads a regular file of at most 1 MiB whole (a FIFO or a larger file is refused, never read in part);
// `error` of a refused file, or of one cut short, names the file.
bool ReadIec429File(const QString& path, Iec429Settings& settings, QString* error = nullptr);
QString CompleteIec429Name(const QString& name);
bool HasIec429Extension(const QString& name);
QString Iec429WrongTypeMessage();

// ---- One row's list.

struct DipStep {
    float level = 0;    // % of Unom
    float time = 0;     // s
    int32_t repeat = 1;
    int32_t delay = 1;  // s
};
struct VarStep {
    float level = 0;    // % of Unom
    float fall = 0, hold = 0, rise = 0;   // s
    int32_t repeat = 1;
    int32_t delay = 1;  // s
};
// A table row's numbers (cells read with a point or a comma; empty reads 0).
DipStep DipStepOf(const QStringList& row);
VarStep VarStepOf(const QStringList& row);

// The commands of one row ("list:volt", "list:volt:slew", "list:dwell", "list:count") and its wait in
// whole seconds (32 bits).
struct RowList {
    QStringList commands;
    int32_t waitSeconds = 0;
};
RowList DipRowList(float unom, const DipStep& step);
RowList VarRowList(float unom, const VarStep& step);
// The seconds of the sequence of a table (rows up to the first empty level) and one more, for the
// progress bar; at most 2147483647.
int32_t SequenceDuration(const StepTable& table, bool variations);
// The rows run: from row 1 up to the row before the first empty level.
int StepRowCount(const StepTable& table);
// The first cell of the rows a sequence runs (columns 1..`titles`.size()) that DipStepOf / VarStepOf would
// read as 0 or as the number it begins with although it is no number (an empty cell reads 0), or as 0 or a
// 32-bit whole number although it is a number beyond kGridNumberMax: the refusal naming the sequence, the
// step and the column title; "" when every one is sound.
QString StepTableProblem(const StepTable& table, const QString& sequence, const QStringList& titles);

// Whether testing covers the EUT's range: both voltages ticked, or (max - min) / min at most 0.2; a
// minimum of 0 lies outside the band.
bool CheckEutRange(bool maxTicked, bool minTicked, float maxVolts, float minVolts);
QString EutRangeQuestion();

// ---- The source at its nominal voltage.

struct UnitCommand {
    int offset = 0;
    QString command;
};
// The programming of InitSourceNominal before its waits: `channel` 0..2 or 3 (ALL); `hvt` the HVT series.
QList<UnitCommand> NominalModeCommands(bool multiUnit, float unom, int channel, bool hvt);
QList<UnitCommand> NominalOutputCommands(bool multiUnit);
QString NominalRangeMessage();
// The 2 % check: |m| strictly inside 0.98 and 1.02 x |Unom| (0 V never passes).
bool NominalWithin2Percent(float unom, float measured);
QString NominalMismatchMessage(float unom, float measured);
// The question when the reading came without a number (`reply`): the output voltage could not be
// measured; go on without the check?
QString NominalUnreadMessage(float unom, const SourceReading& reply);
// What the report says of an EUT voltage whose run went on without the 2 % check: not measured (no
// `read`), or the reading beyond the limit as a failure.
QString RegulationSkippedNote(float unom, bool read, float measured);
// The neutral list state.
QStringList ResetSourceListsCommands(int phaseMode, bool hvt, bool optAdv);

