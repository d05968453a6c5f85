// Table and step files: reading both key spellings, the step-cell rules in both locales, saving over
// an existing file, and files that are refused.
#include "avionics/tables/gridini.h"
#include "core/conversions.h"
#include "platform/system/inifile.h"
#include "tablesrig.h"
#include "common/timescale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

struct CellCase {
    const char* title;
    const char* typed;    // point notation; shown in the locale's
    const char* file;
    const char* shown;    // point notation; shown in the locale's
    bool numeric;         // typed and shown texts follow the locale's decimal character
};

const CellCase kCellCases[] = {
    {"Dwell", "0.00126", "0.0013", "0.0013", true},
    {"FSlew", "max", "max", "max", false},
    {"VSlew_A", "2.5", "2.500", "2.5000", true},
    {"Freq", "400.26", "400.3", "400.30", true},
    {"Freq", "400", "400", "400.00", true},
    {"Volt_A", "115.26", "115.3", "115.3", true},
    {"Volt_A", "115", "115", "115", true},
    {"Volt_B", "115.5", "115.5", "115.5", true},
    {"Wave_A", "SINE", "SINE", "SINE", false},
    {"Notes", "Step 1. Apply, then b", "Step 1. Apply, then b", "Step 1. Apply, then b", false},
    {"Description", "Hold. Then drop, recover", "Hold. Then drop, recover", "Hold. Then drop, recover", false},
};

void CheckCellRules()
{
    for (const CellCase& c : kCellCases) {
        const QString typed = c.numeric ? ToLocaleDecimal(QLatin1String(c.typed)) : QLatin1String(c.typed);
        const QString shown = c.numeric ? ToLocaleDecimal(QLatin1String(c.shown)) : QLatin1String(c.shown);
        EXPECT_EQ(StepCellToFile(QLatin1String(c.title), typed), QLatin1String(c.file)) << c.title << " " << c.typed;
        EXPECT_EQ(StepCellFromFile(QLatin1String(c.title), QLatin1String(c.file)), shown) << c.title << " " << c.file;
    }
}

// The cases whose titles differ, to be the columns of one step table.
std::vector<const CellCase*> DistinctTitleCases()
{
    std::vector<const CellCase*> cases;
    QStringList seen;
    for (const CellCase& c : kCellCases) {
        if (seen.contains(QLatin1String(c.title))) continue;
        seen << QLatin1String(c.title);
        cases.push_back(&c);
    }
    return cases;
}

GridTable CaseTable(const std::vector<const CellCase*>& cases)
{
    GridTable t;
    t.Resize(1, int(cases.size()));
    for (int c = 1; c <= t.Cols(); ++c) {
        const CellCase& k = *cases[size_t(c - 1)];
        t.titles[c] = QLatin1String(k.title);
        t.SetCell(1, c, k.numeric ? ToLocaleDecimal(QLatin1String(k.typed)) : QLatin1String(k.typed));
    }
    return t;
}

} // namespace

TEST(StepFileCells, RulesByTitleInPointAndCommaLocale)
{
    CheckCellRules();
    GermanLocale german;
    CheckCellRules();
    // A comma that makes no number stays, under either decimal character.
    EXPECT_EQ(StepCellToFile(QStringLiteral("Notes"), QStringLiteral("a, b")), QStringLiteral("a, b"));
}

TEST(StepFileCells, EmptyCellsReadByTitle)
{
    EXPECT_EQ(StepCellFromFile(QStringLiteral("Dwell"), {}), QStringLiteral("0.0000"));
    EXPECT_EQ(StepCellFromFile(QStringLiteral("Freq"), {}), QStringLiteral("0.00"));
    EXPECT_EQ(StepCellFromFile(QStringLiteral("Volt_A"), {}), QString());
    EXPECT_EQ(StepCellFromFile(QStringLiteral("VSlew_A"), {}), QString());
}

TEST(StepFileCells, WholeFileRoundTripInBothLocales)
{
    for (bool comma : {false, true}) {
        std::optional<GermanLocale> german;
        if (comma) german.emplace();
        TempDir dir;
        const QString path = dir.file(QStringLiteral("steps.ini"));
        const auto cases = DistinctTitleCases();
        const GridTable typed = CaseTable(cases);
        QString error;
        ASSERT_TRUE(WriteStepFile(path, typed, 25, &error)) << qPrintable(error);
        IniFile ini(path);
        for (int c = 1; c <= typed.Cols(); ++c)
            EXPECT_EQ(ini.ReadString(QStringLiteral("1RowData"), typed.titles[c]), QLatin1String(cases[size_t(c - 1)]->file))
                << qPrintable(typed.titles[c]);
        GridTable back;
        ASSERT_TRUE(ReadGridFile(path, GridFileKind::StepFile, 25, back, &error));
        ASSERT_EQ(back.Cols(), typed.Cols());
        for (int c = 1; c <= typed.Cols(); ++c) {
            const CellCase& k = *cases[size_t(c - 1)];
            const QString shown = k.numeric ? ToLocaleDecimal(QLatin1String(k.shown)) : QLatin1String(k.shown);
            EXPECT_EQ(back.Cell(1, c), shown) << qPrintable(typed.titles[c]) << " comma " << comma;
        }
    }
}

TEST(GridFiles, BothKeySpellingsRead)
{
    TempDir dir;
    const QStringList titles{QStringLiteral("Test"), QStringLiteral("No"), QStringLiteral("Title")};
    const QList<QStringList> rows{{"A", "1", "Steady state"}, {"A", "2", "Transients"}};
    for (bool wordFirst : {false, true}) {
        const QString path = dir.file(wordFirst ? QStringLiteral("word.ini") : QStringLiteral("number.ini"));
        WriteLines(path, TableFileLines(titles, rows, wordFirst, QStringLiteral("Tests")));
        GridTable t;
        ASSERT_TRUE(ReadGridFile(path, GridFileKind::TestTable, 12, t, nullptr));
        EXPECT_EQ(t.description, QStringLiteral("Tests"));
        EXPECT_EQ(t.titles, (QStringList{QString(), "Test", "No", "Title"}));
        EXPECT_EQ(t.rows, rows);
        EXPECT_EQ(t.widths.value(2), 8.0);
    }
}

TEST(GridFiles, MissingFileAndKeysReadTheirDefaults)
{
    TempDir dir;
    GridTable t;
    ASSERT_TRUE(ReadGridFile(dir.file(QStringLiteral("none.ini")), GridFileKind::StepFile, 25, t, nullptr));
    EXPECT_EQ(t.Rows(), 1);
    EXPECT_EQ(t.Cols(), 1);
    EXPECT_EQ(t.description, QStringLiteral("Table X"));
    EXPECT_EQ(t.phaseDisplay, 1);

    // Widths: decimals, no number, missing; a value longer than the read buffer is cut.
    const QString path = dir.file(QStringLiteral("w.ini"));
    WriteLines(path, {"[Dimensions]", "NoRows=1", "NoCols=3", "[GridData]", "1Header=A", "2Header=B", "3Header=C",
                      "1ColWidth=12.5", "2ColWidth=wide", "[1RowData]", "A=" + QString(300, u'x')});
    ASSERT_TRUE(ReadGridFile(path, GridFileKind::TestTable, 12, t, nullptr));
    EXPECT_EQ(t.widths[1], 12.5);
    EXPECT_EQ(t.widths[2], 0.0);
    EXPECT_EQ(t.widths[3], 8.0);
    EXPECT_EQ(t.Cell(1, 1).size(), 254);
}

TEST(GridFiles, TooWideOrNegativeTablesAreRefusedAndLeaveTheModel)
{
    TempDir dir;
    struct Case { int cols; int maxCols; int rows; };
    const Case cases[] = {{13, 12, 1}, {26, 25, 1}, {-1, 12, 1}, {2, 12, -3}, {2, 12, kMaxGridRows + 1}};
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("t.ini"));
        WriteLines(path, {"[Dimensions]", QStringLiteral("NoRows=%1").arg(c.rows), QStringLiteral("NoCols=%1").arg(c.cols)});
        GridTable t;
        t.description = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(ReadGridFile(path, GridFileKind::StepFile, c.maxCols, t, &error)) << c.cols;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Subscript out of range"))) << qPrintable(error);
        EXPECT_TRUE(error.endsWith(QStringLiteral("\r\nFile: ") + QDir::toNativeSeparators(path))) << qPrintable(error);
        EXPECT_EQ(t.description, QStringLiteral("kept"));
    }
    // A file that is there but cannot be read is refused naming it and the bound in rows, never read as an
    // empty table.
    const QString large = dir.file(QStringLiteral("large.ini"));
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Dimensions]\nNoRows=1\nNoCols=1\n" + QByteArray(kMaxGridFileBytes, ';'));
    f.close();
    GridTable t;
    t.description = QStringLiteral("kept");
    QString error;
    EXPECT_FALSE(ReadGridFile(large, GridFileKind::TestTable, 12, t, &error));
    EXPECT_EQ(error, QStringLiteral("File too large: it holds %1 bytes; a test table file holds at most 32767 rows of 512 bytes on "
                                    "average (%2 bytes).\r\nFile: ")
                             .arg(QFileInfo(large).size())
                             .arg(kMaxGridFileBytes)
                         + QDir::toNativeSeparators(large));
    EXPECT_EQ(t.description, QStringLiteral("kept"));
}

// A step file of the most rows a table takes, at the widest shipped step table (AMD24's 19 columns) and as
// the program writes it, is saved and read whole: more than any other INI file may hold. One the bound of
// its rows cannot take is refused, naming that bound, on saving and on reading, and the old file and the
// table stay as they were.
TEST(GridFiles, AStepFileOfTheMostRowsIsSavedAndReadAndOnePastTheBoundIsRefused)
{
    TempDir dir;
    const QStringList titles{"Freq",   "FSlew",   "Volt_A", "VSlew_A", "Wave_A", "Volt_B", "VSlew_B", "Wave_B", "Volt_C", "VSlew_C",
                             "Wave_C", "Dwell",   "Loop",   "PhsB",    "PhsC",   "Link",   "Trig",    "Notes",  "Description"};
    GridTable table;
    table.Resize(kMaxGridRows, int(titles.size()));
    for (int c = 1; c <= table.Cols(); ++c) table.titles[c] = titles[c - 1];
    for (int r = 1; r <= kMaxGridRows; ++r) {
        const QStringList row{QString::number(360 + (r % 27) * 10), r % 3 ? QStringLiteral("55") : QStringLiteral("MAX"),
                              QString::number(100 + r % 31) + QStringLiteral(".5"), QStringLiteral("MAX"), QStringLiteral("SINE"),
                              QStringLiteral("115"), QStringLiteral("MAX"), QStringLiteral("SINE"), QStringLiteral("115"),
                              QStringLiteral("MAX"), QStringLiteral("SINE"), ToLocaleDecimal(QStringLiteral("0.25")), QStringLiteral("1"),
                              QStringLiteral("240"), QStringLiteral("120"), QString(), QStringLiteral("0"),
                              r % 10 ? QString() : QStringLiteral("transient"), QStringLiteral("Step %1").arg(r)};
        table.rows[r - 1] = row;
    }
    const QString path = dir.file(QStringLiteral("long.ini"));
    QString error;
    ASSERT_TRUE(WriteStepFile(path, table, 25, &error)) << qPrintable(error);
    const qint64 size = QFileInfo(path).size();
    EXPECT_GT(size, IniFile::kMaxFileSize);
    EXPECT_LE(size, kMaxGridFileBytes);
    GridTable back;
    ASSERT_TRUE(ReadGridFile(path, GridFileKind::StepFile, 25, back, &error)) << qPrintable(error);
    ASSERT_EQ(back.Rows(), kMaxGridRows);
    EXPECT_EQ(back.titles, table.titles);
    EXPECT_EQ(back.Cell(kMaxGridRows, 19), QStringLiteral("Step 32767"));
    EXPECT_EQ(back.Cell(kMaxGridRows, 3), QStringLiteral("100.5"));

    // Notes that take the rows past their bound (3,000 rows of 6,000 characters): not saved, the file as it
    // was.
    const QByteArray before = ReadBytes(path);
    GridTable wordy = table;
    wordy.rows.resize(3000);
    for (QStringList& row : wordy.rows) row[17] = QString(6000, QLatin1Char('n'));
    EXPECT_FALSE(WriteStepFile(path, wordy, 25, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("The file long.ini was not saved: it would hold "))) << qPrintable(error);
    EXPECT_TRUE(error.endsWith(QStringLiteral(" bytes; a step file holds at most 32767 rows of 512 bytes on average (%1 bytes). The "
                                              "file stays as it was.")
                                   .arg(kMaxGridFileBytes)))
        << qPrintable(error);
    EXPECT_EQ(ReadBytes(path), before);
    // Such a file, brought from elsewhere, is not read, nor written over.
    const QString other = dir.file(QStringLiteral("other.ini"));
    WriteLines(other, {"[Dimensions]", "NoRows=1", "NoCols=1", "[GridData]", "1Header=Notes", "[1RowData]",
                       QStringLiteral("Notes=") + QString(int(kMaxGridFileBytes), QLatin1Char('n'))});
    back.description = QStringLiteral("kept");
    EXPECT_FALSE(ReadGridFile(other, GridFileKind::StepFile, 25, back, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("File too large: it holds %1 bytes; a step file holds at most 32767 rows")
                                     .arg(QFileInfo(other).size())))
        << qPrintable(error);
    EXPECT_EQ(back.description, QStringLiteral("kept"));
    const QByteArray otherBefore = ReadBytes(other);
    EXPECT_FALSE(WriteStepFile(other, table, 25, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("File too large"))) << qPrintable(error);
    EXPECT_EQ(ReadBytes(other), otherBefore);
}

// A step file the program opens is one it can save back. Its size is counted as the writer would write it
// over the file: slews "5" as "5.000", dwells "1" as "1.0000", a width "12.5" as "12", the keys, rows and
// head entries the file lacks added. A file whose save would pass the bound is refused on opening, naming
// the size the save would have; one whose save just reaches it opens, is saved at the bound and opens again.
TEST(GridFiles, AStepFileThatOpensCanBeSavedBackWithinTheBound)
{
    TempDir dir;
    QStringList lines{"[Dimensions]", "NoRows=400", "NoCols=4", "Description=Hand made", "[GridData]", "1Header=VSlew_A",
                      "2Header=Dwell", "3Header=Volt_A", "4Header=Description", "1ColWidth=12.5"};
    for (int r = 1; r <= 300; ++r) {
        if (r == 7) continue;
        lines << QStringLiteral("[%1RowData]").arg(r) << QStringLiteral("VSlew_A=5") << QStringLiteral("Dwell=1");
        if (r % 2) lines << QStringLiteral("Volt_A=115");
        lines << QStringLiteral("Description=Step %1").arg(r);
    }
    // What one save adds to such a file.
    const QString once = dir.file(QStringLiteral("once.ini"));
    WriteLines(once, lines);
    const qint64 handMade = QFileInfo(once).size();
    GridTable table;
    QString error;
    ASSERT_TRUE(ReadGridFile(once, GridFileKind::StepFile, 25, table, &error)) << qPrintable(error);
    ASSERT_TRUE(WriteStepFile(once, table, 25, &error)) << qPrintable(error);
    const qint64 growth = QFileInfo(once).size() - handMade;
    ASSERT_GT(growth, 9 * 299);
    ASSERT_TRUE(ReadGridFile(once, GridFileKind::StepFile, 25, table, &error)) << qPrintable(error);

    // The same file with a comment of `extra` bytes at its end (the save keeps it).
    auto padded = [&](const QString& name, qint64 extra) {
        QStringList withComment = lines;
        for (; extra > 100002 + 3; extra -= 100002) withComment << QLatin1Char(';') + QString(99999, u'x');
        withComment << QLatin1Char(';') + QString(int(extra) - 3, u'x');
        const QString path = dir.file(name);
        WriteLines(path, withComment);
        return path;
    };
    const qint64 fits = kMaxGridFileBytes - growth - handMade;
    const QString atBound = padded(QStringLiteral("fits.ini"), fits);
    const QString past = padded(QStringLiteral("past.ini"), fits + 1);
    ASSERT_EQ(QFileInfo(past).size(), kMaxGridFileBytes - growth + 1);

    GridTable t;
    t.description = QStringLiteral("kept");
    EXPECT_FALSE(ReadGridFile(past, GridFileKind::StepFile, 25, t, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("File too large: saved again it would hold %1 bytes; a step file holds at "
                                                "most 32767 rows of 512 bytes on average (%2 bytes).\r\nFile: ")
                                     .arg(kMaxGridFileBytes + 1)
                                     .arg(kMaxGridFileBytes)))
        << qPrintable(error);
    EXPECT_EQ(t.description, QStringLiteral("kept"));

    ASSERT_TRUE(ReadGridFile(atBound, GridFileKind::StepFile, 25, t, &error)) << qPrintable(error);
    ASSERT_TRUE(WriteStepFile(atBound, t, 25, &error)) << qPrintable(error);
    EXPECT_EQ(QFileInfo(atBound).size(), kMaxGridFileBytes);
    GridTable back;
    ASSERT_TRUE(ReadGridFile(atBound, GridFileKind::StepFile, 25, back, &error)) << qPrintable(error);
    EXPECT_EQ(back.rows, table.rows);
    EXPECT_EQ(back.Cell(1, 1), ToLocaleDecimal(QStringLiteral("5.0000")));
    EXPECT_EQ(back.Cell(400, 2), ToLocaleDecimal(QStringLiteral("0.0000")));
}

// Reading a step file of 25 columns costs one decode of each of its lines, however many rows and columns
// it looks up; so does a file whose sections hold thousands of keys the reader does not read.
TEST(GridFiles, AStepFileIsReadWithOneDecodeOfEachLine)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("wide.ini"));
    QStringList lines{"[Dimensions]", "NoRows=2000", "NoCols=25", "[GridData]"};
    for (int c = 0; c <= 25; ++c) lines << QStringLiteral("%1Header=Col%1").arg(c);
    for (int i = 0; i < 20000; ++i) lines << QStringLiteral("Unknown%1=1").arg(i);
    for (int r = 1; r <= 2000; ++r) {
        lines << QStringLiteral("[%1RowData]").arg(r);
        for (int c = 1; c <= 25; ++c) lines << QStringLiteral("Col%1=%2").arg(c).arg(r);
    }
    WriteLines(path, lines);
    const IniFile ini(path);
    GridTable t;
    QString error;
    ASSERT_TRUE(ReadGridData(ini, GridFileKind::StepFile, 25, t, &error)) << qPrintable(error);
    ASSERT_EQ(t.Rows(), 2000);
    EXPECT_EQ(t.Cell(2000, 25), QStringLiteral("2000"));
    // The index decodes each line once, each value read its line once more, and each section looked up its
    // header once more; the key spelling a save would keep (what the size of a save is counted with) reads
    // the headers and the keys of "GridData" once more.
    const qsizetype values = 2000 * 25 + 2 * 26 + 4;
    const qsizetype sections = 2000 + 2;
    const qsizetype gridDataKeys = 26 + 20000;
    EXPECT_LE(ini.DecodedLines(), qsizetype(lines.size()) + values + 2 * sections + gridDataKeys);
}

// A file that declares many rows and holds few: every declared row is there, those without a section
// read as empty values, and reading costs about what the file holds (the rows without a section share
// their cells; a large file does not slow each row's look-up). Changing one such row leaves the others.
TEST(GridFiles, ManyDeclaredRowsFewHeldReadQuickly)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("sparse.ini"));
    QStringList lines{"[Dimensions]", "NoRows=21474", "NoCols=3", "[GridData]", "1Header=Dwell", "2Header=Volt_A",
                      "3Header=Freq", "[21474RowData]", "Dwell=1", "Volt_A=115"};
    for (int i = 0; i < 100000; ++i) lines << QStringLiteral(";");
    WriteLines(path, lines);
    ThreadCpuTimer took;
    took.start();
    GridTable t;
    ASSERT_TRUE(ReadGridFile(path, GridFileKind::StepFile, 25, t, nullptr));
    EXPECT_LT(took.elapsed(), ScaledMs(5000));
    ASSERT_EQ(t.Rows(), 21474);
    const QStringList absent{QStringLiteral("0.0000"), QString(), QStringLiteral("0.00")};
    for (int r : {1, 10000, 21473}) {
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(t.Cell(r, c), ToLocaleDecimal(absent[c - 1])) << r << " " << c;
    }
    EXPECT_EQ(t.Cell(21474, 1), ToLocaleDecimal(QStringLiteral("1.0000")));
    EXPECT_EQ(t.Cell(21474, 2), QStringLiteral("115"));
    t.SetCell(5, 2, QStringLiteral("230"));
    EXPECT_EQ(t.Cell(5, 2), QStringLiteral("230"));
    EXPECT_EQ(t.Cell(4, 2), QString());
    EXPECT_EQ(t.Cell(6, 2), QString());
}

// The costliest shape for its size: a file of a few hundred bytes that declares the most rows of the most
// columns and holds none of them. The rows between those the file holds are taken together, so each
// reading costs about what the file holds, not a look-up and a save count for every declared row.
TEST(GridFiles, ATinyFileDeclaringTheMostRowsReadsInTheTimeOfItsBytes)
{
    QStringList lines{"[Dimensions]", QStringLiteral("NoRows=%1").arg(kMaxGridRows), "NoCols=25", "[GridData]"};
    for (int c = 1; c <= 25; ++c) lines << QStringLiteral("%1Header=Volt_%1").arg(c);
    lines << QStringLiteral("[%1RowData]").arg(kMaxGridRows) << "Volt_1=115";
    TempDir dir;
    const QString path = dir.file(QStringLiteral("declares.ini"));
    WriteLines(path, lines);
    const IniFile ini(path);
    ThreadCpuTimer took;
    took.start();
    GridTable step, table;
    ASSERT_TRUE(ReadGridData(ini, GridFileKind::StepFile, 25, step, nullptr));
    ASSERT_TRUE(ReadGridData(ini, GridFileKind::TestTable, 25, table, nullptr));
    // Some 3 ms for both in a debug build; a look-up and a save count for each declared row took some 100 ms.
    EXPECT_LT(took.elapsed(), ScaledMs(30));
    ASSERT_EQ(step.Rows(), kMaxGridRows);
    ASSERT_EQ(table.Rows(), kMaxGridRows);
    EXPECT_EQ(step.Cell(kMaxGridRows, 1), QStringLiteral("115"));
    EXPECT_EQ(step.Cell(kMaxGridRows - 1, 1), QString());
    EXPECT_EQ(table.Cell(kMaxGridRows, 1), QStringLiteral("115"));
    EXPECT_EQ(table.Cell(1, 25), QString());
    // The declared rows without a section are one run of the table: what it holds, not what it declares.
    EXPECT_EQ(step.rows.runCount(), 2);
    EXPECT_EQ(table.rows.runCount(), 2);
}

// The rows a table keeps as runs of shared cells read and change as a list of rows does: a write reaches its
// row only, a resize or an iteration that writes keeps every other row's cells.
TEST(GridFiles, RowsKeptAsRunsChangeOnlyWhereWritten)
{
    const QStringList ab{"a", "b"}, cd{"c", "d"};
    GridRows rows;
    rows.appendRepeated(5, ab);
    rows << cd;
    EXPECT_EQ(rows.runCount(), 2);
    rows[2][0] = QStringLiteral("x");   // the middle of a run
    rows[0][1] = QStringLiteral("y");   // its first row
    rows[4][1] = QStringLiteral("z");   // its last row
    EXPECT_EQ(rows.toList(), (QList<QStringList>{{"a", "y"}, ab, {"x", "b"}, ab, {"a", "z"}, cd}));
    EXPECT_EQ(rows[3], ab);
    rows.resize(4);
    EXPECT_EQ(rows, (QList<QStringList>{{"a", "y"}, ab, {"x", "b"}, ab}));
    rows.resize(6);
    EXPECT_EQ(rows.toList().mid(3), (QList<QStringList>{ab, {}, {}}));
    rows.clear();
    rows.appendRepeated(3, ab);
    for (QStringList& r : rows) r << QStringLiteral("n");
    rows[1][2] = QStringLiteral("m");
    EXPECT_EQ(rows, (QList<QStringList>{{"a", "b", "n"}, {"a", "b", "m"}, {"a", "b", "n"}}));

    // A table's resize keeps its runs; a cell set reaches its row only.
    GridTable t;
    t.rows.clear();
    t.rows.appendRepeated(1000, {});
    t.Resize(1000, 3);
    EXPECT_EQ(t.rows.runCount(), 1);
    t.SetCell(500, 2, QStringLiteral("v"));
    EXPECT_EQ(t.rows.runCount(), 3);
    EXPECT_EQ(t.Cell(499, 2), QString());
    EXPECT_EQ(t.Cell(500, 2), QStringLiteral("v"));
    EXPECT_EQ(t.Cell(501, 2), QString());
    EXPECT_EQ(t.rows[999].size(), 3);
}

TEST(GridFiles, SavingOverALongerFileKeepsItsOtherSections)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("steps.ini"));
    QList<QStringList> rows;
    for (int r = 1; r <= 30; ++r) rows << QStringList{QString::number(r), QStringLiteral("1.0")};
    WriteLines(path, TableFileLines({"Volt_A", "Dwell"}, rows) << "[Foreign]" << "Key=kept");

    GridTable t;
    t.Resize(10, 2);
    t.titles = {QString(), "Volt_A", "Dwell"};
    for (int r = 1; r <= 10; ++r) t.SetCell(r, 1, QString::number(100 + r));
    ASSERT_TRUE(WriteStepFile(path, t, 25, nullptr));

    IniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("30RowData"), QStringLiteral("Volt_A")), QStringLiteral("30"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("11RowData"), QStringLiteral("Volt_A")), QStringLiteral("11"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Foreign"), QStringLiteral("Key")), QStringLiteral("kept"));
    GridTable back;
    ASSERT_TRUE(ReadGridFile(path, GridFileKind::StepFile, 25, back, nullptr));
    EXPECT_EQ(back.Rows(), 10);
    EXPECT_EQ(back.Cell(10, 1), QStringLiteral("110"));
}

TEST(GridFiles, ASaveKeepsTheFilesSpellingAndANewFileIsNumberFirst)
{
    TempDir dir;
    GridTable t;
    t.titles = {QString(), QStringLiteral("Volt_A")};
    t.SetCell(1, 1, QStringLiteral("115"));

    const QString word = dir.file(QStringLiteral("word.ini"));
    WriteLines(word, TableFileLines({"Volt_A"}, {{"100"}}, true));
    ASSERT_TRUE(WriteStepFile(word, t, 25, nullptr));
    const QString wordText = ReadText(word);
    EXPECT_TRUE(wordText.contains(QStringLiteral("[RowData1]\r\nVolt_A=115")));
    EXPECT_TRUE(wordText.contains(QStringLiteral("ColWidth1=8")));
    EXPECT_FALSE(wordText.contains(QStringLiteral("1RowData")));

    const QString fresh = dir.file(QStringLiteral("new.ini"));
    ASSERT_TRUE(WriteStepFile(fresh, t, 25, nullptr));
    const QString freshText = ReadText(fresh);
    for (const char* key : {"0Header=", "0ColWidth=", "1Header=Volt_A", "[1RowData]", "PhaseDisplay=1"})
        EXPECT_TRUE(freshText.contains(QLatin1String(key))) << key;
}

TEST(GridFiles, RefusedAndFailedSavesLeaveTheOldFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("steps.ini"));
    WriteLines(path, TableFileLines({"Volt_A"}, {{"100"}}));
    const QByteArray before = ReadBytes(path);

    GridTable wide;
    wide.Resize(1, 26);
    for (int c = 1; c <= 26; ++c) wide.titles[c] = QStringLiteral("C%1").arg(c);
    QString error;
    EXPECT_FALSE(WriteStepFile(path, wide, 25, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Subscript out of range")));

    GridTable badTitle;
    badTitle.titles = {QString(), QStringLiteral("a=b")};
    EXPECT_FALSE(WriteStepFile(path, badTitle, 25, &error));

    GridTable fine;
    fine.titles = {QString(), QStringLiteral("Volt_A")};
    fine.SetCell(1, 1, QStringLiteral("230"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    EXPECT_FALSE(WriteStepFile(path, fine, 25, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("read-only")));
    EXPECT_FALSE(WriteStepFile(dir.file(QStringLiteral("missing/steps.ini")), fine, 25, &error));
    EXPECT_EQ(ReadBytes(path), before);
}
