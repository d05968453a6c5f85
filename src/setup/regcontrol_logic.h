#pragma once
// The regenerative-control windows ("REGENERATE CONTROL", "DC REGENERATE CONTROL", "AC REGENERATE
// CONTROL"): one design, three windows that differ only in the data of their profile. The six settings,
// the command lists for the ticked phases, the reading of the source's replies and the two checks before
// regenerate mode goes on.
#include "link/reading.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The six settings in the order the windows always send and query them.
enum RegSetting { RegUnderVolt, RegOverVolt, RegDFreq, RegDelayF, RegDelayR, RegCurr, kRegSettings };

struct RegSettingRow {
    const char* box;        // "txtUnderVolt"
    const char* label;      // "UNDER VOLT"
    const char* unit;       // "VAC" (the DC window's voltages use its own unit)
    const char* command;    // "REG:UND:VOLT " (then the value)
    const char* format;     // "##0.0": the value in a command and in its box
    const char* query;      // "REG:UND:VOLT?"
    const char* toolTip;
};
const RegSettingRow& RegRow(int setting);

using RegValues = std::array<float, kRegSettings>;
using RegPhases = std::array<bool, 3>;   // phases A, B, C ticked

// What the relay button of a window does besides its own caption and the flag.
enum class RegRelayAction {
    SendAndSwitch,     // "OUTP:IMM ON"/"OUTP:IMM OFF", then the main window's relay button of the new state
    ReselectAndSwitch, // no command; the main window's button of the present state again, then the new one
    Switch,            // no command; the main window's relay button of the new state
};

// The points in which the three windows differ.
struct RegWindowProfile {
    const char* window;          // "frmRegControl"
    const char* caption;         // "REGENERATE CONTROL"
    const char* voltUnit;        // unit of UNDER VOLT and OVER VOLT
    const char* section;         // settings-store section of the window's two flags
    bool phasesFromMainOnActivate = false;   // the phase rows follow the main window's phase mode on opening
    bool loadRelayDrivesMain = false;        // the relay state read at load also sets the main window's buttons
    bool simLoadShowsDFreq = true;           // in simulation dFREQ shows its value at load (else its layout text)
    bool dcProgramming = false;  // Execute, Query and closing without dFREQ where the DC window leaves it out
    RegRelayAction relayAction = RegRelayAction::SendAndSwitch;
    bool frequencyCheck = true;              // regenerate on checks the frequency
    bool protectionSteps = false;            // regenerate on/off leave the main window at CC (and ALC off)
};
const RegWindowProfile& RegProfile(const QString& window);   // "frmRegControl", "frmDCRegControl", "frmACRegControl"
const RegWindowProfile& RegControlProfile();
const RegWindowProfile& DCRegControlProfile();
const RegWindowProfile& ACRegControlProfile();

// The program-wide values of the six settings, and storing them back.
RegValues CurrentRegValues();
void StoreRegValues(const RegValues& values);

// The set command of one setting with its value ("REG:DEV:FREQ 0.50").
QString RegSetCommand(int setting, float value);
// The set commands of every setting in order, dFREQ left out when `withDFreq` is false.
QStringList RegSetCommands(const RegValues& values, bool withDFreq = true);

// The commands of Execute and of closing a connected window for the ticked phases.
QStringList RegExecuteCommands(const RegWindowProfile& p, const RegValues& values, const RegPhases& ticked);
QStringList RegClosingCommands(const RegWindowProfile& p, const RegValues& values, const RegPhases& ticked);
// The settings Query reads (in order) and the commands before them for query phase `phase` (0..2).
QList<int> RegQuerySettings(const RegWindowProfile& p);
QStringList RegQuerySelection(int phase);

// The text a box shows for a reply: its reading in the box's format and the locale's notation, or the
// reply as it came when it is no reading (empty, no number, or one of SCPI's codes 9.91E37, 9.9E37,
// -9.9E37: never a 38-digit number).
QString RegBoxTextForReply(int setting, const SourceReading& reply);
QString RegBoxText(int setting, float value);
// The note for a read-back that was no reading: "UNDER VOLT keeps 110.5: the source sent 9.91E37, not a
// number." (`kept` the value Close and Execute send for it; a reply lost or empty named with its query).
QString RegNotTakenNote(int setting, const SourceReading& reading, float kept);
// A box's text read as a number; nothing when it is none, or a number no setting is (beyond SCPI's codes
// for a value the source does not have): the value then stays as it was.
std::optional<float> RegBoxValue(const QString& text);
// The value Close and Execute take from a box: nothing while the box still shows `shownReply`, a read-back
// that was no reading (the value stays; "1,5" from the source is no entry of the operator's), else the
// entry as RegBoxValue reads it.
std::optional<float> RegEntryValue(const QString& text, const std::optional<QString>& shownReply);

// The relay state a reply to "OUTP:IMM?" reports: "1" or "ON" closed, "0" or "OFF" open (any case, blanks
// around ignored); nothing for any other reply, an empty one included, and for none.
std::optional<bool> RegRelayFromReply(const StateReply& reply);
// "REG:STAT?": only "1" means on.
bool RegModeFromReply(const StateReply& reply);

// The relay check before regenerate on passes only for the state text "False" or "0" (the main window's
// relay in simulation).
bool RegRelayCheckPasses(const QString& stateText);
// The same for the source's reply to "OUTP?": only an open relay ("0") passes; no reply refuses.
bool RegRelayReplyPasses(const RelayReply& reply);
// The frequency check: `text` (locale notation; empty counts as 0) must be a number above 40 and below 80.
bool RegFrequencyCheckPasses(const QString& text);
// The same for the source's reply to "FREQ?": a reading above 40 and below 80; a reply that is no reading
// (none, empty, a code) refuses.
bool RegFrequencyReplyPasses(const SourceReading& reply);
// What a load's read-back of the regenerate state or the relay names when the source gave no reply: "The
// regenerate state stays as shown: no reply to "REG:STAT?"." Empty when a reply came.
QString RegStateNotReadNote(const char* what, const AnswerOutcome& answer);
extern const char* const kRegRelayMessage;
extern const char* const kRegFrequencyMessage;

// Model names whose source has phase A only.
bool RegSinglePhaseModel(const QString& modelName);

// The window's two flags in its own settings-store section ("True"/"False"), read and written at once.
bool ReadRegFlag(const QString& section, const QString& key, bool fallback);
void WriteRegFlag(const QString& section, const QString& key, bool value);
