// The IEC 61000-4-17 reports as a reader sees them: a short ripple run on the fake source, its document
// converted by the office suite and its printed page, each read back.
#include "common/readablereport.h"
#include "common/testutil.h"
#include "iec417rig.h"
#include "platform/printer.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <memory>

TEST_F(Iec417Rig, RenderedDocumentAndPrintedReportAsAReaderSeesThem)
{
    TempDir reports, pdfs;
    gAppVersion = QStringLiteral("1.2.3");
    gManufacturer = QStringLiteral("Korvanth");
    gModelName = QStringLiteral("KQ45-1");
    gSerialNumber = QStringLiteral("SN17002");
    gReportHeader = {QStringLiteral("Lab A, EMC hall"), QStringLiteral("Bench 3")};
    gReportFolder = reports.path();
    gFileNamePrompt = NameAutomatic;
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    auto w = std::make_unique<frmNewIEC417>();
    w->txtTestTime->setText(QStringLiteral("0.1"));
    w->txtLineFreq->setText(QStringLiteral("50"));
    w->optFreq[1]->setChecked(true);
    w->txtEUT->setText(QStringLiteral("DC/DC converter DCC-28, 28 Vdc input"));
    w->txtTestedBy->setText(QStringLiteral("J. Doe"));
    w->cmdStart->click();
    ASSERT_EQ(w->ReportData.TestResult, QStringLiteral("PASS"));
    w->txtObservation->setPlainText(QStringLiteral("No malfunction observed."));
    const QStringList furniture{gReportHeader[0], gReportHeader[1], QStringLiteral("Printed:")};

    gReportFormat = ReportWord;
    w->cmdPrint->click();
    const QStringList written = QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QString docx = QDir(reports.path()).filePath(written[0]);
    ExpectReadablePages(RenderReportForTest(docx, QStringLiteral("IEC417-document")), FilledBookmarkTexts(docx), furniture);
    ExpectTablesHeadedAndFilled(docx);

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w->cmdPrint->click();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1);
    ExpectReadablePages(RenderReportForTest(printed[0], QStringLiteral("IEC417-printed")), {}, furniture);
    w->SettingsChanged = false;
}
