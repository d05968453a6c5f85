#pragma once
// The firmware-mode test panels' plain functions: the DO-160 ("frmRTCA") and MIL-STD-704 ("frmMil704")
// profiles as data, the test tables and their durations, which tests are offered when, the time
// estimate, the interruption list and repeat rule, the run's command sequences per system, and the
// setup files (".160", ".704").
#include "link/runerrors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

enum class FirmwareKind { Do160, Mil704 };

// One test tab: its caption, tool tip, check-box array and the test-table entries its boxes hold.
struct FirmwareTab {
    const char* caption;
    const char* tip;
    const char* boxArray;   // "chkNormal", "chkTransient", "chkEmergency", "chkAbnormal"
    const char* section;    // its section of the setup file
    int firstEntry;
    int count;
};

struct FirmwareProfile {
    FirmwareKind kind;
    const char* window;            // "frmRTCA", "frmMil704"
    const char* title;
    const char* commandPrefix;     // "*OPC 1;:DO160"
    const char* abortName;         // "DO160", "MIL704" in the abort failure texts
    int entries;                   // test-table length
    QList<FirmwareTab> tabs;       // the test tabs; "Observations" follows them
    const char* observationsTip;
    const char* observationsText;
    const char* standardFrame;     // "Standard:", "&Revision:"
    QStringList standards;         // option captions
    int designStandard;            // selected at design
    const char* extension;         // ".160"
    const char* openFilter;
    const char* saveFilter;
    const char* saveTitle;
    int helpTopic;
};

const FirmwareProfile& FirmwareProfileFor(FirmwareKind kind);

// Option indexes.
enum Do160Standard : int { StdDo160D = 0, StdEurocae = 1, StdAirbus = 2 };
enum Mil704Revision : int { Rev704D = 0, Rev704E = 1 };
enum FirmwarePhase : int { PhaseOptA = 0, PhaseOptB = 1, PhaseOptC = 2, PhaseOptAll = 3 };

// What the rules of a panel look at.
struct PanelConditions {
    int outputMode = 0;        // gOutputMode: 0 AC, 1 DC
    bool threePhase = false;   // gPhaseMode three-phase
    int voltRange = 0;         // gVoltRange
    int standard = 0;          // optStandard (DO-160 standard or MIL-STD-704 revision)
    int group = 0;             // DO-160 optGroup (0 to 2)
    int dcCategory = 0;        // DO-160 optDCCat (0 A, 1 B, 2 Z)
    int phase = PhaseOptA;     // optPhase, -1 when none is selected
    bool voltageLowHidden = false;   // DO-160: the category rule has hidden Abnormal "Voltage Low"
    QString freqText = QStringLiteral("0.014");   // DO-160 cmbFreq
    QString vmodText = QStringLiteral("1.0");     // DO-160 cmbVMod
    QString intText = QStringLiteral("1");        // DO-160 cmbInt
    bool Ac() const { return outputMode != 1; }
};

// ---- Test tables.

struct FirmwareTest {
    QString suffix;
    int seconds = 0;   // 16-bit in the source's terms; the tables stay far below its limit
    bool operator==(const FirmwareTest&) const = default;
};
using FirmwareTable = QList<FirmwareTest>;

// The table as loaded for the mode and the list texts (no duration adjustments).
FirmwareTable LoadTestTable(const FirmwareProfile& p, const PanelConditions& c);
// DO-160: EUROCAE in AC mode sets the durations by group; otherwise the table is loaded again.
// MIL-STD-704: entries 15, 16 by revision, 3 by phase, 2 (AC) by phase.
void AdjustTestDurations(const FirmwareProfile& p, const PanelConditions& c, FirmwareTable& table);
// Load, then adjust: the table a run uses.
FirmwareTable RunTable(const FirmwareProfile& p, const PanelConditions& c);

// ---- What the panel offers.

struct BoxLook {
    QString caption;
    bool shown = true;
    bool enabled = true;
};
// The look of every test box, by table entry.
QList<BoxLook> BoxLooks(const FirmwareProfile& p, const PanelConditions& c);
// The test tab and the box index of a table entry.
struct BoxPlace {
    int tab = 0;
    int index = 0;
};
BoxPlace PlaceOfEntry(const FirmwareProfile& p, int entry);

// DO-160 frames and lists shown by mode and standard.
struct Do160Frames {
    bool groupFrame = false;
    bool categoryFrame = false;
    bool modulationLists = false;   // cmbFreq, cmbVMod
};
Do160Frames Do160FramesFor(const PanelConditions& c);

// The phase options by phase mode: enabled flags and the selection.
struct PhaseOptions {
    bool frameEnabled = true;
    bool enabled[4] = {true, true, true, true};
    int selected = PhaseOptAll;
};
PhaseOptions PhaseOptionsFor(bool threePhase, bool splitPhase);

// The interruption test numbers: "1" to "18", and "21" to "26" with EUROCAE Group 2 or 3.
QStringList InterruptNumbers(int standard, int group);

// The repeat box's value: the whole-number value of the text (halves to even, 0 without a number);
// 0 or less gives 2, 10 or more gives 9.
int RepeatCount(const QString& text);

// Seconds of the ticked tests (`ticked` by entry); DO-160 counts the interruption test `repeat` times.
int TotalSeconds(const FirmwareProfile& p, const FirmwareTable& table, const QList<bool>& ticked, int repeat);
// "hh:mm:ss" of a count of seconds (hours may exceed 23).
QString FormatHms(qint64 seconds);
// The estimate caption: "Times: hh:mm:ss", "Total:   " and the total, "Ends:   " and the end's time of day.
QString TestTimesCaption(int totalSeconds, const QTime& now);

// ---- The run.

// The phase prefix of single-unit sources; empty on multi-unit systems.
QString PhasePrefix(int phase, bool multiUnit);
// The firmware test command of a table entry.
QString TestCommand(const FirmwareProfile& p, const FirmwareTest& test);
// Whether a test gets the special handling: DO-160 both "Voltage Surge" tests in AC mode on the low
// range; MIL-STD-704 the DC ripple test.
bool IsFlaggedTest(const FirmwareProfile& p, const PanelConditions& c, int entry);

// A set-up command of a run: to offset 0, or to every unit (SendToAllUnits); then a wait.
struct SetupCommand {
    QString command;
    bool allUnits = false;
    double waitSeconds = 0;
    bool operator==(const SetupCommand&) const = default;
};
QList<SetupCommand> RunSetupCommands(const FirmwareProfile& p, const PanelConditions& c, bool multiUnit);

// The units a test command goes to and whose completion is asked: offset 0 on a single unit; the
// selected phase's unit; with "All" offsets 0, 1, 2 (0 and 2 on split-phase systems).
QList<int> TestUnits(int phase, bool multiUnit, bool splitPhase);
// The abort's failure text for an offset (`offset` -1: single unit; `allPhases`: "All" on a multi-unit system).
QString AbortFailureText(const FirmwareProfile& p, bool multiUnit, bool allPhases, int offset);

// The interruption voltage rule: with firmware 0.31 or lower, a setting that is no whole number is
// rounded (halves to even); the value to store and send, or nothing.
std::optional<float> InterruptionVoltage(float firmware, float setting);
// "volt:ac 116.0" (AC) or "volt:dc 28.0" (DC).
QString InterruptionVoltageCommand(int outputMode, float value);

// What the source reported around one test of a run (its queues read before or after the test): when
// ("before the test", "after the test") and its entries, each whole as the source gave it (a further
// unit's led by its phase), whatever it holds.
struct FirmwareSourceNote {
    QString when;
    QStringList entries;
    bool operator==(const FirmwareSourceNote&) const = default;
};
// The note's lines in a report: "source reported before the test:", then each entry on a line of its own.
QStringList FirmwareNoteLines(const FirmwareSourceNote& note);
// A test's status and what the source reported around it: `status` ("Completed"; empty: the notes alone),
// then each note as a sentence of its own, its entries joined by "; " on the one line ("Completed. Source
// reported before the test: -221,...").
QString FirmwareTestStatus(const QString& status, const QList<FirmwareSourceNote>& notes);

// The texts a run ends with.
inline constexpr const char* kResultRunning = "RUNNING";
inline constexpr const char* kResultCompleted = "COMPLETED";
inline constexpr const char* kResultAborted = "USER ABORT";
inline constexpr const char* kResultNotCompleted = "NOT COMPLETED";
inline constexpr const char* kEndNone = "NONE";
inline constexpr const char* kStatusAborted = "Test sequence aborted by user...";
// The status of a run that went to its end with a ticked test that did not complete (the source refused it).
inline constexpr const char* kStatusNotEveryTest = "Test sequence ended: not every selected test completed.";

// How a run's end reads: the record's result, the status line (empty: it stays as the run left it; a lost
// source has named itself there), and whether the run has an end time (else the record says "NONE").
struct FirmwareEndTexts {
    QString result;
    QString status;
    bool endTimeKnown = false;
};
// `unfinished`: a ticked test did not complete (the source refused it). Only a run that went to its end has
// an end time; the operator's abort is "USER ABORT", a lost source its short result ("NONE, Source lost:
// <cause>", with the status that names the way back), a test the source never completed "NOT COMPLETED".
FirmwareEndTexts FirmwareEndTextsFor(const RunEnd& end, bool unfinished);

// ---- Setup files.

// Everything a setup file holds that the panel applies. A parameter or user text that is nullopt
// leaves its control unchanged.
struct FirmwareSetup {
    int standard = 0;
    int group = 0;
    int dcCategory = 0;
    QList<bool> ticked;                    // by entry
    std::optional<QString> freq, vmod, interrupts, repeat;   // DO-160 "Normal State Parameters"
    std::optional<QString> site, testedBy, eut, comment;     // "UserData"
};
// What is saved besides the choice.
struct FirmwareNominal {
    float acVoltage = 0;
    float dcVoltage = 0;
    float frequency = 0;
};
// The saved choice: option indexes, ticks, the present parameter and user texts (all set).
// `keys` holds each entry's key (its box caption at the time of saving or opening).
bool WriteFirmwareSetup(const FirmwareProfile& p, const QString& path, const FirmwareSetup& setup,
                        const QStringList& keys, const FirmwareNominal& nominal, QString* error);
// Reads and checks the whole file before anything is applied. False with `error` set when the file
// cannot be read or holds an option index its group lacks; `setup` is then unchanged. A missing file
// reads as all defaults.
bool ReadFirmwareSetup(const FirmwareProfile& p, const QString& path, const QStringList& keys,
                       FirmwareSetup& setup, QString* error);

// The Open and Save As name rules: ".160" appended when the name holds no point at all; whether the
// name holds the extension in any letter case.
QString WithSetupExtension(const FirmwareProfile& p, const QString& name);
bool HasSetupExtension(const FirmwareProfile& p, const QString& name);
// The refusal of a name without the extension: strings 2046 and 2047 with the extension.
QString WrongExtensionText(const FirmwareProfile& p);
// The plain decimal text of a nominal value: up to seven significant digits, a point.
QString NominalText(float value);

// The activation's read-back of the panel's standard: "do160:stan?" and "do160:gro?" (DO-160) or
// "mil704:vers?" (MIL-STD-704). A reply that came selects by the standard's rule: an empty or unexpected
// standard selects DO160D (704E-1991); a group reply that is not 1, 2 or 3 leaves the group. A query the
// source did not answer (refused under another window's run, or lost) selects nothing, and `notRead` names
// it ("Not read: <cause>; <cause>."); empty when every reply came.
struct ModeReadBack {
    std::optional<int> standard;   // the option to select (Do160Standard or Mil704Revision)
    std::optional<int> group;      // the group option to select (0 to 2)
    QString notRead;
};
ModeReadBack Do160ModeReadBack(const QueryAnswer& standard, const QueryAnswer& group);
ModeReadBack Mil704ModeReadBack(const QueryAnswer& revision);
