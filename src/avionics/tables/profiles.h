#pragma once
// One profile per standard of the test-table engine: the data that differs between the test-table
// windows (file names, revisions, power groups, captions, limits of the table files), and a few hooks
// for what is real code in one standard only. A hook left null means the standard has no difference.
// Every profile is listed in profiles.cpp; AllTableProfiles() is what the engine's tests run over.
#include "avionics/tables/state.h"

#include <QString>
#include <QStringList>
#include <span>

struct MeasProfile;
struct StepFileFormat;

// The output mode a power group needs.
enum class GroupMode { Ac, Dc };

struct TableReportProfile;

// The waits and command forms of the block-wise waveform transfer (old syntax); the defaults are the
// transfer's own (gArbDownloadDelay after the definition and after the data).
struct ArbBlockWaits {
    int serialBeforeDefinitionMs = 0;   // RS-232: before the definition
    int afterDefinitionMs = -1;         // negative: gArbDownloadDelay
    int serialExtraDefinitionMs = 0;    // RS-232: more after the definition
    int afterDataMs = -1;               // negative: gArbDownloadDelay
    int serialAfterDataMs = -1;         // RS-232: in place of afterDataMs; negative: the same
    const char* definitionForm = nullptr;   // "%1" the name; null: the transfer's own
    const char* dataForm = nullptr;
};

struct PowerGroup {
    const char* code;      // file code, "SAC"
    const char* caption;   // caption of the group's option button
    GroupMode mode;
    int frequencyItem;     // the test-frequency list item the group selects
    bool frequencyFree;    // whether the operator may choose another test frequency
};

// The power group a window starts with, by output and phase mode.
struct StartGroups {
    int dc;
    int threePhase;
    int singlePhase;
};

// The texts of the window where the standards' windows differ: a preset and the captions of the
// measurement page. The defaults are the engine's, shown where a standard names none of its own.
struct TableWindowTexts {
    const char* temperature = "";                        // the "Temp:" box at opening (UTF-8)
    const char* measuredFrequency = "Frequency:";        // beside the measured frequency
    const char* peakCurrent = "Peak Current (A):";
    const char* currentDistortion = "Current THD (%):";
    const char* voltageDistortion = "Voltage THD (%):";
    const char* distortionLimit = "I THD Limit (%):";    // beside the current-distortion limit
    const char* distortionResult = "I THD Result:";      // beside its verdict
    const char* unbalance = "Unbalance:";                // beside the unbalance of the phase powers
};

struct TableProfile {
    const char* key;                  // short name of the standard, "MS704"
    const char* windowName;           // the window's class name, for messages
    // Revisions: the fixed items are revisionPrefix followed by each letter of revisionLetters.
    const char* revisionPrefix;       // "MS704_Rev"
    const char* revisionLetters;      // "ABCDEF"
    int highestRevision;              // revision index of a user library and of a saved index past the list
    const char* userLibraryList;      // the list file in the program folder
    const char* testTablePrefix;      // test-table file: prefix + group code + ".ini"
    const char* revisionCaption;      // caption beside the revision list
    const char* groupFrameCaption;    // caption of the power-group frame
    std::span<const PowerGroup> groups;
    StartGroups startGroups;
    int* savedRevision;               // the program-wide saved revision index
    int testTableMaxCols;             // data columns of a test table
    int stepFileMaxCols;              // data columns of a step file
    int eutCategoryRevision;          // revision index that shows the EUT category frame; -1 none
    const TableReportProfile* report = nullptr;   // the document report (tables_report.h)
    TableWindowTexts texts{};

    // Whether group `index` is offered for revision `revision` in the given phase mode.
    bool (*groupAvailable)(int index, int revision, bool threePhase);
    // The label of the loaded table: revision index and group index.
    QString (*groupLabel)(const TableProfile& profile, int revision, int group);

    // ---- Set-up, activation and run fields.
    const char* caption = "";                 // the window's caption
    int helpTopic = 0;
    const char* setupFailureText = "";        // first line of the set-up failure box
    bool* openFlag = nullptr;                 // the program-wide open flag the window clears at close
    const char* settingsKey = "";             // "UserPreferences" key of savedRevision
    int settingsDefault = 0;
    // The test-frequency entries ("DC", "360_Hz", ...) and the entry set-up selects; with
    // startFrequencyFromFreq set-up selects the entry of gFreq instead.
    QStringList (*frequencyEntries)() = nullptr;
    int startFrequencyItem = 2;
    bool startFrequencyFromFreq = false;
    // Revisions whose tables offer only the first AC and the first DC group (D and E); -1 none.
    int restrictedRevisionFirst = -1, restrictedRevisionLast = -1;
    // The activation's replacement of a group that does not fit the output mode, and the name its warning
    // gives the group (ReplacementWarning).
    int dcReplacementGroup = 0, acReplacementGroup = 0;
    const char* dcReplacementName = "";
    const char* acReplacementName = "";
    bool availabilityAtActivation = true;     // the group options follow revision and phase mode
    const char* unbalanceCaptionAc = "Total VA        ";
    const char* unbalanceCaptionDc = "Total W         ";
    // The limit set loaded at activation: DC output, single-phase and three-phase.
    int limitSetDc = 0, limitSetSingle = 1, limitSetThree = 3;
    bool hasInputControl = false;             // the "Input:" control
    // Commands at set-up and at closing beyond the common ones (null: none).
    QStringList (*setupCommands)() = nullptr;
    QStringList (*closingCommands)() = nullptr;
    // The waveform list: file name for a revision (prefix + letter + "_WaveformList.txt" when null).
    const char* waveformListPrefix = "";
    QString (*waveformListName)(int revision) = nullptr;
    bool resendVoltagesAfterDownload = true;  // the output voltages sent again after a download
    const char* resetListFreqMask = "##0.00";
    // A note in the step description at Start ("" none).
    const char* noteAtStart = "";

    // Optional hooks (null: no difference).
    // Caption and code of a group when they change with the revision.
    const char* (*groupCodeForRevision)(int index, int revision) = nullptr;
    const char* (*groupCaptionForRevision)(int index, int revision) = nullptr;
    // Whether a group's option is hidden for a revision.
    bool (*groupHidden)(int index, int revision) = nullptr;
    // The file masks of the step-file dialogs for a revision ("*.ini" when null).
    QString (*stepFileMask)(int revision) = nullptr;
    // A test-table row that opens another window instead of loading a step file: the name of the
    // window to open, or the empty text for an ordinary row.
    QString (*rowOpensWindow)(const QStringList& rowCells) = nullptr;

    // ---- Measurement fields: the test frequencies, limits, harmonic tables, capture and data file of
    // the measurement of the equipment under test (tables_measprofile.h).
    const MeasProfile* measurement = nullptr;

    // ---- Boeing 787 (and A350).
    // The test-frequency list enabled at set-up unless the output is DC (false: disabled until a group).
    bool frequencyListEnabledAtSetup = false;
    // File Open: ".ini" appended only to a name without a point; a name without ".ini" refused.
    bool openRefusesOtherTypes = false;
    // The waits of the waveform block transfer at set-up.
    ArbBlockWaits arbWaits{};

    // ---- RTCA DO-160 (null or default: the engine's rule).
    // The test-frequency entry set-up selects for the present frequency, by output mode and the number of
    // entries in the list (null: startFrequencyItem/FromFreq).
    int (*startFrequencyEntry)(float freq, bool dcOutput, int entryCount) = nullptr;
    // The group set-up starts with, by output and phase mode, frequency and voltage range (null: startGroups).
    int (*startGroup)(bool dcOutput, bool threePhase, float freq, int voltRange) = nullptr;
    // With a user-library list file set-up first selects the list's first item, then the saved one.
    bool selectFirstRevisionWithLibraries = false;
    // A revision choice loads the group's table and row 1's steps only for a new folder, and sets
    // neither the group label, the groups' availability nor the EUT category frame.
    bool revisionLoadsOnlyNewFolder = false;
    // Set-up downloads every listed waveform, a held one deleted first ("trac:del"), from the list of the
    // uncapped revision index, and reads and drops the error queue after the list.
    bool redownloadAllWaveforms = false;
    int serialWaitAfterWaveformMs = 0;                // waited after a download's last RS-232 block
    const StepFileFormat* stepFileFormat = nullptr;   // step-file number rules (gridini.h)
    const char* stepFileFilterName = nullptr;         // "<name> Test File" of the step-file dialogs (null: key)
    int userDataFrameOffset = 1425;                   // twips from the inner bottom to the "User Data:" frame
    int fallbackRevision = -1;                        // the start item when the saved one is gone (-1: highest)
    // The fixed items of revision indexes below firstAvailableRevision end with this text (null: none).
    const char* unavailableRevisionSuffix = nullptr;
    int firstAvailableRevision = 0;
    // ---- Airbus A350.
    // The fixed revision items when they are not the prefix followed by one letter (null: that rule).
    QStringList (*revisionItems)() = nullptr;
    // The test-frequency entries of a revision (null: frequencyEntries); the list is then built once
    // the revision is known and again when it changes.
    QStringList (*frequencyEntriesForRevision)(int revision) = nullptr;
    // A link in the test table to another window: the first of its two rows for a group (0: none),
    // its column, text (by revision item) and colour; the window and caption it opens.
    int (*linkFirstRow)(int group) = nullptr;
    int linkColumn = 0;
    QString (*linkText)(const QString& revisionItem) = nullptr;
    unsigned linkColor = 0;                   // RGB value, red in the low byte
    const char* linkWindow = "";
    const char* linkCaption = "";
    // How a step-file value becomes the cell's text (null: the common rules of gridini.h).
    QString (*stepCellFromFile)(const QString& title, const QString& stored) = nullptr;
    bool listTriggerImmediate = false;        // the list starts at once in AC too (no sync phase)
    // ---- ABD0100.1.8
    // The revision index is the list index itself (user libraries included, not capped at
    // highestRevision), and choosing the revision already chosen changes nothing.
    bool revisionIsListIndex = false;
    // Start clears the data-acquired flag right after the relay step, before the voltage check, and the
    // measured-frequency flags once the checks have passed.
    bool clearAcquiredAtRelay = false;
    // The text the observations box starts with ("": empty).
    const char* observationsPreset = "";
    // ---- Airbus AMD24.
    // The list modes send "func:mode" whatever options the source has (false: only with ADV).
    bool listFuncModeWithoutAdv = false;
    // The activation's AC replacement in single-phase mode and its name (-1: acReplacementGroup).
    int acReplacementGroupSingle = -1;
    const char* acReplacementNameSingle = "";
    // The distortion-limit set loaded when a group is chosen, by group index (empty: none).
    std::span<const int> groupLimitSets;
};

// The profiles of every standard, in menu order.
std::span<const TableProfile* const> AllTableProfiles();

// The MIL-STD-704 profile.
const TableProfile& Ms704Profile();
// The Boeing 787B3-0147 profile.
const TableProfile& B787Profile();
// The largest difference (VA) the 787 tables allow between the most and the least loaded phase.
float B787UnbalanceLimit(float va);
// The RTCA DO-160 profile (profile_do160.cpp).
const TableProfile& Do160Profile();
// The Airbus A350 profile (profile_a350.cpp).
const TableProfile& A350Profile();
// The Airbus ABD0100.1.8 profile (profile_abd.cpp).
const TableProfile& AbdProfile();
// The Airbus AMD24 profile.
const TableProfile& Amd24Profile();

// The fixed revision items of a profile ("MS704_RevA" .. "MS704_RevF").
QStringList FixedRevisionItems(const TableProfile& profile);
// The file code of a power group of the profile for a revision; "" for an index out of range.
QString PowerGroupCode(const TableProfile& profile, int index, int revision = -1);
// The caption of a power group's option for a revision; "" for an index out of range.
QString PowerGroupCaption(const TableProfile& profile, int index, int revision = -1);
// The test-table file name of a group ("MS704_Structure_Tbl_TAC.ini").
QString TestTableFileName(const TableProfile& profile, int group, int revision = -1);
// The revision letter of a revision index ("A" for 0); the highest revision's letter beyond the list.
QString RevisionLetter(const TableProfile& profile, int revision);
// The warning shown when activation ticks group `group` in place of one that does not fit the output
// mode: `toDc` when the output is DC.
QString ReplacementWarning(bool toDc, const QString& group);
