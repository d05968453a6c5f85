// The IEC 61000-4-27 reports as a reader sees them: test 1 run on the fake source (LAN), its document
// converted by the office suite and its printed pages, each read back.
#include "common/readablereport.h"
#include "common/windowcheck.h"
#include "iec427rig.h"
#include "measure/wave_logic.h"
#include "platform/widgets/graph.h"
#include "platform/documents/printer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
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

// Phase B's capture fetch answers "x". Its column of each capture file holds no samples of another phase,
// a line after the samples names it as not captured (the waveform window's reader takes it so too), the
// run's end names it, and a capture picked again from the list keeps it so: the print after it still names
// phase B, and neither graph draws it nor names it in its legend.
TEST_F(Iec427Rig, APhaseNotCapturedStaysSoInItsFileAndWhenItIsReadBack)
{
    TempDir captures, reports, reportsAgain, pdfs, pdfsAgain;
    UseSource();
    link.Source().SetValue(QStringLiteral("fetchText2"), QStringLiteral("x"));
    frmNewIEC427& w = Open();
    w.CaptureFolder = captures.path();
    w.mnuRAll_Click();
    ASSERT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_EQ(w.PhaseCaptured, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test completed. Not measured: phase B in 3 of 3 captures (the first W427_110.wfd)."));
    for (const char* name : {"W427_110.wfd", "W427_111.wfd", "W427_112.wfd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QFile::exists(CaptureFile(QLatin1String(name))));   // the folder of its own, not the program's
        const QByteArray bytes = ReadBytes(captures.file(name));
        QString error;
        const std::optional<Iec427Capture> c = ReadCaptureFile(bytes, &error);
        ASSERT_TRUE(c.has_value()) << qPrintable(error);
        EXPECT_EQ(c->captured, (std::array<bool, 3>{true, false, true}));
        ASSERT_EQ(c->count, kTracePoints);
        // The fake source's record: sample i of phase p is 1000 x p + i.
        for (int i : {0, 1, 1000, kTracePoints - 1}) {
            EXPECT_EQ(c->triples[size_t(3 * i)], float(1000 + i)) << i;
            EXPECT_EQ(c->triples[size_t(3 * i + 1)], 0.0f) << i;
            EXPECT_EQ(c->triples[size_t(3 * i + 2)], float(3000 + i)) << i;
        }
        EXPECT_TRUE(bytes.endsWith("\"Not measured: phase B\"\r\n"));
        // The waveform window's reader: a three-phase voltage trace of 2047 samples, every sample a number.
        const std::optional<WaveFile> f = ReadWaveFileText(bytes, &error);
        ASSERT_TRUE(f.has_value()) << qPrintable(error);
        EXPECT_EQ(f->kind, QStringLiteral("Three phase Voltage"));
        EXPECT_EQ(f->param, int(ParamThreeVolt));
        EXPECT_EQ(f->count, kTracePoints);
        EXPECT_EQ(f->captured, (std::array<bool, 3>{true, false, true}));
    }

    gReportFormat = ReportWord;
    SetReportIdentityForTest(QStringLiteral("SN27006"), reports.path());
    w.cmdPrint->setEnabled(true);
    w.cmdPrint->click();
    const RenderedDocument first = ExpectReadableDocumentIn(reports.path(), QStringLiteral("IEC427-phase-B-not-captured"));
    EXPECT_EQ(first.text().count(QStringLiteral("Not measured: phase B")), 1);

    // The first capture picked again: read back from its file.
    w.cmbWaveform->setCurrentIndex(0);
    ASSERT_EQ(w.StatusText(), QStringLiteral("Waveform transfer completed"));
    EXPECT_TRUE(w.ScopeCaptured);
    EXPECT_EQ(w.PhaseCaptured, (std::array<bool, 3>{true, false, true}));
    // The window's graph draws phases A and C alone, and passes the window check.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(w.pegoScope->isNoData(float(w.pegoScope->value(p, 100))), p == 1) << p;
    w.TabStrip1->setCurrentIndex(2);
    EXPECT_WINDOW_OK(&w);
    if (const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR"); !dir.isEmpty())
        SaveWindowImage(&w, QDir(dir).filePath(QStringLiteral("frmNewIEC427_phase_B_not_captured.png")));
    SetReportIdentityForTest(QStringLiteral("SN27006"), reportsAgain.path());
    w.cmdPrint->click();
    QString docx;
    const RenderedDocument again = ExpectReadableDocumentIn(reportsAgain.path(), QStringLiteral("IEC427-phase-B-read-back"), &docx);
    EXPECT_EQ(again.text().count(QStringLiteral("Not measured: phase B")), 1);
    EXPECT_EQ(DocumentPictureCount(docx), 1);
    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("IEC427-phase-B-read-back"));
    SetPrintToPdfFolder(QString());
    EXPECT_EQ(printed.text().count(QStringLiteral("Not measured: phase B")), 1);
    // The printed graph's legend names the phases it draws, and only those.
    EXPECT_TRUE(printed.text().contains(QStringLiteral("Phase A")));
    EXPECT_TRUE(printed.text().contains(QStringLiteral("Phase C")));
    EXPECT_FALSE(printed.text().contains(QStringLiteral("Phase B")));
}
