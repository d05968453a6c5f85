// The ripple windows' plain parts: the waveforms, the time display, the list commands per test type and
// profile, the list reset, the countdown's query rule and the AMD24 levels.
#include "avionics/ripple/ripple_logic.h"
#include "common/replyof.h"
#include "core/types.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
const RippleProfile& Do160() { return RippleProfileFor(RippleKind::Do160); }
const RippleProfile& Amd() { return RippleProfileFor(RippleKind::Amd24); }
const RippleProfile& B787() { return RippleProfileFor(RippleKind::B787); }
const std::array<RipplePhase, 3> kOnlyA{{{true, true}, {false, false}, {false, false}}};
} // namespace

TEST(RippleWaveform, CyclesOverTheDivisor1023)
{
    for (int cycles : {2, 16}) {
        const std::vector<float> w = RippleWaveform(cycles);
        ASSERT_EQ(w.size(), 1024u);
        EXPECT_EQ(w.front(), 0.0f);
        EXPECT_NEAR(w.back(), 0.0f, 1e-5) << "the last point equals the first";
        for (int i : {1, 100, 511, 700}) EXPECT_NEAR(w[size_t(i)], std::sin(2 * M_PI * cycles * i / 1023.0), 1e-6) << i;
    }
    // A quarter of the first dcrip2 cycle is the peak.
    EXPECT_NEAR(RippleWaveform(2)[size_t(1023 / 8)], 1.0f, 1e-3);
}

TEST(RippleFormatDuration, DaysHoursMinutesSeconds)
{
    const std::pair<int, const char*> cases[] = {{0, "000:00:00:00"},     {2520, "000:00:42:00"}, {4500, "000:01:15:00"},
                                                 {4491, "000:01:14:51"},  {59, "000:00:00:59"},   {86399, "000:23:59:59"},
                                                 {86400 + 61, "001:00:01:01"}, {-5, "000:00:00:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ripple::FormatDuration(seconds), QLatin1String(text)) << seconds;
    EXPECT_EQ(RippleProgressText(0, 4500), "Complete test: 000:00:00:00 / 000:01:15:00");
}

TEST(RippleList, EightAndSixStepsPerTestType)
{
    struct Case {
        int type;
        int seconds;
        const char* freq;
        const char* volt;
        const char* func;
    };
    const Case cases[] = {
        {RippleType28VCatAZ, 4500, "list:freq 16.01,200,100,500,62.5,250,312.5,16.01", "list:volt 0.4,0.4,1.1,1.1,2.8,4,3.8,0",
         "list:func sin,sin,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sin"},
        {RippleType28VCatB, 2520, "list:freq 100,500,62.5,250,312.5,16.01", "list:volt 1.1,1.1,2.8,4,3.8,0",
         "list:func dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sin"},
        {RippleType14VCatAZ, 4500, "list:freq 16.01,200,100,500,62.5,250,312.5,16.01", "list:volt 0.2,0.2,0.6,0.6,1.4,2,1.8,0",
         "list:func sin,sin,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sin"},
        {RippleType14VCatB, 2520, "list:freq 100,500,62.5,250,312.5,16.01", "list:volt 0.6,0.6,1.4,2,1.8,0",
         "list:func dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const RippleList l = RippleListCommands(Do160(), c.type, kOnlyA, false);
        EXPECT_EQ(l.seconds, c.seconds);
        const bool full = c.seconds == 4500;
        const QStringList expected{
            "trig:tran:source imm;:list:step auto;:list:rep 0;:list:coun 1",
            "freq:mode list;:freq:slew:mode list",
            c.freq,
            full ? "list:freq:slew max,0.094,max,0.248,max,0.261,0.348,max" : "list:freq:slew max,0.248,max,0.261,0.348,max",
            full ? "list:dwell 0.001,1980,0.001,1620,0.001,720,180,0.001" : "list:dwell 0.001,1620,0.001,720,180,0.001",
            "inst:coup none;:inst:nsel 1",
            "volt:mode list;:volt:slew:mode list",
            "func:mode list",
            c.volt,
            full ? "list:volt:slew max,max,max,max,max,0.003,0.002,max" : "list:volt:slew max,max,max,0.003,0.002,max",
            c.func};
        EXPECT_EQ(l.commands, expected);
    }
    EXPECT_EQ(RippleTestTypeFor(0, 0), RippleType28VCatAZ);
    EXPECT_EQ(RippleTestTypeFor(0, 1), RippleType28VCatB);
    EXPECT_EQ(RippleTestTypeFor(1, 0), RippleType14VCatAZ);
    EXPECT_EQ(RippleTestTypeFor(1, 1), RippleType14VCatB);
}

TEST(RippleList, PhasesHvtAndTheProfilesFullList)
{
    // Three phases: a ticked one lists, an unticked one goes fixed, a disabled one gets nothing.
    const std::array<RipplePhase, 3> phases{{{true, true}, {false, true}, {true, false}}};
    const RippleList l = RippleListCommands(Do160(), RippleType28VCatAZ, phases, false);
    const QStringList tail = l.commands.mid(l.commands.indexOf("inst:coup none;:inst:nsel 2"));
    EXPECT_EQ(tail, (QStringList{"inst:coup none;:inst:nsel 2", "volt:mode fix;:volt:slew:mode fix", "func:mode fix"}));

    const RippleList hvt = RippleListCommands(Do160(), RippleType28VCatAZ, phases, true);
    for (const QString& c : hvt.commands) EXPECT_FALSE(c.startsWith("func:mode") || c.startsWith("list:func")) << qPrintable(c);
    EXPECT_EQ(hvt.commands.size(), l.commands.size() - 3);

    // AMD24 and 787 always run the full list at the 28-V voltages, whatever the test type; 787 says "sine".
    for (const RippleProfile* p : {&Amd(), &B787()}) {
        const RippleList full = RippleListCommands(*p, RippleType14VCatB, kOnlyA, false);
        EXPECT_EQ(full.seconds, 4500);
        EXPECT_TRUE(full.commands.contains("list:volt 0.4,0.4,1.1,1.1,2.8,4,3.8,0"));
        EXPECT_TRUE(full.commands.contains("list:dwell 0.001,1980,0.001,1620,0.001,720,180,0.001"));
    }
    EXPECT_EQ(RippleListCommands(B787(), 0, kOnlyA, false).commands.last(),
              "list:func sine,sine,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sine");
    EXPECT_EQ(RippleListCommands(Amd(), 0, kOnlyA, false).commands.last(),
              "list:func sin,sin,dcrip2,dcrip2,dcrip16,dcrip16,dcrip16,sin");
}

TEST(RippleList, ResetByModeSeriesAndProfile)
{
    EXPECT_EQ(ResetListCommands(Do160(), ModeAcDc, 400.0f, false),
              (QStringList{"inst:coup all", "list:volt 0;:list:volt:slew max", "list:freq 400.0;:list:freq:slew max",
                           "list:func sin", "list:ttlt 0;:list:rep 0"}));
    EXPECT_EQ(ResetListCommands(B787(), ModeAc, 60.0f, false)[3], "list:func sine");
    EXPECT_EQ(ResetListCommands(Do160(), ModeAc, 60.0f, true),
              (QStringList{"inst:coup all", "list:volt 0;:list:volt:slew max", "list:freq 60.0;:list:freq:slew max",
                           "list:ttlt 0;:list:rep 0"}));
    EXPECT_EQ(ResetListCommands(Amd(), ModeDc, 60.0f, false),
              (QStringList{"inst:coup all", "list:volt 0;:list:volt:slew max", "list:ttlt 0;:list:rep 0"}));
    EXPECT_EQ(OutputModeCommand(ModeAc), "sour:mode ac");
    EXPECT_EQ(OutputModeCommand(ModeDc), "sour:mode dc");
    EXPECT_EQ(OutputModeCommand(ModeAcDc), "sour:mode acdc");
    EXPECT_EQ(ProtectionCommand(true), "trac:lim off");
    EXPECT_EQ(ProtectionCommand(false), "trac:lim on");
}

TEST(RippleCountdown, QueryRuleAndEnd)
{
    EXPECT_FALSE(QueryStatusThisPass(Do160(), 4490, 4500));
    EXPECT_TRUE(QueryStatusThisPass(Do160(), 4491, 4500));
    EXPECT_TRUE(QueryStatusThisPass(Do160(), 4600, 4500));
    EXPECT_FALSE(QueryStatusThisPass(Amd(), 2510, 2520));
    EXPECT_TRUE(QueryStatusThisPass(Amd(), 2511, 2520));
    EXPECT_TRUE(QueryStatusThisPass(B787(), 1, 4500));
    EXPECT_TRUE(RippleRunEnded(ReplyOf("IDLE").State()));
    EXPECT_TRUE(RippleRunEnded(ReplyOf("IDLE\r").State()));
    EXPECT_FALSE(RippleRunEnded(ReplyOf("idle").State()));
    EXPECT_FALSE(RippleRunEnded(ReplyOf("RUNNING").State()));
    EXPECT_FALSE(RippleRunEnded(ReplyOf("").State()));
}

TEST(RippleAmd24, LevelsByCategory)
{
    const char* const first[] = {"32.0", "32.5", "32.0"};
    const char* const second[] = {"24.0", "23.5", "18.5"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(AmdLevelText(c, 0), first[c]);
        EXPECT_EQ(AmdLevelText(c, 1), second[c]);
        EXPECT_EQ(AmdLevelCaption(c, 1), QString(second[c]) + " Vdc");
    }
}

// A level's end and its status: a refusal is named by where it came; a source lost at the level's abort,
// after another end, is named after that end's text.
TEST(RippleLevelEnd, TheEndAndItsStatus)
{
    const QString lost = QStringLiteral("Transient run aborted: the source did not answer the program's check");
    const QString refusal = QStringLiteral("-221,\"Settings conflict\"\r\n");
    const struct {
        RunEnd::Kind kind;
        RippleEnd refusedAs;
        bool lostAfter;
        RippleEnd level;
        QString status;
    } cases[] = {
        {RunEnd::Kind::Completed, RippleEnd::SourceError, false, RippleEnd::Completed, QStringLiteral("Transient execution completed.")},
        {RunEnd::Kind::Stopped, RippleEnd::SourceError, false, RippleEnd::Aborted, QStringLiteral("Transient execution aborted.")},
        {RunEnd::Kind::Refused, RippleEnd::ProgrammingError, false, RippleEnd::ProgrammingError,
         QStringLiteral("Programming Error. Transient run aborted.")},
        {RunEnd::Kind::Refused, RippleEnd::ExecutionFailed, false, RippleEnd::ExecutionFailed, QStringLiteral("Transient execution failed.")},
        {RunEnd::Kind::Refused, RippleEnd::SourceError, false, RippleEnd::SourceError, QStringLiteral("Source Error: \r\n") + refusal},
        {RunEnd::Kind::Refused, RippleEnd::SourceError, true, RippleEnd::SourceError,
         QStringLiteral("Source Error: \r\n") + refusal + u' ' + lost},
        {RunEnd::Kind::LinkLost, RippleEnd::SourceError, true, RippleEnd::SourceLost, lost},
        {RunEnd::Kind::Failed, RippleEnd::SourceError, false, RippleEnd::EndedEarly, QStringLiteral("ended early")},
        {RunEnd::Kind::Completed, RippleEnd::SourceError, true, RippleEnd::Completed, QStringLiteral("Transient execution completed. ") + lost},
    };
    for (const auto& c : cases) {
        RunEnd end;
        end.kind = c.kind;
        end.read.text = refusal;
        if (c.kind == RunEnd::Kind::LinkLost) end.failure = lost;
        if (c.kind == RunEnd::Kind::Failed) end.failure = QStringLiteral("ended early");
        const RippleLevelEndTexts texts = RippleLevelEndTextsFor(end, c.refusedAs, c.lostAfter ? lost : QString());
        EXPECT_EQ(texts.level, c.level) << int(&c - cases);
        EXPECT_EQ(texts.status, c.status) << int(&c - cases);
    }
}

TEST(RippleProfiles, TheTableOfDifferences)
{
    EXPECT_STREQ(Do160().window, "frmDCRipple");
    EXPECT_STREQ(Amd().window, "frmAMD_DCRipple");
    EXPECT_STREQ(B787().window, "frmB787DCRipple");
    EXPECT_STREQ(Do160().title, "DO160 DC Ripple Test (18.3.1)");
    EXPECT_STREQ(Amd().title, "AMD24 DC Ripple Test");
    EXPECT_STREQ(B787().title, "B787 DC Ripple Test (5.5)");
    EXPECT_EQ(Do160().passMs, 1000);
    EXPECT_EQ(B787().passMs, 950);
    EXPECT_STREQ(B787().runStatus, "Transient in progress, polling status...");
    EXPECT_STREQ(Do160().runStatus, "Transient in progress, counting down test time...");
    EXPECT_TRUE(Amd().start != nullptr);
    EXPECT_TRUE(Do160().start == nullptr && B787().start == nullptr);
    EXPECT_TRUE(Amd().clearAbortAtStart && !Do160().clearAbortAtStart);
    EXPECT_TRUE(B787().hourglassForDownload && !B787().fixedDialog);
}
