// The operator's power-off, the main window's relay Open, against the fake source: handed over while a handler
// of the main window waits (as the held input hands a click on "Open" over: from the event loop, at once), it
// goes out as soon as the step in progress returns, before anything else of that handler, its box included;
// what was in progress never closes the relay again, and what the operator starts afterwards does as ever. A
// read-back shows the source's relay without acting, and one the source does not answer changes nothing.
#include "panelrig.h"

#include "core/globals.h"
#include "io/exchange.h"
#include "link/runerrors.h"
#include "shell/runregistry.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/windowlifetime.h"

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
// (its error read waits for the source), and a waveform the source refuses (its pause before the error read).
// "abort;:outp off", its read-back and its error read go out as soon as the wait's step returns, before the
// box; the panel shows the relay open after it, and nothing closes it again.
TEST_F(RelayOpen, HandedOverDuringAWaitThatEndsInABoxItGoesOutBeforeTheBox)
{
    for (const bool recall : {true, false}) {
        SCOPED_TRACE(recall ? "Recall" : "waveform");
        PanelRig rig;
        RelayClosedAtSource(rig);
        FakeFaults faults;
        faults.replyDelayMs = recall ? 300 : 200;
        if (!recall) {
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
        const OpenWhen open(rig, [&rig, recall] {
            if (recall) return ExchangeWaitingQuery() == QLatin1String("*esr?");
            for (const QString& l : rig.Source().Lines())
                if (l.contains(QLatin1String("func squ"))) return true;
            return false;
        });
        if (recall) LeftClick(rig.w->cmdRecall);
        else AsHandler(rig, [&rig] { rig.w->cmbWave[0]->setCurrentIndex(1); });
        rig.link.WaitForWritten();
        const QStringList lines = rig.Source().Lines();
        ASSERT_GE(open.handedAtLine, 0);
        const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
        ASSERT_GE(off, open.handedAtLine) << lines.join(QLatin1String(" | ")).toStdString();
        ASSERT_FALSE(linesAtBox.isEmpty());
        EXPECT_GT(linesAtBox.first(), off + 2) << lines.join(QLatin1String(" | ")).toStdString();   // the box after it
        EXPECT_EQ(lines.value(off + 1), QStringLiteral("outp?"));
        EXPECT_EQ(lines.value(off + 2), QStringLiteral("*esr?"));
        if (recall) {
            // Right after the error read the Open was handed over in: nothing of the Recall between.
            for (const QString& l : lines.mid(open.handedAtLine, off - open.handedAtLine))
                EXPECT_TRUE(l == QLatin1String("*esr?") || l == QLatin1String("SYST:ERR?")) << l.toStdString();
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
    EXPECT_TRUE(rig.w->optProt[1]->isChecked());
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
