// The IEC 61000-4-11, -4-14 and -4-28 reports as a reader sees them: a short run of each on the fake
// source, its document converted by the office suite and its printed report, each read back.
#include "common/readablereport.h"
#include "common/testutil.h"
#include "flucrig.h"
#include "platform/printer.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class GridReportRender : public FlucRig {
protected:
    void SetUp() override
    {
        FlucRig::SetUp();
        SetReportIdentityForTest(QStringLiteral("SN11006"), reports.path());
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        FlucRig::TearDown();
    }
    // Runs the window (its grid already filled), then renders its document and its printed report.
    void RunAndRender(TestWindowFrame& w, const QString& family)
    {
        w.txtEUT->setText(QStringLiteral("Washing machine WM-8, 230 V 50 Hz"));
        w.cmdStart->click();
        ASSERT_TRUE(w.cmdPrint->isEnabled());
        w.txtObservation->setPlainText(QStringLiteral("No malfunction observed."));

        gReportFormat = ReportWord;
        w.cmdPrint->click();
        QString docx;
        ExpectReadableDocumentIn(reports.path(), family, &docx);
        EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + docx);

        gReportFormat = ReportPrinter;
        SetPrintToPdfFolder(pdfs.path());
        w.cmdPrint->click();
        ExpectReadablePrintedReport(family);
        EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + PrintedPdfFiles().value(0));
    }

    TempDir reports, pdfs;
};

} // namespace

TEST_F(GridReportRender, Iec411AsAReaderSeesIt)
{
    frmIEC11 w;
    Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
    Iec11Rig::Row(w, 2, {"70", "25", "", "1", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    RunAndRender(w, QStringLiteral("IEC411"));
}

TEST_F(GridReportRender, Iec414AsAReaderSeesIt)
{
    frmFlucTest w(FlucVoltage);
    FlucRig::Row(w, 1, {"100", "10", "1", "1", "1"});
    RunAndRender(w, QStringLiteral("IEC414"));
}

TEST_F(GridReportRender, Iec428AsAReaderSeesIt)
{
    frmFlucTest w(FlucFrequency);
    FlucRig::Row(w, 1, {"10", "2", "10", "1", "1", "1"});
    RunAndRender(w, QStringLiteral("IEC428"));
}
