#pragma once
// The DC ripple tests' plain parts: the three windows' differences as data (one profile each), the two
// ripple waveforms, the list commands per test type, the countdown's texts and query rule, the list
// reset and the closing commands. No window and no source are needed to call them.
#include "link/runerrors.h"
#include "waveforms/transfer.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

enum class RippleKind { Do160, Amd24, B787 };

enum RippleTestType : int {
    RippleType28VCatAZ = 0,   // 28 Vdc, category A(R), Z
    RippleType28VCatB = 1,    // 28 Vdc, category B
    RippleType14VCatAZ = 2,   // 14 Vdc, category A(R), Z
    RippleType14VCatB = 3,    // 14 Vdc, category B
};

class RippleSession;

// What sets one ripple window apart from the others. Null hooks: the DO-160 behaviour.
struct RippleProfile {
    RippleKind kind = RippleKind::Do160;
    const char* window = "";          // registered name
    const char* title = "";           // caption
    const char* sine = "sin";         // the sine's name in the lists and the list reset
    const char* runStatus = "";       // status text while the list runs
    int passMs = 1000;                // one countdown pass
    bool queryEveryPass = false;      // "trig:stat?" in every pass, else only in the last ten seconds
    bool fullListAlways = false;      // always 8 steps at the 28-V list voltages (no test type)
    bool clearAbortAtStart = false;
    bool hourglassForDownload = false;
    bool fixedDialog = true;          // fixed, centred on the owner, no task-bar button; else sizable
    // Nominal voltage and category captions; an empty second caption leaves that button out.
    std::array<const char*, 2> nominals{};
    std::array<const char*, 3> categories{};
    // The start sequence when it differs from the one-level start (the AMD24 window's two levels).
    void (*start)(RippleSession& session) = nullptr;
};

const RippleProfile& RippleProfileFor(RippleKind kind);

// The waveform names and their cycles per waveform period.
inline constexpr const char* kRippleWave2 = "dcrip2";
inline constexpr const char* kRippleWave16 = "dcrip16";
inline constexpr int kDcRipplePoints = 1024;

// The 1024 points of a waveform holding `cycles` sine cycles; the divisor is 1023, so the last point
// equals the first.
std::vector<float> RippleWaveform(int cycles);

// The test type from the chosen nominal voltage (0: 28 Vdc, 1: 14 Vdc) and category (0: A(R), Z; 1: B).
int RippleTestTypeFor(int nominal, int category);

// The phase boxes as the list set-up sees them.
struct RipplePhase {
    bool ticked = false;
    bool enabled = false;
};

// The list set-up: every command in order, and the list's total seconds.
struct RippleList {
    QStringList commands;
    int seconds = 0;
};
// `testType` is ignored by the profiles that always run the full list. `hvt`: gSeries is "HVT" (no
// "func:mode" and no "list:func").
RippleList RippleListCommands(const RippleProfile& profile, int testType, const std::array<RipplePhase, 3>& phases,
                              bool hvt);

// The list reset of the closing: `outputMode` and `freq` are the program's present ones.
QStringList ResetListCommands(const RippleProfile& profile, int outputMode, float freq, bool hvt);

// The output mode command that restores `mode` (0 AC, 1 DC, 2 AC+DC).
QString OutputModeCommand(int mode);

// The waveform protection command of the closing, by gArbRestriction.
QString ProtectionCommand(bool arbRestriction);

namespace ripple {
// "000:" and the time of day of `seconds` as "hh:mm:ss": 4500 gives "000:01:15:00". The leading three
// digits count whole days.
QString FormatDuration(int seconds);
} // namespace ripple

// "Complete test: <elapsed> / <total>".
QString RippleProgressText(int elapsed, int total);

// Whether the countdown asks "trig:stat?" in this pass (after `elapsed` seconds); otherwise the source
// counts as busy.
bool QueryStatusThisPass(const RippleProfile& profile, int elapsed, int total);
// Between those queries the run asks every kRippleLinkCheckSeconds passes whether the source still
// answers: a silent source shows no link error, and the list runs for over an hour.
inline constexpr int kRippleLinkCheckSeconds = 30;
bool RippleLinkCheckThisPass(int elapsed);

// The status reply that ends a run: its first four characters are "IDLE".
bool RippleRunEnded(const StateReply& reply);

// The AMD24 levels: the level texts sent for category 0 to 2 and level 0 or 1, and the check boxes'
// captions ("32.0 Vdc").
QString AmdLevelText(int category, int level);
QString AmdLevelCaption(int category, int level);

// The own upload of old-syntax sources: ChunkedDownload with the ripple windows' command words, waits
// (2 s after the definition, 4 s on RS-232; 600 ms after the last piece on RS-232 only) and error check
// after the definition.
ChunkedDownloadOptions RippleDownloadOptions();

// How one ripple run (one level) ended.
enum class RippleEnd { NotRun, Completed, Aborted, EndedEarly, ProgrammingError, ExecutionFailed, SourceError, SourceLost };

// The texts of the windows' boxes and status bar.
namespace RippleText {
inline constexpr const char* kDownloadFailed = "Waveform download failed.";
inline constexpr const char* kSettingUp = "Setting up power source, please wait...";
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kCompleted = "Transient execution completed.";
inline constexpr const char* kExecutionFailed = "Transient execution failed.";
inline constexpr const char* kNoReplyStatus = "No reply from the source: ripple run ended.";
inline constexpr const char* kAborted = "Transient execution aborted.";
inline constexpr const char* kTransientAborted = "Transient run aborted: ";
QString RelayWarning();
inline constexpr const char* kProgrammingFailed = "Programming Error. Transient run aborted.";
QString ProgrammingError(const QString& errors);
QString ExecutionError(const QString& errors);
// The box of a run whose source stopped answering or whose connection closed (`cause`, as LostLinkCause
// words it, or the interface's words for a closed connection).
QString NoReply(const QString& cause);
QString LinkLostStatus(bool closed);
// The box of a waveform-protection command that could not be written (`why`: the interface's error).
QString ProtectionNotSent(const QString& command, const QString& why);
// The status of a run whose list the source ended before its time.
QString EndedEarly(int elapsed, int total);
QString SourceError(const QString& errors);
QString OffDuringRun();
QString CloseDuringRun();
QString SecondRun(bool abortFlag);
QString SendingLevel(const QString& level);
// The status of a two-level start whose levels did not both complete: each level's caption ("32.0 Vdc")
// and how it ended, e.g. "32.0 Vdc: completed. 24.0 Vdc: aborted.".
QString LevelsStatus(const QString& first, RippleEnd firstEnd, const QString& second, RippleEnd secondEnd);
} // namespace RippleText

// How a level ended, from its run's end: the level's end and its status.
struct RippleLevelEndTexts {
    RippleEnd level = RippleEnd::NotRun;
    QString status;
};
// `refusedAs`: the end a refusal of the level names (where it came: the list's programming, its start, or
// the read at the level's abort). `linkFailure`: what lost the source, when it was lost; a source lost after
// the level's end (at its abort's read) is named after the end's own text, since nothing more was asked of it.
RippleLevelEndTexts RippleLevelEndTextsFor(const RunEnd& end, RippleEnd refusedAs, const QString& linkFailure);
