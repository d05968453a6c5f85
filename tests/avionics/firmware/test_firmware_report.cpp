// The firmware-mode panels' reports: the record filled at a run, the printed page read back from its
// PDF, the document report from the generated templates, the refusal of text reports and the print
// request's formats.
#include "avionics/firmware/firmwarerig.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/testutil.h"
#include "compliance/report/frmIEC_Report_setup.h"
#include "compliance/report/windows.h"
#include "shell/forms.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/system/platformerror.h"
#include "platform/documents/printer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FirmwareReport : public FirmwareRig {
protected:
    void SetUp() override
    {
        FirmwareRig::SetUp();
        gInterfaceType = InterfaceSimulation;
        gAppVersion = QStringLiteral("5.2.1");
        gModelName = QStringLiteral("KQ4500");
        gSerialNumber = QStringLiteral("SN77");
        gReportHeader = {QStringLiteral("Korvanth"), QStringLiteral("Avionics Lab")};
        SetPrintToPdfFolder(pdfs.path());
        gReportFolder = out.path();
        gFileNamePrompt = NameAutomatic;
    }
    void TearDown() override
    {
        SetPrintToPdfFolder(QString());
        FirmwareRig::TearDown();
    }
    // A record as a completed AC run leaves it.
    static void CompletedAcRun(TestReportData& r, const FirmwareProfile& p)
    {
        FillReportRecord(r, p, 0, QStringLiteral("/x/IEC_Test/run1.160"), ModeAc, QDateTime::currentDateTime());
        r.TestResult = QStringLiteral("COMPLETED");
        r.EndTime = QStringLiteral("Friday, 4 March 2026 05:06:07");
    }
    QString PrintPage(frmFirmwareMode& w)
    {
        gReportFormat = ReportPrinter;
        const int before = int(PrintedPdfFiles().size());
        w.cmdPrint_Click();
        if (PrintedPdfFiles().size() != before + 1) return QStringLiteral("<nothing printed>");
        return PdfText(PrintedPdfFiles().last());
    }
    QByteArray DocumentXml(const QString& path)
    {
        DocxDocument back;
        back.open(path);
        ExpectValidPackage(back);
        return back.partData(QStringLiteral("word/document.xml"));
    }
    TempDir pdfs, out;
};

} // namespace

TEST_F(FirmwareReport, RecordFillByOutputMode)
{
    const FirmwareProfile& p = FirmwareProfileFor(FirmwareKind::Do160);
    gPhase[0].Voltage = 115.0f;
    gPhase[0].DcOffset = 27.5f;
    gFreq = 400.0f;
    TestReportData r;
    FillReportRecord(r, p, StdEurocae, QStringLiteral("/a/b/setup.160"), ModeAc, QDateTime::currentDateTime());
    EXPECT_EQ(r.Header1, "Korvanth");
    EXPECT_EQ(r.Header2, "Avionics Lab");
    EXPECT_EQ(r.Title, "EUROCAE ED-14D Immunity Test Report");
    EXPECT_EQ(r.TestFile, "setup.160");
    EXPECT_EQ(r.TestType, "AC Frequency and Voltage test");
    EXPECT_EQ(r.NominalVoltage, "115");
    EXPECT_EQ(r.NominalFrequency, "400");
    EXPECT_EQ(r.CommentsHeader, QStringLiteral("User Comments\r\n") + QString(72, '-'));
    EXPECT_FALSE(r.StartTime.isEmpty());

    FillReportRecord(r, p, StdAirbus, QString(), ModeDc, QDateTime::currentDateTime());
    EXPECT_EQ(r.Title, "AIRBUS DO-160 Immunity Test Report");
    EXPECT_EQ(r.TestFile, " ");
    EXPECT_EQ(r.TestType, "DC Voltage test");
    EXPECT_EQ(r.NominalVoltage, "27.5");
    EXPECT_EQ(r.NominalFrequency, "0");
    FillReportRecord(r, FirmwareProfileFor(FirmwareKind::Mil704), 0, QString(), ModeAcDc, QDateTime::currentDateTime());
    EXPECT_EQ(r.Title, "MIL-STD 704 Immunity Test Report");
    EXPECT_EQ(r.TestType, "Unknown");
    EXPECT_EQ(r.NominalVoltage, "0");
    EXPECT_TRUE(r.CommentsHeader.startsWith("User comments\r\n"));
    EXPECT_EQ(RecordNumber(115.25f), "115.25");
    EXPECT_EQ(RecordNumber(1234567.0f), "1234567");
}

TEST_F(FirmwareReport, PrintedPageOfACompletedAndAnAbortedAcRun)
{
    gOutputMode = ModeAc;
    gPhaseMode = PhaseSingle;
    frmFirmwareMode w(FirmwareKind::Do160);
    w.optStandard[StdEurocae]->setChecked(true);
    w.optGroup[1]->setChecked(true);
    w.Box(0)->setChecked(true);
    w.cmbInt->setCurrentText(QStringLiteral("3"));
    w.txtRepeat->setText(QStringLiteral("2"));
    w.txtObservations->setPlainText(QStringLiteral("Nothing unusual"));
    TestReportData& r = w.ReportRecord();
    CompletedAcRun(r, w.Profile());
    const QString page = PrintPage(w);
    for (const char* text : {"Korvanth", "Page 1 of 1", "Program version:", "KQ GUI; 5.2.1", "Model = KQ4500, Serial no.= Simulation",
                             "EUROCAE ED-14D TEST:", "COMPLETED", "  Time test completed:", "run1.160", "Vrms.", "400 Hz.",
                             "  Group number:", "Normal State Test options", "SELECTED", "SKIPPED",
                             "Power Interruption # 3, Repeat= 2:", "Frequency Modulation Level =", "Voltage Modulation Depth =",
                             "User Observations during test", "Nothing unusual"})
        EXPECT_TRUE(page.contains(QLatin1String(text))) << text << "\n" << page.toStdString();
    // Single-phase: the unbalance boxes are hidden and get no line; no DC category in AC.
    EXPECT_FALSE(page.contains("Voltage Unbalance"));
    EXPECT_FALSE(page.contains("DC product category"));
    EXPECT_EQ(PdfPageCount(PrintedPdfFiles().last()), 1);
    EXPECT_EQ(w.StatusText(), "Report written to " + PrintedPdfFiles().last());

    r.TestResult = QStringLiteral("USER ABORT");
    r.EndTime = QStringLiteral("NONE");
    w.optStandard[StdDo160D]->setChecked(true);
    const QString aborted = PrintPage(w);
    EXPECT_TRUE(aborted.contains("  Time test aborted:")) << aborted.toStdString();
    EXPECT_TRUE(aborted.contains("NONE"));
    EXPECT_FALSE(aborted.contains("Group number"));
}

TEST_F(FirmwareReport, PrintedPageOfADcRunAndBeforeAnyRun)
{
    gOutputMode = ModeDc;
    frmFirmwareMode w(FirmwareKind::Do160);
    w.optDCCat[1]->setChecked(true);
    // Before any run the record is empty: the page still comes out whole.
    const QString empty = PrintPage(w);
    for (const char* text : {" V DC.", "DC.", "  Time test aborted:", "TEST OPTIONS:", "User Observations during test"})
        EXPECT_TRUE(empty.contains(QLatin1String(text))) << text << "\n" << empty.toStdString();
    EXPECT_EQ(w.StatusText(), "Report written to " + PrintedPdfFiles().last());

    TestReportData& r = w.ReportRecord();
    FillReportRecord(r, w.Profile(), 0, QString(), ModeDc, QDateTime::currentDateTime());
    const QString page = PrintPage(w);
    EXPECT_TRUE(page.contains("28 V DC.")) << page.toStdString();
    EXPECT_TRUE(page.contains("  DC product category selected:"));
    EXPECT_TRUE(page.contains("Cat. B"));
    EXPECT_FALSE(page.contains("Frequency Modulation"));
}

TEST_F(FirmwareReport, PrintedPageOfMilStd704)
{
    gOutputMode = ModeAc;
    frmFirmwareMode w(FirmwareKind::Mil704);
    w.optStandard[Rev704D]->setChecked(true);
    CompletedAcRun(w.ReportRecord(), w.Profile());
    const QString page = PrintPage(w);
    for (const char* text : {"MIL-STD 704D-1980 TEST:", "Nominal freq. (Fn):", "Selected phase(s):", "Steady State Test options",
                             "Transient Test options", "Emergency Test options", "Abnormal Test options"})
        EXPECT_TRUE(page.contains(QLatin1String(text))) << text << "\n" << page.toStdString();
    EXPECT_FALSE(page.contains("DC product category"));
}

TEST_F(FirmwareReport, StartAndEndOfARunReadAlikeOnThePageAndInTheDocument)
{
    // A locale whose long time form has an AM/PM marker and a time-zone word: start and end of a completed
    // run take one form without the zone, in the record, on the printed page and in the document, which
    // the panel's own File > Report Setup... chooses after the printed page, with no second run.

    // The C locale back however the test ends.
    struct LocaleBack {
        ~LocaleBack() { QLocale::setDefault(QLocale::c()); }
    } localeBack;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Forms::Clear();
    RegisterReportWindows();
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    const QRegularExpression form(QStringLiteral("^[A-Z][a-z]+day, [A-Z][a-z]+ \\d{1,2}, \\d{4} \\d{1,2}:\\d\\d:\\d\\d [AP]M$"));
    // The value the printed page shows after `label`.
    auto pageValue = [](const QString& page, const QString& label) {
        for (const QString& line : page.split(QLatin1Char('\n')))
            if (line.contains(label)) return line.mid(line.indexOf(label) + label.size()).trimmed();
        return QStringLiteral("<no line>");
    };
    for (FirmwareKind kind : {FirmwareKind::Do160, FirmwareKind::Mil704}) {
        SCOPED_TRACE(int(kind));
        frmFirmwareMode w(kind);
        Tick(w, {0});
        w.cmdStart->click();
        const TestReportData& r = w.ReportRecord();
        ASSERT_EQ(r.TestResult, QStringLiteral("COMPLETED"));
        EXPECT_TRUE(form.match(r.StartTime).hasMatch()) << r.StartTime.toStdString();
        EXPECT_TRUE(form.match(r.EndTime).hasMatch()) << r.EndTime.toStdString();

        const QString page = PrintPage(w);
        EXPECT_EQ(pageValue(page, QStringLiteral("Time test started:")), r.StartTime);
        EXPECT_EQ(pageValue(page, QStringLiteral("Time test completed:")), r.EndTime);

        const QStringList sent = Unit(0).Lines();
        QTimer::singleShot(0, [] {
            if (auto* setup = qobject_cast<frmIEC_Report_setup*>(QApplication::activeModalWidget())) {
                setup->optReportFormat[ReportWord]->setChecked(true);
                setup->cmdOK->click();
            }
        });
        w.findChild<QAction*>(QStringLiteral("mnuFReportSetup"))->trigger();
        ASSERT_EQ(gReportFormat, ReportWord);
        w.cmdPrint_Click();
        const QString docx = w.StatusText().mid(QStringLiteral("Report written to ").size());
        ASSERT_TRUE(docx.endsWith(QStringLiteral(".docx"))) << w.StatusText().toStdString();
        const QByteArray xml = DocumentXml(docx);
        EXPECT_EQ(BookmarkText(xml, "Bk112"), r.StartTime);
        EXPECT_EQ(BookmarkText(xml, "Bk113"), r.EndTime);
        EXPECT_EQ(Unit(0).Lines(), sent);
    }
}

TEST_F(FirmwareReport, DocumentFromTheGeneratedTemplates)
{
    for (FirmwareKind kind : {FirmwareKind::Do160, FirmwareKind::Mil704}) {
        const bool do160 = kind == FirmwareKind::Do160;
        SCOPED_TRACE(do160);
        gOutputMode = ModeAc;
        gPhaseMode = PhaseThree;
        gReportFormat = ReportWord;
        frmFirmwareMode w(kind);
        const FirmwareDocumentNames names = DocumentNamesFor(w.Profile());
        const QString templ = QDir(QDir(ProgramFolder()).filePath("Reports")).filePath(names.templateName);
        ASSERT_TRUE(QFile::exists(templ)) << templ.toStdString();
        const QByteArray templateBytes = FileBytes(templ);
        TestReportData& r = w.ReportRecord();
        CompletedAcRun(r, w.Profile());
        FirmwareCompletedTests(kind) = {0};
        r.TestResult.clear();
        w.txtEUT->clear();
        w.Box(0)->setChecked(true);
        if (do160) {
            w.cmbInt->setCurrentText(QStringLiteral("3"));
            w.txtRepeat->setText(QStringLiteral("2"));
        }
        w.cmdPrint_Click();
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        const QString first = QDir(out.path()).filePath(names.prefix + "000000.docx");
        ASSERT_TRUE(QFile::exists(first));
        EXPECT_EQ(FileBytes(templ), templateBytes);
        const QByteArray xml = DocumentXml(first);
        EXPECT_EQ(BookmarkText(xml, "Bk105"), "115.0 V AC");
        EXPECT_EQ(BookmarkText(xml, "Bk106"), "400.0 Hz");
        EXPECT_EQ(BookmarkText(xml, "Bk107"), "User Abort");
        EXPECT_EQ(r.TestResult, "User Abort");
        EXPECT_EQ(BookmarkText(xml, "Bk108"), " ");
        EXPECT_EQ(r.EUT, " ");
        EXPECT_EQ(BookmarkText(xml, "Bk125"), "SELECTED");
        EXPECT_EQ(BookmarkText(xml, "Bk126"), "SKIPPED");
        if (do160) {
            EXPECT_EQ(BookmarkText(xml, "Bk505"), "N/A");
            EXPECT_EQ(BookmarkText(xml, "Bk122"), "Power Interruption # 3, Repeat= 2:");
            EXPECT_EQ(BookmarkText(xml, "Bk166"), "<no bookmark>");   // no DC category in AC: its row went
        } else {
            EXPECT_EQ(BookmarkText(xml, "Bk183"), "Under Frequency Test:");
            EXPECT_EQ(BookmarkText(xml, "Bk505"), "<no bookmark>");
        }
        // The next report takes the next number.
        w.cmdPrint_Click();
        EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath(names.prefix + "000001.docx")));
    }
}

TEST_F(FirmwareReport, DocumentOfADcRunHidesBoxesAndNamesTheCategory)
{
    gOutputMode = ModeDc;
    gReportFormat = ReportWord;
    frmFirmwareMode w(FirmwareKind::Do160);
    w.optStandard[StdEurocae]->setChecked(true);
    w.optDCCat[2]->setChecked(true);
    FillReportRecord(w.ReportRecord(), w.Profile(), StdEurocae, QString(), ModeDc, QDateTime::currentDateTime());
    w.cmdPrint_Click();
    const QByteArray xml = DocumentXml(QDir(out.path()).filePath("DO160-000000.docx"));
    EXPECT_EQ(BookmarkText(xml, "Bk105"), "28.0 V DC");
    EXPECT_EQ(BookmarkText(xml, "Bk106"), "DC");
    EXPECT_EQ(BookmarkText(xml, "Bk505"), "N/A");
    EXPECT_EQ(BookmarkText(xml, "Bk166"), "DC product category selected:");
    EXPECT_EQ(BookmarkText(xml, "Bk176"), "Cat. Z");
    // Normal box 3 (frequency modulation) is hidden in DC: its row leaves the table; box 5 has no depth.
    EXPECT_EQ(BookmarkText(xml, "Bk118"), "<no bookmark>");
    EXPECT_EQ(BookmarkText(xml, "Bk128"), "<no bookmark>");
    EXPECT_EQ(BookmarkText(xml, "Bk120"), "Under Voltage:");
}

// The printed page and the document name the source the run was made with, taken as the run started,
// whatever source is connected when they are printed. (A run in simulation is the panel's own, with no test
// ticked; a run with a source is the record its start fills.)
TEST_F(FirmwareReport, TheReportNamesTheSourceTheRunWasMadeWith)
{
    gOutputMode = ModeAc;
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        frmFirmwareMode w(FirmwareKind::Do160);
        UseReportSourceState(c.run);
        if (c.run.connected)
            FillReportRecord(w.ReportRecord(), w.Profile(), 0, QString(), ModeAc, QDateTime::currentDateTime());
        else
            w.cmdStart->click();
        UseReportSourceState(c.printed);
        ExpectReportsName(QLatin1String(c.named), [&w] { w.cmdPrint_Click(); });
    }
}

TEST_F(FirmwareReport, DocumentBeforeAnyRunAndPromptedNames)
{
    gOutputMode = ModeAc;
    gReportFormat = ReportWord;
    frmFirmwareMode w(FirmwareKind::Do160);
    // Prompted: Cancel writes nothing; a name is saved with ".docx" in the report folder ("Reports"
    // when the folder is empty).
    gFileNamePrompt = NamePrompt;
    comment.clear();
    w.cmdPrint_Click();
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    comment = QStringLiteral("MyReport");
    w.cmdPrint_Click();
    ASSERT_TRUE(QFile::exists(QDir(out.path()).filePath("MyReport.docx")));
    const QByteArray xml = DocumentXml(QDir(out.path()).filePath("MyReport.docx"));
    EXPECT_EQ(BookmarkText(xml, "Bk105"), "0.0 V DC");
    EXPECT_EQ(BookmarkText(xml, "Bk106"), "DC");
    EXPECT_EQ(BookmarkText(xml, "Bk510"), w.txtObservations->toPlainText());
    const MsgBoxRequest& ask = MsgBoxLog().last();
    EXPECT_TRUE(ask.prompt.startsWith("Enter filename for test report. The '.docx'"));
}

TEST_F(FirmwareReport, ATemplateWithoutABookmarkWritesNothing)
{
    // The generated template's bookmarks but one, each on a line of its own.
    TempDir templates;
    DocxDocument generated;
    generated.open(QDir(QDir(ProgramFolder()).filePath("Reports")).filePath("DO160Template.docx"));
    QStringList names = generated.bookmarkNames();
    ASSERT_TRUE(names.contains("Bk131"));
    names.removeAll("Bk131");
    QString description;
    for (const QString& n : names) description += "line {" + n + "}\n";
    DocxDocument doc;
    BuildDocxTemplate(description, doc);
    doc.saveAs(templates.file("DO160Template.docx"));
    doc.close();

    gOutputMode = ModeAc;
    frmFirmwareMode w(FirmwareKind::Do160);
    EXPECT_TRUE(PrintFirmwareWordReport(w.Profile(), w.ReportRecord(), w.ReportView(), templates.path()).isEmpty());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith("Error in function Print_DO160_Word of module frmRTCA.\r\n"));
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains("Bk131"));
    EXPECT_EQ(MsgBoxLog()[0].style & 0x70, vbCritical);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(FirmwareReport, TextFormatIsRefusedAndAnUnknownFormatDoesNothing)
{
    for (FirmwareKind kind : {FirmwareKind::Do160, FirmwareKind::Mil704}) {
        ClearMsgBoxLog();
        frmFirmwareMode w(kind);
        gReportFormat = ReportText;
        w.cmdPrint_Click();
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].prompt, kind == FirmwareKind::Do160
                                             ? "Sorry, text file output in RTCA/DO-160\r\nmode not supported."
                                             : "Sorry, text file output in MIL-STD 704\r\nmode not supported.");
        EXPECT_EQ(MsgBoxLog()[0].style & 0x70, vbInformation);
        gReportFormat = 3;
        w.cmdPrint_Click();
        EXPECT_EQ(MsgBoxLog().size(), 1);
        EXPECT_TRUE(PrintedPdfFiles().isEmpty());
        EXPECT_EQ(w.StatusText(), "Ready...");
        EXPECT_TRUE(w.cmdPrint->isEnabled());
    }
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}
