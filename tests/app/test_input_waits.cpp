// The operator's input waits for the main window's handler in progress: a close or a click the window
// system queues while a front-panel action waits for the source is handled once that action has returned,
// whole and in order. The input here comes through the window system's queue, as an operator's does.
#include "panelrig.h"

#include "app/shutdown.h"
#include "common/testutil.h"
#include "common/windowqueue.h"
#include "core/globals.h"
#include "io/exchange.h"
#include "platform/events/clock.h"
#include "common/timescale.h"
#include "measure/frmHMeas.h"
#include "platform/events/inputhold.h"
#include "platform/events/msgbox.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The index of the first line at or after `from` that holds `part` (any case), or -1.
qsizetype WireLineWith(const QStringList& log, const QString& part, qsizetype from = 0)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < log.size(); ++i)
        if (log[i].contains(part, Qt::CaseInsensitive)) return i;
    return -1;
}

struct RelayYesAnswers {
    RelayYesAnswers()
    {
        SetMsgBoxResponder([](const MsgBoxRequest& r) {
            MsgBoxAnswer a;
            a.button = r.prompt == RelayQuestion() ? vbYes : vbNo;
            return a;
        });
    }
    ~RelayYesAnswers() { SetMsgBoxResponder(nullptr); }
};

} // namespace

// "300 V" clicked on a source whose completion query answers "0" for 8 s, the output on; the main window's
// title-bar close queued inside the range's completion poll, the relay question answered Yes. The close
// waits for the range's action: its lines (the output switched back on among them) come first, then the
// close's, and nothing after the source's release. No "OUTP ON" follows the operator's Yes; the program
// ends.
TEST(PanelInputWaits, TheCloseQueuedInsideARangeChangesCompletionPollComesAfterIt)
{
    PanelRig rig(InterfaceLan);
    rig.w->EndProgramOnClose = false;
    const RelayYesAnswers answers;
    gRangeLow = 150;
    gRangeHigh = 300;
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));
    gOutputOn = 1;
    SetQuietly(rig.w->optRelay[1]);
    ShowPanelActive(rig);
    ASSERT_TRUE(rig.w->optRange[1]->isVisible());
    rig.Clear();
    rig.Source().SetValue(QStringLiteral("opcBusyUntil"), QString::number(Clock::NowMs() + 8000));

    bool closeQueued = false;
    QTimer closer;   // the operator's close, 2.8 s into the poll
    qint64 pollSeenMs = -1;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (closeQueued) return;
        if (pollSeenMs < 0) {
            if (WireLineWith(rig.Log(), QStringLiteral("*OPC?")) >= 0) pollSeenMs = Clock::NowMs();
            return;
        }
        if (Clock::NowMs() - pollSeenMs < 2800) return;
        closeQueued = true;
        WindowQueue::Close(rig.w.get());
    });
    closer.start(2);
    WindowQueue::Click(rig.w->optRange[1]);
    ASSERT_TRUE(ServeEventsUntil([&] { return rig.w->HasShutDown(); }, 20000)) << rig.Log().join(" | ").toStdString();
    closer.stop();
    EXPECT_TRUE(closeQueued);
    rig.Source().WaitForLine(QStringLiteral("SYST:LOC"));
    WaitUntil([] { return false; }, 300);   // a line after the release would have come by now

    const QStringList log = rig.Log();
    const qsizetype range = WireLineWith(log, QStringLiteral("volt:rang 300"));
    const qsizetype rangeOn = WireLineWith(log, QStringLiteral("OUTP ON"), range);
    const qsizetype closeAsks = WireLineWith(log, QStringLiteral("OUTP?"), rangeOn);
    const qsizetype yes = WireLineWith(log, QStringLiteral("OUTP OFF"), closeAsks);
    const qsizetype local = WireLineWith(log, QStringLiteral("SYST:LOC"));
    ASSERT_GE(range, 0) << log.join(" | ").toStdString();
    EXPECT_GT(rangeOn, range) << log.join(" | ").toStdString();
    EXPECT_GT(closeAsks, rangeOn) << log.join(" | ").toStdString();
    EXPECT_GT(yes, closeAsks) << log.join(" | ").toStdString();
    EXPECT_EQ(local, log.size() - 1) << log.join(" | ").toStdString();
    EXPECT_EQ(WireLineWith(log, QStringLiteral("OUTP ON"), yes), -1) << log.join(" | ").toStdString();
    bool asked = false;
    for (const MsgBoxRequest& r : MsgBoxLog()) asked = asked || r.prompt == RelayQuestion();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(rig.w->isHidden());
}

// Replies 300 ms late, the relay closed; 105 typed into the amplitude box (no Enter), then a click on
// "Open": the box's focus-out sends the amplitude inside the focus change that comes before the press
// reaches the button, and the click waits for it: the amplitude, then "abort;:outp off" and its "outp?".
TEST(PanelInputWaits, ARelayClickAfterATypedAmplitudeOnASlowSourceFollowsTheAmplitude)
{
    PanelRig rig(InterfaceLan);
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));
    gOutputOn = 1;
    SetQuietly(rig.w->optRelay[1]);
    ShowPanelActive(rig);
    rig.w->txtAmpc->setFocus(Qt::OtherFocusReason);
    rig.w->txtAmpc->selectAll();
    QTest::keyClicks(rig.w->txtAmpc, QStringLiteral("105"));
    QCoreApplication::processEvents();
    FakeFaults slow;
    slow.replyDelayMs = 300;
    rig.Source().SetFaults(slow);
    rig.Clear();
    ASSERT_TRUE(rig.w->optRelay[0]->isVisible());
    WindowQueue::Click(rig.w->optRelay[0]);
    const auto relayRead = [&rig] {
        const QStringList log = rig.Log();
        return WireLineWith(log, QStringLiteral("outp?"), WireLineWith(log, QStringLiteral("abort;:outp off"))) > 0;
    };
    ASSERT_TRUE(ServeEventsUntil(relayRead, 20000)) << rig.Log().join(" | ").toStdString();
    ServeEventsUntil([] { return gOutputOn == 0; }, 5000);
    const QStringList log = rig.Log();
    const qsizetype amplitude = WireLineWith(log, QStringLiteral("volt:ac 105"));
    const qsizetype open = WireLineWith(log, QStringLiteral("abort;:outp off"));
    ASSERT_GE(amplitude, 0) << log.join(" | ").toStdString();
    EXPECT_GT(open, amplitude) << log.join(" | ").toStdString();
    EXPECT_GT(WireLineWith(log, QStringLiteral("outp?"), open), open);
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
}

namespace {

// Answers the box open now with `caption` once its prompt holds `part`, noting what the wire held then.
struct BoxAnswerer {
    BoxAnswerer(PanelRig& rig, QString part, QString caption) : mRig(rig), mPart(std::move(part)), mCaption(std::move(caption))
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            QWidget* box = WindowQueue::OpenBox();
            auto* message = qobject_cast<QMessageBox*>(box);
            if (answered || !message || !message->text().contains(mPart)) return;
            QAbstractButton* button = WindowQueue::BoxButton(mCaption);
            if (!button) return;
            answered = true;
            wireAtBox = mRig.Log();
            noteAtBox = InputNote(mRig.w.get());
            WindowQueue::Click(button);
        });
        mTimer.start(2);
    }
    bool answered = false;
    QStringList wireAtBox;
    QString noteAtBox;

private:
    PanelRig& mRig;
    QString mPart;
    QString mCaption;
    QTimer mTimer;
};

} // namespace

// Replies 300 ms late, register 5 empty: "Recall", and during its wait a click on "Save" and the main window's
// title-bar close. The Recall's box opens with its real loop (nothing of the click or the close before it,
// the window naming what waits); once it is answered the Save goes out, then the close runs to its end.
TEST(PanelInputWaits, AClickAndTheCloseGivenDuringRecallGoOnceItsBoxIsAnswered)
{
    PanelRig rig(InterfaceLan);
    rig.w->EndProgramOnClose = false;
    gPhase[0].CurrLimit = 5;
    ShowRegisterFiveOnASlowSource(rig);
    const WindowQueue::RealModalLoops realBoxes;
    bool given = false;
    QTimer giver;
    QObject::connect(&giver, &QTimer::timeout, [&] {
        if (given || WireLineWith(rig.Log(), QStringLiteral("*rcl 5")) < 0) return;
        given = true;
        WindowQueue::Click(rig.w->cmdSave);
        WindowQueue::Close(rig.w.get());
    });
    giver.start(2);
    const BoxAnswerer answer(rig, QStringLiteral("Register may be empty."), QStringLiteral("OK"));
    WindowQueue::Click(rig.w->cmdRecall);
    ASSERT_TRUE(ServeEventsUntil([&] { return rig.w->HasShutDown(); }, ScaledMs(30000))) << rig.Log().join(" | ").toStdString();
    giver.stop();
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(WireLineWith(answer.wireAtBox, QStringLiteral("*sav")), -1) << answer.wireAtBox.join(" | ").toStdString();
    EXPECT_EQ(answer.noteAtBox, QStringLiteral("Waiting for \"Recall\" to end: \"Save\", \"Close\"."));
    rig.Source().WaitForLine(QStringLiteral("SYST:LOC"));
    const QStringList log = rig.Log();
    const qsizetype save = WireLineWith(log, QStringLiteral("*sav 5"));
    const qsizetype closing = WireLineWith(log, QStringLiteral("OUTP?"));
    EXPECT_GT(save, WireLineWith(log, QStringLiteral("*rcl 5"))) << log.join(" | ").toStdString();
    EXPECT_GT(closing, save) << log.join(" | ").toStdString();
    EXPECT_TRUE(log.last().contains(QStringLiteral("SYST:LOC"))) << log.join(" | ").toStdString();
}

// The harmonic window's "Meas." on a silent source, and during its wait a click on the "THD" box and the main
// window's title-bar close: the "Source lost" box opens with its real loop, the box still unticked; once it is
// answered (the source answering again) the box is ticked and the program's close runs to its end.
TEST(PanelInputWaits, AClickAndTheCloseGivenDuringALostAcquisitionGoOnceItsBoxIsAnswered)
{
    PanelRig rig(InterfaceLan);
    rig.w->EndProgramOnClose = false;
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    ShowPanelActive(rig);
    Clock::SetSpeed(10);
    auto* harm = Forms::frmHMeas();
    harm->show();
    ServeEventsUntil([] { return false; }, 200);   // laid out: the clicks go where its controls stand
    const bool thdBefore = harm->chkTHD->isChecked();
    const WindowQueue::RealModalLoops realBoxes;
    FakeFaults silent;
    silent.silent = true;
    rig.Source().SetFaults(silent);
    rig.Clear();
    bool given = false;
    QTimer giver;
    QObject::connect(&giver, &QTimer::timeout, [&] {
        if (given || !harm->Measuring() || rig.Log().isEmpty()) return;
        given = true;
        WindowQueue::Click(harm->chkTHD, QPoint(6, harm->chkTHD->height() / 2));   // on its tick mark
        WindowQueue::Close(rig.w.get());
    });
    giver.start(2);
    bool thdAtBox = !thdBefore;
    QTimer answerer;
    bool answered = false;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(WindowQueue::OpenBox());
        if (answered || !box || !box->text().startsWith(QStringLiteral("Source lost: "))) return;
        answered = true;
        thdAtBox = harm->chkTHD->isChecked();
        rig.Source().SetFaults({});
        WindowQueue::Click(WindowQueue::BoxButton(QStringLiteral("OK")));
    });
    answerer.start(2);
    WindowQueue::Click(harm->cmdMeas);
    const bool shutDown = ServeEventsUntil([&] { return rig.w->HasShutDown(); }, ScaledMs(60000));
    giver.stop();
    answerer.stop();
    Clock::SetSpeed(1);
    EXPECT_TRUE(shutDown) << rig.Log().join(" | ").toStdString();
    EXPECT_TRUE(answered);
    EXPECT_EQ(thdAtBox, thdBefore);
    EXPECT_NE(harm->chkTHD->isChecked(), thdBefore);
    delete harm;
}

// ---- The operator's power-off, clicked through the window system's queue ------------------------------------

namespace {

// Nothing of the main window's left to run: no step, nothing queued behind one, no input kept.
bool PanelIdle() { return !ExchangeInUse() && StepEndActionsWaiting() == 0 && KeptInputCount() == 0 && !PowerCutWaiting(); }

// Runs `give` once from the program's loop, as soon as `when` holds.
struct GiveWhen {
    GiveWhen(std::function<bool()> when, std::function<void()> give)
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this, when = std::move(when), give = std::move(give)] {
            if (given || !when()) return;
            given = true;
            give();
        });
        mTimer.start(1);
    }
    bool given = false;

private:
    QTimer mTimer;
};

void ExpectPanelShowsTheRelayOpen(PanelRig& rig)
{
    EXPECT_TRUE(RelayOpenAtSource(rig));
    EXPECT_TRUE(rig.w->optRelay[0]->isChecked());
    EXPECT_EQ(gOutputOn, 0);
    EXPECT_EQ(rig.w->StatusText(4), QStringLiteral("Output Off"));
}

} // namespace

// The relay's "Open" clicked while a front-panel handler waits for a slow source, the handler then opening its
// box with its real loop: the Recall of an empty register (replies 300 ms late) and a waveform the source
// refuses (replies 200 ms late, "High harmonic content..."). "abort;:outp off", its "outp?" and its error read
// go out while the handler waits, before its box opens; after the box is answered the panel shows the relay
// open and nothing closes it again.
TEST(PanelInputWaits, TheOpenClickedDuringAWaitThatEndsInABoxGoesOutBeforeTheBox)
{
    for (const bool recall : {true, false}) {
        SCOPED_TRACE(recall ? "Recall" : "waveform");
        ClearMsgBoxLog();
        PanelRig rig(InterfaceLan);
        RelayClosedAtSource(rig);
        FakeFaults faults;
        faults.replyDelayMs = recall ? 300 : 200;
        if (recall) {
            gNvmMaxRegister = 7;
            rig.w->ShowNvmRegister();
            rig.w->cmbNvm->setCurrentIndex(5);
        } else {
            RefuseSquareWave(rig, faults);
        }
        ShowPanelActive(rig);
        const WindowQueue::RealModalLoops realBoxes;
        rig.Source().SetFaults(faults);
        rig.Clear();
        const QString waitedOn = recall ? QStringLiteral("*rcl 5") : QStringLiteral("func squ");
        const GiveWhen open([&] { return WireLineWith(rig.Source().Lines(), waitedOn) >= 0; },
                            [&] { WindowQueue::Click(rig.w->optRelay[0]); });
        const BoxAnswerer answer(rig, recall ? QStringLiteral("Register may be empty.") : QStringLiteral("Previous waveform will be restored."),
                                 QStringLiteral("OK"));
        if (recall) {
            WindowQueue::Click(rig.w->cmdRecall);
        } else {
            ASSERT_EQ(rig.w->cmbWave[0]->currentIndex(), 0);
            // The list chosen and the arrow key pressed: the next waveform, SQUARE.
            QApplication::setActiveWindow(rig.w.get());
            ASSERT_TRUE(ServeEventsUntil([&rig] { return rig.w->isActiveWindow(); }, 2000));
            rig.w->cmbWave[0]->setFocus(Qt::OtherFocusReason);
            WindowQueue::Key(rig.w.get(), Qt::Key_Down);
        }
        ASSERT_TRUE(ServeEventsUntil([&] { return answer.answered && PanelIdle(); }, ScaledMs(30000)))
            << rig.Log().join(" | ").toStdString();
        ServeEventsUntil([] { return false; }, 300);   // a closing command would have gone by now
        rig.link.WaitForWritten();
        EXPECT_TRUE(open.given);
        const QStringList lines = rig.Source().Lines();
        const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
        ASSERT_GT(off, WireLineWith(lines, waitedOn)) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines.value(off + 1), QStringLiteral("outp?"));
        EXPECT_EQ(lines.value(off + 2), QStringLiteral("*esr?"));
        // Before the box: the wire held the whole power-off when the box opened.
        const qsizetype offAtBox = answer.wireAtBox.indexOf(QStringLiteral("0 abort;:outp off"));
        EXPECT_GE(offAtBox, 0) << answer.wireAtBox.join(" | ").toStdString();
        EXPECT_TRUE(answer.wireAtBox.mid(offAtBox).contains(QStringLiteral("0 *esr?"))) << answer.wireAtBox.join(" | ").toStdString();
        EXPECT_EQ(RelayClosingLines(lines, off), QStringList()) << lines.join(" | ").toStdString();
        ExpectPanelShowsTheRelayOpen(rig);
        EXPECT_FALSE(rig.w->StatusText(1).contains(QLatin1String("Opening the output relay")));
    }
}

// "Upload Settings" on a source that has stopped answering, the relay closed: the panel keeps the relay closed
// and says what was not read. The source answers again: "Open" clicked sends the power-off. And a panel that
// shows "Open" where the source has the relay closed: a click on the selected "Open" sends it too.
TEST(PanelInputWaits, AfterAnUnansweredReadBackTheOpenClickedSendsThePowerOff)
{
    PanelRig rig(InterfaceLan);
    RelayClosedAtSource(rig);
    ShowPanelActive(rig);
    FakeFaults silent;
    silent.silent = true;
    rig.Source().SetFaults(silent);
    Clock::SetSpeed(20);   // the lost query's time-out
    rig.Clear();
    WindowQueue::Click(rig.w->RefreshScreen);
    EXPECT_TRUE(ServeEventsUntil([&] { return rig.w->StatusText(1).contains(QStringLiteral("the rest was not read")); },
                                 ScaledMs(30000)))
        << rig.w->StatusText(1).toStdString();
    ServeEventsUntil(PanelIdle, ScaledMs(5000));
    EXPECT_TRUE(rig.w->optRelay[1]->isChecked());
    EXPECT_EQ(rig.w->StatusText(4), QStringLiteral("Output On"));

    const auto clickOpen = [&rig] {
        rig.Clear();
        WindowQueue::Click(rig.w->optRelay[0]);
        EXPECT_TRUE(ServeEventsUntil([&] { return rig.Source().Lines().contains(QStringLiteral("abort;:outp off")) && PanelIdle(); },
                                     ScaledMs(20000)))
            << rig.Log().join(" | ").toStdString();
        ExpectPanelShowsTheRelayOpen(rig);
    };
    rig.Source().SetFaults({});
    clickOpen();

    // The panel shows "Open" where the source has the relay closed (closed at its own front panel).
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("1"));
    ASSERT_TRUE(rig.w->optRelay[0]->isChecked());
    clickOpen();
    Clock::SetSpeed(1);
}

// "Closed", "Open", "Closed", "Open" clicked 0.3 s apart on a source answering 300 ms late: every click is
// taken (the first "Closed" goes out), and the relay ends open: nothing closes it after the last
// "abort;:outp off".
TEST(PanelInputWaits, FourRelayClicksOnASlowSourceEndWithTheRelayOpen)
{
    ClearMsgBoxLog();
    PanelRig rig(InterfaceLan);
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    gOutputOn = 0;
    SetQuietly(rig.w->optRelay[0]);
    ShowPanelActive(rig);
    FakeFaults slow;
    slow.replyDelayMs = 300;
    rig.Source().SetFaults(slow);
    rig.Clear();
    QAbstractButton* const order[] = {rig.w->optRelay[1], rig.w->optRelay[0], rig.w->optRelay[1], rig.w->optRelay[0]};
    int given = 0;
    QElapsedTimer since;
    since.start();
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (given >= 4 || since.elapsed() < 300 * given) return;
        WindowQueue::Click(order[given++]);
    });
    clicker.start(2);
    ASSERT_TRUE(ServeEventsUntil([&] { return given == 4 && PanelIdle() && rig.Source().Lines().contains(QStringLiteral("abort;:outp off")); },
                                 ScaledMs(30000)))
        << rig.Log().join(" | ").toStdString();
    clicker.stop();
    ServeEventsUntil([] { return false; }, 1500);   // anything the clicks left to run would have gone by now
    rig.link.WaitForWritten();
    const QStringList lines = rig.Source().Lines();
    const qsizetype lastOff = lines.lastIndexOf(QStringLiteral("abort;:outp off"));
    EXPECT_GT(lines.indexOf(QStringLiteral("abort;:outp on")), -1) << lines.join(" | ").toStdString();
    EXPECT_LT(lines.indexOf(QStringLiteral("abort;:outp on")), lastOff) << lines.join(" | ").toStdString();
    EXPECT_EQ(RelayClosingLines(lines, lastOff), QStringList()) << lines.join(" | ").toStdString();
    ExpectPanelShowsTheRelayOpen(rig);
    EXPECT_EQ(MsgBoxLog().size(), 0);
}

// "Open" clicked while "Upload Settings" waits for a slow source's reply: "abort;:outp off" goes out right
// after that query's reply, within the step's time; the read-back goes on to its end and closes nothing.
TEST(PanelInputWaits, TheOpenDuringAReadBackOnASlowSourceGoesOutWithinOneStep)
{
    PanelRig rig(InterfaceLan);
    RelayClosedAtSource(rig);
    gLanTimeout = 2000;
    ShowPanelActive(rig);
    FakeFaults slow;
    slow.replyDelayMs = 150;
    rig.Source().SetFaults(slow);
    rig.Clear();
    const GiveWhen open([] { return ExchangeWaitingQuery() == QLatin1String("volt:rang?"); },
                        [&] { WindowQueue::Click(rig.w->optRelay[0]); });
    WindowQueue::Click(rig.w->RefreshScreen);
    ASSERT_TRUE(ServeEventsUntil([&] { return open.given && PanelIdle() && rig.Source().Lines().contains(QStringLiteral("curr:prot:del?")); },
                                 ScaledMs(30000)))
        << rig.Log().join(" | ").toStdString();
    ServeEventsUntil([] { return false; }, 300);
    rig.link.WaitForWritten();
    const QList<FakeLogEntry> log = rig.Source().Log();
    const QStringList lines = rig.Source().Lines();
    const qsizetype range = lines.indexOf(QStringLiteral("volt:rang?"));
    ASSERT_GE(range, 0) << lines.join(" | ").toStdString();
    ASSERT_EQ(lines.value(range + 1), QStringLiteral("abort;:outp off")) << lines.join(" | ").toStdString();
    const qint64 after = log.at(range + 1).timeMs - log.at(range).timeMs;
    EXPECT_LE(after, ScaledMs(slow.replyDelayMs + 600)) << after;
    RecordProperty("OpenAfterQueryClockMs", int(after));
    EXPECT_GT(lines.indexOf(QStringLiteral("curr:prot:del?")), range + 1);   // the read-back went on
    EXPECT_EQ(RelayClosingLines(lines, range + 1), QStringList()) << lines.join(" | ").toStdString();
    ExpectPanelShowsTheRelayOpen(rig);
}

// A Recall clicked while "Upload Settings" waits for a slow source is kept for after the read-back. The relay's
// "Open" clicked then drops it, since the register may hold the output on: no "*rcl" follows "abort;:outp off",
// and the window names the Recall not done. With no Open the kept Recall goes out once the read-back has ended.
TEST(PanelInputWaits, ARecallKeptDuringAReadBackIsDroppedByTheOpenAndGoesOutWithoutOne)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "Open clicked after the Recall" : "no Open");
        ClearMsgBoxLog();
        PanelRig rig(InterfaceLan);
        gNvmMaxRegister = 7;
        rig.w->ShowNvmRegister();
        rig.w->cmbNvm->setCurrentIndex(4);
        RelayClosedAtSource(rig);
        gLanTimeout = 2000;
        ShowPanelActive(rig);
        FakeFaults slow;
        slow.replyDelayMs = 150;
        rig.Source().SetFaults(slow);
        rig.Clear();
        QStringList notes;
        const GiveWhen recall([] { return ExchangeWaitingQuery() == QLatin1String("volt:rang?"); },
                              [&] { WindowQueue::Click(rig.w->cmdRecall); });
        const GiveWhen relayOpen([&] { return open && recall.given && KeptInputCount() > 0; },
                                 [&] { WindowQueue::Click(rig.w->optRelay[0]); });
        QTimer noteWatch;
        QObject::connect(&noteWatch, &QTimer::timeout, [&] {
            for (const QString& note : {rig.w->StatusText(1), InputNote(rig.w.get())})
                if (!notes.contains(note)) notes << note;
        });
        noteWatch.start(1);
        WindowQueue::Click(rig.w->RefreshScreen);
        ASSERT_TRUE(ServeEventsUntil([&] { return recall.given && (!open || relayOpen.given) && PanelIdle()
                                                  && rig.Source().Lines().contains(QStringLiteral("curr:prot:del?")); },
                                     ScaledMs(30000)))
            << rig.Log().join(" | ").toStdString();
        ServeEventsUntil([] { return false; }, 500);   // a Recall still to come would have gone by now
        noteWatch.stop();
        rig.link.WaitForWritten();
        const QStringList lines = rig.Source().Lines();
        const QString all = lines.join(QLatin1String(" | "));
        const qsizetype rcl = lines.indexOf(QStringLiteral("*rcl 4"));
        if (open) {
            const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
            ASSERT_GE(off, 0) << qPrintable(all);
            EXPECT_EQ(rcl, -1) << qPrintable(all);
            EXPECT_EQ(RelayClosingLines(lines, off), QStringList()) << qPrintable(all);
            EXPECT_TRUE(notes.contains(QStringLiteral("Not done: \"Recall\" was clicked before the Open.")))
                << notes.join(QLatin1String(" | ")).toStdString();
            ExpectPanelShowsTheRelayOpen(rig);
        } else {
            // As today: the Recall once the read-back has ended.
            EXPECT_GT(rcl, lines.indexOf(QStringLiteral("curr:prot:del?"))) << qPrintable(all);
        }
    }
}
