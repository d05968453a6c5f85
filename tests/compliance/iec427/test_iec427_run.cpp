// The IEC 61000-4-27 run on the fake source's log: the set-up with its 7 s wait, the three rotations of a
// test number with their lists, synchronisation, dwell, angles, captures and files; the stop points, a
// silent or closing source, the refusals; and the same run in simulation.
#include "common/lostrunreport.h"
#include "common/windowcheck.h"
#include "compliance/services/resultlook.h"
#include "compliance/services/testrun.h"
#include "fakesource/sampleblock.h"
#include "iec427rig.h"
#include "fakesource/sentat.h"
#include "platform/system/inputfile.h"
#include "platform/documents/printer.h"
#include "common/timescale.h"

#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <sys/stat.h>

namespace {

using Iec427Run = Iec427Rig;

TEST_F(Iec427Run, OneTestNumberInThreeRotationsOnTheWire)
{
    UseSource();
    frmNewIEC427& w = Open();
    QStringList modes;   // each phase's voltage mode while the first list runs
    AtStatus(QStringLiteral("Waiting for transient completion"), [this, &modes] {
        for (int p = 1; p <= 3; ++p) modes << link.Source().PhaseValue(QStringLiteral("VOLT:MODE"), p);
    });
    const SentAt sentAt;   // the waits as the program made them, whenever the lines came in
    w.mnuRAll_Click();
    EXPECT_EQ(modes, (QStringList{"list", "list", "list"})) << qPrintable(w.StatusText());

    const QStringList sent = SentEndingWith(RunClosingCommands());
    // The set-up, in order, then the 7 s wait before anything else is sent.
    const QStringList setup = RunSetupCommands(230, 50, -8, false);
    int at = Find(sent, setup.first());
    ASSERT_GE(at, 0) << sent.join(QLatin1Char('\n')).toStdString();
    for (const QString& c : setup) {
        const int next = Find(sent, c, at);
        ASSERT_GE(next, at) << c.toStdString();
        at = next;
    }
    qint64 setupEnd = 0, afterSetup = 0;
    for (const SentAt::Sent& e : sentAt.Commands()) {
        if (e.line == setup.last()) setupEnd = e.ms;
        else if (setupEnd && !afterSetup && !IsErrorQueueRead(e.line)) afterSetup = e.ms;
    }
    EXPECT_GE(afterSetup - setupEnd, 7000);

    // Rotation "L2 L3 L1": the lists of the example, synchronised to Ub's angle.
    const int sync1 = Find(sent, QStringLiteral("trig:sync:phase 120.0;:trig:sync:sour phas"));
    ASSERT_GT(sync1, at);
    const QStringList rotation1 = ApplicationListCommands(w.Test, 230, 1);
    EXPECT_EQ(sent.mid(sync1 + 1, rotation1.size()), rotation1);
    EXPECT_EQ(sent[sync1 + 1 + int(rotation1.size())], QStringLiteral("list:dwell 1.000,0.001"));
    EXPECT_EQ(rotation1[2], QStringLiteral("list:volt 218.5,230.0"));
    EXPECT_GE(Find(sent, QStringLiteral("trig:sync:phase 0.0;:trig:sync:sour phas")), 0);
    EXPECT_GE(Find(sent, QStringLiteral("trig:sync:phase 240.0;:trig:sync:sour phas")), 0);
    // Each application: test angles, arm, wait for IDLE, abort, the angles back, three fetches.
    EXPECT_EQ(sent.count(QStringLiteral("inst:nsel 2;:phase 120.0;:inst:nsel 3;:phase 240.0")), 3);
    EXPECT_EQ(sent.count(QStringLiteral("init:cont 0;:init:acq")), 3);
    EXPECT_EQ(sent.count(QStringLiteral(":init;*opc 1")), 3);
    EXPECT_GE(sent.count(QStringLiteral("trig:stat?")), 3);
    EXPECT_EQ(sent.count(StandardAnglesCommand()), 3);
    EXPECT_EQ(sent.count(QStringLiteral("fetc:array:volt? 0,8")), 12);   // the display before the test, then 3 x 3
    const int abort = Find(sent, QStringLiteral("abort"), sync1);
    EXPECT_EQ(sent[abort + 1], StandardAnglesCommand());
    // The closing commands, the verdict and the source left at its angles.
    EXPECT_EQ(sent.mid(sent.size() - 3), RunClosingCommands());
    EXPECT_TRUE(Prompts().contains(kVerdictQuestion));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("PASS"));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test completed"));
    EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("PHAS"), 3), QStringLiteral("240"));
    EXPECT_EQ(link.Source().PhaseValue(QStringLiteral("LIST:VOLT"), 2), QStringLiteral("230.0,230.0"));

    // Files and list items of every application; the capture is the fake's ramp, phase after phase.
    ASSERT_EQ(w.cmbWaveform->count(), 3);
    EXPECT_EQ(w.cmbWaveform->itemText(2), QStringLiteral("Test 1, Seq. 1, Phs C -  W427_112.wfd"));
    for (const char* f : {"W427_110.wfd", "W427_111.wfd", "W427_112.wfd"}) EXPECT_TRUE(QFile::exists(CaptureFile(QLatin1String(f)))) << f;
    EXPECT_EQ(w.ScopeData[0], 1000.0f);
    EXPECT_EQ(w.ScopeData[kTracePoints + 5], 2005.0f);
    EXPECT_TRUE(w.cmbWaveform->isEnabled());
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_TRUE(w.cmdPrint->isEnabled());
}

struct StopCase {
    const char* stopAt;
    bool holdRunning;         // "trig:stat?" never answers IDLE
    const char* pretest;
    int captures;             // list items after the stop
    bool anglesRestored;      // the standard angles sent after the test angles
};
class Iec427Stop : public Iec427Rig, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Iec427Stop, EndsWithTheStopActions)
{
    const StopCase& c = GetParam();
    UseSource();
    frmNewIEC427& w = Open();
    w.txtPreTest->setText(QLatin1String(c.pretest));
    for (int r = 1; r <= 3; ++r) w.grdLevels->setText(r, 6, QStringLiteral("2"));
    if (c.holdRunning) link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("RUNNING"));
    StopAtStatus(QLatin1String(c.stopAt));
    w.mnuRAll_Click();
    ASSERT_TRUE(stopped);
    const QStringList sent = Sent();
    // The stop sequence returns phases B and C to 120 and 240 degrees, wherever the stop came.
    EXPECT_EQ(sent.mid(sent.size() - 4), (QStringList{"abort", "abort", StandardAnglesCommand(), "*opc?"}));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test sequence aborted by user."));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_FALSE(Prompts().contains(kVerdictQuestion));
    EXPECT_EQ(DocumentResult(), QStringLiteral("User Abort"));
    EXPECT_EQ(w.cmbWaveform->count(), c.captures);
    // No second rotation after a stop.
    EXPECT_EQ(Find(sent, QStringLiteral("trig:sync:phase 120.0;:trig:sync:sour phas")), -1);
    const int testAngles = Find(sent, TestAnglesCommand(w.Test));
    if (*c.pretest == '0') {
        ASSERT_GE(testAngles, 0);
    }
    EXPECT_EQ(Find(sent, StandardAnglesCommand(), std::max(testAngles, 0)) >= 0, true);
    // Before the stop sequence, the run itself returned them only when the application had ended.
    EXPECT_EQ(sent.mid(0, sent.size() - 4).indexOf(StandardAnglesCommand(), std::max(testAngles, 0)) >= 0, c.anglesRestored);
    if (c.captures) {
        EXPECT_TRUE(QFile::exists(CaptureFile(QStringLiteral("W427_110.wfd"))));
        EXPECT_EQ(sent.count(QStringLiteral("fetc:array:volt? 0,8")), 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Points, Iec427Stop,
                         ::testing::Values(StopCase{"Counting down second 1 of 3 sec pre-test", false, "3", 0, false},
                                           StopCase{"Test # 1, Sequence run 1", false, "0", 0, false},
                                           StopCase{"Waiting for transient completion", true, "0", 1, true}));

struct LostCase {
    const char* name;
    int fault;   // 0 silent, 1 connection dropped, 2 never "IDLE", 3 connection closed at the error check
    const char* text;
};
class Iec427Lost : public Iec427Rig, public ::testing::WithParamInterface<LostCase> {};

TEST_P(Iec427Lost, EndsTheRunWithItsName)
{
    const LostCase& c = GetParam();
    UseSource();
    frmNewIEC427& w = Open();
    AtStatus(QStringLiteral("Test # 1, Sequence run 1"), [this, &c] {
        if (c.fault == 0) {
            FakeFaults f;
            f.silent = true;
            link.Source().SetFaults(f);
        } else if (c.fault == 1) {
            link.Server().Stop();
        } else if (c.fault == 3) {
            FakeFaults f;
            f.closeAt = QStringLiteral("*esr?");
            link.Source().SetFaults(f);
        } else {
            link.Source().SetValue(QStringLiteral("TRIG:STAT"), QStringLiteral("BUSY"));
        }
    });
    // The box that names the closed connection is answered late: the report's end time is the run's.
    const auto held = c.fault == 3 ? HoldTheLostSourceBox() : std::make_shared<int>(0);
    w.mnuRAll_Click();
    // A lost source's status names the way back to it, its result the loss; a failure names itself in both.
    const QString check = QStringLiteral("*esr?");
    const bool closed = c.fault == 1 || c.fault == 3;
    LinkLoss loss = c.fault == 0 ? LinkLoss::Silent(check) : closed ? LinkLoss::Closed(check) : LinkLoss{};
    // The program's check is named by the command it followed: the list's levels.
    if (loss.Lost()) loss.checked = QStringLiteral("list:volt 207.0,230.0");
    EXPECT_TRUE(w.StatusText().startsWith(loss.Lost() ? LostLinkStatus(loss) : QLatin1String(c.text))) << w.StatusText().toStdString();
    const QString said = QLatin1String(c.text).mid(c.fault != 2 ? 14 : 0);   // the box: the lost check's own text
    EXPECT_TRUE(Prompts().join(QStringLiteral(" | ")).contains(said)) << Prompts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(Prompts().contains(kVerdictQuestion));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
    // The report's result is the failure, not an operator's abort: a failure of the run's own gives no verdict.
    // (The status is read first: writing the report puts its own line there.)
    const QString expected = loss.Lost() ? LostLinkResult(loss) : NoVerdictResult(w.StatusText());
    EXPECT_EQ(DocumentResult(), expected);
    if (c.fault == 3) {
        // The printed report: the result, and the end time on its aborted line.
        EXPECT_EQ(*held, 1);
        TempDir pdfs;
        SetPrintToPdfFolder(pdfs.path());
        gReportFormat = ReportPrinter;
        w.PrintReport();
        ExpectReportOfALostRun({QStringLiteral("IEC427"), PdfText(PrintedPdfFiles().value(0)), check, QStringLiteral("Time test aborted:"),
                                [](const QDateTime& t) { return ReportDateTime(t); }, loss.checked},
                               WhenSourceTook(link.Source(), check, 0));
        SetPrintToPdfFolder(QString());
    }
    // The stop sequence and the standard angles are tried once, and the box says whether they were taken.
    if (!closed) {
        const QStringList sent = SentEndingWith({StandardAnglesCommand()});
        EXPECT_EQ(sent.mid(sent.size() - 3), (QStringList{"abort", "abort", StandardAnglesCommand()}));
    }
    const bool unconfirmed = Prompts().join(QStringLiteral(" | ")).contains(
        QStringLiteral("The abort and the phase angles A 0°, B 120°, C 240° could not be confirmed"));
    EXPECT_EQ(unconfirmed, c.fault != 2) << Prompts().join(QStringLiteral(" | ")).toStdString();
    // Nothing more goes out, neither later nor when the window closes.
    const qsizetype before = link.Source().Lines().size();
    EXPECT_TRUE(w.close());
    QTest::qWait(50);
    EXPECT_EQ(link.Source().Lines().size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Iec427Lost,
    // A source lost during the lists: the error check after the dwell is the first query it leaves unanswered.
    ::testing::Values(LostCase{"silent", 0,
                               "Test aborted: ERROR: the source did not answer the program's check after \"list:volt 207.0,230.0\""},
                      LostCase{"closed", 1,
                               "Test aborted: ERROR: the connection to the source was closed (the program's check after "
                               "\"list:volt 207.0,230.0\")"},
                      LostCase{"closedAtTheCheck", 3,
                               "Test aborted: ERROR: the connection to the source was closed (the program's check after "
                               "\"list:volt 207.0,230.0\")"},
                      LostCase{"neverIdle", 2,
                               "Test aborted: the source did not end the unbalance list in time (\"trig:stat?\" never "
                               "answered \"IDLE\")."}),
    [](const ::testing::TestParamInfo<LostCase>& i) { return std::string(i.param.name); });

struct RefusalCase {
    const char* name;
    int kind;             // 0 dwells differ, 1 sequence delay, 2 regulation, 3 above range, 4 no reading
    const char* prompt;
    const char* status;   // "" when not checked
};
class Iec427Refusal : public Iec427Rig, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Iec427Refusal, EndsWithoutAVerdict)
{
    const RefusalCase& c = GetParam();
    UseSource();
    frmNewIEC427& w = Open();
    w.Record.TestResult = QStringLiteral("PASS");   // an earlier run's verdict is not kept
    if (c.kind == 0) w.grdLevels->setText(2, 6, QStringLiteral("2"));
    if (c.kind == 1) w.txtSeqDelay->setText(QStringLiteral("0"));
    if (c.kind == 2) link.Source().SetValue(QStringLiteral("measOffset"), QStringLiteral("10"));
    if (c.kind == 3) gVacLowMax = 200;
    if (c.kind == 4) link.Source().SetValue(QStringLiteral("measVoltSeq"), QStringLiteral("9.91E37"));
    w.mnuRAll_Click();
    EXPECT_TRUE(Prompts().contains(QLatin1String(c.prompt))) << Prompts().join(QStringLiteral(" | ")).toStdString();
    // No verdict: "NONE, " and the box's words (its "ERROR: " lead left off).
    QString said = QString::fromUtf8(c.prompt).simplified();
    if (said.startsWith(QLatin1String("ERROR: "))) said = said.mid(7);
    const QString result = QStringLiteral("NONE, ") + said;
    // A failed nominal initialisation: the status line and the label say what the report says, whole.
    const bool nominal = c.kind >= 2;
    if (nominal) {
        EXPECT_EQ(w.StatusText(), result);
    } else if (*c.status) {
        EXPECT_EQ(w.StatusText(), QLatin1String(c.status));
    }
    EXPECT_NE(w.StatusText(), QStringLiteral("Test completed"));
    EXPECT_FALSE(Prompts().contains(kVerdictQuestion));
    EXPECT_EQ(w.lblResult->text(), nominal ? result : QStringLiteral("ABORT"));
    EXPECT_EQ(w.Record.TestResult, result);
    if (nominal) ExpectLaidOutAndRendered(&w, QStringLiteral("frmNewIEC427_nominal_") + QLatin1String(c.name));
    EXPECT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_TRUE(w.cmdPrint->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Iec427Refusal,
    ::testing::Values(RefusalCase{"dwellsDiffer", 0,
                                  "Test level data entry error in Test # 1. Make sure\r\ndwell times are the same for "
                                  "each test step",
                                  "Data entry error, test aborted"},
                      RefusalCase{"sequenceDelay", 1,
                                  "Delay between sequences must be at least 1 mins.\r\nTest execution will be aborted.", ""},
                      RefusalCase{"regulation", 2, "Output voltage out of 2% regulation limit.\r\nExpected 230.00V, found 240.00 V.",
                                  "Test aborted: Output voltage out of 2% regulation limit."},
                      RefusalCase{"aboveRange", 3, kNominalAboveRange, ""},
                      RefusalCase{"noReading", 4, "The output voltage could not be measured: the source gave no reading (it replied \"9.91E37\").", ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

// A command the source refused (the set-up, an application's levels, its start) ends the run: the box and
// the status name the source's text, the list is stopped and the angles go back once an application was
// programmed, nothing of the refused application is captured, and the report's result names the refusal
// (no verdict, no "User Abort", no "completed").
TEST_F(Iec427Run, ACommandTheSourceRefusesEndsTheRunNamingItsText)
{
    struct Case {
        const char* name;
        const char* line;       // a part of the refused line
        bool application;       // refused within an application (the stop and the angles follow)
    };
    const Case cases[] = {{"set-up", "freq:mode fix", false}, {"level", "list:volt ", true}, {"start", ":init;*opc 1", true}};
    const QString named = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseSource();
        frmNewIEC427& w = Open();
        w.Record.TestResult = QStringLiteral("PASS");   // an earlier run's verdict is not kept
        QStringList statuses;
        QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&statuses](const QString& t) { statuses << t; });
        FakeFaults f;
        f.refuseAt = QLatin1String(c.line);
        f.refuseRepeat = 1;
        f.errorCode = -221;
        f.errorText = QStringLiteral("Settings conflict");
        link.Source().SetFaults(f);
        w.mnuRAll_Click();
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("-221,\"Settings conflict\"\r\n\r\nTest sequence will be aborted.")});
        EXPECT_EQ(w.StatusText(), named);
        EXPECT_EQ(w.Record.TestResult, named);
        EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
        EXPECT_EQ(w.cmbWaveform->count(), 0);
        EXPECT_TRUE(statuses.filter(QStringLiteral("Test step")).isEmpty()) << statuses.join(u'|').toStdString();
        EXPECT_NE(w.StatusText(), QStringLiteral("Test completed"));
        const QStringList sent = SentEndingWith(c.application ? QStringList{"abort", "abort", StandardAnglesCommand()} : QStringList{});
        // No application after the refused one, and no capture of it.
        EXPECT_EQ(Find(sent, QStringLiteral("trig:sync:phase 120.0;:trig:sync:sour phas")), -1);
        if (c.application) {
            EXPECT_EQ(sent.mid(sent.size() - 3), (QStringList{"abort", "abort", StandardAnglesCommand()}));
            EXPECT_EQ(sent.count(QStringLiteral("fetc:array:volt? 0,8")), 3);   // the display before the test only
        } else {
            EXPECT_EQ(Find(sent, QStringLiteral("trig:sync:phase 0.0;:trig:sync:sour phas")), -1);
        }
        EXPECT_EQ(DocumentResult(), named);
        link.Source().SetFaults({});
        window.reset();
        ClearMsgBoxLog();
    }
}

// A closing command the source refused after the last test number: its box, then the status and the
// report's result name the source's text; no verdict is asked and the run is not called completed.
TEST_F(Iec427Run, AClosingCommandTheSourceRefusesEndsTheRunWithoutAVerdict)
{
    UseSource();
    frmNewIEC427& w = Open();
    QStringList statuses;
    QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&statuses](const QString& t) { statuses << t; });
    FakeFaults f;
    f.refuseAt = RunClosingCommands().last();
    f.refuseWholeLine = true;
    f.refuseRepeat = 1;
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    link.Source().SetFaults(f);
    w.mnuRAll_Click();
    const QString named = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("-221,\"Settings conflict\"\r\n\r\nTest sequence will be aborted.")});
    EXPECT_EQ(w.StatusText(), named);
    EXPECT_EQ(w.Record.TestResult, named);
    EXPECT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_FALSE(statuses.contains(QStringLiteral("Test completed")));
    EXPECT_EQ(DocumentResult(), named);
    // The test number ran to its end; the refused line is the last the run sent.
    const QStringList sent = SentEndingWith(RunClosingCommands());
    EXPECT_EQ(sent.count(QStringLiteral(":init;*opc 1")), 3);
    EXPECT_EQ(sent.mid(sent.size() - 3), RunClosingCommands());
}

// An error the source reports once a test number has run (read after it, before the next): its box, then
// the status and the report's result name it, not "User Abort" nor the test step completed; no verdict.
TEST_F(Iec427Run, AnErrorAfterATestNumberEndsTheRunNamingIt)
{
    UseSource();
    frmNewIEC427& w = Open();
    AtStatus(QStringLiteral("Test step 1 completed."), [this] { link.Source().PushError(-221, QStringLiteral("Settings conflict")); });
    w.mnuRAll_Click();
    const QString named = QStringLiteral("Test aborted: the source reported -221,\"Settings conflict\".");
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Error reported by Power Source.\r\n-221,\"Settings conflict\"\r\n")});
    EXPECT_EQ(w.StatusText(), named);
    EXPECT_EQ(w.Record.TestResult, named);
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(DocumentResult(), named);
    // The stop and the standard angles end it, not the closing commands of a whole run.
    const QStringList sent = SentEndingWith({"abort", "abort", StandardAnglesCommand()});
    EXPECT_EQ(sent.mid(sent.size() - 3), (QStringList{"abort", "abort", StandardAnglesCommand()}));
}

// A level cell that is no number refuses the run before anything is sent, naming its step and column.
TEST_F(Iec427Run, ALevelThatIsNoNumberRefusesTheRunBeforeAnythingIsSent)
{
    UseSource();
    frmNewIEC427& w = Open();
    w.grdLevels->setText(2, 3, QStringLiteral("95;:VOLT:AC 300"));
    link.Source().ClearLog();
    w.mnuRAll_Click();
    EXPECT_TRUE(link.Source().Lines().isEmpty()) << link.Source().Lines().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(Prompts().contains(QStringLiteral("Step 2, column \"% of Unom\" holds \"95;:VOLT:AC 300\", which is not a "
                                                  "number.\r\nTest execution will be aborted.")))
        << Prompts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(w.StatusText(), QStringLiteral("Data entry error, test aborted"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_FALSE(Prompts().contains(kVerdictQuestion));
}

TEST_F(Iec427Run, NoTestTickedClosesAndAsksTheVerdict)
{
    UseSource();
    frmNewIEC427& w = Open();
    w.chkTestNo[0]->setChecked(false);
    verdict = vbNo;
    w.mnuRAll_Click();
    const QStringList sent = SentEndingWith(RunClosingCommands());
    EXPECT_EQ(sent.mid(sent.size() - 3), RunClosingCommands());
    EXPECT_EQ(Find(sent, QStringLiteral("inst:coup none")), -1);
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("FAIL"));
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("FAIL"));
    EXPECT_FALSE(w.Record.EndTime.isEmpty());
}

TEST_F(Iec427Run, DelaysCountToTheMinuteUnlessSkipped)
{
    UseSource();
    frmNewIEC427& w = Open();
    w.chkDebug->setChecked(false);
    w.grdLevels->setText(1, 6, QStringLiteral("0.5"));
    w.grdLevels->setText(2, 6, QStringLiteral("0.5"));
    w.grdLevels->setText(3, 6, QStringLiteral("0.5"));
    QStringList countdown;
    QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&countdown](const QString& s) {
        if (s.startsWith(QStringLiteral("Counting down second"))) countdown << s;
    });
    w.mnuRAll_Click();
    // Three delays, each counted from the start of its fetch up to 60 s.
    EXPECT_EQ(countdown.count(QStringLiteral("Counting down second 60 of 60 second inter sequence delay...")), 3);
    // Each counted from the whole seconds its fetch took (at least 1, as the clock ran) up to 60, a second
    // at a time.
    EXPECT_LE(countdown.size(), 3 * 60);
    for (qsizetype i = 1; i < countdown.size(); ++i) {
        const int k = countdown[i].section(QLatin1Char(' '), 3, 3).toInt();
        const int before = countdown[i - 1].section(QLatin1Char(' '), 3, 3).toInt();
        EXPECT_TRUE(k == before + 1 || (before == 60 && k >= 1)) << countdown[i].toStdString();
    }
    EXPECT_EQ(Sent().count(QStringLiteral("list:dwell 0.500,0.001")), 3);
}

// Phase B's array in hexadecimal digits with one that is none: no sample of it is taken (never a 0 V
// trace), the transfer names the sample, each capture file marks phase B as not captured, and the run's
// end names it in the status; the verdict stays the operator's.
TEST_F(Iec427Run, APhaseWhoseArrayIsNoNumbersIsNamedWhenTheRunCompletes)
{
    UseSource();
    gAsciiTransfers = true;
    link.Source().SetValue(QStringLiteral("ARRAY"), QStringLiteral("ASC"));
    std::vector<float> ramp(2048);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(2000 + i);
    QByteArray block = EncodeSampleBlock(ramp, true);
    block.replace(7 + 100 * 8, 8, "3F80G000");
    link.Source().SetValue(QStringLiteral("fetchText2"), QString::fromLatin1(block.trimmed()));
    frmNewIEC427& w = Open();
    QStringList statuses;
    QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&statuses](const QString& s) { statuses << s; });
    w.mnuRAll_Click();
    EXPECT_TRUE(statuses.contains(QStringLiteral(
        "Waveform transfer failed, not measured: Phase B: sample 101 of 2048 is no number (\"3F80G000\").")))
        << qPrintable(statuses.join(QLatin1Char('\n')));
    EXPECT_EQ(w.PhaseCaptured, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(w.ScopeData[kTracePoints + 100], 0.0f);   // no earlier samples in its column
    EXPECT_EQ(w.ScopeData[2 * kTracePoints + 5], 3005.0f);
    for (const char* f : {"W427_110.wfd", "W427_111.wfd", "W427_112.wfd"})
        EXPECT_TRUE(ReadBytes(CaptureFile(QLatin1String(f))).endsWith("\"Not measured: phase B\"\r\n")) << f;
    EXPECT_TRUE(Prompts().contains(kVerdictQuestion));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("PASS"));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test completed. Not measured: phase B in 3 of 3 captures (the first W427_110.wfd)."));
    w.TabStrip1->setCurrentIndex(2);
    EXPECT_WINDOW_OK(&w);
    if (const QString dir = qEnvironmentVariable("KQZT_RENDER_DIR"); !dir.isEmpty())
        SaveWindowImage(&w, QDir(dir).filePath(QStringLiteral("frmNewIEC427_completed_phase_B_not_measured.png")));
}

TEST_F(Iec427Run, SimulationSynthesisesCapturesAndFiles)
{
    frmNewIEC427& w = Open();
    w.optFrequency[1]->setChecked(true);
    w.mnuRAll_Click();
    EXPECT_EQ(w.StatusText(), QStringLiteral("Test completed"));
    ASSERT_EQ(w.cmbWaveform->count(), 3);
    for (const char* f : {"W427_110.wfd", "W427_111.wfd", "W427_112.wfd"}) EXPECT_TRUE(QFile::exists(CaptureFile(QLatin1String(f)))) << f;
    // Rotation "L3 L1 L2" shown last: phase A before the trigger is the nominal sine at 240 - 60 degrees.
    const double peak = std::sqrt(2.0) * 230;
    EXPECT_NEAR(w.ScopeData[0], peak * std::sin(180.0 * M_PI / 180.0), 0.05);
    // Picking the first capture shows its file again.
    const float last = w.ScopeData[0];
    w.cmbWaveform->setCurrentIndex(0);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Waveform transfer completed"));
    EXPECT_NE(w.ScopeData[0], last);
    EXPECT_NEAR(w.ScopeData[0], peak * std::sin(-60.0 * M_PI / 180.0), 0.05);
}

// Stop is offered only while a run goes; "BUSY" shows while it goes, then the verdict, each readable on its
// colour.
TEST_F(Iec427Run, StopOnlyWhileRunningAndTheResultReadsOnItsColour)
{
    frmNewIEC427& w = Open();
    EXPECT_FALSE(w.cmdAbort->isEnabled());
    EXPECT_FALSE(w.mnuRAbort->isEnabled());
    EXPECT_TRUE(w.cmdStart->isEnabled());
    bool stopOffered = false, stopMenuOffered = false;
    QObject::connect(&w, &TestWindowFrame::StatusChanged, &w, [&] {
        if (!w.TestRunning) return;
        stopOffered = stopOffered || w.cmdAbort->isEnabled();
        stopMenuOffered = stopMenuOffered || w.mnuRAbort->isEnabled();
    });
    ExpectReadableBusyThenPass(w, [&] { w.mnuRAll_Click(); });
    EXPECT_TRUE(stopOffered);
    EXPECT_TRUE(stopMenuOffered);
    EXPECT_FALSE(w.cmdAbort->isEnabled());
    EXPECT_FALSE(w.mnuRAbort->isEnabled());
}

TEST_F(Iec427Run, CaptureFilesReadBackShortAndLong)
{
    frmNewIEC427& w = Open();
    TempDir dir;
    auto file = [&](int n) {
        QByteArray t = "\"12:00:00, 2026 Dec 13\"\r\n\"Three phase Voltage\"\r\n" + QByteArray::number(n) + "\r\n-4\r\n20\r\n";
        for (int i = 0; i < 3 * n; ++i) t += QByteArray::number(i) + "\r\n";
        const QString path = dir.file(QStringLiteral("c%1.wfd").arg(n));
        WriteBytes(path, t);
        return path;
    };
    w.ShowWaveformFile(file(4096));
    EXPECT_EQ(w.ScopeData[kTracePoints - 1], float(3 * 2046));
    EXPECT_EQ(w.ScopeData[3 * kTracePoints - 1], float(3 * 2046 + 2));
    EXPECT_EQ(gAcqOffset, -4);
    EXPECT_EQ(gAcqInterval, 20.0f);
    EXPECT_EQ(w.lblTimeStamp->text(), QStringLiteral("12:00:00, 2026 Dec 13"));
    w.ShowWaveformFile(file(1000));
    EXPECT_EQ(w.ScopeData[999], float(3 * 999));
    EXPECT_EQ(w.ScopeData[1000], float(3 * 1000));   // kept from the longer file
    w.ShowWaveformFile(dir.file(QStringLiteral("missing.wfd")));
    EXPECT_EQ(w.StatusText(), QStringLiteral("Error: could not load waveform from disk file"));
}

// A capture file that is a FIFO (it would block the window) or far larger than a capture is not read.
TEST_F(Iec427Run, ACaptureThatIsNoRegularFileOrTooLargeIsNotRead)
{
    frmNewIEC427& w = Open();
    TempDir dir;
    const QString fifo = dir.file(QStringLiteral("fifo.wfd")), big = dir.file(QStringLiteral("big.wfd"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kDataFileMax + 1));
    f.close();
    const float before = w.ScopeData[0];
    for (const auto& [path, why] : {std::pair{fifo, "Not a regular file"}, std::pair{big, "File too large"}}) {
        SCOPED_TRACE(path.toStdString());
        ClearMsgBoxLog();
        QElapsedTimer took;
        took.start();
        w.ShowWaveformFile(path);
        EXPECT_LT(took.elapsed(), ScaledMs(1000));
        EXPECT_EQ(w.StatusText(), QStringLiteral("Error: could not load waveform from disk file"));
        EXPECT_EQ(Prompts(), QStringList{QLatin1String(why) + QStringLiteral(": ") + path});
        EXPECT_EQ(w.ScopeData[0], before);
    }
}

} // namespace
