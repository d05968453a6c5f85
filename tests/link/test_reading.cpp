#include "link/reading.h"

#include <gtest/gtest.h>

namespace {

struct ReadingCase {
    const char* reply;
    bool lost;
    SourceReading::State state;
    float value;
    const char* cause;
};

const ReadingCase kReadingCases[] = {
    {"230.1", false, SourceReading::State::Taken, 230.1f, ""},
    {" -1.5E+01 \r", false, SourceReading::State::Taken, -15.0f, ""},
    {"0", false, SourceReading::State::Taken, 0.0f, ""},
    {"", false, SourceReading::State::Empty, 0, "an empty reply to \"meas:volt?\""},
    {"  ", false, SourceReading::State::Empty, 0, "an empty reply to \"meas:volt?\""},
    {"x", false, SourceReading::State::NotNumber, 0, "the reply \"x\" to \"meas:volt?\", which is not a number"},
    {"230,1", false, SourceReading::State::NotNumber, 0, "the reply \"230,1\" to \"meas:volt?\", which is not a number"},
    {"1e39", false, SourceReading::State::NotNumber, 0, "the reply \"1e39\" to \"meas:volt?\", which is beyond the range of a reading"},
    // SCPI's codes for a value the source does not have are numbers, and no readings.
    {"9.91E37", false, SourceReading::State::NotNumber, 0, "the reply \"9.91E37\" to \"meas:volt?\", which is not a number"},
    {"+9.91000E+37\r", false, SourceReading::State::NotNumber, 0,
     "the reply \"+9.91000E+37\" to \"meas:volt?\", which is not a number"},
    {"9.9E37", false, SourceReading::State::NotNumber, 0, "the reply \"9.9E37\" to \"meas:volt?\", which is infinity"},
    {"-9.9E37", false, SourceReading::State::NotNumber, 0, "the reply \"-9.9E37\" to \"meas:volt?\", which is minus infinity"},
    {"1e400", false, SourceReading::State::NotNumber, 0, "the reply \"1e400\" to \"meas:volt?\", which is beyond the range of a reading"},
    // The largest reading, and values too small for a single, which read as 0.
    {"9.8E37", false, SourceReading::State::Taken, 9.8e37f, ""},
    {"1e-308", false, SourceReading::State::Taken, 0.0f, ""},
    {"-1e-400", false, SourceReading::State::Taken, 0.0f, ""},
    {"", true, SourceReading::State::NoReply, 0, "no reply to \"meas:volt?\""},
    {"230.1", true, SourceReading::State::NoReply, 0, "no reply to \"meas:volt?\""},
};

TEST(SourceReading, AReplyIsAValueOrNotTakenWithItsCause)
{
    for (const ReadingCase& c : kReadingCases) {
        SCOPED_TRACE(c.reply);
        const SourceReading r = SourceReading::FromReply(QString::fromLatin1(c.reply), c.lost, QStringLiteral("meas:volt?"));
        EXPECT_EQ(r.state(), c.state);
        EXPECT_EQ(r.Taken(), c.state == SourceReading::State::Taken);
        EXPECT_EQ(r.Value().has_value(), r.Taken());
        if (r.Taken()) {
            EXPECT_FLOAT_EQ(*r.Value(), c.value);
        }
        EXPECT_EQ(r.Cause(), QString::fromLatin1(c.cause));
        EXPECT_EQ(r.Shown([](float v) { return QString::number(double(v), 'f', 1); }),
                  r.Taken() ? QString::number(double(c.value), 'f', 1) : QStringLiteral("n/a"));
        EXPECT_EQ(r.ValueOr(-7.0f), r.Taken() ? c.value : -7.0f);
    }
}

// What the source sent, for a note that names a reading not taken.
TEST(SourceReading, TheTextOfWhatTheSourceSent)
{
    const struct {
        const char* reply;
        bool lost;
        const char* sent;
    } cases[] = {
        {"9.91E37", false, "the source sent 9.91E37, not a number"},
        {" 9.9E37 ", false, "the source sent 9.9E37, infinity"},
        {"-9.9E37", false, "the source sent -9.9E37, minus infinity"},
        {"1e39", false, "the source sent 1e39, beyond the range of a reading"},
        {"x", false, "the source sent \"x\", not a number"},
        {"", false, ""},
        {"9.91E37", true, ""},
        {"230.1", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceReading::FromReply(QString::fromLatin1(c.reply), c.lost, QStringLiteral("q?")).SentText(),
                  QString::fromLatin1(c.sent))
            << c.reply;
}

// A reply too long to be a reading (the exchange read no line of it whole) is named so, never as an empty
// reply or none; any other loss is no reply.
TEST(SourceReading, AReplyTooLongToBeAReadingIsNamedSo)
{
    const QString why = QStringLiteral("more than 65536 bytes without a line feed");
    const SourceReading r = SourceReading::FromReply(QString(), LinkLoss::Unreadable(QStringLiteral("fetc:curr:ac?"), why),
                                                     QStringLiteral("fetc:curr:ac?"));
    EXPECT_EQ(r.state(), SourceReading::State::TooLong);
    EXPECT_FALSE(r.Taken());
    EXPECT_EQ(r.Cause(), QStringLiteral("the reply to \"fetc:curr:ac?\", which is too long to be a reading (") + why + ')');
    EXPECT_EQ(r.SentText(), QStringLiteral("the source sent ") + why + QStringLiteral(", too long to be a reading"));
    // A reply with more lines behind it says so once, in its own words.
    const SourceReading twice = SourceReading::FromReply(
        QString(), LinkLoss::Unreadable(QStringLiteral("fetc:curr:ac?"), QStringLiteral("the source sent more than one reply")),
        QStringLiteral("fetc:curr:ac?"));
    EXPECT_EQ(twice.SentText(), QStringLiteral("the source sent more than one reply"));
    EXPECT_EQ(twice.Cause(), QStringLiteral("the reply to \"fetc:curr:ac?\", which is no reading (the source sent more than one reply)"));
    const SourceReading silent = SourceReading::FromReply(QString(), LinkLoss::Silent(QStringLiteral("q?")), QStringLiteral("q?"));
    EXPECT_EQ(silent.state(), SourceReading::State::NoReply);
    EXPECT_EQ(SourceReading::FromReply(QStringLiteral("1.5"), LinkLoss{}, QStringLiteral("q?")).Value(), 1.5f);
}

TEST(SourceReading, ADefaultReadingIsNotTaken)
{
    const SourceReading r;
    EXPECT_FALSE(r.Taken());
    EXPECT_FALSE(r.Value().has_value());
    EXPECT_EQ(r.Cause(), QStringLiteral("an empty reply"));
    EXPECT_TRUE(SourceReading::Of(1.5f).Taken());
}

}  // namespace
