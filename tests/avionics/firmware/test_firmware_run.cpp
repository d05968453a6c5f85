// The firmware-mode runs on the fake source's log with the clock sped up: the set-up commands and
// waits, single unit, multi-unit and split-phase systems, the flagged tests, the interruption rule,
// command errors, Abort between tests and while polling, a source that stops replying or closes the
// connection, a close during a run, and the simulated runs.
#include "avionics/firmware/firmware_report.h"
#include "common/timescale.h"
#include "avionics/firmware/firmwarerig.h"
#include "common/lostrunreport.h"
#include "common/privatefolders.h"
#include "common/reportcheck.h"
#include "common/stopinquery.h"
#include "common/windowcheck.h"
#include "io/exchange.h"
#include "fakesource/fakesource.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/documents/printer.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <gtest/gtest.h>

namespace {

class FirmwareRun : public FirmwareRig {
protected:
    // A unit's lines without the completion polls.
    QStringList Commands(int offset)
    {
        QStringList out;
        for (const QString& l : Lines(offset))
            if (l.compare(QLatin1String("*OPC?"), Qt::CaseInsensitive) != 0) out << l;
        return out;
    }
    int Count(int offset, const QString& line) { return int(Lines(offset).count(line)); }
    qint64 TimeOf(int offset, const QString& line, bool last = false)
    {
        qint64 t = -1;
        for (const FakeLogEntry& e : Unit(offset).Log())
            if (e.text().trimmed() == line) {
                t = e.timeMs;
                if (!last) break;
            }
        return t;
    }
    // Presses Abort once the status line first shows `text`.
    void AbortOn(frmFirmwareMode& w, const QString& text)
    {
        onStatus = [&w, text, done = false](const QString& t) mutable {
            if (!done && t.contains(text)) {
                done = true;
                w.cmdAbort->click();
            }
        };
    }
    // A run of the `ticked` tests on `units` units ("All" on several) in which unit `unit` refuses the first
    // line holding `refuseAt` (empty: none) with -221 and `text`, and, with `queueWhilePolled`, queues
    // -350 "Queue overflow" once the first test has gone to every unit. `beforeStart` runs just before Start.
    struct RefusedRun {
        FirmwareKind kind = FirmwareKind::Do160;
        QList<int> ticked;
        int units = 1;
        int unit = 0;
        QString refuseAt;
        QString text = QStringLiteral("Settings conflict");
        bool queueWhilePolled = false;
    };
    std::unique_ptr<frmFirmwareMode> RunRefused(const RefusedRun& r, const std::function<void()>& beforeStart = {})
    {
        UseGpib(r.units);
        for (int u = 0; u < r.units; ++u) Unit(u).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
        ClearMsgBoxLog();
        statuses.clear();
        auto w = std::make_unique<frmFirmwareMode>(r.kind);
        Watch(*w);
        for (int e : r.ticked) w->Box(e)->setChecked(true);
        if (r.units > 1) w->optPhase[size_t(PhaseOptAll)]->setChecked(true);
        FakeFaults f;
        f.refuseAt = r.refuseAt;
        f.refuseRepeat = 1;
        f.errorCode = -221;
        f.errorText = r.text;
        Unit(r.unit).SetFaults(f);
        int started = 0;
        onStatus = [&](const QString& t) {
            if (r.queueWhilePolled && t.contains(QStringLiteral("in progress")) && ++started == r.units)
                Unit(r.unit).PushError(-350, QStringLiteral("Queue overflow"));
        };
        if (beforeStart) beforeStart();
        for (int u = 0; u < r.units; ++u) Unit(u).ClearLog();
        w->cmdStart->click();
        onStatus = nullptr;
        Unit(r.unit).SetFaults({});
        return w;
    }
    int maxProgress = 0;
    void WatchProgress(frmFirmwareMode& w)
    {
        QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, &w, [this](int v) { maxProgress = qMax(maxProgress, v); });
    }
};

const QString kDrop = QStringLiteral("*OPC 1;:DO160:ABN:VOLT:UND");

} // namespace

TEST_F(FirmwareRun, SimulatedVoltageDropCountsNineRounds)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    WatchProgress(w);
    Tick(w, {15});
    const qint64 start = Clock::NowMs();
    w.cmdStart->click();
    // Nine rounds: eight waits of a second (not of two), the ninth ends the test.
    EXPECT_GE(Clock::NowMs() - start, 8000);
    EXPECT_LT(Clock::NowMs() - start, 8000 + ScaledMs(8000));
    EXPECT_EQ(maxProgress, 9);
    EXPECT_EQ(w.ProgressBar1->value(), 0);
    EXPECT_EQ(statuses, (QStringList{kDrop + QStringLiteral(" in progress"), QStringLiteral("Completed")}));
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
    EXPECT_NE(w.ReportRecord().EndTime, QStringLiteral("NONE"));
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_TRUE(w.cmdStart->isEnabled());
}

TEST_F(FirmwareRun, SimulatedAbortEndsAtTheNextRound)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    Tick(w, {0, 1});
    AbortOn(w, QStringLiteral("in progress"));
    const qint64 start = Clock::NowMs();
    w.cmdStart->click();
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(3000));
    EXPECT_EQ(statuses.count(QStringLiteral("Completed")), 1);
    EXPECT_EQ(statuses.last(), QStringLiteral("Test sequence aborted by user..."));
    EXPECT_EQ(statuses.filter(QStringLiteral("in progress")).size(), 1);
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("USER ABORT"));
    EXPECT_EQ(w.ReportRecord().EndTime, QStringLiteral("NONE"));
}

TEST_F(FirmwareRun, SingleUnitDo160OnTheWire)
{
    UseGpib(1);
    gOutputMode = ModeDc;
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    w.optStandard[StdEurocae]->click();
    w.optGroup[1]->click();
    w.optDCCat[1]->click();
    Tick(w, {15});
    Unit(0).ClearLog();
    w.cmdStart->click();
    EXPECT_EQ(Commands(0), (QStringList{"do160:stan eur", "do160:gro 2", "ABORT;:INST:COUP ALL", "DO160:CAT B", "outp on", kDrop}));
    // The set-up waits.
    EXPECT_GE(TimeOf(0, "do160:gro 2") - TimeOf(0, "do160:stan eur"), 100);
    EXPECT_GE(TimeOf(0, "DO160:CAT B") - TimeOf(0, "ABORT;:INST:COUP ALL"), 50);
    // Polled once a second until the source answered 1, nine seconds after the command.
    const qint64 sent = TimeOf(0, kDrop);
    EXPECT_GE(TimeOf(0, "*OPC?", true) - sent, 8900);
    EXPECT_LE(TimeOf(0, "*OPC?", true) - sent, 11500);
    EXPECT_GE(Count(0, "*OPC?"), 9);
    EXPECT_EQ(Unit(0).Value(QStringLiteral("DO160:CAT")), QStringLiteral("B"));
    EXPECT_EQ(statuses.last(), QStringLiteral("Completed"));
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
    EXPECT_TRUE(Prompts().isEmpty());
}

TEST_F(FirmwareRun, MultiUnitAllWaitsForEveryUnit)
{
    UseGpib(3);
    frmFirmwareMode w(FirmwareKind::Do160);
    Tick(w, {15});
    Unit(1).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("12"));
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    w.cmdStart->click();
    EXPECT_EQ(Commands(0), (QStringList{"do160:stan rtca", "ABORT", "inst:coup all", "outp on", kDrop}));
    for (int u : {1, 2}) EXPECT_EQ(Commands(u), (QStringList{"ABORT", "inst:coup all", "outp on", kDrop})) << u;
    // Unit B was busy longest: the test ran until it answered 1.
    EXPECT_GE(TimeOf(0, "*OPC?", true) - TimeOf(1, kDrop), 11900);
    EXPECT_EQ(Count(0, "*OPC?"), Count(1, "*OPC?"));
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
}

TEST_F(FirmwareRun, SplitPhaseAllUsesUnitsAAndCOnly)
{
    UseGpib(3, true);
    frmFirmwareMode w(FirmwareKind::Mil704);
    Tick(w, {8});
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    w.cmdStart->click();
    EXPECT_TRUE(Unit(1).Lines().isEmpty()) << Unit(1).Lines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Commands(0), (QStringList{"ABORT", "mil704:vers E", "inst:coup all", "outp on", "*OPC 1;:MIL704:TRAN:VOLT:LOW"}));
    EXPECT_EQ(Commands(2), (QStringList{"inst:coup all", "outp on", "*OPC 1;:MIL704:TRAN:VOLT:LOW"}));
    EXPECT_GE(Count(2, "*OPC?"), 7);
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
}

TEST_F(FirmwareRun, SurgeOnTheLowRangeSwitchesTheOutputOnEveryRound)
{
    UseGpib(1);
    gVoltRange = RangeLow;
    frmFirmwareMode w(FirmwareKind::Do160);
    Tick(w, {6});
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("4"));
    Unit(0).ClearLog();
    w.cmdStart->click();
    const QStringList lines = Lines(0);
    const int command = int(lines.indexOf(QStringLiteral("*OPC 1;:DO160:NORM:VOLT:SURGE")));
    ASSERT_GE(command, 0);
    // After the command every check follows an "outp on".
    const QStringList after = lines.mid(command + 1);
    EXPECT_EQ(after.first(), QStringLiteral("outp on"));
    for (int i = 1; i < after.size(); ++i)
        if (after[i] == QLatin1String("*OPC?")) {
            EXPECT_EQ(after[i - 1], QStringLiteral("outp on")) << i;
        }
    EXPECT_GE(after.count(QStringLiteral("outp on")), 4);
}

TEST_F(FirmwareRun, Mil704RippleIsFirstCheckedAfterItsTime)
{
    UseGpib(1);
    Clock::SetSpeed(60);
    gOutputMode = ModeDc;
    frmFirmwareMode w(FirmwareKind::Mil704);
    Tick(w, {2});
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    Unit(0).ClearLog();
    w.cmdStart->click();
    const QString ripple = QStringLiteral("*OPC 1;:MIL704:SST:VOLT:RIPP");
    EXPECT_EQ(Count(0, "*OPC?"), 2);   // the check before the command and the one after 123 s
    EXPECT_GE(TimeOf(0, "*OPC?", true) - TimeOf(0, ripple), 122900);
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
}

TEST_F(FirmwareRun, InterruptionVoltageRuleAndRepeats)
{
    struct Case {
        float firmware;
        float volts;
        const char* sent;
    };
    const Case cases[] = {{0.31f, 115.5f, "volt:ac 116.0"}, {0.31f, 114.5f, "volt:ac 114.0"}, {0.31f, 115.0f, nullptr}, {0.32f, 115.5f, nullptr}};
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    for (const Case& c : cases) {
        gPhase[0].Voltage = c.volts;
        frmFirmwareMode w(FirmwareKind::Do160);
        gFirmwareRevNum = c.firmware;
        w.optPhase[PhaseOptA]->click();
        w.cmbInt->setCurrentIndex(4);
        w.txtRepeat->setText(QStringLiteral("3"));
        Tick(w, {7});
        Unit(0).ClearLog();
        w.cmdStart->click();
        const QStringList volts = Commands(0).filter(QStringLiteral("volt:ac"));
        EXPECT_EQ(volts, c.sent ? QStringList{QLatin1String(c.sent)} : QStringList{}) << c.volts;
        EXPECT_EQ(Count(0, "*OPC 1;:DO160:NORM:VOLT:INT 5"), 3) << c.volts;
        EXPECT_TRUE(Commands(0).contains(QStringLiteral("ABORT;:INST:COUP NONE;:INST:NSEL 1")));
        if (c.sent) {
            EXPECT_EQ(gPhase[0].Voltage, QString::fromLatin1(c.sent).mid(8).toFloat());
        }
    }
}

TEST_F(FirmwareRun, ACommandErrorShowsTheBoxAndTheRunGoesOn)
{
    UseGpib(1);
    FakeFaults f;
    f.errorAfter = QStringLiteral("ABN:VOLT:UND");
    f.errorCode = -221;
    f.errorText = QStringLiteral("Settings conflict");
    Unit(0).SetFaults(f);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    Tick(w, {15, 16});
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt, QStringLiteral("-221,\"Settings conflict\"\r\n\r\nTEST EXECUTION ERROR : Could not issue '\r\n")
                                         + kDrop + QStringLiteral("' successfully."));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Command Execution Error...")));
    EXPECT_EQ(Count(0, "*OPC 1;:DO160:ABN:VOLT:OVER"), 1);
    // The run went to its end, but a test the source refused is no completion: the result and the last
    // status say so, and only the next test counts as completed.
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("NOT COMPLETED"));
    EXPECT_NE(w.ReportRecord().EndTime, QStringLiteral("NONE"));
    EXPECT_EQ(statuses.last(), QStringLiteral("Test sequence ended: not every selected test completed."));
    EXPECT_EQ(FirmwareCompletedTests(FirmwareKind::Do160), QList<int>{16});
}

// What the source reports around a test (an error of the set-up, of the output, one it queued while the
// test ran) does not stop it: the test commands go out and the run completes, as the panel always has; but
// the source's text is never silent: the status line shows it, and the test's line of the report names it
// ("source reported before the test: ..." / "after the test: ..."). A multi-unit run reads the units the
// test commanded, a further unit's entries named by its phase. An error left before the run is emptied
// before its first command, shown nowhere.
TEST_F(FirmwareRun, TheSourcesTextAroundATestIsNamedAndTheTestRuns)
{
    const struct {
        const char* name;
        int units;
        FirmwareKind kind;
        const char* refuseAt;     // the line the source refuses (empty: none)
        bool whilePolled;         // the source queues an error once the first test runs on every unit
        int unit;                 // the unit that refuses or queues
        const char* note;         // the first test's report line (empty: none)
    } cases[] = {
        {"standard refused", 1, FirmwareKind::Do160, "do160:stan rtca", false, 0, "source reported before the test: -221,\"Settings conflict\""},
        {"revision refused", 1, FirmwareKind::Mil704, "mil704:vers", false, 0, "source reported before the test: -221,\"Settings conflict\""},
        {"output refused", 1, FirmwareKind::Do160, "outp on", false, 0, "source reported before the test: -221,\"Settings conflict\""},
        {"error while polled", 1, FirmwareKind::Do160, "", true, 0, "source reported after the test: -350,\"Queue overflow\""},
        {"phase B's output refused", 3, FirmwareKind::Do160, "outp on", false, 1,
         "source reported before the test: Phase B: -221,\"Settings conflict\""},
        {"phase C's set-up refused", 3, FirmwareKind::Do160, "ABORT", false, 2,
         "source reported before the test: Phase C: -221,\"Settings conflict\""},
        {"error on phase C while polled", 3, FirmwareKind::Mil704, "", true, 2,
         "source reported after the test: Phase C: -350,\"Queue overflow\""},
        {"error left before the run", 1, FirmwareKind::Mil704, "", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunRefused({c.kind, {0, 1}, c.units, c.unit, QLatin1String(c.refuseAt), QStringLiteral("Settings conflict"),
                                     c.whilePolled},
                                    [&c, this] {
                                        if (*c.refuseAt == 0 && !c.whilePolled) Unit(0).PushError(-222, QStringLiteral("Data out of range"));
                                    });
        frmFirmwareMode& w = *run;
        const QString command = QLatin1String(c.kind == FirmwareKind::Do160 ? "*OPC 1;:DO160" : "*OPC 1;:MIL704");
        for (int u = 0; u < c.units; ++u)
            EXPECT_EQ(Commands(u).filter(command).size(), 2) << u << ": " << Commands(u).join(" | ").toStdString();
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
        EXPECT_EQ(FirmwareCompletedTests(c.kind).size(), 2);
        const QList<FirmwareSourceNote> notes = FirmwareSourceNotes(c.kind).value(0);
        if (*c.note == 0) {
            EXPECT_TRUE(notes.isEmpty()) << FirmwareTestStatus({}, notes).toStdString();
            for (const QString& t : statuses) EXPECT_FALSE(t.contains(QStringLiteral("-222"))) << t.toStdString();
        } else {
            ASSERT_FALSE(notes.isEmpty());
            EXPECT_EQ(FirmwareNoteLines(notes.first()).join(u' '), QLatin1String(c.note));
            // The status line showed it, and the report's state of the test says so.
            EXPECT_TRUE(statuses.contains(SentenceStart(QLatin1String(c.note)))) << statuses.join(" | ").toStdString();
            FirmwareReportView::Box box;
            box.ticked = true;
            box.notes = notes;
            EXPECT_EQ(ReportBoxState(box), QStringLiteral("SELECTED, the source reported errors"));
        }
    }
}

// The source refuses the output of a test (its entry holding "; "): the test runs and the run completes, as
// the panel always has, but the refusal stays said once the test is over: its last status keeps it after
// "Completed" (and beside what the source reported after it), the report's state of the test says the
// source reported errors, and the entry reaches the printed page and the document whole, on one line.
TEST_F(FirmwareRun, ARefusalBeforeTheTestStaysSaidAndItsEntryWhole)
{
    const QString entry = QStringLiteral("-221,\"Settings conflict; relay open\"");
    const struct {
        const char* name;
        int units;
        FirmwareKind kind;
        int unit;            // the unit whose output is refused
        bool queueAfter;     // the source also queues an error while the test is polled
        const char* status;  // the last status
    } cases[] = {
        {"DO-160", 1, FirmwareKind::Do160, 0, false, "Completed. Source reported before the test: -221,\"Settings conflict; relay open\""},
        {"MIL-STD-704", 1, FirmwareKind::Mil704, 0, false,
         "Completed. Source reported before the test: -221,\"Settings conflict; relay open\""},
        {"phase B of three", 3, FirmwareKind::Do160, 1, false,
         "Completed. Source reported before the test: Phase B: -221,\"Settings conflict; relay open\""},
        {"and an error while polled", 1, FirmwareKind::Do160, 0, true,
         "Source reported before the test: -221,\"Settings conflict; relay open\". Source reported after the test: "
         "-350,\"Queue overflow\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAvionicsFirmwareState();
        const auto run = RunRefused({c.kind, {0}, c.units, c.unit, QStringLiteral("outp on"), QStringLiteral("Settings conflict; relay open"),
                                     c.queueAfter});
        frmFirmwareMode& w = *run;

        // The run's result stays the panel's; the refusal is named on screen when the run is over.
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << MsgBoxLog().value(0).prompt.toStdString();
        EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
        EXPECT_EQ(w.StatusText(), QLatin1String(c.status)) << statuses.join(" | ").toStdString();
        const QString prefix = c.unit == 0 ? QString() : QStringLiteral("Phase B: ");
        const QList<FirmwareSourceNote> notes = FirmwareSourceNotes(c.kind).value(0);
        ASSERT_FALSE(notes.isEmpty());
        EXPECT_EQ(notes.first().when, QStringLiteral("before the test"));
        EXPECT_EQ(notes.first().entries, QStringList{prefix + entry});
        EXPECT_EQ(notes.size(), c.queueAfter ? 2 : 1);

        // The report: the state says so, and under it the lead, then the entry whole on its own line.
        const FirmwareReportView view = w.ReportView();
        const FirmwareReportView::Box& box = view.tabs.value(0).boxes.value(0);
        EXPECT_EQ(ReportBoxState(box), QStringLiteral("SELECTED, the source reported errors"));
        const QList<PrintedLine> page = PrinterReportLines(w.Profile(), w.ReportRecord(), view);
        const qsizetype at = std::find_if(page.begin(), page.end(), [&](const PrintedLine& l) {
                                 return l.size() == 2 && l[1].second == ReportBoxState(box);
                             }) - page.begin();
        ASSERT_LT(at + 2, page.size());
        EXPECT_EQ(page[at + 1], (PrintedLine{{12, QStringLiteral("  source reported before the test:")}}));
        EXPECT_EQ(page[at + 2], (PrintedLine{{14, QStringLiteral("  ") + prefix + entry}}));
        TestReportData record = w.ReportRecord();
        QString state;
        for (const auto& [bookmark, text] : DocumentBookmarks(w.Profile(), record, view, QDateTime::currentDateTime()))
            if (bookmark == QLatin1String("Bk125")) state = text;
        EXPECT_TRUE(state.startsWith(QStringLiteral("SELECTED, the source reported errors\r\nsource reported before the test:\r\n") +
                                     prefix + entry))
            << state.toStdString();
        if (!c.queueAfter) {
            EXPECT_EQ(state.count(QStringLiteral("\r\n")), 2);
        }
        // The panel shows its last status whole.
        EXPECT_WINDOW_OK(&w);
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("firmware_status_%1.png").arg(&c - cases)));
    }
}

TEST_F(FirmwareRun, AbortWhilePollingWaitsForTheSourceThenStops)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("5"));
    // A source that finishes the running test after "ABORT".
    Unit(0).Register(QStringLiteral("ABORt"), [](FakeSource&, const ScpiCommand&) {});
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    Tick(w, {15, 16});
    AbortOn(w, QStringLiteral("in progress"));
    w.cmdStart->click();
    // "ABORT" went out; the test was polled until it answered 1; the next test never started.
    EXPECT_EQ(Count(0, "ABORT"), 1);
    EXPECT_GE(TimeOf(0, "*OPC?", true) - TimeOf(0, kDrop), 4900);
    EXPECT_GT(TimeOf(0, "*OPC?", true), TimeOf(0, "ABORT"));
    EXPECT_EQ(Count(0, "*OPC 1;:DO160:ABN:VOLT:OVER"), 0);
    EXPECT_EQ(statuses.last(), QStringLiteral("Test sequence aborted by user..."));
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("USER ABORT"));
    EXPECT_EQ(w.ReportRecord().EndTime, QStringLiteral("NONE"));
    // The test the abort ended did not complete, nor did the one never started.
    EXPECT_TRUE(FirmwareCompletedTests(FirmwareKind::Do160).isEmpty());

    // The next Start clears the request.
    onStatus = nullptr;
    w.Box(15)->setChecked(false);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    w.cmdStart->click();
    EXPECT_EQ(Count(0, "*OPC 1;:DO160:ABN:VOLT:OVER"), 1);
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("COMPLETED"));
}

TEST_F(FirmwareRun, ASourceThatStopsReplyingEndsTheRunWithOneReport)
{
    UseGpib(1);
    frmFirmwareMode w(FirmwareKind::Mil704);
    Tick(w, {0, 11});
    int line = 0;
    onStatus = [&](const QString& t) {
        if (t.contains(QLatin1String("in progress")) && line == 0) {
            line = int(Unit(0).Lines().size()) + 1;
            FakeFaults f;
            f.silentFromLine = line;
            Unit(0).SetFaults(f);
        }
    };
    Watch(w);
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QLatin1String("No reply from the source to \"*OPC?\"")));
    EXPECT_EQ(Count(0, "*OPC 1;:MIL704:EMER:VOLT"), 0);
    EXPECT_EQ(w.ReportRecord().TestResult.toStdString(), "NONE, Source lost: no reply from the source to \"*OPC?\"");
    EXPECT_NE(statuses.last(), QStringLiteral("Completed"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
    // The test may still run on the source: the abort goes out once, unchecked (nothing more is asked of a
    // lost source), and the same box says it was not confirmed.
    EXPECT_EQ(Count(0, "ABORT"), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.endsWith(QLatin1String("the abort went out, but the source did not answer to confirm it.")))
        << MsgBoxLog()[0].prompt.toStdString();
    // The status names the way back to the source, past the window, which keeps the main menu out of reach.
    EXPECT_EQ(statuses.last(), QStringLiteral("Source lost: no reply from the source to \"*OPC?\". Check the source, then "
                                              "close this window and click \"Verify Connection...\" in Source > Interface... to "
                                              "connect again."));
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("firmware_lost.png")));
}

TEST_F(FirmwareRun, AnUnansweredErrorCheckEndsTheRunAsALostSourceAndAnOverdueTestIsAborted)
{
    UseGpib(1);
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    Tick(w, {15, 16});
    // Silent from the error check after the first test command (the first empties the queue before the
    // run, the second before the command): not a command error, and the next test is not started.
    FakeFaults f;
    f.silentAt = QStringLiteral("*esr?");
    f.silentAtCount = 3;
    Unit(0).SetFaults(f);
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    // The error check has a time-out of its own: the box names none.
    // The program's check is named by its command, once.
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QLatin1String("The source did not answer the program's check while "
                                                               "'*OPC 1;:DO160:ABN:VOLT:UND' was running.\r\nThe test sequence has ended.")))
        << MsgBoxLog()[0].prompt.toStdString();
    EXPECT_EQ(Count(0, "*OPC 1;:DO160:ABN:VOLT:OVER"), 0);
    EXPECT_EQ(w.ReportRecord().TestResult.toStdString(),
              "NONE, Source lost: the source did not answer the program's check after \"*OPC 1;:DO160:ABN:VOLT:UND\"");
    EXPECT_EQ(Count(0, "ABORT"), 1);

    // A test the source never ends is aborted, and a healthy source takes the abort without a word.
    Unit(0).SetFaults({});
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("100000"));
    Unit(0).ClearLog();
    ClearMsgBoxLog();
    Clock::SetSpeed(2000);
    w.Box(16)->setChecked(false);
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QLatin1String("did not complete")));
    EXPECT_FALSE(MsgBoxLog()[0].prompt.contains(QLatin1String("abort sent to the source failed")));
    EXPECT_EQ(Count(0, "ABORT"), 1);
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("NOT COMPLETED"));
}

// The source ends the test but leaves the read after it unanswered: "Completed" is never shown, neither
// while that read waits nor after it; the run ends as a lost source.
TEST_F(FirmwareRun, ATestWhoseLastErrorCheckGoesUnansweredIsNeverShownCompleted)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("1"));
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    Tick(w, {15});
    // The fourth error check: the queue emptied before the run, before the command, after it, after the test.
    FakeFaults f;
    f.silentAt = QStringLiteral("*esr?");
    f.silentAtCount = 4;
    Unit(0).SetFaults(f);
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QLatin1String("The source did not answer the program's check after "
                                                               "'*OPC 1;:DO160:ABN:VOLT:UND' had ended.")))
        << MsgBoxLog()[0].prompt.toStdString();
    EXPECT_FALSE(statuses.join(u'|').contains(QLatin1String("Completed"))) << statuses.join(" | ").toStdString();
    EXPECT_EQ(w.ReportRecord().TestResult.toStdString(),
              "NONE, Source lost: the source did not answer the program's check after \"*OPC 1;:DO160:ABN:VOLT:UND\"");
}

TEST_F(FirmwareRun, AConnectionClosedDuringARunIsNamedAndTheAbortIsNotTakenAsSent)
{
    ASSERT_TRUE(link.UseLan());
    gModelIndex = 0;
    gFirmwareRevNum = 4.4f;
    frmFirmwareMode w(FirmwareKind::Mil704);
    Tick(w, {0, 11});
    onStatus = [&, dropped = false](const QString& t) mutable {
        if (!dropped && t.contains(QLatin1String("in progress"))) {
            dropped = true;
            link.Server().DropConnections();
        }
    };
    Watch(w);
    w.cmdStart->click();
    ASSERT_EQ(MsgBoxLog().size(), 1) << qPrintable(Prompts().join('|'));
    // The abort cannot leave on a closed connection: the box says the test may still run.
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              QStringLiteral("The connection to the source was closed (\"*OPC?\") while '*OPC 1;:MIL704:SST:VOLT:LEV' "
                             "was running.\r\nThe test sequence has ended.\r\nThe test may still be running: the abort sent "
                             "to the source failed (the connection to the source was closed)."))
        << qPrintable(MsgBoxLog()[0].prompt);
    EXPECT_EQ(w.ReportRecord().TestResult.toStdString(), "NONE, Source lost: the connection to the source was closed (\"*OPC?\")");
    // The printed report: the lost source as the result, "NONE" on its aborted line.
    TempDir pdfs;
    SetPrintToPdfFolder(pdfs.path());
    gReportFormat = ReportPrinter;
    w.cmdPrint->click();
    ExpectReportOfALostRun({QStringLiteral("MIL704"), PdfText(PrintedPdfFiles().value(0)), QStringLiteral("*OPC?"),
                            QStringLiteral("Time test aborted:"), {}},
                           QDateTime::currentDateTime());
    SetPrintToPdfFolder(QString());

    // The operator's Abort on the closed connection is no silent success either.
    ClearMsgBoxLog();
    w.cmdAbort->click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].prompt,
              QStringLiteral("COMMAND ERROR : Failed to ABORT MIL704 Test for phase.\r\nthe connection to the source was closed"));
    EXPECT_TRUE(w.AbortRequested());
}

TEST_F(FirmwareRun, ClosingDuringARunAbortsAndClosesOnceItHasUnwound)
{
    UseGpib(1);
    frmFirmwareMode w(FirmwareKind::Do160);
    w.show();
    Tick(w, {0, 1});
    onStatus = [&w](const QString& t) {
        if (t.contains(QLatin1String("in progress"))) {
            EXPECT_FALSE(w.close());
        }
    };
    Watch(w);
    const qint64 start = Clock::NowMs();
    w.cmdStart->click();
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(30000));   // far below the test's 1800 s
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(Count(0, "ABORT"), 1);
    EXPECT_EQ(Count(0, "*OPC 1;:DO160:NORM:VOLT_FREQ:MAX"), 0);
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("USER ABORT"));
}

// Abort pressed while a completion poll waits for its reply: the abort is queued behind that query and
// goes out when it returns. A command queued so is no failure: no box says the abort failed.
TEST_F(FirmwareRun, AnAbortQueuedBehindAPollIsNoFailure)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("2"));
    Unit(0).Register(QStringLiteral("ABORt"), [](FakeSource&, const ScpiCommand&) {});
    FakeFaults late;
    late.lateAt = QStringLiteral("*OPC?");
    late.lateAtMs = 400;
    Unit(0).SetFaults(late);
    frmFirmwareMode w(FirmwareKind::Do160);
    Watch(w);
    Tick(w, {15, 16});
    int queuedAtAbort = -1;
    QTimer press;
    press.setInterval(5);
    QObject::connect(&press, &QTimer::timeout, &w, [&] {
        if (ExchangeWaitingQuery().isEmpty()) return;
        press.stop();
        w.cmdAbort->click();
        queuedAtAbort = QueuedCommandCount();
    });
    onStatus = [&press](const QString& t) {
        if (t.contains(QLatin1String("in progress")) && !press.isActive()) press.start();
    };
    w.cmdStart->click();
    EXPECT_GT(queuedAtAbort, 0);   // pressed inside the poll's wait: queued behind it
    EXPECT_EQ(QueuedCommandCount(), 0);
    EXPECT_EQ(Count(0, "ABORT"), 1);
    EXPECT_GT(TimeOf(0, "ABORT"), TimeOf(0, "*OPC?"));
    EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(statuses.last(), QStringLiteral("Test sequence aborted by user..."));
    EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("USER ABORT"));
    EXPECT_EQ(Count(0, "*OPC 1;:DO160:ABN:VOLT:OVER"), 0);
}

// The operator's stop (Abort, or the close) given while the run's completion poll is on the wire, its reply
// 1 s late: "ABORT" is the next line the source gets, within that query's time, before any box.
TEST_F(FirmwareRun, AStopWhileARunsQueryIsOnTheWireSendsTheAbortWithinOneQuerysTime)
{
    struct Case { const char* name; bool close; };
    const Case cases[] = {{"Abort", false}, {"close", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("firmwareSeconds"), QStringLiteral("3"));
        Unit(0).Register(QStringLiteral("ABORt"), [](FakeSource&, const ScpiCommand&) {});
        frmFirmwareMode w(FirmwareKind::Do160);
        w.show();
        Watch(w);
        Tick(w, {15, 16});
        FakeFaults late;
        late.replyDelayMs = 1000;
        QList<qsizetype> linesAtBoxes;
        SetMsgBoxResponder([&](const MsgBoxRequest&) {
            linesAtBoxes << Unit(0).Lines().size();
            return MsgBoxAnswer{};
        });
        StopInQuery stop(Unit(0), &w, [&] {
            if (c.close) w.close();
            else w.cmdAbort->click();
        });
        onStatus = [&](const QString& t) {
            if (t.contains(QLatin1String("in progress"))) stop.Arm(late);
        };
        w.cmdStart->click();
        onStatus = nullptr;
        SetMsgBoxResponder({});
        Unit(0).SetFaults({});
        RecordProperty(std::string("AbortLatencyClockMs ") + c.name, int(stop.ExpectStopNext(QStringLiteral("ABORT"), late.replyDelayMs)));
        for (const qsizetype atBox : linesAtBoxes) EXPECT_GT(atBox, stop.linesAtStop);
        EXPECT_EQ(w.ReportRecord().TestResult, QStringLiteral("USER ABORT"));
    }
}

TEST_F(FirmwareRun, AbortWithNoRunSendsAbortAndRecordsIt)
{
    UseGpib(3);
    frmFirmwareMode w(FirmwareKind::Mil704);
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    w.cmdAbort->click();
    for (int u = 0; u < 3; ++u) EXPECT_EQ(Commands(u), QStringList{"ABORT"}) << u;
    EXPECT_TRUE(w.AbortRequested());
    EXPECT_TRUE(Prompts().isEmpty());
}

// The Abort on a multi-unit system whose first unit refuses it: every unit's "ABORT" has gone out before the
// box that names the first unit's failure.
TEST_F(FirmwareRun, EveryUnitsAbortGoesOutBeforeAFailuresBox)
{
    UseGpib(3);
    frmFirmwareMode w(FirmwareKind::Mil704);
    for (int u = 0; u < 3; ++u) Unit(u).ClearLog();
    FakeFaults refuse;
    refuse.errorAfter = QStringLiteral("ABORT");
    refuse.errorCode = -221;
    refuse.errorText = QStringLiteral("Settings conflict");
    Unit(0).SetFaults(refuse);
    QList<int> abortsAtBox;
    SetMsgBoxResponder([&](const MsgBoxRequest&) {
        for (int u = 0; u < 3; ++u) abortsAtBox << int(Commands(u).count(QStringLiteral("ABORT")));
        return MsgBoxAnswer{};
    });
    w.cmdAbort->click();
    SetMsgBoxResponder({});
    Unit(0).SetFaults({});
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("COMMAND ERROR : Failed to ABORT MIL704 Test"))) << MsgBoxLog()[0].prompt.toStdString();
    EXPECT_EQ(abortsAtBox, (QList<int>{1, 1, 1}));
    EXPECT_TRUE(w.AbortRequested());
}

// A completion check the source leaves unanswered before the test command went out: the box names no
// test as running. On a multi-unit system the units that had the command run it, and the box says so.
TEST_F(FirmwareRun, ALostCheckBeforeTheTestNamesOnlyWhatRuns)
{
    struct Case {
        int units;
        int silentUnit;
        int silentAtCount;   // the unit's *OPC? from which it answers nothing
        bool commandRunning;
    };
    for (const Case& k : {Case{1, 0, 1, false}, Case{3, 1, 2, true}}) {
        SCOPED_TRACE(k.units);
        UseGpib(k.units);
        ClearMsgBoxLog();
        frmFirmwareMode w(FirmwareKind::Do160);
        Tick(w, {15});
        FakeFaults f;
        f.silentAt = QStringLiteral("*OPC?");
        f.silentAtCount = k.silentAtCount;
        Unit(k.silentUnit).SetFaults(f);
        w.cmdStart->click();
        ASSERT_EQ(MsgBoxLog().size(), 1) << qPrintable(Prompts().join('|'));
        const QString box = MsgBoxLog()[0].prompt;
        EXPECT_EQ(Count(0, kDrop), k.commandRunning ? 1 : 0);
        EXPECT_EQ(Count(k.silentUnit, kDrop), 0);
        if (k.commandRunning) {
            EXPECT_TRUE(box.startsWith(QStringLiteral("No reply from the source to \"*OPC?\" while '") + kDrop +
                                       QStringLiteral("' was running.\r\nThe test sequence has ended.")))
                << qPrintable(box);
        } else {
            EXPECT_TRUE(box.startsWith(QLatin1String("No reply from the source to \"*OPC?\".\r\n"
                                                     "The test sequence has ended.")))
                << qPrintable(box);
            EXPECT_FALSE(box.contains(QLatin1String("DO160"))) << qPrintable(box);
        }
        EXPECT_EQ(w.ReportRecord().TestResult.toStdString(), "NONE, Source lost: no reply from the source to \"*OPC?\"");
        Unit(k.silentUnit).SetFaults({});
    }
}
