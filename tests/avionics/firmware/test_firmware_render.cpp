// The firmware-mode reports as a reader sees them: a DO-160 and a MIL-STD-704 run of a few tests on the
// fake source, each panel's document converted by the office suite and its printed page, read back.
#include "avionics/firmware/firmwarerig.h"
#include "common/readablereport.h"
#include "common/testutil.h"
#include "platform/clock.h"
#include "platform/printer.h"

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
