// The operator's input waits for the main window's handler in progress: a close or a click the window
// system queues while a front-panel action waits for the source is handled once that action has returned,
// whole and in order. The input here comes through the window system's queue, as an operator's does.
#include "panelrig.h"

#include "app/shutdown.h"
#include "common/testutil.h"
#include "common/windowqueue.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "common/timescale.h"
#include "measure/frmHMeas.h"
#include "platform/inputhold.h"
#include "platform/msgbox.h"

#include <QCheckBox>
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

void ShowPanelActive(PanelRig& rig)
{
    rig.w->show();
    rig.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.w.get(), 2000));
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
    gRangeLowText = QStringLiteral("150");
    gRangeHighText = QStringLiteral("300");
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
    rig.Source().SetValue(QStringLiteral("OUTP"), QStringLiteral("0"));
    gNvmMaxRegister = 7;
    rig.w->ShowNvmRegister();
    rig.w->cmbNvm->setCurrentIndex(5);
    gPhase[0].CurrLimit = 5;
    ShowPanelActive(rig);
    const WindowQueue::RealModalLoops realBoxes;
    FakeFaults slow;
    slow.replyDelayMs = 300;
    rig.Source().SetFaults(slow);
    rig.Clear();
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
