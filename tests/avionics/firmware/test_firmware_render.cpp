// The firmware-mode reports as a reader sees them: a DO-160 and a MIL-STD-704 run of a few tests on the
// fake source, each panel's document converted by the office suite and its printed page, read back.
#include "avionics/firmware/firmwarerig.h"
#include "common/readablereport.h"
#include "common/testutil.h"
#include "platform/events/clock.h"
#include "platform/documents/printer.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class FirmwareRender : public FirmwareRig {
protected:
    void SetUp() override
    {
        FirmwareRig::SetUp();
        Clock::SetSpeed(60);
        SetReportIdentityForTest(QStringLiteral("SN16004"), reports.path());
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        FirmwareRig::TearDown();
    }
    // Runs the ticked tests, then renders the panel's document and its printed page.
    RenderedDocument RunAndRender(frmFirmwareMode& w, std::initializer_list<int> entries, const QString& family)
    {
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
        Tick(w, entries);
        w.txtEUT->setText(QStringLiteral("Flight control computer FCC-2, 115 V 400 Hz"));
        w.cmdStart->click();
        EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
        w.txtObservations->setPlainText(QStringLiteral("No malfunction observed."));

        gReportFormat = ReportWord;
        w.cmdPrint->click();
        QString docx;
        const RenderedDocument document = ExpectReadableDocumentIn(reports.path(), family, &docx);
        EXPECT_TRUE(document.text().contains(QStringLiteral("SN16004")));
        EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + docx);

        gReportFormat = ReportPrinter;
        SetPrintToPdfFolder(pdfs.path());
        w.cmdPrint->click();
        ExpectReadablePrintedReport(family);
        return document;
    }
    // Each options table stands on the page of its heading, with all its rows.
    static void ExpectTablesWithTheirHeadings(const RenderedDocument& document, const QList<QPair<QString, QString>>& headingAndLastRow)
    {
        for (const auto& [heading, last] : headingAndLastRow) {
            int at = -1;
            for (int p = 0; p < document.pages.size() && at < 0; ++p)
                if (document.pages[p].contains(heading)) at = p;
            ASSERT_GE(at, 0) << heading.toStdString();
            const QString page = document.pages[at];
            EXPECT_TRUE(page.lastIndexOf(last) > page.indexOf(heading))
                << "\"" << last.toStdString() << "\" does not stand on the page of \"" << heading.toStdString() << "\"";
        }
    }

    TempDir reports, pdfs;
};

} // namespace

TEST_F(FirmwareRender, Do160AsAReaderSeesIt)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    const RenderedDocument document = RunAndRender(w, {0, 2}, QStringLiteral("DO160"));
    ExpectTablesWithTheirHeadings(document, {{QStringLiteral("Abnormal test options"), QStringLiteral("Voltage Surge")}});
}

TEST_F(FirmwareRender, Mil704AsAReaderSeesIt)
{
    frmFirmwareMode w(FirmwareKind::Mil704);
    RunAndRender(w, {0, 1}, QStringLiteral("MIL704"));
}

namespace {

// The left edge of the value that follows `label` on its line (the label's words in order), in points;
// -1 when the label or its value is not found. (The PDF lists words in the order they were drawn, not
// always line by line.)
double ValueColumn(const QList<PdfWord>& words, const QString& label)
{
    const QStringList parts = label.split(QLatin1Char(' '));
    const auto sameLine = [](const PdfWord& a, const PdfWord& b) { return a.page == b.page && qAbs(a.yMin - b.yMin) < 2; };
    for (qsizetype i = 0; i + parts.size() <= words.size(); ++i) {
        bool match = true;
        for (qsizetype k = 0; k < parts.size() && match; ++k) match = words[i + k].text == parts[k] && sameLine(words[i + k], words[i]);
        if (!match) continue;
        const PdfWord& last = words[i + parts.size() - 1];
        double value = -1;
        for (const PdfWord& w : words)
            if (sameLine(w, last) && w.xMin > last.xMax && (value < 0 || w.xMin < value)) value = w.xMin;
        return value;
    }
    return -1;
}

// The rendered line that holds `text`, from the first line that holds `after` on.
QString LineWith(const RenderedDocument& document, const QString& text, const QString& after = {})
{
    bool past = after.isEmpty();
    for (const QString& line : document.text().split(QLatin1Char('\n'))) {
        past = past || line.contains(after);
        if (past && line.contains(text)) return line;
    }
    return {};
}

} // namespace

// Runs cut short, as a lab reads their reports: a DO-160 run whose middle test the source refuses, and a
// MIL-STD-704 run stopped by Abort during its second test. Each document names the selected tests that did
// not complete, beside the tests that did, and claims no completion; both are converted in one run of the
// office suite. The DO-160 document's values stand in one column.
TEST_F(FirmwareRender, ARunCutShortNamesTheTestsNotCompleted)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    gReportFormat = ReportWord;
    QStringList captions[2];

    {
        FakeFaults refuse;
        refuse.errorAfter = QStringLiteral("ABN:VOLT:UND");
        refuse.errorCode = -221;
        refuse.errorText = QStringLiteral("Settings conflict");
        Unit(0).SetFaults(refuse);
        frmFirmwareMode w(FirmwareKind::Do160);
        Tick(w, {0, 15, 16});
        w.txtTestedBy->setText(QStringLiteral("J. Operator"));
        w.txtPressure->setText(QStringLiteral("1013 hPa"));
        for (int e : {0, 15, 16}) captions[0] << w.Box(e)->text().remove(QLatin1Char('&')) + QLatin1Char(':');
        w.cmdStart->click();
        EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("NOT COMPLETED"));
        EXPECT_EQ(w.StatusText(), QStringLiteral("Test sequence ended: not every selected test completed."));
        w.cmdPrint->click();
        // The printed page says the same.
        gReportFormat = ReportPrinter;
        SetPrintToPdfFolder(pdfs.path());
        w.cmdPrint->click();
        const RenderedDocument printed = ExpectReadablePrintedReport(QStringLiteral("DO160-cut-short"));
        EXPECT_EQ(printed.text().count(QStringLiteral("not completed")), 1) << printed.text().toStdString();
        EXPECT_TRUE(LineWith(printed, captions[0][1]).contains(QStringLiteral("SELECTED, not completed")));
        EXPECT_TRUE(printed.text().contains(QStringLiteral("Time test ended:")));
        EXPECT_FALSE(printed.text().contains(QStringLiteral("Time test completed:")));
        SetPrintToPdfFolder(QString());
        gReportFormat = ReportWord;
    }
    {
        Unit(0).SetFaults({});
        frmFirmwareMode w(FirmwareKind::Mil704);
        Watch(w);
        Tick(w, {0, 1});
        for (int e : {0, 1}) captions[1] << w.Box(e)->text().remove(QLatin1Char('&')) + QLatin1Char(':');
        int running = 0;
        onStatus = [&](const QString& t) {
            if (t.endsWith(QLatin1String(" in progress")) && ++running == 2) w.cmdAbort->click();
        };
        w.cmdStart->click();
        EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("USER ABORT"));
        w.cmdPrint->click();
    }

    QStringList paths;
    for (const QString& name : QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name))
        paths << reports.file(name);
    ASSERT_EQ(paths.size(), 2);   // "DO160-..." and "MIL704-..."
    const QList<RenderedDocument> rendered =
        RenderReportsForTest(paths, {QStringLiteral("DO160-cut-short"), QStringLiteral("MIL704-cut-short")});
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(paths[d].toStdString());
        const RenderedDocument& document = rendered[d];
        ASSERT_TRUE(document.ok()) << document.error.toStdString();
        ExpectReadablePages(document, FilledBookmarkTexts(paths[d]), ReportFurnitureForTest());
        ExpectTablesHeadedAndFilled(paths[d]);
        EXPECT_EQ(document.text().count(QStringLiteral("not completed")), 1) << document.text().toStdString();
        // DO-160: the first and last tests completed, the refused one did not. MIL-STD-704: the first test
        // completed, the one aborted did not.
        const int notCompleted = 1;
        const QString table = d == 0 ? QStringLiteral("Abnormal test options") : QStringLiteral("Steady State test options");
        for (int k = 0; k < captions[d].size(); ++k) {
            // DO-160: the first test on the Normal State tab, the others on the Abnormal tab.
            const QString line = LineWith(document, captions[d][k], d == 0 && k == 0 ? QString() : table);
            EXPECT_TRUE(line.contains(QStringLiteral("SELECTED"))) << line.toStdString();
            EXPECT_EQ(line.contains(QStringLiteral("not completed")), k == notCompleted) << line.toStdString();
        }
    }
    EXPECT_TRUE(rendered[0].text().contains(QStringLiteral("NOT COMPLETED")));
    EXPECT_TRUE(rendered[1].text().contains(QStringLiteral("USER ABORT")));
    EXPECT_TRUE(LineWith(rendered[1], QStringLiteral("Time test ended:")).contains(QStringLiteral("NONE")));

    // The values of the DO-160 document's test information stand in one column.
    QString error;
    const QList<PdfWord> words = PdfWords(rendered[0].pdf, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const double column = ValueColumn(words, QStringLiteral("Test operator:"));
    ASSERT_GT(column, 0);
    for (const char* label : {"AC source:", "Humidity:", "Pressure:", "Program version:", "Ambient temperature:",
                              "Nominal frequency (Fn):", "EUROCAE group:"})
        EXPECT_NEAR(ValueColumn(words, QLatin1String(label)), column, 1.0) << label;
}

// A DO-160 run whose output the source refuses at its first test and which queues an error while the second
// is polled: both tests run and the run completes, and the printed page and the document name the source's
// text under each test's line ("source reported before the test:", then each entry whole on a line of its
// own, one that holds "; " too), within the page.
TEST_F(FirmwareRender, WhatTheSourceReportedAroundATestStandsWithIt)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    FakeFaults refuse;
    refuse.refuseAt = QStringLiteral("outp on");
    refuse.refuseRepeat = 1;
    refuse.errorCode = -221;
    refuse.errorText = QStringLiteral("Settings conflict; relay open");
    Unit(0).SetFaults(refuse);
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    Tick(w, {15, 16});
    int started = 0;
    onStatus = [&](const QString& t) {
        if (t.endsWith(QLatin1String(" in progress")) && ++started == 2) Unit(0).PushError(-350, QStringLiteral("Queue overflow"));
    };
    w.cmdStart->click();
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
    // The printed page and the document: the note under the test's line, each entry on a line of its own (as
    // the PDF's text reads it: "fl" stands as one glyph there).
    const auto namesTheSourcesText = [&w](const RenderedDocument& r) {
        const QString drop = w.Box(15)->text().remove(QLatin1Char('&')) + QLatin1Char(':');
        EXPECT_TRUE(LineWith(r, drop).contains(QStringLiteral("SELECTED"))) << r.text().toStdString();
        for (const char* line : {"source reported before the test:", "-221,\"Settings con", "source reported after the test:",
                                 "-350,\"Queue over"})
            EXPECT_FALSE(LineWith(r, QLatin1String(line), drop).isEmpty()) << line << ": " << r.text().toStdString();
        EXPECT_TRUE(LineWith(r, QStringLiteral("-221,\"Settings con"), drop).contains(QStringLiteral("relay open\"")))
            << r.text().toStdString();
    };
    EXPECT_TRUE(statuses.contains(QStringLiteral("Source reported before the test: -221,\"Settings conflict; relay open\"")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Completed. Source reported before the test: -221,\"Settings conflict; relay open\"")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Source reported after the test: -350,\"Queue overflow\"")));

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    w.cmdPrint->click();
    namesTheSourcesText(ExpectReadablePrintedReport(QStringLiteral("DO160-source-reported")));
    SetPrintToPdfFolder(QString());

    gReportFormat = ReportWord;
    w.cmdPrint->click();
    namesTheSourcesText(ExpectReadableDocumentIn(reports.path(), QStringLiteral("DO160-source-reported")));
}
