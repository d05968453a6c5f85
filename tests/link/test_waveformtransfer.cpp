#include "link/globals.h"
#include "link/waveformtransfer.h"
#include "platform/msgbox.h"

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
