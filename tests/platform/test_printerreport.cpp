#include "platform/events/filedialog.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"
#include "platform/documents/printerreport.h"
#include "common/docrender.h"
#include "common/timescale.h"
#include "common/testutil.h"
#include "platform_testutil.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>

namespace {
// Pixels of a strong colour on the first page of a PDF (rendered with pdftoppm).
int RedPixelsOnPage(const QString& pdf, const QString& folder)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         pdf, folder + QStringLiteral("/page")});
    if (!p.waitForFinished(ScaledMs(20000))) return -1;
    QImage page;
    for (const QString& name : {QStringLiteral("/page-1.png"), QStringLiteral("/page-01.png"), QStringLiteral("/page-001.png")})
        if (page.load(folder + name)) break;
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++n;
        }
    return n;
}
} // namespace

TEST(PrinterReport, PrintsTextAtPositionsAndAPictureToPdf)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    {
        PrinterReport report(QStringLiteral("KQZT Calibration Report"));
        report.setFontName(QStringLiteral("Courier New"));
        report.setFontSize(10);
        report.print(QStringLiteral("ACME Power"));
        report.print(QStringLiteral("Print Date : 12-01-2026 10:11:12"));
        report.printZones({QStringLiteral("AC Mode"), QString(), QString(), QStringLiteral("DC Mode")});
        report.printAtColumns({{10, QStringLiteral("Selected test file:")}, {40, QStringLiteral("dips.411_Dips")}});
        const double y = report.currentY();
        report.setCurrentX(1440 * 3);
        report.setCurrentY(y + 720);
        report.print(QStringLiteral("Three inches in"));
        QImage red(200, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        report.paintPicture(red, 1440, report.currentY() + 200, 2880, 1440);
        report.newPage();
        report.print(QStringLiteral("Second page\r\nits second line"));
        EXPECT_EQ(report.pageCount(), 2);
        report.endDoc();
    }
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].contains("KQZT_Calibration_Report"));
    EXPECT_EQ(PdfPageCount(files[0]), 2);
    const QString text = PdfText(files[0]);
    EXPECT_TRUE(text.contains("ACME Power"));
    EXPECT_TRUE(text.contains("Print Date : 12-01-2026 10:11:12"));
    EXPECT_TRUE(text.contains("Three inches in"));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Second page\\s*\\n\\s*its second line"))));
    // Zones of 14 characters: "DC Mode" begins in the fourth zone, at character 43.
    const auto zone = QRegularExpression(QStringLiteral("AC Mode( +)DC Mode")).match(text);
    ASSERT_TRUE(zone.hasMatch());
    EXPECT_NEAR(zone.captured(1).size(), 42 - 7, 4);
    const auto cols = QRegularExpression(QStringLiteral("Selected test file:( +)dips")).match(text);
    ASSERT_TRUE(cols.hasMatch());
    EXPECT_NEAR(cols.captured(1).size(), 39 - 9 - 19, 4);
    EXPECT_GT(RedPixelsOnPage(files[0], dir.path()), 200);
}

TEST(PrinterReport, ColumnAlreadyPassedGoesToTheNextLineAndLongTextBreaksPages)
{
    TempDir dir;
    QPdfWriter pdf(dir.file(QStringLiteral("cols.pdf")));
    PrinterReport report(&pdf);
    report.setFontName(QStringLiteral("Arial"));
    report.setFontSize(10);
    report.printAtColumns({{1, QStringLiteral("A text longer than ten columns")}, {10, QStringLiteral("next")}});
    const double lineHeight = report.textHeight();
    EXPECT_NEAR(report.currentY(), 2 * lineHeight, 1);
    for (int i = 0; i < 120; ++i) report.print(QStringLiteral("line %1").arg(i));
    EXPECT_GE(report.pageCount(), 2);
    report.endDoc();
    const QString text = PdfText(dir.file(QStringLiteral("cols.pdf")));
    EXPECT_TRUE(text.contains("line 119"));
    EXPECT_EQ(PdfPageCount(dir.file(QStringLiteral("cols.pdf"))), report.pageCount());
}

// Items that would run past the right edge stay on the page: condensed from their column when a little
// too wide, moved left when that would squeeze them too much, condensed to the line when wider than it.
TEST(PrinterReport, ColumnsStayWithinThePage)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("edge.pdf"));
    QPdfWriter pdf(path);
    PrinterReport report(&pdf);
    report.setFontName(QStringLiteral("Arial"));
    report.setFontSize(10);
    const int across = report.columnsAcross();
    ASSERT_GT(across, 40);
    // A rule a fifth wider than the room from column 10 to the edge.
    const double room = report.scaleWidth() * (1.0 - 9.0 / across);
    const int rule = int(std::ceil(1.2 * room / report.textWidth(QStringLiteral("="))));
    report.printAtColumns({{10, QString(rule, u'=')}});                                   // a little too wide
    report.printAtColumns({{across - 3, QStringLiteral("Page 1 of 1")}});                // moved left
    report.printAtColumns({{1, QString(3 * across, u'-')}});                              // wider than the line
    report.printAtColumns({{1, QStringLiteral("Short")}, {20, QStringLiteral("text")}});  // as it is
    report.endDoc();
    QString error;
    const QList<PdfWord> words = PdfWords(path, &error);
    QStringList texts;
    for (const PdfWord& w : words) {
        texts << w.text.left(3);
        EXPECT_GE(w.xMin, 0.0) << w.text.toStdString();
        EXPECT_LE(w.xMax, w.pageWidth) << w.text.toStdString();
    }
    ASSERT_EQ(texts, (QStringList{"===", "Pag", "1", "of", "1", "---", "Sho", "tex"})) << error.toStdString();
    // The rule still starts at its column (right of the short text's), and is condensed to the same edge
    // as the page number.
    EXPECT_GT(words[0].xMin, words[6].xMin + 1);
    EXPECT_NEAR(words[0].xMax, words[4].xMax, 1.0);
}

TEST(PrinterReport, GraphPrintsAsVectorPicture)
{
    TempDir dir;
    QPdfWriter pdf(dir.file(QStringLiteral("graph.pdf")));
    Graph g;
    g.setSubsets(1);
    g.setPoints(100);
    g.setTitle(QStringLiteral("Scope capture"));
    g.setSubsetColor(0, QColor(255, 0, 0));
    for (int p = 0; p < 100; ++p) g.setValue(0, p, p % 20);
    g.redraw();
    PrinterReport report(&pdf);
    report.print(QStringLiteral("WAVEFORM CAPTURE - LAST UNBALANCE EVENT:"));
    report.setScaleMode(PrinterReport::Pixels);
    const double w = report.scaleWidth(), h = report.scaleHeight();
    report.paintWith(w * 0.1, h * 0.2, w / 1.3, h / 2, [&](QPainter& p, const QRectF& target) {
        g.renderTo(p, target, QSize(800, 500));
    });
    report.endDoc();
    const QString text = PdfText(dir.file(QStringLiteral("graph.pdf")));
    EXPECT_TRUE(text.contains("WAVEFORM CAPTURE"));
    EXPECT_TRUE(text.contains("Scope capture")); // the graph's texts stay text
}

TEST(PrinterReport, CancelledDialogIsTheCancelError)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    SetPrintDialogResponder([](QPrinter&, bool setupOnly) { return !setupOnly; });
    PrinterReport report(QStringLiteral("job"));
    try {
        report.showPrintDialog(true);
        FAIL() << "no cancel";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), kCancelError);
    }
    SetPrintDialogResponder({});
    SetPrintToPdfFolder(QString());
}

// A report of several parts (text pages and a grid print) is one job: one PDF, its pages in order, the
// grid's margins as in a job of its own.
TEST(PrintDocument, PartsOfAReportAreOneJob)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    Grid grid;
    grid.setMaxRows(3);
    grid.setMaxCols(2);
    grid.setText(0, 1, QStringLiteral("Harmonic"));
    grid.setText(0, 2, QStringLiteral("Level"));
    for (int r = 1; r <= 3; ++r) {
        grid.setText(r, 1, QString::number(r + 1));
        grid.setText(r, 2, QStringLiteral("%1.25").arg(r));
    }
    {
        PrintDocument document(QStringLiteral("Harmonics Test Report"));
        {
            PrinterReport summary(QStringLiteral("Harmonics Test Report"));
            summary.print(QStringLiteral("Summary page"));
            summary.endDoc();
        }
        GridPrintOptions o;
        o.jobName = QStringLiteral("Harmonics Test Report");
        o.header = QStringLiteral("Distortion page");
        grid.print(o);
        PrinterReport levels(QStringLiteral("Harmonics Test Report"));
        levels.print(QStringLiteral("Levels page"));
        levels.newPage();
        levels.print(QStringLiteral("Levels page, continued"));
        levels.endDoc();
        EXPECT_EQ(document.pages(), 4);
        document.end();
    }
    const QStringList files = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(PdfPageCount(files[0]), 4);
    const QStringList pages = PdfText(files[0]).split(QLatin1Char('\f'));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Summary page")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Distortion page")));
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("3\\s+2\\.25"))));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Levels page")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("Levels page, continued")));
    // Outside a document every job is its own again.
    PrinterReport alone(QStringLiteral("Alone"));
    SetPrintToPdfFolder(dir.path());
    alone.print(QStringLiteral("x"));
    alone.endDoc();
    EXPECT_EQ(PrintedPdfFiles().size(), 1);
    SetPrintToPdfFolder(QString());
}

// Without a printer, a report is one PDF named once, in a save dialog that opens at the report folder and
// offers a name not yet taken there; Cancel prints nothing.
TEST(PrintDocument, WithoutAPrinterTheReportIsOnePdfNamedOnce)
{
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed";
    TempDir reports;
    ASSERT_TRUE(WriteText(reports.file(QStringLiteral("EN_61000-4-13_Test_Report.pdf")), QStringLiteral("an earlier report")));
    QList<FileDialogRequest> asked;
    SetFileDialogResponder([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked << r;
        return r.defaultName;   // the operator accepts the offer
    });
    {
        PrintDocument document(QStringLiteral("EN 61000-4-13 Test Report"), reports.path());
        for (int page = 1; page <= 3; ++page) {
            PrinterReport part(QStringLiteral("EN 61000-4-13 Test Report"));
            part.print(QStringLiteral("Page %1").arg(page));
            part.endDoc();
        }
        document.end();
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].initialDir, reports.path());
    EXPECT_EQ(asked[0].defaultName, QStringLiteral("EN_61000-4-13_Test_Report-2.pdf"));
    const QString written = reports.file(QStringLiteral("EN_61000-4-13_Test_Report-2.pdf"));
    EXPECT_EQ(LastPrintJobFile(), written);
    EXPECT_EQ(PdfPageCount(written), 3);
    EXPECT_EQ(ReadText(reports.file(QStringLiteral("EN_61000-4-13_Test_Report.pdf"))), QStringLiteral("an earlier report"));

    // Cancel: nothing is printed and the first part says so.
    asked.clear();
    SetFileDialogResponder([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked << r;
        return std::nullopt;
    });
    {
        PrintDocument document(QStringLiteral("Cancelled"), reports.path());
        PrinterReport part(QStringLiteral("Cancelled"));
        try {
            part.print(QStringLiteral("never"));
            FAIL() << "no cancel";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), kCancelError);
        }
    }
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(reports.file(QStringLiteral("Cancelled.pdf"))));
    SetFileDialogResponder(nullptr);
}

// A report whose second part fails is abandoned: no PDF under the report's name (nor a half-written
// temporary), and a report the operator chose to replace keeps what it held. A job of its own never
// ended is abandoned the same way; an ended one leaves exactly its file.
TEST(PrintDocument, AReportWhosePartFailsLeavesNoPdf)
{
    const auto failingReport = [](const QString& folder) {
        try {
            PrintDocument document(QStringLiteral("Harmonics Test Report"), folder);
            {
                PrinterReport summary(QStringLiteral("Harmonics Test Report"));
                summary.print(QStringLiteral("Summary page"));
                summary.endDoc();
            }
            PrinterReport levels(QStringLiteral("Harmonics Test Report"));
            levels.print(QStringLiteral("Levels page"));
            throw std::runtime_error("the levels could not be read");
        } catch (const std::runtime_error&) {
        }
    };
    const auto filesIn = [](const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(',')).toStdString();
    };

    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    failingReport(QString());
    EXPECT_EQ(filesIn(dir.path()), "");
    {
        PrinterReport alone(QStringLiteral("Alone"));
        alone.print(QStringLiteral("never ended"));
    }
    EXPECT_EQ(filesIn(dir.path()), "");
    QString documentFile;
    {
        PrintDocument document(QStringLiteral("Ended"));
        PrinterReport ended(QStringLiteral("Ended"));
        ended.print(QStringLiteral("ended"));
        ended.endDoc();
        document.end();
        documentFile = document.file();
    }
    const QStringList printed = PrintedPdfFiles();
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(documentFile.toStdString(), printed.last().toStdString());
    EXPECT_EQ(filesIn(dir.path()), QFileInfo(printed.last()).fileName().toStdString());
    EXPECT_EQ(PdfPageCount(printed.last()), 1);
    SetPrintToPdfFolder(QString());

    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed";
    TempDir reports;
    const QString chosen = reports.file(QStringLiteral("Harmonics.pdf"));
    ASSERT_TRUE(WriteText(chosen, QStringLiteral("an earlier report")));
    SetFileDialogResponder([&](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
    failingReport(reports.path());
    SetFileDialogResponder(nullptr);
    EXPECT_EQ(filesIn(reports.path()), "Harmonics.pdf");
    EXPECT_EQ(ReadText(chosen).toStdString(), "an earlier report");
}
