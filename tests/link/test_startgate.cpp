// The start gate of runs and measurement passes: a start asked while an exchange step is on the stack or
// another window's run goes on waits from its window's timer and runs once nothing holds it back; closing
// the window drops it; a wait past its bound gives one message and starts nothing.
#include "link/startgate.h"

#include "common/timescale.h"
#include "io/exchange.h"
#include "io/waits.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/runregistry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

class StartGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        ResetExchange();
        ClearMsgBoxLog();
        window = std::make_unique<QWidget>();
        window->show();
    }
    void TearDown() override
    {
        hold.reset();
        window.reset();
        ResetExchange();
        Clock::SetSpeed(1);
    }
    // A gate of the window with a bound of `boundMs`, its texts noted in `shown`.
    RunStartGate* Gate(qint64 boundMs = RunStartGate::kDefaultBoundMs, std::function<bool()> busy = {})
    {
        return new RunStartGate(window.get(), {}, [this](const QString& t) { shown << t; }, std::move(busy), boundMs);
    }
    // Lets the gate's timer look (`clockMs` of the program's clock).
    static void Pass(double clockMs)
    {
        WaitUntil([] { return false; }, clockMs);
    }

    std::unique_ptr<QWidget> window;
    std::optional<ExchangeHold> hold;
    QStringList shown;
    int started = 0;
};

const QString kWaiting = RunStartGate::Texts().waiting;
const QString kGaveUp = RunStartGate::Texts().gaveUp;

TEST_F(StartGate, AFreeExchangeStartsAtOnceAndABusyOneOnceItIsFree)
{
    RunStartGate* gate = Gate();
    EXPECT_TRUE(gate->Start([this] { ++started; }));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(shown.isEmpty());

    hold.emplace();
    EXPECT_FALSE(gate->Start([this] { started += 10; }));
    // A second start while one waits is dropped.
    EXPECT_FALSE(gate->Start([this] { started += 100; }));
    EXPECT_TRUE(gate->Pending());
    Pass(200);
    EXPECT_EQ(started, 1);
    hold.reset();
    EXPECT_TRUE(WaitUntil([this] { return started > 1; }, 2000));
    EXPECT_EQ(started, 11);
    EXPECT_EQ(shown, (QStringList{kWaiting, QString()}));
    EXPECT_FALSE(gate->Pending());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

// The handler's first line: it goes on when the exchange is free, else it is called anew once it is.
TEST_F(StartGate, AdmitCallsTheHandlerAnewOnceTheExchangeIsFree)
{
    RunStartGate* gate = Gate();
    std::function<void()> handler;
    handler = [&] {
        if (!gate->Admit(handler)) return;
        ++started;
    };
    hold.emplace();
    handler();
    handler();   // dropped: one is pending
    EXPECT_EQ(started, 0);
    hold.reset();
    EXPECT_TRUE(WaitUntil([this] { return started > 0; }, 2000));
    Pass(200);
    EXPECT_EQ(started, 1);
    handler();
    EXPECT_EQ(started, 2);
}

// What holds the start back besides the exchange (the watt-hour meter's reading) holds it as well.
TEST_F(StartGate, TheWindowsOwnBusyHoldsTheStartToo)
{
    bool busy = true;
    RunStartGate* gate = Gate(RunStartGate::kDefaultBoundMs, [&busy] { return busy; });
    EXPECT_FALSE(gate->Start([this] { ++started; }));
    Pass(200);
    EXPECT_EQ(started, 0);
    busy = false;
    EXPECT_TRUE(WaitUntil([this] { return started > 0; }, 2000));
}

// The window closes (its close box, the program hiding it, its deletion) while the start waits: the start
// is dropped, and nothing runs once the exchange is free.
TEST_F(StartGate, ClosingTheWindowDropsThePendingStart)
{
    enum class Close { CloseBox, Hide, Delete };
    for (const Close how : {Close::CloseBox, Close::Hide, Close::Delete}) {
        SCOPED_TRACE(int(how));
        window = std::make_unique<QWidget>();
        window->show();
        shown.clear();
        started = 0;
        QPointer<RunStartGate> gate = Gate();
        hold.emplace();
        gate->Start([this] { ++started; });
        ASSERT_TRUE(gate->Pending());
        if (how == Close::CloseBox) window->close();
        if (how == Close::Hide) window->hide();
        if (how == Close::Delete) window.reset();
        hold.reset();
        Pass(500);
        EXPECT_EQ(started, 0);
        EXPECT_TRUE(MsgBoxLog().isEmpty());
        if (how == Close::Delete) {
            EXPECT_TRUE(gate.isNull());
        } else {
            EXPECT_FALSE(gate->Pending());
            // The waiting text goes.
            EXPECT_EQ(shown, (QStringList{kWaiting, QString()}));
        }
    }
}

// A start that waits past its bound: one message, nothing started, also once the exchange is free.
TEST_F(StartGate, AStartThatWaitsPastItsBoundGivesOneMessageAndStartsNothing)
{
    RunStartGate* gate = Gate(300);
    hold.emplace();
    const qint64 asked = Clock::NowMs();
    gate->Start([this] { ++started; });
    EXPECT_TRUE(WaitUntil([] { return !MsgBoxLog().isEmpty(); }, 5000));
    EXPECT_GE(Clock::NowMs() - asked, 300);
    Pass(300);
    hold.reset();
    Pass(300);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(gate->Pending());
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, kGaveUp);
    EXPECT_EQ(shown, (QStringList{kWaiting, QString()}));
}

} // namespace

namespace {

// Two windows' runs. Run A sends its first step, waits 1 s of the clock (a wait a Stop ends) and sends
// its second; 0.5 s into that wait a timer starts run B (1 s of work) through B's gate.
class RunAfterRun : public StartGate {
protected:
    struct RunA {
        QWidget window;
        bool running = false;
        bool stop = false;
        qint64 waitedMs = -1;   // its wait between the steps took
        qint64 endedAt = -1;
        RunRegistration registration;
        RunA()
        {
            window.setWindowTitle(QStringLiteral("Run A"));
            registration = RunRegistration(&window, RunKind::Run, [this] { return running; }, [this] { stop = true; });
        }
        void Run()
        {
            running = true;
            const qint64 before = Clock::NowMs();
            WaitSeconds(1.0f, stop);
            waitedMs = Clock::NowMs() - before;
            running = false;
            endedAt = Clock::NowMs();
        }
    };
};

} // namespace

// A run started while another window's run waits between its steps waits at its gate, naming that run,
// and starts once the run has ended: the first run's wait is not stretched by the second, and its own
// Stop or the registry's stop (the program's end) reaches it meanwhile.
TEST_F(RunAfterRun, ASecondRunWaitsAtItsGateUntilTheFirstHasEnded)
{
    enum class End { Runs, ItsStop, RegistryStop };
    for (const End end : {End::Runs, End::ItsStop, End::RegistryStop}) {
        SCOPED_TRACE(int(end));
        shown.clear();
        RunA a;
        RunStartGate* gateB = Gate();
        qint64 bStartedAt = -1;
        bool bStartedDuringA = false, bWaited = false;
        QTimer::singleShot(int(Clock::ToRealMs(500)), [&] {
            bWaited = !gateB->Start([&] {
                bStartedAt = Clock::NowMs();
                bStartedDuringA = a.running;
                WaitSeconds(end == End::Runs ? 1.0f : 0.1f);   // B's work: past A's end, were it inside A's wait
            });
            if (end == End::ItsStop) a.stop = true;
            if (end == End::RegistryStop) RunRegistry::StopRunning();
        });
        a.Run();
        EXPECT_TRUE(bWaited);
        EXPECT_LE(a.waitedMs, 1000 + ScaledMs(200));
        if (end != End::Runs) {
            EXPECT_LT(a.waitedMs, 500 + ScaledMs(200));
        }
        ASSERT_TRUE(WaitUntil([&] { return bStartedAt >= 0; }, 5000));
        EXPECT_FALSE(bStartedDuringA);
        EXPECT_GE(bStartedAt, a.endedAt);
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Waiting for the run in \"Run A\" to end..."), QString()}));
        EXPECT_TRUE(MsgBoxLog().isEmpty());
    }
}

// What a run does not wait for: its own window's run (a part of that window asks), and the start of a
// timer's steps (a measurement cycle, a log). A start that waits past its bound for a run names it.
TEST_F(RunAfterRun, OwnRunsAndStepsAreNotHeldAndAGiveUpNamesTheRun)
{
    RunA a;
    a.running = true;
    auto* part = new QWidget(&a.window);
    RunStartGate* own = new RunStartGate(part, {}, [this](const QString& t) { shown << t; });
    EXPECT_TRUE(own->Free());
    RunStartGate* gate = Gate(300);
    EXPECT_FALSE(gate->Free());
    EXPECT_TRUE(gate->StartSteps([this] { ++started; }));
    EXPECT_EQ(started, 1);
    // A run that does not end within the bound: one message naming it, nothing started.
    EXPECT_FALSE(gate->Start([this] { started += 10; }));
    EXPECT_TRUE(WaitUntil([] { return !MsgBoxLog().isEmpty(); }, 5000));
    Pass(200);
    a.running = false;
    Pass(200);
    EXPECT_EQ(started, 1);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, QStringLiteral("The run in \"Run A\" did not end; the run was not started."));
    EXPECT_EQ(TurnWaitsForRun(window.get()), QString());
    a.running = true;
    EXPECT_EQ(TurnWaitsForRun(window.get()), QStringLiteral("Waiting for the run in \"Run A\""));
    EXPECT_EQ(TurnWaitsForRun(part), QString());
}
