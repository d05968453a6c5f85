// The IEC 61000-4-13 reports as a reader sees them: a three-phase run on the fake source (flat top,
// overswing and the frequency sweep; the harmonics and the Meister curve skipped), its document
// converted by the office suite and its printed report, each read back page by page.
#include "compliance/iec413/iec413rig.h"
#include "common/readablereport.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "platform/printer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class Iec413Render : public Iec413Window {
protected:
    void SetUp() override
    {
        Iec413Window::SetUp();
        Clock::SetSpeed(400);
        gWaveListCount = 0;
        gAppVersion = QStringLiteral("1.2.3");
        gManufacturer = QStringLiteral("Korvanth");
        gModelName = QStringLiteral("KQ45-3");
        gSerialNumber = QStringLiteral("SN40817");
        gReportHeader = {QStringLiteral("Lab A, EMC hall"), QStringLiteral("Bench 3")};
        gReportFolder = reports.path();
        gFileNamePrompt = NameAutomatic;
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        Iec413Window::TearDown();
    }
    // A three-phase run: flat top, overswing and the sweep with a resonance point on phase B.
    frmNewIEC413& Run()
    {
        gPhaseMode = PhaseThree;
        UseGpib(1);
        link.Source().SetValue(QStringLiteral("freq"), QStringLiteral("60"));
        for (int p = 1; p <= 3; ++p) {
            link.Source().SetValue(QStringLiteral("iec413SweepFreq%1").arg(p), QStringLiteral("34,50,66,82"));
            link.Source().SetValue(QStringLiteral("iec413SweepCurr%1").arg(p), QStringLiteral("1.25,2.5,3.75,1.5"));
            link.Source().SetValue(QStringLiteral("iec413ResFreq%1").arg(p), p == 2 ? QStringLiteral("66") : QStringLiteral("0"));
            link.Source().SetValue(QStringLiteral("iec413ResCurr%1").arg(p), p == 2 ? QStringLiteral("3.75") : QStringLiteral("0"));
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
        w.txtTestedBy->setText(QStringLiteral("J. Doe"));
        w.txtObservations->setPlainText(QStringLiteral("No malfunction observed."));
        w.mnuRAll_Click();
        return w;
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
    const QStringList written = QDir(reports.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QString docx = QDir(reports.path()).filePath(written[0]);
    const RenderedDocument document = RenderReportForTest(docx, QStringLiteral("IEC413-document"));
    const QStringList furniture{gReportHeader[0], gReportHeader[1], QStringLiteral("Printed:")};
    ExpectReadablePages(document, FilledBookmarkTexts(docx), furniture);
    ExpectTablesHeadedAndFilled(docx);

    gReportFormat = ReportPrinter;
    SetPrintToPdfFolder(pdfs.path());
    Print(w);
    const QStringList printed = PrintedPdfFiles();
    ASSERT_FALSE(printed.isEmpty());
    for (int i = 0; i < printed.size(); ++i) {
        const RenderedDocument pages = RenderReportForTest(printed[i], QStringLiteral("IEC413-printed-%1").arg(i + 1));
        ExpectReadablePages(pages, {}, furniture);
    }
}
