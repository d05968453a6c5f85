// Report tables: the template description's numbered and per-column tables, and the rows a report
// leaves unfilled taken out of the document.
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "platform/docx.h"
#include "platform/docxtemplate.h"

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
