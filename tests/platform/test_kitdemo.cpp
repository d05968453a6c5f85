#include "kitdemo.h"

#include "platform/documents/docx.h"
#include "platform/widgets/graph.h"
#include "platform/widgets/grid.h"
#include "platform/documents/printer.h"
#include "common/testutil.h"
#include "platform_testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

// Set KQZT_KEEP_PICTURES to a folder to keep the window's picture (for a look under Xvfb).
TEST(KitDemo, AllFourControlsWorkTogether)
{
    TempDir dir;
    KitDemo demo;
    demo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&demo));
    const QImage shot = demo.grab().toImage();
    EXPECT_GE(shot.width(), 800);
    const QString keep = qEnvironmentVariable("KQZT_KEEP_PICTURES");
    EXPECT_TRUE(shot.save(keep.isEmpty() ? dir.file("demo.png") : QDir(keep).filePath("kitdemo.png")));

    // An edit in the grid redraws the graph.
    demo.grid()->commitEdit(2, 1, QStringLiteral("55"));
    EXPECT_DOUBLE_EQ(demo.graph()->value(0, 1), 55);

    SetPrintToPdfFolder(dir.path());
    demo.PrintReport();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1);
    if (!keep.isEmpty()) QFile::copy(printed[0], QDir(keep).filePath("kitdemo-report.pdf"));
    const QString text = PdfText(printed[0]);
    EXPECT_TRUE(text.contains("Platform kit demo report"));
    EXPECT_TRUE(text.contains("Interruption"));
    EXPECT_TRUE(text.contains("Test levels")); // the graph's title, printed as a picture with its texts

    const QString templ = QDir(QCoreApplication::applicationDirPath()).filePath("Reports/SampleTemplate.docx");
    demo.WriteDocument(templ, dir.file("demo.docx"));
    DocxDocument doc;
    doc.open(dir.file("demo.docx"));
    const QByteArray body = doc.partData("word/document.xml");
    EXPECT_TRUE(body.contains("Platform kit demo report"));
    EXPECT_TRUE(body.contains("Dip to % Unom"));
    EXPECT_TRUE(body.contains("<wp:inline"));
}
