// The fluctuation and frequency-variation windows: their look per test, the window check, the setup
// and user data files, the closing question and the openers.
#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "compliance/flucrig.h"
#include "compliance/services/testreport.h"
#include "compliance/windows.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "platform/documents/docx.h"
#include "platform/system/inifile.h"
#include "common/timescale.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Drives the voltage fluctuation and frequency variation windows, which are one class told apart
// by the FlucTest given to its constructor, without running a test sequence. File dialogs and
// message boxes are scripted: a test queues a path in chosen or a button in answers, calls the
// menu handler or clicks the button, then reads back Prompts, dialogs and the files written. A
// queue left empty stands for a cancelled dialog or a No. Tests that print set the global report
// format, folder and naming mode first, because the window takes its destination from them rather
// than from a dialog.
class FlucWindow : public FlucRig {};

// Builds a new window for each test type and compares its initial state with a table, so a
// difference between the two types shows up as a failing row and not as a missing branch.
TEST_F(FlucWindow, EachTestsLookAndTheWindowCheck)
{
    // The order of the headers is the order of the grid's columns, which the other tests rely on
    // when they fill a row by position.
    const struct {
        FlucTest test;
        const char* caption;
        QStringList headers;
        const char* tab;
    } cases[] = {
        {FlucVoltage, "EN/IEC 61000-4-14 Voltage Fluctuations Test",
         {"Unom (%)", "Test Level (%)", "Level Repeats", "Delay", "Repeat"}, "Voltage Fluctuation Levels"},
        {FlucFrequency, "EN/IEC 61000-4-28 Frequency Variations Test",
         {"Freq delta(%)", "Trans.(s)", "Hold Time (s)", "Level Repeats", "Delay", "Repeat"}, "Frequency Variations"},
    };
    for (const auto& c : cases) {
        frmFlucTest w(c.test);
        EXPECT_EQ(w.windowTitle(), QLatin1String(c.caption));
        EXPECT_EQ(w.objectName(), c.test == FlucVoltage ? QStringLiteral("frmNewIEC414") : QStringLiteral("frmNewIEC428"));
        QStringList headers;
        // Row 0 holds the captions and column 0 is not a data column, so both the headers and the
        // entries count columns from 1.
        for (int col = 1; col <= w.grdSequence->maxCols(); ++col) headers << w.grdSequence->text(0, col);
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(w.grdSequence->maxRows(), 100);
        EXPECT_EQ(w.TabStrip1->tabText(1), QLatin1String(c.tab));
        EXPECT_EQ(w.mnuFile->title(), QStringLiteral("&File"));
        EXPECT_EQ(w.txtParm[0]->text(), QStringLiteral("230.0"));
        EXPECT_EQ(w.txtParm[1]->text(), QStringLiteral("50.0"));
        EXPECT_EQ(w.lblRegulationResult->text(), QStringLiteral("SKIPPED"));
        EXPECT_EQ(w.StatusText(), QStringLiteral("Ready..."));
        EXPECT_EQ(w.Panels[0]->toolTip(), QStringLiteral("Test Status"));
        EXPECT_EQ(w.Panels[1]->toolTip(), QStringLiteral("System Date"));
        EXPECT_EQ(w.Panels[2]->toolTip(), QStringLiteral("System Time"));
        EXPECT_EQ(w.TabStrip1->tabToolTip(2), c.test == FlucVoltage
                                                  ? QStringLiteral("Operator observations made during the test")
                                                  : QStringLiteral("Observations regarding the EUT during test"));
        EXPECT_EQ(w.mnuFSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        // Nothing is running yet, so there is nothing to abort, while printing is already allowed
        // before the first run.
        EXPECT_FALSE(w.cmdAbort->isEnabled());
        EXPECT_TRUE(w.cmdPrint->isEnabled());
        for (int tab = 0; tab < 3; ++tab) {
            // The page must be in front before it is checked and drawn, otherwise all three images
            // would show the same tab.
            w.TabStrip1->setCurrentIndex(tab);
            EXPECT_WINDOW_OK(&w) << c.caption << " tab " << tab;
            SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("%1_tab%2.png").arg(w.objectName()).arg(tab)));
        }
        // Activation hides the peak current test.
        EXPECT_TRUE(w.chkPeakCurrent->isHidden());
        // For a child widget isHidden is true only when it was hidden itself, so this does not
        // depend on whether the window is on screen.
        EXPECT_TRUE(w.lblPeakCurrent->isHidden());
        EXPECT_FALSE(w.chkPeakCurrent->isChecked());
    }
}

// Print before any run: the document is this window's own, on its template and under its name, says which
// test it is and with what settings, and holds no result.
TEST_F(FlucWindow, PrintBeforeARunWritesTheWindowsOwnReportWithNoResult)
{
    const struct {
        FlucTest test;
        const char* file;
        const char* title;
        const char* type;
        int columns;   // the template's table
    } cases[] = {
        {FlucVoltage, "IEC414-000000.docx", " EN/IEC 61000-4-14 Test Report", "Voltage Fluctuations test", 5},
        {FlucFrequency, "IEC428-000000.docx", " EN/IEC 61000-4-28 Test Report", "Frequency Variations test", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new folder per case lets the file list below be compared whole: one document, with
        // this test's name and nothing left from the case before.
        TempDir dir;
        gReportFormat = ReportWord;
        gReportFolder = dir.path();
        gFileNamePrompt = NameAutomatic;
        frmFlucTest w(c.test);
        ASSERT_TRUE(w.cmdPrint->isEnabled());
        ASSERT_TRUE(w.mnuFPrint->isEnabled());
        // Differs from the 230.0 the window starts with, so finding 115.0 in the document proves
        // that the value came from the box and not from the template or a default.
        w.txtParm[0]->setText(QStringLiteral("115.0"));
        w.cmdPrint->click();
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.docx")}), QStringList{QLatin1String(c.file)})
            << Prompts().join(QLatin1Char('|')).toStdString();
        DocxDocument back;
        back.open(dir.file(QLatin1String(c.file)));
        const QByteArray xml = back.partData(QStringLiteral("word/document.xml"));
        const QString body = PartText(xml);
        // The line break after the title makes sure it ends there, with no further text on the
        // same line.
        EXPECT_TRUE(body.contains(QLatin1String(c.title) + QLatin1Char('\n'))) << body.toStdString();
        EXPECT_TRUE(body.contains(QLatin1String(c.type)));
        EXPECT_TRUE(body.contains(QStringLiteral("115.0")));
        EXPECT_FALSE(body.contains(QStringLiteral("PASS")) || body.contains(QStringLiteral("FAIL")) || body.contains(QStringLiteral("NONE")));
        // The label must be present even though its value is empty; without this check a missing
        // label would go unnoticed by the next line.
        const qsizetype result = body.indexOf(QStringLiteral("IEC test result:\t"));
        ASSERT_GE(result, 0);
        // The label with its tab is 17 characters long, so this takes what lies between the tab
        // and the end of the line, which may be blanks only.
        EXPECT_TRUE(body.mid(result + 17, body.indexOf(QLatin1Char('\n'), result) - result - 17).trimmed().isEmpty());
        // Counted over the whole document part, so it also fails if a second table appears. The
        // numbers equal the grid's columns: 5 for 4-14 and 6 for 4-28.
        EXPECT_EQ(xml.count("<w:gridCol "), c.columns);
        EXPECT_TRUE(w.ReportRecord.TestResult.isEmpty());
    }
}

TEST_F(FlucWindow, GridValuesAreHeldToTheirRanges)
{
    frmFlucTest w(FlucFrequency);
    // Four of the six entries get changed: 30 comes down to 20, 2.56 is rounded to one decimal as
    // 2.6, 400 comes down to 360, and 0 repeats are raised to 1.
    Row(w, 1, {"30", "2.56", "400", "0", "5", "1"});
    EXPECT_EQ(w.grdSequence->text(1, 1), QStringLiteral("20"));
    EXPECT_EQ(w.grdSequence->text(1, 2), QStringLiteral("2.6"));
    EXPECT_EQ(w.grdSequence->text(1, 3), QStringLiteral("360"));
    EXPECT_EQ(w.grdSequence->text(1, 4), QStringLiteral("1"));
    EXPECT_TRUE(w.SetupChanged());
    // ReadRow loads the row into Params, whose index is the grid column: Params[2] is the
    // corrected 2.6 of column 2 and not the 2.56 entered, and Params[5] is the delay.
    w.ReadRow(1);
    EXPECT_FLOAT_EQ(w.Params[2], 2.6f);
    EXPECT_FLOAT_EQ(w.Params[5], 5);
}

TEST_F(FlucWindow, SaveAsCompletesTheNameAndWritesTheUserDataBeside)
{
    TempDir dir;
    frmFlucTest w(FlucVoltage);
    Row(w, 1, {"100", "10", "2", "1.5", "3"});
    w.txtEUT->setText(QStringLiteral("Drive 7"));
    w.txtComment->setText(QStringLiteral("bench 3"));
    // Only part of the extension is given. The name is completed to flicker.414_Fluc, and the user
    // data goes to flicker.414_User next to it.
    chosen.push_back(dir.file(QStringLiteral("flicker.414")));
    EXPECT_TRUE(w.mnuFSAs_Click());
    const QString setup = dir.file(QStringLiteral("flicker.414_Fluc"));
    EXPECT_TRUE(QFileInfo::exists(setup));
    EXPECT_EQ(w.SetupFileName(), setup);
    EXPECT_FALSE(w.SetupChanged());
    const IniFile user(dir.file(QStringLiteral("flicker.414_User")));
    EXPECT_EQ(user.ReadString(QStringLiteral("UserData"), QStringLiteral("EUT")), QStringLiteral("Drive 7"));
    EXPECT_EQ(user.ReadString(QStringLiteral("Nominal"), QStringLiteral("Voltage")), QStringLiteral("230.0"));
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Save IEC Test File..."));
    EXPECT_EQ(dialogs.back().filter,
              QStringLiteral("EN 61000-4-14 Voltage Fluctuations Test (*.414_Fluc)|*.414_Fluc|All Files (*.*)|*.*"));

    // An existing file: No keeps it.
    Row(w, 1, {"90"});
    chosen.push_back(setup);
    answers.push_back(vbNo);
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_EQ(Prompts().last(), QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"));
    // A refused overwrite must leave the window marked as changed, or the edit to 90 could be lost
    // without a question on closing.
    EXPECT_TRUE(w.SetupChanged());

    // Save writes to the name in use.
    w.mnuFSave_Click();
    EXPECT_FALSE(w.SetupChanged());

    // Open in another window: grid and user data back.
    frmFlucTest other(FlucVoltage);
    chosen.push_back(dir.file(QStringLiteral("flicker")));   // no extension: completed
    other.mnuFOpen_Click();
    // 90 was entered after the first save, so reading it here shows that Save rewrote the file.
    // The 1.5 in column 4 shows that changing the first column left the rest of the row alone.
    EXPECT_EQ(other.grdSequence->text(1, 1), QStringLiteral("90"));
    EXPECT_EQ(other.grdSequence->text(1, 4), QStringLiteral("1.5"));
    EXPECT_EQ(other.txtEUT->text(), QStringLiteral("Drive 7"));
    EXPECT_EQ(other.txtComment->text(), QStringLiteral("bench 3"));
    EXPECT_EQ(other.SetupFileName(), setup);
    // Opening a set-up turns printing off, although a new window starts with it on.
    EXPECT_FALSE(other.cmdPrint->isEnabled());
    EXPECT_FALSE(other.mnuFPrint->isEnabled());
}

TEST_F(FlucWindow, OpenRefusesAnotherTypeAndSaveKeepsChangesWhenItFails)
{
    TempDir dir;
    frmFlucTest w(FlucFrequency);
    Row(w, 1, {"10", "2", "10", "1", "1", "1"});
    // No such file is created here, so the refusal rests on the extension of the name and comes
    // before any reading.
    chosen.push_back(dir.file(QStringLiteral("flicker.414_Fluc")));
    w.mnuFOpen_Click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("File type selected is not a valid for this test mode.\r\n"
                                                    "IEC 61000-4 file type must be .428_Vars.")});
    // The refusal must come before the grid is emptied, so that a wrong choice costs the user
    // nothing.
    EXPECT_EQ(w.grdSequence->text(1, 1), QStringLiteral("10"));

    // A folder that does not exist: the grid's save fails and the changes stay unsaved.
    ClearMsgBoxLog();
    chosen.push_back(dir.file(QStringLiteral("missing/vars.428_Vars")));
    EXPECT_FALSE(w.mnuFSAs_Click());
    EXPECT_TRUE(w.SetupChanged());
    // The name is taken over only after a successful save; otherwise a later Save would go on
    // writing to a path that cannot be written.
    EXPECT_TRUE(w.SetupFileName().isEmpty());
    EXPECT_FALSE(Prompts().isEmpty());
}

TEST_F(FlucWindow, NewEmptiesTheGridOnYes)
{
    frmFlucTest w(FlucVoltage);
    Row(w, 1, {"100", "10", "2", "1", "3"});
    w.txtEUT->setText(QStringLiteral("Drive 7"));
    w.mnuFNew_Click();   // No
    EXPECT_EQ(w.grdSequence->text(1, 1), QStringLiteral("100"));
    answers.push_back(vbYes);
    w.mnuFNew_Click();
    EXPECT_EQ(Prompts().last(), QStringLiteral("This operation will erase all entries from the data entry grid.\r\n"
                                               "Are you sure you want to continue ?"));
    EXPECT_TRUE(w.grdSequence->text(1, 1).isEmpty());
    EXPECT_TRUE(w.txtEUT->text().isEmpty());
    // This box is not blanked like the EUT box: it reads the standard text after New.
    EXPECT_EQ(w.txtTestedBy->text(), QStringLiteral("Test department"));
}

TEST_F(FlucWindow, ClosingWithChangesAsksOnceAndClosesEvenWhenSaveAsIsCancelled)
{
    frmFlucTest w(FlucFrequency);
    // A top-level window that was never shown already counts as hidden, so without this the check
    // after close would pass whatever close did.
    w.show();
    Row(w, 1, {"10", "2", "10", "1", "1", "1"});
    // Yes leads to Save As, and since no path is queued that dialog is cancelled. The window
    // closes all the same and the changes are dropped.
    answers.push_back(vbYes);
    w.close();
    EXPECT_TRUE(w.isHidden());
    // Comparing the whole list also proves that the question was not put a second time after the
    // cancelled dialog.
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("You made changes to the test parameters.\r\n"
                                                    "Would you like to save these changes?")});
    EXPECT_EQ(dialogs.size(), 1);   // Save As was shown (and cancelled)
}

TEST_F(FlucWindow, OpenersShowOneModelessWindowPerTest)
{
    // The registry of openers is shared by the whole process, so it is emptied before and after to
    // keep this test independent of others.
    Forms::Clear();
    RegisterComplianceWindows();
    for (const char* name : {"frmNewIEC414", "frmNewIEC428"}) {
        ASSERT_TRUE(Forms::Run(QLatin1String(name), Forms::Action::ShowModeless));
        // The second call must bring back the window that is already there; a second instance
        // would make the count below 2.
        ASSERT_TRUE(Forms::Run(QLatin1String(name), Forms::Action::ShowModeless));
        QList<frmFlucTest*> shown;
        // Both tests use the same class, so the object name tells them apart, and hidden windows
        // are left out of the count.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmFlucTest*>(top); f && f->objectName() == QLatin1String(name) && !f->isHidden())
                shown << f;
        ASSERT_EQ(shown.size(), 1) << name;
        EXPECT_FALSE(shown.front()->isModal());
        shown.front()->close();
    }
    Forms::Clear();
}

// The frequency-variation window's Print Report with a template that would take the program down (an
// element of an undeclared prefix ahead of twenty thousand nested paragraphs: the check of the part passed
// it over, and the save recursed once per level) or keep it busy for minutes (a comment of a megabyte and
// more of unclosed "<w:t "): a message or a written report within a second and 100 MB.
TEST_F(FlucWindow, HostileReportTemplatesEndInAMessageOrAReportAtOnce)
{
    TempDir dir;
    DocxDocument original;
    // Read before the template folder is redirected below, so that both cases start from the
    // regular template.
    original.open(QDir(ReportTemplateFolder()).filePath(QStringLiteral("IEC428Template.docx")));
    const QByteArray document = original.parts().value(QStringLiteral("word/document.xml"));
    ASSERT_TRUE(document.contains("<w:body>"));
    const qsizetype bodyLine = document.left(document.indexOf("<w:body>")).count('\n') + 1;
    // Puts the template folder back from a destructor, because a failing ASSERT leaves the test
    // early and later tests would otherwise print from the altered template.
    struct Restore {
        ~Restore() { SetReportTemplateFolder(QString()); }
    } restore;
    // The first text nests 20,000 paragraphs. The second repeats a 5-byte opening 250,000 times,
    // 1,250,000 bytes inside one comment, which is valid XML and must therefore still give a
    // report.
    const struct {
        const char* name;
        QByteArray bodyStart;
        QString failure;   // empty: the report is written
    } cases[] = {
        {"undeclared_prefix", "<zz:x/>" + QByteArray("<w:p>").repeated(20000) + QByteArray("</w:p>").repeated(20000),
         QStringLiteral("The document part word/document.xml is not valid XML (line %1: Namespace prefix 'zz' not declared).\r\n"
                        "Error in function genIECText of module rptTestReport.").arg(bodyLine)},
        {"unclosed_w_t", "<!-- " + QByteArray("<w:t ").repeated(250000) + " -->", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports get a folder of their own, apart from the template, so that it can be required
        // to be empty after a failure.
        const QString templates = dir.file(QLatin1String(c.name)), reports = templates + QStringLiteral("-reports");
        ASSERT_TRUE(QDir().mkpath(templates) && QDir().mkpath(reports));
        QList<QPair<QString, QByteArray>> parts;
        for (auto it = original.parts().cbegin(); it != original.parts().cend(); ++it)
            parts << qMakePair(it.key(), it.key() == QLatin1String("word/document.xml")
                                             ? QByteArray(document).replace("<w:body>", "<w:body>" + c.bodyStart)
                                             : it.value());
        // Only the document part is changed; the others are copied as they are, so the archive is
        // still a complete template and the outcome depends on the inserted text alone.
        ASSERT_TRUE(WriteZipArchive(QDir(templates).filePath(QStringLiteral("IEC428Template.docx")), parts));
        SetReportTemplateFolder(templates);
        gReportFormat = ReportWord;
        gReportFolder = reports;
        gFileNamePrompt = NameAutomatic;
        frmFlucTest w(FlucFrequency);
        Row(w, 1, {"10", "2", "10", "1", "1", "1"});
        ClearMsgBoxLog();
        // Started after the archive is built and the window is filled, so memory and time cover
        // the print click and not the preparation.
        const PeakMemoryGrowth memory;
        ThreadCpuTimer took;
        took.start();
        w.cmdPrint->click();
        EXPECT_LT(took.elapsed(), ScaledMs(1000));
        // A negative figure is not a measurement, so the limit is then left out instead of being
        // passed by accident.
        if (memory.bytes() >= 0) {
            EXPECT_LT(memory.bytes(), qint64(100) << 20);
        }
        const QString report = QDir(reports).filePath(QStringLiteral("IEC428-000000.docx"));
        if (c.failure.isEmpty()) {
            EXPECT_EQ(Prompts(), QStringList());
            EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(report));
            DocxDocument written;
            written.open(report);
            // The long comment must come through in full; a report that was quick only because it
            // dropped part of the template would fail here.
            EXPECT_TRUE(written.partData(QStringLiteral("word/document.xml")).contains("<!-- " + QByteArray("<w:t ").repeated(250000) + " -->"));
        } else {
            EXPECT_EQ(Prompts(), QStringList{c.failure});
            EXPECT_NE(w.StatusText(), QStringLiteral("Report written to ") + QDir::toNativeSeparators(report));
            // A failed print leaves nothing behind, neither a partly written document nor a hidden
            // or temporary file.
            EXPECT_EQ(QDir(reports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
    }
}

} // namespace
