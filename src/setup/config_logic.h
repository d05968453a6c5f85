#pragma once
// The source configuration window's decisions, without a window: option captions and greying, the
// model rules of the phase-angle and impedance groups, the hardware-limit texts, the user limits
// check, and the load, activation and close steps over the window's model (ConfigModel).
#include "core/types.h"

#include <QString>
#include <array>
#include <optional>

// ---- Installed options --------------------------------------------------------------------------------

// The caption of option box `index` (0..21).
QString OptionCaption(int index);
// Whether option box `index` is greyed by the firmware revision (box 0 always).
bool OptionGreyedByFirmware(int index, float firmwareRevNum);

// ---- Model rules --------------------------------------------------------------------------------------

enum class ImpedanceRule { Hidden, Unchanged, ByPhaseMode };
struct PhaseImpedanceRule {
    bool fillPhase = true;        // txtPhase shows gModelPhaseAngle
    bool wholeNumber = false;     // ... as a whole number
    ImpedanceRule impedance = ImpedanceRule::ByPhaseMode;
};
// The phase-angle box and impedance group by model code.
PhaseImpedanceRule PhaseImpedanceRuleFor(int modelCode);
// The impedance group's visibility by model name and firmware text, overruling the model-code rule;
// nothing when neither rule applies.
std::optional<bool> ImpedanceOverride(const QString& modelName, bool advancedOption, const QString& firmwareRev);

// The texts of the hardware-limit boxes txtLimit(0..6), from the model globals (shown in the locale).
std::array<QString, 7> HardwareLimitTexts();
// Their labels and units.
QString HardwareLimitLabel(int index);
QString HardwareLimitUnit(int index);

// The two controller texts of lblCtrlr.
QString ControllerText(bool newSyntax);

// ---- User limits --------------------------------------------------------------------------------------

// What the model's limits are when the user limits are checked.
struct UserLimitContext {
    float freqMax = 0, freqMin = 0, vacHighMax = 0, vacLowMax = 0, vacOptMax = 0;
    double rangeHigh = 0, rangeLow = 0;
    std::array<float, 9> userLimits{};   // the present values (index 8 is not edited)
};
UserLimitContext CurrentUserLimitContext();

struct UserLimitEntry {
    std::array<QString, 8> soft;       // txtSoft(0..7) as typed
    std::array<bool, 3> allow{};       // chkAllowMode(0..2) ticked (greyed ones count)
};

struct UserLimitDecision {
    bool accepted = false;
    QString refusal;                   // the refusal message (empty when accepted)
    bool warned = false;               // the "changes made" warning is shown
    std::array<float, 9> userLimits{};
    std::array<int, 3> allowMode{};
    float vacHighMax = 0, vacLowMax = 0;
};
// Checks and corrects the entries. A refusal (frequency order, or no mode allowed) stores nothing.
UserLimitDecision DecideUserLimits(const UserLimitEntry& entry, const UserLimitContext& context);

inline constexpr const char* kFreqOrderRefusal =
    "Sorry. User data entry error.\nUpper Freq Limit must be greater than lower Freq limit.\nWindow will not close.";
inline constexpr const char* kNoModeRefusal = "Error. You must at least allow one output mode.\nWindow will not close.";
inline constexpr const char* kUserLimitsWarning = "Warning. Program made changes to User Limits\nto avoid conflicts !";

// The texts that "Set User Limits to Maximum Values" writes into txtSoft(0..7).
std::array<QString, 8> UserLimitResetTexts();

// ---- The window's model -------------------------------------------------------------------------------

// Everything the window shows, kept while the window is loaded (also hidden, after another window has
// read one of its boxes).
struct ConfigModel {
    bool loaded = false;
    QString programName;
    std::array<QString, OptionCount> optionCaption;
    std::array<bool, OptionCount> optionEnabled{};
    std::array<bool, OptionCount> optionChecked{};
    bool syncVisible = false;
    int sync = 0;                      // optSync: 0 Internal, 1 Ext. or Line
    bool clockChanged = false;
    QString controllerText;
    bool phaseVisible = false;
    QString phaseText = QStringLiteral("0");
    bool impedanceVisible = true;
    std::array<QString, 4> impedanceText{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    std::array<bool, 3> allowChecked{};
    std::array<bool, 3> allowEnabled{true, true, true};
    std::array<QString, 8> softText{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                    QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    std::array<bool, 8> softEnabled{true, true, true, true, true, true, true, true};
    QString vOptText = QStringLiteral("-HV ");
    bool vOptVisible = true;
    QString modelText, serialText;
    std::array<QString, 7> limitText;
    bool thdVisible = true;
    int thdMode = 0;                   // optTHDMode: 0 / RMSQuare, 1 / FUNDamental
    bool ascii = false;
    bool entryErrors = false;
    QString systemText;
    bool riLevelVisible = true;
    int riLevel = 0;
    bool riModeVisible = true;
    int riMode = 0;
};

// The load step: fills `m` from the globals and the source's replies (queries and immediate commands
// go out as the selections change). An error ends the step where it happened and is reported.
void LoadConfigModel(ConfigModel& m);
// The activation step (each time the window becomes active).
void ActivateConfigModel(ConfigModel& m);

// Selections with an immediate effect (as an operator's click; nothing happens when unchanged).
void SelectSync(ConfigModel& m, int index);
void SelectRiMode(ConfigModel& m, int index);
void SelectRiLevel(ConfigModel& m, int index);
void SelectThdMode(ConfigModel& m, int index);
// The consistency rules of the display-only boxes, after a change of box `index`.
void LimitChanged(ConfigModel& m, int index);
void ImpedanceChanged(ConfigModel& m, int index);
void PhaseTextChanged(ConfigModel& m);

// The user limits the window's boxes hold.
UserLimitEntry UserLimitEntryOf(const ConfigModel& m);
// Checks and stores the user limits, showing the messages; false when the close is refused.
bool ApplyUserLimits(const ConfigModel& m);
// The close step's settings: clock mode, user limits, array format, range limits, entry errors, title.
// False when the close is refused.
bool ApplyConfiguration(ConfigModel& m);
