// The switching-transient document as a reader sees it: a run of the selected table on the fake source,
// its document converted by the office suite and read back page by page.
#include "avionics/switching/switchingrig.h"
#include "common/readablereport.h"
#include "common/testutil.h"
#include "platform/widgets/grid.h"

#include <QDir>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST_F(SwitchingRig, RenderedDocumentAsAReaderSeesIt)
{
    TempDir reports;
    SetReportIdentityForTest(QStringLiteral("SN18005"), reports.path());
    UseSource();
    gOutputOn = 1;
    frmABD0100Dips w;
    // Two rows of the table, short enough for the test.
    ShortRows(w, 2);
    w.txtEUT->setText(QStringLiteral("Galley oven GO-3, 115 V 400 Hz"));
    w.cmdStart->click();
    ASSERT_TRUE(w.cmdPrint->isEnabled());

    gReportFormat = ReportWord;
    w.cmdPrint->click();
    QString docx;
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("ABD0100-switching"), &docx);
    EXPECT_TRUE(document.text().contains(QStringLiteral("SN18005")));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + docx);
    // The phases that ran are named; the graphs' table stands with its heading and its first row.
    EXPECT_TRUE(document.text().contains(QRegularExpression(QStringLiteral("Phase\\(s\\):\\s+ABC"))));
    for (const QString& page : document.pages) {
        if (!page.contains(QStringLiteral("Transient of each row"))) continue;
        EXPECT_TRUE(page.contains(QStringLiteral("Row 1"))) << "the graphs' table heads a page of its own";
    }
}

// Runs stopped part-way, as a lab reads their documents: Abort in row 2 of 3 and Abort in row 1. The result
// names the rows not completed once; only the rows completed have their graph, and a run of none has no
// graphs' table. Both documents are converted in one run of the office suite.
TEST_F(SwitchingRig, RenderedDocumentsOfRunsStoppedPartWay)
{
    TempDir reports;
    SetReportIdentityForTest(QStringLiteral("SN18005"), reports.path());
    UseSource();
    gOutputOn = 1;
    gReportFormat = ReportWord;
    frmABD0100Dips w;
    Watch(w);
    ShortRows(w, 3);
    w.txtEUT->setText(QStringLiteral("Galley oven GO-3, 115 V 400 Hz"));
    struct Case {
        int abortInRow;
        const char* notCompleted;
        int pictures;
    } cases[] = {{2, "Not completed: rows 2 to 3.", 1}, {1, "Not completed: rows 1 to 3.", 0}};
    QStringList paths;
    for (const Case& c : cases) {
        int polls = 0;
        onStatus = [&](const QString& t) {
            if (t.startsWith(QLatin1String("Transient in progress")) && ++polls == c.abortInRow) w.cmdAbort->click();
        };
        w.cmdStart->click();
        EXPECT_EQ(SwitchingWindowState().record.TestResult, QStringLiteral("USER ABORT"));
        const QStringList before = QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
        w.cmdPrint->click();
        for (const QString& name : QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files))
            if (!before.contains(name)) paths << reports.file(name);
        ASSERT_EQ(paths.size(), int(&c - cases) + 1);
        EXPECT_EQ(DocumentPictureCount(paths.last()), c.pictures);
    }
    const QList<RenderedDocument> rendered =
        RenderReportsForTest(paths, {QStringLiteral("ABD0100-stopped-in-row-2"), QStringLiteral("ABD0100-stopped-in-row-1")});
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].notCompleted);
        const RenderedDocument& document = rendered[k];
        ASSERT_TRUE(document.ok()) << document.error.toStdString();
        ExpectReadablePages(document, FilledBookmarkTexts(paths[k]), ReportFurnitureForTest());
        ExpectTablesHeadedAndFilled(paths[k]);
        const QString text = document.text();
        EXPECT_TRUE(text.contains(QStringLiteral("USER ABORT")));
        EXPECT_EQ(text.count(QStringLiteral("Not completed")), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(cases[k].notCompleted))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Test completed:")));
        // The transient table keeps every row the window shows; a graph only for a row completed.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b3\\s+30\\s+5\\s+5\\b")))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Row 1")), cases[k].pictures > 0);
        EXPECT_FALSE(text.contains(QStringLiteral("Row 2")));
        EXPECT_EQ(text.contains(QStringLiteral("Transient of each row")), cases[k].pictures > 0);
        // No heading of nothing: the graphs' heading goes with their table.
        EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("(?m)^\\s*Transients\\s*$"))), cases[k].pictures > 0);
    }
}
