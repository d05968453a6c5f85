// AcquireWaveforms against the fake source over each interface: arming, the wait, the fetch query, the
// block read by its header in both forms, the ending; the failures that leave the samples as they were;
// the simulated samples; and the six fetches of one armed record in a three-phase pass.
#include "avionics/tables/profiles.h"
#include "common/timescale.h"
#include "avionics/tables/tables_capture.h"
#include "fakesource/sampleblock.h"
#include "measrig.h"
#include "measure/state.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <algorithm>
#include <limits>

namespace {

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

class RecordingCapture : public CaptureView {
public:
    void SetStatusText(const QString& text) override { status << text; }
    void SetBusy(bool b) override { busy += b ? 1 : -1; }
    bool AbortRequested() const override { return abort; }
    QStringList status;
    int busy = 0;
    bool abort = false;
};

class TableCapture : public MeasPassFixture {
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
    std::vector<float> values = std::vector<float>(kCaptureSamples, -7.0f);
    RecordingCapture capture;
};

} // namespace

TEST_F(TableCapture, EachInterfaceArmsSelectsAndFetchesInBothForms)
{
    for (Wire w : {Wire::Lan, Wire::Serial, Wire::NiGpib, Wire::Sicl}) {
        for (bool ascii : {false, true}) {
            SCOPED_TRACE(testing::Message() << Name(w) << (ascii ? " ASCII" : " binary"));
            ResetInterfaceObjects();
            FakeLink link;
            Use(link, w);
            link.Source().SetValue(QStringLiteral("ARRAY"), ascii ? QStringLiteral("ASC") : QStringLiteral("BIN"));
            gAsciiTransfers = ascii;
            gFreqMin = 16;
            std::fill(values.begin(), values.end(), -7.0f);
            capture = {};
            const qint64 start = Clock::NowMs();
            ASSERT_TRUE(AcquireWaveforms(values, 2, true, 0, 1, capture, Ms704MeasProfile()));
            const QStringList expected = {"trig:sync:sour phase", "trig:sync:phas 0", "trig:acq:sour sync",
                                          "inst:coup none;:inst:nsel 2", "init:acq", "fetc:arr:volt? 0,2", "*cls", "*cls"};
            link.Source().WaitForLines(16, 300);
            EXPECT_EQ(Lines(link), expected);
            for (int i = 0; i < 512; ++i) ASSERT_EQ(values[size_t(i)], float(2000 + i)) << i;
            EXPECT_EQ(values[512], -7.0f);
            EXPECT_EQ(capture.status.last(), QStringLiteral("Ready"));
            EXPECT_TRUE(capture.status.contains(QStringLiteral("Retrieving Voltage waveform for phase B")));
            EXPECT_EQ(capture.busy, 0);
            // The acquisition wait: 4096 samples at 10.4 us, a period at 16 Hz and 10 ms: 115 ms. The source
            // logs a line when its thread reads it, which a loaded machine delays: the arm's arrival can lag
            // its sending, the fetch cannot arrive before it was sent.
            qint64 armed = 0, fetched = 0;
            for (const FakeLogEntry& e : link.Source().Log()) {
                if (e.text() == QLatin1String("init:acq")) armed = e.timeMs;
                if (e.text().startsWith(QLatin1String("fetc:arr"))) fetched = e.timeMs;
            }
            EXPECT_LE(armed, fetched);
            EXPECT_GE(fetched - start, 115);
        }
    }
}

TEST_F(TableCapture, QueriesByBlocksOffsetAndSyntaxAndNoSyncInDc)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    struct Case { qint64 blocks; int offset; float firmware; int mode; const char* query; };
    const Case cases[] = {{16, 0, 4.4f, ModeAc, "fetc:arr:curr?"},
                          {2, 3, 4.4f, ModeAc, "fetc:arr:curr? 3,2"},
                          {16, 0, 3.0f, ModeAc, "fetc:arr:curr?;*wai"},
                          {1, 0, 4.4f, ModeDc, "fetc:arr:curr? 0,1"}};
    for (const Case& c : cases) {
        link.Source().ClearLog();
        gTraceBufOffset = c.offset;
        gFirmwareRevNum = c.firmware;
        gOutputMode = c.mode;
        ASSERT_TRUE(AcquireWaveforms(values, c.blocks, true, 1, 0, capture, Ms704MeasProfile())) << c.query;
        const QStringList lines = Lines(link);
        EXPECT_TRUE(lines.contains(QLatin1String(c.query))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.filter(QStringLiteral("trig:sync")).size(), c.mode == ModeDc ? 0 : 2);
        EXPECT_EQ(values[3], float(1000 + c.offset * 256 + 3) / 4);
    }
    EXPECT_FALSE(AcquireWaveforms(values, 17, true, 1, 0, capture, Ms704MeasProfile()));
    EXPECT_EQ(capture.status.last(), QStringLiteral("Error transfering waveform data!"));
}

TEST_F(TableCapture, ShortSilentAndDamagedRepliesLeaveTheSamples)
{
    struct Case { Wire wire; const char* what; };
    // "binary": the program in ASCII array mode, the source in binary mode (bytes that are no hexadecimal
    // digits, never samples of 0).
    for (const Case& c : {Case{Wire::Lan, "short"}, Case{Wire::Serial, "short"}, Case{Wire::NiGpib, "short"},
                          Case{Wire::Serial, "silent"}, Case{Wire::Lan, "damaged"}, Case{Wire::Sicl, "damaged"},
                          Case{Wire::Lan, "binary"}, Case{Wire::Serial, "binary"}}) {
        SCOPED_TRACE(testing::Message() << Name(c.wire) << " " << c.what);
        ResetInterfaceObjects();
        FakeLink link;
        Use(link, c.wire);
        FakeSource& s = link.Source();
        const QString what = QLatin1String(c.what);
        gAsciiTransfers = what == QLatin1String("damaged") || what == QLatin1String("binary");
        s.SetValue(QStringLiteral("ARRAY"), QStringLiteral("BIN"));
        if (what == QLatin1String("short")) s.SetValue(QStringLiteral("fetchCut"), QStringLiteral("300"));
        if (what == QLatin1String("silent"))
            s.Register(QStringLiteral("FETCh:ARRay:VOLTage?"), [](FakeSource&, const ScpiCommand&) {});
        if (what == QLatin1String("damaged"))
            s.Register(QStringLiteral("FETCh:ARRay:VOLTage?"), [](FakeSource& src, const ScpiCommand&) {
                std::vector<float> ramp(512, 1.0f);
                QByteArray block = EncodeSampleBlock(ramp, true);
                block.replace(6 + 100 * 8, 8, "12G4ZZ00");
                src.Reply(block);
            });
        std::fill(values.begin(), values.end(), -7.0f);
        capture = {};
        // Timed on the clock at its real speed: what a loaded machine holds the program back (each exchange
        // before the fetch, the pseudo-terminal's reads) stays that long beside the bound, where a sped-up
        // clock would count it many times over.
        const double speed = Clock::Speed();
        Clock::SetSpeed(1);
        const qint64 start = Clock::NowMs();
        EXPECT_FALSE(AcquireWaveforms(values, 2, true, 0, 0, capture, Ms704MeasProfile()));
        EXPECT_LT(Clock::NowMs() - start, ScaledMs(8000));
        Clock::SetSpeed(speed);
        EXPECT_EQ(std::count(values.begin(), values.end(), -7.0f), kCaptureSamples);
        // A reply that never came is named as such (over GPIB a cut block brings nothing).
        // A block that came with a sample that is no number names that sample.
        if (capture.status.last().startsWith(QLatin1String("No waveform data came")))
            EXPECT_TRUE(what == QLatin1String("silent") || c.wire == Wire::NiGpib) << qPrintable(capture.status.last());
        else if (what == QLatin1String("damaged"))
            EXPECT_EQ(capture.status.last(),
                      QStringLiteral("The waveform data could not be read: sample 101 of 512 is no number (\"12G4ZZ00\")."));
        else
            EXPECT_EQ(capture.status.last(), QStringLiteral("Error transfering waveform data!"));
        EXPECT_EQ(capture.busy, 0);
    }
}

TEST_F(TableCapture, SimulatedLinesNoiseAndTriggerOffset)
{
    gPhase[0].DcOffset = 28;
    gPhase[0].CurrLimit = 5;
    gPhase[0].Voltage = 115;
    gOutputOn = 1;
    gOutputMode = ModeDc;
    ASSERT_TRUE(AcquireWaveforms(values, 1, true, 0, 0, capture, Ms704MeasProfile()));
    EXPECT_EQ(std::count(values.begin(), values.begin() + 256, 28.0f), 256);
    ASSERT_TRUE(AcquireWaveforms(values, 1, false, 1, 0, capture, Ms704MeasProfile()));
    EXPECT_EQ(std::count(values.begin(), values.begin() + 256, 5.0f), 256);
    EXPECT_EQ(capture.status.first(), QStringLiteral("Retrieving Voltage waveform for phase A"));

    gOutputOn = 0;
    ASSERT_TRUE(AcquireWaveforms(values, 16, true, 0, 0, capture, Ms704MeasProfile()));
    for (float v : values) ASSERT_TRUE(v >= -0.25f && v < 0.25f) << v;

    gOutputOn = 1;
    gOutputMode = ModeAc;
    gAcqOffset = -1;
    gAcqInterval = 10.4f;
    ASSERT_TRUE(AcquireWaveforms(values, 2, true, 0, 0, capture, Ms704MeasProfile()));
    for (int k = 0; k < 96; ++k) ASSERT_EQ(values[size_t(k)], 0.0f) << k;
    EXPECT_GT(values[100], 1.0f);
}

TEST_F(TableCapture, AThreePhasePassFetchesSixArraysFromOneRecord)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gOption[OptAdv] = 1;
    link.Source().SetValue(QStringLiteral("freq"), QStringLiteral("400"));
    ASSERT_TRUE(engine->AcquireMeasData(1));
    const QStringList lines = Lines(link);
    EXPECT_EQ(lines.count(QStringLiteral("init:acq")), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("fetc:arr:volt? 0,2")).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("fetc:arr:curr? 0,2")).size(), 3);
    const MeasRecord& r = engine->Record();
    EXPECT_EQ(r.samples, 512);
    EXPECT_EQ(r.wave[2][5], 3005.0f);            // phase C voltage
    EXPECT_EQ(r.wave[2][512 + 5], 3005.0f / 4);  // its current
    EXPECT_EQ(view.waveShows, (QList<int>{0, 1, 2}));
}

TEST_F(TableCapture, The787SetsTheSiclTimeOutBeforeTheFetchAndWaitsAfterALanReply)
{
    const MeasProfile& b787 = *B787Profile().measurement;
    {
        FakeLink link;
        link.UseSicl();
        link.Gpib().ClearCalls();
        ASSERT_TRUE(AcquireWaveforms(values, 2, true, 1, 0, capture, b787));
        const QList<FakeGpibCall> calls = link.Gpib().Calls();
        qsizetype fetch = -1;
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (calls[i].name == QLatin1String("iwrite") && calls[i].data.startsWith("fetc:arr:curr?")) fetch = i;
        ASSERT_GT(fetch, 0);
        EXPECT_EQ(calls[fetch - 1].name, QStringLiteral("itimeout"));
        EXPECT_EQ(calls[fetch - 1].value, 1000);
        // The engine's own capture sets no time-out there.
        link.Gpib().ClearCalls();
        ASSERT_TRUE(AcquireWaveforms(values, 2, true, 1, 0, capture, Ms704MeasProfile()));
        const QList<FakeGpibCall> plain = link.Gpib().Calls();
        for (qsizetype i = 1; i < plain.size(); ++i) {
            if (plain[i].name == QLatin1String("iwrite") && plain[i].data.startsWith("fetc:arr:curr?")) {
                EXPECT_FALSE(plain[i - 1].name == QLatin1String("itimeout") && plain[i - 1].value == 1000);
            }
        }
    }
    // LAN: gCmdDelay more after the reply, before the next command.
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    gCmdDelay = 400;
    // Timed at a modest clock speed, each gap the shortest of up to five captures: a loaded machine only
    // ever lengthens a gap, and the 400 ms (200 real) stand well above the real milliseconds of scheduling
    // a busy machine adds to the capture without the wait.
    Clock::SetSpeed(2);
    qint64 gaps[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    const MeasProfile* profiles[2] = {&b787, &Ms704MeasProfile()};
    for (int round = 0; round < 5 && gaps[0] - gaps[1] < 300; ++round) {
        for (int k = 0; k < 2; ++k) {
            link.Source().ClearLog();
            ASSERT_TRUE(AcquireWaveforms(values, 2, false, 1, 0, capture, *profiles[k]));
            const QList<FakeLogEntry> log = link.Source().Log();
            bool found = false;
            for (qsizetype i = 0; i + 1 < log.size(); ++i) {
                if (log[i].text().startsWith(QLatin1String("fetc:arr:curr?"))) {
                    gaps[k] = std::min(gaps[k], log[i + 1].timeMs - log[i].timeMs);
                    found = true;
                }
            }
            ASSERT_TRUE(found) << "no command after the current fetch";
        }
    }
    EXPECT_GE(gaps[0] - gaps[1], 300) << gaps[0] << " " << gaps[1];
}

// The capture's two reads of the queue are the runs' read: the one before the capture names a flag whose
// entry has no number in the status bar and the capture goes on; the one after the "*cls" pair only empties
// the queue (what it holds is dropped, shown nowhere).
TEST_F(TableCapture, TheReadsAreTheRunsRead)
{
    FakeLink link;
    ASSERT_TRUE(link.UseLan());
    const QString unnamed = UnnamedErrorEntry(QStringLiteral("16"), QStringLiteral("x"));
    const struct {
        const char* name;
        bool flagBefore;      // the queue holds a flag without a number before the capture
        bool errorAtEnd;      // the source queues an error after the second "*cls"
    } cases[] = {{"a flag without a number before", true, false}, {"an error after the *cls pair", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMsgBoxLog();
        capture = {};
        FakeFaults f;
        if (c.errorAtEnd) {
            f.errorAfter = QStringLiteral("*cls");
            f.errorAfterSkip = 1;
        }
        link.Source().SetFaults(f);
        if (c.flagBefore) link.Source().PushUnnumberedError(QStringLiteral("x"));
        EXPECT_TRUE(AcquireWaveforms(values, 2, true, 0, 0, capture, Ms704MeasProfile()));
        EXPECT_EQ(capture.status.contains(unnamed + QStringLiteral("\r\n")), c.flagBefore) << capture.status.join(" | ").toStdString();
        EXPECT_EQ(capture.status.last(), QStringLiteral("Ready"));
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        EXPECT_TRUE(link.Source().ErrorQueue().isEmpty());
        link.Source().SetFaults({});
    }
}
