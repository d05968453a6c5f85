#include "calibration/calmeas_logic.h"

#include "common/replyof.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

// Each offered point with each syntax and each side of the elevated temperature.
TEST(MeasCalPoints, TableGivesCommandSetupPresetAndInstruction)
{
    struct Case {
        bool dc;
        int param;
        bool newSyntax;
        float temp;
        const char* command;   // nullptr: not offered
        const char* setup;
        const char* preset;
        const char* instruction;
        bool voltage;
    };
    const char* const acVolt = "outp 0;:source:mode ac;:volt:rang max;:volt 240.0;:freq 60;:outp 1";
    const char* const acCurr = "outp 0;:source:mode ac;:volt:rang min;:volt 135.0;:freq 60;:outp 1";
    const char* const dcCurr = "outp 0;:source:mode dc;:volt:rang min;:volt:dc 135.0;:outp 1";
    const char* const dcZero = "outp 0;:source:mode dc;:volt:rang min;:volt:dc 2.0;:outp 1";
    const char* const acCurrText = "Apply 1.2 Ohm (KQ-45, KQ-15) or 1.8 Ohm (KQ-30) load. Enter AC current reading";
    const char* const dcCurrText = "Apply 2.4 Ohm (KQ-45, KQ-15) or 3.5 Ohm (KQ-30) load. Enter DC current reading";
    const Case cases[] = {
        {false, 0, false, 36.99f, "cal:meas:volt:amb:ac", acVolt, "240.0", "Enter reference voltage AC reading", true},
        {false, 0, false, 37.00f, "cal:meas:volt:temp:ac", acVolt, "240.0", "Enter reference voltage AC reading", true},
        {false, 0, true, 37.00f, "cal:meas:volt:amb:ac", acVolt, "240.0", "Enter reference voltage AC reading", true},
        {false, 1, false, 36.99f, nullptr, nullptr, nullptr, nullptr, true},
        {false, 2, false, 37.00f, "cal:meas:curr:temp:ac", acCurr, "8.000", acCurrText, false},
        {false, 2, true, 36.99f, "cal:meas:curr:amb:ac", acCurr, "8.000", acCurrText, false},
        {false, 3, true, 36.99f, nullptr, nullptr, nullptr, nullptr, true},
        {true, 0, false, 36.99f, "cal:meas:volt:amb:dc", "outp 0;:source:mode dc;:volt:rang max;:volt:dc 240.0;:outp 1",
         "240.0", "Enter reference voltage DC reading", true},
        {true, 0, true, 37.00f, "cal:meas:volt:amb:dc", "outp 0;:source:mode dc;:volt:rang max;:volt:dc 320.0;:outp 1",
         "320.0", "Enter reference voltage DC reading", true},
        {true, 1, false, 37.00f, "cal:meas:volt:temp:dc:zero", dcZero, "2.0", "Enter zero value", true},
        {true, 1, true, 36.99f, nullptr, nullptr, nullptr, nullptr, true},
        {true, 2, false, 36.99f, "cal:meas:curr:amb:dc", dcCurr, "56.25", dcCurrText, false},
        {true, 2, true, 37.00f, "cal:meas:curr:amb:dc", dcCurr, "56.25", dcCurrText, false},
        {true, 3, false, 37.00f, "cal:meas:curr:temp:dc:zero", dcCurr, "2.0", "Apply 80 Ohm load. Enter DC current reading.", false},
        {true, 3, true, 37.00f, nullptr, nullptr, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.dc ? "DC " : "AC ") << c.param << (c.newSyntax ? " new " : " old ") << c.temp);
        const int code = MeasCalPointCode(c.dc, c.param);
        EXPECT_EQ(MeasCalPointOffered(code, c.newSyntax), c.command != nullptr);
        if (!c.command) continue;
        const bool elevated = MeasCalElevated(c.temp, c.newSyntax);
        const auto p = MeasCalPointFor(code, c.newSyntax, elevated, 25.0f);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->command, QLatin1String(c.command));
        EXPECT_EQ(p->setup, QLatin1String(c.setup));
        EXPECT_EQ(MeasCalPresetText(*p), QLatin1String(c.preset));
        EXPECT_EQ(p->instruction, QLatin1String(c.instruction));
        EXPECT_EQ(p->voltageEntry, c.voltage);
    }
    EXPECT_FALSE(MeasCalPointFor(1, false, false, 25));
    EXPECT_FALSE(MeasCalPointFor(8, false, false, 25));
}

TEST(MeasCalPoints, AcCurrentPresetIsTheWholeThirdOfTheCurrent)
{
    const auto p = MeasCalPointFor(2, true, false, 16.9f);
    ASSERT_TRUE(p);
    EXPECT_EQ(MeasCalPresetText(*p), QStringLiteral("5.000"));
}

TEST(MeasCalReply, CoefficientAndTemperature)
{
    const MeasCalCoefficient a = SplitMeasCalReply(ReplyOf(QStringLiteral("1.02,31.5")));
    EXPECT_EQ(a.coefficient, QStringLiteral("1.0"));
    EXPECT_EQ(a.temperature, QStringLiteral("31.5"));
    const MeasCalCoefficient b = SplitMeasCalReply(ReplyOf(QStringLiteral("28000")));
    EXPECT_EQ(b.coefficient, QStringLiteral("28000.0"));
    EXPECT_FALSE(b.temperature);
    const MeasCalCoefficient c = SplitMeasCalReply(ReplyOf(QStringLiteral("-12,23.5,x")));
    EXPECT_EQ(c.coefficient, QStringLiteral("-12.0"));
    EXPECT_EQ(c.temperature, QStringLiteral("23.5"));
    // So is the temperature's: a SCPI code, or no number, is no temperature.
    for (const char* reply : {"1.02,9.91E37", "1.02,warm", "1.02,"}) {
        const MeasCalCoefficient e = SplitMeasCalReply(ReplyOf(QLatin1String(reply)));
        EXPECT_EQ(e.coefficient, QStringLiteral("1.0")) << reply;
        EXPECT_EQ(e.temperature, QStringLiteral("n/a")) << reply;
    }
    // The coefficient's field is read by the one rule: what is no reading there shows "n/a".
    for (const char* reply : {"12abc,31.5", "1.#INF,31.5", "9.91E37,31.5", "5 5,31.5"}) {
        const MeasCalCoefficient d = SplitMeasCalReply(ReplyOf(QLatin1String(reply)));
        EXPECT_EQ(d.coefficient, QStringLiteral("n/a")) << reply;
        EXPECT_EQ(d.temperature, QStringLiteral("31.5")) << reply;
    }
}

TEST(MeasCalReading, FormattedWithAPointAndRefusedWhenNoNumber)
{
    EXPECT_EQ(MeasCalReadingArgument(QStringLiteral("240.004")), QStringLiteral("240.0"));
    EXPECT_EQ(MeasCalReadingArgument(QStringLiteral("56.256")), QStringLiteral("56.26"));
    EXPECT_EQ(MeasCalReadingArgument(QStringLiteral(" 2 ")), QStringLiteral("2.0"));
    for (const char* bad : {"", "abc", "12V", "-"}) EXPECT_FALSE(MeasCalReadingArgument(QLatin1String(bad))) << bad;
}

TEST(MeasCalReading, GermanLocaleReadsTheCommaAndSendsAPoint)
{
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) << "de_DE.UTF-8 is not installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(MeasCalReadingArgument(QStringLiteral("56,256")), QStringLiteral("56.26"));
    const auto p = MeasCalPointFor(6, true, false, 25);
    ASSERT_TRUE(p);
    // The preset is shown with the locale's comma, so that reading it back gives the same number.
    EXPECT_EQ(MeasCalPresetText(*p), QStringLiteral("56,25"));
    EXPECT_EQ(MeasCalReadingArgument(MeasCalPresetText(*p)), QStringLiteral("56.25"));
    EXPECT_EQ(MeasCalCommand(*p, *MeasCalReadingArgument(QStringLiteral("56,25"))), QStringLiteral("cal:meas:curr:amb:dc 56.25"));
    EXPECT_EQ(SplitMeasCalReply(ReplyOf(QStringLiteral("28000,25.0"))).coefficient, QStringLiteral("28000,0"));
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(MeasCalWait, QueryAndStatusBySyntax)
{
    EXPECT_EQ(MeasCalDoneQuery(true), QStringLiteral("*opc?"));
    EXPECT_EQ(MeasCalDoneQuery(false), QStringLiteral("stat:oper:even?"));
    EXPECT_EQ(MeasCalWaitingText(0, true), QStringLiteral("AC voltage meas cal takes 2.5 mins, please wait..."));
    EXPECT_EQ(MeasCalWaitingText(0, false), QStringLiteral("Waiting for calibration acknowledge from AC Source, stand by..."));
    EXPECT_EQ(MeasCalWaitingText(4, true), QStringLiteral("Waiting for calibration acknowledge from AC Source, stand by..."));
}

} // namespace
