// The ".417" settings file: the keys in their order, numbers with a point in every locale, the reader's
// defaults and Boolean rule, user texts, names and extensions, and failures that change nothing.
#include "common/testutil.h"
#include "compliance/iec417/iec417_logic.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <optional>
#include <gtest/gtest.h>

namespace {

Iec417Settings Example()
{
    Iec417Settings s;
    s.LevelIndex = 2;
    s.DCRippleLevel = 10;
    s.FreqIndex = 3;
    s.FreqMult = 6;
    s.TestTime = 0.1f;
    s.VDCNomSelect = {true, true, false};
    s.DCVoltNom = {24, 26.4f, 21.6f};
    return s;
}

QStringList Keys(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        out << line.trimmed();
    return out;
}

TEST(Iec417File, ExampleWrittenInOrderAndReadBackInBothLocales)
{
    for (bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        TempDir dir;
        const QString path = dir.file(QStringLiteral("ripple.417"));
        const Iec417UserTexts user{QStringLiteral("Lab 2"), QStringLiteral("Site"), QStringLiteral("PSU-1"), QString()};
        QString error;
        ASSERT_TRUE(WriteIec417File(path, Example(), user, &error)) << error.toStdString();
        EXPECT_EQ(Keys(ReadText(path)),
                  (QStringList{"[TestSetup]", "PhaseMode=0", "LevelIndex=2", "FreqIndex=3", "FreqMult=6",
                               "VDCNomSelect0=True", "VDCNomSelect1=True", "VDCNomSelect2=False", "TestTime=0.1",
                               "ACLineFreq=50", "DCRippleLevel=10", "DCVoltNom0=24", "DCVoltNom1=26.4", "DCVoltNom2=21.6",
                               "[UserData]", "TestedBy=Lab 2", "Test_Location=Site", "EUT=PSU-1", "Comment="}));

        Iec417Settings back;
        back.FreqMult = 1;
        Iec417UserTexts texts{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("kept")};
        ASSERT_TRUE(ReadIec417File(path, back, texts, &error));
        EXPECT_EQ(back.LevelIndex, 2);
        EXPECT_EQ(back.FreqIndex, 3);
        EXPECT_EQ(back.FreqMult, 6);
        EXPECT_FLOAT_EQ(back.DCRippleLevel, 10);
        EXPECT_FLOAT_EQ(back.TestTime, 0.1f);
        EXPECT_EQ(back.VDCNomSelect, (std::array<bool, 3>{true, true, false}));
        EXPECT_FLOAT_EQ(back.DCVoltNom[1], 26.4f);
        EXPECT_FLOAT_EQ(back.DCVoltNom[2], 21.6f);
        EXPECT_EQ(texts.testedBy, QStringLiteral("Lab 2"));
        EXPECT_EQ(texts.eut, QStringLiteral("PSU-1"));
        // An empty comment leaves the box's text.
        EXPECT_EQ(texts.comment, QStringLiteral("kept"));
    }
}

TEST(Iec417File, ReaderDefaultsAndBooleans)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("few.417"));
    WriteText(path, QStringLiteral("[TestSetup]\r\nVDCNomSelect0=Yes\r\nVDCNomSelect1=  true \r\nVDCNomSelect2=TRUEly\r\n"
                                   "TestTime= 2.5 \r\nDCVoltNom0=-48\r\n[other]\r\nkeep=1\r\n"));
    Iec417Settings s = Example();
    Iec417UserTexts user;
    ASSERT_TRUE(ReadIec417File(path, s, user));
    EXPECT_EQ(s.VDCNomSelect, (std::array<bool, 3>{false, true, true}));
    EXPECT_FLOAT_EQ(s.TestTime, 2.5f);
    EXPECT_FLOAT_EQ(s.DCVoltNom[0], -48);
    // Missing keys take the file's defaults (FreqMult 0, DCRippleLevel 2).
    EXPECT_EQ(s.FreqMult, 0);
    EXPECT_FLOAT_EQ(s.DCRippleLevel, 2);
    EXPECT_FLOAT_EQ(s.ACLineFreq, 50);
    EXPECT_FLOAT_EQ(s.DCVoltNom[2], 0);

    // A file that does not exist reads as all defaults.
    Iec417Settings none = Example();
    ASSERT_TRUE(ReadIec417File(dir.file(QStringLiteral("none.417")), none, user));
    EXPECT_EQ(none.LevelIndex, 0);
    EXPECT_FLOAT_EQ(none.TestTime, 10);

    // A rewrite keeps foreign lines.
    ASSERT_TRUE(WriteIec417File(path, Example(), user));
    EXPECT_TRUE(ReadText(path).contains(QStringLiteral("keep=1")));
}

// A value that is no number (or, for a whole-number key, no whole number) would be read as 0 or as the
// number it begins with and programmed, one beyond its key's range as 0 or as the range's end: the file is
// refused naming the key, and nothing changes.
TEST(Iec417File, AValueThatIsNoNumberIsRefused)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("bad.417"));
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"DCRippleLevel=2;*RST", "Type mismatch: [TestSetup] DCRippleLevel = \"2;*RST\" is not a number"},
        {"DCVoltNom1=abc", "Type mismatch: [TestSetup] DCVoltNom1 = \"abc\" is not a number"},
        {"TestTime=2.5min", "Type mismatch: [TestSetup] TestTime = \"2.5min\" is not a number"},
        {"LevelIndex=1.5", "Type mismatch: [TestSetup] LevelIndex = \"1.5\" is not a number"},
        {"FreqIndex=--5", "Type mismatch: [TestSetup] FreqIndex = \"--5\" is not a number"},
        {"DCVoltNom0=1,5", "Type mismatch: [TestSetup] DCVoltNom0 = \"1,5\" is not a number"},
        {"DCVoltNom2=nan", "Type mismatch: [TestSetup] DCVoltNom2 = \"nan\" is not a number"},
        {"ACLineFreq=1e999", "Type mismatch: [TestSetup] ACLineFreq = \"1e999\" is not a number"},
        {"DCVoltNom0=3.5e38", "Overflow: [TestSetup] DCVoltNom0 = \"3.5e38\" is out of range"},
        {"FreqMult=99999", "Overflow: [TestSetup] FreqMult = \"99999\" is out of range"},
        {"PhaseMode=-40000", "Overflow: [TestSetup] PhaseMode = \"-40000\" is out of range"},
    };
    for (const auto& c : cases) {
        WriteText(path, QStringLiteral("[TestSetup]\r\n") + QLatin1String(c.line) + QStringLiteral("\r\n"));
        Iec417Settings s = Example();
        Iec417UserTexts user;
        QString error;
        EXPECT_FALSE(ReadIec417File(path, s, user, &error)) << c.line;
        EXPECT_EQ(error, QLatin1String(c.error));
        EXPECT_EQ(s.LevelIndex, Example().LevelIndex);
        EXPECT_FLOAT_EQ(s.DCRippleLevel, Example().DCRippleLevel);
    }
}

TEST(Iec417File, FailuresChangeNothing)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("keep.417"));
    ASSERT_TRUE(WriteIec417File(path, Example(), {}));
    const QByteArray before = ReadBytes(path);
    // A folder where the file should be: the write fails and says so; the read fails and changes nothing.
    const QString folder = dir.file(QStringLiteral("folder.417"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    EXPECT_FALSE(WriteIec417File(folder, Iec417Settings{}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    Iec417Settings s = Example();
    Iec417UserTexts user{QStringLiteral("a"), {}, {}, {}};
    EXPECT_FALSE(ReadIec417File(folder, s, user, &error));
    EXPECT_EQ(s.LevelIndex, 2);
    EXPECT_EQ(user.testedBy, QStringLiteral("a"));
    // A write into a missing folder leaves no file behind.
    EXPECT_FALSE(WriteIec417File(dir.file(QStringLiteral("no/such.417")), Example(), {}));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("no/such.417"))));
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(Iec417File, NamesAndExtensions)
{
    EXPECT_EQ(CompleteIec417Name(QStringLiteral("/t/settings")), QStringLiteral("/t/settings.417"));
    EXPECT_EQ(CompleteIec417Name(QStringLiteral("/t.d/settings")), QStringLiteral("/t.d/settings.417"));
    EXPECT_EQ(CompleteIec417Name(QStringLiteral("/t/settings.txt")), QStringLiteral("/t/settings.txt"));
    EXPECT_TRUE(HasIec417Extension(QStringLiteral("/t/A.417")));
    EXPECT_FALSE(HasIec417Extension(QStringLiteral("/t/settings.txt")));
    EXPECT_FALSE(HasIec417Extension(QStringLiteral("/t/a.4170")));
    EXPECT_EQ(Iec417WrongTypeMessage(), QStringLiteral("File type selected is not a valid for this test mode.\r\n"
                                                       "IEC 61000-4 file type must be .417."));
    EXPECT_EQ(PlainNumber(26.4f), QStringLiteral("26.4"));
    EXPECT_EQ(PlainNumber(10), QStringLiteral("10"));
    EXPECT_EQ(PlainNumber(-0.1f), QStringLiteral("-0.1"));
}

} // namespace
