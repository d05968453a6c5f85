// The test report record and the three report back-ends: text file, printer (to PDF) and document.
#include "common/qtprinters.h"
#include "io/programreset.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/testutil.h"
#include "compliance/services/dcreport.h"
#include "compliance/services/state.h"
#include "compliance/services/testreport.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetComplianceServicesState();
        gAppTitle = QStringLiteral("KQ GUI");
        gAppVersion = QStringLiteral("5.2.1");
        gManufacturer = QStringLiteral("Korvanth");
        ClearMsgBoxLog();
        SetMsgBoxResponder(nullptr);
    }
    void TearDown() override { SetMsgBoxResponder(nullptr); }

    // A fluctuation-test grid: 5 columns, 10 rows, three steps filled.
    static void FillGrid(Grid& g, int rows = 10, int filled = 3)
    {
        g.setMaxCols(5);
        g.setMaxRows(rows);
        const char* caps[] = {"Volt", "Freq", "Time", "Slew", "Repeat"};
        for (int c = 1; c <= 5; ++c) g.setText(0, c, QLatin1String(caps[c - 1]));
        for (int r = 1; r <= filled; ++r)
            for (int c = 1; c <= 5; ++c)
                if (!(r == 2 && c == 3)) g.setText(r, c, QString::number(r * 10 + c));
    }
    static TestReportData Record()
    {
        TestReportData r;
        r.Header1 = QStringLiteral("Korvanth");
        r.Header2 = QStringLiteral("Compliance Test System");
        r.Title = QStringLiteral(" EN/IEC 61000-4-14 Test Report");
        r.TestFile = QStringLiteral("/home/op/IEC_Test/flicker.414_Fluc");
        r.TestType = QStringLiteral("Voltage Fluctuations test");
        r.NominalVoltage = QStringLiteral("230");
        r.NominalFrequency = QStringLiteral("50");
        r.TestResult = QStringLiteral("NONE, User abort");
        r.EUT = QStringLiteral("Drive X");
        r.TestedBy = QStringLiteral("Lab 3");
        r.Comment = QStringLiteral("first run");
        r.Temperature = QStringLiteral("21");
        r.Humidity = QStringLiteral("40");
        r.Pressure = QStringLiteral("101");
        r.StartTime = QStringLiteral("03-04-2026, 05:00:00");
        r.EndTime = QStringLiteral("03-04-2026, 05:05:00");
        return r;
    }
};

TEST(TestReportRecord, FieldsByNumberAndFixedDateForms)
{
    TestReportData r;
    r[0] = QStringLiteral("h");
    r[32] = QStringLiteral("ABC");
    r.at(19) = QStringLiteral("12 A");
    EXPECT_EQ(r.Header1, QStringLiteral("h"));
    EXPECT_EQ(r.Phases, QStringLiteral("ABC"));
    EXPECT_EQ(r.PeakInrush, QStringLiteral("12 A"));
    EXPECT_EQ(TestReportData::FieldName(21), QStringLiteral("StandardEdition"));
    EXPECT_EQ(TestReportData::FieldName(31), QStringLiteral("Spare31"));
    EXPECT_THROW(r[33], std::out_of_range);
    EXPECT_EQ(ReportDateTime(kWhen), QStringLiteral("03-04-2026, 05:06:07"));
}

// The run's record keeps the source the run was made with, taken when it starts (BeginDcReportRecord for the
// DC tests' record): the report names it, whatever is connected when it is printed. With no run made, the
// report names the source connected then, "Simulation" in place of the serial number when none is. The
// program's own serial number stays as it was (other files read it).
TEST(TestReportRecord, TheReportNamesTheSourceItsRunWasMadeWith)
{
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        UseReportSourceState(c.run);
        TestReportData record;
        record.Source.TakeAtRunStart();
        DcReportData dcRecord;
        BeginDcReportRecord(dcRecord, QStringLiteral("t"), QString(), {}, kWhen);
        UseReportSourceState(c.printed);
        EXPECT_EQ(ReportSourceIdentity(record.Source.Reported()), QLatin1String(c.named));
        EXPECT_EQ(ReportSourceIdentity(dcRecord.Source.Reported()), QLatin1String(c.named));
        const QList<PrintedLine> lines = DcReportHeadLines(dcRecord, {QStringLiteral("KQ GUI"), QStringLiteral("5.2.1"),
                                                                      dcRecord.Source.Reported()},
                                                           QStringLiteral("Page 1"));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const PrintedLine& l) { return l.last().second == QLatin1String(c.named); }));
        EXPECT_EQ(gSerialNumber, QLatin1String(c.printed.serial));
    }
    for (const bool connected : {false, true}) {
        ResetProgramState();
        UseReportSourceState({connected, "KQ45-3", "SN29001"});
        const TestReportData none;
        EXPECT_EQ(ReportSourceIdentity(none.Source.Reported()),
                  QStringLiteral("Model = KQ45-3, Serial no.= ") + (connected ? QStringLiteral("SN29001") : QStringLiteral("Simulation")));
        EXPECT_FALSE(none.Source.RunMade());
    }
    ResetProgramState();
}

TEST(TestReportRecord, SystemDateAndTimeWithoutATimeZoneWord)
{
    // The locale's long date and long time, whose time-zone word (at the end of most forms, at the front
    // of some, in brackets or after a comma in a few) is left out with what framed it: a run's start and end
    // read alike.

    // The C locale back however the test ends.
    struct LocaleBack {
        ~LocaleBack() { QLocale::setDefault(QLocale::c()); }
    } localeBack;
    const QDateTime afternoon(QDate(2026, 3, 4), QTime(15, 5, 44));
    const struct {
        QLocale locale;
        QString text;
    } cases[] = {
        {QLocale::c(), QStringLiteral("Wednesday, 4 March 2026 15:05:44")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Wednesday, March 4, 2026 3:05:44 PM")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Mittwoch, 4. März 2026 15:05:44")},
        {QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("2026年3月4日星期三 15:05:44")},
        // The zone in brackets, or after a comma: neither is left behind.
        {QLocale(QLocale::Catalan, QLocale::Spain), QStringLiteral("dimecres, 4 de març de 2026 15:05:44")},
        {QLocale(QLocale::Belarusian, QLocale::Belarus), QStringLiteral("серада, 4 сакавіка 2026 г. 15:05:44")},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(SystemDateTime(afternoon), c.text) << qPrintable(c.locale.name());
        // A time in UTC reads the same: no "UTC" after it.
        EXPECT_EQ(SystemDateTime(QDateTime(afternoon.date(), afternoon.time(), Qt::UTC)), c.text);
    }
}

TEST_F(ReportTest, TextReportByteForByte)
{
    TempDir dir;
    Grid g;
    FillGrid(g);
    TestReportData r = Record();
    const QString path = dir.file(QStringLiteral("report.txt"));
    ASSERT_EQ(WriteIECTextReport(g, r, path, kWhen), 0);
    const QString rule(79, QLatin1Char('-'));
    const QStringList expected = {
        "Korvanth", "Compliance Test System", "", " EN/IEC 61000-4-14 Test Report", rule,
        "Print Date           = 03-04-2026 05:06:07", "Program version      = KQ GUI; 5.2.1", rule,
        "IEC TEST RESULT      = NONE, User abort", rule,
        "Time test started    = 03-04-2026, 05:00:00",
        "Time test aborted    = 03-04-2026, 05:05:00",
        "Selected test file   = flicker.414_Fluc",
        "Selected test type   = Voltage Fluctuations test",
        "Test operator        = Lab 3", rule, "TEST CONDITIONS:", rule,
        "Nominal voltage (Un) = 230 Vrms.", "Nominal freq. (Fn)   = 50 Hz.",
        "Ambient Temperature  = 21", "Relative Humidity    = 40", "Pressure             = 101",
        "Equipment under test description: ", "Drive X",
        "User comment regarding this test: ", "first run", rule, rule,
        "Step no.\tVolt\tFreq\tTime\tSlew\tRepeat",
        "1\t11\t12\t13\t14\t15", "2\t21\t22\t\t24\t25", "3\t31\t32\t33\t34\t35", "4\t\t\t\t\t",
        "", "KorvanthPrinted on: " + GeneralDateTime(kWhen)};
    EXPECT_EQ(FileBytes(path), (expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    // The caller's record keeps the file name alone.
    EXPECT_EQ(r.TestFile, QStringLiteral("flicker.414_Fluc"));
}

TEST_F(ReportTest, TextReportEndsAtTheLastRowAndNamesACompletedRun)
{
    Grid g;
    FillGrid(g, 4, 4);
    TestReportData r = Record();
    r.TestResult = QStringLiteral("PASS");
    r.Phases = QStringLiteral("ABC");
    r.PeakInrush = QStringLiteral("35.2 A");
    const QStringList lines = BuildTextReportLines(g, r, kWhen);
    EXPECT_TRUE(lines.contains(QStringLiteral("Time test completed  = 03-04-2026, 05:05:00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Selected phase(s)    = ABC")));
    const qsizetype inrush = lines.indexOf(QStringLiteral("Peak inrush current test: "));
    ASSERT_GT(inrush, 0);
    EXPECT_EQ(lines[inrush + 1], QStringLiteral("35.2 A"));
    // The regulation check the window shows stands on a line of its own in the text and the printed report.
    r.RegulationCheck = QStringLiteral("Source voltage regulation check FAIL: 150.0 V at 207.0 V set is beyond 2 %; Not measured at 253.0 V set");
    EXPECT_TRUE(BuildTextReportLines(g, r, kWhen).contains(r.RegulationCheck));
    // The printed page's header lines never wrap: the readings stand one to a line.
    EXPECT_TRUE(BuildPrinterHeader(r, kWhen).contains(QStringLiteral("/n  Source voltage regulation check FAIL:/n    150.0 V at 207.0 V set is "
                                                                     "beyond 2 %/n    Not measured at 253.0 V set/n")));
    // All four rows filled: every one of them is written.
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("4\t41\t42\t43\t44\t45"));
}

// A run that ended without its verdict (the operator's stop, a refused command, a lost source, a setting
// refused) is never said to have completed; a verdict, and a report before any run, keep the line the report has always had.
TEST_F(ReportTest, AnEndWithoutAVerdictIsNoCompletion)
{
    Grid g;
    FillGrid(g, 2, 4);
    struct Case { const char* result; bool aborted; };
    const Case cases[] = {{"PASS", false},
                          {"FAIL", false},
                          {"", false},
                          {"NONE, User abort", true},
                          {"Test aborted: the source reported -221,\"Settings conflict\".", true},
                          {"Test aborted. Frequency setting error.", true},
                          {"Flat Top Curve Test: the source reported -221,\"Settings conflict\". Test aborted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        TestReportData r = Record();
        r.TestResult = QLatin1String(c.result);
        EXPECT_EQ(IsAbortedResult(r.TestResult), c.aborted);
        const QStringList lines = BuildTextReportLines(g, r, kWhen);
        const QString end = (c.aborted ? QStringLiteral("Time test aborted    = ") : QStringLiteral("Time test completed  = ")) + r.EndTime;
        EXPECT_TRUE(lines.contains(end)) << lines.join(u'|').toStdString();
        // The page of the DC and 4-13 reports: an empty result there is a stopped run.
        const QList<PrintedLine> run = ReportRunLines(r.StartTime, r.EndTime, r.TestResult, r.TestFile, r.TestType, r.TestedBy);
        EXPECT_EQ(run[1][0].second, c.aborted || r.TestResult.isEmpty() ? QStringLiteral("  Time test aborted:")
                                                                         : QStringLiteral("  Time test completed:"));
    }
    EXPECT_EQ(ReportRunLines(QString(), QString(), QStringLiteral("PASS"), QString(), QString(), QString())[1][0].second,
              QStringLiteral("  Time test aborted:"));
}

TEST_F(ReportTest, FailedTextReportLeavesTheOldFileAndSaysSo)
{
    TempDir dir;
    Grid g;
    FillGrid(g);
    TestReportData r = Record();
    EXPECT_NE(WriteIECTextReport(g, r, dir.file(QStringLiteral("no/such/folder/r.txt")), kWhen), 0);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().style & 0x70, vbInformation);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("no/such/folder/r.txt"))));
}

TEST_F(ReportTest, PrinterHeaderAndFooterTexts)
{
    TestReportData r = Record();
    r.Title = QStringLiteral("EN 61000-4-11 Test Report");
    r.TestResult = QStringLiteral("FAIL");
    r.StandardEdition = QStringLiteral("Edition 2.0 (2004)");
    r.Phases = QStringLiteral("A+B {Vab L-L}");
    r.TestFile = QStringLiteral("dips.411_Dips");
    r.CommentsHeader = QStringLiteral("User Comments recorded during DIPS test:\r\nstep 3 /r flicker");
    const QString eq = QStringLiteral("/n") + QString(62, QLatin1Char('='));
    const QString dash = QStringLiteral("/n") + QString(62, QLatin1Char('-'));
    const QString expected =
        "Korvanth/nCompliance Test System" + eq + "/nEN 61000-4-11 Test Report" + eq + "/n"
        "/n  Report Print Date = 03-04-2026 05:06:07"
        "/n  Program version    = KQ GUI; 5.2.1/n"
        "/n IEC TEST RESULT        = FAIL" + dash +
        "/n  Time test started        = 03-04-2026, 05:00:00"
        "/n  Time test completed  = 03-04-2026, 05:05:00"
        "/n  Selected test file        = dips.411_Dips"
        "/n  Selected test type      = Voltage Fluctuations test"
        "/n  Test operator             = Lab 3/n"
        "/nTEST CONDITIONS:" + dash +
        "/n  Test Standard Edition= Edition 2.0 (2004)"
        "/n  Nominal voltage (Un)  = 230 Vrms."
        "/n  Nominal freq. (Fn)       = 50 Hz."
        "/n  Selected phase(s)         = A+B {Vab L-L}"
        "/n  Ambient Temperature = 21"
        "/n  Relative Humidity        = 40"
        "/n  Pressure                     = 101"
        "/n" + QString(98, QLatin1Char('-')) +
        "/n  Equipment under test description: /n  Drive X"
        "/n  User comment regarding this test: /n  first run"
        "/n"
        "User Comments recorded during DIPS test:/nstep 3 //r flicker/n"
        "/nTEST PARAMETERS:" + dash + "/n";
    EXPECT_EQ(BuildPrinterHeader(r, kWhen), expected);
    EXPECT_EQ(BuildPrinterFooter(kWhen), "Korvanth - Printed on: " + GeneralDateTime(kWhen) + "/rPage #/p");
    const GridPrintOptions o = PrinterReportOptions(r, kWhen);
    EXPECT_EQ(o.jobName, QStringLiteral("KQ GUIEN 61000-4-11 Test Report"));   // the title follows directly
    EXPECT_EQ(o.shownName, QStringLiteral("KQ GUI EN 61000-4-11 Test Report"));   // as the operator is told
    EXPECT_EQ(o.abortMessage, QStringLiteral("Printing EN 61000-4-11 Test Report - Click Cancel to quit"));
    EXPECT_EQ(o.marginTop, 1440);
    EXPECT_EQ(o.marginLeft, 720);
    // The fluctuation report has neither edition nor observations.
    const QString h414 = BuildPrinterHeader(Record(), kWhen);
    EXPECT_FALSE(h414.contains(QStringLiteral("Test Standard Edition")));
    EXPECT_TRUE(h414.contains(QStringLiteral("/n  Time test aborted    = ")));
}

TEST_F(ReportTest, PrintedReportShowsHeaderObservationsAndFooter)
{
    TempDir dir;
    Grid g;
    FillGrid(g);
    TestReportData r = Record();
    r.Title = QStringLiteral("EN 61000-4-11 Test Report");
    r.CommentsHeader = QStringLiteral("first observation/r\r\nsecond observation");
    SetPrintToPdfFolder(dir.path());
    PrintIECPrinterReport(g, r);
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(r.TestFile, QStringLiteral("flicker.414_Fluc"));
    ASSERT_EQ(printed.size(), 1);
    const QString pdf = printed.front();
    // The PDF's text with its layout's runs of blanks as one blank and its ligatures as letters.
    QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
    text.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    text.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
    EXPECT_TRUE(text.contains(QStringLiteral("EN 61000-4-11 Test Report")));
    EXPECT_TRUE(text.contains(QStringLiteral("IEC TEST RESULT = NONE, User abort")));
    EXPECT_TRUE(text.contains(QStringLiteral("Time test aborted")));
    EXPECT_TRUE(text.contains(QStringLiteral("Selected test file = flicker.414_Fluc")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page #1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Korvanth - Printed on:")));
    // Two observation lines, each whole, on lines of their own.
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype first = -1, second = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QStringLiteral("first observation/r"))) first = i;
        if (lines[i].contains(QStringLiteral("second observation"))) second = i;
    }
    ASSERT_GE(first, 0) << text.toStdString();
    EXPECT_EQ(second, first + 1);
}

TEST_F(ReportTest, WithoutAPrinterTheReportBecomesThePdfTheOperatorNames)
{
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
    TempDir dir;
    Grid g;
    FillGrid(g);
    TestReportData r = Record();
    r.Title = QStringLiteral("EN 61000-4-11 Test Report");
    QList<FileDialogRequest> asked;
    SetFileDialogResponder([&](const FileDialogRequest& q) -> std::optional<QString> {
        asked << q;
        return dir.file(QStringLiteral("dips run 3"));   // no extension: ".pdf" is added
    });
    PrintIECPrinterReport(g, r);
    ASSERT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().front().prompt.toStdString();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    // The prompt and the name it offers keep the program's title and the report's apart.
    EXPECT_EQ(asked[0].title, QStringLiteral("No printer is installed: save KQ GUI EN 61000-4-11 Test Report as PDF"));
    EXPECT_EQ(asked[0].defaultName, QStringLiteral("KQ_GUI_EN_61000-4-11_Test_Report.pdf"));
    const QString pdf = dir.file(QStringLiteral("dips run 3.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("IEC TEST RESULT")));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("EN 61000-4-11 Test Report")));   // the report's title as it was
    EXPECT_EQ(ReportWrittenText(QStringLiteral("Ready")), QStringLiteral("Report written to ") + QDir::toNativeSeparators(pdf));
    EXPECT_EQ(ReportWrittenText(QStringLiteral("Ready")), QStringLiteral("Ready"));   // said once

    // Cancel in the dialog: nothing written, no message, nothing named.
    SetFileDialogResponder([](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
    PrintIECPrinterReport(g, r);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(ReportWrittenText(QStringLiteral("Ready")), QStringLiteral("Ready"));
    SetFileDialogResponder(nullptr);
}

// ---- Document reports.

class DocumentReportTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        folder = dir.file(QStringLiteral("out"));
        QDir().mkpath(folder);
        gReportFolder = folder;
        gFileNamePrompt = NameAutomatic;
    }
    QString GeneratedTemplate(const QString& name)
    {
        return QDir(ReportTemplateFolder()).filePath(name);
    }
    TempDir dir;
    QString folder;
};

TEST(DocumentNames, TemplateAndPrefixByTitle)
{
    const struct { const char* title; const char* templ; const char* prefix; } cases[] = {
        {"EN 61000-4-11 Test Report", "IEC411Template.docx", "IEC411-"},
        {" EN/IEC 61000-4-14 Test Report", "IEC414Template.docx", "IEC414-"},
        {" EN/IEC 61000-4-28 Test Report", "IEC428Template.docx", "IEC428-"},
        {"Something else", "IEC428Template.docx", "IEC428-"},
    };
    for (const auto& c : cases) {
        const ReportTemplateChoice t = ReportTemplateFor(QLatin1String(c.title));
        EXPECT_EQ(t.templateName, QLatin1String(c.templ));
        EXPECT_EQ(t.prefix, QLatin1String(c.prefix));
    }
}

TEST(DocumentNames, NextFreeNumberNeverReplacesAReport)
{
    TempDir dir;
    EXPECT_EQ(NextReportFileName(dir.path(), QStringLiteral("IEC411-")), dir.file(QStringLiteral("IEC411-000000.docx")));
    ASSERT_TRUE(WriteText(dir.file(QStringLiteral("IEC411-000006.docx")), QStringLiteral("x")));
    ASSERT_TRUE(WriteText(dir.file(QStringLiteral("IEC414-000050.docx")), QStringLiteral("x")));
    EXPECT_EQ(NextReportFileName(dir.path(), QStringLiteral("IEC411-")), dir.file(QStringLiteral("IEC411-000007.docx")));
    ASSERT_TRUE(WriteText(dir.file(QStringLiteral("IEC411-999999.docx")), QStringLiteral("x")));
    EXPECT_EQ(NextReportFileName(dir.path(), QStringLiteral("IEC411-")), dir.file(QStringLiteral("IEC411-000000.docx")));
    // A folder stored with its trailing separator gives the same names.
    EXPECT_EQ(NextReportFileName(dir.path() + QLatin1Char('/'), QStringLiteral("IEC414-")),
              dir.file(QStringLiteral("IEC414-000051.docx")));
}

TEST_F(DocumentReportTest, TextsOfTheRecord)
{
    TestReportData r = Record();
    r.TestFile = QString(61, QLatin1Char('f'));
    const auto t = BuildDocumentTexts(r, kWhen);
    EXPECT_EQ(t[3], QStringLiteral("...") + QString(60, QLatin1Char('f')));
    EXPECT_EQ(r.TestFile, t[3]);
    EXPECT_EQ(t[15], QString());
    EXPECT_EQ(t[19], QString());
    EXPECT_EQ(t[18], QStringLiteral(" "));
    EXPECT_EQ(t[20], QStringLiteral("03-04-2026 05:06:07"));
    EXPECT_EQ(t[21], QStringLiteral("KQ GUI ,version: 5.2.1"));
    r.PeakInrush = QStringLiteral("40 A");
    EXPECT_EQ(BuildDocumentTexts(r, kWhen)[19], QStringLiteral("Peak inrush current test: 40 A"));
}

TEST_F(DocumentReportTest, GeneratedTemplateIsFilled)
{
    const QString templ = GeneratedTemplate(QStringLiteral("IEC414Template.docx"));
    ASSERT_TRUE(QFile::exists(templ)) << templ.toStdString();
    const QByteArray templateBytes = FileBytes(templ);
    Grid g;
    FillGrid(g, 40, 40);
    g.setText(5, 1, QString());   // row 5 ends the table
    TestReportData r = Record();
    r.TestFile = QStringLiteral("/very/long/path/") + QString(70, QLatin1Char('a')) + QStringLiteral(".414_Fluc");
    PrintIECWordReport(g, r);
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().front().prompt.toStdString();
    const QString out = QDir(folder).filePath(QStringLiteral("IEC414-000000.docx"));
    ASSERT_TRUE(QFile::exists(out));
    EXPECT_EQ(r.TestFile.size(), 63);
    EXPECT_TRUE(r.TestFile.startsWith(QStringLiteral("...")));
    EXPECT_EQ(FileBytes(templ), templateBytes);

    DocxDocument back;
    back.open(out);
    ExpectValidPackage(back);
    const QString body = PartText(back.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(body.contains(QStringLiteral(" EN/IEC 61000-4-14 Test Report\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Selected test file:\t") + r.TestFile + QLatin1Char('\n')));
    EXPECT_TRUE(body.contains(QStringLiteral("IEC test result:\tNONE, User abort\n")));
    // The line of a check the test did not make is left out, not shown without a value.
    EXPECT_FALSE(body.contains(QStringLiteral("Peak inrush current:")));
    EXPECT_TRUE(body.contains(QStringLiteral("Test site:\t \n")));   // other empty texts typed as " "
    EXPECT_TRUE(body.contains(QRegularExpression(QStringLiteral("Report printed: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\n"))));
    for (const char* cap : {"Volt", "Freq", "Time", "Slew", "Repeat"}) EXPECT_TRUE(body.contains(QLatin1String(cap)));
    EXPECT_TRUE(body.contains(QStringLiteral("41\n42\n43")));
    EXPECT_TRUE(body.contains(QStringLiteral("21\n22\n \n24")));    // an empty cell in a filled row: " "
    // The table ended at row 5: none of its cells nor those after it (a bare "52" could be the printed time's).
    EXPECT_FALSE(body.contains(QStringLiteral("52\n53\n54\n55")));
    EXPECT_FALSE(body.contains(QStringLiteral("61\n62\n63\n64\n65")));

    QString headerPart, footerPart;
    for (const QString& name : back.parts().keys()) {
        if (name.startsWith(QStringLiteral("word/header"))) headerPart = name;
        if (name.startsWith(QStringLiteral("word/footer"))) footerPart = name;
    }
    ASSERT_FALSE(headerPart.isEmpty());
    ASSERT_FALSE(footerPart.isEmpty());
    EXPECT_EQ(PartText(back.partData(headerPart)), QStringLiteral("Korvanth\nCompliance Test System\n"));
    const QByteArray footer = back.partData(footerPart);
    EXPECT_TRUE(PartText(footer).startsWith(QStringLiteral("Printed:\t")));
    EXPECT_TRUE(PartText(footer).contains(QStringLiteral("\tPage ")));   // "Page 1 of 2"
    EXPECT_TRUE(footer.contains("w:instr=\" PAGE \""));
    EXPECT_TRUE(footer.contains("w:instr=\" NUMPAGES \""));

    // The next report takes the next number.
    PrintIECWordReport(g, r);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("IEC414-000001.docx"))));
}

TEST_F(DocumentReportTest, EveryTextBookmarkOfTheGeneratedTemplateGetsItsText)
{
    gFileNamePrompt = NameAutomatic;
    Grid g;
    g.setMaxCols(7);
    g.setMaxRows(3);
    for (int c = 1; c <= 7; ++c) g.setText(0, c, QStringLiteral("H%1").arg(c));
    g.setText(1, 1, QStringLiteral("100"));
    TestReportData r;
    for (int i = 0; i < TestReportData::kFieldCount; ++i) r[i] = TestReportData::FieldName(i) + QStringLiteral("-v");
    r.Title = QStringLiteral("EN 61000-4-11 Test Report");
    r.Spare18.clear();
    PrintIECWordReport(g, r);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    DocxDocument back;
    back.open(QDir(folder).filePath(QStringLiteral("IEC411-000000.docx")));
    const QByteArray xml = back.partData(QStringLiteral("word/document.xml"));
    const auto texts = BuildDocumentTexts(r, kWhen);
    const QStringList names = back.bookmarkNames();
    // The template leaves out the blank spares and the second peak-inrush line; every other text is there.
    for (int i : {14, 18, 19}) EXPECT_FALSE(names.contains(QStringLiteral("Bk%1").arg(100 + i))) << i;
    for (int i = 2; i <= 26; ++i) {
        if (i == 20 || i == 14 || i == 18 || i == 19) continue;   // the time of the report; left out
        const QString expected = texts[size_t(i)].isEmpty() ? QStringLiteral(" ") : texts[size_t(i)];
        EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bk%1").arg(100 + i)), expected) << i;
    }
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(BookmarkText(xml, QStringLiteral("Bkh%1").arg(c)), QStringLiteral("H%1").arg(c));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("bkc11")), QStringLiteral("100"));
    EXPECT_EQ(BookmarkText(xml, QStringLiteral("bkc12")), QStringLiteral(" "));
    // Row 2 ends the table: the template's rows below the last one filled are gone.
    EXPECT_TRUE(names.contains(QStringLiteral("bkc17")));
    EXPECT_FALSE(names.contains(QStringLiteral("bkc21")));
    EXPECT_FALSE(names.contains(QStringLiteral("bkc327")));
    EXPECT_FALSE(names.contains(QStringLiteral("Bkh8")));
    // One title (the test's own), and the verdict in bold.
    const QString body = PartText(xml);
    EXPECT_EQ(body.count(QStringLiteral("EN 61000-4-11 Test Report")), 1);
    const qsizetype verdict = xml.indexOf("TestResult-v");
    ASSERT_GE(verdict, 0);
    const qsizetype run = xml.lastIndexOf("<w:r>", verdict);
    EXPECT_NE(xml.mid(run, verdict - run).indexOf("<w:b/>"), -1);
}

TEST_F(DocumentReportTest, GridFillStopsAtRow32)
{
    TempDir t;
    const QString templ = t.file(QStringLiteral("t.docx"));
    {
        DocxDocument d;
        BuildDocxTemplate(QStringLiteral("table 5 34 header=Bkh{c} cell=bkc{r}{c}\n"), d);
        d.saveAs(templ);
    }
    Grid g;
    FillGrid(g, 100, 40);
    rptTestReport rep;
    rep.template_doc = templ;
    rep.save_name = t.file(QStringLiteral("o.docx"));
    std::array<QString, 27> texts;
    ASSERT_TRUE(rep.gen_IECText(g, texts, kWhen));
    EXPECT_EQ(texts[5], QStringLiteral(" "));
    DocxDocument back;
    back.open(rep.save_name);
    const QString body = PartText(back.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(body.contains(QStringLiteral("321\n322")));
    EXPECT_FALSE(body.contains(QStringLiteral("331")));
}

TEST_F(DocumentReportTest, HandBuiltTemplateWithoutBookmarksStillGetsTheRest)
{
    const QString templ = dir.file(QStringLiteral("sparse.docx"));
    {
        DocxDocument d;
        BuildDocxTemplate(QStringLiteral("title Sparse\nline Result: {Bk107}\nline Site: {Bk122}\n"
                                         "table 2 3 header=Bkh{c} cell=bkc{r}{c}\n"),
                          d);
        d.saveAs(templ);
    }
    Grid g;
    FillGrid(g);
    rptTestReport rep;
    rep.template_doc = templ;
    rep.save_name = dir.file(QStringLiteral("sparse-out.docx"));
    TestReportData r = Record();
    r.TestSite = QStringLiteral("Hall B");
    auto texts = BuildDocumentTexts(r, kWhen);
    ASSERT_TRUE(rep.gen_IECText(g, texts, kWhen));
    DocxDocument back;
    back.open(rep.save_name);
    ExpectValidPackage(back);
    const QString body = PartText(back.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(body.contains(QStringLiteral("Result: NONE, User abort\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Site: Hall B\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Volt")));
    EXPECT_TRUE(body.contains(QStringLiteral("21\n22")));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(DocumentReportTest, MissingTemplateOrFailedSaveWritesNothing)
{
    Grid g;
    FillGrid(g);
    rptTestReport rep;
    rep.template_doc = dir.file(QStringLiteral("none.docx"));
    rep.save_name = dir.file(QStringLiteral("x.docx"));
    std::array<QString, 27> texts;
    EXPECT_FALSE(rep.gen_IECText(g, texts, kWhen));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog().front().prompt.endsWith(
        QStringLiteral("\r\nError in function genIECText of module rptTestReport.")));
    EXPECT_EQ(MsgBoxLog().front().style & 0x70, vbCritical);
    EXPECT_FALSE(QFile::exists(rep.save_name));

    ClearMsgBoxLog();
    rep.template_doc = GeneratedTemplate(QStringLiteral("IEC428Template.docx"));
    rep.save_name = dir.file(QStringLiteral("no/folder/x.docx"));
    EXPECT_FALSE(rep.gen_IECText(g, texts, kWhen));
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_FALSE(QFile::exists(rep.save_name));
}

TEST_F(DocumentReportTest, PromptedNameInTheReportFolderAndCancelWritesNothing)
{
    Grid g;
    FillGrid(g);
    gFileNamePrompt = NamePrompt;
    for (const char* folderSetting : {"", "set"}) {
        gReportFolder = QLatin1String(folderSetting).isEmpty() ? QString() : folder;
        const QString expectedFolder = gReportFolder.isEmpty() ? ReportTemplateFolder() : folder;
        for (const auto& [answer, cancelled] : {std::pair{"", true}, std::pair{"", false}, std::pair{"   ", false}}) {
            ClearMsgBoxLog();
            const QString a = QLatin1String(answer);
            const bool c = cancelled;
            SetMsgBoxResponder([a, c](const MsgBoxRequest&) { MsgBoxAnswer ans; ans.text = a; ans.cancelled = c; return ans; });
            TestReportData r = Record();
            r.Title = QStringLiteral("EN 61000-4-11 Test Report");
            PrintIECWordReport(g, r);
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_EQ(MsgBoxLog().front().title, QStringLiteral("Test Report Filename Input Request"));
            EXPECT_EQ(MsgBoxLog().front().defaultText, QStringLiteral("IEC411-"));
            EXPECT_TRUE(MsgBoxLog().front().prompt.endsWith(expectedFolder));
            EXPECT_FALSE(QFile::exists(QDir(expectedFolder).filePath(QStringLiteral(".docx"))));
        }
    }
    gReportFolder = folder;
    SetMsgBoxResponder([](const MsgBoxRequest&) { MsgBoxAnswer ans; ans.text = QStringLiteral("bench 4"); return ans; });
    TestReportData r = Record();
    r.Title = QStringLiteral("EN 61000-4-11 Test Report");
    PrintIECWordReport(g, r);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("bench 4.docx"))));
}

// A link in the report folder (planted by anyone who may write there) is a taken name: an automatic
// name passes it by, and a report never writes through it to the file it names, also when the operator
// types its name and agrees to replace it.
TEST_F(DocumentReportTest, APlantedLinkIsATakenNameAndNeverWrittenThrough)
{
    const QString victim = dir.file(QStringLiteral("victim"));
    QDir().mkpath(victim);
    ASSERT_TRUE(WriteText(QDir(victim).filePath(QStringLiteral("kept.docx")), QStringLiteral("keep me")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../victim/planted.docx"), QDir(folder).filePath(QStringLiteral("IEC428-000000.docx"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../victim/kept.docx"), QDir(folder).filePath(QStringLiteral("IEC428-000001.docx"))));
    EXPECT_EQ(NextReportFileName(folder, QStringLiteral("IEC428-")), QDir(folder).filePath(QStringLiteral("IEC428-000002.docx")));
    // A folder of a report's name is taken too.
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("IEC411-000003.docx")));
    EXPECT_EQ(NextReportFileName(folder, QStringLiteral("IEC411-")), QDir(folder).filePath(QStringLiteral("IEC411-000004.docx")));

    Grid g;
    FillGrid(g);
    TestReportData r = Record();
    r.Title = QStringLiteral(" EN/IEC 61000-4-28 Test Report");
    PrintIECWordReport(g, r);
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(LastReportFile(), QDir(folder).filePath(QStringLiteral("IEC428-000002.docx")));
    EXPECT_TRUE(QFileInfo(LastReportFile()).isFile());

    // The operator types the dangling link's name and answers Yes: the link itself becomes the report.
    gFileNamePrompt = NamePrompt;
    SetMsgBoxResponder([](const MsgBoxRequest& q) {
        MsgBoxAnswer a;
        if (q.isInput) a.text = QStringLiteral("IEC428-000000");
        else a.button = vbYes;
        return a;
    });
    PrintIECWordReport(g, r);
    const QFileInfo replaced(QDir(folder).filePath(QStringLiteral("IEC428-000000.docx")));
    EXPECT_FALSE(replaced.isSymLink());
    EXPECT_TRUE(replaced.isFile());
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kept.docx")});
    EXPECT_EQ(ReadText(QDir(victim).filePath(QStringLiteral("kept.docx"))), QStringLiteral("keep me"));
}

// A typed name is the name of a file in the report folder: one that leads elsewhere is refused with a
// message and nothing is written; an existing file is replaced only when the operator says Yes.
TEST_F(DocumentReportTest, ATypedNameStaysInTheReportFolderAndReplacesAFileOnlyOnYes)
{
    Grid g;
    FillGrid(g);
    gFileNamePrompt = NamePrompt;
    QList<int> buttons;   // the answers to the message boxes, in turn
    QString typed;
    SetMsgBoxResponder([&](const MsgBoxRequest& q) {
        MsgBoxAnswer a;
        if (q.isInput) a.text = typed;
        else a.button = buttons.isEmpty() ? vbOK : buttons.takeFirst();
        return a;
    });
    auto print = [&](const QString& name) {
        typed = name;
        ClearMsgBoxLog();
        TestReportData r = Record();
        r.Title = QStringLiteral("EN 61000-4-11 Test Report");
        PrintIECWordReport(g, r);
    };
    const QString outside = dir.file(QStringLiteral("outside"));
    for (const QString& name : {QStringLiteral("../outside"), outside, QStringLiteral("sub/x"), QStringLiteral("sub\\x"),
                                QStringLiteral(".."), QStringLiteral(".")}) {
        SCOPED_TRACE(name.toStdString());
        print(name);
        ASSERT_EQ(MsgBoxLog().size(), 2);
        EXPECT_EQ(MsgBoxLog()[1].prompt, QStringLiteral("The report name ") + name
                                             + QStringLiteral(" is not a file name: type a name without a folder.\r\n"
                                                              "Report will be saved in:\r\n") + folder);
        EXPECT_TRUE(LastReportFile().isEmpty());
        EXPECT_FALSE(QFile::exists(outside + QStringLiteral(".docx")));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    const QString bench = QDir(folder).filePath(QStringLiteral("bench.docx"));
    ASSERT_TRUE(WriteText(bench, QStringLiteral("an earlier report")));
    buttons = {vbNo};
    print(QStringLiteral("bench"));
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(MsgBoxLog()[1].prompt, QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?"));
    EXPECT_EQ(MsgBoxLog()[1].style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(ReadText(bench), QStringLiteral("an earlier report"));
    EXPECT_TRUE(LastReportFile().isEmpty());
    buttons = {vbYes};
    print(QStringLiteral("bench"));
    EXPECT_EQ(LastReportFile(), bench);
    DocxDocument back;
    back.open(bench);
    // A new name is written without a question.
    print(QStringLiteral("bench 2"));
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(LastReportFile(), QDir(folder).filePath(QStringLiteral("bench 2.docx")));
}

TEST_F(DocumentReportTest, EmptyFolderMeansReportsForAutomaticNames)
{
    gReportFolder.clear();
    EXPECT_EQ(DocumentReportFolder(), QDir(ProgramFolder()).filePath(QStringLiteral("Reports")));
    gReportFolder = folder;
    EXPECT_EQ(DocumentReportFolder(), folder);
}

TEST_F(DocumentReportTest, WordStartIsMarkedOncePerRun)
{
    gReportFormat = ReportText;
    StartWordProcessorOnce();
    EXPECT_FALSE(gWordStarted);
    gReportFormat = ReportWord;
    StartWordProcessorOnce();
    EXPECT_TRUE(gWordStarted);
    gReportFormat = ReportPrinter;
    StartWordProcessorOnce();
    EXPECT_TRUE(gWordStarted);
}

} // namespace
