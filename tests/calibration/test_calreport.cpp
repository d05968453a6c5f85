#include "calrig.h"

#include "calibration/calaccess.h"
#include "calibration/calfile.h"
#include "calibration/calreport_logic.h"
#include "calibration/frmRNewuQ.h"
#include "calibration/frmRuqs.h"
#include "calibration/windows.h"
#include "common/privatefolders.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "shell/forms.h"
#include "platform/events/filedialog.h"
#include "platform/documents/printer.h"
#include "platform/documents/printerreport.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QDir>
#include <QTimer>
#include <memory>

namespace {

class CalReportTest : public CalRig {
protected:
    void SetUp() override
    {
        CalRig::SetUp();
        UseReportSource();
        gFreqMax = 500;
        SetFileDialogResponder([this](const FileDialogRequest& r) -> std::optional<QString> {
            dialogs << r.title;
            return chosen;
        });
        SetMsgBoxResponder([this](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            if (r.isInput) a.text = password;
            else a.button = answer;
            return a;
        });
    }
    void TearDown() override
    {
        SetFileDialogResponder(nullptr);
        SetPrintToPdfFolder(QString());
        CalRig::TearDown();
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    // Lines printed as the printer's zones would place them (14 characters a zone).
    static QStringList Rendered(const QList<CalPrintLine>& lines)
    {
        QStringList out;
        for (const CalPrintLine& l : lines) {
            if (!l.zones) {
                out << l.items.value(0);
                continue;
            }
            QString s;
            for (qsizetype i = 0; i < l.items.size(); ++i) {
                if (i > 0) s = s.leftJustified((s.size() / 14 + 1) * 14, QLatin1Char(' '));
                s += l.items[i];
            }
            out << s;
        }
        return out;
    }
    TempDir dir;
    std::optional<QString> chosen;
    QStringList dialogs;
    QString password;
};

TEST(CalReportLogic, FileNamesPasswordAndMessages)
{
    EXPECT_EQ(CalFileName(QStringLiteral("/data/unit")), QStringLiteral("/data/unit.cal"));
    EXPECT_EQ(CalFileName(QStringLiteral("/data.v2/unit")), QStringLiteral("/data.v2/unit.cal"));
    EXPECT_EQ(CalFileName(QStringLiteral("/data/unit.txt")), QStringLiteral("/data/unit.txt"));
    EXPECT_TRUE(CalReportPasswordAccepted(QStringLiteral("PORMIKA_VEND")));
    EXPECT_TRUE(CalReportPasswordAccepted(QStringLiteral("pormika_vend")));
    EXPECT_FALSE(CalReportPasswordAccepted(QString()));
    EXPECT_FALSE(CalReportPasswordAccepted(QStringLiteral("pormika_vend ")));
}

TEST_F(CalReportTest, OldReportPrintsTheVisitedPhasesInZones)
{
    gModelPhaseAngle = 180;   // split phase: A and C
    CalCoefficientSet set(CalDialect::Old);
    set.SetCell(QStringLiteral("PhaseCal(0)"), QStringLiteral("1.5"));
    const QStringList lines = Rendered(CalPrintLines(set, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))));
    EXPECT_EQ(lines[0], QStringLiteral("Korvanth, Inc."));
    EXPECT_EQ(lines[1], QStringLiteral("KQ Series AC and DC Source Calibration Coefficient Report"));
    EXPECT_EQ(lines[2], QStringLiteral("Print Date : 03-04-2026 05:06:07"));
    EXPECT_EQ(lines[3], QString(79, QLatin1Char('=')));
    EXPECT_TRUE(lines.contains(QStringLiteral("Phase A Calibration Coefficients")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Phase B Calibration Coefficients")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Phase C Calibration Coefficients")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Phase Angle Calibrations:   A= 1.5        B= 0          C= 0")))
        << lines.filter(QStringLiteral("Phase Angle")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("VA Rating      : 2227.5 VA")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Programmable Impedance Coefficients:")));
    EXPECT_EQ(lines.last(), QString(79, QLatin1Char('=')));
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("Program is KQ GUI"));
}

TEST_F(CalReportTest, SinglePhasePrintsOneBlockWithoutHeadingOrPhaseAngles)
{
    gPhaseMode = PhaseSingle;
    const QStringList lines = Rendered(CalPrintLines(CalCoefficientSet(CalDialect::Old), QDateTime::currentDateTime()));
    EXPECT_TRUE(lines.filter(QStringLiteral("Calibration Coefficients")).filter(QStringLiteral("Phase ")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("Phase Angle")).isEmpty());
    EXPECT_EQ(lines.filter(QStringLiteral("Output calibration coefficients Low Voltage Range:")).size(), 1);
}

TEST_F(CalReportTest, NewReportLeavesTheDcSinkOptionOutAndPrintsTheHarmonicsOption)
{
    gOption[OptSnkDc] = 1;
    gOption[OptScpi] = 1;
    gOption[Opt413] = 1;
    gModelIndex = 12;
    const QStringList lines = Rendered(CalPrintLines(CalCoefficientSet(CalDialect::New), QDateTime::currentDateTime()));
    EXPECT_TRUE(lines.contains(QStringLiteral("Installed Options: SCPI,-413")))
        << lines.filter(QStringLiteral("Installed")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(CalInstalledOptions(true).contains(QStringLiteral(",-SNKDC")));
    EXPECT_TRUE(lines.contains(QStringLiteral("IEC413 Option:")));
    EXPECT_EQ(lines.filter(QStringLiteral("Phase Angle Calibrations: A= ")).size(), 1);
    EXPECT_EQ(lines[1], QStringLiteral("KQ Series AC Source Calibration Coefficient Report"));
}

TEST_F(CalReportTest, PrintedPdfShowsTheZones)
{
    SetPrintToPdfFolder(dir.path());
    gPhaseMode = PhaseSingle;
    CalCoefficientSet set(CalDialect::New);
    set.SetCell(QStringLiteral("OutCoef(0)"), QStringLiteral("-12"));
    {
        PrinterReport printer(QStringLiteral("cal"));
        PrintCalReport(printer, CalPrintLines(set, QDateTime::currentDateTime()));
    }
    const QStringList files = PrintedPdfFiles();
    ASSERT_EQ(files.size(), 1);
    const QString text = PdfText(files[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("KQ Series AC Source Calibration Coefficient Report")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("DC offset adjust-AC:\\s+-12\\s+Volt AC Full Scale:"))))
        << text.toStdString();
}

TEST_F(CalReportTest, CaptionsAndConditionalFrames)
{
    gOption[Opt413] = 1;
    gModelIndex = 12;
    gOption[OptAdv] = 1;
    frmRNewuQ n;
    n.Form_Load();
    EXPECT_EQ(n.windowTitle(), QStringLiteral("Calibration Report - KQ45-3Ze S/N: SN1234 [Firmware revision = 4.40]"));
    EXPECT_FALSE(n.fraIHarmCal->isHidden());
    EXPECT_FALSE(n.fraProgZ->isHidden());
    n.Form_Activate();
    EXPECT_WINDOW_OK(&n);
    SaveWindowImage(&n, QDir(RenderingFolder()).filePath(QStringLiteral("frmRNewuQ.png")));

    gModelIndex = 1;
    gOption[Opt413] = 0;
    frmRNewuQ plain;
    plain.Form_Load();
    EXPECT_TRUE(plain.fraIHarmCal->isHidden());
    EXPECT_TRUE(plain.fraProgZ->isHidden());

    gModelIndex = 0;
    frmRuqs o;
    o.Form_Load();
    o.Form_Activate();
    EXPECT_EQ(o.windowTitle(), QStringLiteral("Calibration Report - KQ45-3Ze S/N: SN1234 [Firmware revision = 4.40]"));
    EXPECT_EQ(o.fraProgZ->isHidden(), !CalImpedanceCondition(CalDialect::Old));
    EXPECT_WINDOW_OK(&o);
    SaveWindowImage(&o, QDir(RenderingFolder()).filePath(QStringLiteral("frmRuqs.png")));
    answer = vbNo;
}

TEST_F(CalReportTest, SaveAddsTheExtensionAsksBeforeOverwritingAndClosingAsksNothingAfterwards)
{
    frmRuqs w;
    w.Form_Load();
    w.Form_Activate();
    chosen = dir.file(QStringLiteral("unit"));
    w.cmdSaveCalData_Click();
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("unit.cal"))));
    EXPECT_TRUE(w.Saved);
    EXPECT_EQ(gCalSaveDir, dir.path());
    EXPECT_EQ(dialogs, QStringList({"Save Calibration Data As..."}));

    // An existing file: No keeps it.
    WriteText(dir.file(QStringLiteral("unit.cal")), QStringLiteral("keep"));
    answer = vbNo;
    ClearMsgBoxLog();
    w.cmdSaveCalData_Click();
    EXPECT_EQ(Prompts(), QStringList({CalOverwriteQuestion()}));
    EXPECT_EQ(ReadText(dir.file(QStringLiteral("unit.cal"))), QStringLiteral("keep"));

    ClearMsgBoxLog();
    w.cmdOK_Click();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(gDialogResult, 1);
}

TEST_F(CalReportTest, ClosingUnsavedAsksAndACancelledSaveStillCloses)
{
    frmRNewuQ w;
    w.Form_Load();
    w.Form_Activate();
    answer = vbYes;
    chosen.reset();
    w.mnuFExit_Click();
    EXPECT_EQ(Prompts(), QStringList({CalNotSavedQuestion()}));
    EXPECT_EQ(dialogs, QStringList({"Save Calibration Data As..."}));
    EXPECT_EQ(w.result(), int(QDialog::Rejected));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Once: a second close asks nothing more.
    ClearMsgBoxLog();
    w.reject();
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(CalReportTest, LoadWithoutASourceAsksNoPasswordAndWritesNothing)
{
    frmRNewuQ w;
    w.Form_Load();
    w.Form_Activate();
    const QString path = dir.file(QStringLiteral("unit.cal"));
    CalCoefficientSet saved(CalDialect::New);
    saved.SetCell(QStringLiteral("OutCoef(5)"), QStringLiteral("-17"));
    ASSERT_TRUE(WriteCalReport(saved, path));
    chosen = dir.file(QStringLiteral("unit"));
    answer = vbYes;
    ClearMsgBoxLog();
    w.mnuFOpen_Click();
    EXPECT_EQ(Prompts(), QStringList({CalWriteQuestion(), CalWriteCompleted()}));
    EXPECT_EQ(w.CellLabel(QStringLiteral("OutCoef(5)"))->text(), QStringLiteral("-17"));
    EXPECT_TRUE(w.Saved);
    EXPECT_TRUE(w.mnuFOpen->isEnabled());
    EXPECT_TRUE(link.Source().Lines().isEmpty());
}

TEST_F(CalReportTest, UnreadableFilesAreReportedByDialect)
{
    WriteText(dir.file(QStringLiteral("bad.cal")), QStringLiteral("nothing of a calibration file\r\n"));
    chosen = dir.file(QStringLiteral("bad.cal"));
    {
        frmRNewuQ w;
        w.Form_Load();
        ClearMsgBoxLog();
        w.mnuFOpen_Click();
        EXPECT_EQ(Prompts(), QStringList({"Error occurred reading calibration data file."}));
        EXPECT_FALSE(w.Saved);
        answer = vbNo;
    }
    {
        frmRuqs w;
        w.Form_Load();
        ClearMsgBoxLog();
        w.cmdLoadCalData_Click();
        EXPECT_EQ(Prompts(), QStringList({CalFileUnreadable()}));
        EXPECT_TRUE(w.cmdLoadCalData->isEnabled());
    }
}

TEST_F(CalReportTest, WithASourceThePasswordGuardsTheWriteBack)
{
    UseGpib(1, PhaseSingle);
    gModelIndex = 1;
    frmRNewuQ w;
    w.Form_Load();
    w.Form_Activate();
    chosen = dir.file(QStringLiteral("unit.cal"));
    ASSERT_TRUE(WriteCalReport(w.Set, *chosen));
    for (const char* wrong : {"", "vex_gate", "pormika"}) {
        SCOPED_TRACE(wrong);
        password = QLatin1String(wrong);
        dialogs.clear();
        ClearMsgBoxLog();
        ClearLogs();
        w.mnuFOpen_Click();
        ASSERT_EQ(MsgBoxLog().size(), 2);
        EXPECT_TRUE(MsgBoxLog()[0].isInput);
        EXPECT_EQ(MsgBoxLog()[0].title, QStringLiteral("Authorized User Password Verification"));
        EXPECT_EQ(MsgBoxLog()[1].prompt, CalPasswordRefused());
        EXPECT_TRUE(dialogs.isEmpty());
        EXPECT_TRUE(Lines().isEmpty());
    }
    // The right password in capitals: the file is loaded and written back.
    password = QStringLiteral("PORMIKA_VEND");
    answer = vbYes;
    ClearMsgBoxLog();
    ClearLogs();
    w.mnuFOpen_Click();
    EXPECT_EQ(Prompts().last(), CalWriteCompleted());
    EXPECT_TRUE(Lines().contains(QStringLiteral("cal:pass \"5174\"")));

    // A refused unlock says so once, and nothing is written.
    link.Source().SetValue(QStringLiteral("calCode"), QStringLiteral("\"1111\""));
    ClearMsgBoxLog();
    ClearLogs();
    w.mnuFOpen_Click();
    EXPECT_EQ(Prompts().last(), QLatin1String(kCalUnlockFailed));
    EXPECT_FALSE(Prompts().contains(CalWriteCompleted()));
    EXPECT_TRUE(Lines().filter(QStringLiteral("cal:volt")).isEmpty());
    answer = vbNo;
}

// Save clicked while the coefficients are being read (late replies) runs when the read has ended, and
// saves the whole set; a read the source stopped answering is said, and its set is not saved.
TEST_F(CalReportTest, SaveDuringTheReadWaitsForItsEndAndAnIncompleteSetIsNotSaved)
{
    UseGpib(1, PhaseSingle);
    gModelIndex = 1;
    {
        FakeFaults late;
        late.replyDelayMs = 20;
        link.Source().SetFaults(late);
        frmRNewuQ w;
        w.Form_Load();
        chosen = dir.file(QStringLiteral("unit"));
        bool readingAtClick = false;
        QStringList dialogsAtClick;
        QTimer::singleShot(0, &w, [&] {
            readingAtClick = w.Reading();
            w.mnuFSave_Click();
            dialogsAtClick = dialogs;
        });
        w.Form_Activate();
        EXPECT_TRUE(readingAtClick);
        EXPECT_TRUE(dialogsAtClick.isEmpty());   // nothing asked while reading
        EXPECT_TRUE(w.Complete());
        EXPECT_EQ(dialogs, QStringList({"Save Calibration Data As..."}));
        EXPECT_TRUE(w.Saved);
        const QString whole = dir.file(QStringLiteral("whole.cal"));
        ASSERT_TRUE(WriteCalReport(w.Set, whole));
        EXPECT_EQ(ReadText(dir.file(QStringLiteral("unit.cal"))).toStdString(),
                  ReadText(whole).replace(QStringLiteral("whole.cal"), QStringLiteral("unit.cal")).toStdString());
        answer = vbNo;
    }
    {
        link.Source().ClearLog();
        FakeFaults silent;
        silent.silentFromLine = 6;
        link.Source().SetFaults(silent);
        frmRNewuQ w;
        w.Form_Load();
        ClearMsgBoxLog();
        w.Form_Activate();
        EXPECT_FALSE(w.Complete());
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog()[0].style & vbCritical, vbCritical);
        EXPECT_FALSE(MsgBoxLog()[0].prompt.isEmpty());
        dialogs.clear();
        ClearMsgBoxLog();
        chosen = dir.file(QStringLiteral("partial"));
        w.mnuFSave_Click();
        EXPECT_EQ(Prompts(), QStringList({CalIncompleteSaveRefused()}));
        EXPECT_TRUE(dialogs.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("partial.cal"))));
        EXPECT_FALSE(w.Saved);
        answer = vbNo;
    }
}

// A read the source stops answering part-way, as a lab reads the printed report: the coefficients read
// stand in the window and on the page; those not read are empty in both (never a 0 or a default shown as
// read, in either dialect) and the page counts them once.
// Coefficients the source answered with a SCPI code or a text that is no number: their boxes stay empty (a code
// shown as a number would be written back into the source), the window's note names each with what the source
// sent, and the write-back refuses the set.
TEST_F(CalReportTest, CoefficientsAnsweredWithACodeAreEmptyAndNamedInTheWindowsNote)
{
    UseGpib(1, PhaseSingle);
    gModelIndex = 12;   // with programmable impedance
    gOption[OptAdv] = 1;
    answer = vbNo;
    {
        // Every coefficient read: no note.
        frmRNewuQ all;
        all.Form_Load();
        all.Form_Activate();
        EXPECT_TRUE(all.lblNotRead->isHidden());
    }
    const struct {
        const char* pattern;
        const char* reply;
        const char* cell;
        const char* note;
    } coded[] = {
        {"CALibration:VOLTage:LRANge:ZERO?", "9.91E37", "OutCoef(0)", "DC offset adjust-AC: the source sent 9.91E37, not a number"},
        {"CALibration:VOLTage:HRANge:ZERO?", "12abc", "OutCoef(1)", "DC offset adjust-hiF: the source sent \"12abc\", not a number"},
        {"CALibration:VOLTage:HRANge?", "-9.9E37", "OutCoef(2)", "Full Scale 60 Hz: the source sent -9.9E37, minus infinity"},
        {"CAL:IMP:REAL:ZERO?", "1.#INF", "Z(0)", "Min Resistance: the source sent \"1.#INF\", not a number"},
    };
    for (const auto& c : coded) {
        const QString reply = QLatin1String(c.reply);
        link.Source().Register(QLatin1String(c.pattern), [reply](FakeSource& s, const ScpiCommand&) { s.Reply(reply); });
    }
    frmRNewuQ w;
    w.Form_Load();
    w.Form_Activate();
    QStringList note{QStringLiteral("Not read, left empty:")};
    for (const auto& c : coded) {
        EXPECT_EQ(w.CellLabel(QLatin1String(c.cell))->text(), QString()) << c.cell;
        note << QLatin1String(c.note);
    }
    EXPECT_FALSE(w.lblNotRead->isHidden());
    EXPECT_EQ(w.lblNotRead->text(), note.join(QLatin1Char('\n')));
    EXPECT_FALSE(w.CellLabel(QStringLiteral("OutCoef(3)"))->text().isEmpty());
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmRNewuQ_notread.png")));
    QString error;
    EXPECT_TRUE(CalWriteCommands(w.Set, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CalReportTest, APartlyReadSetPrintsWhatWasReadAndCountsTheRestOnce)
{
    struct Case {
        CalDialect dialect;
        const char* silentAt;   // the first query left unanswered
        QStringList read, notRead;
        int notPrinted;         // the coefficients printed empty (single-phase: no phase angle line)
    } cases[] = {
        // The newer syntax: "DC offset adjust-hiF:" would have read 0.
        {CalDialect::New, "cal:volt:hran:zero?", {"OutCoef(0)"}, {"OutCoef(1)", "OutCoef(2)", "MeasCoef(0)", "PhaseCal(0)"}, 7},
        // The older syntax: the measurement coefficient and its temperature would have kept 0 and 23.0.
        {CalDialect::Old, "CAL:MEAS:VOLT:FSC?", {"OutCoef(0)", "OutCoef(11)"}, {"MeasCoef(0)", "Temp(0)", "MeasCoef(6)", "Temp(6)", "PhaseCal(0)"}, 12},
    };
    UseGpib(1, PhaseSingle);
    gModelIndex = 1;
    answer = vbNo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silentAt);
        FakeFaults silent;
        silent.silentAt = QLatin1String(c.silentAt);
        link.Source().SetFaults(silent);
        std::unique_ptr<CalReportWindow> w;
        if (c.dialect == CalDialect::New) w = std::make_unique<frmRNewuQ>();
        else w = std::make_unique<frmRuqs>();
        w->Form_Load();
        w->Form_Activate();
        EXPECT_FALSE(w->Complete());
        for (const QString& cell : c.read) EXPECT_FALSE(w->CellLabel(cell)->text().isEmpty()) << cell.toStdString();
        for (const QString& cell : c.notRead) EXPECT_EQ(w->CellLabel(cell)->text(), QString()) << cell.toStdString();

        const TempDir pdfs;
        SetPrintToPdfFolder(pdfs.path());
        w->PrintCommand({});
        const QStringList files = PrintedPdfFiles();
        SetPrintToPdfFolder(QString());
        ASSERT_EQ(files.size(), 1);
        const QString text = PdfText(files[0]);
        for (const QString& cell : c.read) EXPECT_TRUE(text.contains(w->CellLabel(cell)->text())) << cell.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("Not measured")), 1) << text.toStdString();
        EXPECT_TRUE(text.simplified().contains(
            QStringLiteral("Not measured: %1 coefficients of phase A; their places are left empty.").arg(c.notPrinted)))
            << text.toStdString();
        link.Source().SetFaults({});
    }
}

TEST_F(CalReportTest, PrintFromTheWindowGoesToThePrinter)
{
    SetPrintToPdfFolder(dir.path());
    frmRuqs w;
    w.Form_Load();
    w.Form_Activate();
    w.cmdPrint_Click();
    EXPECT_TRUE(w.cmdPrint->isEnabled());
    ASSERT_EQ(PrintedPdfFiles().size(), 1);
    const QString text = PdfText(PrintedPdfFiles()[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("Output calibration coefficients Low Voltage Range:")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("AC Mode\\s{20,}DC Mode")))) << text.toStdString();
    answer = vbNo;
}

TEST_F(CalReportTest, OpenedByName)
{
    RegisterCalibrationWindows();
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmRuqs")));
    EXPECT_TRUE(Forms::Has(QStringLiteral("frmRNewuQ")));
}

} // namespace
