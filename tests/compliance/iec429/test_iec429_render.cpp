// The IEC 61000-4-29 reports as a reader sees them: a run of two dips on the fake source (the variations
// not selected), its document converted by the office suite and its printed page, each read back.
#include "common/readablereport.h"
#include "common/testutil.h"
#include "compliance/iec429/frmNewIEC429.h"
#include "iec429source.h"
#include "compliance/services/servicesrig.h"
#include "core/globals.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printer.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class Iec429Render : public ServicesRig {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        UseDcDipsSourceState();
        SetReportIdentityForTest(QStringLiteral("SN29001"), reports.path());
        SetMsgBoxResponder([](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = (r.style & 7) == vbYesNo || (r.style & 7) == vbYesNoCancel ? vbYes : vbOK;
            return a;
        });
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        ServicesRig::TearDown();
    }
    static void Cells(Grid& g, int row, std::initializer_list<const char*> values)
    {
        int c = 1;
        for (const char* v : values) g.setText(row, c++, QString::fromLatin1(v).replace(u'.', QChar(g.decimalChar())));
    }

    TempDir reports, pdfs;
};

} // namespace

TEST_F(Iec429Render, DocumentAndPrintedReportAsAReaderSeesThem)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    Unit(0).SetValue(QStringLiteral("voltDc"), QStringLiteral("24.0"));
    frmNewIEC429 w;
    w.chkDCVolt[1]->setChecked(false);
    w.txtDCVolt[1]->setText(QStringLiteral("24"));
    w.txtPreTest->setText(QStringLiteral("0"));
    w.chkTestSelect[0]->setChecked(true);
    w.chkTestSelect[1]->setChecked(false);
    Cells(*w.grdVDips, 1, {"0", "0.010", "1", "1"});
    Cells(*w.grdVDips, 2, {"70", "0.100", "3", "1"});
    w.txtEUT->setText(QStringLiteral("Battery charger BC-24, 24 Vdc input"));
    w.cmdStart->click();
    ASSERT_EQ(w.ReportData.TestResult, QStringLiteral("PASS"));
    w.txtObservation->setPlainText(QStringLiteral("No reset seen."));

    gReportFormat = ReportWord;
    w.cmdPrint->click();
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC429"));
    // The variations, not selected, in one line; the source named as the printed page names it.
    EXPECT_TRUE(document.text().contains(QStringLiteral("DC voltage variations: Not Selected")));
    EXPECT_TRUE(document.text().contains(QStringLiteral("Model = KQ45-3, Serial no.= SN29001")));

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC429"));
    EXPECT_TRUE(printed.text().contains(QStringLiteral("Source information:")));
    EXPECT_FALSE(printed.text().contains(QStringLiteral("AC Source information")));
    w.SettingsChanged = false;
}

// The printed page with both step lists: every column within the page, each list's headings on one line,
// and the last two cells of a step two words (not "1 10" read as one number).
TEST_F(Iec429Render, PrintedStepListsStandWithinThePage)
{
    frmNewIEC429 w;
    w.chkTestSelect[0]->setChecked(true);
    w.chkTestSelect[1]->setChecked(true);
    Cells(*w.grdVDips, 1, {"0", "0.010", "1", "10"});
    Cells(*w.grdVars, 1, {"80", "0.7", "0.5", "0.3", "1", "10"});
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->setEnabled(true);
    w.cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC429-step-lists"));
    EXPECT_TRUE(printed.text().contains(QStringLiteral("DC Voltage Variations Test Sequence")));
    const QList<PdfWord> words = PdfWords(PrintedPdfFiles().last());
    // The variations' headings: "Repeat" and "Delay" of the last header line stand on one line.
    QList<double> repeats, delays;
    for (const PdfWord& word : words) {
        if (word.text == QLatin1String("Repeat")) repeats << word.yMin;
        if (word.text == QLatin1String("Delay")) delays << word.yMin;
    }
    ASSERT_EQ(repeats.size(), 2);   // dips and variations
    ASSERT_EQ(delays.size(), 2);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(repeats[k], delays[k], 1.0) << k;
    // Each list's step 1 ends in "1" and "10", two words on one line.
    int tens = 0;
    for (const PdfWord& word : words) {
        EXPECT_NE(word.text, QStringLiteral("110"));
        if (word.text == QLatin1String("10")) ++tens;
    }
    EXPECT_EQ(tens, 2);
    w.SettingsChanged = false;
}

// Both EUT voltages' 2 % checks fail, and the operator goes on each time: the maximum's reading came
// without a number (no invented 0.00 V), the minimum's was measured 20.00 V at 22.00 V. The verdict stays
// the operator's; each report says, on a line of its own below the voltage, that the run went on without
// the check, the measured reading as a failure, the other not measured. The rules stay within the margins.
TEST_F(Iec429Render, RegulationCheckMeasuredInPart)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    Unit(0).SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("x,20.0"));
    frmNewIEC429 w;
    w.txtDCVolt[0]->setText(QStringLiteral("24"));
    w.txtDCVolt[1]->setText(QStringLiteral("22"));
    w.chkDCVolt[0]->setChecked(true);
    w.chkDCVolt[1]->setChecked(true);
    w.txtPreTest->setText(QStringLiteral("0"));
    w.chkTestSelect[0]->setChecked(true);
    w.chkTestSelect[1]->setChecked(false);
    Cells(*w.grdVDips, 1, {"0", "0.010", "1", "1"});
    ClearMsgBoxLog();
    w.cmdStart->click();
    ASSERT_EQ(w.ReportData.TestResult, QStringLiteral("PASS"));
    QStringList prompts;
    for (const MsgBoxRequest& r : MsgBoxLog()) prompts << r.prompt;
    EXPECT_TRUE(prompts.join(u'|').contains(QStringLiteral("24.00V could not be measured: the source gave no reading (it replied \"x\")")))
        << prompts.join(u'|').toStdString();
    EXPECT_FALSE(prompts.join(u'|').contains(QStringLiteral("voltage 0.00V")));

    gReportFormat = ReportWord;
    w.cmdPrint->click();
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC429-measured-in-part"));
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC429-measured-in-part"));
    const QStringList failed{QStringLiteral("2 % regulation check: FAIL: 20.00 V measured at 22.00 V (more than 2 % off); the test went on without it.")};
    const QStringList unread{QStringLiteral("2 % regulation check: Not measured at 24.00 V (no reading); the test went on without it.")};
    ExpectPartlyMeasuredSaidSo(document, failed, unread, QStringLiteral("IEC429"));
    ExpectPartlyMeasuredSaidSo(printed, failed, unread, QStringLiteral("IEC429"));
    EXPECT_GE(ExpectLinesWithinMargins(PrintedPdfFiles().value(0), QStringLiteral("IEC429")), 4);
    w.SettingsChanged = false;
}
