#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/system/platformerror.h"
#include "common/testutil.h"
#include "common/reportcheck.h"
#include "common/docrender.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <algorithm>

namespace {
const char* kReportDescription = R"(# a report template
file IEC411Template.docx
title EN/IEC 61000-4-11 Test Report
line {Bk102}
heading Test information
line Selected test file:	{Bk103}
line Test result:	{BK107}
line Not in every report:	{Bk118}
table 3 4 header=Bkh{c} cell=bkc{r}{c}
line {BkGraph}
)";

} // namespace

TEST(Docx, TemplateDescriptionBuildsBookmarksAndTable)
{
    DocxDocument doc;
    BuildDocxTemplate(QString::fromUtf8(kReportDescription), doc);
    const QStringList names = doc.bookmarkNames();
    for (const char* n : {"Bk102", "Bk103", "BK107", "Bk118", "Bkh1", "Bkh3", "bkc11", "bkc33", "BkGraph"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
    EXPECT_FALSE(names.contains("bkc41"));
    EXPECT_EQ(TemplateFileName(QString::fromUtf8(kReportDescription), "x.docx"), "IEC411Template.docx");
    EXPECT_EQ(TemplateFileName("title T", "x.docx"), "x.docx");
    try {
        BuildDocxTemplate("title T\nparagraph oops", doc);
        FAIL() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_TRUE(e.text().contains("Line 2"));
    }
    ExpectValidPackage(doc);
}

TEST(Docx, FilledTemplateHasTextsPictureHeaderAndFooter)
{
    TempDir dir;
    const QString templ = dir.file("IEC411Template.docx");
    {
        DocxDocument t;
        BuildDocxTemplate(QString::fromUtf8(kReportDescription), t);
        t.saveAs(templ);
    }
    const QByteArray templateBytes = FileBytes(templ);

    DocxDocument doc;
    doc.open(templ);
    doc.seekHeader();
    doc.typeText("ACME Power Test Lab");
    doc.typeText("\r\nLab 4, Bench 2");
    doc.seekFooter();
    doc.typeText("Printed:\t12-01-2026 10:11:12\t");
    doc.insertField(DocxDocument::Field::Page);
    doc.typeText(" of ");
    doc.insertField(DocxDocument::Field::NumPages);
    ASSERT_TRUE(doc.goToBookmark("bk102"));         // names compare without regard to case
    doc.typeText("EN/IEC 61000-4-11 Test Report");
    ASSERT_TRUE(doc.goToBookmark("Bk103"));
    doc.typeText("dips.411_Dips");
    ASSERT_TRUE(doc.goToBookmark("Bk107"));
    doc.typeText("PASS\r\nsecond line\twith tab");
    EXPECT_FALSE(doc.goToBookmark("Bk999"));        // reported, not fatal
    ASSERT_TRUE(doc.goToBookmark("Bk118"));
    doc.typeText(" ");                              // a single blank survives
    ASSERT_TRUE(doc.goToBookmark("Bkh2"));
    doc.typeText("Ts (Cycles)");
    ASSERT_TRUE(doc.goToBookmark("bkc32"));
    doc.typeText("12.5");
    ASSERT_TRUE(doc.goToBookmark("BkGraph"));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    doc.insertPicture(picture);
    const QString out = dir.file("IEC411-000007.docx");
    doc.saveAs(out);
    doc.close();

    EXPECT_EQ(FileBytes(templ), templateBytes);     // the template is never changed

    DocxDocument back;
    back.open(out);
    ExpectValidPackage(back);
    const QString body = PartText(back.partData("word/document.xml"));
    EXPECT_TRUE(body.contains("EN/IEC 61000-4-11 Test Report\n"));
    EXPECT_TRUE(body.contains("Selected test file:\tdips.411_Dips\n"));
    EXPECT_TRUE(body.contains("Test result:\tPASS\nsecond line\twith tab\n"));
    EXPECT_TRUE(body.contains("Ts (Cycles)"));
    EXPECT_TRUE(body.contains("12.5"));
    const QByteArray xml = back.partData("word/document.xml");
    // Blanks a text starts or ends with, or two side by side, are kept as typed; other texts need no mark.
    EXPECT_TRUE(xml.contains("<w:t xml:space=\"preserve\"> </w:t>"));
    // Typed text lies inside its bookmark.
    EXPECT_TRUE(QString::fromUtf8(xml).contains(QRegularExpression(
        "w:name=\"Bk103\"[^>]*/><w:r><w:t>dips.411_Dips</w:t></w:r><w:bookmarkEnd")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<wp:inline"));
    EXPECT_TRUE(xml.contains("r:embed="));
    bool media = false;
    for (auto it = back.parts().cbegin(); it != back.parts().cend(); ++it)
        if (it.key().startsWith("word/media/")) {
            media = true;
            EXPECT_EQ(QImage::fromData(it.value()).size(), QSize(320, 200));
        }
    EXPECT_TRUE(media);

    QString headerPart, footerPart;
    for (const QString& name : back.parts().keys()) {
        if (name.startsWith("word/header")) headerPart = name;
        if (name.startsWith("word/footer")) footerPart = name;
    }
    ASSERT_FALSE(headerPart.isEmpty());
    ASSERT_FALSE(footerPart.isEmpty());
    EXPECT_EQ(PartText(back.partData(headerPart)), "ACME Power Test Lab\nLab 4, Bench 2\n");
    const QByteArray footer = back.partData(footerPart);
    EXPECT_TRUE(PartText(footer).startsWith("Printed:\t12-01-2026 10:11:12\t"));
    EXPECT_TRUE(footer.contains("w:instr=\" PAGE \""));
    EXPECT_TRUE(footer.contains("w:instr=\" NUMPAGES \""));
    EXPECT_TRUE(PartText(footer).contains(" of "));
    EXPECT_TRUE(back.partData("word/document.xml").contains("w:headerReference"));
    EXPECT_TRUE(back.partData("word/document.xml").contains("w:footerReference"));
}

TEST(Docx, TypingIntoAFilledBookmarkReplacesItsText)
{
    DocxDocument doc;
    doc.createNew();
    doc.typeText("Result: ");
    doc.addBookmark("Result");
    ASSERT_TRUE(doc.goToBookmark("RESULT"));
    doc.typeText("FAIL");
    ASSERT_TRUE(doc.goToBookmark("result"));
    doc.typeText(QStringLiteral("PA\x01SS"));        // a control character is left out, the XML stays valid
    EXPECT_EQ(PartText(doc.partData("word/document.xml")), "Result: PASS\n");
}

TEST(Docx, UnreadableDocumentsAndFailedSavesAreErrors)
{
    TempDir dir;
    ASSERT_TRUE(WriteText(dir.file("notadoc.docx"), "plain text"));
    DocxDocument doc;
    for (const QString& path : {dir.file("notadoc.docx"), dir.file("missing.docx")}) {
        try {
            doc.open(path);
            FAIL() << path.toStdString();
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), kDocumentError);
        }
        EXPECT_FALSE(doc.isOpen());
    }
    doc.createNew();
    EXPECT_THROW(doc.saveAs(dir.file("no/folder/x.docx")), PlatformError);
}

TEST(Docx, BuildTimeSampleTemplateIsInReports)
{
    // The build writes the templates into the program folder's "Reports" (tests run there).
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("Reports/SampleTemplate.docx");
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    DocxDocument doc;
    doc.open(path);
    ExpectValidPackage(doc);
    EXPECT_TRUE(doc.bookmarkNames().contains("Bk102"));
    EXPECT_TRUE(doc.bookmarkNames().contains("bkc44"));
}

namespace {
const char* kLayoutDescription = R"(title T
heading Steps
table 4 3 from=0 header=S00{cc} titles=Step cell=S{rr}{cc} style=TableText headstyle=TableHead
heading Block
grid 4 style=TableText headstyle=TableHead
head |Phase A|Phase B|Phase C
cells Measured frequency (Hz)|{F}
cells RMS voltage (V)|{V0}|{V1}|{V2}
end
section landscape
heading Wide
table 3 2 cell=W{r}{c}
section portrait
line {End}
)";

QDomDocument MainPart(const DocxDocument& doc)
{
    QDomDocument dom;
    dom.setContent(doc.partData("word/document.xml"));
    return dom;
}

// The column widths of the n-th table of a document.
QList<int> GridWidths(const DocxDocument& doc, int table)
{
    QList<int> widths;
    const QDomElement tbl = MainPart(doc).elementsByTagName("w:tbl").at(table).toElement();
    for (QDomElement c = tbl.firstChildElement("w:tblGrid").firstChildElement("w:gridCol"); !c.isNull();
         c = c.nextSiblingElement("w:gridCol"))
        widths << c.attribute("w:w").toInt();
    return widths;
}
} // namespace

TEST(Docx, TemplateTablesGridsAndSections)
{
    DocxDocument doc;
    BuildDocxTemplate(QString::fromUtf8(kLayoutDescription), doc);
    const QStringList names = doc.bookmarkNames();
    for (const char* n : {"S0000", "S0003", "S0100", "S0203", "F", "V0", "V2", "W11", "W13", "End"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
    const QDomDocument dom = MainPart(doc);
    const QDomElement steps = dom.elementsByTagName("w:tbl").at(0).toElement();
    const QDomElement head = steps.firstChildElement("w:tr");
    EXPECT_FALSE(head.firstChildElement("w:trPr").firstChildElement("w:tblHeader").isNull());   // repeats on each page
    EXPECT_EQ(head.elementsByTagName("w:pStyle").at(0).toElement().attribute("w:val"), "TableHead");
    EXPECT_EQ(head.nextSiblingElement("w:tr").elementsByTagName("w:pStyle").at(0).toElement().attribute("w:val"), "TableText");
    EXPECT_TRUE(PartText(doc.partData("word/document.xml")).contains("\nStep\n"));
    // A grid row of two cells spans its second over the other three columns.
    const QDomElement block = dom.elementsByTagName("w:tbl").at(1).toElement();
    const QDomElement frequency = block.firstChildElement("w:tr").nextSiblingElement("w:tr");
    EXPECT_EQ(frequency.elementsByTagName("w:tc").size(), 2);
    EXPECT_EQ(frequency.elementsByTagName("w:gridSpan").at(0).toElement().attribute("w:val"), "3");
    // Three sections: portrait, landscape, portrait (the last one the body's own).
    const QDomNodeList sections = dom.elementsByTagName("w:sectPr");
    ASSERT_EQ(sections.size(), 3);
    const QDomElement wide = sections.at(1).toElement().firstChildElement("w:pgSz");
    EXPECT_EQ(wide.attribute("w:orient"), "landscape");
    EXPECT_EQ(wide.attribute("w:w"), "15840");
    EXPECT_EQ(sections.at(1).toElement().firstChildElement("w:pgMar").attribute("w:left"), "1080");
    EXPECT_EQ(sections.at(2).toElement().firstChildElement("w:pgSz").attribute("w:w"), "12240");
    ExpectValidPackage(doc);
    for (const char* bad : {"grid 2\ncells a|b\n", "grid 2\nrow a|b\nend\n", "section sideways\n", "table 2 2 from=2\n"})
        EXPECT_THROW(BuildDocxTemplate(QLatin1String(bad), doc), PlatformError) << bad;
}

TEST(Docx, ReportsGrowTrimNarrowAndReplaceTables)
{
    DocxDocument doc;
    BuildDocxTemplate(QString::fromUtf8(kLayoutDescription), doc);
    // A third step row copied from the second: empty cells, bookmarks renamed.
    ASSERT_TRUE(doc.goToBookmark("S0202"));
    doc.typeText("MAX");
    ASSERT_TRUE(doc.copyTableRow("S0202", [](const QString& n) { return "S03" + n.mid(3); }));
    for (const char* n : {"S0300", "S0303"}) EXPECT_TRUE(doc.bookmarkNames().contains(QLatin1String(n))) << n;
    EXPECT_EQ(BookmarkText(doc.partData("word/document.xml"), "S0302"), "");
    EXPECT_EQ(BookmarkText(doc.partData("word/document.xml"), "S0202"), "MAX");
    EXPECT_FALSE(doc.copyTableRow("End", [](const QString& n) { return n; }));   // in no table
    EXPECT_EQ(doc.tableBookmarks("S0101").size(), 16);
    EXPECT_TRUE(doc.tableBookmarks("End").isEmpty());
    // Phase B leaves the block: its head cell goes, the frequency's spanning cell narrows.
    ASSERT_TRUE(doc.removeTableColumnOf("V1"));
    EXPECT_FALSE(doc.bookmarkNames().contains("V1"));
    QDomElement block = MainPart(doc).elementsByTagName("w:tbl").at(1).toElement();
    EXPECT_EQ(block.firstChildElement("w:tblGrid").elementsByTagName("w:gridCol").size(), 3);
    EXPECT_EQ(block.elementsByTagName("w:gridSpan").at(0).toElement().attribute("w:val"), "2");
    EXPECT_EQ(PartText(doc.partData("word/document.xml")).count("Phase B"), 0);
    // The wide table gives way to a line of text.
    ASSERT_TRUE(doc.replaceTableOf("W11", "Nothing measured."));
    EXPECT_FALSE(doc.bookmarkNames().contains("W11"));
    EXPECT_TRUE(PartText(doc.partData("word/document.xml")).contains("Nothing measured.\n"));
    // Every section shows the page header.
    doc.seekHeader();
    doc.typeText("Lab");
    doc.seekFooter();
    doc.typeText("Printed");
    for (int s = 0; s < 3; ++s) {
        const QDomElement sect = MainPart(doc).elementsByTagName("w:sectPr").at(s).toElement();
        EXPECT_FALSE(sect.firstChildElement("w:headerReference").isNull()) << s;
        EXPECT_FALSE(sect.firstChildElement("w:footerReference").isNull()) << s;
        EXPECT_EQ(sect.firstChildElement().tagName(), "w:headerReference") << s;
    }
    ExpectValidPackage(doc);
}

TEST(Docx, FittedColumnsHoldTheirTextsAcrossThePage)
{
    DocxDocument doc;
    BuildDocxTemplate(QString::fromUtf8(kLayoutDescription), doc);
    const std::pair<const char*, const char*> texts[] = {
        {"S0001", "Volt_A"}, {"S0002", "VSlew_A"}, {"S0003", "Notes"},
        {"S0101", "-115.125"}, {"S0102", "MAX"}, {"S0103", "Normal steady state of the bus at nominal voltage"}};
    for (const auto& [b, t] : texts) {
        ASSERT_TRUE(doc.goToBookmark(QLatin1String(b)));
        doc.typeText(QLatin1String(t));
    }
    ASSERT_TRUE(doc.fitTableOf("S0101"));
    const QList<int> widths = GridWidths(doc, 0);
    ASSERT_EQ(widths.size(), 4);
    int total = 0;
    for (int w : widths) total += w;
    EXPECT_LE(total, 9360);   // the text width of a portrait Letter page
    EXPECT_GE(total, 9360 - 4);
    EXPECT_GT(widths[3], widths[1]);   // the long text gets the room
    EXPECT_GT(widths[1], widths[0]);
    const QDomElement tbl = MainPart(doc).elementsByTagName("w:tbl").at(0).toElement();
    EXPECT_EQ(tbl.firstChildElement("w:tblPr").firstChildElement("w:tblLayout").attribute("w:type"), "fixed");
    EXPECT_EQ(tbl.firstChildElement("w:tblPr").firstChildElement("w:tblW").attribute("w:type"), "dxa");
    // The wide table's page is landscape: it spreads over that width.
    ASSERT_TRUE(doc.goToBookmark("W11"));
    doc.typeText("1");
    ASSERT_TRUE(doc.fitTableOf("W11"));
    total = 0;
    for (int w : GridWidths(doc, 2)) total += w;
    EXPECT_GE(total, 13680 - 3);   // 11 inch less 0.75 inch either side
    ExpectValidPackage(doc);

    // Thirty columns of eight figures do not fit a portrait page at 8 pt: the table's text gets smaller, by
    // a style based on the cells' own that the table's paragraphs take. However long the table, that adds
    // a style to the document and nothing to each cell.
    DocxDocument wide;
    BuildDocxTemplate("table 30 101 cell=C{rr}{cc} style=TableText", wide);
    for (int r = 1; r <= 100; ++r)
        for (int c = 1; c <= 30; ++c) {
            ASSERT_TRUE(wide.goToBookmark(QStringLiteral("C%1%2").arg(r, 2, 10, QLatin1Char('0')).arg(c, 2, 10, QLatin1Char('0'))));
            wide.typeText("-115.125");
        }
    const qint64 before = wide.memoryUse();
    ASSERT_TRUE(wide.fitTableOf("C0101"));
    // The styles read and a style added: far less than a size of their own would take for 3,030 paragraphs
    // and runs (some 30 MB).
    EXPECT_LT(wide.memoryUse() - before, 1 << 20);
    const QString body = QString::fromUtf8(wide.partData("word/document.xml"));
    static const QRegularExpression styleOf(QStringLiteral("<w:pStyle w:val=\"([^\"]*)\"/>"));
    QMap<QString, int> paragraphStyles;
    for (auto it = styleOf.globalMatch(body); it.hasNext();) ++paragraphStyles[it.next().captured(1)];
    // Every cell's paragraph takes the style of the smaller text, none keeps the cells' own.
    EXPECT_FALSE(paragraphStyles.contains(QStringLiteral("TableText")));
    QString fitted;
    for (auto it = paragraphStyles.cbegin(); it != paragraphStyles.cend(); ++it)
        if (it.value() == 30 * 101) fitted = it.key();
    ASSERT_FALSE(fitted.isEmpty()) << qPrintable(QStringList(paragraphStyles.keys()).join(u' '));
    QDomDocument styles;
    ASSERT_TRUE(styles.setContent(wide.partData("word/styles.xml")));
    QDomElement style;
    for (QDomElement e = styles.documentElement().firstChildElement("w:style"); !e.isNull(); e = e.nextSiblingElement("w:style"))
        if (e.attribute("w:styleId") == fitted) style = e;
    ASSERT_FALSE(style.isNull()) << qPrintable(fitted);
    EXPECT_EQ(style.firstChildElement("w:basedOn").attribute("w:val"), "TableText");
    const int size = style.firstChildElement("w:rPr").firstChildElement("w:sz").attribute("w:val").toInt();
    EXPECT_LT(size, 16);
    EXPECT_GE(size, 12);   // 6 pt at the least
    EXPECT_EQ(style.firstChildElement("w:rPr").firstChildElement("w:szCs").attribute("w:val").toInt(), size);
    // No run or paragraph mark got a size of its own.
    EXPECT_FALSE(wide.partData("word/document.xml").contains("<w:sz "));
    EXPECT_FALSE(wide.fitTableOf("Nowhere"));
    ExpectValidPackage(wide);
}

TEST(Docx, BookmarkPatternsExpandAndReadBack)
{
    EXPECT_EQ(ExpandBookmarkPattern("Ts{rr}{cc}", 3, 12), "Ts0312");
    EXPECT_EQ(ExpandBookmarkPattern("Ts{rr}{cc}", 100, 1), "Ts10001");
    EXPECT_EQ(ExpandBookmarkPattern("Bk4h{r}{c}p0", 11, 1), "Bk4h111p0");
    EXPECT_EQ(ExpandBookmarkPattern("Bk1{r+14}", 2, 1), "Bk116");
    const struct {
        const char *pattern, *name;
        int row, col;   // -1: no match
    } cases[] = {{"Ts{rr}{cc}", "ts10001", 100, 1}, {"S{rr}{cc}", "S0000", 0, 0},  {"S{rr}{cc}", "S0101x", -1, -1},
                 {"Bk4h{r}{c}p0", "Bk4h111p0", 11, 1}, {"Bk4h{r}{c}p0", "Bk4h01p0", 0, 1}, {"Bk4h{r}{c}p0", "Bk4h11p1", -1, -1}};
    for (const auto& c : cases) {
        const auto m = BookmarkPatternExpression(QLatin1String(c.pattern)).match(QLatin1String(c.name));
        EXPECT_EQ(m.hasMatch(), c.row >= 0) << c.name;
        if (!m.hasMatch()) continue;
        EXPECT_EQ(m.captured("r").toInt(), c.row) << c.name;
        EXPECT_EQ(m.captured("c").toInt(), c.col) << c.name;
    }
}

// The test reports' templates as the office suite renders them, every bookmark filled: each label's value
// stands in the one column of its document, the result's line ("IEC test result:") too, apart from the
// label, however long the document's widest label is; a second value of a line in a second column.
TEST(Docx, TheTestTemplatesStandTheirValuesInOneColumn)
{
    TempDir dir;
    const QStringList names{"IEC411Template", "IEC413-1phase-Template", "IEC414Template", "IEC417Template", "IEC429Template"};
    QStringList filled;
    for (const QString& name : names) {
        DocxDocument doc;
        doc.open(QDir(QCoreApplication::applicationDirPath()).filePath("Reports/" + name + ".docx"));
        for (const QString& b : doc.bookmarkNames())
            if (doc.goToBookmark(b)) doc.typeText("VALUE");
        filled << dir.file(name + ".docx");
        doc.saveAs(filled.back());
    }
    const QList<RenderedDocument> rendered = RenderDocuments(filled, dir.path());
    ASSERT_EQ(rendered.size(), names.size());
    for (int k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k].toStdString());
        ASSERT_TRUE(rendered[k].ok()) << rendered[k].error.toStdString();
        QString error;
        const QList<PdfWord> words = PdfWords(rendered[k].pdf, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Each line of a label (its last word ending in ":") then a value: where the value starts.
        QMap<QPair<int, int>, QList<PdfWord>> lines;
        for (const PdfWord& w : words) lines[{w.page, qRound(w.yMin)}] << w;
        QList<double> starts, seconds;
        QStringList labels;
        bool result = false;
        for (QList<PdfWord>& line : lines) {
            std::sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
            for (int i = 1; i < line.size(); ++i) {
                if (line[i].text != QLatin1String("VALUE")) continue;
                if (!line[i - 1].text.endsWith(u':') || line[0].text == QLatin1String("VALUE")) break;
                // The closing sentences ("Report printed: ...", "Made with: ...") are no fields.
                if (line[0].text == QLatin1String("Report") || line[0].text == QLatin1String("Made")) break;
                EXPECT_GT(line[i].xMin - line[i - 1].xMax, 6) << "a value against its label: " << line[i - 1].text.toStdString();
                starts << line[i].xMin;
                labels << line[i - 1].text;
                // The second value of the lines that have one after a tab ("Nominal Vdc: 24.0 V Selected",
                // "Flat top curve: PASS Selected") in a second column.
                static const QStringList twoValues{"Vdc:", "range:", "curve:", "sweep:", "interharmonics:"};
                if (twoValues.contains(line[i - 1].text))
                    for (int j = i + 1; j < line.size(); ++j)
                        if (line[j].text == QLatin1String("VALUE")) {
                            seconds << line[j].xMin;
                            EXPECT_GT(line[j].xMin - line[j - 1].xMax, 6) << "a second value against the first: " << labels.back().toStdString();
                            break;
                        }
                result = result || (line[i - 1].text == QLatin1String("result:") && line[0].text == QLatin1String("IEC"));
                break;
            }
        }
        EXPECT_TRUE(result);
        ASSERT_GE(starts.size(), 6);
        for (int i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], starts[0], 1.0) << "the value after " << labels[i].toStdString();
        for (double x : seconds) EXPECT_NEAR(x, seconds[0], 1.0) << "a second value out of its column";
    }
}
