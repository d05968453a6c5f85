// The IEC 61000-4-13 run on the fake source's test mode (a sped-up clock): the preparation, the group
// cycle by class, the verdicts, Stop and Pause, the sweep with its resonance scan and fetch, the
// harmonics with their scope refreshes, the Meister curve, and the runs that end early.
#include "common/lostrunreport.h"
#include "common/privatefolders.h"
#include "common/reportcheck.h"
#include "common/stopinquery.h"
#include "common/testutil.h"
#include "compliance/iec413/iec413rig.h"
#include "compliance/iec413/iec413_report.h"
#include "compliance/iec413/iec413_run.h"
#include "common/windowcheck.h"
#include "common/windowqueue.h"
#include "io/exchange.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"
#include "shell/stringtable.h"
#include "platform/widgets/grid.h"
#include "platform/documents/printer.h"
#include "common/timescale.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kEutQuestion = QStringLiteral("Is the equipment under test still functional?");

class Iec413Run : public Iec413Window {
protected:
    void SetUp() override
    {
        Iec413Window::SetUp();
        Clock::SetSpeed(400);
        gWaveListCount = 0;   // the mode-off wait: 2 s with the new syntax
    }
    // The window on the GPIB source (split-phase when asked) with only `groups` ticked, short times, and
    // the given class. A run that has not ended after 30 s of real time (stretched in a slower build) is
    // stopped and fails the test.
    frmNewIEC413& Ready(std::initializer_list<int> groups, int cls = Class2, bool splitPhase = false)
    {
        UseGpib(1, splitPhase);
        gOutputOn = 0;
        link.Source().SetValue(QStringLiteral("freq"), QStringLiteral("60"));
        frmNewIEC413& w = Open();
        watchdog = std::make_unique<QTimer>();
        watchdog->setSingleShot(true);
        QObject::connect(watchdog.get(), &QTimer::timeout, &w, [&w] {
            if (!w.TestRunning) return;
            ADD_FAILURE() << "the run did not end by itself";
            w.mnuRStop_Click();
        });
        watchdog->start(ScaledMs(30000));
        PickShortIec413Run(w, groups, cls);
        QObject::connect(&w, &frmNewIEC413::StatusChanged, [this](const QString& t) { statuses << t; });
        link.Source().ClearLog();
        ClearMsgBoxLog();
        return w;
    }
    // Runs `action` once, the first time a status text starts with `prefix`.
    void OnStatus(frmNewIEC413& w, const QString& prefix, std::function<void()> action)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(&w, &frmNewIEC413::StatusChanged, [prefix, action, done](const QString& t) {
            if (*done || !t.startsWith(prefix)) return;
            *done = true;
            action();
        });
    }
    int Count(const QString& line) { return int(Lines(0).count(line)); }
    // The result the document report gives (its bookmark "Bk107").
    static QString DocumentResult(frmNewIEC413& w)
    {
        for (const auto& [name, text] :
             Iec413DocumentTexts(w.ReportData, w.Settings, QString(), QString(), QString(), QDateTime::currentDateTime()))
            if (name == QLatin1String("Bk107")) return text;
        return QStringLiteral("<no result>");
    }
    int EutQuestions() { return int(Prompts().count(kEutQuestion)); }
    void TearDown() override
    {
        watchdog.reset();
        Iec413Window::TearDown();
    }

    QStringList statuses;
    std::unique_ptr<QTimer> watchdog;
};

} // namespace

TEST(Iec413RunRules, CountdownsTextsAndResults)
{
    EXPECT_EQ(SweepCountdown(300, true), 900);
    EXPECT_EQ(SweepCountdown(300, false), 10);
    EXPECT_EQ(HarmonicsCountdown(5, 1, true), 250);
    EXPECT_EQ(InterharmonicsCountdown(5, 1, true), 882);
    EXPECT_EQ(InterharmonicsCountdown(600, 60, true), 97020);   // past 16 bits
    EXPECT_EQ(HarmonicsCountdown(0, 0, true), 10);
    EXPECT_FALSE(ScopeRefreshDue(6, 0));
    EXPECT_TRUE(ScopeRefreshDue(12, 6));
    EXPECT_FALSE(ScopeRefreshDue(13, 6));
    RangeLevels m{{4, 4, 4, 4, 4}, {5, 5, 5, 5, 5}};
    EXPECT_EQ(MeisterCountdown(10, 0, m, 50), 4010);
    EXPECT_EQ(MeisterCountdown(10, 0, m, 60), 4804);
    EXPECT_EQ(MeisterCountdown(10, 2, m, 50), 4020);
    m.step[3] = 0;
    EXPECT_EQ(MeisterCountdown(10, 0, m, 50), std::nullopt);
    EXPECT_EQ(ZeroMeisterStep(m), 4);
    EXPECT_EQ(GroupSetupMs(GroupSweep, true), 5000);
    EXPECT_EQ(GroupSetupMs(GroupMeister, false), 9000);
    EXPECT_EQ(GroupSetupMs(GroupHarmonics, false), 6000);
    EXPECT_EQ(ClassCommand(Class2), QStringLiteral("iec413:clas 2"));
    EXPECT_EQ(ClassCommand(Class3), QStringLiteral("iec413:clas 3"));
    EXPECT_EQ(ClassCommand(Class1), QStringLiteral("iec413:clas user"));
    EXPECT_EQ(ClassCommand(ClassUser), QStringLiteral("iec413:clas user"));
    EXPECT_EQ(HarmonicTableCommand(0), QStringLiteral("iec413:harm:tab all"));
    EXPECT_EQ(HarmonicTableCommand(2), QStringLiteral("iec413:harm:tab 2"));
    EXPECT_EQ(CountdownText(QStringLiteral("Individual Harmonics, "), 3, 250, 2326),
              QStringLiteral("Individual Harmonics, Counting down second 3 of 250 sec dwell..."));
    EXPECT_EQ(PreTestDelayOf(QStringLiteral("0")), 1);
    EXPECT_EQ(PreTestDelayOf(QStringLiteral("abc")), 1);
    EXPECT_EQ(PreTestDelayOf(QStringLiteral("12")), 12);
    const std::array<bool, kTestGroupCount> none{}, two{true, true, false, false, false};
    const std::array<QString, kTestGroupCount> results{QStringLiteral("FAIL"), QStringLiteral("PASS")};
    EXPECT_EQ(OverallResult(none, results), QStringLiteral("SKIPPED"));
    EXPECT_EQ(OverallResult(two, results), QStringLiteral("FAIL"));
    EXPECT_EQ(OverallResult(two, {QStringLiteral("PASS"), QStringLiteral("DONE")}), QStringLiteral("PASS"));
}

TEST_F(Iec413Run, PreparationAndFlatTopByClass)
{
    for (int cls : {Class2, Class1}) {
        SCOPED_TRACE(cls);
        frmNewIEC413& w = Ready({GroupFlatTop}, cls);
        w.txtPreTest->setText(QStringLiteral("0"));
        w.mnuRAll_Click();
        const QStringList lines = Lines(0);
        const QStringList prep{"trace:del:all", "volt:ac 230.0", "freq?", "iec413:stat off", "freq 50.0", "outp 1",
                               "outp:imp:stat off", "sens:swe:tint? min", "sens:swe:tint 10.4", "iec413:stat off",
                               cls == Class2 ? "iec413:clas 2" : "iec413:clas user", "trig:sync:sour imm"};
        EXPECT_EQ(lines.mid(0, prep.size()), prep);
        const qsizetype group = lines.indexOf(QStringLiteral("iec413:group fcur"));
        ASSERT_GT(group, 0);
        EXPECT_EQ(lines[group - 1], cls == Class2 ? QStringLiteral("iec413:fcur:dwel 2;paus 1")
                                                  : QStringLiteral("iec413:fcur:lev 90;dwel 2;paus 1"));
        EXPECT_EQ(lines.mid(group, 4), (QStringList{"iec413:group fcur", "iec413:stat on", "iec413:run group", "sens:coup dc"}));
        EXPECT_EQ(lines.count(QStringLiteral("fetc:array:volt? 0,8")), 2);
        EXPECT_EQ(lines.count(QStringLiteral("sens:coup ac")), 1);
        // After the group: the end sequence's "abort", and for a user class the mode off around it.
        const qsizetype idle = lines.lastIndexOf(QStringLiteral("iec413:run?"));
        const QStringList tail = lines.mid(idle + 1);
        const QStringList expectedTail =
            cls == Class2 ? QStringList{"abort"} : QStringList{"iec413:stat off", "abort", "iec413:stat off"};
        EXPECT_EQ(tail, expectedTail);
        EXPECT_TRUE(statuses.contains(TestModeOffText(2)));
        EXPECT_TRUE(statuses.contains(PreTestDelayText(1)));
        EXPECT_EQ(w.txtPreTest->text(), QStringLiteral("1"));
        // The start waits: the 2 s set-up and the 1 s the entry of 0 became (the sped-up clock gives no
        // close upper bound).
        qint64 on = -1, run = -1;
        for (const FakeLogEntry& e : link.Source().Log()) {
            if (e.text() == QLatin1String("iec413:stat on")) on = e.timeMs;
            if (e.text() == QLatin1String("iec413:run group")) run = e.timeMs;
        }
        ASSERT_GE(on, 0);
        EXPECT_GE(run - on, 3000);
        EXPECT_EQ(w.lblResult->text(), QStringLiteral("DONE"));
        EXPECT_EQ(statuses.last(), QStringLiteral("Test completed"));
        EXPECT_FALSE(w.cmdAbort->isEnabled());
        EXPECT_FALSE(w.cmdPause->isEnabled());
        EXPECT_TRUE(w.cmdPrint->isEnabled());
        window.reset();
        statuses.clear();
    }
}

// A level of a test file that is no number, or beyond a single, is refused at Open naming its section and
// key, and the run programs the level it had; a level the file gives is shown and programmed as it reads (an
// empty one as 0).
TEST_F(Iec413Run, ALevelOfATestFileIsRefusedNamingItsKeyOrProgrammedAsShown)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("user.413"));
    const QString mismatch = QStringLiteral("Type mismatch: [Flat Curve test] FCURV_LEV = \"%1\" is not a number");
    const struct {
        const char* level;
        const char* refusal;   // "" when the file is read; %1 the level
        const char* sent;      // the level in the flat top's command
    } cases[] = {
        {"abc", "m", "90"},
        {"1,5", "m", "90"},
        {"nan", "m", "90"},
        {"1e999", "m", "90"},
        {"95abc", "m", "90"},
        {"1e39", "Overflow: [Flat Curve test] FCURV_LEV = \"1e39\" is out of range", "90"},
        {"", "", "0"},
        {"92.5", "", "92.5"},
    };
    bool ranRefused = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        frmNewIEC413& w = Ready({GroupFlatTop}, ClassUser);
        ASSERT_TRUE(WriteText(path, QStringLiteral("[Flat Curve test]\nFCURV_LEV=%1\nFCURV_DWE=2\nFCURV_PAU=1\n")
                                        .arg(QLatin1String(c.level))));
        chosen = {path};
        w.mnuFOpen_Click();
        QString refusal = QByteArray(c.refusal) == "m" ? mismatch.arg(QLatin1String(c.level)) : QLatin1String(c.refusal);
        if (!refusal.isEmpty()) refusal += QStringLiteral("\r\nFile: ") + QDir::toNativeSeparators(path);
        EXPECT_EQ(Prompts(), refusal.isEmpty() ? QStringList{} : QStringList{refusal});
        EXPECT_TRUE(Lines(0).isEmpty()) << Lines(0).join(QStringLiteral(" | ")).toStdString();
        if (refusal.isEmpty()) {
            EXPECT_EQ(w.txtFlatCurve[0]->text(), QLatin1String(c.sent));
        } else if (ranRefused) {
            window.reset();   // every refused file leaves the same level: one run shows what goes out
            continue;
        }
        ranRefused = ranRefused || !refusal.isEmpty();
        ClearMsgBoxLog();
        w.mnuRAll_Click();
        EXPECT_EQ(Lines(0).filter(QStringLiteral("iec413:fcur:lev ")),
                  QStringList{QStringLiteral("iec413:fcur:lev %1;dwel 2;paus 1").arg(QLatin1String(c.sent))});
        window.reset();
        statuses.clear();
    }
}

TEST_F(Iec413Run, SameFrequencyHvtAndTheIntervalAskedUntilItComes)
{
    frmNewIEC413& w = Ready({});
    gSeries = QStringLiteral("HVT");
    link.Source().SetValue(QStringLiteral("freq"), QStringLiteral("50"));
    link.Source().SetValue(QStringLiteral("sweTint"), QStringLiteral("<none>"));
    // The interval comes at the third asking; the first two are answered with nothing.
    int asked = 0;
    link.Source().Register(QStringLiteral("SENSe:SWEep:TINTerval?"), [&asked](FakeSource& src, const ScpiCommand&) {
        src.Reply(++asked >= 3 ? QStringLiteral("20.8") : QString());
    });
    w.mnuRAll_Click();
    const QStringList lines = Lines(0);
    EXPECT_FALSE(lines.contains(QStringLiteral("trace:del:all")));
    EXPECT_FALSE(lines.contains(QStringLiteral("freq 50.0")));
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"volt:ac 230.0", "freq?", "outp 1"}));
    EXPECT_EQ(lines.count(QStringLiteral("sens:swe:tint? min")), 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("sens:swe:tint 20.8")));
    EXPECT_EQ(w.ReportData.TestResult, QStringLiteral("SKIPPED"));
    EXPECT_FALSE(lines.join(';').contains(QStringLiteral("iec413:group")));
}

TEST_F(Iec413Run, VerdictsPerGroupAndAtTheEnd)
{
    // Prompt off: "DONE" per group and one question for all.
    frmNewIEC413& w = Ready({GroupFlatTop, GroupOverswing});
    answers = {vbYes};
    w.mnuRAll_Click();
    EXPECT_EQ(EutQuestions(), 1);
    EXPECT_EQ(w.ReportData.TestResult, QStringLiteral("PASS"));
    EXPECT_EQ(w.ReportData.GroupResult[0], QStringLiteral("DONE"));
    EXPECT_EQ(w.lblTestResult[0]->text(), QStringLiteral("PASS"));
    EXPECT_EQ(w.lblTestResult[1]->text(), QStringLiteral("PASS"));
    EXPECT_EQ(w.ReportData.GroupResult[2], QStringLiteral("SKIPPED"));
    EXPECT_FALSE(w.ReportData.EndTime.isEmpty());
    window.reset();

    // Prompt on: FAIL then PASS gives FAIL, no question at the end.
    frmNewIEC413& v = Ready({GroupFlatTop, GroupOverswing});
    v.chkOptions[0]->setChecked(true);
    answers = {vbNo, vbYes};
    v.mnuRAll_Click();
    EXPECT_EQ(EutQuestions(), 2);
    EXPECT_EQ(v.ReportData.GroupResult[0], QStringLiteral("FAIL"));
    EXPECT_EQ(v.ReportData.GroupResult[1], QStringLiteral("PASS"));
    EXPECT_EQ(v.ReportData.TestResult, QStringLiteral("FAIL"));
    EXPECT_EQ(v.lblTestResult[0]->text(), QStringLiteral("FAIL"));
    // The overswing start waited for the source to select its group.
    const QStringList lines = Lines(0);
    const qsizetype osw = lines.indexOf(QStringLiteral("iec413:group osw"));
    ASSERT_GT(osw, 0);
    EXPECT_EQ(lines.mid(osw, 3), (QStringList{"iec413:group osw", "iec413:gro?", "iec413:stat on"}));
}

TEST_F(Iec413Run, StopInACountdownAndPause)
{
    frmNewIEC413& w = Ready({GroupFlatTop, GroupOverswing, GroupSweep}, Class1);
    w.Settings.FCURV_DWE = 5;
    OnStatus(w, QStringLiteral("Counting down second 2 of 5"), [&w] {
        QTimer::singleShot(0, &w, [&w] { w.cmdPause->click(); });
    });
    OnStatus(w, QStringLiteral("Counting down second 4 of 5"), [this, &w] {
        link.Source().ClearLog();
        w.cmdAbort->click();
    });
    w.mnuRAll_Click();
    EXPECT_EQ(Lines(0), (QStringList{"abort", "abort", "iec413:stat off", "abort"}));
    EXPECT_EQ(statuses.last(), QStringLiteral("Test aborted"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_TRUE(w.lblResult->styleSheet().contains(QStringLiteral("#ff0000")));
    EXPECT_EQ(w.ReportData.GroupResult[1], QStringLiteral("ABORT"));
    EXPECT_EQ(w.ReportData.GroupResult[2], QStringLiteral("ABORT"));
    EXPECT_EQ(DocumentResult(w), QStringLiteral("User Abort"));
    EXPECT_FALSE(w.StopRequested);
    EXPECT_TRUE(Prompts().contains(
        QStringLiteral("IEC61000-413 Execution paused at user request.\r\nPress OK button to resume execution.")));
    EXPECT_EQ(link.Source().Value(QStringLiteral("IEC413:PAUS")), QStringLiteral("0"));
    EXPECT_EQ(w.cmdPause->text(), QStringLiteral("Pause"));
}

// A close during a run is refused and stops it; nothing is asked of the source meanwhile, so a source
// that has fallen silent does not turn the operator's stop into a lost reply.
TEST_F(Iec413Run, ACloseDuringTheRunStopsItWithoutAskingTheSource)
{
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        frmNewIEC413& w = Ready({GroupFlatTop, GroupOverswing}, Class1);
        w.Settings.FCURV_DWE = 5;
        bool refused = false;
        OnStatus(w, QStringLiteral("Counting down second 2 of 5"), [this, &w, &refused, silent] {
            if (silent) {
                FakeFaults f;
                f.silent = true;
                link.Source().SetFaults(f);
            }
            link.Source().ClearLog();
            refused = !w.close();
        });
        w.mnuRAll_Click();
        EXPECT_TRUE(refused);
        EXPECT_EQ(Lines(0), (QStringList{"abort", "abort", "iec413:stat off", "abort"}));
        EXPECT_EQ(statuses.last(), QStringLiteral("Test aborted"));
        EXPECT_EQ(Prompts(), QStringList{"Test still in progress. Terminate IEC413 test\r\nbefore closing test window."});
        EXPECT_EQ(w.ReportData.GroupResult[GroupOverswing], QStringLiteral("ABORT"));
        EXPECT_EQ(DocumentResult(w), QStringLiteral("User Abort"));
        link.Source().SetFaults({});
        window.reset();
        statuses.clear();
        ClearMsgBoxLog();
    }
}

// The close during a run while a query of the run is on the wire, its reply 1 s late: the close's "abort"
// reaches the source within that query's time, while the close's box still stands (the box only tells and opens
// no loop of its own); the run's end sequence ("iec413:stat off") goes on with the box up.
TEST_F(Iec413Run, ACloseWhileARunsQueryIsOnTheWireSendsTheAbortWithTheBoxStillUp)
{
    frmNewIEC413& w = Ready({GroupFlatTop, GroupOverswing}, Class1);
    w.Settings.FCURV_DWE = 5;
    // Boxes as the operator sees them: the close's box stays up until it is answered below.
    StopAnsweringDialogs();
    SetMsgBoxNoWaitShownOffscreen(true);
    const auto boxUp = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && !top->isHidden()) return true;
        return false;
    };
    FakeFaults late;
    late.replyDelayMs = 1000;
    qsizetype linesAtClose = -1;
    qint64 closedAt = 0;
    bool refused = false;
    int boxUpAtAbort = -1, boxUpAtStatOff = -1;
    const double speed = Clock::Speed();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        const QStringList got = link.Source().Lines();
        if (linesAtClose < 0) {
            // A query of the run on the wire, once the source has it.
            const QString waiting = ExchangeWaitingQuery();
            if (waiting.isEmpty() || StopInQuery::IsErrorRead(waiting) || got.isEmpty() || got.last() != waiting) return;
            linesAtClose = got.size();
            // From the close until the abort the clock runs in real time: a loaded machine's pause of a few
            // real milliseconds, which the fixture's fast clock counts as seconds, stays within the bound below.
            Clock::SetSpeed(1);
            closedAt = Clock::NowMs();
            refused = !w.close();
            return;
        }
        if (boxUpAtAbort < 0 && got.mid(linesAtClose).contains(QStringLiteral("abort"))) {
            boxUpAtAbort = boxUp();
            Clock::SetSpeed(speed);
        }
        if (boxUpAtStatOff < 0 && got.mid(linesAtClose).contains(QStringLiteral("iec413:stat off"))) boxUpAtStatOff = boxUp();
    });
    OnStatus(w, QStringLiteral("Counting down second 2 of 5"), [&] {
        link.Source().SetFaults(late);
        poll.start(1);
    });
    w.mnuRAll_Click();
    link.WaitForWritten();
    QCoreApplication::processEvents();
    poll.stop();
    link.Source().SetFaults({});
    const bool stillUp = boxUp();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(top)) top->close();
    SetMsgBoxNoWaitShownOffscreen(false);
    const QList<FakeLogEntry> log = link.Source().Log();
    const QStringList lines = link.Source().Lines();
    const QString all = lines.join(QLatin1String(" | "));
    ASSERT_GE(linesAtClose, 1) << qPrintable(all);
    EXPECT_TRUE(refused);
    const qsizetype abort = lines.indexOf(QStringLiteral("abort"), linesAtClose);
    ASSERT_GE(abort, 0) << qPrintable(all);
    EXPECT_EQ(abort, linesAtClose) << qPrintable(all);   // the next line after the query on the wire
    const qint64 latency = log.at(abort).timeMs - closedAt;
    EXPECT_LE(latency, late.replyDelayMs + ScaledMs(1000)) << latency;
    RecordProperty("AbortLatencyClockMs", int(latency));
    EXPECT_EQ(boxUpAtAbort, 1);
    EXPECT_EQ(boxUpAtStatOff, 1);
    EXPECT_TRUE(stillUp);
    EXPECT_EQ(Prompts(), QStringList{"Test still in progress. Terminate IEC413 test\r\nbefore closing test window."});
    EXPECT_EQ(statuses.last(), QStringLiteral("Test aborted"));
}

// Escape held during a run (its press, then 29 auto-repeats 20 ms apart through the window system's queue):
// one close request, so one stop and one box; the repeats neither ask again nor close the window once the run
// has ended.
TEST_F(Iec413Run, EscapeHeldDuringTheRunIsOneCloseRequest)
{
    frmNewIEC413& w = Ready({GroupFlatTop, GroupOverswing}, Class1);
    w.Settings.FCURV_DWE = 5;
    w.activateWindow();
    int repeats = 0;
    QTimer held;
    QObject::connect(&held, &QTimer::timeout, &w, [&] {
        const int n = ++repeats;
        WindowQueue::HeldKey(&w, Qt::Key_Escape, n == 1 ? 0 : 1, n == 1, n == 30);
        if (repeats == 30) held.stop();
    });
    OnStatus(w, QStringLiteral("Counting down second 2 of 5"), [&held] { held.start(20); });
    {
        const WindowHandlerScope start(&w);   // as the Start's click runs it: the run's waits take input
        w.mnuRAll_Click();
    }
    // Whatever of the held key the run's waits left queued.
    QElapsedTimer waited;
    waited.start();
    while (held.isActive() && waited.elapsed() < ScaledMs(5000)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(repeats, 30);
    EXPECT_FALSE(w.isHidden());
    // The close's stop, then the run's own end: nothing more.
    const QStringList lines = Lines(0);
    EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("abort"))), (QStringList{"abort", "abort", "iec413:stat off", "abort"}));
    EXPECT_EQ(Prompts(), QStringList{"Test still in progress. Terminate IEC413 test\r\nbefore closing test window."});
    EXPECT_EQ(DocumentResult(w), QStringLiteral("User Abort"));
}

TEST_F(Iec413Run, PauseSendsItsPairAroundTheBox)
{
    frmNewIEC413& w = Ready({GroupFlatTop});
    QStringList seen;
    SetMsgBoxResponder([this, &w, &seen](const MsgBoxRequest& r) {
        seen << Lines(0).last() << w.cmdPause->text();
        MsgBoxAnswer a;
        a.button = (r.style & 7) == vbYesNo ? vbYes : vbOK;
        return a;
    });
    OnStatus(w, QStringLiteral("Counting down second 1 of 2"), [&w] { QTimer::singleShot(0, &w, [&w] { w.cmdPause->click(); }); });
    w.mnuRAll_Click();
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen[0], QStringLiteral("iec413:paus 1"));
    EXPECT_EQ(seen[1], QStringLiteral("Paused..."));
    const QStringList lines = Lines(0);
    EXPECT_EQ(lines.indexOf(QStringLiteral("iec413:paus 0")), lines.indexOf(QStringLiteral("iec413:paus 1")) + 1);
}

TEST_F(Iec413Run, SweepResonanceScanAndSplitPhaseFetch)
{
    gPhaseMode = PhaseThree;
    frmNewIEC413& w = Ready({GroupSweep}, Class2, true);
    link.Source().SetValue(QStringLiteral("iec413SweepFreq1"), QStringLiteral("34,50,66,82,"));
    link.Source().SetValue(QStringLiteral("iec413SweepCurr1"), QStringLiteral("1,2,3,4,"));
    link.Source().SetValue(QStringLiteral("iec413SweepFreq3"), QStringLiteral("34,50,66"));
    link.Source().SetValue(QStringLiteral("iec413SweepCurr3"), QStringLiteral("5,6,7"));
    link.Source().SetValue(QStringLiteral("iec413ResFreq3"), QStringLiteral("50,66,"));
    link.Source().SetValue(QStringLiteral("iec413ResCurr3"), QStringLiteral("6,7,"));
    link.Source().SetValue(QStringLiteral("iec413ResFreq1"), QStringLiteral("0"));
    link.Source().SetValue(QStringLiteral("iec413ResCurr1"), QStringLiteral("0"));
    // The scan outlasts the countdown: the source stays busy for the first three asks after it.
    int asked = 0;
    link.Source().Register(QStringLiteral("IEC413:RUN?"), [&asked](FakeSource& src, const ScpiCommand&) {
        src.Reply(++asked <= 3 ? QStringLiteral("BUSY") : QStringLiteral("IDLE"));
    });
    w.tbsPhaseResults->setCurrentIndex(1);   // the second tab: phase C
    w.mnuRAll_Click();
    const QStringList lines = Lines(0);
    const qsizetype run = lines.indexOf(QStringLiteral("iec413:run group"));
    ASSERT_GT(run, 0);
    EXPECT_EQ(lines[run - 1], QStringLiteral("trig:sync:sour imm"));   // the scope comes before the run
    EXPECT_FALSE(lines.mid(0, run).contains(QStringLiteral("init:acq")));   // the last acquisition, no new one
    EXPECT_EQ(lines.count(QStringLiteral("iec413:run?")), 4);
    // Each ask of the scan comes a second after the one before (the source's clock is the program's).
    QList<qint64> asks;
    for (const FakeLogEntry& e : link.Source().Log())
        if (e.text() == QLatin1String("iec413:run?")) asks << e.timeMs;
    ASSERT_EQ(asks.size(), 4);
    for (int i = 1; i < asks.size(); ++i) EXPECT_GE(asks[i] - asks[i - 1], 1000);
    const qsizetype fetch = lines.indexOf(QStringLiteral("iec413:sweep:freq?"));
    EXPECT_EQ(lines.mid(fetch - 1, 7), (QStringList{"inst:nsel 1", "iec413:sweep:freq?", "iec413:sweep:curr?", "inst:nsel 3",
                                                    "iec413:sweep:freq?", "iec413:sweep:curr?", "inst:nsel 1"}));
    EXPECT_FALSE(lines.contains(QStringLiteral("inst:nsel 2")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Counting down second 3 of 3 sec dwell...")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Retrieiving Resonance points.")));
    // Each phase keeps its own count; the grid shows phase C's.
    EXPECT_EQ(w.Results.SweepRows[0], 4);
    EXPECT_EQ(w.Results.SweepRows[2], 3);
    EXPECT_EQ(w.grdCurrData->maxRows(), 3);
    EXPECT_EQ(w.grdCurrData->value(3, 2), 7.0);
    EXPECT_EQ(w.lblResPointsFound->text(), QStringLiteral("Number of Resonance points found = 2"));
    EXPECT_EQ(w.Results.SweepData[0].current[4], 4.0f);
    w.tbsPhaseResults->setCurrentIndex(0);
    EXPECT_EQ(w.lblResPointsFound->text(), QStringLiteral("Number of Resonance points found = 0"));
    EXPECT_EQ(w.grdCurrData->maxRows(), 4);
    EXPECT_EQ(w.grdCurrData->value(4, 2), 4.0);
    EXPECT_EQ(w.grdCurrData->value(2, 2), 2.0);
    EXPECT_EQ(Prompts(), QStringList{kEutQuestion});   // every phase answered
}

TEST_F(Iec413Run, StopInTheResonanceScanFetchesNothingAndAFailedFetchIsNamed)
{
    frmNewIEC413& w = Ready({GroupSweep});
    link.Source().SetValue(QStringLiteral("iec413NeverIdle"), QStringLiteral("1"));
    // Stopped once the scan has been asked after at least once (a loaded machine may hold the first ask back).
    OnStatus(w, QStringLiteral("Resonance point scan"), [this, &w] {
        auto* poll = new QTimer(&w);
        QObject::connect(poll, &QTimer::timeout, &w, [this, &w, poll] {
            if (Count(QStringLiteral("iec413:run?")) < 1) return;
            poll->stop();
            w.mnuRStop_Click();
        });
        poll->start(20);
    });
    w.mnuRAll_Click();
    EXPECT_GE(Count(QStringLiteral("iec413:run?")), 1);
    EXPECT_FALSE(Lines(0).join(';').contains(QStringLiteral("iec413:sweep")));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(w.ReportData.GroupResult[GroupSweep], QStringLiteral("ABORT"));
    window.reset();

    link.Source().SetValue(QStringLiteral("iec413NeverIdle"), QStringLiteral("0"));
    frmNewIEC413& v = Ready({GroupSweep});   // the source answers no list
    v.mnuRAll_Click();
    // No sweep read is no sweep: the run ends Failed naming the list, without the resonance or the question.
    EXPECT_EQ(Prompts(), QStringList{});
    EXPECT_TRUE(v.ReportData.TestResult.contains(
        QStringLiteral("Sweep data of phase A not read: the frequency list (\"iec413:sweep:freq?\") came empty.")))
        << v.ReportData.TestResult.toStdString();
    EXPECT_EQ(v.lblResult->text(), QStringLiteral("ABORT"));
}

// A run whose frequency list comes empty after an earlier run's whole sweep: this run's currents are not
// taken at the last run's frequencies. The sweep was not read, so the run ends Failed naming the list,
// with its restore, and the group after it does not run; the grid, the graph and the printed report show
// no sweep.
TEST_F(Iec413Run, ASweepWhoseFrequencyListComesEmptyEndsTheRunFailedAndShowsNoSweep)
{
    frmNewIEC413& w = Ready({GroupSweep, GroupHarmonics});
    link.Source().SetValue(QStringLiteral("iec413SweepFreq1"), QStringLiteral("2004,2008,2012"));
    link.Source().SetValue(QStringLiteral("iec413SweepCurr1"), QStringLiteral("1.5,2.5,3.5"));
    w.mnuRAll_Click();
    ASSERT_TRUE(w.Results.SweepMeasured[0]);
    EXPECT_EQ(w.grdCurrData->value(2, 1), 2008.0);
    EXPECT_EQ(Count(QStringLiteral("iec413:run group")), 3);   // the sweep, the harmonics, the interharmonics

    link.Source().SetValue(QStringLiteral("iec413SweepFreq1"), QString());   // an empty line
    link.Source().SetValue(QStringLiteral("iec413SweepCurr1"), QStringLiteral("7.5,8.5,9.5"));
    link.Source().ClearLog();
    ClearMsgBoxLog();
    statuses.clear();
    w.mnuRAll_Click();
    const QString named = QStringLiteral("Sweep data of phase A not read: the frequency list (\"iec413:sweep:freq?\") came empty.");
    EXPECT_TRUE(w.ReportData.TestResult.contains(named)) << w.ReportData.TestResult.toStdString();
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().contains(named)) << statuses.last().toStdString();
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(EutQuestions(), 0);
    // The sweep group ran; nothing after its empty list was asked, and the restore went out.
    const QStringList lines = Lines(0);
    const qsizetype fetch = lines.indexOf(QStringLiteral("iec413:sweep:freq?"));
    ASSERT_GE(fetch, 0);
    EXPECT_EQ(Count(QStringLiteral("iec413:run group")), 1);
    EXPECT_FALSE(lines.contains(QStringLiteral("iec413:sweep:curr?")));
    EXPECT_FALSE(lines.contains(QStringLiteral("iec413:sweep:freq:res?")));
    EXPECT_TRUE(lines.mid(fetch).contains(QStringLiteral("abort")));
    // No sweep anywhere: not marked, no points in the grid, nothing of the last run's table.
    EXPECT_FALSE(w.Results.SweepMeasured[0]);
    EXPECT_EQ(w.Results.SweepData[0].frequency[2], 0.0f);
    EXPECT_EQ(w.Results.SweepData[0].current[2], 0.0f);
    EXPECT_EQ(w.grdCurrData->text(2, 1), QString());
    EXPECT_EQ(w.grdCurrData->text(2, 2), QString());
    EXPECT_EQ(w.lblResPointsFound->text(), QStringLiteral("Number of Resonance points found = n/a"));
    const QByteArray dir = qgetenv("KQZT_IEC413_PNG");
    for (int tab : {3, 4, 5}) {
        w.TabStrip1->setCurrentIndex(tab);
        EXPECT_WINDOW_OK(&w);
        if (!dir.isEmpty()) SaveWindowImage(&w, QStringLiteral("%1/iec413_nosweep_%2.png").arg(QString::fromLocal8Bit(dir)).arg(tab));
    }

    // The printed report says so where the sweep's graph stood.
    TempDir pdfs;
    SetPrintToPdfFolder(pdfs.path());
    gReportFormat = ReportPrinter;
    w.cmdPrint->setEnabled(true);
    w.cmdPrint->click();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1);
    const QString text = PdfText(printed[0]);
    const qsizetype resonance = text.indexOf(QStringLiteral("IEC 413 RESONANCE DATA FOUND"));
    ASSERT_GE(resonance, 0) << text.toStdString();
    EXPECT_TRUE(text.mid(resonance).contains(QStringLiteral("Not measured"))) << text.mid(resonance).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("2008")));
}

TEST_F(Iec413Run, AStopWhileTheLastScanAskIsAnsweredFetchesNothing)
{
    // The operator stops while the source is being asked, and the source then answers "IDLE": the run
    // ends there and takes no results of the group.
    frmNewIEC413& w = Ready({GroupSweep});
    int asked = 0;
    link.Source().Register(QStringLiteral("IEC413:RUN?"), [&asked, &w](FakeSource& src, const ScpiCommand&) {
        if (++asked == 2) w.mnuRStop_Click();
        src.Reply(asked < 2 ? QStringLiteral("BUSY") : QStringLiteral("IDLE"));
    });
    w.mnuRAll_Click();
    EXPECT_EQ(Count(QStringLiteral("iec413:run?")), 2);
    EXPECT_FALSE(Lines(0).join(';').contains(QStringLiteral("iec413:sweep")));
    EXPECT_EQ(EutQuestions(), 0);
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(w.ReportData.GroupResult[GroupSweep], QStringLiteral("ABORT"));
}

TEST_F(Iec413Run, SplitPhaseDistortionMeasuresCThenAAndTheSecondTabShowsC)
{
    gPhaseMode = PhaseThree;
    frmNewIEC413& w = Ready({}, Class2, true);
    w.chkOptions[2]->setChecked(true);
    link.Source().SetValue(QStringLiteral("measVoltThd3"), QStringLiteral("3.30"));
    link.Source().SetValue(QStringLiteral("measVoltThd1"), QStringLiteral("1.10"));
    link.Source().SetValue(QStringLiteral("harmVolt3"), QStringLiteral("0.05,200.000,0.1"));
    w.mnuRAll_Click();
    QStringList selects;
    for (const QString& l : Lines(0))
        if (l.startsWith(QLatin1String("inst:nsel")) || l == QLatin1String("meas:volt:harm:thd?")) selects << l;
    EXPECT_EQ(selects.mid(0, 4), (QStringList{"inst:nsel 3", "meas:volt:harm:thd?", "inst:nsel 1", "meas:volt:harm:thd?"}));
    EXPECT_FALSE(Lines(0).contains(QStringLiteral("inst:nsel 2")));
    EXPECT_EQ(w.lblVTHD[2]->text(), QStringLiteral("3.30 %"));
    EXPECT_EQ(w.lblVTHD[0]->text(), QStringLiteral("1.10 %"));
    // The grid is left on phase A; the second tab brings phase C.
    EXPECT_EQ(w.grdVoltTHD->value(1, 1), 120.0);
    w.tbsPhaseVTHD->setCurrentIndex(1);
    EXPECT_EQ(w.grdVoltTHD->value(1, 1), 200.0);
}

TEST_F(Iec413Run, SimulatedSweepCountsTenSecondsWithoutPolling)
{
    gInterfaceType = InterfaceSimulation;
    frmNewIEC413& w = Open();
    for (int g = 0; g < kTestGroupCount; ++g) w.chkMode[size_t(g)]->setChecked(g == GroupSweep);
    w.chkOptions[0]->setChecked(false);
    answers = {vbYes};
    QObject::connect(&w, &frmNewIEC413::StatusChanged, [this](const QString& t) { statuses << t; });
    w.mnuRAll_Click();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Counting down second 10 of 10 sec dwell...")));
    EXPECT_FALSE(statuses.contains(QStringLiteral("Counting down second 11 of 10 sec dwell...")));
    EXPECT_EQ(w.grdCurrData->maxRows(), 152);
    EXPECT_EQ(w.lblResPointsFound->text(), QStringLiteral("Number of Resonance points found = 1"));
    EXPECT_EQ(w.grdResData->value(1, 1), 1394.0);
    EXPECT_EQ(w.ReportData.TestResult, QStringLiteral("PASS"));
}

TEST_F(Iec413Run, HarmonicsTablesRefreshesAndZeroPeriods)
{
    struct Case { float firmware; int table; const char* command; };
    const Case cases[] = {{4.39f, 0, nullptr}, {4.4f, 0, "iec413:harm:tab all"}, {4.4f, 2, "iec413:harm:tab 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        frmNewIEC413& w = Ready({GroupHarmonics});
        gFirmwareRevNum = c.firmware;
        w.optTableSelect[size_t(c.table)]->setChecked(true);
        // One case refreshes the scope (each refresh is a whole capture); the others count 10 s.
        const bool refresh = c.command && c.table == 0;
        w.Settings.INDHARM_DWE = refresh ? 1 : 0;
        w.Settings.INDHARM_PAU = refresh ? 1 : 0;
        w.TabStrip1->setCurrentIndex(4);
        w.mnuRAll_Click();
        const QStringList lines = Lines(0);
        EXPECT_EQ(lines.join(';').contains(QStringLiteral("iec413:harm:tab")), c.command != nullptr);
        if (c.command) {
            EXPECT_TRUE(lines.contains(QLatin1String(c.command)));
        }
        // 90 s of harmonics with a refresh every 2 s; the interharmonics' zero period counts 0 s and refreshes nothing.
        EXPECT_EQ(lines.count(QStringLiteral("init:acq")), refresh ? 45 : 0);
        EXPECT_TRUE(statuses.contains(refresh ? QStringLiteral("Individual Harmonics, Counting down second 90 of 90 sec dwell...")
                                              : QStringLiteral("Individual Harmonics, Counting down second 10 of 10 sec dwell...")));
        const qsizetype ihar = lines.indexOf(QStringLiteral("iec413:group ihar"));
        ASSERT_GT(ihar, lines.indexOf(QStringLiteral("iec413:group harm")));
        EXPECT_EQ(w.lblResult->text(), QStringLiteral("DONE"));
        window.reset();
        statuses.clear();
    }
    // Zero dwell and pause: 10 s without a refresh.
    frmNewIEC413& z = Ready({GroupHarmonics});
    z.TabStrip1->setCurrentIndex(4);
    z.mnuRAll_Click();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Individual Harmonics, Counting down second 10 of 10 sec dwell...")));
    EXPECT_EQ(Lines(0).count(QStringLiteral("init:acq")), 0);
}

TEST_F(Iec413Run, OnASerialLineEachScopeRefreshCostsACountedSecond)
{
    frmNewIEC413& w = Ready({GroupHarmonics});
    ASSERT_TRUE(link.UseSerial());
    // Replies cross the pseudo-terminal in real time, and an unanswered one ends the run: the clock runs
    // slow enough that a loaded machine's delay stays inside the time-outs.
    Clock::SetSpeed(10);
    w.Settings.INDHARM_DWE = 1;
    w.Settings.INDHARM_PAU = 1;
    w.TabStrip1->setCurrentIndex(4);
    link.Source().ClearLog();
    w.mnuRAll_Click();
    // A refresh at every even second; the odd second after it is taken by the capture.
    const QString prefix = QStringLiteral("Individual Harmonics, Counting down second %1 of 90 sec dwell...");
    EXPECT_TRUE(statuses.contains(prefix.arg(1)));
    EXPECT_TRUE(statuses.contains(prefix.arg(2)));
    EXPECT_FALSE(statuses.contains(prefix.arg(3)));
    EXPECT_TRUE(statuses.contains(prefix.arg(90)));
    EXPECT_FALSE(statuses.contains(prefix.arg(89)));
    EXPECT_EQ(Lines(0).count(QStringLiteral("init:acq")), 45);
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("DONE"));
}

TEST_F(Iec413Run, MeisterSelectsByFirmwareAndAZeroStepIsRefusedAtStart)
{
    frmNewIEC413& w = Ready({GroupMeister});
    gFirmwareRevNum = 0.31f;
    w.mnuRAll_Click();
    const QStringList lines = Lines(0);
    const qsizetype select = lines.indexOf(QStringLiteral("iec413:group ''"));
    ASSERT_GT(select, 0);
    EXPECT_EQ(lines[select + 1], QStringLiteral("*cls"));
    EXPECT_EQ(lines[select + 2], QStringLiteral("iec413:group?"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Counting down second 25 of 25 sec dwell...")));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("DONE"));
    window.reset();

    frmNewIEC413& v = Ready({GroupMeister});
    v.Settings.MEISTERFREQ.step[2] = 0;
    v.mnuRAll_Click();
    EXPECT_EQ(Prompts(), QStringList{ZeroMeisterStepText(3)});
    EXPECT_TRUE(Lines(0).isEmpty());
    EXPECT_TRUE(v.cmdStart->isEnabled());
}

TEST_F(Iec413Run, ARunThatEndsEarly)
{
    // A refused Unom: aborted, the old verdict gone, the test mode untouched.
    frmNewIEC413& w = Ready({GroupFlatTop});
    w.ReportData.TestResult = QStringLiteral("PASS");
    w.txtParm[0]->setText(QStringLiteral("0"));
    w.mnuRAll_Click();
    EXPECT_EQ(statuses.last(), QStringLiteral("Test aborted"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(w.ReportData.TestResult, QStringLiteral("NONE, Requested test voltage is outside available voltage range or zero. "
                                                      "User entry was rejected."));
    EXPECT_FALSE(Lines(0).join(';').contains(QStringLiteral("iec413:")));
    window.reset();

    // A source that never echoes the sweep's dwell: five tries, then the run ends as stopped.
    frmNewIEC413& v = Ready({GroupSweep});
    link.Source().SetValue(QStringLiteral("iec413WrongEchoes"), QStringLiteral("-1"));
    v.mnuRAll_Click();
    EXPECT_EQ(Lines(0).count(QStringLiteral("iec413:swe:dwel 1")), kDwellPauseTries);
    EXPECT_TRUE(statuses.contains(DwellPauseRefusedText(GroupSweep)));
    EXPECT_EQ(v.lblResult->text(), QStringLiteral("ABORT"));
    // A failure of the run's own: no verdict, and why.
    EXPECT_EQ(DocumentResult(v), QStringLiteral("NONE, ") + DwellPauseRefusedText(GroupSweep));
    EXPECT_FALSE(Lines(0).contains(QStringLiteral("iec413:group swe")));
    window.reset();

    // A source that never confirms the group: the start repeats until Stop.
    frmNewIEC413& u = Ready({GroupSweep});
    link.Source().SetValue(QStringLiteral("iec413WrongEchoes"), QStringLiteral("0"));
    link.Source().SetValue(QStringLiteral("iec413GroupRefused"), QStringLiteral("1"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this, &u] {
        if (Count(QStringLiteral("iec413:group swe")) >= 3) u.mnuRStop_Click();
    });
    poll.start(5);
    u.mnuRAll_Click();
    EXPECT_GE(Count(QStringLiteral("iec413:group swe")), 3);
    EXPECT_FALSE(Lines(0).contains(QStringLiteral("iec413:run group")));
    EXPECT_EQ(u.lblResult->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(DocumentResult(u), QStringLiteral("User Abort"));   // the operator's Stop
}

TEST_F(Iec413Run, ASourceThatFallsSilentInAPollEndsTheRunNamingIt)
{
    // Busy answers keep the poll going; the first unanswered ask ends the run: the end sequence goes out,
    // and after its mode-off wait the status names the failure, the group shows "ABORT", one box says it.
    // Shown modal, as the menu opens it, the window keeps the main menu out of reach: the way back closes
    // it first.
    const struct {
        int group;
        bool modal;
    } cases[] = {{GroupFlatTop, false}, {GroupSweep, false}, {GroupSweep, true}};
    for (const auto& c : cases) {
        const int group = c.group;
        SCOPED_TRACE(std::to_string(group) + (c.modal ? " modal" : ""));
        frmNewIEC413& w = Ready({group}, Class1);
        w.setModal(c.modal);
        int asked = 0;
        link.Source().Register(QStringLiteral("IEC413:RUN?"), [&asked](FakeSource& src, const ScpiCommand&) {
            if (++asked <= 2) src.Reply(QStringLiteral("BUSY"));
        });
        w.mnuRAll_Click();
        const QString failure = QStringLiteral("Test aborted: no reply from the source to \"iec413:run?\".");
        const LinkLoss loss = LinkLoss::Silent(QStringLiteral("iec413:run?"));
        EXPECT_EQ(Count(QStringLiteral("iec413:run?")), 3);
        // The status names the way back to the source; the box and the report's result the loss.
        EXPECT_EQ(statuses.last(), QStringLiteral("Source lost: no reply from the source to \"iec413:run?\". ")
                                       + QLatin1String(c.modal ? kWayBackFromModalText : kWayBackText));
        EXPECT_EQ(w.Panels[0]->text(), statuses.last());
        if (c.modal) {
            EXPECT_WINDOW_OK(&w);
            if (!qEnvironmentVariableIsEmpty("KQZT_SAVE_RENDERINGS"))
                SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmNewIEC413_lost_modal.png")));
        }
        EXPECT_EQ(statuses[statuses.size() - 2], QStringLiteral("Turning off IEC413 mode, please wait 2 seconds."));
        EXPECT_EQ(Prompts().count(failure), 1);
        EXPECT_EQ(w.lblResult->text(), QStringLiteral("ABORT"));
        EXPECT_EQ(w.lblTestResult[size_t(group)]->text(), QStringLiteral("ABORT"));
        EXPECT_EQ(w.ReportData.GroupResult[size_t(group)], QStringLiteral("ABORT"));
        EXPECT_EQ(DocumentResult(w), LostLinkResult(loss));
        EXPECT_EQ(EutQuestions(), 0);
        const QStringList lines = Lines(0);
        EXPECT_FALSE(lines.join(';').contains(QStringLiteral("iec413:sweep")));
        // Only the end sequence after the unanswered ask.
        EXPECT_EQ(lines.mid(lines.lastIndexOf(QStringLiteral("iec413:run?")) + 1),
                  (QStringList{"abort", "iec413:stat off", "abort"}));
        window.reset();
        statuses.clear();
        ClearMsgBoxLog();
    }
}

TEST_F(Iec413Run, ASilentOrClosedSourceEndsEveryRetryingStart)
{
    // The overswing and sweep confirmations ask again and again while the source answers something else;
    // a source that answers nothing ends them at once, naming the query, with the group showing "ABORT".
    struct Case {
        int group;
        const char* query;
        bool closed;   // the connection closed there (LAN), else the source falls silent
        const char* failure;
    };
    const Case cases[] = {
        {GroupOverswing, "iec413:gro?", false, "Test aborted: no reply from the source to \"iec413:gro?\"."},
        {GroupSweep, "iec413:group?", false, "Test aborted: no reply from the source to \"iec413:group?\"."},
        {GroupOverswing, "iec413:gro?", true, "Test aborted: the connection to the source was closed (\"iec413:gro?\")."},
        {GroupSweep, "iec413:group?", true, "Test aborted: the connection to the source was closed (\"iec413:group?\")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.closed ? " closed" : " silent"));
        frmNewIEC413& w = Ready({c.group});
        if (c.closed) {
            ASSERT_TRUE(link.UseLan());
            // Replies over LAN travel in real time: at 400 times the speed a reply time-out was a few real
            // milliseconds, which a busy machine's scheduling can take.
            Clock::SetSpeed(20);
        }
        FakeFaults f;
        (c.closed ? f.closeAt : f.silentAt) = QLatin1String(c.query);
        link.Source().SetFaults(f);
        // The box that names the closed connection is answered late: the report's end time is the run's.
        const auto held = c.closed ? HoldTheLostSourceBox() : std::make_shared<int>(0);
        const qint64 start = Clock::NowMs();
        w.mnuRAll_Click();
        EXPECT_LT(Clock::NowMs() - start, ScaledMs(300000));
        EXPECT_EQ(Count(QLatin1String(c.query)), 1);
        // The box names the loss, the status the way back to the source, the report's result the loss.
        const LinkLoss loss = c.closed ? LinkLoss::Closed(QLatin1String(c.query)) : LinkLoss::Silent(QLatin1String(c.query));
        EXPECT_EQ(statuses.last(), LostLinkStatus(loss));
        EXPECT_EQ(Prompts().count(QLatin1String(c.failure)), 1);
        EXPECT_EQ(w.lblTestResult[size_t(c.group)]->text(), QStringLiteral("ABORT"));
        EXPECT_EQ(DocumentResult(w), LostLinkResult(loss));
        EXPECT_EQ(EutQuestions(), 0);
        if (c.closed) {
            // The printed report: the result, and the end time on its aborted line.
            EXPECT_EQ(*held, 1);
            TempDir pdfs;
            SetPrintToPdfFolder(pdfs.path());
            gReportFormat = ReportPrinter;
            w.cmdPrint->setEnabled(true);
            w.cmdPrint->click();
            QString printed;
            for (const QString& pdf : PrintedPdfFiles()) printed += PdfText(pdf);
            SetPrintToPdfFolder(QString());
            ExpectReportOfALostRun({QStringLiteral("IEC413"), printed, QLatin1String(c.query), QStringLiteral("Time test aborted:"),
                                    [](const QDateTime& t) { return ReportDateTime(t); }},
                                   WhenSourceTook(link.Source(), QLatin1String(c.query)));
        }
        // The window closes at once when asked.
        w.close();
        EXPECT_FALSE(w.isVisible());
        window.reset();
        statuses.clear();
        ClearMsgBoxLog();
        link.Source().SetFaults({});
    }
    // A source that answers but never takes the group: the run ends after its tries, naming it.
    frmNewIEC413& u = Ready({GroupSweep});
    link.Source().SetValue(QStringLiteral("iec413WrongEchoes"), QStringLiteral("0"));
    link.Source().SetValue(QStringLiteral("iec413GroupRefused"), QStringLiteral("1"));
    u.mnuRAll_Click();
    EXPECT_EQ(Count(QStringLiteral("iec413:group swe")), kConfirmTries);
    EXPECT_EQ(statuses.last(), AbortedText(GroupNotStartedText(GroupSweep, QStringLiteral("swe"))));
    EXPECT_EQ(u.lblTestResult[GroupSweep]->text(), QStringLiteral("ABORT"));
    EXPECT_EQ(DocumentResult(u), QStringLiteral("NONE, ") + GroupNotStartedText(GroupSweep, QStringLiteral("swe")));
}

TEST_F(Iec413Run, ResultPagesAfterASimulatedRunPassTheWindowCheck)
{
    gInterfaceType = InterfaceSimulation;
    gPhase[0].CurrLimit = 12;
    for (int phases : {PhaseSingle, PhaseThree}) {
        SCOPED_TRACE(phases);
        gPhaseMode = phases;
        frmNewIEC413& w = Open();
        for (int g = 0; g < kTestGroupCount; ++g) w.chkMode[size_t(g)]->setChecked(g == GroupSweep || g == GroupFlatTop);
        w.chkOptions[0]->setChecked(false);
        w.Settings.FCURV_DWE = 2;
        w.Settings.FCURV_PAU = 1;
        answers = {vbYes};
        w.mnuRAll_Click();
        EXPECT_EQ(w.lblTHDResult->text().isEmpty(), false);
        EXPECT_EQ(w.grdVoltTHD->text(1, 2).isEmpty(), false);
        const QByteArray dir = qgetenv("KQZT_IEC413_PNG");
        for (int tab : {3, 4, 5}) {
            w.TabStrip1->setCurrentIndex(tab);
            EXPECT_WINDOW_OK(&w);
            if (!dir.isEmpty())
                SaveWindowImage(&w, QStringLiteral("%1/iec413_%2_%3.png").arg(QString::fromLocal8Bit(dir)).arg(phases).arg(tab));
        }
        window.reset();
    }
}
