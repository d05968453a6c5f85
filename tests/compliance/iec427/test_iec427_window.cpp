// The IEC 61000-4-27 window: its look (window check and a rendering), loading with the class 2 table and
// the source's capture settings, the class choice, setup files (a file's own class line, a damaged file,
// File New, Save As), the sequence box, a comma locale, and the reports.
#include "common/privatefolders.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/windowcheck.h"
#include "iec427rig.h"
#include "platform/documents/docx.h"
#include "platform/system/inputfile.h"
#include "platform/documents/printer.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>

namespace {

using Iec427Window = Iec427Rig;

QString ClassFile(const char* name) { return QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test/") + QLatin1String(name)); }

TEST_F(Iec427Window, PassesTheWindowCheckOnEveryPage)
{
    frmNewIEC427 w;
    w.show();
    for (int page = 0; page < 4; ++page) {
        w.TabStrip1->setCurrentIndex(page);
        EXPECT_WINDOW_OK(&w) << "page " << page;
        const QString png = QDir(RenderingFolder()).filePath(QStringLiteral("frmNewIEC427_%1.png").arg(page));
        EXPECT_TRUE(SaveWindowImage(&w, png));
    }
}

TEST_F(Iec427Window, LoadsTheClass2TableAndTheSourcesCaptureSettings)
{
    UseSource();
    link.Source().SetValue(QStringLiteral("sweTint"), QStringLiteral("31.25"));
    frmNewIEC427 w;
    EXPECT_EQ(w.TestFileName, ClassFile("Class2.427"));
    EXPECT_TRUE(w.optClass[0]->isChecked());
    EXPECT_EQ(w.grdLevels->text(2, 3), QStringLiteral("94.0"));
    EXPECT_EQ(w.grdLevels->text(9, 2), QStringLiteral("Uc"));
    EXPECT_EQ(w.txtParm[0]->text(), QStringLiteral("230.0"));
    EXPECT_FALSE(w.TableChanged);
    EXPECT_FALSE(w.cmdPrint->isEnabled());
    EXPECT_FALSE(w.mnuFPrint->isEnabled());
    EXPECT_TRUE(w.lblDemoMode->isHidden());
    // The opening's commands come through the socket.
    for (const char* line : {"sens:swe:tint 31.2", "sens:swe:offset -8"}) link.Source().WaitForLine(QLatin1String(line));
    const QStringList sent = Sent();
    EXPECT_TRUE(sent.contains(QStringLiteral("sens:swe:tint 31.2")));
    EXPECT_TRUE(sent.contains(QStringLiteral("sens:swe:offset -8")));
    EXPECT_EQ(gAcqInterval, 31.25f);
    EXPECT_EQ(gAcqOffset, -8);
}

TEST_F(Iec427Window, AFilesOwnClassLineSetsTheOptionOnly)
{
    frmNewIEC427& w = Open();
    TempDir dir;
    QByteArray text = ReadBytes(ClassFile("Class2.427"));
    text.replace("\t94.0\t", "\t77.0\t");
    text.replace("EUT EMC Class:\r\n0", "EUT EMC Class:\r\n1");
    const QString user = dir.file(QStringLiteral("user.427"));
    ASSERT_TRUE(WriteBytes(user, text));
    chosen = {user};
    w.mnuFOpen_Click();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Open IEC Test File..."));
    EXPECT_EQ(w.grdLevels->text(2, 3), QStringLiteral("77.0"));   // the file's own levels, not Class 3's
    EXPECT_TRUE(w.optClass[1]->isChecked());
    EXPECT_EQ(w.TestFileName, user);
    EXPECT_FALSE(w.TableChanged);

    // A class line "2" (User (X)) opens no dialog either.
    text.replace("EUT EMC Class:\r\n1", "EUT EMC Class:\r\n2");
    ASSERT_TRUE(WriteBytes(user, text));
    chosen = {user};
    w.mnuFOpen_Click();
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_TRUE(w.optClass[2]->isChecked());
}

TEST_F(Iec427Window, ClassChoiceLoadsItsTable)
{
    frmNewIEC427& w = Open();
    w.optClass[1]->click();
    EXPECT_EQ(w.TestFileName, ClassFile("Class3.427"));
    EXPECT_EQ(w.grdLevels->text(2, 3), QStringLiteral("91.0"));
    EXPECT_EQ(w.grdLevels->text(1, 5), QStringLiteral("3"));
    EXPECT_TRUE(dialogs.empty());
    // User (X) is the Open dialog; Cancel keeps the table.
    w.optClass[2]->click();
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(w.optClass[2]->isChecked());
    EXPECT_EQ(w.grdLevels->text(2, 3), QStringLiteral("91.0"));
}

TEST_F(Iec427Window, DamagedFileChangesNothing)
{
    frmNewIEC427& w = Open();
    TempDir dir;
    const QString bad = dir.file(QStringLiteral("bad.427"));
    QByteArray text = ReadBytes(ClassFile("Class3.427"));
    ASSERT_TRUE(WriteBytes(bad, text.left(text.indexOf("Performance"))));
    const QString before = w.TestFileName;
    chosen = {bad};
    w.mnuFOpen_Click();
    ASSERT_FALSE(Prompts().isEmpty());
    EXPECT_EQ(Prompts().last(), QStringLiteral("Input past end of file in Load_settings module."));
    EXPECT_EQ(w.TestFileName, before);
    EXPECT_EQ(w.grdLevels->text(1, 3), QStringLiteral("100.0"));
    EXPECT_EQ(w.grdLevels->text(2, 3), QStringLiteral("95.0"));   // as the rig set it, not Class 3's
    // A name without ".427" is refused.
    chosen = {dir.file(QStringLiteral("x.txt"))};
    w.mnuFOpen_Click();
    EXPECT_EQ(Prompts().last(), QStringLiteral("File type selected is not a valid for this test mode.\r\n"
                                               "IEC 61000-4 file type must be .427."));
}

// A setup file far larger than a setup file is refused as a damaged one is, and changes nothing.
TEST_F(Iec427Window, ASetupFileFarTooLargeIsNotRead)
{
    frmNewIEC427& w = Open();
    TempDir dir;
    const QString big = dir.file(QStringLiteral("big.427"));
    QByteArray text = ReadBytes(ClassFile("Class3.427"));
    ASSERT_TRUE(WriteBytes(big, text + QByteArray(int(kSmallTextFileMax) + 1, ' ')));
    const QString before = w.TestFileName;
    chosen = {big};
    w.mnuFOpen_Click();
    ASSERT_FALSE(Prompts().isEmpty());
    EXPECT_EQ(Prompts().last(), QStringLiteral("File too large in Load_settings module."));
    EXPECT_EQ(MsgBoxLog().last().style & 0x70, int(vbCritical));
    EXPECT_EQ(w.TestFileName, before);
    EXPECT_EQ(w.grdLevels->text(2, 3), QStringLiteral("95.0"));
}

TEST_F(Iec427Window, NewThenSaveAsRoundTrip)
{
    frmNewIEC427& w = Open();
    answers = {vbYes};
    w.mnuFNew_Click();
    EXPECT_TRUE(w.grdLevels->text(1, 3).isEmpty());
    EXPECT_EQ(w.grdLevels->text(1, 1), QStringLiteral("1"));
    EXPECT_EQ(w.grdLevels->text(1, 2), QStringLiteral("Ua"));
    EXPECT_TRUE(w.TestFileName.isEmpty());
    EXPECT_TRUE(w.TableChanged);

    w.grdLevels->setText(4, 3, QStringLiteral("88.5"));
    w.txtParm[0]->setText(QStringLiteral("115.5"));
    w.txtSite->clear();
    w.txtEUT->setText(QStringLiteral("Drive 7"));
    w.optCriterion[0]->setChecked(true);
    TempDir dir;
    chosen = {dir.file(QStringLiteral("mine"))};
    w.mnuFSave_Click();   // no file yet: Save As
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Save IEC Test File As..."));
    EXPECT_EQ(QDir::cleanPath(FileDialogStartPath(dialogs[0])), QDir::cleanPath(ClassFile("")));   // opens in IEC_Test
    const QString saved = dir.file(QStringLiteral("mine.427"));
    EXPECT_EQ(w.TestFileName, saved);
    EXPECT_FALSE(w.TableChanged);

    frmNewIEC427 other;
    chosen = {saved};
    other.mnuFOpen_Click();
    EXPECT_EQ(other.grdLevels->text(4, 3), QStringLiteral("88.5"));
    EXPECT_EQ(other.txtParm[0]->text(), QStringLiteral("115.5"));
    EXPECT_EQ(other.txtSite->text(), QStringLiteral(" "));
    EXPECT_EQ(other.txtEUT->text(), QStringLiteral("Drive 7"));
    EXPECT_TRUE(other.optCriterion[0]->isChecked());
    EXPECT_FALSE(other.chkTestNo[1]->isChecked());
}

// The test lines of a setup file hold 0 (clear), 1 (ticked) or 2 (greyed): the boxes show those states,
// a save writes them back unchanged, and a run from the file runs and reports (printed and as a document)
// the ticked tests only.
TEST_F(Iec427Window, TestBoxesFollowTheFilesValuesBothWays)
{
    {
        frmNewIEC427 shipped;   // the class 2 table, every test ticked
        for (QCheckBox* b : shipped.chkTestNo) EXPECT_EQ(b->checkState(), Qt::Checked) << b->text().toStdString();
    }
    frmNewIEC427& w = Open();
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    QByteArray text = ReadBytes(ClassFile("Class2.427"));
    text.replace("\t60\r\n", "\t1\r\n");                              // 1 s dwell: a quick run
    text.replace("Test 2 : 1", "Test 2 : 0");
    text.replace("Test 3 : 1", "Test 3 : 2");
    text.replace("Execution parameters:\r\n1\r\n3\r\n10", "Execution parameters:\r\n1\r\n3\r\n0");
    const QString path = dir.file(QStringLiteral("mixed.427"));
    ASSERT_TRUE(WriteBytes(path, text));
    chosen = {path};
    w.mnuFOpen_Click();
    ASSERT_EQ(w.TestFileName, path);
    const Qt::CheckState shown[3] = {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.chkTestNo[size_t(i)]->checkState(), shown[i]) << "Test " << i + 1;

    // Saved as it was read.
    const QString copy = dir.file(QStringLiteral("copy.427"));
    chosen = {copy};
    ASSERT_TRUE(w.mnuFSAs_Click());
    EXPECT_TRUE(ReadBytes(copy).contains("Test number:\r\nTest 1 : 1\r\nTest 2 : 0\r\nTest 3 : 2\r\n"));

    // Run (simulation) and printed: test 1 ran and is "Selected", the clear and the greyed one did not.
    w.mnuRAll_Click();
    ASSERT_EQ(w.StatusText(), QStringLiteral("Test completed"));
    ASSERT_EQ(w.cmbWaveform->count(), 3);
    for (int i = 0; i < w.cmbWaveform->count(); ++i)
        EXPECT_TRUE(w.cmbWaveform->itemText(i).startsWith(QStringLiteral("Test 1,"))) << w.cmbWaveform->itemText(i).toStdString();
    // A capture file carries its trigger offset as a number.
    const QStringList capture = QString::fromLatin1(ReadBytes(CaptureFile(QStringLiteral("W427_110.wfd")))).split(QStringLiteral("\r\n"));
    ASSERT_GT(capture.size(), 5);
    EXPECT_EQ(capture[3], QString::number(gAcqOffset));
    gReportFormat = ReportPrinter;
    w.cmdPrint->click();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1);
    const QString report = PdfText(printed.first());
    for (const auto& [test, verdict] : {std::pair{1, "Selected"}, {2, "Skipped"}, {3, "Skipped"}})
        EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("Test %1:\\s+%2").arg(test).arg(QLatin1String(verdict)))))
            << "Test " << test << " should read " << verdict;
    // The document keeps the levels of test 1 alone: the greyed test's rows leave it as the clear one's do.
    gReportFolder = dir.path();
    gReportFormat = ReportWord;
    gFileNamePrompt = NameAutomatic;
    w.cmdPrint->click();
    DocxDocument doc;
    doc.open(dir.file(QStringLiteral("IEC427-000000.docx")));
    for (int r = 1; r <= 9; ++r)
        EXPECT_EQ(doc.bookmarkNames().contains(QStringLiteral("Bkd%1%2").arg(r).arg(1)), r <= 3) << "level row " << r;

    // The operator's click on the greyed box ticks it, and from then on it takes two states.
    w.chkTestNo[2]->click();
    EXPECT_EQ(w.chkTestNo[2]->checkState(), Qt::Checked);
    w.chkTestNo[2]->click();
    EXPECT_EQ(w.chkTestNo[2]->checkState(), Qt::Unchecked);
    w.chkTestNo[2]->click();
    EXPECT_EQ(w.chkTestNo[2]->checkState(), Qt::Checked);
}

TEST_F(Iec427Window, CommaLocaleKeepsTheVoltagesFraction)
{
    GermanLocale german;
    gDecimalChar = DetectDecimalChar();
    frmNewIEC427& w = Open();
    w.txtParm[0]->setText(QStringLiteral("115,5"));
    w.grdLevels->setText(2, 3, QStringLiteral("95,5"));
    TempDir dir;
    const QString path = dir.file(QStringLiteral("de.427"));
    chosen = {path};
    ASSERT_TRUE(w.mnuFSAs_Click());
    const QByteArray text = ReadBytes(path);
    EXPECT_TRUE(text.contains("\r\n115.5\r\n"));
    EXPECT_TRUE(text.contains("\tUb\t95.5\t"));
    chosen = {path};
    w.mnuFOpen_Click();
    EXPECT_EQ(w.txtParm[0]->text(), QStringLiteral("115,5"));
    EXPECT_EQ(w.grdLevels->text(2, 3), QStringLiteral("95,5"));
}

TEST_F(Iec427Window, SequenceBoxKeepsOneToThree)
{
    frmNewIEC427& w = Open();
    w.txtSequences->setText(QStringLiteral("7"));
    EXPECT_EQ(w.txtSequences->text(), QStringLiteral("3"));
    w.txtSequences->setText(QStringLiteral("0"));
    EXPECT_EQ(w.txtSequences->text(), QStringLiteral("1"));
    w.txtSequences->setText(QStringLiteral("2.5"));
    EXPECT_EQ(w.txtSequences->text(), QStringLiteral("2.5"));
}

TEST_F(Iec427Window, PrintedReportHasTwoPages)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    frmNewIEC427& w = Open();
    w.mnuRAll_Click();   // simulation
    gReportFormat = ReportPrinter;
    w.cmdPrint->click();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1) << w.StatusText().toStdString();
    const QString pdf = printed.first();
    EXPECT_EQ(PdfPageCount(pdf), 2);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("TEST LEVELS:")));
    EXPECT_TRUE(text.contains(QStringLiteral("WAVEFORM CAPTURE - LAST UNBALANCE EVENT:")));
    EXPECT_TRUE(text.contains(QStringLiteral("Time test completed:")));
    EXPECT_TRUE(text.contains(QStringLiteral("% of Unom")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 2")));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + pdf);
    EXPECT_TRUE(w.cmdPrint->isEnabled());
}

TEST_F(Iec427Window, TextReportIsRefused)
{
    frmNewIEC427& w = Open();
    gReportFormat = ReportText;
    w.PrintReport();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Sorry, text file output in EN 61000-4-27\r\nmode not supported.")});
}

// The printed pages and the document name the source the run was made with (its record filled as the run
// starts), whatever source is connected when they are printed.
TEST_F(Iec427Window, TheReportNamesTheSourceTheRunWasMadeWith)
{
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        frmNewIEC427& w = Open();
        UseReportSourceState(c.run);
        w.FillReportRecord();   // as a run starts it
        UseReportSourceState(c.printed);
        ExpectReportsName(QLatin1String(c.named), [&w] { w.PrintReport(); });
    }
}

TEST_F(Iec427Window, DocumentFromTheTemplateTakesTheNextFreeName)
{
    TempDir dir;
    gReportFolder = dir.path();
    gReportFormat = ReportWord;
    gFileNamePrompt = NameAutomatic;
    frmNewIEC427& w = Open();
    w.PrintReport();
    const QString first = dir.file(QStringLiteral("IEC427-000000.docx"));
    ASSERT_TRUE(QFile::exists(first)) << Prompts().join(QStringLiteral(" | ")).toStdString();
    w.PrintReport();
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("IEC427-000001.docx"))));

    DocxDocument doc;
    doc.open(first);
    ExpectValidPackage(doc);
    const QString body = PartText(doc.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(body.contains(QStringLiteral("User Abort")));            // no run yet
    EXPECT_TRUE(body.contains(QStringLiteral("Angle °")));               // a header bookmark
    EXPECT_TRUE(body.contains(QStringLiteral("95.0")));                  // a cell bookmark
    EXPECT_TRUE(body.contains(QStringLiteral("Selected")));
    EXPECT_TRUE(body.contains(QStringLiteral("Skipped")));
    int pictures = 0;
    for (const QString& part : doc.parts().keys())
        if (part.startsWith(QStringLiteral("word/media/"))) ++pictures;
    // No run, no capture: no graph of one, said in its place.
    EXPECT_EQ(pictures, 0);
    EXPECT_TRUE(body.contains(QStringLiteral("Not measured")));
    // The levels of test 1 are filled; tests 2 and 3, left out of the run, leave their rows out.
    int cells = 0;
    for (int r = 1; r <= 9; ++r)
        for (int c = 1; c <= 6; ++c) cells += doc.bookmarkNames().contains(QStringLiteral("Bkd%1%2").arg(r).arg(c)) ? 1 : 0;
    EXPECT_EQ(cells, 18);
    EXPECT_EQ(BookmarkText(doc.partData(QStringLiteral("word/document.xml")), QStringLiteral("Bk302")),
              QStringLiteral("Model = ") + gModelName + QStringLiteral(", Serial no.= Simulation"));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + dir.file(QStringLiteral("IEC427-000001.docx")));

    // Asked for a name: Cancel writes nothing.
    gFileNamePrompt = NamePrompt;
    w.PrintReport();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

} // namespace
