#include "transfixture.h"
#include "transients/trans_file.h"
#include "transients/trans_grid.h"

#include "common/testutil.h"
#include "platform/widgets/grid.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

TransientRowTexts Row(const QString& type, const QString& d = {}, const QString& v = {}, const QString& f = {},
                      const QString& rep = {}, const QString& wave = "-1", const QString& phase = {})
{
    return {QString(), type, d, v, f, rep, wave, phase};
}

TransientListFile ThreeEvents()
{
    TransientListFile l;
    l.comment = "Sag test";
    l.absolute = false;
    l.vnom = "230.0";
    l.fnom = "50.0";
    l.cycles = true;
    l.steady = true;
    l.phase = {true, false, true};
    l.runMode = 0;
    l.runCount = 7;
    l.trigSource = 1;
    l.stepOnce = true;
    l.banner = true;
    l.rows = {Row("V Step", "0.500", "100.0", "", "2", "1"), Row("V Drop", "0.100"),
              Row("F Sweep", "1.000", "", "50.00", "0", "-1", "90.00"), Row("Empty")};
    return l;
}

bool operator==(const TransientListFile& a, const TransientListFile& b)
{
    return a.comment == b.comment && a.absolute == b.absolute && a.vnom == b.vnom && a.fnom == b.fnom
        && a.cycles == b.cycles && a.steady == b.steady && a.phase == b.phase && a.runMode == b.runMode
        && a.runCount == b.runCount && a.trigSource == b.trigSource && a.stepOnce == b.stepOnce
        && a.banner == b.banner && a.rows == b.rows;
}

class TransientListFiles : public TransientTest {
protected:
    TempDir dir;
};

TEST_F(TransientListFiles, SavedListLoadsBack)
{
    const TransientListFile saved = ThreeEvents();
    const QString path = dir.file("three.tls");
    ASSERT_TRUE(SaveTransientList(path, saved));
    const QByteArray data = ReadBytes(path);
    EXPECT_EQ(data.count("\r\n"), 14);
    EXPECT_TRUE(data.startsWith("Sag test\r\n0,\"230.0\",\"50.0\"\r\n1\r\n11\r\n0\r\n7\r\n1\r\n0\r\n-1\r\n1\r\n"
                                "\"V Step\",\"0.500\",\"100.0\",\"\",\"2\",\"1\",\"\"\r\n"))
        << data.toStdString();
    EXPECT_TRUE(data.endsWith("\"Empty\",\"\",\"\",\"\",\"\",\"-1\",\"\"\r\n"));

    TransientListFile loaded;
    QString error;
    ASSERT_TRUE(LoadTransientList(path, loaded, false, &error)) << error.toStdString();
    EXPECT_TRUE(loaded == saved);
}

// A failed write says why.
TEST_F(TransientListFiles, FailedSaveSaysWhy)
{
    QString error;
    EXPECT_FALSE(SaveTransientList(dir.file("no/such/folder/list.tls"), ThreeEvents(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TrappedSaveErrorMessage("Disk full"), "Trapped error Disk full\r\ntrying to save transient list.");
}

TEST_F(TransientListFiles, CommentCommasBecomePoints)
{
    TransientListFile l = ThreeEvents();
    l.comment = "A, B,C";
    TransientListFile loaded;
    ASSERT_TRUE(ParseTransientList(TransientListFileData(l), loaded, false));
    EXPECT_EQ(loaded.comment, "A. B.C");
    QByteArray typed = TransientListFileData(l);
    typed.replace("A. B.C", "x,y");
    ASSERT_TRUE(ParseTransientList(typed, loaded, false));
    EXPECT_EQ(loaded.comment, "x.y");
    typed.replace("x,y", "");
    ASSERT_TRUE(ParseTransientList(typed, loaded, false));
    EXPECT_EQ(loaded.comment, "x.y"); // an empty comment leaves the box as it was
}

struct HeaderCase {
    const char* name;
    const char* header;  // lines 2 onward before the rows
    bool singlePhase;
    // expected
    bool absolute, steady;
    std::array<bool, 3> phase;
    int runMode, runCount, trigSource;
    bool stepOnce;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class TransientListHeaders : public TransientListFiles, public ::testing::WithParamInterface<HeaderCase> {};

// The window's present state: what a file does not say stays.
TransientListFile Present()
{
    TransientListFile l;
    l.absolute = true;
    l.phase = {false, true, false};
    l.runMode = 0;
    l.runCount = 5;
    l.trigSource = 2;
    l.stepOnce = true;
    return l;
}

TEST_P(TransientListHeaders, ReadAsTheWindowExpects)
{
    const HeaderCase& c = GetParam();
    const QByteArray data = QByteArray("c\r\n") + c.header + "\"Empty\",\"\",\"\",\"\",\"\",\"-1\",\"\"\r\n";
    TransientListFile l = Present();
    QString error;
    ASSERT_TRUE(ParseTransientList(data, l, c.singlePhase, &error)) << error.toStdString();
    EXPECT_EQ(l.absolute, c.absolute);
    EXPECT_EQ(l.steady, c.steady);
    EXPECT_EQ(l.phase, c.phase);
    EXPECT_EQ(l.runMode, c.runMode);
    EXPECT_EQ(l.runCount, c.runCount);
    EXPECT_EQ(l.trigSource, c.trigSource);
    EXPECT_EQ(l.stepOnce, c.stepOnce);
    EXPECT_EQ(l.rows.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransientListHeaders,
    ::testing::Values(
        HeaderCase{"FlagWord11ThreePhase", "-1,\"1\",\"2\"\r\n0\r\n11\r\n1\r\n1\r\n1\r\n-1\r\n0\r\n0\r\n", false,
                   true, true, {true, false, true}, 1, 1, 1, false},
        HeaderCase{"FlagWord11SinglePhase", "-1,\"1\",\"2\"\r\n0\r\n9\r\n1\r\n1\r\n1\r\n-1\r\n0\r\n0\r\n", true,
                   true, true, {true, false, true}, 1, 1, 1, false},
        HeaderCase{"FlagWordMinusOneKeepsPhases", "0,\"1\",\"2\"\r\n0\r\n-1\r\n1\r\n1\r\n1\r\n-1\r\n0\r\n0\r\n", false,
                   false, true, {false, true, false}, 1, 1, 1, false},
        HeaderCase{"RunModeOutOfRange", "0,\"1\",\"2\"\r\n0\r\n0\r\n7\r\n3\r\n1\r\n0\r\n-1\r\n0\r\n", false,
                   false, false, {false, false, false}, 1, 3, 1, true},
        HeaderCase{"TriggerSourceOutOfRange", "0,\"1\",\"2\"\r\n0\r\n0\r\n0\r\n3\r\n5\r\n0\r\n-1\r\n0\r\n", false,
                   false, false, {false, false, false}, 0, 3, 0, false},
        HeaderCase{"OtherAbsoluteFlagIsRelative", "1,\"1\",\"2\"\r\n0\r\n0\r\n1\r\n1\r\n1\r\n0\r\n-1\r\n0\r\n", false,
                   false, false, {false, false, false}, 1, 1, 1, true},
        HeaderCase{"NoRunSettingsKeepsThem", "-1,\"1\",\"2\"\r\n0\r\n2\r\n", false,
                   true, false, {true, false, false}, 0, 5, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The nominal values scale every relative entry: a file whose V_nom or F_nom is no number is refused
// (naming the line and the value), an empty one is read as it stands.
TEST_F(TransientListFiles, NominalValuesThatAreNoNumberAreRefused)
{
    const QByteArray rows = "\"Empty\",\"\",\"\",\"\",\"\",\"-1\",\"\"\r\n";
    TransientListFile l = Present();
    QString error;
    EXPECT_FALSE(ParseTransientList("c\r\n0,\"120;*RST\",\"60\"\r\n0\r\n2\r\n" + rows, l, false, &error));
    EXPECT_EQ(error, "Type mismatch: line 2, V_nom \"120;*RST\" is not a number");
    EXPECT_FALSE(ParseTransientList("c\r\n0,\"120\",\"abc\"\r\n0\r\n2\r\n" + rows, l, false, &error));
    EXPECT_EQ(error, "Type mismatch: line 2, F_nom \"abc\" is not a number");
    EXPECT_EQ(l.vnom, Present().vnom);   // nothing changed
    ASSERT_TRUE(ParseTransientList("c\r\n0,\"120,5\",\"\"\r\n0\r\n2\r\n" + rows, l, false, &error)) << error.toStdString();
    EXPECT_EQ(l.vnom, "120,5");
    EXPECT_EQ(l.fnom, "");
}

TEST_F(TransientListFiles, FullGridIs110Lines)
{
    TransientListFile l;
    for (int r = 1; r <= 100; ++r) l.rows << Row("Delay", "1.000");
    l.rows << Row("V Step", "1.000", "1.0");   // beyond the grid: never written
    const QByteArray data = TransientListFileData(l);
    EXPECT_EQ(data.count("\r\n"), 110);
    TransientListFile loaded;
    ASSERT_TRUE(ParseTransientList(data + "\"V Step\",\"1\",\"1\",\"\",\"\",\"-1\",\"\"\r\n", loaded, false));
    EXPECT_EQ(loaded.rows.size(), 100);
}

// A damaged file (cut short, a field of the wrong kind, missing) leaves the record as it was.
TEST_F(TransientListFiles, DamagedFileChangesNothing)
{
    const QByteArray good = TransientListFileData(ThreeEvents());
    struct Case { QByteArray data; const char* reason; };
    const Case cases[] = {
        {good.left(good.lastIndexOf("\"Empty\"")), "Input past end of file"},
        {good.left(20), "Input past end of file"},
        {QByteArray(good).replace("\r\n1\r\n11\r\n", "\r\nyes\r\n11\r\n"), "Type mismatch"},
        {QByteArray(good).replace("\r\n7\r\n", "\r\n99999\r\n"), "Overflow"},
    };
    for (const Case& c : cases) {
        TransientListFile l = Present();
        QString error;
        EXPECT_FALSE(ParseTransientList(c.data, l, false, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_TRUE(l == Present());
    }
    TransientListFile l = Present();
    QString error;
    EXPECT_FALSE(LoadTransientList(dir.file("missing.tls"), l, false, &error));
    EXPECT_EQ(TrappedErrorMessage(error), "Trapped error File not found");
}

// The window's grid through a file: texts, waveform selection, row types and cell states; a damaged file
// never reaches the grid.
TEST_F(TransientListFiles, GridRoundTripAndDamagedFile)
{
    gOption[OptAdv] = 1;
    gWaveNames[0] = "SINEWAVE";
    gWaveNames[1] = "SQUARE";
    gWaveNames[3] = "MYWAVE";
    gWaveCount = 3;
    const TransientContext ctx = Context();
    Grid grid;
    RowEventTypes types{};
    SetupTransientGrid(grid, types, ctx);
    TransientListFile l = ThreeEvents();
    l.rows[0][ColWaveform] = "2";
    ApplyTransientFileRows(grid, types, ctx.outputMode, l.rows);
    EXPECT_EQ(grid.text(1, ColWaveform), "MYWAVE");
    EXPECT_EQ(types[1], EvVoltStep);
    EXPECT_EQ(types[3], EvFreqSweep);
    EXPECT_EQ(grid.text(3, ColFrequency), "50.00");
    EXPECT_EQ(grid.backColor(2, ColVoltage), kTransientCellUnused);
    EXPECT_EQ(ReadTransientFileRows(grid), l.rows);

    const QString path = dir.file("bad.tls");
    QByteArray bad = TransientListFileData(l);
    ASSERT_TRUE(WriteText(path, QString::fromLatin1(bad.left(bad.lastIndexOf("\"Empty\"")))));
    TransientListFile other = l;
    QString error;
    ASSERT_FALSE(LoadTransientList(path, other, false, &error));
    EXPECT_EQ(ReadTransientFileRows(grid), l.rows);
}

// A list saved where numbers show a decimal comma loads where they show a point.
TEST_F(TransientListFiles, CommaLocaleFileLoadsUnderPointLocale)
{
    QByteArray data;
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const TransientContext ctx = Context();
        Grid grid;
        RowEventTypes types{};
        gDecimalChar = ',';
        SetupTransientGrid(grid, types, ctx);
        grid.setText(1, ColType, "V Step");
        CheckTransientCell(grid, types, 1, ColType, ctx);
        grid.setText(1, ColDuration, "0,25");
        grid.setText(1, ColVoltage, "101,5");
        TransientListFile l;
        l.vnom = "120,0";
        l.rows = ReadTransientFileRows(grid);
        data = TransientListFileData(l);
        QLocale::setDefault(QLocale::c());
    }
    EXPECT_TRUE(data.contains("\"0,250\",\"101,5\"")) << data.toStdString();
    gDecimalChar = '.';
    const TransientContext ctx = Context();
    Grid grid;
    RowEventTypes types{};
    SetupTransientGrid(grid, types, ctx);
    TransientListFile l;
    ASSERT_TRUE(ParseTransientList(data, l, false));
    ApplyTransientFileRows(grid, types, ctx.outputMode, l.rows);
    EXPECT_EQ(grid.text(1, ColDuration), "0.250");
    EXPECT_EQ(grid.text(1, ColVoltage), "101.5");
    EXPECT_EQ(types[1], EvVoltStep);
    TransientTable table = ReadTransientTable(grid, types);
    TransientRunningState run{60, {120, 0, 0}};
    EXPECT_TRUE(BuildACList(table, ctx, 1, 1, run).contains(":LIST:DWEL 0.250;"));
}

TEST_F(TransientListFiles, ExtensionAddedToANameWithoutAPoint)
{
    EXPECT_EQ(WithTransientListExtension("/tmp/a.b/list"), "/tmp/a.b/list.tls");
    EXPECT_EQ(WithTransientListExtension("/tmp/list.TLS"), "/tmp/list.TLS");
    EXPECT_TRUE(DefaultTransientListPath().endsWith("/test_transients.dtl")) << DefaultTransientListPath().toStdString();
}

} // namespace
