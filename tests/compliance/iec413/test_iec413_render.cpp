// The IEC 61000-4-13 reports as a reader sees them: a three-phase run on the fake source (flat top,
// overswing and the frequency sweep; the harmonics and the Meister curve skipped), its document
// converted by the office suite and its printed report, each read back page by page.
#include "compliance/iec413/iec413rig.h"
#include "common/fontsets.h"
#include "common/readablereport.h"
#include "common/timescale.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "platform/documents/printer.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <functional>
#include <string>
#include <gtest/gtest.h>

namespace {

class Iec413Render : public Iec413Window {
protected:
    void SetUp() override
    {
        Iec413Window::SetUp();
        Clock::SetSpeed(400);
        gWaveListCount = 0;
        SetReportIdentityForTest(QStringLiteral("SN40817"), reports.path());
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        Iec413Window::TearDown();
    }
    // A three-phase run: flat top, overswing and the sweep with a resonance point on phase B. Without
    // `measured` the source answers the distortion, its spectrum, the sweep and the resonance lists and the
    // voltage trace with nothing: a run with nothing measured.
    frmNewIEC413& Run(bool measured = true, const std::function<void(frmNewIEC413&)>& beforeStart = {})
    {
        gPhaseMode = PhaseThree;
        UseGpib(1);
        link.Source().SetValue(QStringLiteral("freq"), QStringLiteral("60"));
        for (int p = 1; p <= 3 && measured; ++p) {
            link.Source().SetValue(QStringLiteral("iec413SweepFreq%1").arg(p), QStringLiteral("34,50,66,82"));
            link.Source().SetValue(QStringLiteral("iec413SweepCurr%1").arg(p), QStringLiteral("1.25,2.5,3.75,1.5"));
            link.Source().SetValue(QStringLiteral("iec413ResFreq%1").arg(p), p == 2 ? QStringLiteral("66") : QStringLiteral("0"));
            link.Source().SetValue(QStringLiteral("iec413ResCurr%1").arg(p), p == 2 ? QStringLiteral("3.75") : QStringLiteral("0"));
        }
        if (!measured) {
            link.Source().SetValue(QStringLiteral("measVoltThd"), QStringLiteral("<none>"));
            link.Source().SetValue(QStringLiteral("harmVolt"), QStringLiteral("<none>"));
            link.Source().SetValue(QStringLiteral("fetchShort"), QStringLiteral("0"));
        }
        frmNewIEC413& w = Open();
        w.optClass[Class2]->setChecked(true);
        for (int g = 0; g < kTestGroupCount; ++g) {
            w.chkMode[size_t(g)]->setEnabled(true);
            w.chkMode[size_t(g)]->setChecked(g == GroupFlatTop || g == GroupOverswing || g == GroupSweep);
        }
        w.chkOptions[0]->setChecked(false);
        w.chkOptions[2]->setChecked(true);   // the distortion pre-test
        w.chkOptions[3]->setChecked(false);
        w.txtPreTest->setText(QStringLiteral("1"));
        Iec413Settings& s = w.Settings;
        s.FCURV_DWE = 2;
        s.FCURV_PAU = 1;
        s.OSWCURV_DWE = 2;
        s.OSWCURV_PAU = 1;
        s.SWEFREQ_DWE = 1;
        w.txtEUT->setText(QStringLiteral("Power supply unit PSU-7, rack mounted"));
        w.txtObservations->setPlainText(QStringLiteral("No malfunction observed."));
        if (beforeStart) beforeStart(w);
        w.mnuRAll_Click();
        return w;
    }
    // The fonts a page of a PDF uses (pdffonts' names).
    static QStringList PageFonts(const QString& pdf, int page)
    {
        QProcess p;
        p.start(QStringLiteral("pdffonts"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf});
        EXPECT_TRUE(p.waitForFinished(ScaledMs(30000)));
        QStringList fonts;
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        for (qsizetype i = 2; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty()) fonts << lines[i].section(u' ', 0, 0);
        return fonts;
    }
    static void Print(frmNewIEC413& w)
    {
        w.cmdPrint->setEnabled(true);
        w.cmdPrint->click();
    }

    TempDir reports, pdfs;
};

} // namespace

TEST_F(Iec413Render, DocumentAndPrintedReportAsAReaderSeesThem)
{
    frmNewIEC413& w = Run();
    ASSERT_FALSE(w.ReportData.EndTime.isEmpty());

    gReportFormat = ReportWord;
    Print(w);
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC413"));
    // The distortion verdict on a line of its own, an order column, the source named.
    const QString text = document.text();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n\\s*Distortion check:\\s+(PASS|FAIL)"))));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("VTHD:[^\\n]*Distortion check"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Order\\s+Absolute"))));
    EXPECT_TRUE(text.contains(QStringLiteral("Model = KQ45-3, Serial no.= SN40817")));
    EXPECT_FALSE(text.contains(QStringLiteral("Skipped SKIPPED")));   // a skipped group says so once

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    Print(w);
    // One report, one job, every page numbered one way.
    const RenderedDocument pages = ExpectReadablePrintedReport(QStringLiteral("IEC413"));
    for (int k = 1; k <= pages.pages.size(); ++k)
        EXPECT_TRUE(pages.pages[k - 1].contains(QStringLiteral("Page %1 of %2").arg(k).arg(pages.pages.size()))) << k;
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Report written to ") + PrintedPdfFiles()[0]);
}

// The printed report on each font set the suite names: with an Arial-metric font a desktop brings, whose
// taller lines once sent the last row of a distortion table to a sheet of its own under the page number
// of the sheet before, as with DejaVu alone. Every sheet says "Page k of N", N the sheets printed.
namespace {
class Iec413PrintedFonts : public Iec413Render, public ::testing::WithParamInterface<std::string> {};
} // namespace

TEST_P(Iec413PrintedFonts, EverySheetSaysItsPageOfTheSheetsPrinted)
{
    const QString set = QString::fromStdString(GetParam());
    if (!OnTestFontSet(set)) return;
    frmNewIEC413& w = Run();
    ASSERT_FALSE(w.ReportData.EndTime.isEmpty());
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    Print(w);
    const RenderedDocument pages = ExpectReadablePrintedReport(QStringLiteral("IEC413-fonts-") + set);
    ASSERT_GE(pages.pages.size(), 9);
    ASSERT_EQ(PrintedPdfFiles().size(), 1);
    EXPECT_EQ(PdfPageCount(PrintedPdfFiles()[0]), pages.pages.size());
    for (int k = 1; k <= pages.pages.size(); ++k)
        EXPECT_TRUE(pages.pages[k - 1].contains(QStringLiteral("Page %1 of %2").arg(k).arg(pages.pages.size())))
            << k << ":\n" << pages.pages[k - 1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(FontSets, Iec413PrintedFonts, ::testing::Values("dejavu", "liberation", "urw", "both"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A run with nothing measured: the distortion pages and the document's distortion sections say "Not
// measured" once per phase with no verdict and no table of the allowed values alone; the trace and the
// resonance pages say it in place of their graphs and tables.
TEST_F(Iec413Render, NothingMeasuredSaysSoWithoutVerdictsTablesOrGraphs)
{
    frmNewIEC413& w = Run(false);
    ASSERT_FALSE(w.ReportData.EndTime.isEmpty());
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(w.lblVTHD[size_t(p)]->text().isEmpty()) << p;
        EXPECT_FALSE(w.Results.SweepMeasured[size_t(p)]) << p;
    }

    gReportFormat = ReportWord;
    Print(w);
    QString docx;
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC413-nothing-measured"), &docx);
    // The allowed values' heading and the graphs of the sweep and the trace are not there.
    ExpectNothingMeasuredSaidSo(document, {QStringLiteral("IEC Limit"), QStringLiteral("Current vs. Frequency"), QStringLiteral("Distortion check")},
                                QStringLiteral("IEC413"));
    // Phase by phase: the distortion, the trace and the resonance points said once each.
    EXPECT_EQ(document.text().count(QStringLiteral("Not measured")), 3 + 1 + 3);
    EXPECT_EQ(DocumentPictureCount(docx), 2);   // the flat-top and overswing curves, as programmed

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    Print(w);
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC413-nothing-measured"));
    ExpectNothingMeasuredSaidSo(printed, {QStringLiteral("IEC Limit"), QStringLiteral("Current vs. Frequency"),
                                          QStringLiteral("Distortion check"), QStringLiteral("Res. Point")},
                                QStringLiteral("IEC413"));
}

// A distortion reply that is no reading (SCPI's code for "not a number", a number with something after
// it) shows "n/a" naming it, in the window and in both reports; never "9.91E37 %". The verdict comes from
// the spectrum as for the phase whose reading came.
TEST_F(Iec413Render, ADistortionReplyThatIsNoReadingIsNamedInTheWindowAndTheReports)
{
    link.Source().SetValue(QStringLiteral("measVoltThd1"), QStringLiteral("9.91E37"));
    link.Source().SetValue(QStringLiteral("measVoltThd2"), QStringLiteral("12abc"));
    link.Source().SetValue(QStringLiteral("measVoltThd3"), QStringLiteral("2.50"));
    frmNewIEC413& w = Run();
    const QStringList shown{QStringLiteral("n/a (the source sent 9.91E37, not a number)"),
                            QStringLiteral("n/a (the source sent \"12abc\", not a number)"), QStringLiteral("2.50 %")};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(w.lblVTHD[size_t(p)]->text(), shown[p]);
        EXPECT_EQ(w.Results.VthdPass[size_t(p)], w.Results.VthdPass[2]);
        EXPECT_EQ(w.Results.VthdJudged[size_t(p)], w.Results.VthdJudged[2]);
    }
    EXPECT_TRUE(w.Results.VthdJudged[0]);
    w.TabStrip1->setCurrentWidget(w.fraIEC413[3]);
    EXPECT_WINDOW_OK(&w);

    gReportFormat = ReportWord;
    Print(w);
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC413-no-reading"));
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    Print(w);
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC413-no-reading"));
    const QString verdict = w.Results.VthdPass[2] ? QStringLiteral("PASS") : QStringLiteral("FAIL");
    for (const RenderedDocument* r : {&document, &printed}) {
        const QString text = r->text().simplified();
        for (const QString& s : shown) EXPECT_TRUE(text.contains(s)) << s.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("9.91E37 %")));
        EXPECT_FALSE(text.contains(QStringLiteral("12abc %")));
    }
    EXPECT_EQ(printed.text().simplified().count(QStringLiteral("Distortion check: ") + verdict), 3);
}

// A run measured in part: each phase's distortion reading came, its harmonic spectrum did not. Both
// reports show the readings and say the distortion check was not measured, naming what was missing;
// nothing else reads "Not measured". Then a run stopped in its first group: its printed result says so,
// the distortion page prints in the summary's font with the summary's print time, and every line of
// the text pages stays within the page's margins.
TEST_F(Iec413Render, MeasuredInPartAndStopped)
{
    link.Source().SetValue(QStringLiteral("harmVolt"), QStringLiteral("<none>"));
    frmNewIEC413& w = Run();
    for (int p = 0; p < 3; ++p) EXPECT_EQ(w.lblVTHD[size_t(p)]->text(), QStringLiteral("2.50 %")) << p;
    gReportFormat = ReportWord;
    Print(w);
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC413-measured-in-part"));
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    Print(w);
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC413-measured-in-part"));
    const QStringList unread{QStringLiteral("Not measured (no harmonic spectrum)")};
    ExpectPartlyMeasuredSaidSo(document, {QStringLiteral("2.50 %")}, unread, QStringLiteral("IEC413"));
    ExpectPartlyMeasuredSaidSo(printed, {QStringLiteral("VTHD = 2.50 % Distortion check: Not measured (no harmonic spectrum)")}, unread,
                               QStringLiteral("IEC413"));
    // Once per phase: the three distortion pages, the document's three sections.
    EXPECT_EQ(printed.text().count(unread[0]), 3);

    TempDir stopped;
    frmNewIEC413& s = Run(true, [](frmNewIEC413& w) {
        auto done = std::make_shared<bool>(false);
        QObject::connect(&w, &frmNewIEC413::StatusChanged, &w, [&w, done](const QString& t) {
            if (*done || !t.startsWith(QStringLiteral("Counting down second"))) return;
            *done = true;
            w.cmdAbort->click();
        });
    });
    EXPECT_TRUE(s.ReportData.TestResult.isEmpty());
    SetPrintToPdfFolder(stopped.path());
    Print(s);
    const RenderedDocument pages = ExpectReadablePrintedReport(QStringLiteral("IEC413-stopped"));
    ASSERT_GE(pages.pages.size(), 2);
    EXPECT_TRUE(pages.pages[0].simplified().contains(QStringLiteral("IEC TEST RESULT: User Abort")));
    const QString pdf = PrintedPdfFiles().value(0);
    const QStringList first = PageFonts(pdf, 1), second = PageFonts(pdf, 2);
    ASSERT_FALSE(second.isEmpty());
    for (const QString& f : second) EXPECT_TRUE(first.contains(f)) << "page 2 prints in " << f.toStdString();
    static const QRegularExpression printedOn(QStringLiteral("Printed on: (\\S+ \\S+( [AP]M)?)"));
    const QString time1 = printedOn.match(pages.pages[0]).captured(1), time2 = printedOn.match(pages.pages[1]).captured(1);
    EXPECT_FALSE(time1.isEmpty());
    EXPECT_EQ(time2, time1);
    // The rules end as far from the right edge as the page's lines begin from the left.
    EXPECT_GE(ExpectLinesWithinMargins(pdf, QStringLiteral("IEC413-stopped")), 10);
}

// A run whose regulation reading came as "x" and whose flat top the source refused to start: the
// reports say the check was not measured (naming the reply, without a verdict beside it), the result
// names the source's text, and the end is no completion; nothing reads "User Abort" or "PASS".
TEST_F(Iec413Render, ARegulationWithoutANumberAndARefusedStart)
{
    link.Source().Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(QStringLiteral("x")); });
    FakeFaults refuse;
    refuse.refuseAt = QStringLiteral("iec413:run group");
    refuse.refuseWholeLine = true;
    refuse.errorCode = -221;
    refuse.errorText = QStringLiteral("Settings conflict");
    frmNewIEC413& w = Run(true, [this, refuse](frmNewIEC413& w) {
        w.chkOptions[2]->setChecked(false);   // no distortion pre-test: nothing else judged
        w.chkOptions[3]->setChecked(true);    // the source regulation check
        link.Source().SetFaults(refuse);
    });
    EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("Not measured"));
    // The label holds the longer text whole, on every page of the window.
    const QByteArray png = qgetenv("KQZT_IEC413_PNG");
    for (int tab = 0; tab < w.TabStrip1->count(); ++tab) {
        w.TabStrip1->setCurrentIndex(tab);
        EXPECT_WINDOW_OK(&w);
        if (!png.isEmpty()) SaveWindowImage(&w, QStringLiteral("%1/iec413_refused_%2.png").arg(QString::fromLocal8Bit(png)).arg(tab));
    }
    const QString reply = QStringLiteral("Not measured: the source gave no reading (it replied \"x\")");
    EXPECT_EQ(w.ReportData.RegulationCheck, QStringLiteral("Source voltage regulation check ") + reply);
    const QString named = QStringLiteral("Flat Top Curve Test: the source reported -221,\"Settings conflict\".");
    EXPECT_EQ(w.ReportData.TestResult, named + QStringLiteral(" Test aborted"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    gReportFormat = ReportWord;
    Print(w);
    const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC413-refused"));
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    Print(w);
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC413-refused"));
    for (const RenderedDocument* r : {&document, &printed}) {
        // The text as pdftotext gives it, its ligatures as letters.
        const QString text = r->text().simplified().replace(QChar(0xFB02), QStringLiteral("fl")).replace(QChar(0xFB01), QStringLiteral("fi"));
        EXPECT_TRUE(text.contains(named)) << text.toStdString();
        EXPECT_TRUE(text.contains(reply)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("User Abort")));
        EXPECT_FALSE(text.contains(QStringLiteral("PASS")));
        EXPECT_FALSE(text.contains(QStringLiteral("FAIL")));
    }
    // The end is an end, with its time: no completion.
    ASSERT_FALSE(w.ReportData.EndTime.isEmpty());
    EXPECT_TRUE(printed.text().simplified().contains(QStringLiteral("Time test aborted: ") + w.ReportData.EndTime));
    EXPECT_TRUE(document.text().simplified().contains(QStringLiteral("Time test ended: ") + w.ReportData.EndTime));
    for (const RenderedDocument* r : {&document, &printed}) EXPECT_FALSE(r->text().contains(QStringLiteral("completed")));
    EXPECT_GE(ExpectLinesWithinMargins(PrintedPdfFiles().value(0), QStringLiteral("IEC413-refused")), 10);
}
