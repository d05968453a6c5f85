// The IEC 61000-4-17 reports as a reader sees them: a short ripple run on the fake source, its document
// converted by the office suite and its printed page, each read back.
#include "common/readablereport.h"
#include "common/testutil.h"
#include "iec417rig.h"
#include "platform/documents/printer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <memory>

namespace {
// A short run of the window (0.1 s at 50 Hz, the second multiplier).
std::unique_ptr<frmNewIEC417> ShortRun()
{
    auto w = std::make_unique<frmNewIEC417>();
    w->txtTestTime->setText(QStringLiteral("0.1"));
    w->txtLineFreq->setText(QStringLiteral("50"));
    w->optFreq[1]->setChecked(true);
    w->txtEUT->setText(QStringLiteral("DC/DC converter DCC-28, 28 Vdc input"));
    w->cmdStart->click();
    return w;
}
} // namespace

TEST_F(Iec417Rig, RenderedDocumentAndPrintedReportAsAReaderSeesThem)
{
    TempDir reports, pdfs;
    SetReportIdentityForTest(QStringLiteral("SN17002"), reports.path());
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    auto w = ShortRun();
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

// A run with nothing measured: the source answers its readings without a number and its scope trace with
// no samples. The reports say "Not measured" once in place of the readings and the scope, with no picture.
TEST_F(Iec417Rig, NothingMeasuredSaysSoAndDrawsNoScope)
{
    TempDir reports, pdfs;
    SetReportIdentityForTest(QStringLiteral("SN17003"), reports.path());
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    Unit(0).Register(QStringLiteral("MEASure:VOLTage:DC?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("N/A")); });
    Unit(0).SetValue(QStringLiteral("currDc"), QStringLiteral("<none>"));
    Unit(0).SetValue(QStringLiteral("powAc"), QStringLiteral("<none>"));
    Unit(0).SetValue(QStringLiteral("fetchShort"), QStringLiteral("0"));
    auto w = ShortRun();
    ASSERT_FALSE(w->ReportData.EndTime.isEmpty());
    EXPECT_FALSE(w->ScopeMeasured);
    for (const QLabel* l : w->lblMeas) EXPECT_EQ(l->text(), QStringLiteral("n/a")) << l->objectName().toStdString();

    gReportFormat = ReportWord;
    w->cmdPrint->setEnabled(true);
    w->cmdPrint->click();
    QString docx;
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC417-nothing-measured"), &docx);
    ExpectNothingMeasuredSaidSo(document, {QStringLiteral("Volt DC"), QStringLiteral("Current DC"), QStringLiteral("Time in msec.")},
                                QStringLiteral("IEC417"));
    EXPECT_EQ(DocumentPictureCount(docx), 0);

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w->cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC417-nothing-measured"));
    ExpectNothingMeasuredSaidSo(printed, {QStringLiteral("Volt DC:"), QStringLiteral("Time in msec."), QStringLiteral("Scope Display")},
                                QStringLiteral("IEC417"));
    EXPECT_EQ(printed.text().count(QStringLiteral("Not measured")), 1);
    SetPrintToPdfFolder(QString());
    w->SettingsChanged = false;
}

// A run measured in part: the current came without a number, the voltage, the power and the scope came.
// The reports show the readings the window shows and say "Not measured" of the current alone.
TEST_F(Iec417Rig, ReadingsMeasuredInPart)
{
    TempDir reports, pdfs;
    SetReportIdentityForTest(QStringLiteral("SN17004"), reports.path());
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("outp"), QStringLiteral("1"));
    Unit(0).SetValue(QStringLiteral("voltDc"), QStringLiteral("28.10"));
    Unit(0).SetValue(QStringLiteral("currDc"), QStringLiteral("<none>"));
    auto w = ShortRun();
    ASSERT_FALSE(w->ReportData.EndTime.isEmpty());
    EXPECT_TRUE(w->ScopeMeasured);
    const QString volts = w->lblMeas[0]->text(), power = w->lblMeas[2]->text();
    EXPECT_FALSE(volts.isEmpty());
    EXPECT_EQ(w->lblMeas[1]->text(), QStringLiteral("n/a"));
    EXPECT_FALSE(power.isEmpty());

    gReportFormat = ReportWord;
    w->cmdPrint->setEnabled(true);
    w->cmdPrint->click();
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC417-measured-in-part"));
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w->cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC417-measured-in-part"));
    for (const RenderedDocument* r : {&document, &printed})
        ExpectPartlyMeasuredSaidSo(*r, {volts, power}, {QStringLiteral("Current DC: Not measured")}, QStringLiteral("IEC417"));
    ExpectLinesWithinMargins(PrintedPdfFiles().value(0), QStringLiteral("IEC417"));
    // The footer stands below the scope's picture, not under it.
    double footer = 0, picture = 0;
    for (const PdfWord& word : PdfWords(PrintedPdfFiles().value(0))) {
        if (word.text == QLatin1String("Printed")) footer = word.yMin;
        if (word.text == QLatin1String("msec.")) picture = word.yMax;
    }
    EXPECT_GT(picture, 0);
    EXPECT_GT(footer, picture);
    SetPrintToPdfFolder(QString());
    w->SettingsChanged = false;
}
