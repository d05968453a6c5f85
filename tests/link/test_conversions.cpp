#include "core/conversions.h"
#include "core/globals.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <optional>
#include <cmath>
#include <vector>

namespace {

struct QtGermanLocale {
    QtGermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~QtGermanLocale() { QLocale::setDefault(QLocale::c()); }
};
struct QtEnglishLocale {
    QtEnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~QtEnglishLocale() { QLocale::setDefault(QLocale::c()); }
};

struct FormatCase {
    double value;
    const char* mask;
    const char* expected;
};

const FormatCase kFormatCases[] = {
    {1.25, "##0.00", "1.25"},     {230, "##0.0", "230.0"},       {3, "0", "3"},
    {2.5, "0", "3"},              {0.25, "#0.0", "0.3"},         {-2.5, "#0.0", "-2.5"},
    {1234.5, "#0.0", "1234.5"},   {0.5, "0.0###", "0.5"},        {-1, "0.0###", "-1.0"},
    {0.123456, "0.0###", "0.1235"}, {0.9875, "#0.0000", "0.9875"}, {1, "#0.0000", "1.0000"},
    {0.00001, "#0.00000", "0.00001"}, {99.96, "##0.0", "100.0"},  {9.995, "0.00", "10.00"},
    {-0.04, "0.0", "0.0"},        {0, "##0", "0"},               {-3.5, "0", "-4"},
    {12.5, "##0.0#", "12.5"},     {12.345, "##0.0##", "12.345"}, {12.3456, "###0.0##", "12.346"},
    {1e7, "##0.0", "10000000.0"}, {0.04, "##0.0", "0.0"},        {0.05, "##0.0", "0.1"},
    {4.35, "0.0", "4.4"},         {1.005, "0.00", "1.01"},       {499.99999, "0", "500"},
};

} // namespace

TEST(FormatNumber, MasksRoundHalvesAwayFromZero)
{
    for (const auto& c : kFormatCases)
        EXPECT_EQ(FormatNumber(c.value, QString::fromLatin1(c.mask)), QString::fromLatin1(c.expected))
            << c.value << " " << c.mask;
}

TEST(FormatNumber, FloatsRoundByTheirOwnDecimalForm)
{
    EXPECT_EQ(FormatNumber(0.15f, "0.0"), "0.2");
    EXPECT_EQ(FormatNumber(0.123456f, "0.0###"), "0.1235");
    EXPECT_EQ(FormatNumber(230.05f, "##0.0"), "230.1");
    EXPECT_EQ(FormatNumber(-1.0f, "0.0###"), "-1.0");
    EXPECT_EQ(FormatNumber(3, "0"), "3");
    EXPECT_EQ(FormatNumber(std::nanf(""), "##0.0"), "0.0");
}

TEST(FormatNumber, AlwaysWritesAPointUnderAGermanLocale)
{
    QtGermanLocale de;
    gDecimalChar = DetectDecimalChar();
    EXPECT_EQ(gDecimalChar, int16_t(','));
    for (const auto& c : kFormatCases)
        EXPECT_EQ(FormatNumber(c.value, QString::fromLatin1(c.mask)), QString::fromLatin1(c.expected));
    EXPECT_EQ(FormatDisplay(1.25, "##0.00"), "1,25");
    EXPECT_EQ(FormatDisplay(230.0f, "##0.0"), "230,0");
}

TEST(FormatNumber, EveryMaskInUseIsAValidMask)
{
    for (const char* m : kNumberMasks) EXPECT_TRUE(IsNumberMask(m)) << m;
    EXPECT_FALSE(IsNumberMask("#,##0.0"));
    EXPECT_FALSE(IsNumberMask("0.0.0"));
}

TEST(ToSingle, PointLocale)
{
    QtEnglishLocale en;
    EXPECT_EQ(ToSingle(""), 0.0f);
    EXPECT_EQ(ToSingle("abc"), 0.0f);
    EXPECT_EQ(ToSingle("12abc"), 0.0f);   // no prefix parse
    EXPECT_EQ(ToSingle(" 12.5 "), 12.5f);
    EXPECT_EQ(ToSingle("1e3"), 1000.0f);
    EXPECT_EQ(ToSingle("1,5"), 15.0f);    // the grouping symbol is skipped wherever it stands
    EXPECT_EQ(ToSingle("-0.5"), -0.5f);
    EXPECT_EQ(ToSingle("1e39"), 0.0f);    // beyond single precision
    EXPECT_EQ(ToSingle("1e"), 0.0f);
    EXPECT_EQ(ToSingle("-"), 0.0f);
    EXPECT_DOUBLE_EQ(ToDouble("1e39"), 1e39);
}

TEST(ToSingle, GermanLocaleReadsACommaAndSkipsPoints)
{
    QtGermanLocale de;
    EXPECT_EQ(ToSingle("120,5"), 120.5f);
    EXPECT_EQ(ToSingle("1,5"), 1.5f);
    EXPECT_EQ(ToSingle("230.5"), 2305.0f);
    EXPECT_EQ(ToSingle("1.000,25"), 1000.25f);
    EXPECT_EQ(ToSingle("1,5,0"), 0.0f);   // two decimal symbols
    float v = 7;
    EXPECT_TRUE(TryParseSingle(" -0,25 ", v));
    EXPECT_EQ(v, -0.25f);
}

// A box reads a point and a comma alike as the decimal character, in either locale.
TEST(EntrySingle, EitherSeparatorInEitherLocale)
{
    struct Case { const char* text; float value; bool ok; };
    const Case cases[] = {
        {"800.0", 800.0f, true}, {"800,0", 800.0f, true}, {" -1,05 ", -1.05f, true}, {"115", 115.0f, true},
        {"abc", 0.0f, false}, {"", 0.0f, false},
    };
    for (const bool german : {false, true}) {
        std::optional<QtGermanLocale> de;
        if (german) de.emplace();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(german ? "de " : "C ") + c.text);
            float v = -1;
            const bool ok = TryEntrySingle(QLatin1String(c.text), v);
            EXPECT_EQ(ok, c.ok);
            EXPECT_FLOAT_EQ(v, c.value);
            EXPECT_FLOAT_EQ(EntrySingle(QLatin1String(c.text)), c.value);
        }
    }
}

TEST(TryParseSingle, FailureGivesZeroAndFalse)
{
    float v = 5;
    EXPECT_FALSE(TryParseSingle("letters", v));
    EXPECT_EQ(v, 0.0f);
    v = 5;
    EXPECT_TRUE(TryParseSingle("0", v));
    EXPECT_EQ(v, 0.0f);
}

TEST(LeadingNumber, ReadsTheNumberATextBeginsWith)
{
    QtGermanLocale de;   // the point is the decimal separator whatever the locale
    EXPECT_DOUBLE_EQ(LeadingNumber("230.5 V"), 230.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("  -1.5e2xyz"), -150.0);
    EXPECT_DOUBLE_EQ(LeadingNumber("1.0 12"), 1.012);
    EXPECT_DOUBLE_EQ(LeadingNumber("0,98"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingNumber("abc"), 0.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(""), 0.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(".5"), 0.5);
    EXPECT_TRUE(IsPointNumber(" 0.98 "));
    EXPECT_FALSE(IsPointNumber("0,98"));
    EXPECT_FALSE(IsPointNumber(""));
    EXPECT_EQ(LeadingInteger(" 12.7"), 12);
    EXPECT_EQ(LeadingInteger("-3x"), -3);
    EXPECT_EQ(LeadingInteger("x3"), 0);
    EXPECT_EQ(LeadingInteger("99999999999"), 2147483647);
    // The whole text one integer as LeadingInteger reads it.
    for (const char* text : {"12", " -3 ", "+7"}) EXPECT_TRUE(IsIntegerText(QLatin1String(text))) << text;
    for (const char* text : {"", " ", "-", "12.7", "1e3", "5;x", "--5", "1 2"}) EXPECT_FALSE(IsIntegerText(QLatin1String(text))) << text;
    // Only the blanks LeadingInteger skips stand around an integer: a form feed before the digits would
    // make the text read 0.
    for (const char* text : {"\f5", "5\v", "\f 999949999"}) EXPECT_FALSE(IsIntegerText(QLatin1String(text))) << text;
    EXPECT_TRUE(IsIntegerText(QStringLiteral("\t\r\n 5 \r\n")));
}

TEST(LocaleText, DecimalAndReplacements)
{
    {
        QtGermanLocale de;
        EXPECT_EQ(GetLocaleDecimal(), ",");
        EXPECT_EQ(ToLocaleDecimal("230.50"), "230,50");
        EXPECT_EQ(ToLocaleDecimal("230"), "230");
        EXPECT_EQ(GetLocaleText(LOCALE_USER_DEFAULT, LOCALE_SCOUNTRY), "Germany");
    }
    QtEnglishLocale en;
    EXPECT_EQ(GetLocaleDecimal(), ".");
    EXPECT_EQ(DetectDecimalChar(), 46);
    EXPECT_EQ(ToLocaleDecimal("230.50"), "230.50");
    EXPECT_EQ(CommaToPoint("1,2,3"), "1.2.3");
    EXPECT_EQ(CommaToPoint(""), "");
    EXPECT_EQ(GetLocaleText(0x0409, LOCALE_SCOUNTRY), "");
}

TEST(FileNameOfPath, LastName)
{
    EXPECT_EQ(FileNameOfPath("C:\\a\\b\\test.411_Dips"), "test.411_Dips");
    EXPECT_EQ(FileNameOfPath("/home/op/Reports/r1.docx"), "r1.docx");
    EXPECT_EQ(FileNameOfPath("plain.txt"), "plain.txt");
    EXPECT_EQ(FileNameOfPath("C:\\a\\"), "");
    EXPECT_FALSE(IsDoubleByteSystem());
}

TEST(RmsOfArray, SineAndSingleValue)
{
    std::vector<float> sine(1024);
    for (int i = 0; i < 1024; ++i) sine[size_t(i)] = float(std::sin(2 * M_PI * i / 1024));
    EXPECT_NEAR(RmsOfArray(1.0f, 1023, sine), 0.70710678f, 1e-6);
    const float three[] = {3.0f};
    EXPECT_FLOAT_EQ(RmsOfArray(2.0f, 0, three), 6.0f);
    EXPECT_EQ(RmsOfArray(1.0f, -1, three), 0.0f);
    EXPECT_FLOAT_EQ(RmsOfArray(2.0f, 50, three), 6.0f);   // limited to the array
}
