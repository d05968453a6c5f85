// The Report Setup window: what it shows, what Close stores and what Cancel keeps.
#include "common/privatefolders.h"
#include "io/programreset.h"
#include "common/qtprinters.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "compliance/report/frmIEC_Report_setup.h"
#include "compliance/report/report_setup_logic.h"
#include "compliance/services/testreport.h"
#include "compliance/windows.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "shell/help.h"
#include "shell/programfiles.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class ReportSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gAppTitle = QStringLiteral("KQ GUI");
        gReportHeader = {QStringLiteral("Korvanth"), QStringLiteral("Compliance Test System")};
        gReportFormat = ReportPrinter;
        gFileNamePrompt = NameAutomatic;
        QDir().mkpath(QDir(ProgramFolder()).filePath(QStringLiteral("Reports")));
        ClearMsgBoxLog();
        SetMsgBoxResponder(nullptr);
    }
};

TEST_F(ReportSetupTest, EmptyFolderShowsReportsAndCloseStoresIt)
{
    gReportFolder.clear();
    frmIEC_Report_setup w;
    EXPECT_EQ(w.txtFolder->text(), DefaultReportFolderText());
    EXPECT_TRUE(w.txtFolder->text().endsWith(QStringLiteral("/Reports/")));
    EXPECT_TRUE(w.optReportFormat[0]->isChecked());
    EXPECT_TRUE(w.optUserPrompt[1]->isChecked());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    w.cmdOK->click();
    EXPECT_EQ(gReportFolder, DefaultReportFolderText());
    EXPECT_EQ(gDialogResult, 1);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(ReportSetupTest, StoredChoicesAreShownAndCloseStoresEdits)
{
    TempDir dir;
    gReportFolder = dir.path();
    gReportFormat = ReportText;
    gFileNamePrompt = NamePrompt;
    frmIEC_Report_setup w;
    EXPECT_TRUE(w.optReportFormat[1]->isChecked());
    EXPECT_TRUE(w.optUserPrompt[0]->isChecked());
    EXPECT_EQ(w.txtFolder->text(), dir.path());
    EXPECT_EQ(w.txtHeader[0]->text(), QStringLiteral("Korvanth"));
    w.txtHeader[1]->setText(QStringLiteral("Lab 4"));
    w.optReportFormat[2]->setChecked(true);
    w.optUserPrompt[1]->setChecked(true);
    // The folder tree opens at the report folder, its parents expanded, not at "/".
    QFileSystemModel* model = qobject_cast<QFileSystemModel*>(w.drvDirectory->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(QDir::cleanPath(model->filePath(w.drvDirectory->currentIndex())), QDir::cleanPath(dir.path()));
    EXPECT_TRUE(w.drvDirectory->isExpanded(w.drvDirectory->currentIndex().parent()));
    // The texts name what this program writes (stored indices unchanged: 0 printer, 1 text, 2 document).
    EXPECT_EQ(w.optReportFormat[0]->text(), QStringLiteral("Print on the Printer or to a PDF File"));
    EXPECT_EQ(w.optReportFormat[1]->text(), QStringLiteral("Write a Text File"));
    EXPECT_EQ(w.optReportFormat[2]->text(), QStringLiteral("Generate a Word Document (.docx):"));
    EXPECT_EQ(w.optUserPrompt[0]->text(), QStringLiteral("Prompt User for the report filename"));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    w.drvDirectory_Change(dir.file(QStringLiteral("sub")));
    EXPECT_EQ(w.txtFolder->text(), dir.file(QStringLiteral("sub")));
    w.cmdOK->click();
    EXPECT_EQ(gReportHeader[1], QStringLiteral("Lab 4"));
    EXPECT_EQ(gReportFormat, ReportWord);
    EXPECT_EQ(gFileNamePrompt, NameAutomatic);
    EXPECT_EQ(gReportFolder, dir.file(QStringLiteral("sub")));
}

TEST_F(ReportSetupTest, DocumentOnlyWindowsNameTheFormatAsThisWindowDoes)
{
    // The windows that write document reports only point the operator to this window's own option.
    frmIEC_Report_setup w;
    QString option = w.optReportFormat[2]->text();
    ASSERT_TRUE(option.endsWith(QLatin1Char(':')));
    option.chop(1);
    EXPECT_EQ(DocumentReportOnlyText(), QStringLiteral("Selected print format not supported.\r\nChoose \"") + option
                                            + QStringLiteral("\" in Options > ") + w.windowTitle() + QLatin1Char('.'));
    for (const QString& text : {DocumentReportOnlyText(), DocumentReportStartText()})
        EXPECT_FALSE(text.contains(QStringLiteral("MS Word"), Qt::CaseInsensitive)) << qPrintable(text);
}

TEST_F(ReportSetupTest, CancelKeepsEverything)
{
    gReportFolder.clear();
    frmIEC_Report_setup w;
    w.txtHeader[0]->setText(QStringLiteral("changed"));
    w.optReportFormat[2]->setChecked(true);
    w.txtFolder->setText(QStringLiteral("/tmp"));
    w.cmdCancel->click();
    EXPECT_EQ(gReportHeader[0], QStringLiteral("Korvanth"));
    EXPECT_EQ(gReportFormat, ReportPrinter);
    EXPECT_TRUE(gReportFolder.isEmpty());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(ReportSetupTest, MissingFolderGivesTheMessageOnceAndTheDefault)
{
    gReportFolder = QStringLiteral("/no/such/folder/anywhere");
    frmIEC_Report_setup w;
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, QStringLiteral("Invalid directory selected. Destination directory\r\n"
                                                         "will be set to default reports directory."));
    EXPECT_EQ(MsgBoxLog().front().style & 0x70, vbInformation);
    EXPECT_EQ(w.txtFolder->text(), DefaultReportFolderText());
}

TEST_F(ReportSetupTest, StoredValueWithoutOptionStopsLoading)
{
    gReportFolder.clear();
    gReportFormat = 7;
    frmIEC_Report_setup w;
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog().front().prompt.endsWith(QStringLiteral("\r\nin Report Setup screen.")));
    EXPECT_EQ(MsgBoxLog().front().style & 0x70, vbCritical);
    EXPECT_EQ(w.txtHeader[0]->text(), QStringLiteral("Korvanth"));   // set before the failure
    EXPECT_TRUE(w.txtFolder->text().isEmpty());                      // skipped after it
}

TEST_F(ReportSetupTest, RegisteredAndDrawnWhole)
{
    Forms::Clear();
    RegisterComplianceWindows();
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmIEC_Report_setup")));
    gReportFolder.clear();
    frmIEC_Report_setup w;
    EXPECT_TRUE(WindowPasses(&w));
    gManufacturer = QStringLiteral("Korvanth");
    w.cmdHelp->click();
    EXPECT_EQ(HelpWindowPage(), HelpPageFor(325));
    w.grab().save(QDir(RenderingFolder()).filePath(QStringLiteral("frmIEC_Report_setup.png")));
}

} // namespace
