// The switching-transient document as a reader sees it: a run of the selected table on the fake source,
// its document converted by the office suite and read back page by page.
#include "avionics/switching/switchingrig.h"
#include "common/readablereport.h"
#include "common/testutil.h"
#include "platform/grid.h"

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
    w.grdSettings->setMaxRows(2);
    for (int r = 1; r <= 2; ++r) {
        w.grdSettings->setValue(r, 1, 10 * r);
        w.grdSettings->setValue(r, 2, 5);
        w.grdSettings->setValue(r, 3, 5);
    }
    w.txtUserDelay->setText(QStringLiteral("0.100"));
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
