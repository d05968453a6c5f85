// The document report: the record at Start, the bookmark texts, the four templates filled with the
// summary, the grid's cells, Table 2's frequencies and one picture per graph; the names and the print
// formats the window refuses.
#include "switchingrig.h"

#include "avionics/switching/switching_report.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "core/globals.h"
#include "shell/programfiles.h"
#include "platform/documents/docx.h"
#include "platform/widgets/grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QString TemplatePath(int figure)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Reports/") + SwitchingTemplateFor(figure).templateName);
}

int Pictures(const DocxDocument& doc)
{
    int n = 0;
    for (const QString& part : doc.parts().keys()) n += part.startsWith(QLatin1String("word/media/"));
    return n;
}

class SwitchingReport : public SwitchingRig {
protected:
    // A simulated run whose report goes to `folder`, named as `namePrompt` says.
    static void ReportRun(const QString& folder, int namePrompt)
    {
        gReportFolder = folder;
        gFileNamePrompt = namePrompt;
        gInterfaceType = InterfaceSimulation;
        gOutputOn = 1;
    }
};

} // namespace

TEST_F(SwitchingReport, TemplatesHoldTheirBookmarks)
{
    QStringList common;
    for (int i : {102, 103, 104, 105, 106, 107, 108, 109, 110, 112, 113, 114, 300, 301, 302, 500, 501, 502, 503, 512})
        common << QStringLiteral("Bk%1").arg(i);
    const struct {
        int figure;
        int rows;
        int graphs;
    } cases[] = {{FigureA, 5, 1}, {Table11, 4, 4}, {Table12, 4, 4}, {Table2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure);
        DocxDocument doc;
        doc.open(TemplatePath(c.figure));
        ExpectValidPackage(doc);
        QStringList names;
        for (const QString& n : doc.bookmarkNames()) names << n;
        for (const QString& b : common) EXPECT_TRUE(names.contains(b)) << b.toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("Ts%1").arg(c.rows, 2, 10, QLatin1Char('0')) + "03"));
        EXPECT_FALSE(names.contains(QStringLiteral("Ts%1").arg(c.rows + 1, 2, 10, QLatin1Char('0')) + "01"));
        EXPECT_TRUE(names.contains(QStringLiteral("Gbkvi%1").arg(c.graphs)));
        EXPECT_FALSE(names.contains(QStringLiteral("Gbkvi%1").arg(c.graphs + 1)));
        EXPECT_EQ(names.contains("Fta") && names.contains("Ftb"), c.figure == Table2);
        // The table's header row holds the grid's column titles.
        EXPECT_TRUE(PartText(doc.partData("word/document.xml")).contains("T1 (Duration)\nT2 (Fall)\nT3 (Rise)"));
    }
}

TEST_F(SwitchingReport, RecordAndBookmarkTexts)
{
    TestReportData r;
    SwitchingRecordInput in;
    in.outputMode = ModeAc;
    in.acVoltage = 115;
    in.frequency = 400;
    in.phaseUsed = {true, false, true};
    in.testedBy = "Lab";
    FillSwitchingRecord(r, in, QDateTime::currentDateTime());
    EXPECT_EQ(r.Title, kSwitchingReportTitle);
    EXPECT_EQ(r.TestFile, kNoUserFileText);
    EXPECT_EQ(r.TestType, "AC Switching Transients test");
    EXPECT_EQ(r.NominalVoltage, "115");
    EXPECT_EQ(r.Phases, "AC");
    const auto texts = SwitchingBookmarkTexts(r, "Conform Figure B, Table 2, Type No. = IV", QDateTime::currentDateTime());
    auto at = [&](const char* b) {
        for (const auto& p : texts)
            if (p.first == QLatin1String(b)) return p.second;
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(texts.first().first, "Bk102");
    EXPECT_EQ(texts.last().first, "Bk512");
    EXPECT_EQ(at("Bk105"), "115.0 V AC");
    EXPECT_EQ(at("Bk106"), "400.0 Hz");
    EXPECT_EQ(at("Bk107"), "User Abort");
    EXPECT_EQ(r.TestResult, "User Abort");
    EXPECT_EQ(r.EUT, " ");
    EXPECT_EQ(at("Bk114"), "AC");

    in.outputMode = ModeAcDc;
    in.userTestFileName = "/x/y/mine.ABD0100_1_8";
    FillSwitchingRecord(r, in, QDateTime::currentDateTime());
    EXPECT_EQ(r.TestType, "Unknown");
    EXPECT_EQ(r.TestFile, "mine.ABD0100_1_8");
    const auto dc = SwitchingBookmarkTexts(r, "", QDateTime::currentDateTime());
    EXPECT_EQ(dc[16].second, "0.0 V DC");
    EXPECT_EQ(dc[17].second, "DC");
    EXPECT_EQ(TestSelectionTextFor(FigureA, "10"), "Conform Figure A, duration = 10 msec.");
    EXPECT_EQ(TestSelectionTextFor(7, "1"), "Selection Unknown.");
}

TEST_F(SwitchingReport, DocumentsFromTheFourTemplates)
{
    QTemporaryDir dir;
    const struct {
        int figure;
        int rows;
        int pictures;
    } cases[] = {{FigureA, 5, 1}, {Table11, 4, 4}, {Table12, 4, 4}, {Table2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure);
        SwitchingDocument d;
        d.templatePath = TemplatePath(c.figure);
        d.savePath = dir.filePath(QStringLiteral("r%1.docx").arg(c.figure));
        d.figure = c.figure;
        for (int r = 1; r <= c.rows; ++r) d.cells.append({QString::number(r * 10), QStringLiteral("5"), QString::number(r)});
        d.freqF1 = "400.0";
        d.freqF2 = "360.0";
        d.selectionText = "the selection";
        TestReportData record;
        record.Header1 = "Head one";
        record.TestResult = "COMPLETED";
        QList<int> drawn;
        ClearMsgBoxLog();
        ASSERT_TRUE(WriteSwitchingDocument(d, record, [&](int k) {
            drawn << k;
            QImage i(40, 20, QImage::Format_RGB32);
            i.fill(Qt::white);
            return i;
        }));
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << Prompts().join('|').toStdString();
        DocxDocument back;
        back.open(d.savePath);
        ExpectValidPackage(back);
        const QString body = PartText(back.partData("word/document.xml"));
        EXPECT_TRUE(body.contains("COMPLETED"));
        EXPECT_TRUE(body.contains("the selection"));
        EXPECT_TRUE(body.contains(QString::number(c.rows * 10)));
        EXPECT_EQ(body.contains("360.0"), c.figure == Table2);
        EXPECT_EQ(Pictures(back), c.pictures);
        EXPECT_EQ(drawn.size(), c.pictures);
    }
}

TEST_F(SwitchingReport, AMissingBookmarkDropsItsTextAndAMissingTemplateEndsTheReport)
{
    QTemporaryDir dir;
    DocxDocument t;
    t.createNew();
    t.typeText("Result: ");
    t.addBookmark("Bk107");
    t.saveAs(dir.filePath("t.docx"));
    SwitchingDocument d;
    d.templatePath = dir.filePath("t.docx");
    d.savePath = dir.filePath("out.docx");
    d.figure = Table2;
    d.cells = {{"1", "2", "3"}};
    TestReportData record;
    record.Title = "THE TITLE";
    EXPECT_TRUE(WriteSwitchingDocument(d, record, {}));
    const QStringList prompts = Prompts();
    EXPECT_TRUE(prompts.contains("Error in function Print_ABD100_Word of module frmABD010018.\r\nThe template has no bookmark \"Bk102\"."));
    EXPECT_TRUE(prompts.join('|').contains("\"Fta\""));
    DocxDocument back;
    back.open(d.savePath);
    const QString body = PartText(back.partData("word/document.xml"));
    EXPECT_TRUE(body.contains("Result: User Abort"));
    EXPECT_FALSE(body.contains("THE TITLE"));

    ClearMsgBoxLog();
    d.templatePath = dir.filePath("none.docx");
    d.savePath = dir.filePath("out2.docx");
    EXPECT_FALSE(WriteSwitchingDocument(d, record, {}));
    EXPECT_EQ(MsgBoxLog().size(), 1);
    EXPECT_FALSE(QFile::exists(d.savePath));
}

TEST_F(SwitchingReport, PrintFromTheWindow)
{
    QTemporaryDir dir;
    ReportRun(dir.path(), NameAutomatic);
    frmABD0100Dips w;
    w.txtUserDelay->setText("0.001");
    w.cmdStart->click();
    ASSERT_TRUE(w.cmdPrint->isEnabled());

    gReportFormat = ReportPrinter;
    w.cmdPrint->click();
    EXPECT_EQ(Prompts().last(), "Selected print format not supported.\r\nChoose \"Generate a Word Document (.docx)\" in Options > Report Setup.");
    EXPECT_TRUE(w.cmdPrint->isEnabled());

    gReportFormat = ReportWord;
    w.cmdPrint->click();
    w.cmdPrint->click();
    EXPECT_TRUE(QFile::exists(dir.filePath("ABD010018_APP1FB11_000000.docx")));
    EXPECT_TRUE(QFile::exists(dir.filePath("ABD010018_APP1FB11_000001.docx")));
    DocxDocument back;
    back.open(dir.filePath("ABD010018_APP1FB11_000000.docx"));
    EXPECT_EQ(Pictures(back), 4);
    EXPECT_TRUE(PartText(back.partData("word/document.xml")).contains("COMPLETED"));

    // The name prompt: an empty answer writes nothing.
    gFileNamePrompt = NamePrompt;
    comment.clear();
    w.cmdPrint->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// The document names the source the run was made with, taken as the run started, whatever source is
// connected when it is printed. (A run in simulation is the window's own; a run with a source is the record
// its start fills.)
TEST_F(SwitchingReport, TheDocumentNamesTheSourceTheRunWasMadeWith)
{
    gOutputOn = 1;
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        frmABD0100Dips w;
        w.txtUserDelay->setText("0.001");
        UseReportSourceState(c.run);
        if (c.run.connected)
            w.FillReportRecord(gOutputMode);
        else
            w.cmdStart->click();
        UseReportSourceState(c.printed);
        // The window writes documents only.
        ExpectReportsName(QLatin1String(c.named), [&w] {
            w.cmdPrint->setEnabled(true);
            w.cmdPrint->click();
        }, false);
    }
}

// In single phase the phase frame is disabled, but phase A runs: the report names it.
TEST_F(SwitchingReport, SinglePhaseRunNamesPhaseA)
{
    QTemporaryDir dir;
    ReportRun(dir.path(), NameAutomatic);
    gPhaseMode = PhaseSingle;
    frmABD0100Dips w;
    w.Form_Activate();
    ASSERT_FALSE(w.fraPhase->isEnabled());
    w.txtUserDelay->setText("0.001");
    w.cmdStart->click();
    EXPECT_EQ(SwitchingWindowState().record.Phases, "A");
    gPhaseMode = PhaseThree;
    w.Form_Activate();
    w.chkPhase[1]->setChecked(false);
    w.chkPhase[2]->setChecked(true);
    w.cmdStart->click();
    EXPECT_EQ(SwitchingWindowState().record.Phases, "AC");
}

TEST_F(SwitchingReport, AFailureThrownWhilePrintingLeavesTheWindowUsable)
{
    QTemporaryDir dir;
    ReportRun(dir.path(), NamePrompt);
    gReportFormat = ReportWord;
    frmABD0100Dips w;
    w.txtUserDelay->setText("0.001");
    w.cmdStart->click();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    // The report's name question fails.
    SetMsgBoxResponder([](const MsgBoxRequest& r) {
        if (r.isInput) throw std::runtime_error("The report name could not be asked.");
        return MsgBoxAnswer{};
    });
    EXPECT_NO_THROW(w.mnuFPrint_Click());
    EXPECT_EQ(Prompts().last(), "The report name could not be asked.");
    EXPECT_EQ(w.StatusText(), "Print request failed...");
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    EXPECT_TRUE(w.mnuFPrint->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
