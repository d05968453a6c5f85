// The start gate of runs and measurement passes: a start asked while an exchange step (or another
// handler's wait) is on the stack waits from its window's timer and runs once nothing holds it back;
// closing the window or the program's close drops it; a wait past its bound gives one message that waits
// for nothing and starts nothing. A start asked while another window's run is under way is refused at
// once, and one that waited for a step is refused when a run began meanwhile.
#include "link/startgate.h"

#include "common/timescale.h"
#include "io/exchange.h"
#include "io/waits.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/windowlifetime.h"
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

// A start that waits past its bound: one message (a box that waits for nothing: the gate's timer may
// fire inside a run's wait), nothing started, also once the exchange is free.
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
    EXPECT_TRUE(MsgBoxLog().front().noWait);
    EXPECT_EQ(shown, (QStringList{kWaiting, QString()}));
}

// A start asked inside the wait of another window's handler that is no step (a pause after a step) would
// run inside that wait: it waits until the handler has returned, and starts from the top.
TEST_F(StartGate, AStartInsideAnotherHandlersWaitStartsOnceThatHandlerHasReturned)
{
    RunStartGate* gate = Gate();
    QWidget other;
    other.show();
    bool handlerDone = false, startedAfterIt = false;
    QTimer::singleShot(int(Clock::ToRealMs(50)), &other, [&] {
        EXPECT_FALSE(gate->Start([&] {
            ++started;
            startedAfterIt = handlerDone;
        }));
    });
    {
        const WindowHandlerScope handler(&other);   // the other window's handler pauses 300 ms
        WaitUntil([] { return false; }, 300);
        EXPECT_EQ(started, 0);
        handlerDone = true;
    }
    EXPECT_TRUE(WaitUntil([this] { return started > 0; }, 2000));
    EXPECT_TRUE(startedAfterIt);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Waiting for the handler in progress to end..."), QString()}));
}

// Once the program's close has begun, a pending start is dropped and none starts any more.
TEST_F(StartGate, NothingStartsOnceTheProgramsCloseHasBegun)
{
    RunStartGate* gate = Gate();
    hold.emplace();
    gate->Start([this] { ++started; });
    ASSERT_TRUE(gate->Pending());
    gProgramClosing = true;
    hold.reset();
    EXPECT_TRUE(WaitUntil([gate] { return !gate->Pending(); }, 2000));
    EXPECT_FALSE(gate->Start([this] { ++started; }));
    EXPECT_FALSE(gate->StartSteps([this] { ++started; }));
    Pass(200);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(shown, (QStringList{kWaiting, QString()}));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

} // namespace

namespace {

// Two windows' runs. Run A sends its first step, waits 2 s of the clock (a wait a Stop ends) and sends
// its second; B's Start is pressed during that wait.
class RunAfterRun : public StartGate {
protected:
    static constexpr qint64 kWaitMs = 2000;
    struct RunA {
        QWidget window;
        bool running = false;
        bool stop = false;
        qint64 waitedMs = -1;   // its wait between the steps took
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
            WaitSeconds(float(kWaitMs) / 1000, stop);
            waitedMs = Clock::NowMs() - before;
            running = false;
        }
    };
    const QString kRefused = RunRegistry::RefusalText(QStringLiteral("Run A"), RunRegistry::RunRefusal::Start);
};

} // namespace

// A Start pressed while another window's run waits between its steps is refused at once, naming the run,
// in the window's status and in a box that waits for nothing; the first run's wait keeps its length, and
// nothing starts after it either. The next start of the window takes the refusal away.
TEST_F(RunAfterRun, AStartDuringAnotherWindowsRunIsRefusedAtOnce)
{
    RunA a;
    RunStartGate* gateB = Gate();
    bool refused = false;
    QTimer::singleShot(int(Clock::ToRealMs(500)), gateB, [&] {
        refused = !gateB->Start([this] { ++started; });
        EXPECT_FALSE(gateB->Pending());
    });
    a.Run();
    EXPECT_TRUE(refused);
    EXPECT_LE(a.waitedMs, kWaitMs + ScaledMs(kWaitMs / 5));   // 1.2 times its length, with the test clock
    Pass(300);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(shown, QStringList{kRefused});
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, kRefused);
    EXPECT_TRUE(MsgBoxLog().front().noWait);
    EXPECT_EQ(MsgBoxLog().front().style & 0x70, int(vbInformation));
    EXPECT_TRUE(gateB->Start([this] { ++started; }));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(shown, (QStringList{kRefused, QString()}));
}

// A start that waits for a step (a meter's reading, a measurement pass, the exchange) looks for a run again
// when that step ends: a run begun meanwhile refuses it then, and it never starts.
TEST_F(RunAfterRun, AStartPendingBehindAStepIsRefusedWhenARunBeganMeanwhile)
{
    enum class Behind { Exchange, MeterTick, MeasPass };
    // Each gate's text names what the start waits for.
    const std::pair<Behind, QString> behinds[] = {{Behind::Exchange, kWaiting},
                                                  {Behind::MeterTick, QStringLiteral("Waiting for WHM Meas")},
                                                  {Behind::MeasPass, QStringLiteral("Waiting for Meas cycle")}};
    for (const auto& [behind, waiting] : behinds) {
        SCOPED_TRACE(int(behind));
        shown.clear();
        ClearMsgBoxLog();
        started = 0;
        RunA a;
        RunStartGate* gateB = Gate();
        if (behind == Behind::Exchange) hold.emplace();
        gWattHourBusy = behind == Behind::MeterTick;
        gMeasBusy = behind == Behind::MeasPass;
        EXPECT_FALSE(gateB->Start([this] { ++started; }));
        ASSERT_TRUE(gateB->Pending());
        a.running = true;   // the run begins while the start waits
        hold.reset();
        gWattHourBusy = gMeasBusy = false;
        EXPECT_TRUE(WaitUntil([gateB] { return !gateB->Pending(); }, 2000));
        a.running = false;
        Pass(200);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(shown, (QStringList{waiting, QString(), kRefused}));
        ASSERT_EQ(MsgBoxLog().size(), 1);
        EXPECT_EQ(MsgBoxLog().front().prompt, kRefused);
        EXPECT_TRUE(MsgBoxLog().front().noWait);
        delete gateB;
    }
}

// The run that begins while a start waits behind a step waits itself (its dwell): the start is refused at
// the gate's next look inside that wait, naming the run, not left waiting for the run's waits to end.
TEST_F(RunAfterRun, AStartPendingBehindAStepIsRefusedInsideTheWaitOfARunBegunMeanwhile)
{
    RunA a;
    RunStartGate* gateB = Gate();
    hold.emplace();
    EXPECT_FALSE(gateB->Start([this] { ++started; }));
    ASSERT_TRUE(gateB->Pending());
    hold.reset();
    bool refusedInRun = false;
    QTimer::singleShot(int(Clock::ToRealMs(kWaitMs / 2)), gateB, [&] { refusedInRun = !gateB->Pending() && a.running; });
    {
        const WindowHandlerScope handler(&a.window);   // the run's own handler waits between its steps
        a.Run();
    }
    EXPECT_TRUE(refusedInRun);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(shown, (QStringList{kWaiting, QString(), kRefused}));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().front().prompt, kRefused);
}

// What a run does not refuse: its own window's start (a part of that window asks), and the start of a
// timer's steps (a measurement cycle, a log), whose turns then skip while the run goes on.
TEST_F(RunAfterRun, OwnRunsAndStepsAreNotRefused)
{
    RunA a;
    a.running = true;
    auto* part = new QWidget(&a.window);
    RunStartGate* own = new RunStartGate(part, {}, [this](const QString& t) { shown << t; });
    EXPECT_TRUE(own->Free());
    EXPECT_TRUE(own->Start([this] { ++started; }));
    RunStartGate* gate = Gate();
    EXPECT_FALSE(gate->Free());
    EXPECT_TRUE(gate->StartSteps([this] { started += 10; }));
    EXPECT_EQ(started, 11);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
    EXPECT_EQ(TurnWaitsForRun(window.get()), QStringLiteral("Waiting for the run in \"Run A\""));
    EXPECT_EQ(TurnWaitsForRun(part), QString());
    a.running = false;
    EXPECT_EQ(TurnWaitsForRun(window.get()), QString());
}
