// The operator's power-off, the main window's relay Open, against the fake source: handed over while a handler
// of the main window waits (as the held input hands a click on "Open" over: from the event loop, at once), it
// goes out as soon as the step in progress returns, before anything else of that handler, its box included;
// what was in progress never closes the relay again, and what the operator starts afterwards does as ever. A
// read-back shows the source's relay without acting, and one the source does not answer changes nothing.
#include "panelrig.h"

#include "core/globals.h"
#include "link/readbackhelpers.h"
#include "io/exchange.h"
#include "io/transports.h"
#include "link/runerrors.h"
#include "shell/runregistry.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Hands the relay's Open over as the held input does, once `when` says so (looked at every millisecond, in
// whatever wait runs then).
class OpenWhen {
public:
    OpenWhen(PanelRig& rig, std::function<bool()> when)
    {
        mPoll.setInterval(1);
        QObject::connect(&mPoll, &QTimer::timeout, [this, &rig, when = std::move(when)] {
            if (!when()) return;
            mPoll.stop();
            handedAtLine = rig.Source().Lines().size();
            rig.w->RelayOpenClicked();
        });
        mPoll.start();
    }
    qsizetype handedAtLine = -1;   // the source's lines when the Open was handed over (-1: never)

private:
    QTimer mPoll;
};

// The operator's click on a control (dispatched to it as a handler of its window).
void LeftClick(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
// A selection made as a handler of the main window (as the operator's choice in a list is).
void AsHandler(PanelRig& rig, const std::function<void()>& action)
{
    const WindowHandlerScope handler(rig.w.get());
    action();
}

class RelayOpen : public ::testing::Test {
protected:
    void SetUp() override { ClearMsgBoxLog(); }
    void TearDown() override { SetMsgBoxResponder(nullptr); }
    // Notes how many lines the source had received when each box opened.
    void NoteBoxes(PanelRig& rig)
    {
        SetMsgBoxResponder([this, &rig](const MsgBoxRequest&) {
            linesAtBox << rig.Source().Lines().size();
            return MsgBoxAnswer{};
        });
    }
    QList<qsizetype> linesAtBox;
};

} // namespace

// Handed over during a handler's wait that ends in a box, on a slow source: the Recall of an empty register
// (during its error read's "*esr?" and during its "SYST:ERR?"), and a waveform the source refuses (its pause
// before the error read). "abort;:outp off" and its read-back go out as soon as the query on the wire has its
// answer, before the rest of that error read; the read goes on, and its entry reaches the handler's box; the
// Open's own error read comes after it. The panel shows the relay open, and nothing closes it again.
TEST_F(RelayOpen, HandedOverDuringAWaitThatEndsInABoxItGoesOutBeforeTheBox)
{
    struct Case {
        const char* name;
        bool recall;
        const char* during;   // the query on the wire when the Open is handed over (none: the pause)
    };
    for (const Case& c : {Case{"Recall, *esr?", true, "*esr?"}, Case{"Recall, SYST:ERR?", true, "SYST:ERR?"},
                          Case{"waveform", false, nullptr}}) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        RelayClosedAtSource(rig);
        FakeFaults faults;
        faults.replyDelayMs = c.recall ? 300 : 200;
        if (!c.recall) {
            RefuseSquareWave(rig, faults);
        } else {
            gNvmMaxRegister = 7;
            rig.w->ShowNvmRegister();
            rig.w->cmbNvm->setCurrentIndex(5);
        }
        rig.Source().SetFaults(faults);
        rig.Clear();
        linesAtBox.clear();
        NoteBoxes(rig);
        const OpenWhen open(rig, [&rig, c] {
            if (c.during) return ExchangeWaitingQuery() == QLatin1String(c.during);
            for (const QString& l : rig.Source().Lines())
                if (l.contains(QLatin1String("func squ"))) return true;
            return false;
        });
        if (c.recall) LeftClick(rig.w->cmdRecall);
        else AsHandler(rig, [&rig] { rig.w->cmbWave[0]->setCurrentIndex(1); });
        ASSERT_TRUE(WaitUntil([] { return !ExchangeInUse() && QueuedCommandCount() == 0 && StepEndActionsWaiting() == 0; }, 10000));
        rig.link.WaitForWritten();
        const QStringList lines = rig.Source().Lines();
        const QString all = lines.join(QLatin1String(" | "));
        ASSERT_GE(open.handedAtLine, 1) << all.toStdString();
        const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
        // The query on the wire at the handover (or the command before the pause) is the line before it.
        ASSERT_EQ(off, open.handedAtLine) << all.toStdString();
        if (c.during) {
            EXPECT_EQ(lines.value(off - 1), QString::fromLatin1(c.during)) << all.toStdString();
        }
        EXPECT_EQ(lines.value(off + 1), QStringLiteral("outp?")) << all.toStdString();
        // The interrupted error read goes on to its end, then the Open's own.
        const QStringList after = lines.mid(off + 2);
        EXPECT_EQ(after.value(0), c.recall ? QStringLiteral("SYST:ERR?") : QStringLiteral("*esr?")) << all.toStdString();
        EXPECT_GE(after.indexOf(QStringLiteral("*esr?"), 1), 1) << all.toStdString();
        ASSERT_FALSE(linesAtBox.isEmpty());
        EXPECT_GT(linesAtBox.first(), off + 1) << all.toStdString();   // the box after the Open
        if (c.recall) {
            ASSERT_FALSE(MsgBoxLog().isEmpty());
            EXPECT_TRUE(MsgBoxLog().first().prompt.contains(QStringLiteral("-221"))) << MsgBoxLog().first().prompt.toStdString();
            EXPECT_TRUE(MsgBoxLog().first().prompt.endsWith(QStringLiteral(" Register may be empty.")));
        } else {
            EXPECT_TRUE(MsgBoxLog().first().prompt.contains(QStringLiteral("Previous waveform will be restored.")));
        }
        EXPECT_EQ(RelayClosingLines(lines, off), QStringList());
        EXPECT_TRUE(RelayOpenAtSource(rig));
        EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
        EXPECT_EQ(gOutputOn, 0);
        EXPECT_EQ(rig.w->StatusText(4), QStringLiteral("Output Off"));
        EXPECT_FALSE(rig.w->StatusText(1).contains(QLatin1String("Opening the output relay")));
    }
}

// "Upload Settings" on a source that stops answering, the relay closed: the relay, the overload mode, the sense
// lines and ALC keep what the panel showed, and panel 1 says what was not read. Once the source answers again,
// "Open" sends the power-off.
TEST_F(RelayOpen, AReadBackTheSourceDoesNotAnswerChangesNoStateAndTheOpenStillActs)
{
    PanelRig rig;
    RelayClosedAtSource(rig);
    gCurrProt = 1;
    gSenseExt = 0;
    gAlcState = AlcOn;
    rig.w->mEventsEnabled = false;
    rig.w->ShowSettings();
    rig.w->mEventsEnabled = true;
    ASSERT_TRUE(rig.w->chkALC->isChecked());
    FakeFaults silent;
    silent.silent = true;
    rig.Source().SetFaults(silent);
    Clock::SetSpeed(20);   // the lost query's time-out
    rig.Clear();
    LeftClick(rig.w->RefreshScreen);
    EXPECT_TRUE(rig.w->StatusText(1).contains(QStringLiteral("the rest was not read"))) << rig.w->StatusText(1).toStdString();
    EXPECT_TRUE(rig.w->optRelay[1]->isChecked());
    EXPECT_EQ(gOutputOn, 1);
    EXPECT_EQ(rig.w->StatusText(4), QStringLiteral("Output On"));
    // The overload mode kept, shown not read: no button chosen.
    EXPECT_FALSE(readback::SourceSettingsRead());
    EXPECT_FALSE(rig.w->optProt[0]->isChecked() || rig.w->optProt[1]->isChecked());
    EXPECT_EQ(gCurrProt, 1);
    EXPECT_EQ(gSenseExt, 0);
    EXPECT_EQ(gAlcState, AlcOn);
    EXPECT_TRUE(rig.w->chkALC->isChecked());
    for (const QString& c : rig.Commands()) EXPECT_FALSE(c.contains(QLatin1String("outp"), Qt::CaseInsensitive)) << c.toStdString();

    rig.Source().SetFaults({});
    rig.Clear();
    LeftClick(rig.w->optRelay[0]);
    EXPECT_TRUE(rig.Log().contains(QStringLiteral("0 abort;:outp off"))) << rig.Log().join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(RelayOpenAtSource(rig));
    EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
}

// A main-window read-back that finds the relay closed where the panel showed it open (and the other way round)
// shows the source's state and writes nothing to the relay: "Upload Settings", the lock, a Recall, a range
// change.
TEST_F(RelayOpen, AReadBackShowsTheSourcesRelayWithoutActing)
{
    enum class By { Upload, Lock, Recall, Range };
    for (const By by : {By::Upload, By::Lock, By::Recall, By::Range}) {
        for (const bool closedAtSource : {true, false}) {
            SCOPED_TRACE(int(by));
            SCOPED_TRACE(closedAtSource);
            PanelRig rig;
            Clock::SetSpeed(20);
            gRangeLow = 150;
            gRangeHigh = 300;
            gNvmMaxRegister = 7;
            rig.w->ShowNvmRegister();
            rig.w->cmbNvm->setCurrentIndex(2);
            rig.Source().SetValue(QStringLiteral("OUTP"), closedAtSource ? QStringLiteral("1") : QStringLiteral("0"));
            if (by == By::Recall) {
                gPhase[0].CurrLimit = 5;
                rig.w->cmdSave->click();   // the register holds the setup
                rig.Source().SetValue(QStringLiteral("OUTP"), closedAtSource ? QStringLiteral("1") : QStringLiteral("0"));
            }
            gOutputOn = closedAtSource ? 0 : 1;
            SetQuietly(rig.w->optRelay[gOutputOn]);
            if (by == By::Lock) SetQuietly(rig.w->chkFront, false);
            rig.Clear();
            switch (by) {
            case By::Upload: LeftClick(rig.w->RefreshScreen); break;
            case By::Lock: LeftClick(rig.w->chkFront); break;
            case By::Recall: LeftClick(rig.w->cmdRecall); break;
            case By::Range: AsHandler(rig, [&rig] { rig.w->optRange[1]->setChecked(true); }); break;
            }
            ASSERT_TRUE(WaitUntil([] { return !ExchangeInUse() && StepEndActionsWaiting() == 0; }, 5000));
            for (const QString& c : rig.Commands())
                EXPECT_FALSE(c.contains(QLatin1String("abort;:outp"), Qt::CaseInsensitive)) << c.toStdString();
            EXPECT_EQ(gOutputOn, closedAtSource ? 1 : 0);
            EXPECT_TRUE(rig.w->optRelay[closedAtSource ? 1 : 0]->isChecked());
            EXPECT_EQ(rig.w->StatusText(4), closedAtSource ? QStringLiteral("Output On") : QStringLiteral("Output Off"));
            EXPECT_EQ(RelayOpenAtSource(rig), !closedAtSource);
        }
    }
}

// What was in progress at the Open never closes the relay again, and says so at its end; the same action
// started by the operator afterwards closes it as ever: a range change's "OUTP ON" after its completion wait,
// and a multi-unit Recall's "*rcl" to the units after the first.
TEST_F(RelayOpen, WhatWasInProgressAtTheOpenNeverClosesTheRelayAgain)
{
    {
        SCOPED_TRACE("range change");
        PanelRig rig;
        Clock::SetSpeed(20);
        RelayClosedAtSource(rig);
        rig.Source().SetValue(QStringLiteral("opcBusy"), QStringLiteral("3"));
        gRangeLow = 150;
        gRangeHigh = 300;
        rig.Clear();
        const OpenWhen open(rig, [&rig] { return rig.Source().Lines().contains(QStringLiteral("volt:rang 300")); });
        AsHandler(rig, [&rig] { rig.w->optRange[1]->setChecked(true); });
        const QStringList lines = rig.Source().Lines();
        const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
        ASSERT_GT(off, lines.indexOf(QStringLiteral("volt:rang 300"))) << lines.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(RelayClosingLines(lines, off), QStringList());
        EXPECT_TRUE(lines.mid(off).contains(QStringLiteral("*OPC?")));   // the wait went on to its end
        EXPECT_EQ(rig.w->StatusText(1), QStringLiteral("\"OUTP ON\" not sent: the output relay was opened by the operator."));
        EXPECT_TRUE(RelayOpenAtSource(rig));
        EXPECT_TRUE(rig.w->optRelay[0]->isChecked());

        // The operator closes the relay and changes the range back: the range change cycles it as ever.
        LeftClick(rig.w->optRelay[1]);
        rig.Clear();
        AsHandler(rig, [&rig] { rig.w->optRange[0]->setChecked(true); });
        EXPECT_TRUE(rig.Commands().contains(QStringLiteral("0 OUTP ON"))) << rig.Commands().join(QLatin1String(" | ")).toStdString();
        EXPECT_FALSE(RelayOpenAtSource(rig));
    }
    {
        SCOPED_TRACE("multi-unit Recall");
        PanelRig rig(InterfaceNiGpib, 18);
        Clock::SetSpeed(20);
        gNvmMaxRegister = 7;
        rig.w->ShowNvmRegister();
        rig.w->cmbNvm->setCurrentIndex(3);
        gPhase[0].CurrLimit = gPhase[1].CurrLimit = gPhase[2].CurrLimit = 5;
        rig.w->cmdSave->click();
        RelayClosedAtSource(rig);
        rig.Clear();
        const OpenWhen open(rig, [&rig] { return rig.Source().Lines().contains(QStringLiteral("*rcl 3")); });
        LeftClick(rig.w->cmdRecall);
        const QStringList log = rig.Log();
        EXPECT_TRUE(log.contains(QStringLiteral("0 abort;:outp off"))) << log.join(QLatin1String(" | ")).toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("1 *rcl 3"))) << log.join(QLatin1String(" | ")).toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("2 *rcl 3"))) << log.join(QLatin1String(" | ")).toStdString();
        EXPECT_TRUE(RelayOpenAtSource(rig));

        rig.Clear();
        LeftClick(rig.w->cmdRecall);
        for (const char* unit : {"0 *rcl 3", "1 *rcl 3", "2 *rcl 3"})
            EXPECT_TRUE(rig.Log().contains(QString::fromLatin1(unit))) << unit;
    }
}

// A "Closed" whose check is under way when the Open goes out ends there: no retry, no warning box, nothing
// more of it on the wire; the relay stays open and panel 1 says why "Closed" did not complete.
TEST_F(RelayOpen, AClosedWhoseCheckIsUnderWayEndsWithoutItsRetryAndWarning)
{
    PanelRig rig;
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    rig.Clear();
    const OpenWhen open(rig, [&rig] { return rig.Source().Lines().contains(QStringLiteral("abort;:outp on")); });
    LeftClick(rig.w->optRelay[1]);
    const QStringList lines = rig.Source().Lines();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("abort;:outp on"), QStringLiteral("abort;:outp off"), QStringLiteral("outp?"),
                                  QStringLiteral("*esr?")}));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_TRUE(RelayOpenAtSource(rig));
    EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(rig.w->StatusText(1), QStringLiteral("\"Closed\" not completed: the output relay was opened by the operator."));
    EXPECT_TRUE(rig.w->fraRelay->isEnabled());
    EXPECT_TRUE(rig.w->mEventsEnabled);
}

// On GPIB the exchange ticks the lock box before a run's traffic when it is unticked: that tick is the run's.
// The lock goes out, and no read-back of the panel's under the run: it ends no run and moves no relay control.
TEST_F(RelayOpen, ARunsOwnExchangeThatTicksTheLockEndsNoRunAndMovesNoRelay)
{
    PanelRig rig(InterfaceNiGpib);
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));   // the run closed it; the panel shows it open
    gOutputOn = 0;
    SetQuietly(rig.w->optRelay[0]);
    SetQuietly(rig.w->chkFront, false);
    QWidget runWindow;
    runWindow.setWindowTitle(QStringLiteral("Output Sequencer"));
    bool running = true;
    const RunRegistration registration(&runWindow, RunKind::Run, [&running] { return running; }, [] {});
    RunOutcome outcome;
    {
        const auto scope = outcome.Begin();
        bool done = false;
        QTimer step(&runWindow);
        step.setSingleShot(true);
        QObject::connect(&step, &QTimer::timeout, &runWindow, [&] {
            outcome.Ask(0, QStringLiteral("volt?"), 2);
            done = true;
        });
        step.start(0);
        ASSERT_TRUE(WaitUntil([&done] { return done; }, 5000));
        WaitUntil([] { return false; }, 300);   // a read-back of the panel's would have run by now
        EXPECT_EQ(outcome.Ending(), RunOutcome::End::Completed);
    }
    running = false;
    EXPECT_TRUE(rig.w->chkFront->isChecked());
    EXPECT_FALSE(outcome.TheEnd().outputOpened);
    EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(rig.Log().contains(QStringLiteral("0 volt?"))) << rig.Log().join(QLatin1String(" | ")).toStdString();
    EXPECT_FALSE(rig.Log().contains(QStringLiteral("0 outp?"))) << rig.Log().join(QLatin1String(" | ")).toStdString();
}

// The Open handed over during "Upload Settings" on a slow source, and on one that stops answering mid-way (the
// read-back's pass is lost): "abort;:outp off" goes out right after the query in progress returns (answered, or
// at its time-out), and the read-back goes on (or skips the rest) without closing the relay.
TEST_F(RelayOpen, DuringAReadBackItGoesOutWithinOneStepAndTheReadBackClosesNothing)
{
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "the pass lost" : "a slow source");
        PanelRig rig;
        RelayClosedAtSource(rig);
        gLanTimeout = 600;
        FakeFaults faults;
        faults.replyDelayMs = 150;
        if (lost) {
            faults.unansweredAt = QStringLiteral("volt:rang?");
            faults.unansweredRepeat = 1;
            Clock::SetSpeed(20);   // the query's time-out, and the way back's
        }
        rig.Source().SetFaults(faults);
        rig.Clear();
        const OpenWhen open(rig, [] { return ExchangeWaitingQuery() == QLatin1String("volt:rang?"); });
        LeftClick(rig.w->RefreshScreen);
        rig.link.WaitForWritten();
        const QStringList lines = rig.Source().Lines();
        const qsizetype range = lines.indexOf(QStringLiteral("volt:rang?"));
        ASSERT_GE(range, 0) << lines.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(lines.value(range + 1), QStringLiteral("abort;:outp off")) << lines.join(QLatin1String(" | ")).toStdString();
        // Within the step's time: right after its reply (late by its delay), or its time-out.
        const qint64 after = rig.Source().Log().at(range + 1).timeMs - rig.Source().Log().at(range).timeMs;
        if (!lost) {
            EXPECT_LE(after, faults.replyDelayMs + 400) << after;
        }
        EXPECT_EQ(RelayClosingLines(lines, range + 1), QStringList());
        EXPECT_EQ(lines.mid(range + 1).contains(QStringLiteral("curr:prot:del?")), !lost);   // the read-back went on
        EXPECT_TRUE(RelayOpenAtSource(rig));
        EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
        EXPECT_EQ(gOutputOn, 0);
    }
}

// The connection closed while the Open waits for the query on the wire: no bound gives it up. Panel 1 and a
// box say it has not been opened and why, the panel shows the relay as the source last had it; once the link
// answers again, "abort;:outp off" is the first line written. "Closed" clicked meanwhile, the program's close
// or a change of interface ends it unwritten, and says so.
TEST_F(RelayOpen, OnALostLinkTheOpenWaitsUntilAWriteCanGoOutOrIsEndedUnwritten)
{
    struct Then {
        const char* why;                    // the words of what ends it ("": the link comes back)
        std::function<void(PanelRig&)> end;
    };
    const Then thens[] = {
        {"", {}},
        {"\"Closed\" was clicked.", [](PanelRig& rig) { LeftClick(rig.w->optRelay[1]); }},
        {"the program is closing.", [](PanelRig&) { gProgramClosing = true; }},
        {"the interface was changed.", [](PanelRig&) { gInterfaceType = InterfaceSimulation; }},
    };
    for (const Then& then : thens) {
        SCOPED_TRACE(then.why);
        PanelRig rig(InterfaceLan);
        RelayClosedAtSource(rig);
        Clock::SetSpeed(20);
        FakeFaults faults;
        faults.lateAt = QStringLiteral("volt:rang?");
        faults.lateAtMs = 1500;
        ASSERT_TRUE(WaitUntil([] { return !ExchangeInUse() && StepEndActionsWaiting() == 0; }, 5000));
        rig.link.WaitForWritten();
        rig.Source().SetFaults(faults);
        rig.Clear();
        const OpenWhen open(rig, [] { return ExchangeWaitingQuery() == QLatin1String("volt:rang?"); });
        // Once the Open waits for that query, the source closes the connection.
        QTimer drop;
        drop.setInterval(1);
        QObject::connect(&drop, &QTimer::timeout, [&] {
            if (!PowerCutWaiting()) return;
            drop.stop();
            rig.link.Server().DropConnections();
        });
        drop.start();
        LeftClick(rig.w->RefreshScreen);
        ASSERT_GE(open.handedAtLine, 0) << rig.w->StatusText(1).toStdString();
        const QString notOpened = QStringLiteral("The output relay has not been opened: the connection to the source is closed.");
        ASSERT_TRUE(WaitUntil([] { return !ExchangeInUse(); }, 5000));
        // Past the 30 s any other wait for a step has: still waiting (nothing written), and saying so.
        WaitUntil([] { return false; }, 31000);
        EXPECT_TRUE(PowerCutWaiting());
        EXPECT_EQ(rig.w->StatusText(1), notOpened);
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog().first().prompt, notOpened);
        EXPECT_TRUE(rig.w->optRelay[1]->isChecked());
        EXPECT_EQ(rig.w->StatusText(4), QStringLiteral("Output On"));
        // What ends it unwritten, and its words (none: it goes on waiting).
        if (then.end) {
            then.end(rig);
            ASSERT_TRUE(WaitUntil([] { return !PowerCutWaiting(); }, 2000));
            EXPECT_EQ(rig.w->StatusText(1), QStringLiteral("The output relay has not been opened: ") + QLatin1String(then.why));
            EXPECT_TRUE(rig.w->optRelay[1]->isChecked());
        }
        gProgramClosing = false;
        gInterfaceType = InterfaceLan;
        // The link answers again.
        rig.Source().SetFaults({});
        const qint64 mark = rig.link.WrittenUpTo();
        ASSERT_TRUE(OpenSourceInterface());
        ASSERT_TRUE(WaitUntil([] { return !PowerCutWaiting() && StepEndActionsWaiting() == 0 && !ExchangeInUse(); }, 5000));
        LeftClick(rig.w->RefreshScreen);
        rig.link.WaitForWritten();
        const QStringList lines = rig.Source().LinesAfter(mark);
        if (!then.end) {
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.first(), QStringLiteral("abort;:outp off")) << lines.join(QLatin1String(" | ")).toStdString();
            EXPECT_TRUE(RelayOpenAtSource(rig));
            EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
        } else {
            EXPECT_FALSE(lines.contains(QStringLiteral("abort;:outp off"))) << lines.join(QLatin1String(" | ")).toStdString();
        }
    }
}

// The Open handed over during a read-back on a slow source that stops answering at it: the relay's check fails
// and its box says so; panel 1 under that box no longer says the Open waits for the exchange.
TEST_F(RelayOpen, UnderTheFailedChecksBoxPanelOneNoLongerSaysTheOpenWaits)
{
    PanelRig rig;
    RelayClosedAtSource(rig);
    Clock::SetSpeed(20);   // the unanswered queries' time-outs
    FakeFaults faults;
    faults.replyDelayMs = 150;
    faults.silentAt = QStringLiteral("abort;:outp off");
    rig.Source().SetFaults(faults);
    rig.Clear();
    QStringList panelAtBox;
    SetMsgBoxResponder([&](const MsgBoxRequest& r) {
        if (r.prompt.contains(QLatin1String("Relay open bus operation failed"))) panelAtBox << rig.w->StatusText(1);
        return MsgBoxAnswer{};
    });
    bool waitingSaid = false;
    const OpenWhen open(rig, [] { return ExchangeWaitingQuery() == QLatin1String("volt:rang?"); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        waitingSaid = waitingSaid || rig.w->StatusText(1).contains(QLatin1String("waiting for the exchange"));
    });
    watch.start(1);
    LeftClick(rig.w->RefreshScreen);
    ASSERT_TRUE(WaitUntil([] { return !ExchangeInUse() && QueuedCommandCount() == 0 && StepEndActionsWaiting() == 0; }, 20000));
    watch.stop();
    EXPECT_TRUE(waitingSaid);   // it waited for the read-back's query
    ASSERT_EQ(panelAtBox.size(), 1) << rig.Log().join(QLatin1String(" | ")).toStdString();
    EXPECT_FALSE(panelAtBox.first().contains(QLatin1String("waiting"))) << panelAtBox.first().toStdString();
    Clock::SetSpeed(1);
}
