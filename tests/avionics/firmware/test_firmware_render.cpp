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
        gAppVersion = QStringLiteral("1.2.3");
        gManufacturer = QStringLiteral("Korvanth");
        gModelName = QStringLiteral("KQ45-3");
        gSerialNumber = QStringLiteral("SN16004");
        gReportHeader = {QStringLiteral("Lab A, EMC hall"), QStringLiteral("Bench 3")};
        gReportFolder = reports.path();
        gFileNamePrompt = NameAutomatic;
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        FirmwareRig::TearDown();
    }
    // Runs the ticked tests, then renders the panel's document and its printed page.
    void RunAndRender(frmFirmwareMode& w, std::initializer_list<int> entries, const QString& family)
    {
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
        Tick(w, entries);
        w.txtEUT->setText(QStringLiteral("Flight control computer FCC-2, 115 V 400 Hz"));
        w.txtTestedBy->setText(QStringLiteral("J. Doe"));
        w.cmdStart->click();
        ASSERT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
        w.txtObservations->setPlainText(QStringLiteral("No malfunction observed."));
        const QStringList furniture{gReportHeader[0], gReportHeader[1], QStringLiteral("Printed:")};

        gReportFormat = ReportWord;
        w.cmdPrint->click();
        const QStringList written = QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
        ASSERT_EQ(written.size(), 1);
        const QString docx = QDir(reports.path()).filePath(written[0]);
        ExpectReadablePages(RenderReportForTest(docx, family + QStringLiteral("-document")), FilledBookmarkTexts(docx), furniture);
        ExpectTablesHeadedAndFilled(docx);

        gReportFormat = ReportPrinter;
        SetPrintToPdfFolder(pdfs.path());
        w.cmdPrint->click();
        ASSERT_EQ(PrintedPdfFiles().size(), 1);
        ExpectReadablePages(RenderReportForTest(PrintedPdfFiles()[0], family + QStringLiteral("-printed")), {}, furniture);
    }

    TempDir reports, pdfs;
};

} // namespace

TEST_F(FirmwareRender, Do160AsAReaderSeesIt)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    RunAndRender(w, {0, 2}, QStringLiteral("DO160"));
}

TEST_F(FirmwareRender, Mil704AsAReaderSeesIt)
{
    frmFirmwareMode w(FirmwareKind::Mil704);
    RunAndRender(w, {0, 1}, QStringLiteral("MIL704"));
}
