#pragma once
// Voltage and frequency modulation without its window: the two settings records, the entry normalisers
// and checks, the list and fixed-mode commands, the status a run ends with, and the ".mod" settings file.
//
// A modulation programs the source's list system with two points, average + depth and average - depth,
// each held for half a period of the repetition rate, and repeats the pair for the run time. The run
// itself (which sends these commands) is modulation_run.h.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

enum ModulationMode : int { ModVoltage = 0, ModFrequency = 1 };

// One kind of modulation (index 0 voltage, 1 frequency).
struct ModulationSettings {
    float Average = 0;          // V rms (AC, AC+DC), V (DC) or Hz
    float Depth = 0;            // distance of each list point from the average (V or Hz)
    float RepetitionRate = 10;  // Hz: one period is the two points once
    int16_t RunTime = 1;        // whole seconds, 1 to 32000 once checked
    int16_t PhaseSelection = 1; // voltage only: bits A 1, B 2, C 4
    bool operator==(const ModulationSettings&) const = default;
};
using ModulationRecords = std::array<ModulationSettings, 2>;

inline constexpr int kMaxRunTime = 32000;

// The program state the defaults, checks and commands depend on.
struct ModulationContext {
    int outputMode = 0;       // gOutputMode
    int voltRange = 0;        // gVoltRange
    float vacLow = 0, vacHigh = 0, vacOpt = 0;   // gVacLowMax, gVacHighMax, gVacOptMax
    float vdcLow = 0, vdcHigh = 0;               // gVdcLowMax, gVdcHighMax
    float freqMin = 0, freqMax = 0;              // gFreqMin, gFreqMax
    float freq = 60;          // gFreq
    float voltA = 0;          // gPhase(0).Voltage
    float dcA = 0;            // gPhase(0).DcOffset
    QString series;           // gSeries
    bool advanced = false;    // gOption(OptAdv)
    bool dc() const;
    bool hvt() const { return series == QLatin1String("HVT"); }
};
ModulationContext ModulationContextFromProgramState();

// The defaults of one record: the present frequency, or phase A's voltage (its DC voltage in DC mode);
// depth 5 % of it, rate 10 Hz, one second, phase A.
ModulationSettings ModulationDefaults(int mode, const ModulationContext& ctx);

// The texts a record shows in its boxes (numbers with the locale's decimal character).
struct ModulationTexts {
    QString average, depth, rate, runTime;
};
ModulationTexts ModulationEntryTexts(const ModulationSettings& s);
// The boxes' texts into a record: the average keeps its sign, depth and rate lose it, the run time is
// rounded down, loses its sign and is held to 1..32000 (a run needs at least one second). The phase
// selection is left to the caller.
void ReadModulationEntries(ModulationSettings& s, const ModulationTexts& texts);

// The entry normalisers: each returns the box's new text.
// Depth: the absolute value rounded to one decimal (halves to even), "#0.0".
QString NormalizeDepthEntry(const QString& text);
// Rate: below 0.01 Hz 0.01; above 250 Hz 500; above 200 Hz a multiple of 25; above 100 Hz a multiple of
// 10 ("#0.00"). From 0.01 to 100 the text stays as typed.
QString NormalizeRepRateEntry(const QString& text);
// Run time: the absolute value, at most 32000, rounded to a whole number (halves to even), 0 gives 1.
QString NormalizeRunTimeEntry(const QString& text);
// The same on a stored value (a settings file's "Run_Time").
int NormalizeRunTime(double seconds);

// The entry checks: true when the record may run, else false with the reason (two lines, CR LF) in
// `reason`.
bool CheckVoltageEntries(const ModulationSettings& s, const ModulationContext& ctx, QString& reason);
bool CheckFrequencyEntries(const ModulationSettings& s, const ModulationContext& ctx, QString& reason);

// The parts of the list commands.
double ModulationDwell(const ModulationSettings& s);
double ModulationSlew(const ModulationSettings& s);
int ModulationCount(const ModulationSettings& s);
// "list:volt <hi>,<lo>;:list:volt:slew <slew>;:list:dwell <dwell>;:list:coun <count>".
QString BuildVoltageList(const ModulationSettings& s);
// "list:freq <hi>,<lo>;:list:freq:slew <slew>;:list:dwell <dwell>;:list:coun <count>".
QString BuildFrequencyList(const ModulationSettings& s);

// The command that puts the output at the lower point before the list starts (voltage: to be prefixed
// by phase with PhasePositioningCommand), and the one that returns it to the average afterwards.
QString PositioningCommand(int mode, const ModulationSettings& s, const ModulationContext& ctx);
QString RestoringCommand(int mode, const ModulationSettings& s, const ModulationContext& ctx);
// The positioning command `p` for the phases of `selection` (1..7); empty for any other selection.
QString PhasePositioningCommand(int selection, const QString& p);
// The list set-up of a run, in sending order (fixed mode of the other quantity, list modes per phase,
// the list command).
QStringList ModulationListCommands(int mode, const ModulationSettings& s);
// The fixed-mode command that ends every run.
QString ModulationFixedModeCommand(int mode);
// The status a run ends with (`sent`: the run sent its first command): "Modulation run time completed",
// "Modulation aborted by operator", or what ended it followed by " - Run aborted": the source's entries
// after the set-up (a check left unanswered as it was read), the lost source before the first command.
struct RunEnd;
QString ModulationEndStatus(const RunEnd& end, bool sent);
// Voltage, frequency and waveform back to fixed mode (the window's closing).
QStringList ResetFixedModeCommands(const ModulationContext& ctx);

// ".mod" settings files (INI): sections "Voltage_Modulation" and "Frequency_Modulation".
// The writer updates the keys of an existing file in place (other content untouched) and replaces the
// file atomically. The reader reads into spare records and changes `records` only when every key could
// be read (an integer key beyond the 16-bit range is refused); a missing key takes its default.
bool SaveModulationFile(const QString& path, const ModulationRecords& records, QString* error = nullptr);
bool ReadModulationFile(const QString& path, ModulationRecords& records, QString* error = nullptr);
// A chosen file name without any "." gets ".mod".
QString WithModExtension(const QString& path);
// Whether the file name holds ".mod" (any case).
bool IsModFileName(const QString& path);
