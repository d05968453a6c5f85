// The IEC 61000-4-13 reports: the page plan, the grid bookmarks, the printed report (one PDF per page,
// read back with pdftotext), the refusal of the text report, and the documents from both generated
// templates with their next-free names.
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/testutil.h"
#include "compliance/iec413/iec413_report.h"
#include "compliance/iec413/iec413_results.h"
#include "compliance/iec413/iec413rig.h"
#include "platform/documents/docx.h"
#include "platform/widgets/grid.h"
#include "platform/documents/printer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

TEST(Iec413ReportPlan, PagesByPhases)
{
    struct Case {
        bool three, split, onlyA;
        QList<int> phases;
        int pages, levels, trace;
        QList<int> vthd, resonance;
    };
    const Case cases[] = {
        {false, false, false, {0}, 5, 3, 4, {2}, {5}},
        {true, false, true, {0}, 5, 3, 4, {2}, {5}},
        {true, true, false, {0, 2}, 7, 4, 5, {2, 3}, {6, 7}},
        {true, false, false, {0, 1, 2}, 9, 5, 6, {2, 3, 4}, {7, 8, 9}},
        {false, true, false, {0}, 5, 3, 4, {2}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const Iec413PagePlan plan = ReportPagePlan(c.three, c.split, c.onlyA);
        EXPECT_EQ(plan.phases, c.phases);
        EXPECT_EQ(plan.pages, c.pages);
        EXPECT_EQ(plan.LevelsPage(), c.levels);
        EXPECT_EQ(plan.TracePage(), c.trace);
        for (int k = 1; k <= plan.phases.size(); ++k) {
            EXPECT_EQ(plan.VthdPage(k), c.vthd[k - 1]);
            EXPECT_EQ(plan.ResonancePage(k), c.resonance[k - 1]);
        }
    }
    // Without the distortion pre-test no distortion pages; without the sweep one page says it was skipped.
    const Iec413PagePlan none = ReportPagePlan(true, false, false, false, false);
    EXPECT_EQ(none.pages, 4);
    EXPECT_EQ(none.LevelsPage(), 2);
    EXPECT_EQ(none.TracePage(), 3);
    EXPECT_EQ(none.ResonancePage(1), 4);
    const Iec413PagePlan sweepOnly = ReportPagePlan(true, true, false, false, true);
    EXPECT_EQ(sweepOnly.pages, 5);
    EXPECT_EQ(sweepOnly.ResonancePage(2), 5);
    const Iec413PagePlan vthdOnly = ReportPagePlan(true, false, false, true, false);
    EXPECT_EQ(vthdOnly.pages, 7);
    EXPECT_EQ(vthdOnly.LevelsPage(), 5);
    // Distortion tables counted at more than a sheet: the pages after each, and the count, follow.
    Iec413PagePlan counted = ReportPagePlan(true, false, false);
    counted.SetVthdSheets({1, 2, 1});
    EXPECT_EQ(counted.pages, 10);
    EXPECT_EQ(counted.VthdPage(2), 3);
    EXPECT_EQ(counted.VthdPage(3), 5);
    EXPECT_EQ(counted.LevelsPage(), 6);
    EXPECT_EQ(counted.ResonancePage(3), 10);
    counted.SetVthdSheets({1, 1, 1});
    EXPECT_EQ(counted.pages, 9);
    Iec413PagePlan skipped = ReportPagePlan(true, false, false, false, true);
    skipped.SetVthdSheets({2, 2, 2});   // no distortion pages printed: nothing to count
    EXPECT_EQ(skipped.pages, 6);
    EXPECT_EQ(skipped.LevelsPage(), 2);
    EXPECT_EQ(Iec413TemplateName(true, false), QStringLiteral("IEC413-3phase-Template.docx"));
    EXPECT_EQ(Iec413TemplateName(true, true), QStringLiteral("IEC413-1phase-Template.docx"));
    EXPECT_EQ(Iec413TemplateName(false, false), QStringLiteral("IEC413-1phase-Template.docx"));
}

// A distortion check not judged says what it lacked: the spectrum, or the orders not read.
TEST(Iec413ReportPlan, DistortionNotMeasuredNamesWhatWasMissing)
{
    std::array<bool, kHarmonicOrders> orders{};
    EXPECT_EQ(VthdMissingText(orders), QStringLiteral("no harmonic spectrum"));
    orders.fill(true);
    EXPECT_EQ(VthdMissingText(orders), QString());
    for (int n = 7; n <= 50; ++n) orders[size_t(n)] = false;
    EXPECT_EQ(VthdMissingText(orders), QStringLiteral("harmonic orders 7-40 not read"));
    orders.fill(true);
    orders[3] = false;
    EXPECT_EQ(VthdMissingText(orders), QStringLiteral("harmonic order 3 not read"));
    Iec413ReportData r;
    r.Selected[7] = -1;
    EXPECT_EQ(VthdVerdictText(r, true, false, QStringLiteral("no harmonic spectrum")), QStringLiteral("Not measured (no harmonic spectrum)"));
    EXPECT_EQ(VthdVerdictText(r, false, true, QStringLiteral("harmonic order 3 not read")), QStringLiteral("FAIL"));
    // A reading without its spectrum: both on the page, the check saying what it lacked.
    const QString header = Iec413VthdHeader(r, 0, QStringLiteral("4.5 %"), QStringLiteral("Not measured (no harmonic spectrum)"), 5);
    EXPECT_TRUE(header.contains(QStringLiteral("Page /p of 5/n")));   // each sheet numbered by the grid
    EXPECT_TRUE(header.endsWith(QStringLiteral(": VTHD = 4.5 %/nDistortion check: Not measured (no harmonic spectrum)/n")));
}

TEST(Iec413ReportPlan, GridBookmarksStopAtTheFirstEmptyLevel)
{
    const GridTexts levels{{"Frequency", "Level (%)", "Step size (Hz)"},
                           {"", "3.00", "5"},
                           {"R2", "", "5"},
                           {"R3", "3.00", ""}};
    using Pairs = QList<QPair<QString, QString>>;
    // Without a phase: the row-header column first, an empty row header numbered, no suffix.
    EXPECT_EQ(GridBookmarkTexts(levels, -1, QStringLiteral("Bkh1"), QStringLiteral("Bks")),
              (Pairs{{"Bkh11", "Frequency"}, {"Bkh12", "Level (%)"}, {"Bkh13", "Step size (Hz)"},
                     {"Bks11", "2"}, {"Bks12", "3.00"}, {"Bks13", "5"},
                     {"Bks21", "R2"}, {"Bks22", " "}}));
    // With a phase: column 1 first, the suffix; an empty other cell is a blank.
    const GridTexts vthd{{"#", "V", "%"}, {"1", "230", ""}, {"2", "", "1"}};
    EXPECT_EQ(GridBookmarkTexts(vthd, 2, QStringLiteral("Bkh1"), QStringLiteral("Bkc")),
              (Pairs{{"Bkh11p2", "V"}, {"Bkh12p2", "%"}, {"Bkc11p2", "230"}, {"Bkc12p2", " "}, {"Bkc21p2", " "}}));
}

class Iec413Report : public Iec413Window {
protected:
    void SetUp() override
    {
        Iec413Window::SetUp();
        gInterfaceType = InterfaceSimulation;
        gAppTitle = QStringLiteral("KQ GUI");
        gAppVersion = QStringLiteral("1.2.3");
        gManufacturer = QStringLiteral("Korvanth");
        gModelName = QStringLiteral("KQ45-3");
        gReportHeader = {QStringLiteral("Lab A"), QStringLiteral("Bench 3")};
        SetPrintToPdfFolder(pdfs.path());
    }
    void TearDown() override
    {
        // KQZT_IEC413_PDF names a folder that keeps the printed pages for a look.
        const QString keep = qEnvironmentVariable("KQZT_IEC413_PDF");
        if (!keep.isEmpty())
            for (const QString& f : PrintedPdfFiles()) QFile::copy(f, QDir(keep).filePath(QFileInfo(f).fileName()));
        SetPrintToPdfFolder(QString());
        Iec413Window::TearDown();
    }
    // The window with a distinct sweep and resonance table per phase (frequencies in the thousands of
    // the phase: 1000.. for A, 2000.. for B, 3000.. for C).
    frmNewIEC413& Filled(int phaseMode, bool split = false)
    {
        gPhaseMode = phaseMode;
        gModelPhaseAngle = split ? 180 : 120;
        frmNewIEC413& w = Open();
        for (int p = 0; p < 3; ++p) {
            SweepTable& s = w.Results.SweepData[size_t(p)];
            s = SweepTable{};
            for (int i = 1; i <= 3; ++i) {
                s.frequency[size_t(i)] = float(1000 * (p + 1) + 11 * i);
                s.current[size_t(i)] = float(p + i);
            }
            s.current[0] = kNoData;
            w.Results.ResonanceData[size_t(p)] = ResonanceTable{};
            w.Results.ResonanceData[size_t(p)].frequency[1] = float(1000 * (p + 1) + 22);
            w.Results.ResonanceData[size_t(p)].current[1] = 1.5f;
        }
        w.Results.SweepRows = {3, 3, 3};
        w.Results.SweepMeasured = {true, true, true};
        w.Results.ResonanceMeasured = {true, true, true};
        w.Results.TraceMeasured = true;
        w.tbsPhaseResults_Click();
        // As after a run with the distortion pre-test and the sweep.
        w.ReportData.Selected[7] = 1;
        w.ReportData.Selected[GroupSweep] = 1;
        return w;
    }
    // The print button, as after a run (reading the settings disables it).
    static void Print(frmNewIEC413& w)
    {
        w.cmdPrint->setEnabled(true);
        w.cmdPrint->click();
    }
    // The pages printed, in order (each report one PDF).
    QStringList Printed()
    {
        QStringList texts;
        for (const QString& f : PrintedPdfFiles()) {
            QStringList pages = PdfText(f).split(u'\f');
            if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
            texts << pages;
        }
        return texts;
    }

    TempDir pdfs;
};

TEST_F(Iec413Report, SinglePhasePrintsFivePagesAsOneJob)
{
    frmNewIEC413& w = Filled(PhaseSingle);
    gReportFormat = ReportPrinter;
    w.txtObservations->setPlainText(QStringLiteral("EUT display blinked"));
    Print(w);
    ASSERT_EQ(PrintedPdfFiles().size(), 1);   // one report, one job
    const QStringList pages = Printed();
    ASSERT_EQ(pages.size(), 5);
    // Every page numbered one way, whole at the right edge.
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(pages[n - 1].contains(QStringLiteral("Page %1 of 5").arg(n))) << n;
    const QString& summary = pages[0];
    EXPECT_TRUE(summary.contains(QStringLiteral("Time test aborted:")));
    EXPECT_TRUE(summary.contains(QStringLiteral("SKIPPED")));
    EXPECT_TRUE(summary.contains(QStringLiteral("NOT SELECTED")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Dwell time =")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Harmonic 3 =")));
    EXPECT_TRUE(summary.contains(QStringLiteral("EUT display blinked")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Printed on:")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Voltage Distortion data phase A")));
    // No distortion measured: said once, with no verdict and no table of the allowed values alone.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Not measured")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Distortion check")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("IEC Limit")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("IEC 413 TEST LEVELS")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Meister Curve:")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Harm no.")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("IEC 413 AC SOURCE OUTPUT VOLTAGE TRACE")));
    EXPECT_TRUE(pages[4].contains(QStringLiteral("IEC 413 RESONANCE DATA FOUND")));
    EXPECT_TRUE(pages[4].contains(QStringLiteral("Current (A)")));
    EXPECT_TRUE(pages[4].contains(QStringLiteral("1022.0")));
    // The table's empty places are no points of 0 Hz.
    EXPECT_FALSE(pages[4].contains(QRegularExpression(QStringLiteral("\\n\\s*2\\s+0\\.0\\s+0\\.000"))));
    EXPECT_FALSE(pages[4].contains(QStringLiteral("Not measured")));
    EXPECT_FALSE(pages[3].contains(QStringLiteral("Not measured")));
    // The status names the PDF written.
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Report written to ") + PrintedPdfFiles()[0]);
    EXPECT_TRUE(w.cmdPrint->isEnabled());

    // Old firmware: the test levels without the Meister block.
    gFirmwareRevNum = 0.3f;
    Print(w);
    const QStringList again = Printed();
    ASSERT_EQ(again.size(), 10);
    EXPECT_FALSE(again[7].contains(QStringLiteral("Meister Curve:")));
    EXPECT_TRUE(again[7].contains(QStringLiteral("Harm no.")));

    // A run without the pre-test and without the sweep: no distortion page, and the resonance results
    // give way to one page that says the sweep was skipped (no rows of zeros, no flat graph).
    w.ReportData.Selected[7] = 0;
    w.ReportData.Selected[GroupSweep] = 0;
    Print(w);
    const QStringList skipped = Printed().mid(10);
    ASSERT_EQ(skipped.size(), 4);
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(skipped[n - 1].contains(QStringLiteral("Page %1 of 4").arg(n))) << n;
    EXPECT_FALSE(skipped.join(u'\f').contains(QStringLiteral("Voltage Distortion data")));
    EXPECT_TRUE(skipped[1].contains(QStringLiteral("IEC 413 TEST LEVELS")));
    EXPECT_TRUE(skipped[3].contains(QStringLiteral("Frequency sweep SKIPPED: no resonance data.")));
    EXPECT_FALSE(skipped[3].contains(QStringLiteral("0.000")));
    EXPECT_FALSE(skipped[3].contains(QStringLiteral("Current vs. Frequency")));
}

TEST_F(Iec413Report, ThreePhaseAndSplitPhasePageEachPhaseItsOwnCurve)
{
    gReportFormat = ReportPrinter;
    {
        frmNewIEC413& w = Filled(PhaseThree);
        w.FillReportRecord();
        w.tbsPhaseResults->setCurrentIndex(1);   // phase B shown
        w.ReportData.Selected[7] = 1;            // the distortion pre-test was run
        w.Results.VthdPass = {true, false, true};
        // Phase B's distortion measured: a clean 230 V fundamental.
        w.Results.VthdMeasured[1] = {};
        w.Results.VthdMeasured[1][1] = 230;
        w.Results.VthdOrdersMeasured[1].fill(true);
        w.lblVTHD[1]->setText(QStringLiteral("0.10 %"));
        w.ReportData.Selected[GroupSweep] = 1;   // the sweep ran
        Print(w);
        ASSERT_EQ(PrintedPdfFiles().size(), 1);
        const QStringList pages = Printed();
        ASSERT_EQ(pages.size(), 9);
        for (int n = 1; n <= 9; ++n) EXPECT_TRUE(pages[n - 1].contains(QStringLiteral("Page %1 of 9").arg(n))) << n;
        EXPECT_TRUE(pages[0].contains(QStringLiteral("EN/IEC 61000-4-13 Test Report")));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Vrms, All Phases")));
        EXPECT_TRUE(pages[2].contains(QStringLiteral("Voltage Distortion data phase B")));
        EXPECT_TRUE(pages[2].contains(QStringLiteral("Distortion check: PASS")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("Not measured")));   // phase A's was not
        EXPECT_TRUE(pages[4].contains(QStringLiteral("IEC 413 TEST LEVELS")));
        // Resonance pages 7 to 9: each shows its phase's table and its phase's sweep in the graph.
        for (int p = 0; p < 3; ++p) {
            const QString& page = pages[6 + p];
            EXPECT_TRUE(page.contains(QStringLiteral("Current (%1)").arg(QChar(u'A' + p)))) << p;
            for (int q = 0; q < 3; ++q)
                EXPECT_EQ(page.contains(QString::number(1000 * (q + 1) + 11)), p == q) << p << q;   // the graph's labels
        }
        // The phase shown before is shown again.
        EXPECT_EQ(w.grdCurrData->value(1, 1), 2011.0);
        window.reset();
    }
    frmNewIEC413& v = Filled(PhaseThree, true);
    Print(v);
    const QStringList pages = Printed().mid(9);
    ASSERT_EQ(pages.size(), 7);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Voltage Distortion data phase A")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Voltage Distortion data phase C")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("Page 4 of 7")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Page 3 of 7")));
    EXPECT_TRUE(pages[5].contains(QStringLiteral("Current (A)")));
    EXPECT_TRUE(pages[6].contains(QStringLiteral("Current (C)")));
}

TEST_F(Iec413Report, TextReportIsRefused)
{
    frmNewIEC413& w = Filled(PhaseSingle);
    gReportFormat = ReportText;
    ClearMsgBoxLog();
    Print(w);
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Sorry, text file output in EN 61000-4-13\r\nmode not supported.")});
    EXPECT_TRUE(PrintedPdfFiles().isEmpty());
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Ready..."));   // nothing was made
}

class Iec413Document : public Iec413Report {
protected:
    void SetUp() override
    {
        Iec413Report::SetUp();
        gReportFormat = ReportWord;
        gFileNamePrompt = NameAutomatic;
        gReportFolder = reports.path();
    }
    static QString Template(const char* name)
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Reports/") + QLatin1String(name));
    }
    QStringList Written() const { return QDir(reports.path()).entryList(QDir::Files, QDir::Name); }
    // The distinct pictures of a document.
    static int DistinctPictures(const DocxDocument& doc)
    {
        QSet<QByteArray> seen;
        for (auto it = doc.parts().begin(); it != doc.parts().end(); ++it)
            if (it.key().startsWith(QLatin1String("word/media/"))) seen.insert(it.value());
        return int(seen.size());
    }

    TempDir reports;
};

TEST_F(Iec413Document, SinglePhaseFromItsTemplate)
{
    const QString templ = Template("IEC413-1phase-Template.docx");
    ASSERT_TRUE(QFile::exists(templ));
    const QByteArray before = ReadBytes(templ);
    frmNewIEC413& w = Filled(PhaseSingle);
    w.chkMode[GroupOverswing]->setChecked(false);
    w.chkOptions[2]->setChecked(false);
    w.chkOptions[3]->setChecked(false);
    w.FillReportRecord();   // as a run starts it
    w.txtEUT->clear();
    w.txtObservations->setPlainText(QStringLiteral("no effect seen"));
    w.ReportData.GroupResult[GroupFlatTop] = QStringLiteral("PASS");
    // The sweep levels end at their third range.
    w.grdSweep[0]->setText(3, 1, QString());
    Print(w);
    Print(w);
    EXPECT_EQ(Written(), (QStringList{"IEC413-000000.docx", "IEC413-000001.docx"}));
    EXPECT_EQ(ReadBytes(templ), before);
    EXPECT_EQ(w.ReportData.TestResult, QStringLiteral("User Abort"));

    DocxDocument doc;
    doc.open(reports.file(QStringLiteral("IEC413-000000.docx")));
    ExpectValidPackage(doc);
    const QByteArray body = doc.partData(QStringLiteral("word/document.xml"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk102")), QStringLiteral(" EN/IEC 61000-4-13 Test Report"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk107")), QStringLiteral("User Abort"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk108")), QStringLiteral(" "));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk121")), QStringLiteral("KQ GUI ,version: 1.2.3"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk122")), QStringLiteral("Selected"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk123")), QStringLiteral("PASS"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk124")), QStringLiteral("Skipped"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk125")), QString());   // a skipped group has no result
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk133")), QStringLiteral("Not Selected"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk145")), QString::number(w.Settings.FCURV_DWE));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk142p0")), QStringLiteral("A"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk144p0")), QStringLiteral("NOT TESTED"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bkrp0")), QStringLiteral("A"));
    // Without the pre-test the distortion table goes (its verdict says so); the source is named.
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bkh12p0")), QStringLiteral("<no bookmark>"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk302")), QStringLiteral("Model = KQ45-3, Serial no.= Simulation"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bkh11")), QStringLiteral("Frequency"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bks31")), w.grdSweep[0]->text(3, 0));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bks32")), QStringLiteral(" "));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bks33")), QString());   // the grid ended at its empty level
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bks41")), QStringLiteral("<no bookmark>"));   // its row went
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bki391")), QStringLiteral("40"));
    EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk510")), QStringLiteral("no effect seen"));
    EXPECT_EQ(DistinctPictures(doc), 4);
    QString headers;
    for (auto it = doc.parts().begin(); it != doc.parts().end(); ++it)
        if (it.key().contains(QLatin1String("header")) || it.key().contains(QLatin1String("footer"))) headers += PartText(it.value());
    EXPECT_TRUE(headers.contains(QStringLiteral("Bench 3")));
    EXPECT_TRUE(headers.contains(QStringLiteral("Printed:")));
    QByteArray footers;
    for (auto it = doc.parts().begin(); it != doc.parts().end(); ++it)
        if (it.key().contains(QLatin1String("footer"))) footers += it.value();
    EXPECT_TRUE(footers.contains("NUMPAGES"));
}

// In a comma locale the document writes the nominal frequency as it writes the nominal voltage, with the
// operator's decimal mark.
TEST_F(Iec413Document, TheNominalFrequencyHasTheLocalesDecimalMark)
{
    GermanLocale german;
    for (const auto& [option, shown] : {std::pair{0, "50,0"}, std::pair{1, "60,0"}}) {
        SCOPED_TRACE(shown);
        frmNewIEC413& w = Filled(PhaseSingle);
        w.optFrequency[size_t(option)]->setChecked(true);
        w.FillReportRecord();   // as a run starts it
        const QStringList before = Written();
        Print(w);
        QStringList written = Written();
        for (const QString& f : before) written.removeAll(f);
        ASSERT_EQ(written.size(), 1);
        DocxDocument doc;
        doc.open(reports.file(written[0]));
        EXPECT_EQ(BookmarkText(doc.partData(QStringLiteral("word/document.xml")), QStringLiteral("Bk106")), QLatin1String(shown));
        window.reset();
    }
}

// The printed summary page and the document name the source the run was made with (its record filled as
// the run starts), whatever source is connected when they are printed.
TEST_F(Iec413Document, TheReportNamesTheSourceTheRunWasMadeWith)
{
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        frmNewIEC413& w = Filled(PhaseSingle);
        UseReportSourceState(c.run);
        w.FillReportRecord();   // as a run starts it
        UseReportSourceState(c.printed);
        ExpectReportsName(QLatin1String(c.named), [&w] { Print(w); });
    }
}

TEST_F(Iec413Document, SplitAndThreePhaseFromTheThreePhaseTemplate)
{
    {
        frmNewIEC413& w = Filled(PhaseThree, true);
        Print(w);
        EXPECT_EQ(w.tbsPhaseResults->count(), 2);
        ASSERT_EQ(Written().size(), 1);
        DocxDocument doc;
        doc.open(reports.file(Written()[0]));
        ExpectValidPackage(doc);
        const QByteArray body = doc.partData(QStringLiteral("word/document.xml"));
        EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk142p0")), QStringLiteral("A"));
        EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk142p2")), QStringLiteral("C"));
        EXPECT_EQ(BookmarkText(body, QStringLiteral("Bk142p1")), QString());   // phase B keeps the template's
        window.reset();
    }
    frmNewIEC413& v = Filled(PhaseThree);
    Print(v);
    ASSERT_EQ(Written().size(), 2);
    DocxDocument doc;
    doc.open(reports.file(Written()[1]));
    const QByteArray body = doc.partData(QStringLiteral("word/document.xml"));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(BookmarkText(body, QStringLiteral("Bkr11p%1").arg(p)).remove(u',').remove(u'.').left(4),
                  QString::number(1000 * (p + 1) + 22))
            << p;
    // gbk1 to gbk3 and three resonance pictures, each phase's its own.
    EXPECT_EQ(DistinctPictures(doc), 6);
}

TEST_F(Iec413Document, PromptedNamesAndCancel)
{
    frmNewIEC413& w = Filled(PhaseSingle);
    gFileNamePrompt = NamePrompt;
    QString answer;
    bool cancel = true;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        MsgBoxAnswer a;
        if (r.isInput) {
            a.text = answer;
            a.cancelled = cancel;
        }
        return a;
    });
    const QDir folder(reports.path());
    const QStringList before = folder.entryList(QDir::Files);
    Print(w);   // Cancel
    cancel = false;
    Print(w);   // an empty name
    EXPECT_EQ(folder.entryList(QDir::Files), before);
    EXPECT_EQ(MsgBoxLog().size(), 2);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QStringLiteral("'.docx'")));
    EXPECT_EQ(MsgBoxLog()[0].defaultText, QStringLiteral("IEC413_"));
    answer = QStringLiteral("IEC413_run7");
    Print(w);
    const QString written = folder.filePath(QStringLiteral("IEC413_run7.docx"));
    EXPECT_TRUE(QFile::exists(written));
}

TEST_F(Iec413Document, AFolderThatCannotBeWrittenIsNamedAndNothingIsWritten)
{
    frmNewIEC413& w = Filled(PhaseSingle);
    gReportFolder = reports.file(QStringLiteral("missing/deeper"));
    ClearMsgBoxLog();
    Print(w);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("Error in function Print_IEC413_Word of module frmNewIEC413.\r\n")));
    EXPECT_TRUE(Written().isEmpty());
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Ready..."));
    EXPECT_TRUE(w.cmdPrint->isEnabled());
}

} // namespace
