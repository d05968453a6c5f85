// The IEC 61000-4-27 reports as a reader sees them: test 1 run on the fake source (LAN), its document
// converted by the office suite and its printed pages, each read back.
#include "common/readablereport.h"
#include "iec427rig.h"
#include "platform/printer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <array>

TEST_F(Iec427Rig, RenderedDocumentAndPrintedReportAsAReaderSeesThem)
{
    TempDir reports, pdfs;
    SetReportIdentityForTest(QStringLiteral("SN27003"), reports.path());
    UseSource();
    frmNewIEC427& w = Open();
    w.txtEUT->setText(QStringLiteral("Motor drive MD-400, three phase"));
    w.mnuRAll_Click();
    ASSERT_FALSE(w.Record.EndTime.isEmpty());
    w.txtObservation->setPlainText(QStringLiteral("No malfunction observed."));

    gReportFormat = ReportWord;
    w.cmdPrint->setEnabled(true);
    w.cmdPrint->click();
    EXPECT_TRUE(ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC427")).text().contains(QStringLiteral("SN27003")));

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    ExpectReadablePrintedReport(QStringLiteral("IEC427"));
    SetPrintToPdfFolder(QString());
}

// A run whose captures came without samples: the reports say "Not measured" in place of the capture's
// graph, and draw none.
TEST_F(Iec427Rig, NothingCapturedSaysSoAndDrawsNoGraph)
{
    TempDir reports, pdfs;
    SetReportIdentityForTest(QStringLiteral("SN27004"), reports.path());
    UseSource();
    link.Source().SetValue(QStringLiteral("fetchShort"), QStringLiteral("0"));
    frmNewIEC427& w = Open();
    w.mnuRAll_Click();
    ASSERT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_FALSE(w.ScopeCaptured);

    gReportFormat = ReportWord;
    w.cmdPrint->setEnabled(true);
    w.cmdPrint->click();
    QString docx;
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC427-nothing-measured"), &docx);
    ExpectNothingMeasuredSaidSo(document, {QStringLiteral("Time in msec.")}, QStringLiteral("IEC427"));
    EXPECT_EQ(DocumentPictureCount(docx), 0);

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC427-nothing-measured"));
    ExpectNothingMeasuredSaidSo(printed, {QStringLiteral("Time in msec."), QStringLiteral("Phase A")}, QStringLiteral("IEC427"));
    SetPrintToPdfFolder(QString());
}

// A run whose captures gave phases A and C but not B: the reports name phase B once as not measured and
// draw the other two (the graph keeps phase B's earlier samples on the window only).
TEST_F(Iec427Rig, PhaseNotCapturedIsNamedAndNotDrawn)
{
    TempDir reports, pdfs;
    SetReportIdentityForTest(QStringLiteral("SN27005"), reports.path());
    UseSource();
    link.Source().SetValue(QStringLiteral("fetchShort2"), QStringLiteral("0"));
    frmNewIEC427& w = Open();
    w.mnuRAll_Click();
    ASSERT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_TRUE(w.ScopeCaptured);
    EXPECT_EQ(w.PhaseCaptured, (std::array<bool, 3>{true, false, true}));

    gReportFormat = ReportWord;
    w.cmdPrint->setEnabled(true);
    w.cmdPrint->click();
    QString docx;
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC427-measured-in-part"), &docx);
    EXPECT_EQ(DocumentPictureCount(docx), 1);
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC427-measured-in-part"));
    for (const RenderedDocument* r : {&document, &printed}) {
        ExpectPartlyMeasuredSaidSo(*r, {}, {QStringLiteral("Not measured: phase B")}, QStringLiteral("IEC427"));
        EXPECT_EQ(r->text().count(QStringLiteral("Not measured")), 1);
    }
    ExpectLinesWithinMargins(PrintedPdfFiles().value(0), QStringLiteral("IEC427"));
    SetPrintToPdfFolder(QString());
}
