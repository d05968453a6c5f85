// The IEC 61000-4-27 reports as a reader sees them: test 1 run on the fake source (LAN), its document
// converted by the office suite and its printed pages, each read back.
#include "common/readablereport.h"
#include "iec427rig.h"
#include "platform/printer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

TEST_F(Iec427Rig, RenderedDocumentAndPrintedReportAsAReaderSeesThem)
{
    TempDir reports, pdfs;
    gAppVersion = QStringLiteral("1.2.3");
    gManufacturer = QStringLiteral("Korvanth");
    gModelName = QStringLiteral("KQ45-3");
    gSerialNumber = QStringLiteral("SN27003");
    gReportHeader = {QStringLiteral("Lab A, EMC hall"), QStringLiteral("Bench 3")};
    gReportFolder = reports.path();
    gFileNamePrompt = NameAutomatic;
    UseSource();
    frmNewIEC427& w = Open();
    w.txtEUT->setText(QStringLiteral("Motor drive MD-400, three phase"));
    w.txtTestedBy->setText(QStringLiteral("J. Doe"));
    w.mnuRAll_Click();
    ASSERT_FALSE(w.Record.EndTime.isEmpty());
    w.txtObservation->setPlainText(QStringLiteral("No malfunction observed."));
    const QStringList furniture{gReportHeader[0], gReportHeader[1], QStringLiteral("Printed:")};

    gReportFormat = ReportWord;
    w.cmdPrint->setEnabled(true);
    w.cmdPrint->click();
    const QStringList written = QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QString docx = QDir(reports.path()).filePath(written[0]);
    ExpectReadablePages(RenderReportForTest(docx, QStringLiteral("IEC427-document")), FilledBookmarkTexts(docx), furniture);
    ExpectTablesHeadedAndFilled(docx);

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1);
    ExpectReadablePages(RenderReportForTest(printed[0], QStringLiteral("IEC427-printed")), {}, furniture);
}
