#include "core/globals.h"
#include "link/waveformtransfer.h"
#include "platform/events/msgbox.h"

#include <gtest/gtest.h>

TEST(DecodeSingle, BigEndianFloats)
{
    EXPECT_EQ(DecodeSingle(QString("3F800000"), true), 1.0f);
    EXPECT_EQ(DecodeSingle(QString("3f800000"), true), 1.0f);
    EXPECT_EQ(DecodeSingle(QString("C0000000"), true), -2.0f);
    EXPECT_EQ(DecodeSingle(QString("00000000"), true), 0.0f);
    EXPECT_EQ(DecodeSingle(QString("42C80000"), true), 100.0f);
    EXPECT_EQ(DecodeSingle(QString("3EAAAAAB"), true), 1.0f / 3.0f);
    EXPECT_EQ(DecodeSingle(QString("00000001"), true), 1.4e-45f);   // smallest denormal
    const char raw[] = {char(66), char(200), 0, 0};
    EXPECT_EQ(DecodeSingle(QByteArrayView(raw, 4), false), 100.0f);
    const char neg[] = {char(0xC2), char(0xF6), char(0xE9), char(0x79)};
    EXPECT_FLOAT_EQ(DecodeSingle(QByteArrayView(neg, 4), false), -123.456f);
}

TEST(DecodeSingle, FailuresGiveZero)
{
    EXPECT_EQ(DecodeSingle(QString("3F80"), true), 0.0f);
    EXPECT_EQ(DecodeSingle(QString("3F8000G0"), true), 0.0f);
    EXPECT_EQ(DecodeSingle(QByteArrayView("\x42\xC8", 2), false), 0.0f);
    EXPECT_EQ(DecodeSingle(QString("7F800000"), true), 0.0f);   // infinity
    EXPECT_EQ(DecodeSingle(QString("7FC00000"), true), 0.0f);   // not a number
}

TEST(CheckWaveName, FirstCharacterMustBeACapital)
{
    gAppTitle = "KQZT GUI";
    ClearMsgBoxLog();
    EXPECT_TRUE(CheckWaveName("Wave1"));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    for (const char* bad : {"wave", "1WAVE", " WAVE", ""}) {
        ClearMsgBoxLog();
        EXPECT_FALSE(CheckWaveName(bad)) << bad;
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, QString("First character of waveform name must be alpha character A-Z\r\n"
                                                 "Transfer of %1 cancelled.").arg(bad));
        EXPECT_EQ(MsgBoxLog()[0].title, "KQZT GUI");
    }
}

TEST(ResampleScopeTrace, FlatMidScaleAndSlope)
{
    QByteArray reply(10, '#');
    reply.append(QByteArray(2000, char(128)));
    auto flat = ResampleScopeTrace(reply);
    ASSERT_TRUE(flat.has_value());
    for (float v : *flat) EXPECT_EQ(v, 0.0f);

    // Sample 199 followed by 200 in every position: a point taken at sub-step 0 is the sample itself.
    QByteArray ramp(10, '#');
    for (int n = 0; n < 2000; ++n) ramp.append(char(n % 2 ? 200 : 199));
    int lastProgress = 0, calls = 0;
    static int* sLast;
    static int* sCalls;
    sLast = &lastProgress;
    sCalls = &calls;
    auto out = ResampleScopeTrace(ramp, [](int p) { *sLast = p; ++*sCalls; });
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(calls, 16);
    EXPECT_EQ(lastProgress, 96);
    // Point 1 of block 0: k = 1, l = 244: h(1) = 3200 continued from h(0) = 3184.
    EXPECT_FLOAT_EQ((*out)[1], float(std::nearbyint(3200 + 16.0 * 244 / 256)) / 2048.0f - 1.0f);
    // Point 64 (block 1, i = 0): n = 125 (odd: 200) at sub-step 0.
    EXPECT_FLOAT_EQ((*out)[64], 0.5625f);

    EXPECT_FALSE(ResampleScopeTrace(QByteArray(100, 'x')).has_value());
}

#include "fakesource/fakelink.h"
#include "fakesource/fakescope.h"
#include "platform/events/windowlifetime.h"
#include "shell/runregistry.h"

#include <QWidget>

namespace {
// The fake scope at address 7 of the source's NI-488.2 board.
struct ScopeOnBus {
    ScopeOnBus()
    {
        link.UseNiGpib(1);
        gScopeAddress = 7;
        link.Gpib().Attach(7, &scope.Source());
    }
    FakeLink link;
    FakeScope scope;
};
} // namespace

TEST(DownloadScopeWaveform, FetchesAndResamplesTheTrace)
{
    ScopeOnBus bus;
    FakeScope& scope = bus.scope;
    QByteArray samples;
    for (int n = 0; n < 2000; ++n) samples.append(char(n % 2 ? 200 : 199));
    scope.SetSamples(samples);
    gArbWave.fill(9.0f);
    ClearMsgBoxLog();
    EXPECT_TRUE(DownloadScopeWaveform());
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << qPrintable(MsgBoxLog().value(0).prompt);
    EXPECT_EQ(scope.Source().Lines(), QStringList{"WAVE:DATA? "});
    EXPECT_FLOAT_EQ(gArbWave[64], 0.5625f);
    for (float v : gArbWave) EXPECT_GT(v, 0.5f);

    scope.SetSamples(QByteArray(2000, char(128)));
    EXPECT_TRUE(DownloadScopeWaveform());
    for (float v : gArbWave) EXPECT_EQ(v, 0.0f);
}

// Under another window's run the source's bus is the run's: the download is refused and named, nothing goes
// on the bus, and the buffer stays.
TEST(DownloadScopeWaveform, UnderAnotherWindowsRunIsRefusedAndWritesNothing)
{
    ScopeOnBus bus;
    FakeLink& link = bus.link;
    FakeScope& scope = bus.scope;
    QWidget runWindow, arbWindow;
    runWindow.setWindowTitle(QStringLiteral("Mil-Std 704 Test Tables"));
    const RunRegistration run(&runWindow, RunKind::Run, [] { return true; }, [] {});
    gArbWave.fill(0.25f);
    ClearMsgBoxLog();
    link.Gpib().ClearCalls();
    {
        const WindowHandlerScope own(&arbWindow);
        EXPECT_FALSE(DownloadScopeWaveform());
    }
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("The oscilloscope's waveform was not read: ")));
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("Mil-Std 704 Test Tables"))) << qPrintable(MsgBoxLog()[0].prompt);
    EXPECT_TRUE(link.Gpib().Calls().isEmpty());
    EXPECT_TRUE(scope.Source().Lines().isEmpty());
    for (float v : gArbWave) EXPECT_EQ(v, 0.25f);
}

TEST(DownloadScopeWaveform, NoScopeLeavesTheBufferAndSaysSo)
{
    FakeLink link;
    link.UseNiGpib(1);
    gScopeAddress = 9;   // nobody there
    gArbWave.fill(0.25f);
    ClearMsgBoxLog();
    EXPECT_FALSE(DownloadScopeWaveform());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("Error requesting DSO waveform data. Operation aborted."));
    for (float v : gArbWave) EXPECT_EQ(v, 0.25f);
}

#include "io/busmonitor.h"
#include "platform/events/clock.h"

#include <QLocale>
#include <vector>

namespace {

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BusMonitor::Instance().Reset();
        gCmdDelay = 0;
        gLanRecDelay = 0;
        gFirmwareRevNum = 4.4;
        gAppTitle = "KQZT GUI";
        ClearMsgBoxLog();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));   // the data must still carry points
        for (int i = 0; i < 1024; ++i) points[size_t(i)] = kPattern[i % 4];
        expectedData = "trac:data WAVE1";
        for (int i = 0; i < 256; ++i) expectedData += ",0.5,-1.0,0.1235,0.0";
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        Clock::SetSpeed(1);
    }
    QStringList SourceLines() { return link.Source().Lines(); }

    static constexpr float kPattern[4] = {0.5f, -1.0f, 0.123456f, 0.0f};
    std::vector<float> points = std::vector<float>(1024);
    QString expectedData;
    FakeLink link;
};

} // namespace

TEST_F(DownloadTest, LanSendsDefinitionErrorReadAndData)
{
    ASSERT_TRUE(link.UseLan());
    gLogCommands = true;
    EXPECT_TRUE(DownloadArbWaveform("WAVE1", 1023, points));
    ASSERT_TRUE(link.Source().WaitForLines(3));
    EXPECT_EQ(SourceLines(), (QStringList{"trac:def WAVE1", "*esr?", expectedData}));
    EXPECT_EQ(link.Source().Value("TRAC:POINTS:WAVE1"), "1024");
    EXPECT_EQ(link.Source().Value("CAT"), "\"WAVE1\"");
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(BusMonitor::Instance().Lines().contains("trac:data <waveform data>"));
}

TEST_F(DownloadTest, FullWaveformMemoryStopsBeforeTheData)
{
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue("TRAC:LIMIT", "0");
    EXPECT_FALSE(DownloadArbWaveform("WAVE1", 1023, points));
    EXPECT_EQ(SourceLines(), (QStringList{"trac:def WAVE1", "*esr?", "SYST:ERR?", "SYST:ERR?"}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "AC Source waveform memory is full. Please\r\nfree up custom waveform registers.\r\n"
                                     "-254,\"Media full\"\r\n");
    EXPECT_EQ(MsgBoxLog()[0].title, "KQZT GUI");
    EXPECT_EQ(MsgBoxLog()[0].style & 0x70, vbInformation);
}

TEST_F(DownloadTest, OtherErrorIsShownClearedAndTheDataStillGo)
{
    ASSERT_TRUE(link.UseLan());
    FakeFaults f;
    f.errorAfter = "trac:def";
    f.errorCode = -222;
    link.Source().SetFaults(f);
    EXPECT_TRUE(DownloadArbWaveform("WAVE1", 1023, points));
    ASSERT_TRUE(link.Source().WaitForLines(6));
    EXPECT_EQ(SourceLines(), (QStringList{"trac:def WAVE1", "*esr?", "SYST:ERR?", "SYST:ERR?", "*cls", expectedData}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, "-222,\"Data out of range\"\r\n: WAVE1");
}

TEST_F(DownloadTest, NiGpibWritesDirectly)
{
    link.UseNiGpib(1);
    EXPECT_TRUE(DownloadArbWaveform("WAVE1", 1023, points));
    QList<QByteArray> sent;
    for (const FakeGpibCall& c : link.Gpib().Calls())
        if (c.name == "Send") sent << c.data;
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.first(), "trac:def WAVE1");
    EXPECT_EQ(sent.last(), expectedData.toLatin1());
    EXPECT_EQ(link.Source().Value("TRAC:POINTS:WAVE1"), "1024");
}

TEST_F(DownloadTest, SiclWritesWithALineFeed)
{
    link.UseSicl(1);
    EXPECT_TRUE(DownloadArbWaveform("WAVE1", 3, points));
    QList<QByteArray> written;
    for (const FakeGpibCall& c : link.Gpib().Calls())
        if (c.name == "iwrite") written << c.data;
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written.first(), "trac:def WAVE1\n");
    EXPECT_EQ(written.last(), "trac:data WAVE1,0.5,-1.0,0.1235,0.0\n");
    EXPECT_EQ(gWriteCount, written.last().size());
}

TEST_F(DownloadTest, SimulationSendsNothingButWaitsAndLogs)
{
    gInterfaceType = InterfaceSimulation;
    gArbDownloadDelay = 200;
    gLogCommands = true;
    Clock::SetSpeed(10);
    const qint64 start = Clock::NowMs();
    EXPECT_TRUE(DownloadArbWaveform("WAVE1", 1023, points));
    EXPECT_GE(Clock::NowMs() - start, 400);
    EXPECT_TRUE(SourceLines().isEmpty());
    EXPECT_EQ(BusMonitor::Instance().Lines().last(), "trac:data <waveform data>");
}
