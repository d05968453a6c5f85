#include "core/conversions.h"
#include "core/globals.h"
#include "platform/widgets/entrynumber.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <optional>
#include <cmath>
#include <limits>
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
}

// A value that is not finite is never written as 0: no text for a record's field or a command (the caller
// refuses it), "n/a" on the screen. A value too small to show is a 0 like any other.
TEST(FormatNumber, AValueThatIsNotFiniteIsNeverZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : {std::nan(""), inf, -inf}) {
        EXPECT_EQ(FormatNumber(v, "##0.0"), QString()) << v;
        EXPECT_EQ(FormatNumber(float(v), "##0.0"), QString()) << v;
        EXPECT_EQ(FormatDisplay(v, "##0.0"), QStringLiteral("n/a")) << v;
        EXPECT_EQ(FormatDisplay(float(v), "##0.0"), QStringLiteral("n/a")) << v;
    }
    EXPECT_EQ(FormatDisplay(1e-308, "#0.000"), QStringLiteral("0.000"));
    EXPECT_EQ(FormatNumber(float(1e-308), "#0.000"), QStringLiteral("0.000"));
}

// SCPI's codes for a value the source does not have (9.91E37 "not a number", 9.9E37 and -9.9E37 the
// infinities) and anything of their magnitude or beyond are no readings; every reader of a reply gets the rule.
TEST(ReplyNumbers, SCPIsCodesAreNoReadings)
{
    const struct {
        const char* reply;
        bool reading;
        float value;
        const char* meaning;
    } cases[] = {
        {"230.1", true, 230.1f, ""},
        {" 9.8E37 ", true, 9.8e37f, ""},
        {"1e-308", true, 0.0f, ""},
        {"-2.5e-400", true, 0.0f, ""},
        {"9.91E37", false, 0, "not a number"},
        {"+9.91000E+37", false, 0, "not a number"},
        {"-9.91E37", false, 0, "not a number"},
        {"9.9E37", false, 0, "infinity"},
        {"-9.9E37", false, 0, "minus infinity"},
        {"1e39", false, 0, "beyond the range of a reading"},
        {"-3.5e38", false, 0, "beyond the range of a reading"},
        {"1e400", false, 0, "beyond the range of a reading"},
        {"x", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        float v = -1;
        EXPECT_EQ(TryReplySingle(QString::fromLatin1(c.reply), v), c.reading);
        EXPECT_FLOAT_EQ(v, c.value);
        EXPECT_EQ(ReplyNoReadingMeaning(QString::fromLatin1(c.reply)), QString::fromLatin1(c.meaning));
        // Nothing may follow the number ("<number> kWh").
        EXPECT_FALSE(ReplyReading(QString::fromLatin1(c.reply) + QStringLiteral(" kWh")).has_value());
    }
    EXPECT_FALSE(IsReadingValue(std::nan("")));
    EXPECT_FALSE(IsReadingValue(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(IsReadingValue(-9.8e37));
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
    EXPECT_EQ(ToSingle("-0.5"), -0.5f);
    EXPECT_EQ(ToSingle("1e39"), 0.0f);    // beyond single precision
    EXPECT_EQ(ToSingle("1e"), 0.0f);
    EXPECT_EQ(ToSingle("-"), 0.0f);
    EXPECT_DOUBLE_EQ(ToDouble("1e39"), 1e39);
}

// An entry is read as typed in every locale: the locale's decimal mark, or the other mark standing alone
// unless three digits and nothing more follow it; a grouping mark is never skipped.
TEST(EntryRule, ReadsAsTypedInEveryLocale)
{
    enum Loc { C, English, German, French, Swedish };
    struct Case { Loc locale; const char* text; std::optional<double> value; };
    const Case cases[] = {
        // A comma locale: a point typed from a data sheet is the decimal mark, never a grouping mark.
        {German, "50.5", 50.5}, {German, "50,5", 50.5}, {German, "12.5", 12.5}, {German, " -0,25 ", -0.25},
        {German, "230.5", 230.5}, {German, "1,000", 1.0}, {German, "1.0000", 1.0}, {German, "1.00", 1.0},
        {German, "1.000e3", 1000.0}, {German, "1,5e-1", 0.15}, {German, "+5", 5.0}, {German, ",5", 0.5},
        {German, "1.000", std::nullopt}, {German, "-1.000", std::nullopt}, {German, "1.000,5", std::nullopt},
        {German, "1.000.000", std::nullopt}, {German, "5,0.5", std::nullopt}, {German, "1,5,0", std::nullopt},
        {German, "12,5abc", std::nullopt}, {German, "1 000", std::nullopt},
        // A point locale: the same with the marks the other way round.
        {C, "50.5", 50.5}, {C, "50,5", 50.5}, {C, "12.5", 12.5}, {C, "1.000", 1.0}, {C, "1,0000", 1.0},
        {C, "1,000", std::nullopt}, {C, "1,000.5", std::nullopt}, {C, "1.000,5", std::nullopt},
        {C, "5,0.5", std::nullopt}, {English, "1,5", 1.5}, {English, "1,000", std::nullopt},
        {English, "1,234,567.5", std::nullopt},
        // The locale's own grouping mark (a narrow blank) and its own minus sign.
        {French, "50.5", 50.5}, {French, "1\u202F000,5", std::nullopt}, {Swedish, "\u22125,5", -5.5},
        // Neither mark, nor anything else that is not a number.
        {German, "", std::nullopt}, {German, "-", std::nullopt}, {German, "1e", std::nullopt},
        {German, "e3", std::nullopt}, {German, "--5", std::nullopt}, {German, "1e400", std::nullopt},
    };
    const auto localeOf = [](Loc l) {
        switch (l) {
        case English: return QLocale(QLocale::English, QLocale::UnitedStates);
        case German: return QLocale(QLocale::German, QLocale::Germany);
        case French: return QLocale(QLocale::French, QLocale::France);
        case Swedish: return QLocale(QLocale::Swedish, QLocale::Sweden);
        case C: break;
        }
        return QLocale::c();
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(localeOf(c.locale).name().toStdString() + " \"" + c.text + "\"");
        QLocale::setDefault(localeOf(c.locale));
        double d = -1;
        float f = -1;
        const bool okDouble = TryParseDouble(text, d);
        const bool okSingle = TryParseSingle(text, f);
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(okDouble, c.value.has_value());
        EXPECT_EQ(okSingle, c.value.has_value());
        EXPECT_DOUBLE_EQ(d, c.value.value_or(0));
        EXPECT_FLOAT_EQ(f, float(c.value.value_or(0)));
    }
    // A grid reads by the mark it shows, whatever the locale.
    double v = 0;
    EXPECT_TRUE(ReadEntryNumber(QStringLiteral("1.000"), QChar(u'.'), v));
    EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(ReadEntryNumber(QStringLiteral("1,000"), QChar(u'.'), v));
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(ReadEntryNumber(QStringLiteral("1.5"), QChar(u','), v));
    EXPECT_EQ(v, 1.5);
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
