// Table files and user test files: defaults, empty values, the row-count cases, and a save that either
// writes the whole file or leaves it as it was.
#include "avionics/switching/switching_logic.h"
#include "common/testutil.h"
#include "shell/programfiles.h"
#include "platform/system/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>


TEST(SwitchingFiles, TableFileDefaultsAndEmptyFrequencies)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    ASSERT_TRUE(WriteBytes(path, "; example\r\n[TransientType1]\r\nTime1=50\r\nTime2=10\r\nTime4=x\r\nFreqF1= 360 \r\n"
                "[TransientType2]\r\nFreqF1=\r\nFreqF2=800\r\n"));
    SwitchingTable t;
    t.freqTexts[1][0] = QStringLiteral("kept");
    ASSERT_TRUE(ReadTransientTable(path, t));
    EXPECT_EQ(t.times[0], (std::array<int, 5>{50, 10, 1, 0, 1}));   // missing 1, no number 0
    EXPECT_EQ(t.freqTexts[0][0], "360");
    EXPECT_EQ(t.freqTexts[0][1], "400");
    EXPECT_EQ(t.freqTexts[1][0], "kept");   // present but empty: unchanged
    EXPECT_EQ(t.freqTexts[1][1], "800");
    EXPECT_EQ(t.times[10], (std::array<int, 5>{1, 1, 1, 1, 1}));

    // A missing file is no failure: every key reads its default.
    SwitchingTable missing;
    ASSERT_TRUE(ReadTransientTable(dir.filePath("none.ini"), missing));
    EXPECT_EQ(missing.times[3], (std::array<int, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(missing.freqTexts[3][0], "400");
}

TEST(SwitchingFiles, TypeRowsFollowTheTimePairs)
{
    SwitchingTable t;
    t.times[2] = {100, 5, 20, 3, 7};
    EXPECT_EQ(TableTypeRows(t, 3, 5), (QList<std::array<int, 3>>{{100, 5, 3}, {100, 5, 7}, {100, 20, 3}, {100, 20, 7}, {100, 20, 7}}));
    EXPECT_EQ(TableTypeRows(t, 3, 4).size(), 4);
    EXPECT_EQ(TableTypeRows(t, 3, 1), (QList<std::array<int, 3>>{{100, 5, 3}}));
}

TEST(SwitchingFiles, TheShippedTablesHoldTheirTypesWithinTheGrid)
{
    const struct {
        int figure;
        int types;
    } tables[] = {{FigureA, 10}, {Table11, 11}, {Table12, 5}, {Table2, 6}};
    for (const auto& c : tables) {
        const QString path = QDir(ProgramFolder()).filePath(QLatin1String(TableChoiceFor(c.figure).file));
        SCOPED_TRACE(path.toStdString());
        const IniFile ini(path);
        ASSERT_TRUE(ini.Exists());
        EXPECT_EQ(TableChoiceFor(c.figure).items.size(), c.types);
        SwitchingTable t;
        ASSERT_TRUE(ReadTransientTable(path, t));
        for (int i = 0; i < c.types; ++i) {
            EXPECT_TRUE(ini.HasSection(QStringLiteral("TransientType%1").arg(i + 1)));
            for (int j = 0; j < 5; ++j) {
                EXPECT_GE(t.times[size_t(i)][size_t(j)], 1);
                EXPECT_LE(t.times[size_t(i)][size_t(j)], j >= 3 ? 100 : 5000);
            }
        }
        if (c.figure == FigureA) {
            for (int i = 0; i < c.types; ++i) {
                EXPECT_EQ(QString::number(t.times[size_t(i)][0]), TableChoiceFor(FigureA).items[i]);
            }
        }
        if (c.figure == Table2) {
            EXPECT_TRUE(ini.Value("TransientType1", "FreqF2").has_value());
        }
    }
}

TEST(SwitchingFiles, UserFileRoundTripAndRowCounts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("u.ABD0100_1_8");
    UserTestSettings s{"115.0", "400.0", "0.500", "3", "360.0", "800.0", true, {true, false, true}};
    const QList<std::array<QString, 3>> five{{"10", "1", "2"}, {"20", "2", "3"}, {"30", "3", "4"}, {"40", "4", "5"}, {"50", "5", "6"}};
    QString error;
    ASSERT_TRUE(WriteUserTestFile(path, five, s, &error)) << error.toStdString();
    // Keys in their order.
    const QByteArray text = ReadBytes(path);
    EXPECT_LT(text.indexOf("[Row5]"), text.indexOf("[UserSettings]"));
    EXPECT_LT(text.indexOf("Vnom=115.0"), text.indexOf("RetriggerFlag=1"));
    EXPECT_LT(text.indexOf("[UserSettings]"), text.indexOf("[PhaseSelection]"));

    UserTestFile f;
    ASSERT_TRUE(ReadUserTestFile(path, 4, false, f));   // a 5-row file into 4 rows: row 5 ignored
    EXPECT_EQ(f.rows.size(), 4);
    EXPECT_EQ(f.rows[3], (std::array<int, 3>{40, 4, 5}));
    EXPECT_EQ(*f.vnom, "115.0");
    EXPECT_EQ(*f.delay, "0.500");
    EXPECT_EQ(*f.freqF2, "800.0");
    EXPECT_EQ(f.retrigger, 1);
    EXPECT_EQ(f.phases, (std::array<int, 3>{1, 0, 1}));

    // A 4-row file read into 5 rows: row 5 reads 1, 1, 1. Saving 4 rows over 5 keeps [Row5] (its own key).
    const QString four = dir.filePath("four.ABD0100_1_8");
    ASSERT_TRUE(WriteUserTestFile(four, five.mid(0, 4), s));
    ASSERT_TRUE(ReadUserTestFile(four, 5, false, f));
    EXPECT_EQ(f.rows[4], (std::array<int, 3>{1, 1, 1}));
    ASSERT_TRUE(WriteUserTestFile(path, five.mid(0, 4), s));
    EXPECT_TRUE(ReadBytes(path).contains("[Row5]"));
}

TEST(SwitchingFiles, MissingKeysReadTheirDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.ABD0100_1_8");
    ASSERT_TRUE(WriteBytes(path, "[UserSettings]\r\nDelay=  \r\nRepeat=x\r\n"));
    UserTestFile f;
    ASSERT_TRUE(ReadUserTestFile(path, 2, true, f));
    EXPECT_EQ(*f.vnom, "5");
    EXPECT_EQ(*f.fnom, "DC");
    EXPECT_FALSE(f.delay.has_value());   // empty: the box keeps its text
    EXPECT_EQ(*f.repeat, "x");
    EXPECT_EQ(f.retrigger, 0);
    EXPECT_EQ(f.phases, (std::array<int, 3>{1, 1, 1}));
    ASSERT_TRUE(ReadUserTestFile(path, 1, false, f));
    EXPECT_EQ(*f.fnom, "400");

    QString error;
    EXPECT_FALSE(ReadUserTestFile(dir.filePath("none.ABD0100_1_8"), 4, false, f, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SwitchingFiles, AnEmptyCellSavesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("e.ABD0100_1_8");
    ASSERT_TRUE(WriteBytes(path, "[Row1]\r\nTime1=7\r\n"));
    const QByteArray before = ReadBytes(path);
    QString error;
    EXPECT_FALSE(WriteUserTestFile(path, {{"10", "1", "2"}, {"20", "", "3"}}, UserTestSettings{}, &error));
    EXPECT_TRUE(error.contains("Row 2, column 2")) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(WriteUserTestFile(dir.filePath("new.ABD0100_1_8"), {{"x", "1", "2"}}, UserTestSettings{}));
    EXPECT_FALSE(QFile::exists(dir.filePath("new.ABD0100_1_8")));
}

TEST(SwitchingFiles, NamesAtOpen)
{
    EXPECT_EQ(WithUserFileExtension("/a/b/test"), "/a/b/test.ABD0100_1_8");
    EXPECT_EQ(WithUserFileExtension("/a.b/test"), "/a.b/test");
    EXPECT_FALSE(HasUserFileExtension("/a.b/test"));
    EXPECT_TRUE(HasUserFileExtension("/a/T.abd0100_1_8"));
    EXPECT_FALSE(HasUserFileExtension("/a/T.seq"));
}
