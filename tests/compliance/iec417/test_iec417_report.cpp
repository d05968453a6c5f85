// The DC ripple test's printed report (to PDF, read back with pdftotext), the text refusal, and the
// observation lines and filler it shares with the DC dips report.
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/testutil.h"
#include "compliance/iec417/iec417_report.h"
#include "iec417rig.h"
#include "platform/documents/docx.h"
#include "platform/documents/printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

TEST(Iec417Report, ObservationLinesAndFiller)
{
    int counted = 0;
    const QString l250 = QString(250, u'x');
    const QList<PrintedLine> lines =
        DcObservationLines(QStringLiteral("Observations:\r\n\r\n") + l250 + QStringLiteral("\r\n") + QString(101, u'y') +
                               QStringLiteral("\r\nlast"),
                           &counted);
    QStringList texts;
    for (const PrintedLine& l : lines) texts << l.first().second;
    EXPECT_EQ(texts, (QStringList{"Observations:", "", QString(100, u'x'), QString(100, u'x'), QString(50, u'x'),
                                  QString(100, u'y'), "y", "last"}));
    EXPECT_EQ(counted, 1 + 1 + 2 + 2 + 1);
    DcObservationLines(QStringLiteral("Observations:\n"), &counted);
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(DcFillerLines(3601, 7), 19);
    EXPECT_EQ(DcFillerLines(3600, 7), 26);
    EXPECT_EQ(DcFillerLines(4000, 26), 0);
    EXPECT_EQ(DcReportTestFile(QString()), QStringLiteral(" "));
    EXPECT_EQ(DcReportTestFile(QStringLiteral("C:\\tests\\")), QStringLiteral("None"));
    EXPECT_EQ(DcReportTestFile(QStringLiteral("/t/ripple.417")), QStringLiteral("ripple.417"));
}

class Iec417Print : public Iec417Rig {};

// The document's reading paragraphs: a measured reading keeps its filled bookmark, one not measured says
// so beside its label, and with none measured "Not measured" stands once.
TEST(Iec417Report, ReadingParagraphsSayWhatWasNotMeasured)
{
    using P = std::array<std::optional<QString>, 3>;
    EXPECT_EQ(Iec417ReadingParagraphs({"115.0", "2.00", "230"}), (P{}));
    EXPECT_EQ(Iec417ReadingParagraphs({"115.0", "", "230"}), (P{std::nullopt, QStringLiteral("Current DC:\tNot measured"), std::nullopt}));
    EXPECT_EQ(Iec417ReadingParagraphs({"", "", ""}), (P{QStringLiteral("Not measured"), QString(), QString()}));
}

TEST_F(Iec417Print, StoppedRunPrintsTheStopTimeAndTheObservations)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    gAppTitle = QStringLiteral("KQ GUI");
    gManufacturer = QStringLiteral("Korvanth");
    frmNewIEC417 w;
    w.txtTestTime->setText(QStringLiteral("0.1"));
    w.ReportData.TestResult = QStringLiteral("PASS");   // an earlier verdict: cleared by the run
    QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&w](const QString& t) {
        if (t == PreTestStatus(2)) w.cmdAbort->click();
    });
    w.cmdStart->click();
    w.txtObservation->setPlainText(QStringLiteral("Observations:\nEUT rebooted once"));
    w.cmdPrint->click();
    const QStringList pdfs = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(pdfs.size(), 1);
    const QString text = PdfText(pdfs[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("EN/IEC 61000-4-17 Test Report")));
    // A stopped run ended without its verdict: its end is no completion.
    EXPECT_TRUE(text.contains(QStringLiteral("Time test aborted:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Time test completed:")));
    EXPECT_TRUE(text.contains(w.ReportData.EndTime));
    EXPECT_TRUE(text.contains(QStringLiteral("DC Ripple Immunity test, Level 1 : 2 % of Vdc pp")));
    EXPECT_TRUE(text.contains(QStringLiteral("SELECTED")));
    EXPECT_TRUE(text.contains(QStringLiteral("SKIPPED")));
    EXPECT_TRUE(text.contains(QStringLiteral("EUT rebooted once")));
    EXPECT_TRUE(text.contains(QStringLiteral("Printed on:")));
    EXPECT_TRUE(w.ReportData.TestResult.isEmpty());
    // One page: the filler leaves the closing line and the footer on it.
    EXPECT_EQ(PdfPageCount(pdfs[0]), 1);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + pdfs[0]);
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    w.SettingsChanged = false;
}

// The printed page and the document name the source the run was made with (its record filled as the run
// starts), whatever source is connected when they are printed.
TEST_F(Iec417Print, TheReportNamesTheSourceTheRunWasMadeWith)
{
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        frmNewIEC417 w;
        UseReportSourceState(c.run);
        w.FillReportRecord();   // as a run starts it
        UseReportSourceState(c.printed);
        ExpectReportsName(QLatin1String(c.named), [&w] { w.PrintReport(); });
        w.SettingsChanged = false;
    }
}

TEST_F(Iec417Print, TextReportIsRefused)
{
    gReportFormat = ReportText;
    frmNewIEC417 w;
    prompts.clear();
    w.PrintReport();
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Sorry, text file output in EN 61000-4-17\r\nmode not supported.")});
    EXPECT_EQ(w.StatusText(), QStringLiteral("Ready..."));
}

TEST_F(Iec417Print, DocumentFromTheTemplateWithNextFreeNames)
{
    TempDir dir;
    gReportFormat = ReportWord;
    gFileNamePrompt = NameAutomatic;
    gReportFolder = dir.path();
    gReportHeader = {QStringLiteral("Lab A"), QStringLiteral("Bench 3")};
    const QString templ = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Reports/IEC417Template.docx"));
    ASSERT_TRUE(QFile::exists(templ));
    const QByteArray before = ReadBytes(templ);
    frmNewIEC417 w;
    w.txtTestTime->setText(QStringLiteral("0.1"));
    QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&w](const QString& t) {
        if (t == PreTestStatus(1)) w.cmdAbort->click();
    });
    w.cmdStart->click();
    w.cmdPrint->click();
    const QStringList written = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("IEC417-")) && written[0].endsWith(QStringLiteral(".docx")));
    EXPECT_EQ(ReadBytes(templ), before);
    DocxDocument doc;
    doc.open(dir.file(written[0]));
    const QString body = PartText(doc.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(body.contains(QStringLiteral("User Abort")));
    EXPECT_TRUE(body.contains(QStringLiteral("EN/IEC 61000-4-17 Test Report")));
    EXPECT_TRUE(body.contains(QStringLiteral("Not Selected")));
    EXPECT_TRUE(body.contains(w.ReportData.StartTime));
    EXPECT_EQ(w.ReportData.TestResult, QStringLiteral("User Abort"));
    QString parts;
    for (auto it = doc.parts().begin(); it != doc.parts().end(); ++it)
        if (it.key().contains(QLatin1String("header")) || it.key().contains(QLatin1String("footer"))) parts += PartText(it.value());
    EXPECT_TRUE(parts.contains(QStringLiteral("Bench 3")));
    EXPECT_TRUE(parts.contains(QStringLiteral("Printed:")));
    bool picture = false;
    for (auto it = doc.parts().begin(); it != doc.parts().end(); ++it) picture = picture || it.key().startsWith(QLatin1String("word/media/"));
    EXPECT_TRUE(picture);

    // Prompt mode: Cancel writes nothing.
    gFileNamePrompt = NamePrompt;
    w.cmdPrint->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    w.SettingsChanged = false;
}

} // namespace
