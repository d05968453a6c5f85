// AcquireWaveform against the fake source over each interface: the commands, the fetch query, the block
// read by its header (binary and ASCII), the blocks asked for, and the failures that leave the samples.
#include "common/qtprinters.h"
#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "measure/measfixture.h"
#include "measure/wavecapture.h"
#include "fakesource/sampleblock.h"

#include <QRegularExpression>

namespace {

class RecordingSink : public WaveSink {
public:
    void SetStatus(const QString& text) override { statuses << text; }
    void ShowAbort(bool visible) override { abortShown = abortShown || visible; }
    void SetBusy(bool) override {}
    QStringList statuses;
    bool abortShown = false;
};

enum class Wire { Lan, Serial, NiGpib, Sicl };

const char* Name(Wire w)
{
    switch (w) {
    case Wire::Lan: return "LAN";
    case Wire::Serial: return "RS-232";
    case Wire::NiGpib: return "NI GPIB";
    default: return "SICL";
    }
}

class WaveCapture : public MeasFixture {
protected:
    void Use(FakeLink& link, Wire w)
    {
        switch (w) {
        case Wire::Lan: ASSERT_TRUE(link.UseLan()); break;
        case Wire::Serial: ASSERT_TRUE(link.UseSerial()); break;
        case Wire::NiGpib: link.UseNiGpib(); break;
        case Wire::Sicl: link.UseSicl(); break;
        }
    }
    // The lines the source took, without the error-queue reads.
    static QStringList Lines(FakeLink& link) { return Traffic(link.Source().Lines()); }
    WaveTrace trace;
    RecordingSink sink;
};

} // namespace

TEST_F(WaveCapture, EachInterfaceFetchesTheBlocksAskedForInBothForms)
{
    struct Case { int size, offset; };
    const Case buffers[] = {{16, 0}, {4, 2}, {1, 15}, {8, 0}};
    for (Wire w : {Wire::Lan, Wire::Serial, Wire::NiGpib, Wire::Sicl}) {
        for (bool ascii : {false, true}) {
            for (const Case& b : buffers) {
                if (ascii && b.size + b.offset > 8) continue;
                SCOPED_TRACE(testing::Message() << Name(w) << (ascii ? " ASCII " : " binary ") << b.size << " blocks from " << b.offset);
                ResetInterfaceObjects();
                FakeLink link;
                Use(link, w);
                link.Source().SetValue(QStringLiteral("ARRAY"), ascii ? QStringLiteral("ASC") : QStringLiteral("BIN"));
                gAsciiTransfers = ascii;
                gTraceBufSize = b.size;
                gTraceBufOffset = b.offset;
                gAcqInterval = 10.4f;
                trace = WaveTrace{};
                trace.mParam = ParamVoltage;
                ASSERT_TRUE(AcquireWaveform(trace, sink, trace.mVoltSamples, true, 0, 1));
                const QString fetch = w == Wire::Lan || (b.size == 16 && b.offset == 0)
                                          ? QStringLiteral("fetch:arr:volt?")
                                          : QStringLiteral("fetch:arr:volt? %1,%2").arg(b.offset).arg(b.size);
                QStringList expected = {"sens:swe:tint 10.4", "sens:swe:tint?", "sens:swe:offs 0", "trig:sync:sour phase",
                                        "trig:sync:phas 0.0", "trig:acq:sour sync", "inst:coup none;:inst:nsel 2",
                                        "init:acq", fetch};
                if (w == Wire::Serial) expected << "*cls" << "*cls";
                link.Source().WaitForLines(int(expected.size()), 2000);
                EXPECT_EQ(Lines(link), expected);
                const int n = b.size * 256;
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(trace.mVoltSamples[size_t(i)], float(2000 + b.offset * 256 + i)) << i;
                if (n < 4096) {
                    EXPECT_EQ(trace.mVoltSamples[size_t(n)], 0.0f);
                }
                EXPECT_EQ(trace.mVoltMin, float(2000 + b.offset * 256));
                EXPECT_EQ(trace.mVoltMax, float(2000 + b.offset * 256 + n - 1));
                EXPECT_EQ(trace.mWaveKind, QStringLiteral("Voltage phase B"));
                EXPECT_EQ(sink.statuses.last(), QStringLiteral("Ready"));
            }
        }
    }
}

TEST_F(WaveCapture, FollowingArraysAndSynchronisedCapturesOnlyFetch)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOutputMode = ModeDc;
    ASSERT_TRUE(AcquireWaveform(trace, sink, trace.mCurrSamples, true, 1, 0));
    EXPECT_FALSE(Lines(link).join(';').contains(QStringLiteral("trig:sync")));   // DC: no phase trigger
    EXPECT_EQ(trace.mCurrSamples[3], 1003.0f / 4);
    for (bool sync : {false, true}) {
        link.Source().ClearLog();
        gAcqSyncToTransient = sync ? 1 : 0;
        ASSERT_TRUE(AcquireWaveform(trace, sink, trace.mVoltSamples, sync, 0, 2));
        EXPECT_EQ(Lines(link), (QStringList{"sens:swe:tint 10.4", "sens:swe:tint?", "inst:coup none;:inst:nsel 3",
                                            "fetch:arr:volt?"}));
    }
}

TEST_F(WaveCapture, TheSourcesIntervalIsTakenAndNoReplyKeepsTheOldOne)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    link.Source().SetValue(QStringLiteral("sweTint"), QStringLiteral("20.8"));
    trace.mSampleInterval = 25.6f;
    AcquireWaveform(trace, sink, trace.mVoltSamples, false, 0, 0);
    EXPECT_FLOAT_EQ(gAcqInterval, 20.8f);
    EXPECT_FLOAT_EQ(trace.mSampleInterval, 20.8f);
    link.Source().SetValue(QStringLiteral("sweTint"), QStringLiteral("<none>"));
    gAcqInterval = 52;
    AcquireWaveform(trace, sink, trace.mVoltSamples, false, 0, 0);
    EXPECT_FLOAT_EQ(gAcqInterval, 20.8f);
}

TEST_F(WaveCapture, ShortBlocksAndASilentLineLeaveTheSamples)
{
    struct Case { Wire wire; const char* key; const char* value; bool silent; };
    const Case cases[] = {
        {Wire::Lan, "fetchShort", "2048", false},  {Wire::NiGpib, "fetchShort", "100", false},
        {Wire::Sicl, "fetchShort", "4095", false}, {Wire::Serial, "fetchShort", "10", false},
        {Wire::Serial, "fetchCut", "1000", false}, {Wire::Serial, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.wire) << ' ' << c.key << ' ' << c.value);
        ResetInterfaceObjects();
        FakeLink link;
        Use(link, c.wire);
        if (*c.key) link.Source().SetValue(QLatin1String(c.key), QLatin1String(c.value));
        if (c.silent) {
            FakeFaults f;
            f.silent = true;
            link.Source().SetFaults(f);
        }
        trace = WaveTrace{};
        trace.mVoltSamples.fill(7.0f);
        trace.mVoltMax = 99;
        ClearMsgBoxLog();
        sink.statuses.clear();
        EXPECT_FALSE(AcquireWaveform(trace, sink, trace.mVoltSamples, true, 0, 0));
        EXPECT_EQ(sink.statuses.last(), QString::fromLatin1(kWaveTransferError));
        EXPECT_EQ(std::count(trace.mVoltSamples.begin(), trace.mVoltSamples.end(), 7.0f), 4096);
        EXPECT_EQ(trace.mVoltMax, 99.0f);
        ASSERT_FALSE(MsgBoxLog().isEmpty());
        EXPECT_EQ(MsgBoxLog().last().style, int(vbInformation));
    }
}

TEST_F(WaveCapture, AFailedGpibSendSaysSoAndStoresTheStartExtremes)
{
    FakeLink link;
    link.UseNiGpib();
    trace.mVoltSamples.fill(7.0f);
    // The send of the fetch query fails: it follows the second error-queue read (the one after the phase
    // selection).
    int esrReads = 0;
    link.Source().Register(QStringLiteral("*ESR?"), [&link, &esrReads](FakeSource& src, const ScpiCommand&) {
        src.Reply(QString::number(src.TakeEventStatus()));
        if (++esrReads == 2) link.Gpib().FailNext(QStringLiteral("Send"), 1);
    });
    AcquireWaveform(trace, sink, trace.mVoltSamples, false, 0, 0);
    EXPECT_TRUE(sink.statuses.contains(QStringLiteral("ERROR: Error sending IEEE command")));
    EXPECT_EQ(trace.mVoltSamples[0], 7.0f);
    EXPECT_EQ(trace.mVoltMax, -32000.0f);
    EXPECT_EQ(trace.mVoltMin, 32000.0f);
}

TEST_F(WaveCapture, CaptureWaitNeverDividesByZero)
{
    EXPECT_EQ(CaptureWaitMs(25.6f, 45), 137);   // 104.9 + 22.2 + 10
    EXPECT_EQ(CaptureWaitMs(10.4f, 0), 115);    // 16 Hz when the model gives no lowest frequency
}

TEST_F(WaveCapture, SimulationSynthesisesTheProgrammedPhase)
{
    gInterfaceType = InterfaceSimulation;
    gOutputOn = 1;
    gFreq = 60;
    gAcqInterval = 25.6f;
    trace.mSampleInterval = 25.6f;
    gPhase[0].Voltage = 120;
    ASSERT_TRUE(AcquireWaveform(trace, sink, trace.mVoltSamples, true, 0, 0));
    EXPECT_NEAR(trace.mVoltMax, 169.7, 0.05);
    EXPECT_NEAR(trace.mVoltMin, -169.7, 0.05);
    EXPECT_EQ(sink.statuses.first(), QStringLiteral("Retrieving Phase A Timing Data..."));
}

// A reply to the array query that is no data block: no waveform data came. The samples, extremes, time
// stamp and kind stay, "Ready" never shows, and nothing more is asked.
TEST_F(WaveCapture, AReplyThatIsNoBlockKeepsThePreviousTrace)
{
    for (const char* reply : {"0", "-113,\"Undefined header\"", ""}) {
        SCOPED_TRACE(reply);
        ResetInterfaceObjects();
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        link.Source().Register(QStringLiteral("FETCh:ARRay:VOLTage?"),
                               [reply](FakeSource& src, const ScpiCommand&) { src.Reply(QString::fromLatin1(reply)); });
        trace = WaveTrace{};
        trace.mParam = ParamVoltage;
        trace.mVoltSamples.fill(7.0f);
        trace.mVoltMax = 99;
        trace.mVoltMin = -99;
        trace.mAcqDate = QStringLiteral("before");
        trace.mWaveKind = QStringLiteral("Voltage phase C");
        ClearMsgBoxLog();
        sink.statuses.clear();
        EXPECT_FALSE(AcquireWaveform(trace, sink, trace.mVoltSamples, true, 0, 0));
        EXPECT_FALSE(sink.statuses.contains(QStringLiteral("Ready")));
        EXPECT_EQ(sink.statuses.last(), QString::fromLatin1(kWaveTransferError));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("No waveform data came"))) << MsgBoxLog()[0].prompt.toStdString();
        EXPECT_EQ(std::count(trace.mVoltSamples.begin(), trace.mVoltSamples.end(), 7.0f), 4096);
        EXPECT_EQ(trace.mVoltMax, 99.0f);
        EXPECT_EQ(trace.mVoltMin, -99.0f);
        EXPECT_EQ(trace.mAcqDate, QStringLiteral("before"));
        EXPECT_EQ(trace.mWaveKind, QStringLiteral("Voltage phase C"));
        link.Source().WaitForLines(9, 2000);
        EXPECT_EQ(Lines(link).last(), QStringLiteral("fetch:arr:volt?"));
    }
}

// A whole, honest block of 4,096 singles (a ramp) with SCPI's "not a number" (9.91E37) as sample 101 is no
// capture, binary or as hexadecimal digits: refused naming the sample, the trace as it was (never a subtitle
// of 99100000000000000000000000000000000000.00 V, nor the code saved as a sample).
TEST_F(WaveCapture, ASampleThatIsSCPIsNotANumberRefusesTheBlockNamingIt)
{
    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "hexadecimal" : "binary");
        ResetInterfaceObjects();
        FakeLink link;
        ASSERT_TRUE(link.UseLan());
        gAsciiTransfers = ascii;
        gTraceBufSize = 16;
        gTraceBufOffset = 0;
        link.Source().Register(QStringLiteral("FETCh:ARRay:VOLTage?"), [ascii](FakeSource& src, const ScpiCommand&) {
            std::vector<float> ramp(4096);
            for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 10.0f;
            ramp[100] = 9.91e37f;
            src.Reply(EncodeSampleBlock(ramp, ascii));
        });
        trace = WaveTrace{};
        trace.mParam = ParamVoltage;
        trace.mVoltSamples.fill(7.0f);
        trace.mVoltMax = 99;
        ClearMsgBoxLog();
        sink.statuses.clear();
        EXPECT_FALSE(AcquireWaveform(trace, sink, trace.mVoltSamples, true, 0, 0));
        EXPECT_FALSE(sink.statuses.contains(QStringLiteral("Ready")));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt,
                  QStringLiteral("The waveform data could not be read: sample 101 of 4096 is no reading (9.91e+37, not a number)."));
        EXPECT_EQ(std::count(trace.mVoltSamples.begin(), trace.mVoltSamples.end(), 7.0f), 4096);
        EXPECT_EQ(trace.mVoltMax, 99.0f);
    }
}
