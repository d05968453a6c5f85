// The one rule that decides whether a reply, or one field of a comma-separated reply, is a reading: the
// text check (one number as SCPI writes it, blanks and the line end around it, nothing else) and the value
// check (finite, below SCPI's codes), which the waveform block decoder calls for each sample as well.
#include "core/conversions.h"
#include "link/reading.h"
#include "link/waveformtransfer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

struct ReplyRuleCase {
    QString reply;
    std::optional<double> reading;   // nothing: no reading
    const char* meaning;             // what a number that is no reading stands for ("" otherwise)
};

QByteArray SingleBytes(float value, bool hex)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray raw;
    for (int shift = 24; shift >= 0; shift -= 8) raw.append(char((bits >> shift) & 0xFF));
    return hex ? raw.toHex().toUpper() : raw;
}

} // namespace

TEST(ReplyRule, OneNumberAsSCPIWritesItAndAReadingValue)
{
    const QString digits65000(65000, QLatin1Char('1'));
    const ReplyRuleCase cases[] = {
        {QStringLiteral("230.1"), 230.1, ""},
        {QStringLiteral("+5.50000E+00"), 5.5, ""},
        {QStringLiteral("-0"), 0.0, ""},
        {QStringLiteral("1e-308"), 1e-308, ""},
        {QStringLiteral(" 230.1\r\n"), 230.1, ""},
        {QStringLiteral("\t-2.5e3 "), -2500.0, ""},
        {QStringLiteral("3.4e38"), std::nullopt, "beyond the range of a reading"},
        {QStringLiteral("3.5e38"), std::nullopt, "beyond the range of a reading"},
        {QStringLiteral("1e39"), std::nullopt, "beyond the range of a reading"},
        {QStringLiteral("9.9E37"), std::nullopt, "infinity"},
        {QStringLiteral("-9.9E37"), std::nullopt, "minus infinity"},
        {QStringLiteral("9.91E37"), std::nullopt, "not a number"},
        {QStringLiteral("NAN"), std::nullopt, ""},
        {QStringLiteral("INF"), std::nullopt, ""},
        {QStringLiteral("1.#INF"), std::nullopt, ""},
        {QStringLiteral("1.#QNAN"), std::nullopt, ""},
        {QStringLiteral("12abc"), std::nullopt, ""},
        {QStringLiteral("0x1A"), std::nullopt, ""},
        {QStringLiteral("5 5"), std::nullopt, ""},
        {QStringLiteral("1.2.3"), std::nullopt, ""},
        {QStringLiteral("1D3"), std::nullopt, ""},
        {QStringLiteral("1e"), std::nullopt, ""},
        {QStringLiteral("16,1000"), std::nullopt, ""},
        {QString(), std::nullopt, ""},
        {QStringLiteral("  "), std::nullopt, ""},
        {digits65000, std::nullopt, "beyond the range of a reading"},
    };
    for (const ReplyRuleCase& c : cases) {
        SCOPED_TRACE(c.reply.left(20).toStdString());
        const std::optional<double> got = ReplyReading(c.reply);
        ASSERT_EQ(got.has_value(), c.reading.has_value());
        if (c.reading) {
            EXPECT_DOUBLE_EQ(*got, *c.reading);
        }
        EXPECT_EQ(ReplyNoReadingMeaning(c.reply), QString::fromLatin1(c.meaning));
        float single = -1;
        EXPECT_EQ(TryReplySingle(c.reply, single), c.reading.has_value());
        // Its reading for a window: taken, or not taken with the reply named and cut to its bound.
        const SourceReading r = SourceReading::FromReply(c.reply, false, QStringLiteral("meas:curr?"));
        EXPECT_EQ(r.Taken(), c.reading.has_value());
        EXPECT_LE(r.SentText().size(), 100);
        EXPECT_LE(r.Cause().size(), 120);
    }
    // The long reply is named by its first 40 characters, whatever the cause.
    const SourceReading longReply = SourceReading::FromReply(digits65000, false);
    EXPECT_EQ(longReply.SentText(), QStringLiteral("the source sent %1..., beyond the range of a reading").arg(digits65000.left(40)));
    EXPECT_EQ(QuotedReply(QStringLiteral(" 12abc ")), QStringLiteral("12abc"));
    // A control character is drawn as an escape, so the whole reply is shown and read out past it.
    EXPECT_EQ(QuotedReply(QString::fromLatin1("1.2\0003\x01", 6)), QStringLiteral("1.2\\03\\x01"));
    EXPECT_EQ(QuotedReply(QString(kReplyQuoteLength + 5, QChar(0))), QStringLiteral("\\0").repeated(kReplyQuoteLength) + QStringLiteral("..."));
}

// The value check alone, as the decoders and every reader call it.
TEST(ReplyRule, TheValueCheck)
{
    for (const double v : {0.0, -0.0, 230.1, 9.8e37, -9.8e37, 1e-308})
        EXPECT_TRUE(IsReadingValue(v)) << v;
    for (const double v : {9.9e37, -9.9e37, 9.91e37, 3.4e38, 1e39, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(IsReadingValue(v)) << v;
    EXPECT_EQ(ReplyWholeReading(QStringLiteral("2.5")), 2);
    EXPECT_EQ(ReplyWholeReading(QStringLiteral("3e9")), std::nullopt);   // beyond an int
    EXPECT_EQ(ReplyWholeReading(QStringLiteral("1abc")), std::nullopt);
}

// Where one field of a reply is read, the rule applies to that field.
TEST(ReplyRule, PerField)
{
    // "lim:freq?": the minimum and the rest after the comma.
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("16,1000"), 0), 16.0);
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("16,1000"), 1), 1000.0);
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("16,9.91E37"), 0), 16.0);
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("16,9.91E37"), 1), std::nullopt);
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("16"), 1), std::nullopt);
    // The power factor's text before the first comma.
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("0.950,0.948,0.951"), 0), 0.95);
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("1.#INF,0.948"), 0), std::nullopt);
    // A calibration reply: the coefficient before the first comma, the temperature after it.
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("1.02,31.5"), 0), 1.02);
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("1.02,31.5"), 1), 31.5);
    EXPECT_EQ(ReplyFieldReading(QStringLiteral("12abc,31.5"), 0), std::nullopt);
}

// A waveform block's samples, binary singles or eight hexadecimal digits, are checked as values: SCPI's
// codes are no samples, nor are the IEEE infinities and not-a-number patterns.
TEST(ReplyRule, WaveformSamples)
{
    for (const bool hex : {false, true}) {
        SCOPED_TRACE(hex ? "hex" : "binary");
        EXPECT_EQ(TryDecodeSingle(SingleBytes(230.5f, hex), hex), 230.5f);
        EXPECT_EQ(TryDecodeSingle(SingleBytes(-9.8e37f, hex), hex), -9.8e37f);
        for (const float code : {9.91e37f, 9.9e37f, -9.9e37f, 3.4e38f, std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()})
            EXPECT_EQ(TryDecodeSingle(SingleBytes(code, hex), hex), std::nullopt) << code;
        // The number itself still decodes, for the note that names it.
        EXPECT_EQ(DecodeSingleBits(SingleBytes(9.91e37f, hex), hex), 9.91e37f);
    }
}
