// The test utility that renders a report as a reader sees it: a document through the office suite, a
// PDF as it is, each read back page by page.
#include "common/docrender.h"
#include "common/testutil.h"
#include "platform/documents/docx.h"

#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

TEST(DocRender, ReadsAPdfPageByPage)
{
    TempDir dir;
    const QString pdf = dir.file(QStringLiteral("two pages.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Arial"), 12));
        painter.drawText(QPointF(500, 1000), QStringLiteral("First page 115.10"));
        writer.newPage();
        painter.drawText(QPointF(500, 1000), QStringLiteral("Second page"));
        painter.drawText(QPointF(500, 2000), QStringLiteral("SINE"));
    }
    const RenderedDocument r = RenderDocument(pdf);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.pages.size(), 2);
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("First page 115.10")));
    EXPECT_FALSE(r.pages[0].contains(QStringLiteral("Second")));
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("Second page")));
    EXPECT_TRUE(r.pages[1].contains(QStringLiteral("SINE")));
}

TEST(DocRender, AFileThatIsNotThereIsAnErrorNamingIt)
{
    const RenderedDocument r = RenderDocument(QStringLiteral("/nonexistent/report.docx"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QStringLiteral("/nonexistent/report.docx"))) << r.error.toStdString();
    EXPECT_TRUE(r.pages.isEmpty());
}

TEST(DocRender, ConvertsADocumentWithTheOfficeSuite)
{
    TempDir dir;
    const QString docx = dir.file(QStringLiteral("report.docx"));
    {
        DocxDocument doc;
        doc.createNew();
        doc.typeText(QStringLiteral("Peak inrush current (A):\t250.00\r\nNormal steady state"));
        doc.saveAs(docx);
    }
    const RenderedDocument r = RenderDocument(docx, dir.file(QStringLiteral("pdf")));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.pdf, dir.file(QStringLiteral("pdf/report.pdf")));
    ASSERT_EQ(r.pages.size(), 1);
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("250.00")));
    EXPECT_TRUE(r.pages[0].contains(QStringLiteral("Normal steady state")));
}
