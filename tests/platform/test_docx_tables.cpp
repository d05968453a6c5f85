// Report tables: the template description's numbered and per-column tables, and the rows a report
// leaves unfilled taken out of the document.
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
int Count(const QByteArray& xml, const char* tag) { return int(xml.count(tag)); }
} // namespace

TEST(DocxTables, NumberedTableWithAPatternPerColumn)
{
    DocxDocument doc;
    BuildDocxTemplate(QStringLiteral("heading Normal state\n"
                                     "table 2 4 titles=Test|Selection cell=Bk1{r+14}|Bk1{r+24} numbered=No.\n"),
                      doc);
    EXPECT_EQ(doc.bookmarkNames(), (QStringList{"Bk115", "Bk125", "Bk116", "Bk126", "Bk117", "Bk127"}));
    const QString text = PartText(doc.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(text.contains(QStringLiteral("No.\nTest\nSelection\n1\n\n\n2\n\n\n3\n"))) << text.toStdString();
    EXPECT_EQ(Count(doc.partData(QStringLiteral("word/document.xml")), "<w:tr>"), 4);
}

// Rows whose bookmarks a report left empty go; rows with a filled bookmark or without bookmarks stay;
// a table left without rows goes whole.
TEST(DocxTables, UnfilledRowsAndTablesAreTakenOut)
{
    TempDir dir;
    DocxDocument doc;
    BuildDocxTemplate(QStringLiteral("heading Dips\n"
                                     "table 2 4 header=H{c} cell=D{r}{c} numbered=Step\n"
                                     "heading Variations\n"
                                     "table 2 3 header=V{c} cell=W{r}{c}\n"
                                     "heading Titled\n"
                                     "table 1 3 titles=Graph cell=G{r}\n"
                                     "line {End}\n"),
                      doc);
    for (const char* name : {"H1", "H2", "D11", "D22"}) {
        ASSERT_TRUE(doc.goToBookmark(QLatin1String(name)));
        doc.typeText(QLatin1String(name));
    }
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("D21")));
    doc.typeText(QStringLiteral(" "));   // a blank alone leaves its row unfilled, with D22 beside it it stays
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("D31")));
    doc.typeText(QStringLiteral(" "));
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("G1")));
    doc.insertPicture(QImage(20, 10, QImage::Format_RGB32));
    EXPECT_EQ(doc.removeUnfilledTableRows(), 1 + 3 + 1);   // D3x; the variations table whole; G2
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("End")));
    doc.typeText(QStringLiteral("the end"));
    doc.saveAs(dir.file(QStringLiteral("out.docx")));
    ExpectValidPackage(doc);
    const QByteArray body = doc.partData(QStringLiteral("word/document.xml"));
    EXPECT_EQ(Count(body, "<w:tbl>"), 2);
    EXPECT_EQ(Count(body, "<w:tr>"), 3 + 2);
    const QStringList names = doc.bookmarkNames();
    EXPECT_TRUE(names.contains(QStringLiteral("D22")));
    EXPECT_FALSE(names.contains(QStringLiteral("D31")));
    EXPECT_FALSE(names.contains(QStringLiteral("V1")));
    EXPECT_FALSE(names.contains(QStringLiteral("G2")));
    EXPECT_TRUE(PartText(body).contains(QStringLiteral("Variations")));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("End")), QStringLiteral("the end"));
}

// Parts of the body a report leaves empty: removed with their captions and empty paragraphs, and with
// their heading once nothing else stands under it; or replaced by a line under the heading, which may
// get a new text. A paragraph that holds other bookmarks, or a section break, is no part of its own.
TEST(DocxTables, PartsOfTheBodyGoWithTheirCaptionsAndEmptiedHeadings)
{
    DocxDocument doc;
    BuildDocxTemplate(QStringLiteral("heading Sections at 400 Hz\n"
                                     "table 2 2 header=S{c} cell=T{r}{c}\n"
                                     "heading Graphs\n"
                                     "caption Phase A:\n"
                                     "line {Ga}\n"
                                     "caption Phase B:\n"
                                     "line {Gb}\n"
                                     "heading Tables\n"
                                     "table 2 2 header=H{c} cell=U{r}{c}\n"
                                     "section landscape\n"
                                     "heading End\n"
                                     "line {Two} {Marks}\n"
                                     "line {End}\n"),
                      doc);
    auto text = [&] { return PartText(doc.partData(QStringLiteral("word/document.xml"))); };
    EXPECT_FALSE(doc.removeBodyPartOf(QStringLiteral("Two")));   // it holds another bookmark
    EXPECT_FALSE(doc.removeBodyPartOf(QStringLiteral("Missing")));
    // Phase B's graph goes with its caption; the heading keeps phase A.
    ASSERT_TRUE(doc.removeBodyPartOf(QStringLiteral("Gb")));
    EXPECT_TRUE(text().contains(QStringLiteral("Graphs\nPhase A:\n\nTables\n"))) << text().toStdString();
    // Phase A's graph gives way to a line under the heading.
    ASSERT_TRUE(doc.replaceBodyPartOf(QStringLiteral("Ga"), QStringLiteral("Not measured.")));
    EXPECT_TRUE(text().contains(QStringLiteral("Graphs\nNot measured.\nTables\n"))) << text().toStdString();
    // The last table under "Tables", before the section's end, goes with the heading; the first table's
    // line gets a new heading.
    ASSERT_TRUE(doc.removeBodyPartOf(QStringLiteral("U11")));
    EXPECT_FALSE(text().contains(QStringLiteral("Tables"))) << text().toStdString();
    ASSERT_TRUE(doc.replaceBodyPartOf(QStringLiteral("T11"), QStringLiteral("None at 400 Hz."), QStringLiteral("Sections")));
    EXPECT_TRUE(text().startsWith(QStringLiteral("Sections\nNone at 400 Hz.\nGraphs\n"))) << text().toStdString();
    EXPECT_EQ(doc.bookmarkNames(), (QStringList{"Two", "Marks", "End"}));
    // The section break stays where it was: the document still has its landscape section.
    EXPECT_TRUE(doc.partData(QStringLiteral("word/document.xml")).contains("w:orient=\"landscape\""));
    // What was typed goes on after the parts are gone.
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("End")));
    doc.typeText(QStringLiteral("fine"));
    EXPECT_TRUE(text().contains(QStringLiteral("Not measured.\n\nEnd\n \nfine"))) << text().toStdString();
}

// A table marked "keep" stays on one page with its heading: the paragraph above it and every row but the
// last keep with what follows; other tables are left to break.
TEST(DocxTables, KeptTableHoldsTogetherWithItsHeading)
{
    DocxDocument doc;
    BuildDocxTemplate(QStringLiteral("heading Abnormal\n"
                                     "table 2 4 titles=Test|Selection cell=A{r}{c} keep\n"
                                     "heading Normal\n"
                                     "table 2 4 titles=Test|Selection cell=N{r}{c}\n"),
                      doc);
    const QString body = QString::fromUtf8(doc.partData(QStringLiteral("word/document.xml")));
    const qsizetype second = body.indexOf(QStringLiteral("Normal</w:t>"));
    ASSERT_GT(second, 0);
    const QString kept = body.left(second), loose = body.mid(second);
    // Three of the four rows (two cells each), and the paragraph above the table by its style.
    EXPECT_EQ(kept.count(QStringLiteral("<w:keepNext/>")), 3 * 2) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("<w:pStyle w:val=\"Caption\"/>")));
    EXPECT_EQ(loose.count(QStringLiteral("<w:keepNext/>")), 0);
    EXPECT_FALSE(loose.contains(QStringLiteral("Caption")));
}

// A paragraph gives way to another of its style with a text, or goes when the text is empty.
TEST(DocxTables, AParagraphGivesWayToATextOrGoes)
{
    DocxDocument doc;
    BuildDocxTemplate(QStringLiteral("heading Readings\n"
                                     "field Volt DC:\t{V} V\n"
                                     "field Current DC:\t{I} A\n"
                                     "line {End}\n"),
                      doc);
    ASSERT_TRUE(doc.replaceParagraphOf(QStringLiteral("V"), QStringLiteral("Not measured")));
    ASSERT_TRUE(doc.replaceParagraphOf(QStringLiteral("I"), QString()));
    EXPECT_FALSE(doc.replaceParagraphOf(QStringLiteral("Nowhere"), QStringLiteral("x")));
    ASSERT_TRUE(doc.goToBookmark(QStringLiteral("End")));
    doc.typeText(QStringLiteral("the end"));
    ExpectValidPackage(doc);
    const QByteArray xml = doc.partData(QStringLiteral("word/document.xml"));
    EXPECT_EQ(PartText(xml), QStringLiteral("Readings\nNot measured\nthe end\n"));
    EXPECT_TRUE(xml.contains("<w:pStyle w:val=\"Field\"/>"));
}
