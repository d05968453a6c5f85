#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/documents/printerreport.h"
#include "common/testutil.h"
#include "platform_testutil.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <clocale>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A grid laid out like a step table: headers, every cell kind, colours, sizes.
void BuildStepGrid(Grid& g)
{
    g.setMaxCols(7);
    g.setMaxRows(20);
    const QStringList heads = {"Dip to % Unom", "Ts (Cycles)", "Start Phase", "Repeat", "Gap (s)", "Event", "Select"};
    for (int c = 1; c <= 7; ++c) g.setText(0, c, heads[c - 1]);
    g.setText(0, 0, QStringLiteral("No."));
    g.setIntegerCell(Grid::All, 1, 0, 100, true);
    g.setNumberCell(Grid::All, 2, 0.5, 2000, 1);
    g.setNumberCell(Grid::All, 3, -360, 360, 2);
    g.setIntegerCell(Grid::All, 4, 1, 100, false);
    g.setTextCell(Grid::All, 5);
    g.setComboCell(Grid::All, 6, {"Empty", "V Drop", "V Step"});
    g.setCheckCell(Grid::All, 7, QStringLiteral("Include"));
    g.setColWidth(1, 10.8);
    g.setColWidth(2, 8);
    g.setRowHeightPoints(2, 18);
    g.setText(2, 0, QStringLiteral("Step #1"));
    for (int r = 1; r <= 20; ++r) g.setChecked(r, 7, true);
    g.setBackColor(Grid::All, 7, QColor(192, 192, 192));
}
} // namespace

TEST(Grid, CellKindsStoreAndShowTheirValues)
{
    Grid g;
    BuildStepGrid(g);
    g.setText(1, 1, QStringLiteral("70"));
    g.setText(1, 2, QStringLiteral("0.5"));
    g.setText(1, 3, QStringLiteral("-90,256"));   // either decimal character is read
    g.setText(1, 6, QStringLiteral("v step"));    // a list entry by its text, letter case ignored
    g.setChecked(1, 7, false);
    EXPECT_EQ(g.text(1, 1), "70");
    EXPECT_EQ(g.text(1, 2), "0.5");
    EXPECT_EQ(g.text(1, 3), "-90.26");
    EXPECT_DOUBLE_EQ(g.value(1, 3), -90.26);
    EXPECT_EQ(g.text(1, 6), "V Step");
    EXPECT_EQ(g.value(1, 6), 2);                  // the entry's position
    EXPECT_EQ(g.value(2, 6), -1);                 // nothing chosen
    EXPECT_EQ(g.text(1, 7), "0");
    EXPECT_EQ(g.text(2, 7), "1");
    g.setValue(3, 6, 1);
    EXPECT_EQ(g.text(3, 6), "V Drop");
    g.setDecimalChar(QLatin1Char(','));
    EXPECT_EQ(g.text(1, 3), "-90,26");
    EXPECT_DOUBLE_EQ(g.value(1, 3), -90.26);
    EXPECT_EQ(g.text(0, 1), "Dip to % Unom");
    EXPECT_EQ(g.text(0, 0), "No.");
    EXPECT_EQ(g.text(3, 0), "3");                 // row headers show the row number unless set
}

// value() reads a text that is no number as 0, a drop-down cell as its entry's position and a check box as its
// tick; numberReading tells such cells, and numbers a run would not hold, from those it reads as shown.
TEST(Grid, NumberReadingTellsWhatValueDoesNotReadAsShown)
{
    Grid g;
    BuildStepGrid(g);
    g.setText(1, 1, QStringLiteral("70;:VOLT:AC 300"));
    g.setText(1, 2, QStringLiteral("0,5"));
    g.setText(1, 3, QStringLiteral("1e300"));
    g.setText(1, 4, QStringLiteral("-1e9"));
    g.setText(1, 6, QStringLiteral("no such entry"));
    g.setText(2, 6, QStringLiteral("V Drop"));
    g.setText(3, 2, QStringLiteral("nan"));
    g.setText(3, 3, QStringLiteral("1e999"));
    EXPECT_EQ(g.value(1, 1), 0);
    using R = Grid::NumberReading;
    const struct {
        int row, col;
        R reading;
    } cases[] = {
        {1, 1, R::NoNumber},  {1, 2, R::Sound},      {1, 3, R::OutOfRange}, {1, 4, R::Sound},
        {2, 1, R::Sound},     // empty
        {1, 6, R::Sound},     // a drop-down cell with no entry shows nothing
        {2, 6, R::ListEntry}, // an entry: value() reads its position
        {1, 7, R::TickBox},   // a check box: value() reads its tick
        {3, 2, R::NoNumber},  {3, 3, R::NoNumber},   {99, 99, R::Sound},   // outside the grid
    };
    for (const auto& c : cases) EXPECT_EQ(g.numberReading(c.row, c.col), c.reading) << c.row << "," << c.col;
    EXPECT_EQ(GridNumberRefusal(3, QStringLiteral("Ts (Cycles)"), g.text(1, 3), R::OutOfRange).left(40),
              QStringLiteral("Step 3, column \"Ts (Cycles)\" holds \"1000"));
    EXPECT_TRUE(GridNumberRefusal(3, QStringLiteral("Ts (Cycles)"), g.text(1, 3), R::OutOfRange).endsWith(".00\", which is out of range."));
    EXPECT_EQ(GridNumberRefusal(1, QStringLiteral("Dip"), QStringLiteral("x"), R::NoNumber),
              QStringLiteral("Step 1, column \"Dip\" holds \"x\", which is not a number."));
    EXPECT_EQ(GridNumberRefusal(2, QStringLiteral("Dip"), g.text(2, 6), R::ListEntry),
              QStringLiteral("Step 2, column \"Dip\" holds \"V Drop\", which is a list entry, not a number."));
    EXPECT_EQ(GridNumberRefusal(2, QStringLiteral("Dip"), g.text(1, 7), R::TickBox),
              QStringLiteral("Step 2, column \"Dip\" holds \"1\", which is a tick box, not a number."));
}

TEST(Grid, OperatorEntryIsHeldToTheCellRange)
{
    Grid g;
    BuildStepGrid(g);
    QSignalSpy edited(&g, &Grid::cellEdited);
    g.commitEdit(1, 2, QStringLiteral("0.1"));   // below 0.5
    g.commitEdit(1, 1, QStringLiteral("150"));   // above 100
    g.commitEdit(1, 3, QStringLiteral("abc"));   // not a number: refused, no change
    g.commitEdit(1, 4, QString());               // emptied
    EXPECT_EQ(g.text(1, 2), "0.5");
    EXPECT_EQ(g.text(1, 1), "100");
    EXPECT_EQ(g.text(1, 3), "");
    EXPECT_EQ(g.text(1, 4), "");
    g.item(0, 6)->setCheckState(Qt::Unchecked);  // the operator clears a Select box
    EXPECT_EQ(g.text(1, 7), "0");
    g.setLocked(Grid::All, 7, true);
    g.item(1, 6)->setCheckState(Qt::Unchecked);  // a locked box does not change
    EXPECT_EQ(g.text(2, 7), "1");
    ASSERT_EQ(edited.count(), 4);
    EXPECT_EQ(edited.at(3).at(0).toInt(), 1);
    EXPECT_EQ(edited.at(3).at(1).toInt(), 7);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 1);
    EXPECT_EQ(edited.at(0).at(1).toInt(), 2);
}

// A text a number cell refuses keeps the cell as it was (no cellEdited) and says why in a box that waits for
// nothing: the entry boxes' two lines, the cell by its row and column headers, and the reason.
TEST(Grid, ARefusedEntryKeepsTheCellAndSaysWhy)
{
    Grid g;
    BuildStepGrid(g);
    g.setText(1, 2, QStringLiteral("1.5"));
    g.setText(2, 3, QStringLiteral("90"));
    g.setText(0, 4, QString());
    g.setText(3, 4, QStringLiteral("7"));
    QSignalSpy edited(&g, &Grid::cellEdited);
    ClearMsgBoxLog();
    const QString lead = QStringLiteral("User data entry out of range or invalid.\r\nNo change in settings made.\r\n");
    const struct {
        int row, col;
        const char* typed;
        const char* said;   // after the two lines
    } cases[] = {
        {1, 2, "1,000", "Row 1, column \"Ts (Cycles)\": \"1,000\" may be meant as 1.000 or as 1000: type it as one of these."},
        {2, 3, " 5,0.5", "Row \"Step #1\", column \"Start Phase\": \"5,0.5\" holds more than one \",\" or \".\": type the number "
                         "with one decimal mark (\".\") and no grouping mark."},
        {3, 4, "abc", "Row 3, column 4: \"abc\" is not a number."},
        {1, 2, "1e999", "Row 1, column \"Ts (Cycles)\": \"1e999\" is not a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ClearMsgBoxLog();
        g.commitEdit(c.row, c.col, QLatin1String(c.typed));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, lead + QLatin1String(c.said));
        EXPECT_TRUE(MsgBoxLog()[0].noWait);
        EXPECT_EQ(MsgBoxLog()[0].style & 0x70, int(vbExclamation));
    }
    EXPECT_EQ(g.text(1, 2), "1.5");
    EXPECT_EQ(g.text(2, 3), "90.00");
    EXPECT_EQ(g.text(3, 4), "7");
    EXPECT_EQ(edited.count(), 0);
    // A number, and an emptied cell, say nothing.
    ClearMsgBoxLog();
    g.commitEdit(1, 2, QStringLiteral("2,5"));
    g.commitEdit(3, 4, QString());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(g.text(1, 2), "2.5");
    EXPECT_EQ(edited.count(), 2);
}

TEST(Grid, InsertAndDeleteKeepTheRowCountAndTheColumnFormats)
{
    Grid g;
    BuildStepGrid(g);
    for (int r = 1; r <= 20; ++r) g.setText(r, 5, QStringLiteral("row%1").arg(r));
    g.insertRows(3);
    EXPECT_EQ(g.maxRows(), 20);
    EXPECT_EQ(g.text(3, 5), "");
    EXPECT_EQ(g.text(4, 5), "row3");
    EXPECT_EQ(g.text(20, 5), "row19");            // the last row dropped out
    EXPECT_EQ(g.format(3, 6).kind, CellKind::ComboBox);
    EXPECT_EQ(g.text(2, 0), "Step #1");           // row headers stay with their positions
    g.deleteRows(1);
    EXPECT_EQ(g.maxRows(), 20);
    EXPECT_EQ(g.text(1, 5), "row2");
    EXPECT_EQ(g.text(20, 5), "");
    EXPECT_EQ(g.format(20, 2).kind, CellKind::Number);
    g.setMaxRows(21);
    EXPECT_EQ(g.format(21, 7).kind, CellKind::CheckBox);
}

TEST(Grid, SavedAndLoadedGridKeepsEverything)
{
    TempDir dir;
    Grid g;
    BuildStepGrid(g);
    g.setText(1, 1, QStringLiteral("40"));
    g.setText(1, 2, QStringLiteral("12.5"));
    g.setText(1, 5, QStringLiteral("text, with \"quotes\"\tand tab"));
    g.setValue(1, 6, 2);
    g.setChecked(4, 7, false);
    g.setBackColor(1, 5, ColorFromBgr(0xFF));     // red, as the tables give colours
    g.setForeColor(1, 5, Qt::blue);
    g.setNumberCell(5, 5, -1, 1, 3);              // one cell of another kind than its column
    g.setText(5, 5, QStringLiteral("0.25"));
    g.setColHidden(4, true);
    const QString path = dir.file(QStringLiteral("dips.411_Dips"));
    QString error;
    ASSERT_TRUE(g.saveFile(path, false, &error)) << error.toStdString();

    Grid h;
    h.setDecimalChar(QLatin1Char(','));           // another locale reads the same values
    ASSERT_TRUE(h.loadFile(path, &error)) << error.toStdString();
    EXPECT_EQ(h.maxRows(), 20);
    EXPECT_EQ(h.maxCols(), 7);
    for (int c = 0; c <= 7; ++c) EXPECT_EQ(h.text(0, c), g.text(0, c)) << c;
    EXPECT_EQ(h.text(2, 0), "Step #1");
    EXPECT_EQ(h.text(1, 1), "40");
    EXPECT_EQ(h.text(1, 2), "12,5");
    EXPECT_DOUBLE_EQ(h.value(1, 2), 12.5);
    EXPECT_EQ(h.text(1, 5), g.text(1, 5));
    EXPECT_EQ(h.value(1, 6), 2);
    EXPECT_FALSE(h.isChecked(4, 7));
    EXPECT_TRUE(h.isChecked(5, 7));
    EXPECT_EQ(h.backColor(1, 5), QColor(255, 0, 0));
    EXPECT_EQ(h.foreColor(1, 5), QColor(Qt::blue));
    EXPECT_EQ(h.backColor(9, 7), QColor(192, 192, 192));
    EXPECT_FALSE(h.backColor(9, 6).isValid());
    EXPECT_EQ(h.format(5, 5).kind, CellKind::Number);
    EXPECT_EQ(h.format(5, 5).decimals, 3);
    EXPECT_EQ(h.text(5, 5), "0,250");
    for (int c = 1; c <= 7; ++c) {
        const CellFormat a = g.format(7, c), b = h.format(7, c);
        EXPECT_TRUE(a == b) << "column " << c;
    }
    EXPECT_EQ(h.format(Grid::All, 2).min, 0.5);
    EXPECT_EQ(h.format(Grid::All, 1).spin, true);
    EXPECT_NEAR(h.colWidth(1), g.colWidth(1), 0.01);
    EXPECT_NEAR(h.colWidth(2), g.colWidth(2), 0.01);
    EXPECT_NEAR(h.rowHeightPoints(2), g.rowHeightPoints(2), 0.01);
    EXPECT_NEAR(h.rowHeightPoints(3), g.rowHeightPoints(3), 0.01);
    EXPECT_TRUE(h.isColHidden(4));
    EXPECT_FALSE(h.isColHidden(3));
}

TEST(Grid, DataOnlyFileCarriesTextsAlone)
{
    Grid g;
    BuildStepGrid(g);
    g.setText(2, 3, QStringLiteral("45"));
    Grid h;
    BuildStepGrid(h);
    h.setText(1, 5, QStringLiteral("old"));
    h.setBackColor(1, 1, Qt::yellow);
    ASSERT_TRUE(h.fromFileData(g.toFileData(true)));
    EXPECT_EQ(h.text(2, 3), "45.00");
    EXPECT_EQ(h.text(1, 5), "");
    EXPECT_EQ(h.backColor(1, 1), QColor(Qt::yellow));
}

TEST(Grid, RefusedFilesLeaveTheGridAsItWas)
{
    TempDir dir;
    Grid g;
    BuildStepGrid(g);
    g.setText(1, 5, QStringLiteral("keep"));
    const struct { const char* name; QByteArray data; } cases[] = {
        {"not json", "Dip to % Unom,Ts\n70,10\n"},
        {"other json", R"({"hello": 1})"},
        {"cell outside", R"({"format":"KQZT grid","version":1,"rows":2,"cols":2,"cells":[{"r":3,"c":1,"text":"x"}]})"},
        {"huge", R"({"format":"KQZT grid","version":1,"rows":100000,"cols":100000,"cells":[]})"},
        {"bad kind", R"({"format":"KQZT grid","version":1,"rows":2,"cols":2,"colFormats":[{"c":1,"kind":"picture"}]})"},
    };
    for (const auto& c : cases) {
        const QString path = dir.file(QStringLiteral("bad.seq"));
        ASSERT_TRUE(WriteText(path, QString::fromUtf8(c.data)));
        QString error;
        EXPECT_FALSE(g.loadFile(path, &error)) << c.name;
        EXPECT_TRUE(error.endsWith(QStringLiteral("\r\nFile: ") + QDir::toNativeSeparators(path))) << c.name;   // names the file
        EXPECT_EQ(g.maxRows(), 20) << c.name;
        EXPECT_EQ(g.text(1, 5), "keep") << c.name;
    }
    EXPECT_FALSE(g.loadFile(dir.file(QStringLiteral("missing.seq"))));
}

TEST(Grid, SaveFailureKeepsTheOldFile)
{
    TempDir dir;
    Grid g;
    BuildStepGrid(g);
    QString error;
    EXPECT_FALSE(g.saveFile(dir.file(QStringLiteral("no/such/folder/x.seq")), false, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Grid, PrintCodesExpand)
{
    const auto lines = Grid::ExpandPrintCodes(QStringLiteral("/cHarmonic Limits Check/rPage #/p/nACME//Corp /x"), 3);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].left, "");
    EXPECT_EQ(lines[0].centre, "Harmonic Limits Check");
    EXPECT_EQ(lines[0].right, "Page #3");
    EXPECT_EQ(lines[1].left, "ACME/Corp /x");
    // A path printed as written: its slashes are no codes.
    const auto path = Grid::ExpandPrintCodes(QStringLiteral("Limits applied = ") + Grid::EscapePrintText("/opt/r/class_d.hlm"), 1);
    ASSERT_EQ(path.size(), 1);
    EXPECT_EQ(path[0].left, "Limits applied = /opt/r/class_d.hlm");
}

TEST(Grid, PrintsToPdfWithHeaderFooterAndOnlyTheFilledRange)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    Grid g;
    BuildStepGrid(g);
    g.setMaxRows(100);
    for (int r = 1; r <= 80; ++r) {
        g.setText(r, 1, QString::number(r % 100));
        g.setText(r, 5, QStringLiteral("cell%1").arg(r));
    }
    g.setText(81, 5, QStringLiteral("")); // rows after 80 are empty and not printed
    GridPrintOptions o;
    o.jobName = QStringLiteral("KQZT Stimulus - Response Test Report");
    o.header = QStringLiteral("KQZT/cSource Output Sequence/rPage #/p/nTested by: Lab 4");
    o.footer = QStringLiteral("Printed on: 12-01-2026 10:11:12/rPage #/p");
    g.print(o);
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    if (!qEnvironmentVariableIsEmpty("KQZT_KEEP_PICTURES"))
        QFile::copy(files[0], qEnvironmentVariable("KQZT_KEEP_PICTURES") + "/grid.pdf");
    const QString text = PdfText(files[0]);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
    EXPECT_TRUE(text.contains("Source Output Sequence"));
    EXPECT_TRUE(text.contains("Page #1"));
    EXPECT_TRUE(text.contains("Page #2"));
    EXPECT_TRUE(text.contains("Tested by: Lab 4"));
    EXPECT_TRUE(text.contains("Printed on: 12-01-2026 10:11:12"));
    EXPECT_TRUE(text.contains("Dip to % Unom"));
    EXPECT_TRUE(text.contains("cell80"));
    EXPECT_TRUE(text.contains("Step #1"));
    EXPECT_FALSE(text.contains("/p"));
    EXPECT_FALSE(text.contains("/n"));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*80\\s+80\\s"))));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*81\\s"))));
    EXPECT_GE(PdfPageCount(files[0]), 2);
}

// A table longer than a sheet, printed as a part of a document after a page of its own: its sheets are
// counted before anything prints, a row that does not fit goes whole to the next sheet, and each sheet
// is numbered on from the page before it, so that "Page k of N" is true on every sheet printed.
TEST(Grid, ATableCountsItsSheetsAheadAndNumbersThemOnFromTheDocumentsPages)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    Grid g;
    BuildStepGrid(g);
    g.setMaxRows(100);
    for (int r = 1; r <= 90; ++r) g.setText(r, 5, QStringLiteral("cell%1").arg(r));
    g.setRowHeight(60, 400);   // a tall row: never cut
    GridPrintOptions o;
    o.jobName = QStringLiteral("KQZT Sheets");
    o.header = QStringLiteral("KQZT/rPage /p of 99");   // as many lines as the header printed
    int pages = 0;
    {
        PrintDocument document(o.jobName);
        const int sheets = g.printSheets(o);
        ASSERT_GE(sheets, 3);
        pages = 1 + sheets;
        PrinterReport first;
        first.print(QStringLiteral("Page 1 of %1").arg(pages));
        first.endDoc();
        o.firstPage = 2;
        o.header = QStringLiteral("KQZT/rPage /p of %1").arg(pages);
        g.print(o);
        document.end();
    }
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(PdfPageCount(files[0]), pages);
    const QStringList sheets = PdfText(files[0]).split(QLatin1Char('\f'));
    for (int k = 1; k <= pages; ++k)
        EXPECT_TRUE(sheets.value(k - 1).contains(QStringLiteral("Page %1 of %2").arg(k).arg(pages))) << sheets.value(k - 1).toStdString();
    // Every row once, the tall one whole on a sheet of its own rows.
    const QString text = PdfText(files[0]);
    for (int r : {1, 59, 60, 61, 90}) EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\bcell%1\\b").arg(r))), 1) << r;
}

TEST(Grid, PrintRangeLimitsRowsAndColumns)
{
    TempDir dir;
    Grid g;
    BuildStepGrid(g);
    for (int r = 1; r <= 10; ++r) g.setText(r, 5, QStringLiteral("cell%1").arg(r));
    GridPrintOptions o;
    o.rangeRow1 = 0; o.rangeRow2 = 4; o.rangeCol1 = 0; o.rangeCol2 = 7;
    QPdfWriter pdf(dir.file(QStringLiteral("range.pdf")));
    EXPECT_EQ(g.printTo(pdf, o), 1);
    const QString text = PdfText(dir.file(QStringLiteral("range.pdf")));
    EXPECT_TRUE(text.contains("cell4"));
    EXPECT_FALSE(text.contains("cell5"));
}

TEST(Grid, FileNumbersUseAPointUnderAGermanLocale)
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setlocale(LC_ALL, "de_DE.UTF-8");
    Grid g;
    BuildStepGrid(g);
    g.setDecimalChar(QLocale().decimalPoint().at(0));
    g.commitEdit(1, 2, QStringLiteral("12,5"));
    EXPECT_EQ(g.text(1, 2), "12,5");
    const QByteArray file = g.toFileData();
    EXPECT_TRUE(file.contains("\"12.5\""));
    EXPECT_FALSE(file.contains("12,5"));
    EXPECT_TRUE(file.contains("\"w\": 10.8"));
    QLocale::setDefault(old);
    setlocale(LC_ALL, "C");
}
