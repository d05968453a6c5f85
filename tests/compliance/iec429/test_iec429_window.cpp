// The DC dips window and its run on the source's log: the nominal programming (one unit and three),
// the rows' lists and waits, the range warning, the 2 % check, a stop in the completion poll, a source
// error, the same bytes under a comma locale; the channel rules, voltage clamps, row commands, File New
// and the window check.
#include "common/dialoganswers.h"
#include "common/localesweep.h"
#include "common/lostrunreport.h"
#include "common/qtprinters.h"
#include "common/reportcheck.h"
#include "common/reportsourcecases.h"
#include "common/testutil.h"
#include "common/timescale.h"
#include "common/windowcheck.h"
#include "compliance/iec429/frmNewIEC429.h"
#include "iec429source.h"
#include "compliance/iec429/iec429_report.h"
#include "compliance/services/resultlook.h"
#include "compliance/services/servicesrig.h"
#include "core/globals.h"
#include "platform/events/filedialog.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "platform/events/clock.h"
#include "platform/documents/docx.h"
#include "platform/documents/printer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>
#include <deque>
#include <memory>
#include <sys/stat.h>

namespace {

class Iec429Window : public ServicesRig, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        Reset();
    }
    void TearDown() override
    {
        StopAnsweringDialogs();
        ServicesRig::TearDown();
    }
    void Reset()
    {
        UseDcDipsSourceState();
        prompts.clear();
        answers.clear();
        AnswerDialogs();
    }
    // A source that follows its lists and reads `measured` volts.
    void Source(int units = 1, const char* measured = "24.0")
    {
        UseGpib(units);
        for (int u = 0; u < units; ++u) {
            Unit(u).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
            Unit(u).SetValue(QStringLiteral("voltDc"), QLatin1String(measured));
        }
    }
    // A window at 24 V, the maximum only, no pre-test delay.
    std::unique_ptr<frmNewIEC429> Window()
    {
        auto w = std::make_unique<frmNewIEC429>();
        w->chkDCVolt[1]->setChecked(false);
        w->txtDCVolt[1]->setText(QStringLiteral("24"));
        w->txtPreTest->setText(QStringLiteral("0"));
        return w;
    }
    static void Cells(Grid& g, int row, std::initializer_list<const char*> values)
    {
        int c = 1;
        for (const char* v : values) g.setText(row, c++, QString::fromLatin1(v).replace(u'.', QChar(g.decimalChar())));
    }
    QStringList SentFrom(const QString& first)
    {
        const QStringList all = Lines(0);
        const qsizetype i = all.indexOf(first);
        return i < 0 ? QStringList{} : all.mid(i);
    }
    static QStringList WithoutPolls(const QStringList& lines)
    {
        QStringList out;
        for (const QString& l : lines)
            if (l != QLatin1String("trig:stat?")) out << l;
        return out;
    }
};

// Nothing to print before a run: Print stays disabled from the window's load on.
TEST_F(Iec429Window, PrintIsDisabledAtLoad)
{
    Source();
    frmNewIEC429 w;
    EXPECT_FALSE(w.cmdPrint->isEnabled());
    EXPECT_FALSE(w.mnuFPrint->isEnabled());
}

TEST_F(Iec429Window, DipsRowOnTheWire)
{
    Source();
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "10"});
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(WithoutPolls(Lines(0)),
              (QStringList{"trace:del:all", "source:mode dc", ":inst:coup none;:inst:nsel 1",
                           "ABORT;:TRIG:TRAN:SOURCE IMM;:LIST:STEP AUTO", ":volt:dc 24.0", ":volt:mode list;:volt:slew:mode list",
                           "list:count 1", "list:ttlt 0", "list:rep 0", "inst:coup all", "outp on", "meas:volt:dc?",
                           "list:volt 24.0,0.0,24.0", "list:volt:slew max", "list:dwell 0.001,0.010,10.000", "list:count 1",
                           "init:imm", "abort"}));
    // The first poll comes after the row's 10 seconds.
    qint64 init = 0, poll = 0;
    for (const FakeLogEntry& e : Unit(0).Log()) {
        if (e.text().trimmed() == QLatin1String("init:imm")) init = e.timeMs;
        if (e.text().trimmed() == QLatin1String("trig:stat?") && !poll) poll = e.timeMs;
    }
    EXPECT_GE(poll - init, 10000);
    EXPECT_EQ(w->ReportData.TestResult, QStringLiteral("PASS"));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("PASS"));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
    EXPECT_EQ(w->ReportData.TestSelected, (std::array<int16_t, 5>{-1, 0, 0, 0, 0}));
}

// A row cell that is no number (a loaded file may hold one) would be programmed as 0 or as the number it
// begins with: the run is refused before anything is sent, naming the sequence, step and column.
TEST_F(Iec429Window, ARowCellThatIsNoNumberRefusesTheRunBeforeAnythingIsSent)
{
    Source();
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "10"});
    w->grdVDips->setText(2, 1, QStringLiteral("40;:VOLT:DC 300"));
    w->grdVDips->setText(2, 2, QStringLiteral("0.010"));
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_TRUE(Lines(0).isEmpty()) << Lines(0).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(w->StatusText(), QStringLiteral("Data entry error, test sequence aborted."));
    EXPECT_TRUE(w->cmdStart->isEnabled());
}

// A row cell of a settings file that is no number, or a number beyond what a run holds, is shown as the file
// has it and refuses the run before anything is sent, naming the sequence, step and column; any other is
// programmed as the grid shows it (an empty time as the shortest, 0.001 s).
TEST_F(Iec429Window, ARowCellOfAFileIsRefusedNamingItOrProgrammedAsShown)
{
    Source();
    auto w = Window();
    TempDir dir;
    const QString path = dir.file(QStringLiteral("cells.429"));
    const QString refusal = QStringLiteral("Dips sequence, step 1, column \"%1\" holds \"%2\", which is %3.\r\n"
                                           "Test sequence aborted.");
    const struct {
        const char* cell;
        const char* shown;
        const char* outcome;   // "not a number", "out of range", or the dwell list sent
    } cases[] = {
        {"abc", "abc", "not a number"},
        {"0.010abc", "0.010abc", "not a number"},
        {"nan", "nan", "not a number"},
        {"1e999", "1e999", "not a number"},
        {"1e35", nullptr, "out of range"},
        {"0,5", "0.500", "list:dwell 0.001,0.500,10.000"},
        {"", "", "list:dwell 0.001,0.001,10.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        ASSERT_TRUE(WriteText(path, QStringLiteral("Step\t% Unom\tTime\tRepeat\tDelay\r\n1\t0\t%1\t1\t10\r\n"
                                                   "Step\t% Unom\tRise\tDwell\tFall\tRepeat\tDelay\r\nNominal Settings\r\n"
                                                   "24.0\r\n20.0\r\n0\r\nTest Selections\r\n"
                                                   "DC Voltage Dips and Short Interruptions : 1\r\nDC Voltage Variations : 0\r\n"
                                                   "Max. EUT Vdc = : 1\r\nMin. EUT Vdc = : 0\r\nUser Provided Information\r\n"
                                                   " \r\n \r\n \r\n \r\n")
                                        .arg(QLatin1String(c.cell))));
        chosen = {path};
        w->mnuFOpen_Click();
        const QString shown = w->grdVDips->text(1, 2);
        if (c.shown) {
            EXPECT_EQ(shown, QLatin1String(c.shown));
        }
        Unit(0).ClearLog();
        prompts.clear();
        w->cmdStart->click();
        const QString outcome = QLatin1String(c.outcome);
        if (!outcome.startsWith(QStringLiteral("list:"))) {
            EXPECT_TRUE(Lines(0).isEmpty()) << Lines(0).join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(prompts, QStringList{refusal.arg(w->grdVDips->text(0, 2), shown, outcome)});
            EXPECT_EQ(w->StatusText(), QStringLiteral("Data entry error, test sequence aborted."));
        } else {
            EXPECT_TRUE(Lines(0).contains(outcome)) << Lines(0).join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
        }
    }
}

TEST_F(Iec429Window, VariationsRowAndItsWait)
{
    Source();
    auto w = Window();
    w->chkTestSelect[0]->setChecked(false);
    w->chkTestSelect[1]->setChecked(true);
    Cells(*w->grdVars, 1, {"80", "0.7", "2", "0.3", "1", "10"});
    Cells(*w->grdVars, 3, {"50", "1", "1", "1", "1", "1"});   // after an empty level: not run
    Unit(0).ClearLog();
    w->cmdStart->click();
    const QStringList run = WithoutPolls(SentFrom(QStringLiteral("list:volt 24.0,19.2,19.2,24.0,24.0")));
    EXPECT_EQ(run, (QStringList{"list:volt 24.0,19.2,19.2,24.0,24.0", "list:volt:slew max,6.858,max,16.000,max",
                                "list:dwell 0.001,0.700,2.000,0.300,10.000", "list:count 1", "init:imm", "abort"}));
    qint64 init = 0, poll = 0;
    for (const FakeLogEntry& e : Unit(0).Log()) {
        if (e.text().trimmed() == QLatin1String("init:imm")) init = e.timeMs;
        if (e.text().trimmed() == QLatin1String("trig:stat?") && !poll) poll = e.timeMs;
    }
    EXPECT_GE(poll - init, 13000);
}

TEST_F(Iec429Window, SameBytesUnderACommaLocale)
{
    ExpectSameBytesInBothLocales(
        {{"dips and variations",
          [this] {
              Source();
              auto w = Window();
              w->chkTestSelect[1]->setChecked(true);
              w->txtDCVolt[0]->setText(Typed("24.0"));
              Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
              Cells(*w->grdVars, 1, {"80", "0.7", "0.5", "0.3", "1", "1"});
              Unit(0).ClearLog();
              w->cmdStart->click();
              return WithoutPolls(Lines(0));
          }}},
        [this] { Reset(); });
}

TEST_F(Iec429Window, MultiUnitNominal)
{
    Source(3, "48.0");
    auto w = Window();
    Unit(0).ClearLog();
    Unit(1).ClearLog();
    Unit(2).ClearLog();
    QString message;
    EXPECT_TRUE(w->InitSourceNominal(gPhaseMode, 48, message)) << message.toStdString();
    for (int u = 1; u < 3; ++u)
        EXPECT_EQ(Lines(u), (QStringList{"source:mode dc", "volt:dc 48.0",
                                         "ABORT;:TRIG:TRAN:SOURCE BUS;:LIST:STEP AUTO;:VOLT:MODE LIST;:VOLT:SLEW:MODE LIST",
                                         "list:count 1", "list:ttlt 0", "list:rep 0", "outp on"}));
}

TEST_F(Iec429Window, RangeWarningAndRefusedInitialisation)
{
    Source();
    auto w = Window();
    w->txtDCVolt[0]->setText(QStringLiteral("28"));
    w->txtDCVolt[1]->setText(QStringLiteral("20"));
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    Unit(0).ClearLog();
    w->cmdStart->click();   // the warning, answered No
    EXPECT_EQ(prompts.first(), EutRangeQuestion());
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test sequence aborted by user."));
    EXPECT_EQ(Lines(0), (QStringList{"trace:del:all", "abort"}));

    // 24 V against 20 V: no warning. The source reads 20 V: the 2 % check refuses; No ends without a
    // verdict, shown as ABORT.
    prompts.clear();
    w->txtDCVolt[0]->setText(QStringLiteral("24"));
    Unit(0).SetValue(QStringLiteral("voltDc"), QStringLiteral("20.0"));
    Unit(0).ClearLog();
    w->cmdStart->click();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0], NominalMismatchMessage(24, 20));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test sequence aborted by user."));
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("list:volt ")).isEmpty());
}

// A nominal voltage beyond the range's maximum is a failure of the run's own, not the operator's abort: the
// box names it, nothing is programmed, and the result (on screen and in the report) is "NONE, " and why.
TEST_F(Iec429Window, ANominalBeyondTheRangeEndsNamingWhy)
{
    Source();
    gVdcLowMax = 20;
    gVdcHighMax = 20;
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(prompts, QStringList{NominalRangeMessage()});
    const QString result = QStringLiteral("NONE, Requested nominal voltage exceeds selected voltage range maximum. Change "
                                          "voltage range from steady state control screen. Test aborted.");
    EXPECT_EQ(w->ReportData.TestResult, result);
    EXPECT_EQ(w->StatusText(), result);
    EXPECT_FALSE(w->ReportData.EndTime.isEmpty());
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_TRUE(Lines(0).filter(QStringLiteral("volt:dc")).isEmpty());
}

TEST_F(Iec429Window, StopInThePollSendsNoMoreLists)
{
    Source();
    Unit(0).SetValue(QStringLiteral("trigBusyMs"), QStringLiteral("100000"));
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    Cells(*w->grdVDips, 2, {"50", "0.010", "1", "1"});
    w->chkTestSelect[1]->setChecked(true);
    Cells(*w->grdVars, 1, {"80", "0.7", "0.5", "0.3", "1", "1"});
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&w](const QString& t) {
        if (t == QLatin1String("Waiting for transient completion for step 1")) w->cmdAbort->click();
    });
    Unit(0).ClearLog();
    w->cmdStart->click();
    EXPECT_EQ(WithoutPolls(SentFrom(QStringLiteral("init:imm"))), (QStringList{"init:imm", "abort", "abort"}));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_TRUE(w->ReportData.TestResult.isEmpty());
    EXPECT_FALSE(w->ReportData.EndTime.isEmpty());
}

// A row's list or start the source refused applies no dip: its errors are read before the row's wait, the
// list is stopped and the run ends without a verdict; the box, the status and the report's result name
// the source's text (not "Step 1 completed." and "User Abort"), and the printed page says so.
TEST_F(Iec429Window, ARowTheSourceRefusesEndsTheRunNamingItsText)
{
    for (const char* refused : {"list:volt ", "init:imm"}) {
        SCOPED_TRACE(refused);
        Source();
        prompts.clear();
        auto w = Window();
        // The window's opening resets the lists; the run's own lines are refused.
        FakeFaults f;
        f.refuseAt = QLatin1String(refused);
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        Unit(0).SetFaults(f);
        Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
        Cells(*w->grdVDips, 2, {"50", "0.010", "1", "1"});
        QStringList statuses;
        QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&statuses](const QString& t) { statuses << t; });
        Unit(0).ClearLog();
        w->cmdStart->click();
        ASSERT_EQ(prompts.size(), 1) << prompts.join(u'|').toStdString();
        EXPECT_EQ(prompts[0], QStringLiteral("Error reported by DC Source.\r\n-221,\"Settings conflict\"\r\n"));
        const QString named = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
        EXPECT_EQ(w->StatusText(), named);
        EXPECT_EQ(w->ReportData.TestResult, named);
        EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
        EXPECT_TRUE(statuses.filter(QStringLiteral("completed"), Qt::CaseInsensitive).isEmpty()) << statuses.join(u'|').toStdString();
        // The row's start, its errors, the stop: no wait, no poll, no second row.
        EXPECT_EQ(SentFrom(QStringLiteral("init:imm")), (QStringList{"init:imm", "abort"}));
        EXPECT_EQ(Lines(0).filter(QStringLiteral("list:volt ")).size(), 1);
        TempDir dir;
        SetPrintToPdfFolder(dir.path());
        w->cmdPrint->click();
        const QStringList pdfs = PrintedPdfFiles();
        SetPrintToPdfFolder(QString());
        ASSERT_EQ(pdfs.size(), 1);
        // The page as pdftotext reads it, its ligatures as letters.
        const QString page = PdfText(pdfs[0]).replace(QChar(0xFB02), QStringLiteral("fl"));
        EXPECT_TRUE(page.contains(named)) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Time test aborted:")));
        EXPECT_FALSE(page.contains(QStringLiteral("User Abort")));
        EXPECT_FALSE(page.contains(QStringLiteral("completed")));
        w->SettingsChanged = false;
        // The window's closing steps are not refused, and nothing stays queued for the next case.
        Unit(0).SetFaults({});
        w.reset();
        for (qsizetype n = Unit(0).ErrorQueue().size(); n > 0; --n) Unit(0).PopError();
    }
}

TEST_F(Iec429Window, SilentSourceInThePollIsNamed)
{
    Source();
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    // The source falls silent once the list runs.
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [this](const QString& t) {
        if (t != QLatin1String("Waiting for transient completion for step 1")) return;
        FakeFaults f;
        f.silent = true;
        Unit(0).SetFaults(f);
    });
    w->cmdStart->click();
    const QString failure = QStringLiteral("Test aborted: no reply from the source to \"trig:stat?\".");
    EXPECT_EQ(prompts, QStringList{failure});
    // The status names the way back to the source, the report's result the loss.
    EXPECT_EQ(w->StatusText(), LostLinkStatus(LinkLoss::Silent(QStringLiteral("trig:stat?"))));
    EXPECT_EQ(w->ReportData.TestResult, LostLinkResult(LinkLoss::Silent(QStringLiteral("trig:stat?"))));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    // One unanswered poll, then only the list's stop.
    const QStringList lines = Lines(0);
    EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("trig:stat?"))), (QStringList{"trig:stat?", "abort"}));
}

// The connection closed at the completion poll (LAN): the status names the way back to the source, and the
// printed report gives the lost source as its result and the run's end (not the moment its box was
// answered) on its aborted line.
TEST_F(Iec429Window, AConnectionClosedInThePollIsReported)
{
    ASSERT_TRUE(link.UseLan());
    Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
    Unit(0).SetValue(QStringLiteral("voltDc"), QStringLiteral("24.0"));
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    const QString query = QStringLiteral("trig:stat?");
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [this, &query](const QString& t) {
        if (t != QLatin1String("Waiting for transient completion for step 1")) return;
        FakeFaults f;
        f.closeAt = query;
        Unit(0).SetFaults(f);
    });
    const auto held = HoldTheLostSourceBox();
    w->cmdStart->click();
    EXPECT_EQ(*held, 1);
    const LinkLoss loss = LinkLoss::Closed(query);
    EXPECT_EQ(w->StatusText(), LostLinkStatus(loss));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    TempDir pdfs;
    SetPrintToPdfFolder(pdfs.path());
    gReportFormat = ReportPrinter;
    w->cmdPrint->click();
    ExpectReportOfALostRun({QStringLiteral("IEC429"), PdfText(PrintedPdfFiles().value(0)), query, QStringLiteral("Time test aborted:"),
                            [](const QDateTime& t) { return ReportDateTime(t); }},
                           WhenSourceTook(Unit(0), query, 0));
    SetPrintToPdfFolder(QString());
}

// A list the source never reports ended (its state never IDLE): at the poll's bound the run ends naming it,
// in the box, the status and the report's result, with its end time; the list is stopped; no verdict.
TEST_F(Iec429Window, AListThatNeverEndsEndsTheRunNamingIt)
{
    Source();
    Clock::SetSpeed(100);
    Unit(0).Register(QStringLiteral("TRIGger:STATe?"), [](FakeSource& s, const ScpiCommand&) { s.Reply(QStringLiteral("BUSY")); });
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    w->cmdStart->click();
    const QString text = QStringLiteral("No reply from the DC source: step 1 did not report its end (\"trig:stat?\").");
    EXPECT_EQ(prompts, QStringList{text});
    EXPECT_EQ(w->StatusText(), text);
    EXPECT_EQ(w->ReportData.TestResult, QStringLiteral("NONE, ") + text);   // no verdict, and why
    EXPECT_FALSE(w->ReportData.EndTime.isEmpty());
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(WithoutPolls(Lines(0)).last(), QStringLiteral("abort"));
}

// An unanswered reading of the nominal voltage, or error check after it, is no 0 V reading and no source
// error: the run ends before any list, naming the query (the program's own error check as the program's check
// of the link, never as a query of the operator's), with no question and no "aborted by user".
TEST_F(Iec429Window, SilentSourceAtTheNominalCheckIsNamed)
{
    for (const char* queryAsked : {"meas:volt:dc?", "*esr?"}) {
        SCOPED_TRACE(queryAsked);
        const char* query = QLatin1String(queryAsked) == QLatin1String("*esr?") ? "the program's check of the link" : queryAsked;
        Source();
        prompts.clear();
        FakeFaults f;
        f.silentAt = QLatin1String(queryAsked);
        Unit(0).SetFaults(f);
        auto w = Window();
        Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
        Unit(0).ClearLog();
        w->cmdStart->click();
        ASSERT_EQ(prompts.size(), 1) << prompts.join('|').toStdString();
        EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Test aborted: ")) && prompts[0].contains(QLatin1String(query)))
            << prompts[0].toStdString();
        EXPECT_EQ(w->lblResult->text(), QStringLiteral("ABORT"));
        // the report's result names the lost source (no "User Abort"), the status the same and the way back
        const QString result = w->ReportData.TestResult;
        EXPECT_TRUE(result.startsWith(QStringLiteral("NONE, Source lost: ")) && result.contains(QLatin1String(query))) << result.toStdString();
        EXPECT_EQ(w->StatusText(), result.mid(6) + QStringLiteral(". ") + QLatin1String(kWayBackText));
        EXPECT_FALSE(Lines(0).contains(QStringLiteral("init:imm")));
        EXPECT_EQ(Lines(0).last(), QStringLiteral("abort"));
    }
}

TEST_F(Iec429Window, SimulationRunsToTheVerdict)
{
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    w->cmdStart->click();
    EXPECT_EQ(w->StatusText(), QStringLiteral("Test completed"));
    EXPECT_EQ(w->lblResult->text(), QStringLiteral("PASS"));
    EXPECT_TRUE(prompts.contains(kVerdictQuestion));
}

// "BUSY" while the run goes, then the verdict, each readable on its colour.
TEST_F(Iec429Window, TheResultLabelReadsOnItsColour)
{
    auto w = Window();
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    ExpectReadableBusyThenPass(*w, [&] { w->cmdStart->click(); });
}

TEST_F(Iec429Window, LoadChannelsAndClamps)
{
    Source();
    {
        frmNewIEC429 w;
        EXPECT_EQ(Lines(0), (QStringList{"list:dwell 1", "list:freq 50", "list:freq:slew max", "list:volt 0",
                                         "list:volt:slew max", "list:rep 0", "list:ttlt 0"}));
        EXPECT_FALSE(w.fraPhase->isEnabled());
        EXPECT_FALSE(w.optPhase[3]->isEnabled());
        EXPECT_EQ(w.txtDCVolt[0]->text(), QStringLiteral("24.0"));
        EXPECT_FALSE(w.SettingsChanged);
        // Exactly the maximum stays and still marks a change; beyond it the maximum with the warning.
        w.txtDCVolt[0]->setText(QStringLiteral("220"));
        w.CheckTestVoltage(0);
        EXPECT_TRUE(prompts.isEmpty());
        EXPECT_TRUE(w.SettingsChanged);
        w.txtDCVolt[0]->setText(QStringLiteral("221"));
        w.CheckTestVoltage(0);
        EXPECT_EQ(w.txtDCVolt[0]->text(), QStringLiteral("220.0"));
        w.txtDCVolt[1]->setText(QStringLiteral("-300"));
        w.CheckTestVoltage(1);
        EXPECT_EQ(w.txtDCVolt[1]->text(), QStringLiteral("-220.0"));
        EXPECT_EQ(prompts.size(), 2);
        w.SettingsChanged = false;
    }
    gPhaseMode = PhaseThree;
    Unit(0).ClearLog();
    frmNewIEC429 w3;
    EXPECT_EQ(Lines(0).first(), QStringLiteral("inst:coup all"));
    EXPECT_TRUE(w3.optPhase[3]->isChecked());
    Unit(0).ClearLog();
    w3.optPhase[1]->click();
    EXPECT_EQ(Lines(0), QStringList{QStringLiteral("inst:coup none;:inst:nsel 2")});
}

TEST_F(Iec429Window, RowsFileNewAndFiles)
{
    frmNewIEC429 w;
    Cells(*w.grdVDips, 1, {"0", "0.010", "1", "10"});
    Cells(*w.grdVDips, 2, {"70", "0.100", "3", "10"});
    // Insert on the setup tab does nothing.
    w.mnuEInsert_Click();
    EXPECT_FALSE(w.SettingsChanged);
    w.TabStrip1->setCurrentIndex(1);
    w.grdVDips->setActiveCell(1, 1);
    w.mnuEInsert_Click();
    EXPECT_TRUE(w.SettingsChanged);
    EXPECT_EQ(w.grdVDips->text(1, 1), QString());
    EXPECT_EQ(w.grdVDips->text(2, 1), QStringLiteral("0"));
    EXPECT_EQ(w.grdVDips->maxRows(), kStepRows);
    w.grdVDips->setActiveCell(1, 1);
    w.mnuEDelete_Click();
    EXPECT_EQ(w.grdVDips->text(1, 1), QStringLiteral("0"));

    TempDir dir;
    chosen = {dir.file(QStringLiteral("dips"))};
    w.txtEUT->setText(QStringLiteral("Model 12"));
    EXPECT_TRUE(w.mnuFSAs_Click());
    EXPECT_EQ(w.TestFilePath, dir.file(QStringLiteral("dips.429")));
    EXPECT_FALSE(w.SettingsChanged);

    // File New: No keeps everything; Yes empties both grids but keeps the voltages and user data.
    w.mnuFNew_Click();
    EXPECT_EQ(w.grdVDips->text(2, 1), QStringLiteral("70"));
    answers = {vbYes};
    w.mnuFNew_Click();
    EXPECT_EQ(w.grdVDips->text(2, 1), QString());
    EXPECT_TRUE(w.TestFilePath.isEmpty());
    EXPECT_EQ(w.txtEUT->text(), QStringLiteral("Model 12"));

    // A file cut short changes nothing.
    WriteText(dir.file(QStringLiteral("cut.429")), QStringLiteral("Step\t%\r\n1\t10\t1\t1\t1\r\n"));
    chosen = {dir.file(QStringLiteral("cut.429"))};
    w.mnuFOpen_Click();
    EXPECT_EQ(w.grdVDips->text(1, 1), QString());
    EXPECT_TRUE(w.TestFilePath.isEmpty());
    EXPECT_TRUE(w.SettingsChanged);
    chosen = {dir.file(QStringLiteral("dips"))};
    w.mnuFOpen_Click();
    EXPECT_EQ(w.grdVDips->text(2, 1), QStringLiteral("70"));
    EXPECT_EQ(w.TestFilePath, dir.file(QStringLiteral("dips.429")));
    EXPECT_FALSE(w.SettingsChanged);
}

// Open takes only a regular file of at most 1 MiB: a FIFO named in the dialog is refused at once (it would
// block the window), a larger file is refused whole (never read as its first megabyte), and a file cut
// short too; each box names the file, and nothing of the window changes. A file of exactly 1 MiB is read.
TEST_F(Iec429Window, AFifoALargeFileOrOneCutShortIsRefusedNamingIt)
{
    frmNewIEC429 w;
    Cells(*w.grdVDips, 1, {"70", "0.100", "3", "10"});
    w.txtEUT->setText(QStringLiteral("kept"));
    TempDir dir;
    const QByteArray good = "Step\t% Unom\tTime\tRepeat\tDelay\r\n1\t40\t0.5\t1\t2\r\n"
                            "Step\t% Unom\tRise\tDwell\tFall\tRepeat\tDelay\r\nNominal Settings\r\n24.0\r\n20.0\r\n0\r\n"
                            "Test Selections\r\nDC Voltage Dips and Short Interruptions : 1\r\nDC Voltage Variations : 0\r\n"
                            "Max. EUT Vdc = : 1\r\nMin. EUT Vdc = : 0\r\nUser Provided Information\r\n \r\n \r\n";
    const QByteArray eut = "Model 12";
    const auto padded = [&](qint64 size) {
        QByteArray bytes = good + eut + QByteArray(size - good.size() - eut.size() - 5, 'x') + "\r\n \r\n";
        EXPECT_EQ(bytes.size(), size);
        return bytes;
    };
    const QString fifo = dir.file(QStringLiteral("pipe.429"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = dir.file(QStringLiteral("large.429"));
    ASSERT_TRUE(WriteBytes(large, padded((1 << 20) + 1)));
    const QString cut = dir.file(QStringLiteral("cut.429"));
    ASSERT_TRUE(WriteBytes(cut, good.left(good.indexOf("Nominal"))));
    const QString native = QStringLiteral("\r\nFile: %1");
    const struct {
        QString path;
        QString box;
    } refused[] = {
        {fifo, QStringLiteral("Not a regular file") + native.arg(QDir::toNativeSeparators(fifo))},
        {large, QStringLiteral("File too large: a .429 file holds at most 1 MiB.") + native.arg(QDir::toNativeSeparators(large))},
        {cut, QStringLiteral("Input past end of file") + native.arg(QDir::toNativeSeparators(cut))},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        chosen = {c.path};
        prompts.clear();
        QElapsedTimer took;
        took.start();
        w.mnuFOpen_Click();
        EXPECT_LT(took.elapsed(), ScaledMs(2000));
        EXPECT_EQ(prompts, QStringList{c.box});
        EXPECT_EQ(w.grdVDips->text(1, 1), QStringLiteral("70"));
        EXPECT_EQ(w.txtEUT->text(), QStringLiteral("kept"));
        EXPECT_TRUE(w.TestFilePath.isEmpty());
    }
    const QString bound = dir.file(QStringLiteral("bound.429"));
    ASSERT_TRUE(WriteBytes(bound, padded(1 << 20)));
    chosen = {bound};
    prompts.clear();
    w.mnuFOpen_Click();
    EXPECT_TRUE(prompts.isEmpty()) << prompts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(w.grdVDips->text(1, 1), QStringLiteral("40"));
    EXPECT_TRUE(w.txtEUT->text().startsWith(QStringLiteral("Model 12xxx")));
    EXPECT_EQ(w.TestFilePath, bound);
}

TEST_F(Iec429Window, PrintedPageAndTextRefusal)
{
    TempDir dir;
    SetPrintToPdfFolder(dir.path());
    gManufacturer = QStringLiteral("Korvanth");
    auto w = Window();
    w->chkTestSelect[1]->setChecked(true);
    Cells(*w->grdVDips, 1, {"0", "0.010", "1", "1"});
    Cells(*w->grdVDips, 2, {"70", "0.100", "3", "1"});
    Cells(*w->grdVars, 1, {"80", "0.7", "0.5", "0.3", "1", "1"});
    QObject::connect(w.get(), &TestWindowFrame::StatusChanged, w.get(), [&w](const QString& t) {
        if (t.startsWith(QLatin1String("Running step 2"))) w->cmdAbort->click();
    });
    w->cmdStart->click();
    w->txtObservation->setPlainText(QStringLiteral("Observations:\nno reset seen"));
    w->cmdPrint->click();
    const QStringList pdfs = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(pdfs.size(), 1);
    const QString text = PdfText(pdfs[0]);
    // A stopped run ended without its verdict: its end is no completion.
    EXPECT_FALSE(text.contains(QStringLiteral("Time test completed:")));
    for (const char* piece : {"EN/IEC 61000-4-29 Test Report", "Time test aborted:",
                              "Maximum EUT DC voltage (Vdc):", "VDC, Channel A", "Max. EUT Vdc =", "SKIPPED",
                              "DC Voltage Dips and Short Interruptions Test Sequence", "DC Voltage Variations Test Sequence",
                              "Step #", "Dip to % Unom", "End of list", "USER OBSERVATIONS OF EUT DURING TEST:",
                              "no reset seen", "Printed on:"})
        EXPECT_TRUE(text.contains(QLatin1String(piece))) << piece;
    EXPECT_TRUE(text.contains(w->ReportData.EndTime));
    // A DC test: the source is not called an AC source.
    EXPECT_TRUE(text.contains(QStringLiteral("Source information:")));
    EXPECT_FALSE(text.contains(QStringLiteral("AC Source information")));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Report written to ") + pdfs[0]);

    gReportFormat = ReportText;
    prompts.clear();
    w->PrintReport();
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Sorry, text file output in EN 61000-4-29\r\nmode not supported.")});
}

// The printed page and the document name the source the run was made with (its record filled as the run
// starts), whatever source is connected when they are printed.
TEST_F(Iec429Window, TheReportNamesTheSourceTheRunWasMadeWith)
{
    for (const ReportSourceCase& c : ReportSourceCases()) {
        SCOPED_TRACE(c.name);
        auto w = Window();
        UseReportSourceState(c.run);
        w->FillReportRecord();   // as a run starts it
        UseReportSourceState(c.printed);
        ExpectReportsName(QLatin1String(c.named), [&w] { w->PrintReport(); });
        w->SettingsChanged = false;
    }
}

TEST_F(Iec429Window, DocumentFillsOnlyTheTickedGrids)
{
    TempDir dir;
    gReportFormat = ReportWord;
    gFileNamePrompt = NameAutomatic;
    gReportFolder = dir.path();
    const QString templ = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Reports/IEC429Template.docx"));
    ASSERT_TRUE(QFile::exists(templ));
    const QByteArray before = ReadBytes(templ);
    frmNewIEC429 w;
    for (int r = 1; r <= 40; ++r) Cells(*w.grdVDips, r, {"50", "0.100", "1", "1"});
    Cells(*w.grdVars, 1, {"80", "0.7", "0.5", "0.3", "1", "1"});
    w.cmdPrint->setEnabled(true);
    w.PrintReport();
    const QStringList written = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QString path = dir.file(written[0]);
    EXPECT_EQ(ReadBytes(templ), before);
    DocxDocument doc;
    doc.open(path);
    const QString body = PartText(doc.partData(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(body.contains(QStringLiteral("User Abort")));
    EXPECT_TRUE(body.contains(QStringLiteral("Dip to % Unom")));
    EXPECT_FALSE(body.contains(QStringLiteral("Var to % Unom")));   // variations not ticked
    EXPECT_EQ(body.count(QStringLiteral("0.100")), 32);             // at most 32 rows
    EXPECT_TRUE(body.contains(QStringLiteral("Not Selected")));
    // The variations, not selected, say so after their heading and leave no table behind.
    EXPECT_TRUE(body.contains(QStringLiteral("DC voltage variations: Not Selected")));
    EXPECT_EQ(BookmarkText(doc.partData(QStringLiteral("word/document.xml")), QStringLiteral("Bkh1")), QStringLiteral("<no bookmark>"));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Report written to ") + path);
    w.SettingsChanged = false;
}

TEST(Iec429Report, StepListEndsAtTheFirstEmptyLevel)
{
    StepGridTexts g;
    g.headers = QStringList{"Dip to % Unom", "Time", "Repeat", "Delay (s)"};
    g.rows = {QStringList{"0", "0.010", "1", "10"}, QStringList{"", "", "", ""}, QStringList{"5", "1", "1", "1"}};
    const QList<PrintedLine> lines = StepListLines(g);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0][0].second, QStringLiteral("Step #"));
    EXPECT_EQ(lines[0][1], (QPair<int, QString>{30, "Dip to % Unom"}));
    EXPECT_EQ(lines[1][4], (QPair<int, QString>{90, "10"}));
    EXPECT_EQ(lines[2], (PrintedLine{{10, "2"}, {30, "End of list"}}));
    EXPECT_EQ(lines[3], (PrintedLine{{10, " "}}));
}

TEST_F(Iec429Window, WindowCheck)
{
    for (int mode : {PhaseSingle, PhaseThree}) {
        gPhaseMode = mode;
        frmNewIEC429 w;
        for (int tab = 0; tab < 4; ++tab) {
            w.TabStrip1->setCurrentIndex(tab);
            EXPECT_WINDOW_OK(&w);
            const QString dir = qEnvironmentVariable("KQZT_GRAB_DIR");
            if (!dir.isEmpty()) w.grab().save(dir + QStringLiteral("/iec429_%1_%2.png").arg(mode).arg(tab));
        }
    }
}

} // namespace
