#pragma once
// The plain rules of the IEC 61000-4-13 run: the source's group names, the set-up waits, the countdown
// lengths (counted in 32 bits), when the scope is refreshed during a countdown, the status texts, the
// class and table commands, the operator's pre-test delay and the overall result.
#include "compliance/iec413/state.h"
#include "link/runerrors.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

// The source's name of a group's part: "fcur", "osw", "swe", "harm", "ihar", "mcur".
QString SourceGroupName(int group, bool interharmonics = false);
// The set-up delay of a group's start in ms: 2000 (new syntax) or 6000 for the flat top, overswing,
// harmonics and interharmonics, 5000 or 9000 for the sweep and the Meister curve.
int GroupSetupMs(int group, bool newSyntax);

// Whether the class is programmed by the window (Class 1 and User (X)); Class 2 and 3 are the source's.
bool UserProgrammedClass(int classIndex);
// "iec413:clas 2", "iec413:clas 3" or "iec413:clas user".
QString ClassCommand(int classIndex);
// "iec413:harm:tab all" for table 0, else "iec413:harm:tab <n>".
QString HarmonicTableCommand(int table);

// ---- Countdowns, in seconds.

// The sweep: 3 x dwell with a source, 10 without.
qint32 SweepCountdown(int dwell, bool source);
// The harmonics: 40 x (dwell + pause) + 10; the interharmonics: 147 x (dwell + pause); 10 without a source.
qint32 HarmonicsCountdown(int dwell, int pause, bool source);
qint32 InterharmonicsCountdown(int dwell, int pause, bool source);
// The Meister curve from its dwell, pause and five range steps at `freq` Hz; nullopt when a step is 0.
std::optional<qint32> MeisterCountdown(int dwell, int pause, const RangeLevels& ranges, float freq);
// The first Meister range whose step is 0 (1..5), or 0 when none is.
int ZeroMeisterStep(const RangeLevels& ranges);
// Whether second k of a countdown refreshes the scope: every `interval` seconds (never when 0).
bool ScopeRefreshDue(qint32 k, int interval);

// ---- Texts.

// "Counting down second <k> of <count>" and the suffix (string 2326, 2327 or 2328), after `prefix`.
QString CountdownText(const QString& prefix, qint32 k, qint32 count, int suffixString);
// "Executing <n> second pre-test delay..."
QString PreTestDelayText(int seconds);
// The message of a Meister range whose step is 0.
QString ZeroMeisterStepText(int range);
// The status when a group's dwell or pause was never taken by the source.
QString DwellPauseRefusedText(int group);
// How often the run asks a source that answers but does not take a group (or gives no acquisition
// interval) before it ends the run.
inline constexpr int kConfirmTries = 10;
// How long a group may go on past its countdown before the run ends it (the source still "BUSY").
inline constexpr int kGroupEndSeconds = 600;
// The status when the source would not take group `group` (source group `name`), or did not end it.
QString GroupNotStartedText(int group, const QString& name);
QString GroupNotEndedText(int group);
// The status when the source answered the acquisition interval's `query` with nothing kConfirmTries times.
QString IntervalNotGivenText(const QString& query);
// The status when the source refused a command of group `group` (`errors` as GetSourceErrors gives
// them): "Flat Top Curve Test: the source reported -221,"Settings conflict"." (entries joined by "; ").
QString GroupRefusedText(int group, const QString& errors);
// The end status of a run that ended on `failure`: the failure and "Test aborted".
QString AbortedText(const QString& failure);
// The group's caption as its box shows it ("Frequency Sweep Test", ...).
QString GroupCaption(int group);

// The pre-test delay the entry gives: its number rounded to a 16-bit integer; 0 becomes 1.
int16_t PreTestDelayOf(const QString& text);

// The overall result without the operator's final question: string 2010 when no group is ticked, 2012
// when a ticked group failed, else 2011.
QString OverallResult(const std::array<bool, kTestGroupCount>& ticked,
                      const std::array<QString, kTestGroupCount>& results);

// ---- The groups' runs: one runner over this table. Each part of a group is selected and confirmed, its
// test mode started, the scope read around "iec413:run group" (before it, after it, or not), and its
// time counted down; the harmonics group has two parts (the harmonics, then the interharmonics).

// How the source is made to take a part and start its test mode.
enum class Iec413Confirm {
    Plain,        // the select and "iec413:stat on", taken as sent (the flat top)
    GroupReply,   // the select until "iec413:gro?" answers the part's name (the reply trimmed, its letters
                  // in either case), then "syst:err?"; then "iec413:stat on" (the overswing)
    Confirmed,    // the select and "iec413:stat on" until "iec413:group?" names the part and "iec413:stat?"
                  // says it is on (ConfirmedStart)
};
// Where the scope is read around the part's start.
enum class Iec413Capture { None, BeforeStart, AfterStart };
// The trace the scope shows without a source.
enum class Iec413SimulatedTrace { Sine, FlatTop, Overswing };
// How the part's time runs out: a curve's dwell, a capture and its pause; the sweep and its resonance
// scan; the harmonics' or the interharmonics' steps with the scope refreshed; the Meister curve.
enum class Iec413Countdown { Curve, Sweep, Harmonics, Interharmonics, Meister };

struct Iec413GroupPart {
    bool interharmonics = false;   // the source's name is SourceGroupName(group, interharmonics)
    Iec413Confirm confirm = Iec413Confirm::Confirmed;
    Iec413Capture capture = Iec413Capture::None;
    bool acquire = false;          // the capture takes a new acquisition
    Iec413SimulatedTrace simulated = Iec413SimulatedTrace::Sine;
    Iec413Countdown countdown = Iec413Countdown::Curve;
    int16_t Iec413Settings::*dwell = nullptr;   // the part's dwell and pause times (the sweep has no pause)
    int16_t Iec413Settings::*pause = nullptr;
    int pauseString = 0;           // a curve: the status text of its pause
    bool dcCoupled = false;        // the flat top: captured DC coupled (new syntax), AC coupled after the dwell
    bool modeOffFirst = false;     // a class the window programs leaves the test mode before the select
};
struct Iec413GroupRun {
    int group = GroupFlatTop;
    std::vector<Iec413GroupPart> parts;
};
// The five groups in the order the run takes them.
const std::array<Iec413GroupRun, kTestGroupCount>& Iec413GroupRuns();

// ---- The end of a run.

// `cause`: what ended the run, as the status names it when it ends and the end texts before "Test
// aborted" (the group `group` the source refused with the source's entries, or the source's entries
// between groups; the lost source; the run's own failure); empty for a Stop. The status after the end
// sequence (a lost source's names the way back), the report's result (empty: none, as after a Stop; a lost
// source's begins "NONE, " as the reports' aborted runs do) and the box that names a lost source or a
// refused command once the source has been put back (empty: none).
struct Iec413EndTexts {
    QString cause, status, result, box;
};
Iec413EndTexts Iec413EndTextsFor(const RunEnd& end, int group);
