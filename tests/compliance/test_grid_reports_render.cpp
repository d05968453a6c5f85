// The IEC 61000-4-11, -4-14 and -4-28 reports as a reader sees them: a short run of each on the fake
// source, its document converted by the office suite and its printed report, each read back.
#include "common/readablereport.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "flucrig.h"
#include "platform/clock.h"
#include "platform/printer.h"

#include <QDir>
#include <QLabel>
#include <QCheckBox>
#include <QRegularExpression>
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
    struct Rendered {
        RenderedDocument document, printed;
    };
    Rendered RunAndRender(TestWindowFrame& w, const QString& family)
    {
        Rendered out;
        w.txtEUT->setText(QStringLiteral("Washing machine WM-8, 230 V 50 Hz"));
        w.cmdStart->click();
        EXPECT_TRUE(w.cmdPrint->isEnabled());
        w.txtObservation->setPlainText(QStringLiteral("No malfunction observed."));

        gReportFormat = ReportWord;
        w.cmdPrint->click();
        QString docx;
        out.document = ExpectReadableDocumentIn(reports.path(), family, &docx);
        EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + docx);

        gReportFormat = ReportPrinter;
        SetPrintToPdfFolder(pdfs.path());
        w.cmdPrint->click();
        out.printed = ExpectReadablePrintedReport(family);
        EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + PrintedPdfFiles().value(0));
        return out;
    }
    // The source answers the reading without a number.
    void ReadingWithoutNumber(const QString& header)
    {
        Unit(0).Register(header, [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("N/A")); });
    }
    // The voltage readings of the nominal check (a phase each) come, those of the regulation check that
    // follows it come without a number; later readings as the source measures.
    void RegulationReadingsWithoutNumber()
    {
        Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("230.00,230.00,230.00,N/A,N/A,N/A"));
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

// Runs with nothing measured: the source answers the checks' readings without a number. The reports say
// "Not measured" where the verdict of the reading stood, and leave out the line of a check not made.
TEST_F(GridReportRender, Iec411InrushNotMeasured)
{
    Clock::SetSpeed(400);   // the inrush trials' rests
    Unit(0).SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("IDLE"));
    ReadingWithoutNumber(QStringLiteral("FETCh:CURRent:AMPLitude:MAXimum?"));
    frmIEC11 w;
    Iec11Rig::Row(w, 1, {"40", "1", "", "1", "3", "0"});
    w.txtFnom->setText(QStringLiteral("50.00"));
    w.txtParm->setText(QStringLiteral("230"));
    w.chkPeakCurrent->setChecked(true);
    const Rendered r = RunAndRender(w, QStringLiteral("IEC411-nothing-measured"));
    EXPECT_EQ(w.Record.PeakInrush, QStringLiteral("Not measured"));
    EXPECT_TRUE(w.lblPeakCurrent->text().isEmpty());
    EXPECT_TRUE(r.document.text().contains(QRegularExpression(QStringLiteral("Peak inrush current:\\s+Not measured"))));
    EXPECT_FALSE(r.document.text().contains(QStringLiteral("Source regulation check")));   // no such check in this test
    EXPECT_TRUE(r.printed.text().contains(QRegularExpression(QStringLiteral("Peak inrush current test:\\s*\\n\\s*Not measured"))));
    ExpectNothingMeasuredSaidSo(r.document, {}, QStringLiteral("IEC411"));
    ExpectNothingMeasuredSaidSo(r.printed, {}, QStringLiteral("IEC411"));
}

TEST_F(GridReportRender, Iec414RegulationNotMeasured)
{
    RegulationReadingsWithoutNumber();
    frmFlucTest w(FlucVoltage);
    FlucRig::Row(w, 1, {"100", "10", "1", "1", "1"});
    w.chkSourceQualification->setChecked(true);
    const Rendered r = RunAndRender(w, QStringLiteral("IEC414-nothing-measured"));
    EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("Not measured"));
    EXPECT_WINDOW_OK(&w);   // the label shows it whole
    EXPECT_TRUE(r.document.text().contains(QRegularExpression(QStringLiteral("Source regulation check:\\s+Source voltage regulation check Not measured"))));
    EXPECT_FALSE(r.document.text().contains(QStringLiteral("Peak inrush current")));   // no such check in this test
    ExpectNothingMeasuredSaidSo(r.document, {}, QStringLiteral("IEC414"));
}

TEST_F(GridReportRender, Iec428RegulationNotMeasured)
{
    RegulationReadingsWithoutNumber();
    frmFlucTest w(FlucFrequency);
    FlucRig::Row(w, 1, {"10", "2", "10", "1", "1", "1"});
    w.chkSourceQualification->setChecked(true);
    const Rendered r = RunAndRender(w, QStringLiteral("IEC428-nothing-measured"));
    EXPECT_TRUE(r.document.text().contains(QStringLiteral("Source voltage regulation check Not measured")));
    ExpectNothingMeasuredSaidSo(r.document, {}, QStringLiteral("IEC428"));
}
