// What the test windows share through their frame and run controller, seen on the 4-11 and fluctuation
// windows: Stop within one wait slice, a step the source never completes, an unanswered reading at the
// nominal check, a reply the source leaves out during a run, levels the run will not reach, and Escape in
// a grid cell.
#include "common/qtprinters.h"
#include "common/timescale.h"
#include "common/testutil.h"
#include "io/exchange.h"
#include "compliance/flucrig.h"
#include "compliance/iec411/frmIEC11.h"
#include "compliance/services/testrun.h"
#include "compliance/services/testwindow.h"
#include "fakesource/fakesource.h"
#include "fakesource/startinwait.h"
#include "platform/events/clock.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <memory>

namespace {

class TestFrame : public FlucRig {
protected:
    static void Row(frmIEC11& w, int row, std::initializer_list<const char*> values) { Iec11Rig::Row(w, row, values); }
    static void Row(frmFlucTest& w, int row, std::initializer_list<const char*> values) { FlucRig::Row(w, row, values); }
    qint64 TimeOf(const QString& line, qint64 after = 0)
    {
        for (const FakeLogEntry& e : Unit(0).Log())
            if (e.timeMs >= after && e.text().trimmed() == line) return e.timeMs;
        return -1;
    }
    // The source answers no voltage reading.
    void SilentReadings()
    {
        Unit(0).Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource&, const ScpiCommand&) {});
    }
};

TEST_F(TestFrame, StopInA411GapReachesTheSourceWithinOneSlice)
{
    UseGpib(1);
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "3", "10", "0"});
    Unit(0).ClearLog();
    qint64 stoppedAt = -1;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (stoppedAt < 0 && w.Panels[0]->text().startsWith(QStringLiteral("Executing 10 second delay"))) {
            stoppedAt = Clock::NowMs();
            w.cmdAbort->click();
        }
    });
    poke.start(1);
    w.cmdStart_Click();
    poke.stop();
    ASSERT_GE(stoppedAt, 0);
    const qint64 off = TimeOf(QStringLiteral("iec411:stat off"), stoppedAt);
    ASSERT_GE(off, 0);
    EXPECT_LE(off - stoppedAt, ScaledMs(int(1000 * TestRun::kSliceSeconds) + 100));
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("NONE, User abort"));
}

TEST_F(TestFrame, A411StepThatNeverCompletesKeepsItsTimeOutAndGivesNoVerdict)
{
    UseGpib(1);
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "1", "3", "0"});
    // The step starts and never reports complete.
    Unit(0).Register(QStringLiteral("IEC411:DIPS:RUN[:SINGle]"), [](FakeSource& src, const ScpiCommand&) {
        src.SetValue(QStringLiteral("opcBusyUntil"), QString::number(std::numeric_limits<qint64>::max() / 2));
    });
    Unit(0).ClearLog();
    const qint64 start = Clock::NowMs();
    w.cmdStart_Click();
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(75000));   // the step's length and a minute
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("Time-out waiting for Source complete status"));
    EXPECT_EQ(Prompts(), QStringList{Iec11StepTimeoutMessage(1)});
    EXPECT_EQ(w.Record.TestResult, NoVerdictResult(Iec11StepTimeoutMessage(1)));
    EXPECT_TRUE(w.lblResult->text().isEmpty());
    EXPECT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_TRUE(w.cmdStart->isEnabled());
    EXPECT_EQ(Lines(0).mid(Lines(0).size() - 2), (QStringList{"iec411:stat off", "volt 230.0"}));
}

TEST_F(TestFrame, AnUnansweredNominalReadingSaysTheSourceDidNotReply)
{
    UseGpib(1);
    SilentReadings();
    {
        frmIEC11 w;
        QString message;
        EXPECT_FALSE(w.Program_Nominal_Voltage(230, message));
        EXPECT_EQ(message, QLatin1String(kNominalNoReply));
        Row(w, 1, {"40", "1", "", "1", "3", "0"});
        Unit(0).ClearLog();
        w.cmdStart_Click();
        EXPECT_EQ(Prompts(), QStringList{QLatin1String(kNominalNoReply)});
        // The status names the way back to the source, the report's result the lost source.
        const LinkLoss loss = LinkLoss::Silent(QStringLiteral("inst:nsel 1;:meas:volt:ac?"));
        EXPECT_EQ(w.Panels[0]->text(), LostLinkStatus(loss));
        EXPECT_EQ(w.Record.TestResult, LostLinkResult(loss));
        EXPECT_FALSE(Lines(0).contains(QStringLiteral("IEC411:DIPS:RUN:SING;*OPC 1")));
        EXPECT_EQ(Lines(0).mid(Lines(0).size() - 2), (QStringList{"iec411:stat off", "volt 230.0"}));
    }
    // The services' check that the fluctuation windows use says the same.
    QString message;
    EXPECT_FALSE(Program_Nominal_Voltage(230, 50, message, nullptr));
    EXPECT_EQ(message, QLatin1String(kNominalNoReply));
}

// A reply the source leaves out ends the run at once, naming the query, with no verdict; only the end
// sequence follows.
TEST_F(TestFrame, A411RunEndsAtTheFirstReplyTheSourceLeavesOut)
{
    UseGpib(1);
    gImax = 10;
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "1", "3", "0"});
    w.chkPeakCurrent->setChecked(true);
    FakeFaults f;
    f.silentAt = QStringLiteral("TRIG:STAT?");
    Unit(0).SetFaults(f);
    Unit(0).ClearLog();
    const qint64 start = Clock::NowMs();
    w.cmdStart_Click();
    EXPECT_LT(Clock::NowMs() - start, ScaledMs(20000));
    const QString text = QStringLiteral("Test aborted: no reply from the source to \"TRIG:STAT?\".");
    EXPECT_EQ(Prompts(), QStringList{text});
    EXPECT_EQ(w.Panels[0]->text(), LostLinkStatus(LinkLoss::Silent(QStringLiteral("TRIG:STAT?"))));
    EXPECT_EQ(w.Record.TestResult, LostLinkResult(LinkLoss::Silent(QStringLiteral("TRIG:STAT?"))));
    EXPECT_FALSE(w.Record.EndTime.isEmpty());
    EXPECT_TRUE(w.lblResult->text().isEmpty());
    EXPECT_EQ(w.lblPeakCurrent->text(), QStringLiteral("n/a"));
    EXPECT_TRUE(w.cmdStart->isEnabled());
    const QStringList lines = Unit(0).Lines();
    EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("TRIG:STAT?")) + 1), (QStringList{"iec411:stat off", "volt 230.0"}));

    // The step's completion query left unanswered: the same end, naming it.
    ClearMsgBoxLog();
    w.chkPeakCurrent->setChecked(false);
    f.silentAt = QStringLiteral("*OPC?");
    Unit(0).SetFaults(f);
    Unit(0).ClearLog();
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Test aborted: no reply from the source to \"*OPC?\".")});
    EXPECT_EQ(w.Record.TestResult, LostLinkResult(LinkLoss::Silent(QStringLiteral("*OPC?"))));
    EXPECT_EQ(Unit(0).Lines().mid(Unit(0).Lines().indexOf(QStringLiteral("*OPC?")) + 1),
              (QStringList{"iec411:stat off", "volt 230.0"}));
}

TEST_F(TestFrame, FluctuationRunLeftWithoutAnErrorCheckReply)
{
    UseGpib(1);
    // The program's check is named by the command it followed, never as a query.
    LinkLoss check = LinkLoss::Silent(QStringLiteral("*esr?"));
    check.checked = QStringLiteral(":FREQ:MODE FIX;:FREQ:SLEW:MODE FIX");
    const QString lostCheck = QStringLiteral("ERROR: ") + LostLinkCause(check);
    const QStringList fixedAndNominal{":VOLT:MODE FIX;:VOLT:SLEW:MODE FIX;:OUTP:TTLT 0;:TRIG:ACQ:SOUR IMM",
                                      ":FREQ:MODE FIX;:FREQ:SLEW:MODE FIX", "volt 230.0"};
    frmFlucTest w(FlucVoltage);
    Row(w, 1, {"90", "5", "1", "1", "1"});
    // The checks in turn: the queue emptied before the run, the nominal output, the voltage list mode, the
    // row's list, the list's start, fixed mode after the rows, the queue after the return to the nominal
    // level, fixed mode at the end.
    FakeFaults f;
    f.silentAt = QStringLiteral("*esr?");
    f.silentAtCount = 3;
    Unit(0).SetFaults(f);
    Unit(0).ClearLog();
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Test aborted: ") + lostCheck});
    EXPECT_EQ(w.StatusText(), LostLinkStatus(check));
    EXPECT_EQ(w.ReportRecord.TestResult, LostLinkResult(check));
    EXPECT_TRUE(w.lblResult->text().isEmpty());
    // The restore goes out unchecked.
    QStringList lines = Unit(0).Lines();
    EXPECT_EQ(lines.mid(lines.lastIndexOf(QStringLiteral("*esr?")) + 1), fixedAndNominal);

    // The last check, after the verdict: the verdict stands, and the operator learns that the source may
    // not be back in fixed mode. (A fresh link: the reply the last run lost is not owed to this one.)
    ResetExchange();
    ClearMsgBoxLog();
    f.silentAtCount = 8;
    Unit(0).SetFaults(f);
    Unit(0).ClearLog();
    w.cmdStart_Click();
    const QString atEnd = QStringLiteral("Returning the source to fixed mode: ") + lostCheck;
    EXPECT_EQ(Prompts(), (QStringList{kVerdictQuestion, atEnd}));
    EXPECT_EQ(w.StatusText(), atEnd);
    EXPECT_EQ(w.ReportRecord.TestResult, QStringLiteral("PASS"));
    lines = Unit(0).Lines();
    EXPECT_EQ(lines.mid(lines.lastIndexOf(QStringLiteral("*esr?")) + 1), QStringList{"volt 230.0"});

    // The services' nominal programming says so too, and that it was a lost reply.
    ResetExchange();
    f.silentAtCount = 1;
    Unit(0).SetFaults(f);
    QString message;
    bool lost = false;
    EXPECT_FALSE(Program_Nominal_Voltage(230, 50, message, nullptr, &lost));
    EXPECT_TRUE(lost);
    // The first read, before any command: the read itself is named.
    EXPECT_EQ(message, QStringLiteral("ERROR: the source did not answer the program's check\r\nCheck the connection to the source and retry."));
}

// Start asked from code while another window's query waits for its reply, on the frame's windows: it is
// refused at once, the status naming the exchange in use, and nothing of the run reaches the source.
TEST_F(TestFrame, StartAskedWhileAnotherWindowsQueryWaitsIsRefusedAtOnce)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TestWindowFrame>()> open;
    };
    const Case cases[] = {
        {"4-11",
         [] {
             auto w = std::make_unique<frmIEC11>();
             Row(*w, 1, {"40", "1", "", "1", "3", "0"});
             return std::unique_ptr<TestWindowFrame>(std::move(w));
         }},
        {"4-14",
         [] {
             auto w = std::make_unique<frmFlucTest>(FlucVoltage);
             Row(*w, 1, {"90", "5", "1", "1", "1"});
             return std::unique_ptr<TestWindowFrame>(std::move(w));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetExchange();
        ClearMsgBoxLog();
        FakeLink lan;
        ASSERT_TRUE(lan.UseLan());
        const std::unique_ptr<TestWindowFrame> w = c.open();
        const StartInWait s = StartWhileAQueryWaits(lan, [&] { w->cmdStart->click(); }, [&] { return w->StatusText(); });
        EXPECT_EQ(StartInWaitProblems(s), QString()) << w->StatusText().toStdString();
        EXPECT_EQ(Prompts(), QStringList{QStringLiteral("Not started: the exchange with the source is in use.")});
        EXPECT_TRUE(w->cmdStart->isEnabled());
    }
}

TEST_F(TestFrame, RowsTheRunWillNotReach)
{
    const struct {
        const char* name;
        QList<int> filled;     // rows with a level
        QList<int> unticked;   // rows not selected
        QList<int> left;       // rows named
    } cases[] = {
        {"all reached", {1, 2, 3}, {}, {}},
        {"a gap", {1, 3, 5}, {}, {3, 5}},
        {"an unticked gap does not end the list", {1, 3}, {2}, {}},
        {"unticked rows after the end are not named", {1, 3, 4}, {4}, {3}},
        {"an empty list", {}, {}, {}},
    };
    for (const auto& c : cases) {
        frmIEC11 w;
        for (int r : c.filled) Row(w, r, {"40", "1", "", "1", "3", "0"});
        for (int r : c.unticked) w.grdSequence->setChecked(r, kIec11SelectCol, false);
        EXPECT_EQ(Iec11RowsLeftOut(*w.grdSequence), c.left) << c.name;
    }
    EXPECT_EQ(Iec11RowsLeftOutMessage({3}),
              QStringLiteral("Step 3 will not run: the test sequence ends at the first selected step with an empty first "
                             "cell.\r\nClick OK to run the steps before it, or Cancel to edit the sequence."));
    EXPECT_TRUE(Iec11RowsLeftOutMessage({3, 5}).startsWith(QStringLiteral("Steps 3, 5 will not run")));
}

TEST_F(TestFrame, StartNamesLevelsLeftOutAndCancelRunsNothing)
{
    UseGpib(1);
    frmIEC11 w;
    Row(w, 1, {"40", "1", "", "1", "3", "0"});
    Row(w, 3, {"70", "1", "", "1", "3", "0"});
    Unit(0).ClearLog();
    answers = {vbCancel};
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), QStringList{Iec11RowsLeftOutMessage({3})});
    EXPECT_EQ(MsgBoxLog().front().style, vbOKCancel | vbExclamation | vbDefaultButton2);
    EXPECT_TRUE(Lines(0).isEmpty());
    EXPECT_TRUE(w.Record.TestResult.isEmpty());
    EXPECT_TRUE(w.cmdStart->isEnabled());

    ClearMsgBoxLog();
    answers = {vbOK};
    w.cmdStart_Click();
    EXPECT_EQ(Prompts(), (QStringList{Iec11RowsLeftOutMessage({3}), kVerdictQuestion}));
    EXPECT_EQ(Unit(0).Value(QStringLiteral("iec411Runs")), QStringLiteral("1"));
    EXPECT_EQ(w.Record.TestResult, QStringLiteral("PASS"));
}

// Escape while typing in a cell cancels that edit; Escape never closes a test window.
TEST_F(TestFrame, EscapeInAGridCellCancelsTheEditOnly)
{
    const auto check = [&](TestWindowFrame& w, const char* name) {
        w.show();
        QTest::qWait(1);
        Grid& g = *w.grdSequence;
        g.setText(1, 1, QStringLiteral("40"));
        g.setCurrentCell(0, 0);
        g.edit(g.model()->index(0, 0));
        QPointer<QLineEdit> editor = g.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << name;
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("55"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::qWait(1);
        EXPECT_FALSE(w.isHidden()) << name;
        EXPECT_EQ(g.text(1, 1), QStringLiteral("40")) << name;
        EXPECT_TRUE(!editor || editor->isHidden()) << name;
        // A second Escape, now on the grid itself, leaves the window open too.
        QTest::keyClick(&g, Qt::Key_Escape);
        QTest::qWait(1);
        EXPECT_FALSE(w.isHidden()) << name;
        EXPECT_TRUE(Prompts().isEmpty()) << name;
    };
    {
        frmIEC11 w;
        w.TabStrip1->setCurrentIndex(1);
        check(w, "4-11");
    }
    for (FlucTest t : {FlucVoltage, FlucFrequency}) {
        frmFlucTest w(t);
        w.TabStrip1->setCurrentIndex(1);
        check(w, t == FlucVoltage ? "4-14" : "4-28");
    }
}

} // namespace
