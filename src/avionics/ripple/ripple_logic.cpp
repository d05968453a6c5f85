/*
 * Turns a profile, a test type and the phase choices into the command strings of a ripple run and
 * its length in seconds, and supplies the texts and small decisions that go with it. Nominal and
 * category give the test type, which selects a row of voltage lists and either the eight-step or
 * the six-step sweep. The functions work from their arguments and constant tables; they send
 * nothing and keep no state between calls.
 */
#include "avionics/ripple/ripple_logic.h"

#include "avionics/ripple/ripple_run.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "core/types.h"

#include <cmath>

namespace {

// The values are matched to RippleProfile by position, so moving a field there shifts the values
// here, without an error where the types still fit. The sine's name differs: "sine" for the 787,
// "sin" for the others.
const RippleProfile kProfiles[] = {
    {RippleKind::Do160, "frmDCRipple", "DO160 DC Ripple Test (18.3.1)", "sin",
     "Transient in progress, counting down test time...", 1000, false, false, false, false, true,
     {"28 Vdc", "14 Vdc"}, {"A(R), Z", "B", ""}, nullptr},
    {RippleKind::Amd24, "frmAMD_DCRipple", "AMD24 DC Ripple Test", "sin",
     "Transient in progress, counting down test time...", 1000, false, true, true, false, true,
     {"", ""}, {"LDC103", "LDC103-APU", "LDC302"}, &StartOverTwoLevels},
    {RippleKind::B787, "frmB787DCRipple", "B787 DC Ripple Test (5.5)", "sine",
     "Transient in progress, polling status...", 950, true, true, false, true, false,
     {"28 Vdc", ""}, {"Figure 7", "", ""}, nullptr},
};

// The sweep: frequency, its slew and the dwell per step, all eight steps or steps 3 to 8.
const QStringList kSweep8 = {
    QStringLiteral("list:freq 16.01,200,100,500,62.5,250,312.5,16.01"),
    QStringLiteral("list:freq:slew max,0.094,max,0.248,max,0.261,0.348,max"),
    QStringLiteral("list:dwell 0.001,1980,0.001,1620,0.001,720,180,0.001"),
};
// Each ramp fits its dwell: 100 to 500 at 0.248 takes about 1613 of 1620 seconds, and 62.5 to 250
// at 0.261 about 718 of 720. The 0.001 second steps at maximum slew jump to the start of the next
// ramp, so a changed frequency, slew or dwell needs the other two checked.
const QStringList kSweep6 = {
    QStringLiteral("list:freq 100,500,62.5,250,312.5,16.01"),
    QStringLiteral("list:freq:slew max,0.248,max,0.261,0.348,max"),
    QStringLiteral("list:dwell 0.001,1620,0.001,720,180,0.001"),
};
// The sums of the dwell lists without the 0.001 second steps: 1980 + 1620 + 720 + 180 = 4500, and
// 1620 + 720 + 180 = 2520. They have to change with those lists.
constexpr int kSeconds8 = 4500;
constexpr int kSeconds6 = 2520;

// Per test type: the voltage list, the voltage slew list, and the waveforms (%1: the sine's name).
struct PhaseLists {
    const char* volt;
    const char* slew;
    const char* func;
};
// The test type is the row index. Rows 0 and 2 have eight steps and go with kSweep8, rows 1 and 3
// have six and go with kSweep6. A list of another length would no longer line up with the sweep.
const PhaseLists kPhaseLists[] = {
    {"list:volt 0.4,0.4,1.1,1.1,2.8,4,3.8,0", "list:volt:slew max,max,max,max,max,0.003,0.002,max",
     "list:func %1,%1,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,%1"},
    {"list:volt 1.1,1.1,2.8,4,3.8,0", "list:volt:slew max,max,max,0.003,0.002,max",
     "list:func dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,%1"},
    {"list:volt 0.2,0.2,0.6,0.6,1.4,2,1.8,0", "list:volt:slew max,max,max,max,max,0.003,0.002,max",
     "list:func %1,%1,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,%1"},
    {"list:volt 0.6,0.6,1.4,2,1.8,0", "list:volt:slew max,max,max,0.003,0.002,max",
     "list:func dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,%1"},
};

// The AMD24 levels by category: first and second.
const char* const kAmdLevels[3][2] = {{"32.0", "24.0"}, {"32.5", "23.5"}, {"32.0", "18.5"}};

} // namespace

// An unknown kind gets the first entry, so the DO-160 profile has to stay at the head of the
// table.
const RippleProfile& RippleProfileFor(RippleKind kind)
{
    for (const RippleProfile& p : kProfiles)
        if (p.kind == kind) return p;
    return kProfiles[0];
}

// atan(1) is a quarter of pi, so the angle is 2 pi * cycles * i / 1023. Whole cycles are complete
// at index 1023, which ties that number to kDcRipplePoints: with another last index the waveform
// would not end on a whole cycle.
std::vector<float> RippleWaveform(int cycles)
{
    std::vector<float> points(kDcRipplePoints);
    const double quarter = std::atan(1.0);
    for (int i = 0; i < kDcRipplePoints; ++i) points[size_t(i)] = float(std::sin(8.0 * i * quarter * cycles / 1023.0));
    return points;
}

// Category 1 adds one to the A/Z type of its voltage, so the two types of each voltage have to
// stay adjacent. Category 2 gives the same type as category 0.
int RippleTestTypeFor(int nominal, int category)
{
    return (nominal == 1 ? RippleType14VCatAZ : RippleType28VCatAZ) + (category == 1 ? 1 : 0);
}

// The trigger setup and the shared sweep come first. Then each enabled phase is uncoupled and
// selected, and the commands that follow are meant for that phase, so the selection has to precede
// its lists. With hvt set, no waveform command is sent.
RippleList RippleListCommands(const RippleProfile& profile, int testType, const std::array<RipplePhase, 3>& phases,
                              bool hvt)
{
    // fullListAlways replaces the given type with the 28 V A/Z lists. Otherwise the clamp keeps
    // the type inside kPhaseLists: 7 becomes 3 and -1 becomes 0.
    const int type = profile.fullListAlways ? RippleType28VCatAZ : qBound(0, testType, 3);
    const bool full = type == RippleType28VCatAZ || type == RippleType14VCatAZ;
    RippleList list;
    list.commands << QStringLiteral("trig:tran:source imm;:list:step auto;:list:rep 0;:list:coun 1")
                  << QStringLiteral("freq:mode list;:freq:slew:mode list");
    list.commands << (full ? kSweep8 : kSweep6);
    list.seconds = full ? kSeconds8 : kSeconds6;
    const PhaseLists& lists = kPhaseLists[type];
    for (int i = 0; i < 3; ++i) {
        if (!phases[size_t(i)].enabled) continue;
        list.commands << QStringLiteral("inst:coup none;:inst:nsel ") + QString::number(i + 1);
        if (phases[size_t(i)].ticked) {
            list.commands << QStringLiteral("volt:mode list;:volt:slew:mode list");
            if (!hvt) list.commands << QStringLiteral("func:mode list");
            list.commands << QLatin1String(lists.volt) << QLatin1String(lists.slew);
            // arg replaces every %1 in the string at once, so with "sin" the first row becomes
            // sin,sin,dcrip2 and so on, ending in sin.
            if (!hvt) list.commands << QString::fromLatin1(lists.func).arg(QLatin1String(profile.sine));
        } else {
            // An unticked phase is set to fixed mode explicitly; otherwise it could keep the list
            // mode of an earlier run and follow the sweep.
            list.commands << QStringLiteral("volt:mode fix;:volt:slew:mode fix");
            if (!hvt) list.commands << QStringLiteral("func:mode fix");
        }
    }
    return list;
}

// Coupling the phases again comes first, so that the single-value lists after it apply to all of
// them and not just to the phase selected last. DC mode gets neither a frequency nor a waveform
// list.
QStringList ResetListCommands(const RippleProfile& profile, int outputMode, float freq, bool hvt)
{
    QStringList out{QStringLiteral("inst:coup all"), QStringLiteral("list:volt 0;:list:volt:slew max")};
    if (outputMode != ModeDc) {
        out << QStringLiteral("list:freq ") + FormatNumber(freq, QStringLiteral("##0.0")) + QStringLiteral(";:list:freq:slew max");
        if (!hvt) out << QStringLiteral("list:func ") + QLatin1String(profile.sine);
    }
    out << QStringLiteral("list:ttlt 0;:list:rep 0");
    return out;
}

QString OutputModeCommand(int mode)
{
    switch (mode) {
    case ModeDc: return QStringLiteral("sour:mode dc");
    case ModeAcDc: return QStringLiteral("sour:mode acdc");
    default: return QStringLiteral("sour:mode ac");
    }
}

QString ProtectionCommand(bool arbRestriction)
{
    return arbRestriction ? QStringLiteral("trac:lim off") : QStringLiteral("trac:lim on");
}

// Gives days, hours, minutes and seconds in fixed widths: 4500 becomes 000:01:15:00. Negative
// input counts as 0, and the days wrap at 1000 to stay within three digits.
QString ripple::FormatDuration(int seconds)
{
    seconds = qMax(0, seconds);
    const int days = seconds / 86400;
    const int rest = seconds % 86400;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(days % 1000, 3, 10, QLatin1Char('0'))
        .arg(rest / 3600, 2, 10, QLatin1Char('0'))
        .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

QString RippleProgressText(int elapsed, int total)
{
    return QStringLiteral("Complete test: ") + ripple::FormatDuration(elapsed) + QStringLiteral(" / ") +
           ripple::FormatDuration(total);
}

// Without queryEveryPass the status is queried only near the end: with a total of 4500, from 4491
// seconds on.
bool QueryStatusThisPass(const RippleProfile& profile, int elapsed, int total)
{
    return profile.queryEveryPass || elapsed > total - 10;
}

// Compares only the start of the reply, so anything after IDLE makes no difference.
bool RippleRunEnded(const StateReply& reply) { return reply.StartsWith(QStringLiteral("IDLE")); }

// Second 0 is excluded explicitly, because 0 is a multiple of every interval and would trigger a
// check at the very start.
bool RippleLinkCheckThisPass(int elapsed) { return elapsed > 0 && elapsed % kRippleLinkCheckSeconds == 0; }

// Both indexes are clamped to the table, so category 5 reads as the last one. Category 1, level 1
// gives 23.5.
QString AmdLevelText(int category, int level)
{
    return QLatin1String(kAmdLevels[qBound(0, category, 2)][qBound(0, level, 1)]);
}

QString AmdLevelCaption(int category, int level) { return AmdLevelText(category, level) + QStringLiteral(" Vdc"); }

ChunkedDownloadOptions RippleDownloadOptions()
{
    ChunkedDownloadOptions o;
    o.clearErrorsAfterDefinition = true;
    o.definitionForm = QStringLiteral("trac:def %1");
    o.dataForm = QStringLiteral("trac:data %1");
    o.afterDefinitionMs = 2000;
    o.serialExtraDefinitionMs = 2000;
    o.afterDataMs = 0;
    o.serialAfterDataMs = 600;
    return o;
}

namespace RippleText {
QString RelayWarning()
{
    return QStringLiteral("WARNING: Output relay is not closed. Running this test \r\nwill cause the output relay to close "
                          "and power will\r\nbe applied to the EUT. Do you wish to continue?");
}
QString ProgrammingError(const QString& errors)
{
    return QLatin1String(kProgrammingFailed) + QStringLiteral("\r\n") + errors;
}
QString ExecutionError(const QString& errors) { return errors + QStringLiteral("\r\nExecution step aborted."); }
QString NoReply(const QString& cause)
{
    return SentenceStart(cause) + QStringLiteral(".\r\nThe ripple run has ended.");
}
QString LinkLostStatus(bool closed)
{
    if (closed) return QStringLiteral("Connection to the source closed: ripple run ended.");
    return QLatin1String(kNoReplyStatus);
}
QString ProtectionNotSent(const QString& command, const QString& why)
{
    return QStringLiteral("The waveform protection command \"") + command + QStringLiteral("\" could not be sent: ") + why +
           QLatin1Char('.');
}
// The two-argument arg fills both places in one pass. For 60 and 2520 seconds the text says after
// 000:00:01:00 of 000:00:42:00.
QString EndedEarly(int elapsed, int total)
{
    return QStringLiteral("The source ended the list early, after %1 of %2: the ripple is no longer applied.")
        .arg(ripple::FormatDuration(elapsed), ripple::FormatDuration(total));
}
QString SourceError(const QString& errors) { return QStringLiteral("Source Error: \r\n") + errors; }
QString OffDuringRun()
{
    return QStringLiteral("WARNING: Test is in progress. Opening output relay\r\nwill cause test to be aborted.\r\n"
                          "Do you wish to proceed anyway?");
}
QString CloseDuringRun()
{
    return QStringLiteral("WARNING: Test is in progress. Closing form\r\nnow will cause test to be aborted.\r\n"
                          "Do you wish to proceed anyway?");
}
QString SecondRun(bool abortFlag)
{
    return QStringLiteral("About to start second run. Abort flag = ") +
           (abortFlag ? QStringLiteral("True") : QStringLiteral("False"));
}
QString SendingLevel(const QString& level) { return QStringLiteral("Sending command volt:ac 0;:volt:offs ") + level; }
QString LevelsStatus(const QString& first, RippleEnd firstEnd, const QString& second, RippleEnd secondEnd)
{
    // NotRun leaves the switch for the shared return below. With no default case, a compiler can
    // warn when a new RippleEnd value is not handled.
    const auto word = [](RippleEnd end) -> QString {
        switch (end) {
        case RippleEnd::Completed: return QStringLiteral("completed");
        case RippleEnd::Aborted: return QStringLiteral("aborted");
        case RippleEnd::EndedEarly: return QStringLiteral("ended early by the source");
        case RippleEnd::ProgrammingError: return QStringLiteral("programming error, not run");
        case RippleEnd::ExecutionFailed: return QStringLiteral("execution failed");
        case RippleEnd::SourceError: return QStringLiteral("source error");
        case RippleEnd::SourceLost: return QStringLiteral("no reply from the source");
        case RippleEnd::NotRun: break;
        }
        return QStringLiteral("not run");
    };
    // Gives, for example, "32.0 Vdc: completed. 24.0 Vdc: not run." when those captions are passed
    // in.
    return first + QStringLiteral(": ") + word(firstEnd) + QStringLiteral(". ") + second + QStringLiteral(": ") + word(secondEnd) +
           QLatin1Char('.');
}
} // namespace RippleText

// Translates how a run ended into the level's result and its status text. refusedAs matters only
// for a Refused end, where the caller has to say which step was refused.
RippleLevelEndTexts RippleLevelEndTextsFor(const RunEnd& end, RippleEnd refusedAs, const QString& linkFailure)
{
    RippleLevelEndTexts texts;
    switch (end.kind) {
    case RunEnd::Kind::Completed:
        texts.level = RippleEnd::Completed;
        texts.status = QLatin1String(RippleText::kCompleted);
        break;
    case RunEnd::Kind::Stopped:
        texts.level = RippleEnd::Aborted;
        // An output opened during the run changes the text only; the level still counts as
        // aborted.
        texts.status = QLatin1String(end.outputOpened ? kRunStoppedOutputOpenedText : RippleText::kAborted);
        break;
    case RunEnd::Kind::Refused:
        texts.level = refusedAs;
        // A refusedAs other than the two named here is shown as a source error with the text that
        // was read.
        if (refusedAs == RippleEnd::ProgrammingError) texts.status = QLatin1String(RippleText::kProgrammingFailed);
        else if (refusedAs == RippleEnd::ExecutionFailed) texts.status = QLatin1String(RippleText::kExecutionFailed);
        else texts.status = RippleText::SourceError(end.read.text);
        break;
    case RunEnd::Kind::LinkLost:
        texts.level = RippleEnd::SourceLost;
        texts.status = end.failure;
        break;
    case RunEnd::Kind::Failed:
        // A Failed end counts as the list ending early, with the failure text as its status.
        texts.level = RippleEnd::EndedEarly;
        texts.status = end.failure;
        break;
    }
    // A link failure is added after the status of the other ends. A LinkLost end is left out
    // because its status is already the failure text, and the operator would read of the loss
    // twice.
    if (end.kind != RunEnd::Kind::LinkLost && !linkFailure.isEmpty()) texts.status += QLatin1Char(' ') + linkFailure;
    return texts;
}
