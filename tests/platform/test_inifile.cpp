#include "platform/system/inifile.h"

#include "common/testutil.h"
#include "common/timescale.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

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

// A value enclosed in quotes is written with one pair more, so that it reads back as it was given (the
// reader takes one pair off); a file that holds "q" reads as q, as ever.
TEST(IniFile, AQuotedValueReadsBackAsWritten)
{
    TempDir dir;
    const QString path = dir.file("q.ini");
    struct Case {
        const char* value;
        const char* line;   // as stored
    };
    const Case cases[] = {
        {"\"q\"", "k=\"\"q\"\""},         {"'q'", "k=\"'q'\""},           {"\"\"", "k=\"\"\"\""},
        {"\"a\" and \"b\"", "k=\"\"a\" and \"b\"\""}, {"  \"q\" ", "k=\"  \"q\" \""}, {"\"", "k=\""},
        {"x\"", "k=x\""},                 {"\"q'", "k=\"q'"},              {"plain", "k=plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(IniFile::WriteTo(path, "S", "k", QString::fromUtf8(c.value)));
        EXPECT_EQ(ReadText(path).split(QRegularExpression("\r?\n")).value(1), QString::fromUtf8(c.line));
        EXPECT_EQ(IniFile(path).ReadString("S", "k"), QString::fromUtf8(c.value));
        // Written again over itself: the same line.
        IniFile again(path);
        again.WriteString("S", "k", again.ReadString("S", "k"));
        ASSERT_TRUE(again.Save());
        EXPECT_EQ(IniFile(path).ReadString("S", "k"), QString::fromUtf8(c.value));
    }
    ASSERT_TRUE(WriteText(path, "[S]\r\nk=\"q\"\r\nj='r'\r\n"));
    EXPECT_EQ(IniFile(path).ReadString("S", "k"), "q");
    EXPECT_EQ(IniFile(path).ReadString("S", "j"), "r");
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
    ThreadCpuTimer took;
    took.start();
    int found = 0;
    for (int r = 1; r <= 32767; ++r)
        for (const char* form : {"%1RowData", "RowData%1"}) found += large.HasSection(QString::fromLatin1(form).arg(r)) ? 1 : 0;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(large.Value("32767ROWDATA", "k"), QString("last"));
    EXPECT_LT(took.elapsed(), ScaledMs(5000));
}

// A reader costs one decode of each line, however many keys it looks up: here 20,000 keys, found and
// missing, in a section of 100,000 lines, and the sections of a file of many.
TEST(IniFile, LooksUpKeysWithOneDecodeOfEachLine)
{
    TempDir dir;
    const QString path = dir.file("long.ini");
    QByteArray text = "[Individual Harmonic test]\n";
    for (int i = 0; i < 100000; ++i) text += "Unknown" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    text += "INDHARM2_LEV=4.5\n[Other]\nk=1\n";
    ASSERT_TRUE(WriteBytes(path, text));
    const IniFile ini(path);
    const qsizetype lines = 100004;
    int found = 0;
    for (int i = 0; i < 10000; ++i) {
        found += ini.Value("individual harmonic TEST", QStringLiteral("UNKNOWN%1").arg(i * 10)) ? 1 : 0;
        found += ini.Value("Individual Harmonic test", QStringLiteral("INDHARM%1_LEV").arg(i)) ? 1 : 0;
    }
    EXPECT_EQ(found, 10001);
    EXPECT_EQ(ini.Value("Individual Harmonic test", "Unknown99999"), QString("99999"));
    EXPECT_EQ(ini.Value("other", "K"), QString("1"));
    // Each line once for the index, the line of each value read once more, and the header of each section
    // looked up once more.
    EXPECT_LE(ini.DecodedLines(), lines + 10003 + 2);
}

// Key names compare as QString::compare without regard to case, beyond ASCII too (a Kelvin sign and a
// "k", final and other sigma, letters beyond the 16-bit range); the first of two keys of one name wins.
TEST(IniFile, KeysFoundAsNamesCompareAndTheFirstOfANameWins)
{
    TempDir dir;
    // Every character whose case differs, and what it folds and changes to.
    QStringList names;
    for (char32_t c = 1; c < 0x20000; ++c) {
        if (QChar::isSurrogate(c) || c == U'=' || c == U';' || c == U'[' || QChar::isSpace(c) || c == U'\r' || c == U'\n') continue;
        if (QChar::toCaseFolded(c) == c && QChar::toUpper(c) == c && QChar::toLower(c) == c) continue;
        for (const char32_t v : {c, QChar::toCaseFolded(c), QChar::toUpper(c), QChar::toLower(c)})
            if (v != U'=' && v != U';' && v != U'[' && !QChar::isSpace(v)) names << QStringLiteral("k") + QString::fromUcs4(&v, 1);
    }
    names.removeDuplicates();
    ASSERT_GT(names.size(), 2000);
    QByteArray text = "[S]\n";
    for (qsizetype i = 0; i < names.size(); ++i) text += (names[i] + u'=' + QString::number(i) + u'\n').toUtf8();
    ASSERT_TRUE(WriteBytes(dir.file("case.ini"), text));
    const IniFile ini(dir.file("case.ini"));
    for (const QString& name : names) {
        // What a reading from the top gives: the first line whose name compares equal.
        qsizetype first = 0;
        while (names[first].compare(name, Qt::CaseInsensitive) != 0) ++first;
        for (const QString& asked : {name, name.toUpper(), name.toLower(), name.toCaseFolded()}) {
            const bool equal = asked.compare(name, Qt::CaseInsensitive) == 0;
            if (!equal) continue;
            ASSERT_EQ(ini.Value("s", asked), QString::number(first)) << qPrintable(asked);
        }
    }
    EXPECT_EQ(ini.Value("s", QString::fromUtf8("k\u212A")), ini.Value("s", "kk"));   // Kelvin sign
    EXPECT_EQ(ini.Value("s", QString::fromUtf8("k\u03C2")), ini.Value("s", QString::fromUtf8("k\u03A3")));   // sigma
}

// After the program changes the lines (keys and sections added at the end or in the middle, a key whose
// name would make it a header refused, keys and sections removed), every key reads what the saved file reads; a file
// written by another object, or by another program, is read anew by a new object and by Reload.
TEST(IniFile, WritesKeepTheIndexTrueAndANewReadSeesOtherWriters)
{
    TempDir dir;
    const QString path = dir.file("w.ini");
    ASSERT_TRUE(WriteText(path, "[A]\nk=1\nk=2\n\n[B]\nk=3\n[a]\nk=4\n"));
    IniFile ini(path);
    EXPECT_EQ(ini.Value("a", "K"), QString("1"));
    ini.WriteString("B", "new", "5");          // in the middle: the lines after it move
    ini.WriteString("A", "mid", "6");          // before the blank line that ends A
    ini.WriteString("C", "k", "7");            // a new section at the end
    ini.WriteString("C", "k2", "8");           // at the end, in the last section
    EXPECT_FALSE(ini.WriteString("C", "[D", "9"));   // refused: the line would read as the header "[D=9"
    ini.WriteString("D=9", "x", "10");         // a new section at the end
    ini.WriteString("A", "k", "11");           // the first of the two
    ini.WriteString(" c ", "after", "12");     // in section C, no longer the last
    ini.DeleteKey("B", "k");
    ini.WriteString("E", "k", "13");
    const struct { const char* section; const char* key; std::optional<QString> value; } cases[] = {
        {"A", "k", QString("11")}, {"A", "mid", QString("6")}, {"B", "new", QString("5")}, {"B", "k", std::nullopt},
        {"C", "k", QString("7")},  {"C", "k2", QString("8")},  {"C", "after", QString("12")}, {"C", "[D", std::nullopt},
        {"D=9", "x", QString("10")}, {"E", "K", QString("13")}, {"a", "k", QString("11")},
    };
    QString refusal;
    ASSERT_FALSE(ini.Save(&refusal));   // written, but for the refused key, which it names
    EXPECT_TRUE(refusal.contains("\"[D\"")) << qPrintable(refusal);
    EXPECT_FALSE(ini.IsModified());
    const IniFile saved(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.Value(c.section, c.key), c.value);
        EXPECT_EQ(saved.Value(c.section, c.key), c.value);
    }
    // Another writer of the file: what this object read stays its snapshot; a new read sees the change.
    ASSERT_TRUE(IniFile::WriteTo(path, "A", "k", "12"));
    EXPECT_EQ(IniFile(path).Value("A", "k"), QString("12"));
    ASSERT_TRUE(WriteText(path, "[A]\nk=13\n"));
    ini.Reload();
    EXPECT_EQ(ini.Value("A", "k"), QString("13"));
    EXPECT_FALSE(ini.Value("E", "k"));
}

// A key added to each of thousands of sections before the last costs about the file once, not once per
// key: each is read back at once (and its section lists it), a second write of one replaces it, and the
// saved file holds each at the end of its section, before the blank line that ends it, in the order written.
TEST(IniFile, KeysAddedToManySectionsCostTheFileOnce)
{
    TempDir dir;
    const QString path = dir.file("rows.ini");
    constexpr int kSections = 20000;
    QByteArray text;
    for (int r = 1; r <= kSections; ++r) text += QStringLiteral("[%1RowData]\nVolt=%1\n\n").arg(r).toLatin1();
    text += "[Tail]\nk=1\n";
    ASSERT_TRUE(WriteText(path, QString::fromLatin1(text)));
    IniFile ini(path);
    const qint64 before = ini.SavedSize();
    ThreadCpuTimer took;
    took.start();
    for (int r = 1; r <= kSections; ++r) {
        const QString section = QStringLiteral("%1RowData").arg(r);
        ini.WriteString(section, "Dwell", "0.5000");
        ini.WriteString(section, "Notes", "x");
        if (r % 1000 == 0) {
            ASSERT_EQ(ini.Value(section, "dwell"), QString("0.5000")) << r;
        }
    }
    ini.WriteString("7RowData", "Notes", "seventh");
    EXPECT_LT(took.elapsed(), ScaledMs(5000));
    EXPECT_EQ(ini.KeyNames("7RowData"), (QStringList{"Volt", "Dwell", "Notes"}));
    EXPECT_EQ(ini.SavedSize(), before + kSections * qint64(sizeof("Dwell=0.5000") + sizeof("Notes=x")) + 6);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(QFileInfo(path).size(), ini.SavedSize());
    const QString saved = ReadText(path);
    EXPECT_TRUE(saved.startsWith("[1RowData]\nVolt=1\nDwell=0.5000\nNotes=x\n\n[2RowData]\n")) << qPrintable(saved.left(80));
    EXPECT_TRUE(saved.contains("[7RowData]\nVolt=7\nDwell=0.5000\nNotes=seventh\n\n[8RowData]"));
    EXPECT_TRUE(saved.endsWith(QStringLiteral("Notes=x\n\n[Tail]\nk=1\n")));
    // A key deleted after such writes: the lines are as they will be saved.
    ini.WriteString("3RowData", "Extra", "e");
    ini.DeleteKey("3RowData", "Volt");
    EXPECT_EQ(ini.KeyNames("3RowData"), (QStringList{"Dwell", "Notes", "Extra"}));
    EXPECT_FALSE(ini.Value("3RowData", "Volt"));
    EXPECT_EQ(ini.Value("3RowData", "Extra"), QString("e"));
}

// A name that would read back as another section, another key, a header or a comment is refused, that
// entry alone: the save names it and writes the other entries. Names that read back as themselves are
// written, however odd.
TEST(IniFile, RefusesANameThatWouldReadBackAsSomethingElse)
{
    const struct {
        const char* section;
        const char* key;
        bool written;
    } cases[] = {
        {"S", "a=b", false},          // the key "a"
        {"S", "[k", false},           // a header
        {"S", " ;k", false},          // a comment
        {"S", "=k", false},           // the key ""
        {"a]b", "k", false},          // the section "a"
        {"S]", "k", false},
        {"S", "Freq [Hz]", true},     // a "]" within a key reads back
        {"S", "k;x[y", true},
        {"[a", "k", true},            // "[[a]" is the section "[a"
        {"a=b", "k", true},
        {";a", "k", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        TempDir dir;
        const QString path = dir.file("n.ini");
        ASSERT_TRUE(WriteText(path, "[S]\nold=1\n"));
        IniFile ini(path);
        EXPECT_EQ(ini.WriteString(c.section, c.key, "v"), c.written);
        ini.WriteString("S", "other", "2");
        QString error;
        EXPECT_EQ(ini.Save(&error), c.written);
        if (!c.written) {
            EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(QString(c.key).trimmed())) ||
                        error.contains(QStringLiteral("\"%1\"").arg(c.section))) << qPrintable(error);
            EXPECT_TRUE(error.contains("The other entries were saved to n.ini.")) << qPrintable(error);
        }
        const IniFile back(path);
        EXPECT_EQ(back.ReadString("S", "old"), "1");
        EXPECT_EQ(back.ReadString("S", "other"), "2");
        EXPECT_EQ(back.Value(c.section, c.key), c.written ? std::optional<QString>("v") : std::nullopt);
        EXPECT_EQ(back.SectionNames().size(), c.written && QString(c.section) != "S" ? 2 : 1);
        // The refusal is reported once; a save with nothing new to say succeeds.
        EXPECT_TRUE(ini.Save());
    }
    // A save refused for its size as well as for a name names both.
    {
        TempDir big;
        const QString path = big.file("both.ini");
        QByteArray text = "[S]\nold=1\n;";
        text += QByteArray(IniFile::kMaxFileSize - text.size() - 1, 'x');
        text += '\n';
        ASSERT_TRUE(WriteBytes(path, text));
        IniFile ini(path);
        EXPECT_FALSE(ini.WriteString("S", "a=b", "1"));
        ini.WriteString("S", "more", "12345678901234567890");
        QString error;
        EXPECT_FALSE(ini.Save(&error));
        EXPECT_TRUE(error.contains(QString::number(IniFile::kMaxFileSize))) << qPrintable(error);
        EXPECT_TRUE(error.contains("\"a=b\"")) << qPrintable(error);
        EXPECT_FALSE(error.contains("The other entries were saved")) << qPrintable(error);
        EXPECT_EQ(ReadBytes(path), text);
    }
    // Only a refused entry: the file is not touched, and the save says why.
    TempDir dir;
    const QString path = dir.file("only.ini");
    QString error;
    EXPECT_FALSE(IniFile::WriteTo(path, "S", "x=y", "1", &error));
    EXPECT_TRUE(error.contains("\"x=y\"")) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(path));
}

namespace {
// A file of `size` bytes: numbered sections "[sN]" with one key "k=N" each, and a comment of one long line
// filling it up.
QByteArray SectionsOfSize(qsizetype size)
{
    QByteArray text;
    for (int n = 0; n < 20; ++n) text += "[s" + QByteArray::number(n) + "]\nk=" + QByteArray::number(n) + "\n";
    text += ';';
    text += QByteArray(size - text.size() - 1, 'x');
    text += '\n';
    return text;
}
} // namespace

// A file at the size bound of its reader, grown by the program's writes: the save is refused with the
// file's size named and the file stays as it was (a file past the bound would read as empty, every value
// as its default, and a later save of it would be refused). Brought back under the bound, it saves.
TEST(IniFile, NeverSavesAFileItsReaderWouldRefuse)
{
    for (const qsizetype size : {IniFile::kMaxFileSize - 16, IniFile::kMaxFileSize}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const QString path = dir.file("big.ini");
        const QByteArray text = SectionsOfSize(size);
        ASSERT_EQ(text.size(), size);
        ASSERT_TRUE(WriteBytes(path, text));
        IniFile ini(path);
        ASSERT_TRUE(ini.Exists());
        ASSERT_TRUE(ini.Refusal().isEmpty());
        EXPECT_EQ(ini.ReadString("s7", "k"), "7");
        ini.WriteString("s0", "Added", "1");
        ini.WriteString("s1", "k", "12345678901234567890");
        ini.WriteString("New", "k", "v");
        QString error;
        EXPECT_FALSE(ini.Save(&error));
        EXPECT_TRUE(error.contains("big.ini")) << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::number(IniFile::kMaxFileSize))) << qPrintable(error);
        EXPECT_TRUE(ini.IsModified());
        EXPECT_EQ(ReadBytes(path), text);
        // The object keeps what it was told; a smaller file saves and reads back whole.
        EXPECT_EQ(ini.ReadString("s1", "k"), "12345678901234567890");
        for (int n = 2; n < 10; ++n) ini.DeleteSection(QStringLiteral("s%1").arg(n));
        ASSERT_TRUE(ini.Save(&error)) << qPrintable(error);
        const IniFile back(path);
        EXPECT_TRUE(back.Refusal().isEmpty());
        EXPECT_EQ(back.ReadString("s1", "k"), "12345678901234567890");
        EXPECT_EQ(back.ReadString("New", "k"), "v");
        EXPECT_LE(QFileInfo(path).size(), IniFile::kMaxFileSize);
    }
}
