/*
 * Works out what an IEC 61000-4-13 run sends, how long its parts last and what it tells the
 * operator, without talking to the source itself. The table of group runs describes each part as
 * data: its countdown kind matches one of the countdown functions, and its dwell and pause point
 * at the settings those functions take as numbers. When a run ends, its RunEnd and group go
 * through one function that builds the status, result and message box, using the caption, refusal
 * and abort texts above it. No function changes shared state; the only stored data is the constant
 * table.
 */
#include "compliance/iec413/iec413_run.h"

#include "compliance/services/testrun.h"

#include "compliance/iec413/iec413_logic.h"
#include "core/conversions.h"
#include "core/roundhalfeven.h"
#include "shell/stringtable.h"

#include <algorithm>
#include <cmath>

// The interharmonics flag matters for the harmonics group alone. Any group number without a case
// of its own gives "mcur", the Meister curve's name.
QString SourceGroupName(int group, bool interharmonics)
{
    switch (group) {
    case GroupFlatTop: return QStringLiteral("fcur");
    case GroupOverswing: return QStringLiteral("osw");
    case GroupSweep: return QStringLiteral("swe");
    case GroupHarmonics: return interharmonics ? QStringLiteral("ihar") : QStringLiteral("harm");
    default: return QStringLiteral("mcur");
    }
}

int GroupSetupMs(int group, bool newSyntax)
{
    const bool long_ = group == GroupSweep || group == GroupMeister;
    if (long_) return newSyntax ? 5000 : 9000;
    return newSyntax ? 2000 : 6000;
}

// This must agree with ClassCommand: an index that is neither Class 2 nor Class 3 counts as user
// programmed here and sends "user" there.
bool UserProgrammedClass(int classIndex) { return classIndex != Class2 && classIndex != Class3; }

QString ClassCommand(int classIndex)
{
    if (classIndex == Class2) return QStringLiteral("iec413:clas 2");
    if (classIndex == Class3) return QStringLiteral("iec413:clas 3");
    return QStringLiteral("iec413:clas user");
}

QString HarmonicTableCommand(int table)
{
    return QStringLiteral("iec413:harm:tab ") + (table == 0 ? QStringLiteral("all") : IntegerText(table));
}

qint32 SweepCountdown(int dwell, bool source) { return source ? 3 * qint32(dwell) : 10; }

// The 10 s are added once, not per step: dwell 5 and pause 1 give 40 x 6 + 10 = 250 s, while the
// interharmonics with the same times give 147 x 6 = 882 s.
qint32 HarmonicsCountdown(int dwell, int pause, bool source)
{
    return source ? 40 * (qint32(dwell) + pause) + 10 : 10;
}

qint32 InterharmonicsCountdown(int dwell, int pause, bool source) { return source ? 147 * (qint32(dwell) + pause) : 10; }

// The range number returned counts from 1 although the steps are indexed from 0, which leaves 0
// free to mean that no step is zero.
int ZeroMeisterStep(const RangeLevels& ranges)
{
    for (int r = 0; r < kRangeCount; ++r)
        if (ranges.step[size_t(r)] == 0) return r + 1;
    return 0;
}

// Keeps a running total over the five ranges, each adding its span times the dwell divided by its
// step. At 50 Hz with dwell 2, pause 1 and every step 5, the totals are 34, 196, 298, 400 and 802,
// and five pauses make 807 s.
std::optional<qint32> MeisterCountdown(int dwell, int pause, const RangeLevels& ranges, float freq)
{
    // Every step is a divisor below, so a zero has to be caught before the arithmetic starts.
    if (ZeroMeisterStep(ranges) != 0) return std::nullopt;
    const double d = dwell, f = freq;
    auto s = [&](int r) { return double(ranges.step[size_t(r)]); };
    const double r = RoundHalfEven(f * 1.7 * d);
    // Each total is rounded, halves to even, before the next range builds on it, so merging these
    // lines into one formula can shift the result by seconds. At 50 Hz, dwell 1 and step 10, 85 /
    // 10 = 8.5 becomes 8.
    const double c1 = RoundHalfEven(r / s(0));
    // From the second range on, one extra dwell is added per range; the first range has none.
    const double c2 = RoundHalfEven(f * 8 * d / s(1) + c1 + d);
    const double c3 = RoundHalfEven(f * 5 * d / s(2) + c2 + d);
    const double c4 = RoundHalfEven(f * 5 * d / s(3) + c3 + d);
    const double c5 = RoundHalfEven(f * 20 * d / s(4) + c4 + d);
    return qint32(c5 + 5.0 * pause);
}

// The interval is tested first because a remainder by 0 is undefined. With interval 5, seconds 5,
// 10 and 15 refresh, and so would second 0.
bool ScopeRefreshDue(qint32 k, int interval) { return interval > 0 && k % interval == 0; }

QString CountdownText(const QString& prefix, qint32 k, qint32 count, int suffixString)
{
    return prefix + LoadResString(2324) + QString::number(k) + LoadResString(2325) + QString::number(count) +
           LoadResString(suffixString);
}

QString PreTestDelayText(int seconds)
{
    return QStringLiteral("Executing ") + QString::number(seconds) + QStringLiteral(" second pre-test delay...");
}

QString GroupCaption(int group)
{
    static const char* const kCaptions[kTestGroupCount] = {"Flat Top Curve Test", "Overswing Curve Test",
                                                           "Frequency Sweep Test",
                                                           "Individual Harmonics and Interharmonics Test",
                                                           "Meister Curve Test"};
    // The captions are indexed by group number, so their order must follow the group constants.
    // The clamp keeps an outside number within the array: -1 reads the first caption.
    return QLatin1String(kCaptions[std::clamp(group, 0, kTestGroupCount - 1)]);
}

QString ZeroMeisterStepText(int range)
{
    return QStringLiteral("Meister Curve Test: the step size of frequency range %1 is 0 Hz.\r\n"
                          "Enter a step size above 0 before starting the test.")
        .arg(range);
}

QString DwellPauseRefusedText(int group)
{
    return GroupCaption(group) + QStringLiteral(": the source did not take the dwell and pause times.");
}

QString GroupNotStartedText(int group, const QString& name)
{
    // The try count is filled into this last piece alone, so a "%1" inside the name would stay as
    // it is.
    return GroupCaption(group) + QStringLiteral(": the source did not take the group \"") + name +
           QStringLiteral("\" after %1 tries.").arg(kConfirmTries);
}

QString GroupRefusedText(int group, const QString& errors)
{
    return GroupCaption(group) + QStringLiteral(": the source reported ") + SourceErrorEntries(errors).join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

QString GroupNotEndedText(int group)
{
    return GroupCaption(group) + QStringLiteral(": the source still ran the group %1 s after its time.").arg(kGroupEndSeconds);
}

QString IntervalNotGivenText(const QString& query)
{
    return QStringLiteral("The source gave no acquisition interval: \"") + query
           + QStringLiteral("\" was answered with nothing %1 times.").arg(kConfirmTries);
}

QString AbortedText(const QString& failure)
{
    // Keeps the words from appearing twice when the failure already carries them; the match is
    // case sensitive.
    if (failure.contains(QLatin1String("Test aborted"))) return failure;
    return failure + QStringLiteral(" Test aborted");
}

int16_t PreTestDelayOf(const QString& text)
{
    const int16_t v = ToInt16(double(ToSingle(text)));
    // An entry such as "0.4" rounds to 0 and therefore gives 1 as well.
    return v == 0 ? int16_t(1) : v;
}

QString OverallResult(const std::array<bool, kTestGroupCount>& ticked, const std::array<QString, kTestGroupCount>& results)
{
    bool any = false, failed = false;
    for (int g = 0; g < kTestGroupCount; ++g) {
        // An unticked group is skipped, so a failure left in its result does not count.
        if (!ticked[size_t(g)]) continue;
        any = true;
        // A group counts as failed only when its result equals string 2012 exactly, so results
        // must be stored from that same string.
        failed = failed || results[size_t(g)] == LoadResString(2012);
    }
    if (!any) return LoadResString(2010);
    return LoadResString(failed ? 2012 : 2011);
}

const std::array<Iec413GroupRun, kTestGroupCount>& Iec413GroupRuns()
{
    using S = Iec413Settings;
    // Built once, on the first call. Fields not named keep the defaults of Iec413GroupPart, such
    // as Confirmed, no capture and a sine trace. The sweep thus has a null pause, which must be
    // checked before it is used. Designated initializers have to follow the order in which the
    // fields are declared.
    static const std::array<Iec413GroupRun, kTestGroupCount> runs{{
        {GroupFlatTop,
         {{.confirm = Iec413Confirm::Plain, .capture = Iec413Capture::AfterStart, .acquire = true,
           .simulated = Iec413SimulatedTrace::FlatTop, .countdown = Iec413Countdown::Curve, .dwell = &S::FCURV_DWE,
           .pause = &S::FCURV_PAU, .pauseString = 2327, .dcCoupled = true}}},
        {GroupOverswing,
         {{.confirm = Iec413Confirm::GroupReply, .capture = Iec413Capture::AfterStart, .acquire = true,
           .simulated = Iec413SimulatedTrace::Overswing, .countdown = Iec413Countdown::Curve, .dwell = &S::OSWCURV_DWE,
           .pause = &S::OSWCURV_PAU, .pauseString = 2328}}},
        {GroupSweep,
         {{.capture = Iec413Capture::BeforeStart, .countdown = Iec413Countdown::Sweep, .dwell = &S::SWEFREQ_DWE}}},
        {GroupHarmonics,
         {{.countdown = Iec413Countdown::Harmonics, .dwell = &S::INDHARM_DWE, .pause = &S::INDHARM_PAU},
          {.interharmonics = true, .countdown = Iec413Countdown::Interharmonics, .dwell = &S::INTERHARM_DWE,
           .pause = &S::INTERHARM_PAU, .modeOffFirst = true}}},
        {GroupMeister,
         {{.capture = Iec413Capture::BeforeStart, .countdown = Iec413Countdown::Meister, .dwell = &S::MEISTERFREQ_DWE,
           .pause = &S::MEISTERFREQ_PAU}}},
    }};
    return runs;
}

Iec413EndTexts Iec413EndTextsFor(const RunEnd& end, int group)
{
    Iec413EndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed: texts.status = QStringLiteral("Test completed"); return texts;
    case RunEnd::Kind::Stopped:
        // A stop that opened the output has its own status and result; any other stop leaves the
        // cause empty and ends as plain "Test aborted" with no result.
        if (end.outputOpened) {
            texts.status = QString::fromLatin1(kRunStoppedOutputOpenedText);
            texts.result = QString::fromLatin1(kRunStoppedOutputOpenedResult);
            return texts;
        }
        break;
    case RunEnd::Kind::Refused:
        // The group whose levels or start the source refused (a refusal found between groups names none).
        texts.cause = group >= 0 ? GroupRefusedText(group, end.read.text)
                                 : QStringLiteral("The source reported ") + end.read.Named() + QLatin1Char('.');
        texts.box = texts.cause + QStringLiteral("\r\nTest aborted.");
        break;
    case RunEnd::Kind::LinkLost:
        // The result says the run was aborted and why, as a stopped run's does; the status names the way back.
        texts.cause = texts.box = end.failure;
        texts.status = LostRunStatus(end);
        texts.result = LostRunResult(end);
        return texts;
    case RunEnd::Kind::Failed: texts.cause = end.failure; break;
    }
    // Reached by plain stops, refusals and the run's own failures; the other endings have already
    // returned with their texts.
    texts.status = texts.cause.isEmpty() ? QStringLiteral("Test aborted") : AbortedText(texts.cause);
    // A failure of the run's own gives no verdict: "NONE, " and the cause.
    if (!texts.cause.isEmpty())
        texts.result = end.kind == RunEnd::Kind::Failed ? NoVerdictResult(texts.cause) : AbortedText(texts.cause);
    return texts;
}
