#include "platform/inifile.h"

#include "common/testutil.h"
#include "common/timescale.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>

namespace {
const char* kSample =
    "; calibration data\r\n"
    "[General]\r\n"
    "Name = KQ45-3 \r\n"
    "Empty=\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Count=12.7 units\r\n"
    "\r\n"
    "[Other]\r\n"
    "; keep me\r\n"
    "foreign=1,5\r\n"
    "name=second section\r\n";
} // namespace

TEST(IniFile, ReadsCaseInsensitivelyAndTrims)
{
    TempDir dir;
    const QString path = dir.file("a.ini");
    ASSERT_TRUE(WriteText(path, kSample));
    const IniFile ini(path);
    struct Case { const char* section; const char* key; std::optional<QString> value; };
    const Case cases[] = {
        {"General", "Name", QString("KQ45-3")},
        {"GENERAL", "name", QString("KQ45-3")},
        {"general", "EMPTY", QString("")},
        {"General", "Quoted", QString("  spaced  ")},
        {"Other", "Name", QString("second section")},
        {"Other", "missing", std::nullopt},
        {"Missing", "Name", std::nullopt},
        {"Other", "; keep me", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.Value(c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(ini.ReadString("Other", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInt("General", "Count", -1), 12);
    EXPECT_EQ(ini.ReadInt("General", "Name", -1), 0);
    EXPECT_EQ(ini.ReadInt("General", "Nope", -1), -1);
    EXPECT_EQ(ini.SectionNames(), QStringList({"General", "Other"}));
    EXPECT_EQ(ini.KeyNames("other"), QStringList({"foreign", "name"}));
    EXPECT_FALSE(IniFile(dir.file("none.ini")).Exists());
    EXPECT_EQ(IniFile::ReadFrom(dir.file("none.ini"), "a", "b", "x"), "x");
}

TEST(IniFile, LongValuesArriveCutTo254)
{
    TempDir dir;
    const QString path = dir.file("long.ini");
    const QString longValue(400, QChar('x'));
    ASSERT_TRUE(IniFile::WriteTo(path, "S", "K", longValue));
    EXPECT_EQ(IniFile(path).ReadString("S", "K").size(), 254);
    EXPECT_EQ(IniFile(path).ReadString("S", "K", {}, 1024), longValue);
}

TEST(IniFile, WriteKeepsEveryOtherLine)
{
    TempDir dir;
    const QString path = dir.file("a.ini");
    ASSERT_TRUE(WriteText(path, kSample));
    IniFile ini(path);
    ini.WriteString("general", "NAME", "ZT540-3Ze");   // existing key: in place, spelling kept
    ini.WriteString("Other", "added", "1");            // new key after the section's last entry
    ini.WriteString("New Section", "k", "v");          // new section at the end
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadText(path),
              QString("; calibration data\r\n"
                      "[General]\r\n"
                      "Name=ZT540-3Ze\r\n"
                      "Empty=\r\n"
                      "Quoted=\"  spaced  \"\r\n"
                      "Count=12.7 units\r\n"
                      "\r\n"
                      "[Other]\r\n"
                      "; keep me\r\n"
                      "foreign=1,5\r\n"
                      "name=second section\r\n"
                      "added=1\r\n"
                      "\r\n"
                      "[New Section]\r\n"
                      "k=v\r\n"));
    // A key added to a section that is followed by a blank line goes before the blank line.
    IniFile again(path);
    again.WriteString("General", "Extra", "x");
    again.DeleteKey("other", "FOREIGN");
    ASSERT_TRUE(again.Save());
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains("Count=12.7 units\r\nExtra=x\r\n\r\n[Other]")) << qPrintable(text);
    EXPECT_FALSE(text.contains("foreign"));
}

TEST(IniFile, ValuesCannotAddLines)
{
    TempDir dir;
    const QString path = dir.file("b.ini");
    ASSERT_TRUE(IniFile::WriteTo(path, "S", "K", "one\r\n[Evil]\nx=1"));
    const IniFile ini(path);
    EXPECT_FALSE(ini.HasSection("Evil"));
    EXPECT_EQ(ini.ReadString("S", "K"), "one  [Evil] x=1");
    EXPECT_EQ(ReadText(path), "[S]\nK=one  [Evil] x=1\n");
}

TEST(IniFile, NumbersUseAPointUnderACommaLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TempDir dir;
    const QString path = dir.file("n.ini");
    IniFile ini(path);
    ini.WriteNumber("Numbers", "Volt", 120.5, 2);
    ini.WriteString("Numbers", "Text", "0.9875");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadText(path), "[Numbers]\nVolt=120.50\nText=0.9875\n");
    const IniFile back(path);
    EXPECT_DOUBLE_EQ(back.ReadNumber("numbers", "volt", 0), 120.5);
    EXPECT_DOUBLE_EQ(back.ReadNumber("numbers", "text", 0), 0.9875);
    EXPECT_DOUBLE_EQ(back.ReadNumber("numbers", "none", 1.0), 1.0);
    QLocale::setDefault(QLocale::c());
}

TEST(IniFile, SaveWithoutChangesWritesNothing)
{
    TempDir dir;
    IniFile ini(dir.file("never.ini"));
    EXPECT_TRUE(ini.Save());
    EXPECT_FALSE(QFile::exists(dir.file("never.ini")));
    QString error;
    IniFile bad(dir.file("no/such/folder/x.ini"));
    bad.WriteString("a", "b", "c");
    EXPECT_FALSE(bad.Save(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniFile, ReadsLatin1LinesAndKeepsThemOnWrite)
{
    TempDir dir;
    const QString path = dir.file("l.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Env]\nTemp=22 \xB0" "C\nHum=40 %\n");
    f.close();
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Env", "Temp"), QString::fromUtf8("22 \u00B0C"));
    ini.WriteString("Env", "Hum", "41 %");
    ASSERT_TRUE(ini.Save());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Env]\nTemp=22 \xB0" "C\nHum=41 %\n"));
}

// Sections are found as a reading from the top finds them (the first of a repeated name, without regard
// to case, also beyond ASCII), also after the lines changed; and looking up thousands of sections in a
// file of a hundred thousand lines takes no longer than in a small one.
TEST(IniFile, SectionsFoundAsFromTheTopAndQuicklyInALargeFile)
{
    TempDir dir;
    const QString path = dir.file("s.ini");
    ASSERT_TRUE(WriteText(path, QString::fromUtf8("[Äpfel]\nk=1\n[ÄPFEL]\nk=2\n[ \t1RowData ]\nk=3\n[1rowdata]\nk=4\n[Last]\nk=5")));
    IniFile ini(path);
    EXPECT_EQ(ini.Value(QString::fromUtf8("äpfel"), "k"), QString("1"));
    EXPECT_EQ(ini.Value("1ROWDATA", "k"), QString("3"));
    EXPECT_EQ(ini.Value("last", "K"), QString("5"));
    EXPECT_FALSE(ini.HasSection("RowData1"));
    ini.DeleteSection(QString::fromUtf8("ÄPFEL"));   // the first of the two
    EXPECT_EQ(ini.Value(QString::fromUtf8("äpfel"), "k"), QString("2"));
    ini.WriteString("RowData1", "k", "6");
    ini.WriteString("Last", "added", "7");
    EXPECT_EQ(ini.Value("rowdata1", "K"), QString("6"));
    EXPECT_EQ(ini.Value("Last", "added"), QString("7"));
    EXPECT_EQ(ini.Value("Last", "k"), QString("5"));
    ini.DeleteKey("last", "k");
    EXPECT_FALSE(ini.Value("Last", "k"));
    ini.Reload();
    EXPECT_EQ(ini.Value(QString::fromUtf8("äpfel"), "k"), QString("1"));

    const QString big = dir.file("big.ini");
    QByteArray text = "[Dimensions]\nNoRows=32767\n";
    for (int i = 0; i < 100000; ++i) text += ";\n";
    text += "[32767RowData]\nk=last\n";
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const IniFile large(big);
    QElapsedTimer took;
    took.start();
    int found = 0;
    for (int r = 1; r <= 32767; ++r)
        for (const char* form : {"%1RowData", "RowData%1"}) found += large.HasSection(QString::fromLatin1(form).arg(r)) ? 1 : 0;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(large.Value("32767ROWDATA", "k"), QString("last"));
    EXPECT_LT(took.elapsed(), ScaledMs(5000));
}
