// The IEC 61000-4-17 reports as a reader sees them: a short ripple run on the fake source, its document
// converted by the office suite and its printed page, each read back.
#include "common/readablereport.h"
#include "common/testutil.h"
#include "iec417rig.h"
#include "platform/printer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <memory>

TEST_F(Iec417Rig, RenderedDocumentAndPrintedReportAsAReaderSeesThem)
{
    TempDir reports, pdfs;
    SetReportIdentityForTest(QStringLiteral("SN17002"), reports.path());
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    auto w = std::make_unique<frmNewIEC417>();
    w->txtTestTime->setText(QStringLiteral("0.1"));
    w->txtLineFreq->setText(QStringLiteral("50"));
    w->optFreq[1]->setChecked(true);
    w->txtEUT->setText(QStringLiteral("DC/DC converter DCC-28, 28 Vdc input"));
    w->cmdStart->click();
    ASSERT_EQ(w->ReportData.TestResult, QStringLiteral("PASS"));
    w->txtObservation->setPlainText(QStringLiteral("No malfunction observed."));

    gReportFormat = ReportWord;
    w->cmdPrint->click();
    EXPECT_TRUE(ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC417")).text().contains(QStringLiteral("SN17002")));

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w->cmdPrint->click();
    ExpectReadablePrintedReport(QStringLiteral("IEC417"));
    SetPrintToPdfFolder(QString());
    w->SettingsChanged = false;
}
