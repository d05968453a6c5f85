#pragma once
// Services of the test and calibration windows: the output indicator, the operator's verdict on the
// equipment under test, the user data file of a test setup, and the command sequences a test needs
// around a run (every unit of a multi-unit system, completion, acquisition, list mode, nominal output).
//
// Every exchange goes through io/exchange.h, so nothing reaches a source in simulation. The waits
// yield to the event queue; none of these procedures looks at a stop flag. A procedure that sends for a
// run takes the run (`run`; nullptr outside a run): its commands go out as the run's (RunOutcome::SendNoCheck),
// so the run reads the queues of the units they reached.
#include "shell/outputindicator.h"
#include "link/reading.h"
#include "link/runerrors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// ---- Window services.

// UpdateOutputIndicator: shell/outputindicator.h (the calibration windows use it too).

// The help topic of the end-of-test question for a report title: the first of "4-11" (650), "4-14"
// (660), "4-17" (665), "4-28" (670), "4-29" (675) that the title holds, letter case ignored; else 0.
int EutStatusHelpTopic(const QString& title);
// Asks "Is the equipment under test still functional?" (Yes/No, question icon, Help button opening the
// topic above, `title` as caption). Returns "PASS" for Yes, "FAIL" for any other answer.
QString AskEUTStatus(const QString& title);

// The user data file that goes with a fluctuation or frequency-variation setup file: five texts as
// typed, no conversion.
struct UserData {
    QString testedBy;    // [UserData] TestedBy
    QString eut;         // [UserData] EUT
    QString comment;     // [UserData] Comment
    QString voltage;     // [Nominal] Voltage
    QString frequency;   // [Nominal] Frequency (written as "frequency"; keys match without regard to case)
};
// Reads the file into `data`: a missing or empty key leaves that field as it was. Values arrive trimmed
// and cut to 254 characters. A file that does not exist changes nothing.
void ReadUserData(const QString& path, UserData& data);
// Writes the five entries, creating the file and its sections, keeping every other line of the file.
// Returns false (and says why in `error`) when the file could not be written; the old file stays.
bool WriteUserData(const QString& path, const UserData& data, QString* error = nullptr);
// The window forms: the texts of the window's `txtTestedBy`, `txtEUT`, `txtComment` and of its
// `txtParm(0)`, `txtParm(1)` boxes (object names "txtParm_0" and "txtParm_1"), found by object name.
// A missing control or a file that cannot be written ends the procedure with a critical error box
// (the remaining entries are skipped).
void LoadUserData(QWidget* window, const QString& path);
void SaveUserData(QWidget* window, const QString& path);

// ---- The setup file behind File > Open, Save and Save As.

// The overwrite question of most test windows' Save As.
inline constexpr const char* kOverwriteQuestion = "File specified already exists. Do you want to \r\noverwrite this file?";

// A window's kind of setup file: the dialog's titles and filters, how a chosen name is completed, which
// names Open reads, and the texts of its messages.
struct SetupFileKind {
    QString extension;   // ".417": the dialog's first proposal is the test folder's "*" and this
    QString openTitle = QStringLiteral("Open IEC Test File...");
    QString saveTitle = QStringLiteral("Save IEC Test File As...");
    QString openFilter, saveFilter;
    std::function<QString(const QString&)> completeOpen, completeSave;   // the chosen name as read, as written
    std::function<bool(const QString&)> ofKind;                           // whether Open reads a (completed) name
    QString wrongKind;                                                    // Open's message for any other name
    QString overwriteQuestion;
    // Open proposes the test folder's "*<extension>" every time (else the name the dialog last held).
    bool openProposesFolder = false;
    // The name Save As proposes from the one the dialog last held (null: that name itself).
    std::function<QString(const QString&)> saveProposal = nullptr;
};

// The kind of a setup file of one extension with the test windows' usual texts: "Open IEC Test File...",
// "Save IEC Test File As..." and kOverwriteQuestion; a chosen name is completed alike for Open and Save As.
SetupFileKind OneExtensionKind(const QString& extension, const QString& openFilter, const QString& saveFilter,
                               std::function<QString(const QString&)> complete, std::function<bool(const QString&)> ofKind,
                               const QString& wrongKind);

// What the window gives the commands: its kind of file (asked at each command), its file name and
// changed flag, its read and write of the file (each shows its own failure and answers whether it
// succeeded), and what follows a read.
struct SetupFileWindow {
    std::function<SetupFileKind()> kind;
    std::function<QString&()> fileName;
    bool* changed = nullptr;
    std::function<bool(const QString&)> read;
    std::function<bool(const QString&)> write;
    // After Open's read, whatever it answered (no results belong to the file yet).
    std::function<void()> afterRead;
    // After a read that succeeded, once the window holds the file's name (before the changed flag clears).
    std::function<void(const QString&)> opened;
};

// The File commands over one setup file, written once for every test window. A cancelled dialog changes
// nothing; an error in a command shows a critical box with its text. A write that fails leaves the changed
// flag set, so that closing the window still offers to save.
class SetupFileCommands {
public:
    SetupFileCommands() = default;
    explicit SetupFileCommands(SetupFileWindow window) : mWindow(std::move(window)) {}

    // File > Open: the chosen name completed; a name not of the kind gets the kind's message and nothing is
    // read; after the read `afterRead`, and when it succeeded the name, `opened` and a clear changed flag.
    void Open();
    // File > Save: the file the window names written (the changed flag clears when that succeeds); with no
    // name, Save As.
    void Save();
    // File > Save As: the chosen name completed, the overwrite question when the file exists (No ends the
    // command), the write. The window takes the name only once the file holds its settings: a report never
    // names a file that was not written. Returns whether the file was written.
    bool SaveAs();

    // The name the dialog last held (empty before the first use).
    QString DialogName() const { return mDialogName; }

private:
    std::optional<QString> AskName(bool save, const SetupFileKind& kind);

    SetupFileWindow mWindow;
    QString mDialogName;
};

// Whether `name` may be written: it does not exist, or the operator answers Yes to `question` (No is the
// default button).
bool MayOverwriteFile(const QString& name, const QString& question);

// ---- Source-programming services.

// The address offsets a broadcast reaches: 0 on an ordinary source; 0, 1, 2 on a multi-unit system,
// or 0 and 2 when it is split-phase.
QList<int> UnitOffsets();
// Sends `command` unchanged to every unit of UnitOffsets() in ascending order, each followed by a 0.05 s
// wait (also on an ordinary source).
void SendToAllUnits(const QString& command, RunOutcome* run = nullptr);

// True when the source answers "*opc?" with "1" (at once in simulation), asked as `run`'s query: a reply
// the source left out loses the run its source (RunOutcome::Ask).
bool bOpcDone(RunOutcome& run);
// As bOpcDone over every unit of UnitOffsets(): true only when each unit replied "1".
bool bOpcDoneAllUnits(RunOutcome& run);

// The commands of ArmAcquisitionAll and SetSyncPhaseAll.
QStringList ArmAcquisitionCommands();
QString SyncPhaseCommand(float degrees);
// Arms the measurement acquisition of every unit ("init:cont 0;:init:acq", then ":init;*opc 1").
void ArmAcquisitionAll(RunOutcome* run = nullptr);
// Sets the synchronisation phase of list transients on every unit ("trig:sync:phase 270.0;:trig:sync:sour phas").
void SetSyncPhaseAll(float degrees, RunOutcome* run = nullptr);

// List-mode selector of bSetupListMode.
enum ListModeSelect : int { ListModeVoltage = 0, ListModeFrequency = 1, ListModeFixed = 2 };
// The voltage and frequency commands of a list-mode change (`hvtSeries`: the "HVT" series' shorter
// frequency command).
struct ListModeCommands {
    QString voltage;
    QString frequency;
};
ListModeCommands BuildListModeCommands(int mode, bool hvtSeries);
// Sends the commands of a list-mode change, without the error check (nothing in simulation).
void SendListModeCommands(int mode, RunOutcome* run = nullptr);
// Switches the source between voltage list (0), frequency list (1) and fixed mode (2) and reads the queues
// of the units `run` commanded (outside a run, of the units the change went to): clear when they are
// empty afterwards (at once in simulation), else the source's refusal or the check it left unanswered.
// The caller takes the read.
RunErrors bSetupListMode(int mode, RunOutcome* run);

// The largest voltage of the present range (gVoltRange): the optional range's limit gRangeOpt,
// gVacHighMax or gVacLowMax.
float NominalRangeMaximum();
// Whether one measured reading lies within 2.0 V of the nominal voltage.
bool NominalReadingWithin(float reading, float nominal);
// The measurement queries of the nominal check, with their address offsets.
struct NominalQuery {
    int offset = 0;
    QString query;
};
QList<NominalQuery> NominalMeasureQueries();
// The texts of the nominal-voltage check.
extern const char* const kNominalExceedsRange;
extern const char* const kNominalNotProgrammed;
extern const char* const kNominalOutsideRange;
extern const char* const kNominalNoReply;
// The message of a nominal programming whose error check got no reply: the check's text, and what to do.
QString NominalCheckLostText(const QString& errors);
// The message of a nominal check whose reply came without a number (`reading`, the first such): the
// source gave no reading.
QString NominalNoReadingText(const SourceReading& reading);
// Judges the readings of the nominal check's measurement queries. An empty reply, or none (the source did
// not answer), fails with kNominalNoReply in `message`. A reading outside 2.0 V of `nominal` fails with
// `outsideText`, whatever else came; otherwise a reply without a number fails with
// NominalNoReadingText, and `unread` (when given) says so. The result is true when every reading came
// and lies within 2.0 V.
bool NominalReadingsPass(const QList<SourceReading>& readings, float nominal, const QString& outsideText,
                         QString& message, bool* unread = nullptr);
// Programs the nominal AC output and checks every phase by measurement. `message` receives "No Error"
// (simulation) or one of the texts above; the result is true when the output was programmed and every
// reading lies within 2.0 V of `voltage`. A voltage above the range's maximum sends nothing. The
// programming is `run`'s, and its check reads the queues of the units `run` commanded (outside a run, of
// the units the programming went to); the caller decides on what it found. `lost` (when given) says
// whether the failure was a reply the source left out (the error check or a reading), `unread` whether it
// was a reading that came without a number (and none measured outside the range).
bool Program_Nominal_Voltage(float voltage, float frequency, QString& message, RunOutcome* run, bool* lost = nullptr,
                             bool* unread = nullptr);
