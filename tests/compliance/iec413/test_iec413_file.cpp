// The ".413" test file: reading (defaults, "No test", numbers, overflow refused with nothing changed),
// the writer's exact output in every locale, foreign entries kept, and the six class files.
#include "common/testutil.h"
#include "compliance/iec413/iec413_logic.h"
#include "shell/programfiles.h"
#include "platform/system/inifile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>

namespace {

QString Write(const TempDir& dir, const QString& text)
{
    const QString path = dir.file(QStringLiteral("t.413"));
    EXPECT_TRUE(WriteText(path, text));
    return path;
}

QString ReferencePath() { return QStringLiteral(KQZT_IEC413_TEST_DATA "/reference.413"); }

// A file of `text` is refused with `error`, and the settings and user data read into stay as they were.
void ExpectRefusedUnchanged(const TempDir& dir, const char* text, const char* error)
{
    SCOPED_TRACE(text);
    Iec413Settings s;
    s.FCURV_LEV = 77;
    Iec413FileExtras x;
    x.eut = QStringLiteral("kept");
    const Iec413Settings before = s;
    QString why;
    const QString path = Write(dir, QLatin1String(text));
    EXPECT_FALSE(ReadTestFile(path, s, x, &why));
    // The refusal, and the file it concerns.
    EXPECT_EQ(why, QLatin1String(error) + QStringLiteral("\r\nFile: ") + QDir::toNativeSeparators(path));
    EXPECT_EQ(s, before);
    EXPECT_EQ(x.eut, QStringLiteral("kept"));
}

} // namespace

TEST(Iec413File, ReadCases)
{
    struct Case {
        const char* name;
        const char* text;
        std::function<void(const Iec413Settings&, const Iec413FileExtras&)> check;
    };
    const Case cases[] = {
        {"a Nominal-only file gives the defaults and 60 Hz", "[Nominal]\nFrequency=60\n",
         [](const Iec413Settings& s, const Iec413FileExtras& x) {
             EXPECT_EQ(s, Iec413Settings{});
             EXPECT_EQ(s.FCURV_LEV, 90.0f);
             EXPECT_EQ(s.SWEFREQ_DWE, 300);
             for (int n = 2; n <= 40; ++n) EXPECT_EQ(s.INDHARM_PHS[size_t(n)], kNoTestPhase);
             EXPECT_EQ(x.frequencyOption, 1);
             EXPECT_FALSE(x.testedBy);
             EXPECT_FALSE(x.voltage);
         }},
        {"No test in any case, and -90", "[Individual Harmonic test]\nINDHARM5_PHS=nO TeSt\nINDHARM7_PHS=-90\nINDHARM9_PHS=45.5\n",
         [](const Iec413Settings& s, const Iec413FileExtras&) {
             EXPECT_EQ(s.INDHARM_PHS[5], kNoTestPhase);
             EXPECT_EQ(s.INDHARM_PHS[7], -90);
             EXPECT_EQ(s.INDHARM_PHS[9], 46);
         }},
        {"a point decimal reads whole", "[Sweep Frequency test]\nSWEFREQ1_LEV=2.5\nSWEFREQ2_LEV= 1e1 \n",
         [](const Iec413Settings& s, const Iec413FileExtras&) {
             EXPECT_EQ(s.SWEFREQ.level[0], 2.5f);
             EXPECT_EQ(s.SWEFREQ.level[1], 10.0f);
         }},
        {"empty times take the default, an empty level 0", "[Flat Curve test]\nFCURV_DWE=\nFCURV_PAU=-3\nFCURV_LEV=\n",
         [](const Iec413Settings& s, const Iec413FileExtras&) {
             EXPECT_EQ(s.FCURV_DWE, 120);
             EXPECT_EQ(s.FCURV_PAU, -3);
             EXPECT_EQ(s.FCURV_LEV, 0.0f);
         }},
        {"user data: empty keeps, text replaces, frequency neither", 
         "[UserData]\nTestedBy=\nEUT=Drive 7\nPreTestDelay=12\n[Nominal]\nVoltage=230.0\nFrequency=55\n",
         [](const Iec413Settings&, const Iec413FileExtras& x) {
             EXPECT_FALSE(x.testedBy);
             EXPECT_EQ(x.eut, QStringLiteral("Drive 7"));
             EXPECT_EQ(x.preTestText, QStringLiteral("12"));
             EXPECT_EQ(x.preTestDelay, 12);
             EXPECT_EQ(x.voltage, QStringLiteral("230.0"));
             EXPECT_EQ(x.frequencyOption, -1);
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Iec413Settings s;
        Iec413FileExtras x;
        ASSERT_TRUE(ReadTestFile(Write(dir, QLatin1String(c.text)), s, x));
        c.check(s, x);
    }
}

// A number beyond what its key holds is refused naming the key, and nothing changes.
TEST(Iec413File, AnOverflowIsRefusedAndChangesNothing)
{
    TempDir dir;
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[Flat Curve test]\nFCURV_LEV=50\nFCURV_DWE=99999\n", "Overflow: [Flat Curve test] FCURV_DWE = \"99999\" is out of range"},
        {"[Individual Harmonic test]\nINDHARM3_PHS=40000\n",
         "Overflow: [Individual Harmonic test] INDHARM3_PHS = \"40000\" is out of range"},
        {"[Over Swing Curve test]\nOSWCURV5_PHS=-32768.6\n",
         "Overflow: [Over Swing Curve test] OSWCURV5_PHS = \"-32768.6\" is out of range"},
        {"[Flat Curve test]\nFCURV_LEV=1e39\n", "Overflow: [Flat Curve test] FCURV_LEV = \"1e39\" is out of range"},
        {"[UserData]\nPreTestDelay=1e9\n", "Overflow: [UserData] PreTestDelay = \"1e9\" is out of range"},
    };
    for (const auto& c : cases) ExpectRefusedUnchanged(dir, c.text, c.error);
}

// A value that is no number (or, for a time or step, no whole number) would go out as 0 or as the number it
// begins with: the file is refused naming its section and key, and nothing changes.
TEST(Iec413File, AValueThatIsNoNumberIsRefusedAndChangesNothing)
{
    TempDir dir;
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[Flat Curve test]\nFCURV_LEV=95;*RST\n", "Type mismatch: [Flat Curve test] FCURV_LEV = \"95;*RST\" is not a number"},
        {"[Sweep Frequency test]\nSWEFREQ2_LEV=2,5\n", "Type mismatch: [Sweep Frequency test] SWEFREQ2_LEV = \"2,5\" is not a number"},
        {"[Flat Curve test]\nFCURV_PAU=x\n", "Type mismatch: [Flat Curve test] FCURV_PAU = \"x\" is not a number"},
        {"[Flat Curve test]\nFCURV_DWE=12.5\n", "Type mismatch: [Flat Curve test] FCURV_DWE = \"12.5\" is not a number"},
        {"[Over Swing Curve test]\nOSWCURV3_PHS=1e\n", "Type mismatch: [Over Swing Curve test] OSWCURV3_PHS = \"1e\" is not a number"},
        {"[Individual Harmonic test]\nINDHARM7_PHS=abc\n", "Type mismatch: [Individual Harmonic test] INDHARM7_PHS = \"abc\" is not a number"},
        {"[Individual Harmonic test]\nINDHARM7_LEV=1 2\n", "Type mismatch: [Individual Harmonic test] INDHARM7_LEV = \"1 2\" is not a number"},
        {"[UserData]\nPreTestDelay=--5\n", "Type mismatch: [UserData] PreTestDelay = \"--5\" is not a number"},
    };
    for (const auto& c : cases) ExpectRefusedUnchanged(dir, c.text, c.error);
}

TEST(Iec413File, AMissingFileGivesTheDefaults)
{
    TempDir dir;
    Iec413Settings s;
    s.FCURV_LEV = 50;
    Iec413FileExtras x;
    ASSERT_TRUE(ReadTestFile(dir.file(QStringLiteral("none.413")), s, x));
    EXPECT_EQ(s, Iec413Settings{});
    EXPECT_FALSE(x.frequencyOption);
}

// The settings of the reference file: a level with a half, an untested and a negative phase.
Iec413Settings ReferenceSettings()
{
    Iec413Settings s;
    s.FCURV_LEV = 92.5f;
    s.SWEFREQ.level[0] = 2.5f;
    s.INDHARM_LEV[5] = 12;
    s.INDHARM_PHS[5] = -90;
    s.INDHARM_LEV[7] = 10.25f;
    s.INDHARM_PHS[7] = 0;
    return s;
}

Iec413FileUserData ReferenceUser()
{
    Iec413FileUserData u;
    u.testedBy = QStringLiteral("Test department");
    u.eut = QStringLiteral("Drive 7");
    u.comment = QStringLiteral("first run");
    u.preTestDelay = 10;
    u.voltage = QStringLiteral("230,0");
    u.sixtyHertz = false;
    return u;
}

TEST(Iec413File, WrittenFileEqualsTheReferenceInEveryLocale)
{
    const QByteArray reference = ReadBytes(ReferencePath());
    ASSERT_FALSE(reference.isEmpty());
    for (bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "C");
        std::optional<GermanLocale> locale;
        if (german) locale.emplace();
        TempDir dir;
        const QString path = dir.file(QStringLiteral("out.413"));
        QString error;
        ASSERT_TRUE(WriteTestFile(path, ReferenceSettings(), ReferenceUser(), &error)) << error.toStdString();
        EXPECT_EQ(ReadBytes(path), reference);
        // It reads back to what was written: 999 stays untested.
        Iec413Settings s;
        Iec413FileExtras x;
        ASSERT_TRUE(ReadTestFile(path, s, x));
        EXPECT_EQ(s, ReferenceSettings());
        EXPECT_EQ(x.voltage, QStringLiteral("230,0"));
    }
}

TEST(Iec413File, WritingKeepsForeignEntriesAndAFailedWriteLeavesTheOldFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("t.413"));
    ASSERT_TRUE(WriteText(path, QStringLiteral("; operator's note\n[Flat Curve test]\nFCURV_LEV=50\nMine=1\n[Other]\nX=2\n")));
    ASSERT_TRUE(WriteTestFile(path, Iec413Settings{}, {}));
    const QString text = ReadText(path);
    EXPECT_TRUE(text.startsWith(QStringLiteral("; operator's note\n[Flat Curve test]\nFCURV_LEV=90\nMine=1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Other]\nX=2\n")));

    // A folder where the file should be: nothing written, the reason given.
    const QString blocked = dir.file(QStringLiteral("missing/sub/t.413"));
    QString error;
    EXPECT_FALSE(WriteTestFile(blocked, Iec413Settings{}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(blocked));
}

TEST(Iec413File, TheSixClassFilesLoadWithinTheEntryLimits)
{
    const Iec413Limits lim;   // the limits without a source
    for (int cls = Class1; cls <= Class3; ++cls) {
        for (bool sixty : {false, true}) {
            const QString path = QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test/") + ClassFileName(cls, sixty));
            SCOPED_TRACE(path.toStdString());
            ASSERT_TRUE(QFile::exists(path));
            Iec413Settings s;
            s.FCURV_LEV = -1;
            Iec413FileExtras x;
            ASSERT_TRUE(ReadTestFile(path, s, x));
            EXPECT_EQ(x.frequencyOption, sixty ? 1 : 0);
            EXPECT_FALSE(x.voltage);   // the class files leave the nominal voltage as programmed
            auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
            EXPECT_TRUE(within(s.FCURV_LEV, lim.LimitMin[8], lim.LimitMax[8]));
            EXPECT_TRUE(within(s.OSWCURV3_LEV, lim.LimitMin[9], lim.LimitMax[9]));
            EXPECT_TRUE(within(s.OSWCURV5_LEV, lim.LimitMin[10], lim.LimitMax[10]));
            EXPECT_TRUE(within(s.OSWCURV3_PHS, 0, 360) && within(s.OSWCURV5_PHS, 0, 360));
            for (int16_t d : {s.FCURV_DWE, s.FCURV_PAU, s.OSWCURV_DWE, s.OSWCURV_PAU}) EXPECT_GT(d, 0);
            EXPECT_TRUE(within(s.SWEFREQ_DWE, lim.LimitMin[0], lim.LimitMax[0]));
            for (int16_t d : {s.INTERHARM_DWE, s.INDHARM_DWE, s.MEISTERFREQ_DWE})
                EXPECT_TRUE(within(d, lim.LimitMin[1], lim.LimitMax[1]));
            for (int16_t p : {s.INTERHARM_PAU, s.INDHARM_PAU}) EXPECT_TRUE(within(p, lim.LimitMin[2], lim.LimitMax[2]));
            EXPECT_TRUE(within(s.MEISTERFREQ_PAU, 0, lim.LimitMax[2]));
            for (const RangeLevels* r : {&s.SWEFREQ, &s.INTERHARM, &s.MEISTERFREQ}) {
                for (int i = 0; i < kRangeCount; ++i) {
                    EXPECT_TRUE(within(r->level[size_t(i)], 0, 20));
                    EXPECT_TRUE(within(r->step[size_t(i)], lim.LimitMin[size_t(3 + i)], lim.LimitMax[size_t(3 + i)]));
                }
            }
            int tested = 0;
            for (int n = 2; n <= 40; ++n) {
                EXPECT_TRUE(within(s.INDHARM_LEV[size_t(n)], 0, 20));
                if (s.INDHARM_PHS[size_t(n)] != kNoTestPhase) {
                    ++tested;
                    EXPECT_TRUE(within(s.INDHARM_PHS[size_t(n)], 0, 360));
                    EXPECT_GT(s.INDHARM_LEV[size_t(n)], 0.0f);
                }
            }
            EXPECT_GT(tested, 0);
        }
    }
}

TEST(Iec413File, NamesOfTestFiles)
{
    EXPECT_EQ(ClassFileName(Class1, false), QStringLiteral("Class1_50Hz.413"));
    EXPECT_EQ(ClassFileName(Class3, true), QStringLiteral("Class3_60Hz.413"));
    EXPECT_EQ(ClassFileName(ClassUser, true), QStringLiteral("ClassX.413"));
    EXPECT_EQ(OpenedTestFileName(QStringLiteral("/tmp/tests/mine")), QStringLiteral("/tmp/tests/mine.413"));
    EXPECT_EQ(OpenedTestFileName(QStringLiteral("/tmp/t.v2/mine")), std::nullopt);   // a dot, but no ".413"
    EXPECT_EQ(OpenedTestFileName(QStringLiteral("/tmp/A.413")), QStringLiteral("/tmp/A.413"));
    EXPECT_EQ(OpenedTestFileName(QStringLiteral("/tmp/b.txt")), std::nullopt);
    EXPECT_EQ(ClassOfFileName(QStringLiteral("/x/CLASS2.413")), Class2);
    EXPECT_EQ(ClassOfFileName(QStringLiteral("/x/Class1.413")), Class1);
    EXPECT_EQ(ClassOfFileName(QStringLiteral("/x/Class2_60Hz.413")), ClassUser);
}

// A file that is there but cannot be read (a FIFO, a file beyond the bound of INI files) is refused naming
// it, and never read as the defaults.
TEST(Iec413File, AFileThatCannotBeReadIsRefusedNamingIt)
{
    TempDir dir;
    const QString large = dir.file(QStringLiteral("large.413"));
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Flat Curve test]\nFCURV_LEV=50\n" + QByteArray(IniFile::kMaxFileSize, ';'));
    f.close();
    const QString fifo = dir.file(QStringLiteral("fifo.413"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const auto& [path, why] : {std::pair(large, "File too large"), std::pair(fifo, "Not a regular file")}) {
        Iec413Settings s;
        s.FCURV_LEV = 77;
        Iec413FileExtras x;
        QString error;
        EXPECT_FALSE(ReadTestFile(path, s, x, &error));
        EXPECT_EQ(error, QLatin1String(why) + QStringLiteral("\r\nFile: ") + QDir::toNativeSeparators(path));
        EXPECT_EQ(s.FCURV_LEV, 77);
    }
}
