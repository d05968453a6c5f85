#include "platform/docx.h"
#include "platform/docxtemplate.h"
#include "platform/platformerror.h"
#include "common/testutil.h"
#include "common/reportcheck.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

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
    EXPECT_TRUE(xml.contains("<w:t xml:space=\"preserve\"> </w:t>"));
    // Typed text lies inside its bookmark.
    EXPECT_TRUE(QString::fromUtf8(xml).contains(QRegularExpression(
        "w:name=\"Bk103\"[^>]*/><w:r><w:t xml:space=\"preserve\">dips.411_Dips</w:t></w:r><w:bookmarkEnd")))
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
