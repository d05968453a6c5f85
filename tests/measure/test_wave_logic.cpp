// The waveform windows' plain functions: entries, spinners and sliders, the fetch query and its block,
// simulated samples, the time axis and titles, readouts, the data file and the table print.
#include "common/qtprinters.h"
#include "common/replyof.h"
#include "fakesource/sampleblock.h"
#include "core/conversions.h"
#include "measure/wave_logic.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// Builds the reply a source would send for the given values, in binary or as hexadecimal digits.
// Passing declaredSamples makes the header announce another count than the values that follow,
// which is how the decoder test gets a block that ends too early.
QByteArray Block(const QList<float>& values, bool hex, int declaredSamples = -1)
{
    return EncodeSampleBlock(std::span<const float>(values.constData(), size_t(values.size())), hex, declaredSamples);
}
// Zero and Half are handed to SimulateSamples as its number function. Being constant, they make
// the samples repeatable: Zero leaves the exact sine to be checked, and Half returns 0.999 for the
// check of the open relay's range.
float Zero() { return 0.0f; }
float Half() { return 0.999f; }
} // namespace

TEST(WaveEntries, SamplingInterval)
{
    struct Case { bool three, newSyntax; const char* entry; float expect; };
    // An entry goes to the nearest multiple of the step and then within the limits. With three
    // phases and the old syntax the step is 76.8, so 500 / 76.8 = 6.5 becomes 7 steps, or 537.6;
    // with the new syntax it is 31.2, so 100 becomes 3 steps, or 93.6. Text that is no number
    // gives the lowest interval.
    const Case cases[] = {
        {false, false, "30", 25.6f}, {false, false, "1000", 256.0f}, {false, false, "0", 25.6f},
        {true, true, "100", 93.6f}, {false, true, "abc", 10.4f}, {true, false, "500", 537.6f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ApplyPeriodEntry(QString::fromLatin1(c.entry), SamplingLimits(c.three, c.newSyntax)), c.expect, 1e-3)
            << c.entry;
    const PeriodLimits single = SamplingLimits(false, false);
    // The second argument is the spinner's direction, 0 for up and 1 for down. At the upper limit
    // of 256 a step up changes nothing, and 30 stepped down ends at the lower limit of 25.6.
    EXPECT_NEAR(StepPeriod(QStringLiteral("256.0"), 0, single), 256.0f, 1e-3);
    EXPECT_NEAR(StepPeriod(QStringLiteral("51.2"), 1, single), 25.6f, 1e-3);
    EXPECT_NEAR(StepPeriod(QStringLiteral("30"), 1, single), 25.6f, 1e-3);
    EXPECT_NEAR(StepPeriod(QStringLiteral("51.2"), 0, single), 76.8f, 1e-3);
}

TEST(WaveEntries, TriggerOffset)
{
    struct Case { const char* entry; bool three; int expect; };
    // The lower limit is -104 for one phase and three times that, -312, for three; the upper limit
    // is 1000 for one phase. Halves go to the even number, so 12.5 gives 12 but 13.5 gives 14.
    // Text that is no number gives 0.
    const Case cases[] = {{"x", false, 0},   {"-500", false, -104}, {"-500", true, -312}, {"1500", false, 1000},
                          {"12.5", false, 12}, {"13.5", false, 14}};
    for (const Case& c : cases) EXPECT_EQ(ApplyOffsetValue(QString::fromLatin1(c.entry), c.three), c.expect) << c.entry;
    EXPECT_EQ(StepOffset(QStringLiteral("-104"), 1, false), -104);
    // From the same entry a step down is refused for one phase, which is at its limit, but taken
    // for three phases, whose limit is -312.
    EXPECT_EQ(StepOffset(QStringLiteral("-104"), 1, true), -105);
    EXPECT_EQ(StepOffset(QStringLiteral("1000"), 0, false), 1000);
    EXPECT_EQ(StepOffset(QStringLiteral("-500"), 0, false), -499);   // the spinner does not clamp
}

TEST(WaveEntries, BufferSliders)
{
    struct Case { bool ascii; BufferWindow from; bool sizeSlider; int to; BufferWindow expect; };
    // Size and offset together fill at most 16 parts, or 8 in ASCII. The slider that was moved
    // keeps its value and the other gives way: offset 3 on {16, 0} cuts the size to 13, and size 4
    // on {1, 15} pulls the offset back to 12. A size of 16 in ASCII is first cut to 8.
    const Case cases[] = {
        {false, {16, 0}, false, 3, {13, 3}}, {false, {1, 15}, true, 4, {4, 12}}, {true, {8, 0}, false, 7, {1, 7}},
        {true, {8, 0}, false, 2, {6, 2}},    {true, {1, 7}, true, 8, {8, 0}},   {true, {8, 0}, true, 16, {8, 0}},
    };
    for (const Case& c : cases) {
        const BufferWindow w = c.sizeSlider ? SetBufferSize(c.from, c.to, c.ascii) : SetBufferOffset(c.from, c.to, c.ascii);
        EXPECT_EQ(w.size, c.expect.size) << c.to;
        EXPECT_EQ(w.offset, c.expect.offset) << c.to;
    }
    // On a change to ASCII each part is limited by itself: the size from 16 to 8 and the offset
    // from 12 to 7.
    const BufferWindow limited = LimitBufferForAscii({16, 12}, true);
    EXPECT_EQ(limited.size, 8);
    EXPECT_EQ(limited.offset, 7);
}

TEST(WaveEntries, ScalesAndPrintFlags)
{
    // The second argument is the upper limit, so the same kind of entry passes or is cut depending
    // on it: 20000 stays under 30000, while 5000 is cut to 1000. The lower limit of 0.01 keeps the
    // scale above zero.
    EXPECT_FLOAT_EQ(ClampTraceScale(5000, 1000), 1000);
    EXPECT_FLOAT_EQ(ClampTraceScale(20000, 30000), 20000);
    EXPECT_FLOAT_EQ(ClampTraceScale(50000, 30000), 30000);
    EXPECT_FLOAT_EQ(ClampTraceScale(0, 1000), 0.01f);
    // Each choice is one bit of the result. The second alone gives 2, and all three together give
    // 7.
    EXPECT_EQ(TracePrintFlags(false, true, false), 2);
    EXPECT_EQ(TracePrintFlags(true, true, true), 7);
}

TEST(WaveFetch, QueryAndLengths)
{
    // Offset 0 with size 16 is the whole buffer and is asked for without a range. The range is
    // also left out when the second argument is false, even for a part of the buffer. A false last
    // argument adds ";*wai" to the query.
    EXPECT_EQ(FetchQuery(0, true, 0, 16, true), QStringLiteral("fetch:arr:volt?"));
    EXPECT_EQ(FetchQuery(1, true, 0, 16, false), QStringLiteral("fetch:arr:curr?;*wai"));
    EXPECT_EQ(FetchQuery(0, true, 2, 4, true), QStringLiteral("fetch:arr:volt? 2,4"));
    EXPECT_EQ(FetchQuery(0, false, 2, 4, true), QStringLiteral("fetch:arr:volt?"));
    // The length is the data plus its header: "#", one digit telling how many digits follow, and
    // the byte count. 1024 samples of 4 bytes are 4096 bytes, a four-digit count, so 4096 + 6 =
    // 4102; 1280 samples of 8 are 10240 bytes, a five-digit count, so 7 are added.
    EXPECT_EQ(BlockReplyLength(1024, 4), 4102);
    EXPECT_EQ(BlockReplyLength(1280, 8), 10247);
    EXPECT_EQ(BlockReplyLength(4096, 4), 16391);
    EXPECT_EQ(BlockReplyLength(4096, 8), 32775);   // no 16-bit overflow
}

TEST(WaveFetch, BlockDecoder)
{
    const QList<float> ramp = {1.5f, -2.0f, 3.25f, 100.0f};
    for (bool hex : {false, true}) {
        const DecodedBlock whole = DecodeSampleBlock(Block(ramp, hex), hex, 0, 4);
        ASSERT_EQ(whole.status, BlockStatus::Whole);
        EXPECT_EQ(whole.samples, (std::vector<float>{1.5f, -2.0f, 3.25f, 100.0f}));
        EXPECT_EQ(whole.max, 100.0f);
        EXPECT_EQ(whole.min, -2.0f);
        // The start is counted in samples, not bytes, so the same call works for both forms: from
        // index 2 the last two values are left.
        const DecodedBlock from = DecodeSampleBlock(Block(ramp, hex), hex, 2, 2);
        EXPECT_EQ(from.samples, (std::vector<float>{3.25f, 100.0f}));
        // Fewer samples than asked, by the count or by the bytes that came.
        EXPECT_EQ(DecodeSampleBlock(Block(ramp, hex), hex, 0, 5).status, BlockStatus::Short);
        // The header announces 8 samples, but the reply is cut to 12 bytes. After the 4 bytes of
        // header that leaves two binary samples or one hexadecimal sample, fewer than the four
        // asked for.
        EXPECT_EQ(DecodeSampleBlock(Block(ramp, hex, 8).left(12), hex, 0, 4).status, BlockStatus::Short);
    }
    // A binary sample holding a line feed byte (0x0A) decodes like any other.
    float lf;
    const quint32 bits = 0x3F0A0A0A;
    // The bytes are copied as they are, since converting the integer to float would change the bit
    // pattern. The three lower bytes of the value are all line feeds.
    std::memcpy(&lf, &bits, 4);
    EXPECT_EQ(DecodeSampleBlock(Block({lf}, false), false, 0, 1).samples.at(0), lf);
    // An error message in place of the data, or no data at all, does not begin as a block does,
    // and is told apart from a block that is merely too short.
    EXPECT_EQ(DecodeSampleBlock(QByteArray("-113,\"Undefined header\""), false, 0, 1).status, BlockStatus::NotBlock);
    EXPECT_EQ(DecodeSampleBlock(QByteArray(), false, 0, 1).status, BlockStatus::NotBlock);
}

// A sample that is no number (a byte that is no hexadecimal digit, a binary record read as hexadecimal
// digits, an infinity or not-a-number) is no reading of 0: the block gives no samples and names the first.
TEST(WaveFetch, ASampleThatIsNoNumberMakesTheBlockUnreadable)
{
    QByteArray nonHex = Block({1.0f, 2.0f, 3.0f, 4.0f}, true);
    // The header "#232" takes 4 characters and each sample 8 digits, so this position is the start
    // of the third sample.
    nonHex.replace(4 + 2 * 8, 8, "3F8000G0");
    QList<float> record;
    // 4096 binary samples are 16384 bytes, which read as hexadecimal digits make 2048 samples of 8
    // characters. The first of these spans the bytes of 1000 (44 7A 00 00) and 1001 (44 7A 40 00),
    // shown as "Dz", two zero bytes, "Dz@" and a zero byte.
    for (int i = 0; i < 4096; ++i) record << float(1000 + i);
    QByteArray nan = Block({1.0f, 2.0f, 3.0f}, false);
    // Three samples are 12 bytes, so the header "#212" has 4 characters, and the next 4 bytes are
    // the first sample. The second becomes not-a-number.
    nan.replace(4 + 4, 4, QByteArray::fromHex("7FC00000"));
    QByteArray infinity = Block({1.0f, 2.0f}, false);
    // Two samples are only 8 bytes, so the header is "#18", one character shorter than in the
    // blocks above, and the first sample starts at 3.
    infinity.replace(3, 4, QByteArray::fromHex("FF800000"));
    struct Case { const char* what; QByteArray reply; bool hex; int first, count; const char* text; };
    // The message counts samples from 1, starting at the first one asked for. The same bad sample
    // is therefore the third of 4 in a read of the whole block, and the second of 3 when the read
    // starts one sample later.
    const Case cases[] = {
        {"a letter past F", nonHex, true, 0, 4, "sample 3 of 4 is no number (\"3F8000G0\")"},
        {"from the second sample", nonHex, true, 1, 3, "sample 2 of 3 is no number (\"3F8000G0\")"},
        {"a binary record read as hexadecimal digits", Block(record, false), true, 0, 2048,
         "sample 1 of 2048 is no number (\"Dz\\x00\\x00Dz@\\x00\")"},
        {"not a number", nan, false, 0, 3, "sample 2 of 3 is no number (\"\\x7F\\xC0\\x00\\x00\")"},
        {"infinity", infinity, false, 0, 2, "sample 1 of 2 is no number (\"\\xFF\\x80\\x00\\x00\")"},
    };
    for (const Case& c : cases) {
        const DecodedBlock block = DecodeSampleBlock(c.reply, c.hex, c.first, c.count);
        EXPECT_EQ(block.status, BlockStatus::Unreadable) << c.what;
        EXPECT_TRUE(block.samples.empty()) << c.what;
        EXPECT_EQ(UnreadableSampleText(block, c.count), QString::fromLatin1(c.text)) << c.what;
    }
    // Only the samples asked for are read: a bad one outside them takes nothing away.
    const DecodedBlock after = DecodeSampleBlock(nonHex, true, 0, 2);
    ASSERT_EQ(after.status, BlockStatus::Whole);
    EXPECT_EQ(after.samples, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(DecodeSampleBlock(nonHex, true, 3, 1).samples, std::vector<float>{4.0f});
}

TEST(WaveSimulation, SineOfTheProgrammedVoltage)
{
    SimulationInput in;
    in.interval = in.sampleInterval = 25.6f;
    in.voltage = 120;
    in.freq = 60;
    const std::vector<float> s = SimulateSamples(in, &Zero);
    ASSERT_EQ(s.size(), 4096u);
    // This is the number of cycles in the buffer: 4096 samples of 25.6 microseconds last about
    // 104.9 ms, or 6.29 cycles at 60 Hz. The maximum is thus reached several times, at 120 x 1.414
    // = 169.7.
    EXPECT_NEAR(double(in.interval) * in.freq * 0.000256 * 16, 6.29, 0.01);
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 169.7, 0.05);
    EXPECT_EQ(s[0], 0.0f);

    // The input is changed step by step from here on, so the order of the checks matters. An
    // offset of -50 ms puts 50000 / 25.6 = 1953 samples before the trigger, and these stay at
    // zero.
    in.offsetMs = -50;
    EXPECT_EQ(SimulationStart(in.offsetMs, in.sampleInterval, 4096), 1953);
    in.trigPhase = 90;
    const std::vector<float> late = SimulateSamples(in, &Zero);
    for (int i = 0; i < 1953; ++i) ASSERT_EQ(late[size_t(i)], 0.0f) << i;
    EXPECT_NEAR(late[1953], 169.7, 0.05);   // the sine starts at its angle a0 (90 degrees)

    // With the relay open the programmed voltage must not appear; all that is left is a small
    // value within a quarter volt of zero.
    in.relayClosed = false;
    for (float v : SimulateSamples(in, &Half)) EXPECT_TRUE(v >= -0.25f && v <= 0.25f);
    // The relay is closed and the offset taken back to 0 before the DC check. Otherwise sample 100
    // would be noise, or one of the zeros before the trigger, instead of the DC level.
    in.relayClosed = true;
    in.outputMode = 1;
    in.dcOffset = 48;
    in.offsetMs = 0;
    EXPECT_EQ(SimulateSamples(in, &Zero)[100], 48.0f);
}

TEST(WaveGraph, TimeAxisLabels)
{
    EXPECT_EQ(TimeAxisStep(4096), 391);
    EXPECT_EQ(TimeAxisStep(2048), 195);
    EXPECT_EQ(TimeAxisStep(256), 24);
    const QList<AxisLabel> l = TimeAxisLabels(4096, 25.6f, 0);
    // There are eleven labels, the last at point 10 x 391 = 3910, still within the 4096 points. At
    // 25.6 microseconds a point, 391 points are 10.0 ms and 3910 are 100.1 ms.
    ASSERT_EQ(l.size(), 11);
    EXPECT_EQ(l[0].point, 0);
    EXPECT_EQ(l[0].text, FormatDisplay(0.0, QStringLiteral("##0.0")) + " ms");
    EXPECT_EQ(l[1].point, 391);
    EXPECT_EQ(l[1].text, FormatDisplay(10.0, QStringLiteral("##0.0")) + " ms");
    EXPECT_EQ(l[10].text, FormatDisplay(100.1, QStringLiteral("##0.0")) + " ms");
    const QList<AxisLabel> neg = TimeAxisLabels(4096, 25.6f, -104);
    // The offset in milliseconds is added to each label, so the last becomes -104 + 100.1 = -3.9.
    EXPECT_EQ(neg[0].text, FormatDisplay(-104.0, QStringLiteral("##0.0")) + " ms");
    EXPECT_EQ(neg[10].text, FormatDisplay(-3.9, QStringLiteral("##0.0")) + " ms");
}

TEST(WaveGraph, TitlesAndSubtitles)
{
    // The phase index counts from 0, so 1 is phase B. In DC mode the frequency is left out
    // although it is passed, and the three-phase title ignores the phase index.
    EXPECT_EQ(WaveTitle(ParamCurrent, 1, true, 60), QStringLiteral("Current for Phase B in DC mode."));
    EXPECT_EQ(WaveTitle(ParamThreeVolt, 0, true, 60), QStringLiteral("Three phase voltage in DC mode."));
    EXPECT_TRUE(WaveTitle(ParamBoth, 2, false, 50).startsWith(QStringLiteral("Voltage for Phase C @ ")));
    EXPECT_EQ(VoltageSubtitle(2, -1), "Vmax = " + FormatDisplay(2.0, "###0.00") + " V, Vmin = " +
                                          FormatDisplay(-1.0, "###0.00") + " V, Vpkpk = " + FormatDisplay(3.0, "###0.00") + " V");
    EXPECT_TRUE(CurrentSubtitle(1, 0).contains(QStringLiteral(" A, Ipkpk= ")));
    // The last argument tells whether there is a power to show; without it the zeros passed are
    // not printed as readings.
    EXPECT_EQ(PowerSubtitle(0, 0, false), QStringLiteral("Pmax = n/a, Pmin = n/a, Ppkpk = n/a"));
    EXPECT_EQ(WaveKindText(ParamBoth, 1), QStringLiteral("Volt & Curr phase B"));
    EXPECT_EQ(WaveParamTexts(true, true).mid(4), (QStringList{"2 Phs Voltage", "2 Phs Current"}));
}

TEST(WaveReadouts, ByModeAndReply)
{
    const QList<ReadoutItem> dc = WaveReadoutPlan(1), ac = WaveReadoutPlan(0);
    // A readout that does not apply in a mode stays in the plan with an empty query, so the index
    // of each readout is the same in both modes.
    EXPECT_TRUE(dc[0].query.isEmpty());
    EXPECT_TRUE(dc[3].query.isEmpty());
    EXPECT_TRUE(ac[1].query.isEmpty());
    EXPECT_EQ(ac[2].query, QStringLiteral("fetc:volt:harm:thd?"));
    // The mode's readouts without a query show 0; a reading shows its value, one not taken "n/a".
    EXPECT_EQ(WaveReadoutText(dc[0], SourceReading()), FormatDisplay(0.0, "##0.00"));
    struct Case {
        int k;
        const char* reply;
        bool lost;
        const char* shown;   // nullptr: its masked value
        double value;
    };
    // Readout 6 is scaled by 1000, so 1.25 is shown as 1250. Of a list the first field alone
    // counts: "0.998,1,2" is a reading, while ",5" is none because its first field is empty. A
    // reply of "0" is a true reading and must be shown as 0, not as "n/a".
    const Case cases[] = {
        {6, "1.25", false, nullptr, 1250.0}, {7, "0.998,1,2", false, nullptr, 0.998}, {2, "0", false, nullptr, 0.0},
        {0, "x", false, "n/a", 0},           {3, "", false, "n/a", 0},            {7, "", true, "n/a", 0},
        {7, ",5", false, "n/a", 0},          {4, "1.2.3", false, "n/a", 0},
    };
    for (const Case& c : cases) {
        const SourceReading r = WaveReadoutReading(c.k, c.lost ? NoReplyTo(ac[c.k].query) : ReplyOf(c.reply, ac[c.k].query));
        const QString expected = c.shown ? QLatin1String(c.shown) : FormatDisplay(c.value, ac[c.k].mask) + ac[c.k].suffix;
        EXPECT_EQ(WaveReadoutText(ac[c.k], r), expected) << c.reply;
    }
    // With all three values at 0 the simulated power factor is still shown as 1.
    EXPECT_EQ(SimulatedWaveReadouts(false, 0, 0, 0).at(7), FormatDisplay(1.0, "0.000"));

    // The status names every readout not taken with its cause; the mode's zeros are no readout missed.
    QList<SourceReading> readings(8, SourceReading::Of(1));
    readings[0] = WaveReadoutReading(0, ReplyOf("x", ac[0].query));
    readings[1] = SourceReading();   // V dc: not asked in AC mode
    readings[3] = WaveReadoutReading(3, NoReplyTo(ac[3].query));
    // A reply of blanks counts as an empty one, which is a different cause from no reply at all.
    readings[7] = WaveReadoutReading(7, ReplyOf(" ", ac[7].query));
    EXPECT_EQ(WaveReadoutsNotReadText(ac, readings),
              QStringLiteral("Not read: V rms (\"x\" is not a number), I rms (no reply), PF (an empty reply)."));
    // SCPI's codes are no readings either, said as what they stand for.
    readings[0] = WaveReadoutReading(0, ReplyOf("9.91E37", ac[0].query));
    readings[3] = WaveReadoutReading(3, ReplyOf("-9.9E37", ac[3].query));
    EXPECT_EQ(WaveReadoutText(ac[0], readings[0]), QStringLiteral("n/a"));
    EXPECT_EQ(WaveReadoutsNotReadText(ac, readings),
              QStringLiteral("Not read: V rms (the source sent 9.91E37, not a number), I rms (the source sent -9.9E37, minus "
                             "infinity), PF (an empty reply)."));
    EXPECT_EQ(WaveReadoutsNotReadText(ac, QList<SourceReading>(8, SourceReading::Of(1))), QString());
}

TEST(WaveFile, RoundTripsPerKind)
{
    // The file has five heading lines and then one line per sample of each trace: 256 for one
    // trace, 512 for a voltage and current pair and 768 for three phases.
    struct Case { int param; const char* kind; int lines; };
    const Case cases[] = {{ParamVoltage, "Voltage phase A", 5 + 256}, {ParamCurrent, "Current phase C", 5 + 256},
                          {ParamPower, "Power phase A", 5 + 256},     {ParamBoth, "Volt & Curr phase B", 5 + 512},
                          {ParamThreeVolt, "Three phase Voltage", 5 + 768}, {ParamThreeCurr, "Three phase Current", 5 + 768}};
    for (const Case& c : cases) {
        std::vector<float> samples(size_t(256 * WaveTraces(c.param)));
        // The values start at -3.3 and rise by 0.1, so negative and fractional numbers are both
        // written and read back.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) * 0.1f - 3.3f;
        const QByteArray text = WriteWaveFileText(QStringLiteral("12-01-2026 , 10:11:12"), QLatin1String(c.kind), 256,
                                                  QStringLiteral("-50"), 25.6f, c.param, samples);
        EXPECT_EQ(text.count("\r\n"), c.lines) << c.kind;
        QString error;
        const auto f = ReadWaveFileText(text, &error);
        ASSERT_TRUE(f) << error.toStdString();
        // The parameter is found again from the kind's text, so that text and the parameter passed
        // to the writer have to agree.
        EXPECT_EQ(f->param, c.param);
        EXPECT_EQ(f->acqDate, QStringLiteral("12-01-2026 , 10:11:12"));
        EXPECT_EQ(f->offsetText, QStringLiteral("-50"));
        ASSERT_EQ(f->samples.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)   // seven significant digits
            ASSERT_NEAR(f->samples[i], samples[i], 1e-6 * std::max(1.0f, std::abs(samples[i]))) << c.kind << i;
    }
    // Pairs alternate voltage and current per index.
    const std::vector<float> both = {1, 2, 10, 20};
    // In memory the traces lie one after the other, here voltages 1, 2 and then currents 10, 20.
    // The file takes one of each per index, so the order of its lines differs from that of the
    // vector.
    EXPECT_TRUE(WriteWaveFileText("d", "Volt & Curr phase A", 2, "0", 10.4f, ParamBoth, both).endsWith("1\r\n10\r\n2\r\n20\r\n"));
    // A parameter of -1 has no traces, so only the five heading lines are written.
    EXPECT_EQ(WriteWaveFileText("d", "Voltage phase A", 2, "0", 10.4f, -1, both).count("\r\n"), 5);
}

TEST(WaveFile, ReadsOtherWritersAndRefusesDamage)
{
    // The IEC 61000-4-27 window's form: unquoted offset, 2047 triples.
    QByteArray iec = "\"01-02-2026 , 03:04:05\"\r\n\"Three phase Voltage\"\r\n2047\r\n-20\r\n31.2\r\n";
    for (int i = 0; i < 2047 * 3; ++i) iec += QByteArray::number(i % 7) + ".5E+1\r\n";
    QString error;
    const auto f = ReadWaveFileText(iec, &error);
    ASSERT_TRUE(f) << error.toStdString();
    EXPECT_EQ(f->count, 2047);
    EXPECT_EQ(f->offsetText, QStringLiteral("-20"));
    EXPECT_EQ(f->samples[1], 35.0f);      // A(1): the fourth sample line
    EXPECT_EQ(f->samples[2047], 15.0f);   // B(0) at N: the second sample line

    // The kind is compared with regard to letter case, and a text that matches none is laid out as
    // a voltage and current pair.
    EXPECT_EQ(WaveFileLayout(QStringLiteral("voltage phase A")), ParamBoth);
    // The heading promises 5000 samples, but the count is cut to 4096 before any are read. The
    // 4096 lines that are there are therefore enough, and the file is accepted.
    QByteArray big = "\"d\"\r\n\"Current phase A\"\r\n5000\r\n\"0\"\r\n10.4\r\n";
    for (int i = 0; i < 4096; ++i) big += ".5\r\n";
    const auto capped = ReadWaveFileText(big, &error);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->count, 4096);
    EXPECT_EQ(capped->samples[4095], 0.5f);

    EXPECT_FALSE(ReadWaveFileText("\"d\"\r\n\"Voltage phase A\"\r\nabc\r\n\"0\"\r\n10.4\r\n", &error));
    EXPECT_FALSE(ReadWaveFileText("\"d\"\r\n\"Voltage phase A\"\r\n3\r\n\"0\"\r\n10.4\r\n1\r\n2\r\n", &error));
    EXPECT_FALSE(ReadWaveFileText("\"d\"\r\n\"Voltage phase A\"\r\n2\r\n\"0\"\r\n10.4\r\n1\r\nx\r\n", &error));
    EXPECT_EQ(error, QStringLiteral("Type mismatch"));
    // Too few lines is told before a sample that is no number; the lines after the count are not read.
    EXPECT_FALSE(ReadWaveFileText("\"d\"\r\n\"Voltage phase A\"\r\n3\r\n\"0\"\r\n10.4\r\nx\r\n2\r\n", &error));
    EXPECT_EQ(error, QStringLiteral("Input past end of file"));
    EXPECT_FALSE(ReadWaveFileText("\"d\"\r\n\"Voltage phase A\"\r\n", &error));
    EXPECT_EQ(error, QStringLiteral("Input past end of file"));
    QByteArray tail = "\"d\"\r\n\"Voltage phase A\"\r\n2\r\n\"0\"\r\n10.4\r\n1\r\n2";
    const auto last = ReadWaveFileText(tail, &error);   // the last line without its line end
    ASSERT_TRUE(last);
    EXPECT_EQ(last->samples, (std::vector<float>{1, 2}));
    // Four megabytes of empty lines and a letter follow the samples. They must change nothing,
    // since reading the samples ends at the count.
    tail += "\r\n" + QByteArray(4 << 20, '\n') + "x";
    const auto more = ReadWaveFileText(tail, &error);
    ASSERT_TRUE(more);
    EXPECT_EQ(more->samples, (std::vector<float>{1, 2}));
    // A negative count is no error: the file is accepted and has no samples.
    const auto none = ReadWaveFileText("\"d\"\r\n\"Voltage phase A\"\r\n-3\r\n\"0\"\r\n10.4\r\n", &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->samples.empty());
}

// The mark of the phases a capture did not give, on the line after the samples, is read without regard to
// letter case; a line that begins as one but is none is refused naming its line; any other stays unread.
TEST(WaveFile, TheMarkOfPhasesNotCapturedInAnyLetterCase)
{
    const QByteArray head = "\"t\"\r\n\"Three phase Voltage\"\r\n1\r\n-8\r\n31.2\r\n1\r\n0\r\n3\r\n";
    const struct {
        // Here captured tells which phases were measured, so it is false for those the mark names.
        // Any other line leaves all three true, and a refused one gives no file to compare.
        const char* after;
        bool read;
        std::array<bool, 3> captured;
    } cases[] = {
        {"\"Not measured: phase B\"", true, {true, false, true}},
        {"\"not measured: phase b\"", true, {true, false, true}},
        {"NOT MEASURED: PHASES A, C", true, {false, true, false}},
        {"\"Not Measured: Phases A, B, C\"", true, {false, false, false}},
        {"\"Samples follow\"", true, {true, true, true}},
        {"\"not measured: phase d\"", false, {}},
        {"\"NOT MEASURED\"", false, {}},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<WaveFile> f = ReadWaveFileText(head + c.after + "\r\n", &error);
        ASSERT_EQ(f.has_value(), c.read) << c.after;
        if (f) {
            EXPECT_EQ(f->captured, c.captured) << c.after;
            // The mark sets the flags alone; the samples of the phases it names are kept as they
            // stand in the file.
            EXPECT_EQ(f->samples, (std::vector<float>{1, 0, 3})) << c.after;
        } else {
            EXPECT_EQ(error, QStringLiteral("Line 9: \"%1\" names no phase not captured.").arg(QString::fromLatin1(c.after).remove(u'"')));
        }
    }
    // The writer's line reads back as written.
    for (const std::array<bool, 3> captured : {std::array<bool, 3>{true, false, true}, std::array<bool, 3>{false, true, false},
                                               std::array<bool, 3>{true, true, true}}) {
        // The error text may be left out by passing a null pointer. With all phases captured the
        // writer gives no line, and the reader then takes all three as captured.
        const std::optional<WaveFile> f = ReadWaveFileText(head + UncapturedPhasesLine(captured), nullptr);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->captured, captured);
    }
    EXPECT_EQ(UncapturedPhasesLine({true, true, true}), QByteArray());
    EXPECT_EQ(UncapturedPhasesLine({false, true, true}), QByteArray("\"Not measured: phase A\"\r\n"));
}

TEST(WaveTable, RowsStopAtTheTraceAndPagesRepeatTheHeadings)
{
    // Four samples go on a row, so 258 samples need 65 rows, the last with only two. The first
    // page takes 58 rows under four heading lines; the second takes the other 7 under two, since
    // the title lines are not repeated.
    std::vector<float> samples(258, 1.0f);
    const QList<TablePage> pages = WaveTablePages("Voltage phase A", 60, "Korvanth", "d", samples);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].lines[0], "Waveform Data : Voltage phase A @ " + FormatDisplay(60.0, "##0.00") + " Hz");
    EXPECT_EQ(pages[0].lines[1], QStringLiteral("Korvanth - Acquisition Date : d"));
    EXPECT_EQ(pages[0].lines.size(), 4 + 58);
    EXPECT_EQ(pages[1].lines[0], QStringLiteral("Buf#        Value | Buf#        Value | Buf#        Value | Buf#        Value"));
    EXPECT_EQ(pages[1].lines.size(), 2 + 7);
    EXPECT_EQ(pages[1].lines.last(), "0256  " + FormatDisplay(1.0, "##0.000") + " | 0257  " + FormatDisplay(1.0, "##0.000"));
    // A point of no sample (a phase not captured) prints "n/a", never 0.
    samples[257] = kNoSampleValue;
    EXPECT_EQ(WaveTablePages("Three phase Voltage", 60, "Korvanth", "d", samples)[1].lines.last(),
              "0256  " + FormatDisplay(1.0, "##0.000") + " | 0257  n/a");
}
