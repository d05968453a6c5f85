// Edge cases of the read-backs, the waveform catalogue, the phase rotation and the trigger-state waits,
// against the fake source over LAN.
#include "fakesource/fakelink.h"
#include "io/programreset.h"
#include "common/timescale.h"
#include "link/fakesourcetest.h"
#include "fakesource/readbackprofiles.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/hwconfig.h"
#include "link/identify.h"
#include "link/modeltable.h"
#include "link/predicates.h"
#include "link/steadystate.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

class Edges : public FakeSourceTest {
protected:
    // Connects to the source (three-phase set-up unless told otherwise) and runs the model table.
    void Connect(const ReadbackSetup& setup = ThreePhaseSetup())
    {
        ApplySetup(link.Source(), setup);
        ASSERT_GE(IdentifyOverLanAndSetModel(link), 0);
    }
    int Count(const QString& line) { return link.Source().Lines().count(line); }
    void Answer(const char* pattern, const QString& reply)
    {
        link.Source().Register(QLatin1String(pattern), [reply](FakeSource& s, const ScpiCommand&) { s.Reply(reply); });
    }

    FakeLink link;
};

} // namespace

TEST_F(Edges, OptionReplies)
{
    Connect();
    struct Case {
        QString reply;
        std::array<int, 5> first;
        bool failed;
    } cases[] = {
        {QStringLiteral("1,0, 1 ,0,X"), {1, 0, 1, 0, 1}, false},
        {QString(), {1, 7, 7, 7, 7}, false},
        {QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1"), {0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        gOption.fill(7);
        link.Source().ClearLog();
        Answer("*OPT?", c.reply);
        host().SetStatusText(1, {});
        // Watch the status bar for the failure text while the read runs.
        bool sawFailure = false;
        link.Source().Register(QStringLiteral("SYSTem:CONFigure?"), [&](FakeSource& s, const ScpiCommand&) {
            sawFailure = host().StatusText(1) == QLatin1String(kHwConfigFailedText);
            s.Reply(QStringLiteral("KQ45"));
        });
        ReadHardwareConfig(gModelIndex);
        for (int k = 0; k < 5; ++k)
            if (k != OptMode) {
                EXPECT_EQ(gOption[k], c.first[k]) << c.reply.toStdString() << " flag " << k;
            }
        EXPECT_EQ(gOption[OptSnk], c.failed ? 0 : 7) << c.reply.toStdString();
        EXPECT_EQ(sawFailure, c.failed) << c.reply.toStdString();
        EXPECT_EQ(host().StatusText(1), QLatin1String(kHwConfigDoneText));
    }
}

TEST_F(Edges, RangeLimits)
{
    Connect();
    gLanTimeout = 20000; // one real second at the test speed: every reply here is answered, however loaded the machine
    Answer("LIMit:VOLTage?", QStringLiteral("0,300,0"));
    gVoltRange = RangeLow;
    ReadRangeLimits();
    EXPECT_FALSE(host().RangeButtonVisible(RangeLow));
    EXPECT_TRUE(host().RangeButtonVisible(RangeHigh));
    EXPECT_FALSE(host().RangeButtonVisible(RangeOptional));
    EXPECT_EQ(gVoltRange, RangeHigh);
    EXPECT_EQ(gVacOptMax, 0.0f);

    Answer("LIMit:VOLTage?", QStringLiteral("150,300,400"));
    gOutputMode = ModeDc; // the DC mode button is selected
    ReadRangeLimits();
    EXPECT_TRUE(host().RangeButtonVisible(RangeLow));
    EXPECT_FALSE(host().RangeButtonVisible(RangeOptional));
    EXPECT_EQ(gVacOptMax, 0.0f);
    EXPECT_EQ(gVoltRange, RangeHigh); // both ranges fitted: the range stays

    gOutputMode = ModeAc;
    gUserLimits[8] = 0;
    ReadRangeLimits();
    EXPECT_TRUE(host().RangeButtonVisible(RangeOptional));
    EXPECT_EQ(host().OptionalRangeCaption(), QStringLiteral("400 V"));
    EXPECT_EQ(gUserLimits[8], 400.0f);

    // One comma only: the low limit is stored, then the read fails; nothing else changes.
    Answer("LIMit:VOLTage?", QStringLiteral("120,250"));
    EXPECT_ANY_THROW(ReadRangeLimits());
    EXPECT_EQ(gRangeLow, 120.0);
    EXPECT_EQ(gRangeHigh, 300.0);
    EXPECT_EQ(gVacOptMax, 400.0f);
}

TEST_F(Edges, FrequencyLimitsWithoutCommaAreAskedTwice)
{
    Connect();
    Answer("LIMit:FREQuency?", QStringLiteral("905"));
    gFreqMin = 0;
    gFreqMax = 500;
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(Count(QStringLiteral("lim:freq?")), 2);
    EXPECT_EQ(gFreqMin, 0.0f);
    EXPECT_EQ(gFreqMax, 500.0f);
}

TEST_F(Edges, PowerOnReplies)
{
    ReadbackSetup setup = ThreePhaseSetup();
    setup.profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,1,REV 4.05");
    setup.values["PONS:OLO"] = QStringLiteral("CCUR");
    setup.phases[0]["PONS:VOLT"] = QStringLiteral("0");
    setup.phases[1]["PONS:VOLT"] = QStringLiteral("0.0");
    Connect(setup);
    gPonVolt = {5, 5, 5};
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gPonCurrProt, 1); // "CCUR" means protection below firmware 4.07
    EXPECT_EQ(gPonVolt[0], 5.0f); // a reply of one or two characters is no value
    EXPECT_EQ(gPonVolt[1], 0.0f);

    gFirmwareRevNum = 4.07f;
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gPonCurrProt, 0);
}

TEST_F(Edges, Code12ReadsNoPowerOnSetup)
{
    ReadbackSetup setup = ThreePhaseSetup();
    setup.profile.identity = QStringLiteral("KORVANTH,KQ15-1ZE,1,REV 4.40");
    setup.values["SYST:CONF:NOUT"] = QStringLiteral("ONE");
    setup.values["LIM:PHAS"] = QStringLiteral("0");
    Connect(setup);
    ASSERT_EQ(gModelIndex, 12);
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gPhaseMode, PhaseSingle);
    const QStringList lines = link.Source().Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("inst:coup none;:inst:nsel 1")));
    EXPECT_TRUE(lines.filter(QStringLiteral("pons:")).isEmpty());
    EXPECT_EQ(lines.filter(QStringLiteral("outp:imp:")).size(), 4);
}

TEST_F(Edges, CatalogueReplies)
{
    Connect();
    gOption[OptAdv] = 1;
    host().ResetWaveformList();
    // 14 characters: asked again after 500 ms; 15: not.
    Answer("TRACe:CATalog?", QStringLiteral("\"SINEWAVE,SQU\""));
    ReadWaveformCatalog(gModelIndex);
    EXPECT_EQ(Count(QStringLiteral("trac:cat?")), 2);
    link.Source().ClearLog();
    Answer("TRACe:CATalog?", QStringLiteral("\"SINEWAVE,SQUA\""));
    ReadWaveformCatalog(gModelIndex);
    EXPECT_EQ(Count(QStringLiteral("trac:cat?")), 1);
    EXPECT_EQ(gWaveNames[1], QStringLiteral("SQUA"));
    EXPECT_TRUE(gWaveNames[2].isEmpty());

    // 66 names: the catalogue read fails and the default table comes back; clip levels are not read.
    QStringList names;
    for (int i = 0; i < 66; ++i) names << QStringLiteral("W%1").arg(i);
    Answer("TRACe:CATalog?", QLatin1Char('"') + names.join(u',') + QLatin1Char('"'));
    link.Source().ClearLog();
    gPhase[0].ClipIndex = 3;
    ReadWaveformCatalog(gModelIndex);
    EXPECT_EQ(host().StatusText(1), QLatin1String(kCatalogFailedText));
    EXPECT_EQ(gWaveNames[2], QStringLiteral("CLIPSINE"));
    EXPECT_TRUE(gWaveNames[3].isEmpty());
    EXPECT_EQ(gPhase[0].ClipIndex, 3);
    EXPECT_TRUE(link.Source().Lines().filter(QStringLiteral("csin")).isEmpty());
    EXPECT_FALSE(gCatalogBusy);
}

// A name in the catalogue goes back to the source in commands ("func <name>", "trac:del <name>"): one
// that could carry a second command is not taken.
TEST_F(Edges, CatalogueNamesThatCouldCarryACommandAreNotTaken)
{
    Connect();
    gOption[OptAdv] = 1;
    host().ResetWaveformList();
    Answer("TRACe:CATalog?", QStringLiteral("\"SINEWAVE,SQUARE,CLIPSINE,A;OUTP ON,GOOD_1, spaced ,123,A'B\""));
    ReadWaveformCatalog(gModelIndex);
    EXPECT_TRUE(gWaveNames[3].isEmpty());
    EXPECT_EQ(gWaveNames[4], QStringLiteral("GOOD_1"));
    EXPECT_EQ(gWaveNames[5], QStringLiteral("SPACED"));
    EXPECT_EQ(gWaveNames[6], QStringLiteral("123"));
    EXPECT_TRUE(gWaveNames[7].isEmpty());
}

TEST_F(Edges, Iec413ModeQuestion)
{
    Connect();
    gOption[OptAdv] = 1;
    gOption[Opt413] = 1;
    gOutputMode = ModeAc;
    link.Source().SetValue(QStringLiteral("IEC413"), QStringLiteral("1"));
    gWaveNames[3] = QStringLiteral("KEEP");
    gWaveCount = 59;

    SetMsgBoxResponder([](const MsgBoxRequest&) { return Answered(vbNo); });
    ReadWaveformCatalog(gModelIndex);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("WARNING: IEC 61000-4-13 State is ON. This blocks\r\n")));
    EXPECT_EQ(MsgBoxLog()[0].title, gAppTitle);
    EXPECT_EQ(gWaveNames[3], QStringLiteral("KEEP"));
    EXPECT_EQ(Count(QStringLiteral("trac:cat?")), 0);
    EXPECT_FALSE(gCatalogBusy);

    bool disabledDuringWait = false;
    link.Source().Register(QStringLiteral("IEC413:STATe?"), [&](FakeSource& s, const ScpiCommand&) {
        disabledDuringWait = disabledDuringWait || !host().MainWindowEnabled();
        s.Reply(s.Value(QStringLiteral("IEC413")));
    });
    SetMsgBoxResponder([](const MsgBoxRequest&) { return Answered(vbYes); });
    gWaveListCount = 7; // 7 x 0.5 = 3.5 gives 4, and 6 more seconds
    link.Source().ClearLog();
    const qint64 start = Clock::NowMs();
    ReadWaveformCatalog(gModelIndex);
    EXPECT_GE(Clock::NowMs() - start, 10000);
    const QStringList lines = link.Source().Lines();
    const int off = lines.indexOf(QStringLiteral("iec413:stat off"));
    ASSERT_GE(off, 2);
    EXPECT_EQ(lines[off - 1], QStringLiteral("abort"));
    EXPECT_EQ(lines[off - 2], QStringLiteral("abort"));
    EXPECT_TRUE(disabledDuringWait);
    EXPECT_TRUE(host().MainWindowEnabled());
    EXPECT_EQ(gWaveNames[3], QStringLiteral("RAMP"));
}

TEST_F(Edges, WaveformOfAPhase)
{
    Connect();
    ReadHardwareConfig(gModelIndex);
    host().ResetWaveformList();
    link.Source().SetValue(QStringLiteral("CAT"), QStringLiteral("\"SINEWAVE,SQUARE,CLIPSINE,A,B,USERWAVE,C,D,E,USERWAVE\""));
    link.Source().SelectPhase(1);
    link.Source().SetPhaseValue(QStringLiteral("FUNC"), QStringLiteral("userwave"));
    link.Source().SelectPhase(2);
    link.Source().SetPhaseValue(QStringLiteral("FUNC"), QStringLiteral("USERWAVE_LONGNAME"));
    link.Source().SelectPhase(3);
    link.Source().SetPhaseValue(QStringLiteral("FUNC"), QStringLiteral("CSIN"));
    link.Source().SetValue(QStringLiteral("CAT"), QStringLiteral("\"SINEWAVE,SQUARE,CLIPSINE,A,B,USERWAVE,C,D,E,USERWAVE,USERWAVE_LON\""));
    ReadSteadyState(gModelIndex);
    EXPECT_EQ(gPhase[0].Waveform, 9);  // the highest register of that name
    EXPECT_EQ(gPhase[1].Waveform, 10); // compared by its first 12 characters
    EXPECT_EQ(gPhase[2].Waveform, 2);
}

TEST_F(Edges, DcOffsetOfOldFirmwareInAcDcMode)
{
    for (const char* rev : {"REV 1.10", "REV 1.20"}) {
        ResetInterfaceObjects();
        gPhase[0].DcOffset = 3.25f;
        FakeLink local;
        ReadbackSetup setup = ThreePhaseSetup();
        setup.profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,1,") + QLatin1String(rev);
        setup.values["MODE"] = QStringLiteral("ACDC");
        setup.values["SYST:CONF:NOUT"] = QStringLiteral("ONE");
        for (auto& ph : setup.phases) {
            ph["VOLT:DC"] = QStringLiteral("12.5");
            ph["VOLT:OFFS"] = QStringLiteral("0");
        }
        ApplySetup(local.Source(), setup);
        const quint16 port = local.Server().StartTcp();
        QString msg = QStringLiteral("127.0.0.1");
        gInterfaceType = InterfaceLan;
        gModelIndex = OpenAndIdentify(InterfaceLan, port, 0, msg);
        ASSERT_EQ(gModelIndex, 5);
        ReadSteadyState(gModelIndex);
        EXPECT_EQ(gOutputMode, ModeAcDc);
        EXPECT_EQ(gPhase[0].Voltage, 12.5f) << rev;
        // Firmware 1.10 answers 0 for a small offset: the stored offset stays.
        EXPECT_EQ(gPhase[0].DcOffset, QByteArray(rev) == "REV 1.10" ? 3.25f : 0.0f) << rev;
    }
}

TEST_F(Edges, PhaseRotation)
{
    Connect();
    gPhase[0].PhaseAngle = 0;
    gPhase[1].PhaseAngle = 240;
    gPhase[2].PhaseAngle = 120;
    EXPECT_TRUE(EnsurePhaseRotation());
    EXPECT_TRUE(link.Source().Lines().isEmpty());
    EXPECT_TRUE(MsgBoxLog().isEmpty());

    // Output open, B at 120: the rotation is sent without asking, and the stored angles follow.
    gOutputOn = 0;
    gPhase[1].PhaseAngle = 120;
    gPhase[2].PhaseAngle = 240;
    EXPECT_TRUE(EnsurePhaseRotation());
    link.Source().WaitForLastLine(QStringLiteral("inst:nsel 2;:phase 240;:inst:nsel 3;:phase 120"));   // no query follows it
    EXPECT_EQ(link.Source().Lines(), QStringList{"inst:nsel 2;:phase 240;:inst:nsel 3;:phase 120"});
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(gPhase[1].PhaseAngle, 240.0f);
    EXPECT_EQ(gPhase[2].PhaseAngle, 120.0f);
    EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("PHAS"), 2), QStringLiteral("240"));

    // Output closed: the operator is asked; No sends nothing.
    gOutputOn = 1;
    gPhase[1].PhaseAngle = 0;
    link.Source().ClearLog();
    SetMsgBoxResponder([](const MsgBoxRequest&) { return Answered(vbNo); });
    EXPECT_FALSE(EnsurePhaseRotation());
    EXPECT_TRUE(link.Source().Lines().isEmpty());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
    // The angles are written with the degree sign.
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("A = 0°, B = 240° and C = 120°.")));
    EXPECT_EQ(gPhase[1].PhaseAngle, 0.0f);

    SetMsgBoxResponder([](const MsgBoxRequest&) { return Answered(vbYes); });
    EXPECT_TRUE(EnsurePhaseRotation());
    link.Source().WaitForLastLine(QStringLiteral("outp 1"));
    EXPECT_EQ(link.Source().Lines(),
              (QStringList{"outp 0", "inst:nsel 2;:phase 240;:inst:nsel 3;:phase 120", "outp 1"}));
    EXPECT_EQ(gPhase[1].PhaseAngle, 240.0f);
}

TEST_F(Edges, TriggerStateWaits)
{
    Connect();
    bool abort = false;
    EXPECT_EQ(WaitTrigState(abort, QStringLiteral("IDLE")), QString());
    EXPECT_EQ(link.Source().Lines(), (QStringList{"trig:stat?", "*esr?"}));

    // A source that reports an error on every pass and never gets idle: the wait ends at its bound.
    link.Source().Register(QStringLiteral("TRIGger:STATe?"), [](FakeSource& s, const ScpiCommand&) {
        s.PushError(-221, QStringLiteral("Settings conflict"));
        s.Reply(QStringLiteral("RUNNING"));
    });
    Clock::SetSpeed(100);
    link.Source().ClearLog();
    const qint64 start = Clock::NowMs();
    const QString errors = AbortAndWaitTrigState(abort, QStringLiteral("IDLE"));
    EXPECT_GE(Clock::NowMs() - start, kTrigStateWaitLimitMs);
    EXPECT_LT(Clock::NowMs() - start, kTrigStateWaitLimitMs + ScaledMs(60000));   // 0.6 s real at this speed: room for a loaded machine
    EXPECT_TRUE(errors.startsWith(QStringLiteral("-221,\"Settings conflict\"")));
    EXPECT_TRUE(host().StatusText(1).startsWith(QStringLiteral("Time-out waiting for the trigger state")));
    EXPECT_EQ(link.Source().Lines().first(), QStringLiteral("abort"));

    // The caller's flag ends it at once.
    abort = true;
    link.Source().ClearLog();
    WaitTrigState(abort, QStringLiteral("IDLE"));
    EXPECT_EQ(link.Source().Lines().count(QStringLiteral("trig:stat?")), 1);

    // A source that falls silent ends the wait at its first unanswered query, with that said: no wait to
    // the bound against a source that answers nothing.
    abort = false;
    FakeFaults silent;
    silent.silentAt = QStringLiteral("trig:stat?");
    link.Source().SetFaults(silent);
    link.Source().ClearLog();
    const qint64 silentStart = Clock::NowMs();
    const TrigStateWait wait = WaitForTrigState(abort, QStringLiteral("IDLE"), true);
    EXPECT_EQ(wait.end, TrigStateEnd::LostReply);
    EXPECT_EQ(wait.lostQuery, QStringLiteral("trig:stat?"));
    EXPECT_LT(Clock::NowMs() - silentStart, kTrigStateWaitLimitMs);
    EXPECT_EQ(link.Source().Lines().count(QStringLiteral("trig:stat?")), 1);
    // The next wait's query is not written while the link still owes that reply: its status says so, and
    // does not call it unanswered.
    AbortAndWaitTrigState(abort, QStringLiteral("IDLE"));
    EXPECT_EQ(host().StatusText(1), QStringLiteral("\"trig:stat?\" not sent: the source has not answered \"trig:stat?\""));
    link.Source().SetFaults({});

    // In simulation nothing is sent.
    gInterfaceType = InterfaceSimulation;
    link.Source().ClearLog();
    EXPECT_EQ(WaitTrigState(abort, QStringLiteral("IDLE")), QString());
    EXPECT_TRUE(link.Source().Lines().isEmpty());
}

TEST_F(Edges, GermanLocaleReadsAndWritesPoints)
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setlocale(LC_ALL, "de_DE.UTF-8");
    ReadbackSetup setup = ThreePhaseSetup();
    setup.profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,1,REV 1.10");
    setup.values["PONS:FREQ"] = QStringLiteral("50.5");
    setup.values["MODE"] = QStringLiteral("ACDC");
    setup.values["FREQ"] = QStringLiteral("400.25");
    for (auto& ph : setup.phases) ph["VOLT:OFFS"] = QStringLiteral("0");
    Connect(setup);
    EXPECT_EQ(gFirmwareRevNum, 1.1f);
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gPonFreq, 50.5f);
    EXPECT_EQ(gPonWaveGroup, 2);
    gPhase[0].DcOffset = 3.25f;
    ReadSteadyState(gModelIndex);
    EXPECT_EQ(gFreq, 400.25f);
    EXPECT_EQ(gPhase[0].DcOffset, 3.25f);
    for (const QString& line : link.Source().Lines()) EXPECT_FALSE(line.contains(QLatin1Char(','))) << line.toStdString();
    QLocale::setDefault(old);
    setlocale(LC_ALL, "C");
}

TEST(ReadBackSimulation, NothingIsSentAndTheModelGivesTheValues)
{
    ResetProgramState();
    gInterfaceType = InterfaceSimulation;
    gModelIndex = 5;
    SetModelParameters(gModelIndex);
    host().ResetWaveformList();
    gWaveNames[4] = QStringLiteral("USER");
    gVoltRange = RangeHigh;
    gPhase[1].Voltage = 120;
    Clock::SetSpeed(50);
    ReadSteadyState(gModelIndex);
    Clock::SetSpeed(1);
    EXPECT_EQ(gPhaseMode, PhaseThree); // the model's default phase mode is not asked
    EXPECT_EQ(gWaveNames[0], QStringLiteral("SINEWAVE"));
    EXPECT_EQ(gWaveNames[2], QStringLiteral("CLIPSINE"));
    EXPECT_TRUE(gWaveNames[4].isEmpty());
    EXPECT_EQ(gPhase[1].Voltage, 120.0f);
    EXPECT_EQ(gMaxAcVolt, (std::array<float, 3>{300, 300, 300}));
    gOutputMode = ModeDc;
    gVoltRange = RangeLow;
    ReadMaxAcVoltage(1);
    EXPECT_EQ(gMaxAcVolt[1], 200.0f);
    gOutputMode = ModeAc;
    gVoltRange = RangeOptional;
    ReadMaxAcVoltage(3);
    EXPECT_EQ(gMaxAcVolt[2], 400.0f);
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Ready"));
}

TEST_F(Edges, EmptyRepliesLeaveRangeAndWaveformAlone)
{
    ReadbackSetup setup = ThreePhaseSetup();
    setup.values["SYST:CONF:NOUT"] = QStringLiteral("ONE");
    Connect(setup);
    ReadHardwareConfig(gModelIndex);
    host().ResetWaveformList(); // registers 3 and up are free (empty names)
    Answer("[SOURce:]VOLTage:RANGe?", QString());
    Answer("[SOURce:]FUNCtion?", QString());
    gVacOptMax = 0; // a model without the optional range: an empty reply reads as 0
    gVoltRange = RangeLow;
    gPhase[0].Waveform = 1;
    ReadSteadyState(gModelIndex);
    EXPECT_EQ(gVoltRange, RangeLow);
    EXPECT_EQ(gPhase[0].Waveform, 1);
}

// A read-back that is no reading (SCPI's codes, a value beyond a reading's range, "abc") is taken as an
// empty reply at that step: the frequency, voltage, current limit and phase stay as they were (never the
// 905 Hz limit, 150 V, -9.9E37 A or 360 degrees they would be clamped or read to), and the first status-bar
// panel names the reply when the read-back is done; no box opens.
TEST_F(Edges, SteadyStateRepliesThatAreNoReadingsLeaveTheSettings)
{
    ReadbackSetup setup = ThreePhaseSetup();
    setup.phases[0]["VOLT"] = QStringLiteral("9.9E37");
    setup.phases[0]["CURR"] = QStringLiteral("-9.9E37");
    setup.phases[0]["PHAS"] = QStringLiteral("3.5e38");
    Connect(setup);
    ReadHardwareConfig(gModelIndex);
    gFreq = 400;
    gPhase[0].Voltage = 115;
    gPhase[0].CurrLimit = 10;
    gPhase[0].PhaseAngle = 0;
    ClearMsgBoxLog();
    Answer("FREQuency?", QStringLiteral("9.91E37"));
    ReadSteadyState(gModelIndex);
    EXPECT_EQ(gFreq, 400.0f);
    EXPECT_EQ(gPhase[0].Voltage, 115.0f);
    EXPECT_EQ(gPhase[0].CurrLimit, 10.0f);
    EXPECT_EQ(gPhase[0].PhaseAngle, 0.0f);
    EXPECT_TRUE(host().StatusText(1).startsWith(QStringLiteral("Ready. Not taken: the reply \"9.91E37\" to \"freq?\", which is not a number (and ")))
        << host().StatusText(1).toStdString();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

// A model limit that is no reading leaves its limit, field by field: "lim:freq?" "16,9.91E37" keeps the
// maximum, "16,1000" reads as ever; "lim:phase?" "abc" keeps the angle, quietly.
TEST_F(Edges, ModelLimitsThatAreNoReadingsLeaveTheLimits)
{
    Connect();
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gFreqMin, 16.0f);
    EXPECT_EQ(gFreqMax, 905.0f);
    Answer("LIMit:FREQuency?", QStringLiteral("16,1000"));
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gFreqMin, 16.0f);
    EXPECT_EQ(gFreqMax, 1000.0f);
    EXPECT_EQ(host().StatusText(1), QLatin1String(kHwConfigDoneText));
    ClearMsgBoxLog();
    Answer("LIMit:FREQuency?", QStringLiteral("20,9.91E37"));
    Answer("LIMit:PHASe?", QStringLiteral("abc"));
    ReadHardwareConfig(gModelIndex);
    EXPECT_EQ(gFreqMin, 20.0f);
    EXPECT_EQ(gFreqMax, 1000.0f);
    EXPECT_EQ(gModelPhaseAngle, 120.0f);
    EXPECT_TRUE(host().StatusText(1).startsWith(QLatin1String(kHwConfigDoneText) + QStringLiteral(" Not taken: the reply \"9.91E37\" to \"lim:freq?\"")))
        << host().StatusText(1).toStdString();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

// Each range field read by its leading number: a unit after it ("150V", "300 V") is no reason to refuse it.
TEST_F(Edges, RangeLimitsAreReadByTheirLeadingNumber)
{
    Connect();
    gOutputMode = ModeAc;
    Answer("LIMit:VOLTage?", QStringLiteral("100,200,0"));
    ReadRangeLimits();
    ASSERT_EQ(gRangeLow, 100.0);
    host().SetStatusText(1, {});
    Answer("LIMit:VOLTage?", QStringLiteral("150V,300 V, 400"));
    ReadRangeLimits();
    EXPECT_EQ(gRangeLow, 150.0);
    EXPECT_EQ(gRangeHigh, 300.0);
    EXPECT_EQ(gRangeOpt, 400.0);
    EXPECT_TRUE(host().RangeButtonVisible(RangeOptional));
    EXPECT_EQ(host().OptionalRangeCaption(), QStringLiteral("400 V"));
    EXPECT_FALSE(host().StatusText(1).contains(QStringLiteral("Not taken"))) << host().StatusText(1).toStdString();
}

// Range limits not read (a SCPI code, a field with no number, no reply): named in the status bar, and the
// limits and the range controls stay as they were.
TEST_F(Edges, RangeLimitsNotReadChangeNothing)
{
    Connect();
    gLanTimeout = 20000;
    gOutputMode = ModeAc;
    Answer("LIMit:VOLTage?", QStringLiteral("150,300,400"));
    ReadRangeLimits();
    gVoltRange = RangeLow;
    struct Case {
        const char* what;
        QString reply;   // null: no reply
    } const cases[] = {
        {"not a number", QStringLiteral("9.91E37,300,400")},
        {"no number", QStringLiteral("150,abc,400")},
        {"a code with a unit", QStringLiteral("150,9.91E37V,400")},
        {"no digits", QStringLiteral("150,300,V")},
        {"infinity", QStringLiteral("150,300,9.9E37")},
        {"no reply", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host().SetStatusText(1, {});
        if (c.reply.isNull()) {
            gLanTimeout = 2000;
            link.Source().Register(QStringLiteral("LIMit:VOLTage?"), [](FakeSource&, const ScpiCommand&) {});
        } else {
            Answer("LIMit:VOLTage?", c.reply);
        }
        ReadRangeLimits();
        EXPECT_EQ(gRangeLow, 150.0);
        EXPECT_EQ(gRangeHigh, 300.0);
        EXPECT_EQ(gRangeOpt, 400.0);
        EXPECT_EQ(gVoltRange, RangeLow);
        EXPECT_TRUE(host().RangeButtonVisible(RangeLow));
        EXPECT_TRUE(host().RangeButtonVisible(RangeHigh));
        EXPECT_TRUE(host().RangeButtonVisible(RangeOptional));
        EXPECT_EQ(host().OptionalRangeCaption(), QStringLiteral("400 V"));
        EXPECT_TRUE(host().StatusText(1).startsWith(QStringLiteral("Not taken: "))) << host().StatusText(1).toStdString();
        EXPECT_TRUE(host().StatusText(1).contains(QStringLiteral("lim:volt?"))) << host().StatusText(1).toStdString();
    }
}
