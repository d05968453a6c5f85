// A run owns the source, decided at the exchange: while a window's run is under way, what another window's
// handler asks of the source is refused with the run's text and never goes out later; the run's own
// window, code no window runs, and the operator's power cut go out. A power cut under a run ends the run as
// stopped with the output opened, and until that run has ended nothing closes the relay again. Every way onto
// the wire passes the one step: under another window's run each public way of the exchange is refused with the
// run's text and writes nothing, and once the source has been released each writes nothing; the table of ways is
// checked against the exchange's headers, so that a way added there is tried here too.
#include "fakesource/fakelink.h"
#include "io/exchange.h"
#include "io/identifywire.h"
#include "io/transports.h"
#include "io/interfaceobjects.h"
#include "io/rawreply.h"
#include "io/programreset.h"
#include "io/transportsteps.h"
#include "core/globals.h"
#include "core/host.h"
#include "link/runerrors.h"
#include "platform/events/clock.h"
#include "shell/runregistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include "platform/events/windowlifetime.h"

#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

class SourceOwnerExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 0;
        gModelIndex = 1;
        gFirmwareRevNum = 4.4f;
        ASSERT_TRUE(link.UseLan());
        runWindow.setWindowTitle(QStringLiteral("Output Sequencer"));
        other.setWindowTitle(QStringLiteral("Transient List"));
        host().SetStatusText(1, QString());
    }
    void TearDown() override { ResetInterfaceObjects(); }
    // Runs `action` as a handler of `window` (a timer of it), and waits for it.
    static void AsHandlerOf(QWidget& window, const std::function<void()>& action)
    {
        bool done = false;
        QTimer timer(&window);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &window, [&] {
            action();
            done = true;
        });
        timer.start(0);
        ASSERT_TRUE(WaitUntil([&] { return done; }, 5000));
    }
    QStringList Sent()
    {
        link.WaitForWritten();
        return link.Source().Lines();
    }
    // What the source got after `mark` (the program's writes up to a moment, FakeLink::WrittenUpTo).
    QStringList SentAfter(qint64 mark)
    {
        link.WaitForWritten();
        return link.Source().LinesAfter(mark);
    }

    FakeLink link;
    QWidget runWindow;
    QWidget other;
    bool running = true;
    RunRegistration registration{&runWindow, RunKind::Run, [this] { return running; }, [] {}};
};

// The names a header declares at its outer level: its functions and its classes.
QSet<QString> DeclaredNames(const QString& header)
{
    QFile file(QStringLiteral(KQZT_SOURCE_DIR "/") + header);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << header.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression function(
        QStringLiteral("^(?:inline\\s+)?[A-Za-z_][\\w:]*(?:<[^()\\n]*>)?[\\s\\*&]+(\\w+)\\("),
        QRegularExpression::MultilineOption);
    static const QRegularExpression type(QStringLiteral("^class\\s+(\\w+)"), QRegularExpression::MultilineOption);
    QSet<QString> names;
    for (const QRegularExpression* re : {&function, &type})
        for (auto it = re->globalMatch(text); it.hasNext();) names.insert(it.next().captured(1));
    return names;
}

// The declarations that are no way onto the wire: texts, states, holds and the actions' lists (what an action
// sends passes the step as it goes out), and the operator's power-off and the close's lift, which go out
// under a run by design.
const QSet<QString> kNoWayOntoTheWire = {
    QStringLiteral("AfterQueuedCommands"),   QStringLiteral("ClearCommandQueue"),
    QStringLiteral("ClosesOutputRelay"),     QStringLiteral("CutPowerWhenStepEnds"),
    QStringLiteral("EndWaitingPowerCuts"),   QStringLiteral("PowerCutInsideAStep"),
    QStringLiteral("RelayNotOpenedText"),    QStringLiteral("SendOperatorsPowerOff"),
    QStringLiteral("SendWindowsRelayOff"),
    QStringLiteral("ErrorCheckLost"),        QStringLiteral("ErrorEntryUnnamed"),
    QStringLiteral("EsrErrorBits"),          QStringLiteral("ExchangeHold"),
    QStringLiteral("ExchangeInUse"),         QStringLiteral("ExchangeWaitingQuery"),
    QStringLiteral("FetchNotSentText"),      QStringLiteral("LostCheckCause"),
    QStringLiteral("NameLostCheckAfter"),    QStringLiteral("OperatorPowerCut"),
    QStringLiteral("OwedReplies"),           QStringLiteral("PacingDelayMs"),
    QStringLiteral("PowerCutWaiting"),       QStringLiteral("QueuedCommandCount"),    QStringLiteral("ReplyAnswer"),
    QStringLiteral("ResetExchange"),         QStringLiteral("RunErrorHold"),
    QStringLiteral("RunHeldErrors"),         QStringLiteral("RunWhenStepEnds"),
    QStringLiteral("SentenceStart"),         QStringLiteral("SetSourceOwnerGuard"),
    QStringLiteral("SourceErrorEntries"),
    QStringLiteral("SourceOwnershipLifted"), QStringLiteral("StepEndActionsWaiting"),
    QStringLiteral("StepInProgress"),        QStringLiteral("StepInProgressRefusal"),
    QStringLiteral("StepInProgressText"),    QStringLiteral("TakeRelayKeptOpenText"),
    QStringLiteral("UsesNewSyntax"),
    // The step itself (its admission, the release, the transports' check): what a way asks before it writes.
    QStringLiteral("AdmitToWire"),           QStringLiteral("WireAdmission"),
    QStringLiteral("WireStep"),              QStringLiteral("WireStepOpenHere"),
    QStringLiteral("RequireWireStep"),       QStringLiteral("SetWireWatch"),
    QStringLiteral("MarkSourceReleased"),    QStringLiteral("ForgetSourceRelease"),
    QStringLiteral("AdmissionRefusal"),      QStringLiteral("RunHoldingStarts"),
};

// Each way onto the wire, as a window's code would take it; it asks for what a source would be asked.
std::map<QString, std::function<void()>> Ways()
{
    const QString volt = QStringLiteral("volt 100");
    return {
        {QStringLiteral("SendCommand"), [=] { SendCommand(0, volt); }},
        {QStringLiteral("SendCommandThen"), [=] { SendCommandThen(0, volt, {}); }},
        {QStringLiteral("SendCommandNoCheck"), [=] { SendCommandNoCheck(0, volt); }},
        {QStringLiteral("SendCommandNoCheckThen"), [=] { SendCommandNoCheckThen(0, volt, {}); }},
        {QStringLiteral("SendCommandNoCheckOrRefusal"), [=] { SendCommandNoCheckOrRefusal(0, volt); }},
        {QStringLiteral("SendCommandRead"), [=] { SendCommandRead(0, volt, nullptr); }},
        {QStringLiteral("SendMeasurementCommand"), [] { SendMeasurementCommand(0, QStringLiteral("meas:volt?")); }},
        {QStringLiteral("QueryCommand"),
         [] {
             LinkLoss loss;
             QueryCommand(0, QStringLiteral("volt?"), 2);
             QueryCommand(0, QStringLiteral("curr?"), 2, &loss);
         }},
        {QStringLiteral("GetSourceErrors"), [] { GetSourceErrors(0); }},
        {QStringLiteral("ReadSourceErrorQueue"), [] { ReadSourceErrorQueue(0); }},
        {QStringLiteral("ReadSourceErrorQueueAfter"), [=] { ReadSourceErrorQueueAfter(0, volt); }},
        {QStringLiteral("FetchBlock"),
         [] {
             BlockFetch fetch;
             fetch.query = QStringLiteral("trac:data? 1");
             FetchBlock(0, fetch);
         }},
        {QStringLiteral("ExchangeTransfer"),
         [] {
             ExchangeTransfer transfer;
             EXPECT_THROW(transfer.Write(QStringLiteral("trac:def w,1")), ProgramError);
             EXPECT_THROW(transfer.WritePiece(QStringLiteral("trac w,1")), ProgramError);
             EXPECT_THROW(transfer.WriteLastPiece(QStringLiteral(",2")), ProgramError);
         }},
        {QStringLiteral("LockFrontPanelThen"), [] { LockFrontPanelThen(true, false, {}); }},
        {QStringLiteral("ReturnSourceToLocal"), [] { ReturnSourceToLocal(); }},
        {QStringLiteral("TerminalStep"),
         [] {
             TerminalStep step;
             EXPECT_TRUE(step.Refused());
             EXPECT_TRUE(step.Talk(QStringLiteral("*idn?"), QByteArrayLiteral("*idn?\n"), true, 1000, {}).refused);
         }},
        {QStringLiteral("BringInStep"), [] { BringInStep(*SourceTransport()); }},
        {QStringLiteral("StartLinkAfresh"), [] { EXPECT_FALSE(StartLinkAfresh(*SourceTransport())); }},
        {QStringLiteral("StartSourceLinkAfresh"), [] { EXPECT_FALSE(StartSourceLinkAfresh()); }},
    };
}

// Ways that leave the link as it is when there is nothing to bring in step: they ask nothing of the run.
const QSet<QString> kQuietWhenInStep = {QStringLiteral("BringInStep")};

const QString kOwnedText =
    RunRegistry::RefusalText(QStringLiteral("Output Sequencer"), RunRegistry::RunRefusal::DoAction);

} // namespace

TEST_F(SourceOwnerExchange, AnotherWindowsCommandsAndQueriesAreRefusedNotQueued)
{
    QString sent;
    LinkLoss loss;
    QString reply = QStringLiteral("not asked");
    ErrorQueueRead read;
    FetchedBlock fetched;
    AsHandlerOf(other, [&] {
        EXPECT_EQ(AdmissionRefusal(WirePurpose::WindowCode), kOwnedText);
        sent = SendCommand(0, QStringLiteral("volt 100"));
        SendCommandNoCheck(0, QStringLiteral("abort"));
        SendMeasurementCommand(0, QStringLiteral("meas:volt?"));
        reply = QueryCommand(0, QStringLiteral("trig:stat?"), 2, &loss);
        read = ReadSourceErrorQueue(0);
        BlockFetch fetch;
        fetch.query = QStringLiteral("trac:data? 1");
        fetched = FetchBlock(0, fetch);
    });
    EXPECT_EQ(sent, kOwnedText);
    EXPECT_EQ(reply, QString());
    EXPECT_EQ(loss.kind, LinkLoss::Kind::InUse);
    EXPECT_EQ(LostLinkCause(loss), QStringLiteral("\"trig:stat?\" not sent: the run in \"Output Sequencer\" is under "
                                                  "way; do this after it ends or is stopped"));
    EXPECT_TRUE(read.text.isEmpty());
    EXPECT_EQ(fetched.notSent, kOwnedText);
    EXPECT_EQ(host().StatusText(1), kOwnedText);
    EXPECT_EQ(QueuedCommandCount(), 0);
    // Nothing goes out later either: the run ends, and the exchange is used again.
    running = false;
    AsHandlerOf(other, [] { SendCommandNoCheck(0, QStringLiteral("*cls")); });
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("*cls")});
}

TEST_F(SourceOwnerExchange, TheRunsOwnWindowCodeNoWindowRunsAndThePowerCutGoOut)
{
    AsHandlerOf(runWindow, [] { SendCommandNoCheck(0, QStringLiteral("list:dwell 1")); });
    SendCommandNoCheck(0, QStringLiteral("trig:coun 1"));   // no window's handler: the program's own code
    AsHandlerOf(other, [] {
        const OperatorPowerCut cut;
        SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
    });
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("list:dwell 1"), QStringLiteral("trig:coun 1"), QStringLiteral("abort;:outp off")}));
}

TEST_F(SourceOwnerExchange, ThePowerCutEndsTheRunAsStoppedAndKeepsTheRelayOpenUntilTheRunHasEnded)
{
    RunOutcome outcome;
    RunOutcome later;
    {
        const auto scope = outcome.Begin();
        AsHandlerOf(other, [] {
            RunOutcome::EndRunsForOutputOpened();
            const OperatorPowerCut cut;
            SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
        });
        // The run's polls find its list aborted: it fails nothing more, and ends as the operator stopped it.
        outcome.Fail(QStringLiteral("Test aborted: the list stopped."));
        EXPECT_EQ(outcome.Ending(), RunOutcome::End::Stopped);
        EXPECT_TRUE(outcome.TheEnd().outputOpened);
        // Its restore, or anyone's, closes nothing while it goes on.
        const qint64 restoreFrom = link.WrittenUpTo();
        AsHandlerOf(runWindow, [] {
            SendCommandNoCheck(0, QStringLiteral("volt:mode fix;:outp on"));
            EXPECT_EQ(SendCommand(0, QStringLiteral("outp 1")), QString());
            SendCommandNoCheck(0, QStringLiteral("OUTP:STAT ON"));
            SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
        });
        EXPECT_EQ(SentAfter(restoreFrom), QStringList{QStringLiteral("inst:coup all")});
    }
    running = false;
    // The next run is the operator's own again: its relay closes, and its stop is an ordinary one.
    const qint64 nextRunFrom = link.WrittenUpTo();
    const auto scope = later.Begin();
    SendCommandNoCheck(0, QStringLiteral("outp 1"));
    EXPECT_EQ(SentAfter(nextRunFrom), QStringList{QStringLiteral("outp 1")});
    later.Stop();
    EXPECT_FALSE(later.TheEnd().outputOpened);
}

namespace {
// A timer of no window that runs `action` `ms` clock ms from now: code no handler runs, inside the wait then
// in progress.
void SoonInTheWait(double ms, std::function<void()> action)
{
    QTimer::singleShot(int(std::max<qint64>(1, Clock::ToRealMs(ms))), std::move(action));
}
// The operator's power cut as the main window makes it: its command, in its own scope.
void CutThePower()
{
    const OperatorPowerCut cut;
    SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
}
} // namespace

// Ownership is lifted for the power cut's own commands only: a timer's turn that comes in one of its waits,
// and another window's follow-up it runs on its way, are refused under the run as ever.
TEST_F(SourceOwnerExchange, ThePowerCutLiftsOwnershipForItsOwnCommandsOnly)
{
    AsHandlerOf(other, [&] {
        const OperatorPowerCut cut;
        QTimer turn(&other);
        turn.setSingleShot(true);
        QObject::connect(&turn, &QTimer::timeout, &other, [] { SendCommandNoCheck(0, QStringLiteral("volt 5")); });
        turn.start(0);
        bool turned = false;
        QObject::connect(&turn, &QTimer::timeout, [&turned] { turned = true; });
        WaitUntil([&turned] { return turned; }, 2000);
        RunWhenStepEnds([this] {
            const WindowHandlerScope as(&other);
            SendCommandNoCheck(0, QStringLiteral("curr 3"));
        });
        SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
        EXPECT_EQ(QueryCommand(0, QStringLiteral("outp?"), 2), QStringLiteral("0"));
    });
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("abort;:outp off"), QStringLiteral("outp?")}));
    EXPECT_EQ(host().StatusText(1), kOwnedText);
}

// The program's close lifts no ownership: between the close and the runs' end only the close's own steps go
// out; another window's command, and a timer's turn in a wait of the close, are refused as under a run.
TEST_F(SourceOwnerExchange, TheCloseLiftsOwnershipForItsOwnStepsOnly)
{
    gProgramClosing = true;
    AsHandlerOf(other, [] { SendCommandNoCheck(0, QStringLiteral("volt 5")); });
    AsHandlerOf(other, [&] {
        const SourceOwnershipLifted closing(WirePurpose::CloseSteps);
        bool turned = false;
        SoonInTheWait(0, [this, &turned] {
            const WindowHandlerScope as(&other);
            SendCommandNoCheck(0, QStringLiteral("curr 3"));
            turned = true;
        });
        WaitUntil([&turned] { return turned; }, 2000);
        EXPECT_EQ(QueryCommand(0, QStringLiteral("OUTP?"), 2), QStringLiteral("0"));
        SendCommandNoCheck(0, QStringLiteral("*cls"));
    });
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("OUTP?"), QStringLiteral("*cls")}));
}

// Asked while a step waits for its reply (answered late, or never), the power cut goes out as soon as that
// step has returned: before the commands another handler queued behind the step, and before the next command
// of the code below it. A command queued there that would close the relay is not sent.
TEST_F(SourceOwnerExchange, ThePowerCutGoesOutAsSoonAsTheStepInProgressReturns)
{
    running = false;
    Clock::SetSpeed(4);
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        ResetExchange();
        link.Source().ClearLog();
        FakeFaults faults;
        if (answered) {
            faults.lateAt = QStringLiteral("volt?");
            faults.lateAtMs = 600;
        } else {
            faults.unansweredAt = QStringLiteral("volt?");
        }
        link.Source().SetFaults(faults);
        gLanTimeout = 1000;
        qint64 askedAt = 0;
        qint64 returnedAt = 0;
        AsHandlerOf(other, [&] {
            QTimer inTheStep;
            inTheStep.setInterval(1);
            QObject::connect(&inTheStep, &QTimer::timeout, [&] {
                if (ExchangeWaitingQuery() != QLatin1String("volt?")) return;
                inTheStep.stop();
                SendCommandNoCheck(0, QStringLiteral("freq 50"));
                SendCommandNoCheck(0, QStringLiteral("outp 1"));
                askedAt = Clock::NowMs();
                CutPowerWhenStepEnds([] { CutThePower(); }, {}, [](const QString&) { ADD_FAILURE() << "the cut was dropped"; });
                EXPECT_TRUE(PowerCutWaiting());
            });
            inTheStep.start();
            QueryCommand(0, QStringLiteral("volt?"), 2);
            returnedAt = Clock::NowMs();
            SendCommandNoCheck(0, QStringLiteral("curr 2"));
        });
        link.Source().SetFaults({});
        EXPECT_FALSE(PowerCutWaiting());
        EXPECT_GT(askedAt, 0);
        EXPECT_LE(returnedAt - askedAt, 2000 + 500);
        EXPECT_EQ(Sent(), (QStringList{QStringLiteral("volt?"), QStringLiteral("abort;:outp off"), QStringLiteral("freq 50"),
                                       QStringLiteral("curr 2")}));
    }
    Clock::SetSpeed(1);
}

// What was in progress when the operator cut the power (here a handler of a window waiting, no run at all)
// never closes the relay again, a recall of a register included, and its end can say so; what the operator
// starts after it has returned closes the relay as ever.
TEST_F(SourceOwnerExchange, WhatWasInProgressAtThePowerCutNeverClosesTheRelayAgain)
{
    running = false;
    QString shownAtTheEnd;
    AsHandlerOf(other, [&] {
        SendCommandNoCheck(0, QStringLiteral("volt 10"));
        bool cut = false;
        SoonInTheWait(20, [&cut] {
            CutPowerWhenStepEnds([] { CutThePower(); }, {});
            cut = true;
        });
        WaitUntil([&cut] { return cut; }, 2000);
        SendCommandNoCheck(0, QStringLiteral("OUTP ON"));
        EXPECT_EQ(host().StatusText(1), QStringLiteral("\"OUTP ON\" not sent: the output relay was opened by the operator."));
        EXPECT_EQ(SendCommand(0, QStringLiteral("*rcl 1")), QString());
        SendCommandNoCheck(0, QStringLiteral("inst:coup all"));
        shownAtTheEnd = TakeRelayKeptOpenText();
    });
    EXPECT_EQ(shownAtTheEnd, QStringLiteral("\"*rcl 1\" not sent: the output relay was opened by the operator."));
    EXPECT_EQ(TakeRelayKeptOpenText(), QString());
    AsHandlerOf(other, [] {
        SendCommandNoCheck(0, QStringLiteral("outp on"));
        SendCommandNoCheck(0, QStringLiteral("*rcl 2"));
    });
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("volt 10"), QStringLiteral("abort;:outp off"), QStringLiteral("inst:coup all"),
                                   QStringLiteral("outp on"), QStringLiteral("*rcl 2")}));
}

// A waveform transfer holds the exchange as one step: the power cut asked during it goes out between two of
// its whole commands, never inside one.
TEST_F(SourceOwnerExchange, ThePowerCutGoesOutBetweenTwoCommandsOfATransfer)
{
    running = false;
    AsHandlerOf(other, [&] {
        ExchangeTransfer transfer;
        transfer.WritePiece(QStringLiteral("trac:def a,"));
        bool cut = false;
        SoonInTheWait(0, [&cut] {
            CutPowerWhenStepEnds([] { CutThePower(); }, {});
            cut = true;
        });
        WaitUntil([&cut] { return cut; }, 2000);
        transfer.WriteLastPiece(QStringLiteral("4096"));
        EXPECT_TRUE(PowerCutWaiting());
        transfer.Write(QStringLiteral("trac:data a,1"));
    });
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("trac:def a,4096"), QStringLiteral("abort;:outp off"), QStringLiteral("trac:data a,1")}));
}

// A step of many queries lets the power cut out between any two of them: a checked command whose error read
// goes on for 32 entries (a queue that does not empty) on a source 1 s late, the cut asked during the third
// "SYST:ERR?". "abort;:outp off" is the next line after that query's answer, its read-back follows, the error
// read goes on to its bound, and the cut's own error read comes after it, taking what is left.
TEST_F(SourceOwnerExchange, ThePowerCutGoesOutBetweenTwoQueriesOfAnErrorRead)
{
    running = false;
    Clock::SetSpeed(5);
    FakeFaults faults;
    faults.replyDelayMs = 1000;
    faults.refuseAt = QStringLiteral("curr 7");
    faults.errorCode = -100;
    faults.errorText = QStringLiteral("Command error");
    faults.errorAfter = QStringLiteral("SYST:ERR?");
    faults.errorRepeat = 34;   // each entry read queues another, 34 times
    link.Source().SetFaults(faults);
    QString checked;
    QString cutsOwn = QStringLiteral("not read");
    AsHandlerOf(other, [&] {
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ExchangeWaitingQuery() != QLatin1String("SYST:ERR?") || link.Source().Lines().count(QStringLiteral("SYST:ERR?")) < 3)
                return;
            poll.stop();
            CutPowerWhenStepEnds([&cutsOwn] {
                const OperatorPowerCut cut;
                SendCommandNoCheck(0, QStringLiteral("abort;:outp off"));
                EXPECT_EQ(QueryCommand(0, QStringLiteral("outp?"), 2), QStringLiteral("0"));
                EXPECT_TRUE(PowerCutInsideAStep());
                cutsOwn = GetSourceErrors(0);   // queued behind the step it interrupted
            });
        });
        poll.start();
        checked = SendCommand(0, QStringLiteral("curr 7"));
    });
    ASSERT_TRUE(WaitUntil([] { return QueuedCommandCount() == 0 && !ExchangeInUse(); }, 10000));
    const QStringList lines = Sent();
    const QString all = lines.join(QLatin1String(" | "));
    ASSERT_EQ(lines.mid(0, 5), (QStringList{QStringLiteral("curr 7"), QStringLiteral("*esr?"), QStringLiteral("SYST:ERR?"),
                                            QStringLiteral("SYST:ERR?"), QStringLiteral("SYST:ERR?")}))
        << all.toStdString();
    EXPECT_EQ(lines.value(5), QStringLiteral("abort;:outp off")) << all.toStdString();
    EXPECT_EQ(lines.value(6), QStringLiteral("outp?")) << all.toStdString();
    // Within one query's time of the handover: the third entry's answer, late by its delay.
    const QList<FakeLogEntry> log = link.Source().Log();
    EXPECT_LE(log.at(5).timeMs - log.at(4).timeMs, faults.replyDelayMs + 500);
    // The interrupted read goes on to its bound, the check's text holding every entry it read; then the cut's.
    EXPECT_EQ(lines.mid(7, kMaxErrorReads - 3), QStringList(kMaxErrorReads - 3, QStringLiteral("SYST:ERR?"))) << all.toStdString();
    EXPECT_EQ(checked.count(QStringLiteral("-100,")), kMaxErrorReads) << checked.toStdString();
    EXPECT_EQ(lines.value(7 + kMaxErrorReads - 3), QStringLiteral("*esr?")) << all.toStdString();
    EXPECT_EQ(cutsOwn, QString());   // deferred: its finding went to panel 1
    EXPECT_EQ(lines.last(), QStringLiteral("SYST:ERR?"));
    EXPECT_FALSE(PowerCutWaiting());
    Clock::SetSpeed(1);
}

// The same for a way back's marker: the link owes a reply (its query went unanswered), and the next query's
// step writes the marker, which the source answers late. The cut asked while the marker is on the wire goes out
// once it has its answer, before the way back's error read and the step's own query, which go on after it.
// (The register's set back that the answer asks for is a command written with it.)
TEST_F(SourceOwnerExchange, ThePowerCutGoesOutBetweenAWayBacksMarkerAndTheQueryAfterIt)
{
    running = false;
    Clock::SetSpeed(10);
    FakeFaults faults;
    faults.unansweredAt = QStringLiteral("volt?");
    faults.unansweredRepeat = 1;
    faults.lateAt = QStringLiteral("*ESE?;*ESE");
    faults.lateAtMs = 800;
    link.Source().SetFaults(faults);
    gLanTimeout = 2000;
    AsHandlerOf(other, [] { QueryCommand(0, QStringLiteral("volt?"), 1); });
    ASSERT_EQ(OwedReplies(), 1);
    const qint64 mark = link.WrittenUpTo();
    QString reply;
    AsHandlerOf(other, [&] {
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (link.Source().LinesAfter(mark).filter(QStringLiteral("*ESE?;*ESE")).isEmpty()) return;
            poll.stop();
            CutPowerWhenStepEnds([] { CutThePower(); });
        });
        poll.start();
        reply = QueryCommand(0, QStringLiteral("curr?"), 2);
    });
    const QStringList lines = SentAfter(mark);
    const QString all = lines.join(QLatin1String(" | "));
    ASSERT_TRUE(lines.value(0).startsWith(QStringLiteral("*ESE?;*ESE "))) << all.toStdString();
    // Next the cut (after the register's set back, a command the marker's answer asks for): no query between.
    const qsizetype off = lines.indexOf(QStringLiteral("abort;:outp off"));
    ASSERT_GE(off, 1) << all.toStdString();
    for (const QString& l : lines.mid(1, off - 1)) EXPECT_FALSE(l.contains(u'?')) << all.toStdString();
    EXPECT_EQ(lines.value(off + 1), QStringLiteral("*esr?")) << all.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("curr?")) << all.toStdString();
    EXPECT_FALSE(reply.isEmpty());
    EXPECT_FALSE(PowerCutWaiting());
    Clock::SetSpeed(1);
}

TEST(SourceOwnerRelay, WhatClosesTheOutputRelay)
{
    for (const char* closes : {"outp on", "OUTP 1", ":outp:stat on", "abort;:outp on", "output:state ON", "volt 10;:OUTP ON "})
        EXPECT_TRUE(ClosesOutputRelay(QString::fromLatin1(closes))) << closes;
    for (const char* leaves : {"outp off", "outp 0", "abort;:outp off", "outp?", "OUTP:TTLT:STAT ON", "outp:ttlt 1",
                               "OUTP:TTLT:MODE FSTR", "outp:prot:cle"})
        EXPECT_FALSE(ClosesOutputRelay(QString::fromLatin1(leaves))) << leaves;
}

TEST_F(SourceOwnerExchange, EveryWayTheHeadersDeclareIsInTheTable)
{
    QSet<QString> declared = DeclaredNames(QStringLiteral("io/exchange.h")) + DeclaredNames(QStringLiteral("io/rawreply.h")) +
                             DeclaredNames(QStringLiteral("io/wirestep.h"));
    ASSERT_TRUE(declared.contains(QStringLiteral("SendCommand")));   // the reading of the header works
    QSet<QString> known = kNoWayOntoTheWire;
    for (const auto& [name, way] : Ways()) known.insert(name);
    EXPECT_EQ(declared - known, QSet<QString>()) << "a declaration neither tried as a way onto the wire nor named as none";
    EXPECT_EQ(known - declared, QSet<QString>()) << "the table names what the headers no longer declare";
}

TEST_F(SourceOwnerExchange, UnderAnotherWindowsRunEveryWayIsRefusedAndWritesNothing)
{
    const QString owned = RunRegistry::RefusalText(QStringLiteral("Output Sequencer"), RunRegistry::RunRefusal::DoAction);
    for (const auto& [name, way] : Ways()) {
        SCOPED_TRACE(name.toStdString());
        host().SetStatusText(1, QString());
        AsHandlerOf(other, way);
        if (!kQuietWhenInStep.contains(name)) {
            EXPECT_EQ(host().StatusText(1), owned);
        }
        EXPECT_EQ(QueuedCommandCount(), 0);
        EXPECT_EQ(Sent(), QStringList());
    }
}

TEST_F(SourceOwnerExchange, AfterTheReleaseNoWayWritesAnything)
{
    running = false;
    ReturnSourceToLocal();
    ASSERT_EQ(Sent(), QStringList{QStringLiteral("SYST:LOC")});
    for (const auto& [name, way] : Ways()) {
        SCOPED_TRACE(name.toStdString());
        if (name == QStringLiteral("ExchangeTransfer")) {
            // Not refused: each of its writes writes nothing.
            ExchangeTransfer transfer;
            transfer.Write(QStringLiteral("trac:def w,1"));
            continue;
        }
        if (name == QStringLiteral("StartLinkAfresh") || name == QStringLiteral("StartSourceLinkAfresh")) {
            EXPECT_FALSE(StartSourceLinkAfresh());
            continue;
        }
        AsHandlerOf(other, way);
    }
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("SYST:LOC")});
}

namespace {

// What the admission decides for each purpose: under another window's run (asked by that window's handler),
// by the run's own window, and once the source was released.
struct PurposeCase {
    WirePurpose purpose;
    const char* name;
    bool ownedAsks;   // refused under another window's run
};
const PurposeCase kPurposes[] = {
    {WirePurpose::WindowCode, "WindowCode", true},     {WirePurpose::RunCode, "RunCode", true},
    {WirePurpose::LinkUpkeep, "LinkUpkeep", true},     {WirePurpose::OperatorOpen, "OperatorOpen", false},
    {WirePurpose::CloseSteps, "CloseSteps", false},    {WirePurpose::QueuedCommand, "QueuedCommand", false},
};

} // namespace

TEST_F(SourceOwnerExchange, TheAdmissionDecidesReleasedThenOwnedForEachPurpose)
{
    for (const PurposeCase& c : kPurposes) {
        SCOPED_TRACE(c.name);
        // Another window's handler under the run: refused with the run's text where the purpose asks who owns
        // the source, and then no step opens.
        host().SetStatusText(1, QString());
        AsHandlerOf(other, [&] {
            WireAdmission admitted = AdmitToWire(c.purpose);
            EXPECT_FALSE(admitted.Released());
            EXPECT_EQ(admitted.Refusal(), c.ownedAsks ? kOwnedText : QString());
            const std::optional<WireStep> step = std::move(admitted).Open();
            EXPECT_EQ(step.has_value(), !c.ownedAsks);
            EXPECT_EQ(WireStepOpenHere(), !c.ownedAsks);
            if (step) {
                EXPECT_EQ(step->Purpose(), c.purpose);
            }
        });
        EXPECT_EQ(host().StatusText(1), c.ownedAsks ? kOwnedText : QString());
        EXPECT_FALSE(WireStepOpenHere());
        // The run's own window: every purpose opens its step, once: an admission opened or moved from opens
        // nothing more; moved, the step is still the one step.
        AsHandlerOf(runWindow, [&] {
            WireAdmission admitted = AdmitToWire(c.purpose);
            WireAdmission movedAdmission(std::move(admitted));
            EXPECT_FALSE(std::move(admitted).Open().has_value());
            EXPECT_FALSE(WireStepOpenHere());
            std::optional<WireStep> step = std::move(movedAdmission).Open();
            ASSERT_TRUE(step.has_value());
            EXPECT_FALSE(std::move(movedAdmission).Open().has_value());
            const WireStep moved = std::move(*step);
            step.reset();
            EXPECT_TRUE(WireStepOpenHere());
            EXPECT_TRUE(moved.StillGoes());
        });
        EXPECT_FALSE(WireStepOpenHere());
        // Asked before acting, with no step: the same decision, for the code that runs and for a named
        // window, and nothing said.
        host().SetStatusText(1, QString());
        const QString refused = c.ownedAsks ? kOwnedText : QString();
        AsHandlerOf(other, [&] { EXPECT_EQ(AdmissionRefusal(c.purpose), refused); });
        AsHandlerOf(runWindow, [&] { EXPECT_EQ(AdmissionRefusal(c.purpose, &other), refused); });
        AsHandlerOf(other, [&] { EXPECT_EQ(AdmissionRefusal(c.purpose, &runWindow), QString()); });
        EXPECT_EQ(AdmissionRefusal(c.purpose, nullptr), QString());
        EXPECT_EQ(host().StatusText(1), QString());
        EXPECT_FALSE(WireStepOpenHere());
    }
    // The lifts: under them what the code asks is admitted for the lift's purpose, and asked before, it goes.
    for (const WirePurpose lift : {WirePurpose::OperatorOpen, WirePurpose::CloseSteps}) {
        AsHandlerOf(other, [&] {
            const SourceOwnershipLifted lifted(lift);
            EXPECT_EQ(AdmissionRefusal(WirePurpose::WindowCode), QString());
            const WireAdmission admitted = AdmitToWire(WirePurpose::WindowCode);
            EXPECT_TRUE(admitted.Goes());
            EXPECT_EQ(admitted.Purpose(), lift);
        });
    }
    // Released: nothing is admitted, for any purpose.
    running = false;
    ReturnSourceToLocal();
    ASSERT_EQ(Sent(), QStringList{QStringLiteral("SYST:LOC")});
    for (const PurposeCase& c : kPurposes) {
        SCOPED_TRACE(c.name);
        WireAdmission admitted = AdmitToWire(c.purpose);
        EXPECT_TRUE(admitted.Released());
        EXPECT_FALSE(std::move(admitted).Open().has_value());
    }
}

TEST_F(SourceOwnerExchange, UnderAnotherWindowsRunTheLinksUpkeepIsRefusedAndAWriteWithoutItsStepFails)
{
    AsHandlerOf(other, [&] {
        // The identification and the interface's changes: refused, naming the run, nothing written.
        QString message;
        bool failed = false;
        try {
            IdentifyOverLan(QStringLiteral("127.0.0.1"), 5025, message, failed);
            ADD_FAILURE() << "the identification was not refused";
        } catch (const ProgramError& e) {
            EXPECT_EQ(e.Description(), kOwnedText);
        }
        EXPECT_FALSE(OpenSourceInterface());
        EXPECT_FALSE(StartSourceLinkAfresh());
        // No upkeep step opens there, and a transport's write made without one fails the test that makes it.
        EXPECT_FALSE(AdmitToWire(WirePurpose::LinkUpkeep).Open().has_value());
        EXPECT_NONFATAL_FAILURE(
            {
                try {
                    TransportSteps(*SourceTransport()).WritePlain(QStringLiteral("*idn?"));
                } catch (const ProgramError&) {
                }
            },
            "came outside the exchange's step");
    });
    EXPECT_EQ(Sent(), QStringList());
}
