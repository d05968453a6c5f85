// The start gate of runs and measurement passes: nothing waits at it. A start asked while another
// window's run is under way is refused at once with the run's text; one asked while a step is in progress
// (the exchange in use, a meter reading, a measurement pass, another handler's wait) is refused at once,
// naming the step; otherwise it runs now. What follows queued commands waits, bounded, for the exchange.
#include "link/startgate.h"

#include "common/timescale.h"
#include "core/host.h"
#include "io/exchange.h"
#include "io/waits.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"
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
        gWattHourBusy = gMeasBusy = false;
        Clock::SetSpeed(1);
    }
    // A gate of the window, the texts it shows noted in `shown`.
    RunStartGate* Gate()
    {
        return new RunStartGate(window.get(), [this](const QString& t) { shown << t; });
    }
    // Lets timers run (`clockMs` of the program's clock).
    static void Pass(double clockMs)
    {
        WaitUntil([] { return false; }, clockMs);
    }

    std::unique_ptr<QWidget> window;
    std::optional<ExchangeHold> hold;
    QStringList shown;
    int started = 0;
};

TEST_F(StartGate, AFreeStartRunsAtOnceAndTheNextStartTakesARefusalAway)
{
    RunStartGate* gate = Gate();
    EXPECT_TRUE(gate->Free());
    EXPECT_TRUE(gate->Start([this] { ++started; }));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(shown.isEmpty());
    hold.emplace();
    EXPECT_FALSE(gate->Free());
    EXPECT_FALSE(gate->Admit());
    hold.reset();
    EXPECT_TRUE(gate->Admit());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Not started: the exchange with the source is in use."), QString()}));
}

// A start asked inside the wait of another window's handler that is no step (a pause after a step) would
// run inside that wait: it is refused at once, and nothing starts once that handler has returned.
TEST_F(StartGate, AStartInsideAnotherHandlersWaitIsRefusedAndNothingStartsAfter)
{
    RunStartGate* gate = Gate();
    QWidget other;
    other.show();
    bool refused = false;
    QTimer::singleShot(int(Clock::ToRealMs(50)), &other, [&] { refused = !gate->Start([this] { ++started; }); });
    {
        const WindowHandlerScope handler(&other);   // the other window's handler pauses 300 ms
        WaitUntil([] { return false; }, 300);
    }
    Pass(200);
    EXPECT_TRUE(refused);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Not started: another action is still in progress.")});
}

// Once the program's close has begun, nothing starts and nothing is said.
TEST_F(StartGate, NothingStartsOnceTheProgramsCloseHasBegun)
{
    RunStartGate* gate = Gate();
    gProgramClosing = true;
    EXPECT_FALSE(gate->Start([this] { ++started; }));
    EXPECT_FALSE(gate->StartSteps([this] { ++started; }));
    EXPECT_FALSE(gate->Admit());
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

// What follows the queued commands (a lock's read-back) runs from the event loop once the exchange is free,
// never inside the step; one that never finds it free is dropped at its bound, saying so.
TEST_F(StartGate, WhatFollowsTheQueuedCommandsRunsOnceTheExchangeIsFreeWithinItsBound)
{
    hold.emplace();
    bool ranInStep = false;
    AfterQueuedCommands([&] {
        ++started;
        ranInStep = ExchangeInUse();
    });
    Pass(300);
    EXPECT_EQ(started, 0);
    hold.reset();
    EXPECT_EQ(started, 0);   // not inline in the step's end
    EXPECT_TRUE(WaitUntil([this] { return started > 0; }, 2000));
    EXPECT_FALSE(ranInStep);

    started = 0;
    Clock::SetSpeed(100);
    hold.emplace();
    AfterQueuedCommands([this] { ++started; });
    Pass(double(kAfterQueuedBoundMs) + 1000);
    hold.reset();
    Pass(1000);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(statusHost().StatusText(1),
              QStringLiteral("Not done after the queued commands: the exchange with the source is in use."));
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
    QTimer::singleShot(int(Clock::ToRealMs(500)), gateB, [&] { refused = !gateB->Start([this] { ++started; }); });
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

// Every refusal, by what is going on when the start is asked: another window's run beats any step (the step
// may well be the run's own), timer steps start beside a run, and each step is named.
TEST_F(RunAfterRun, EachRefusalNamesWhatHoldsTheStart)
{
    enum class Step { None, Exchange, MeterTick, MeasPass, HandlersWait };
    struct Case {
        bool run;
        Step step;
        bool steps;          // a timer's steps (StartSteps)
        const char* text;    // what the window shows; null: it starts
    };
    const Case cases[] = {
        {false, Step::None, false, nullptr},
        {false, Step::Exchange, false, "Not started: the exchange with the source is in use."},
        {false, Step::MeterTick, false, "Not started: a watt-hour meter reading is in progress."},
        {false, Step::MeasPass, false, "Not started: a measurement pass is in progress."},
        {false, Step::HandlersWait, false, "Not started: another action is still in progress."},
        {false, Step::MeasPass, true, "Not started: a measurement pass is in progress."},
        {true, Step::None, false, ""},
        {true, Step::Exchange, false, ""},
        {true, Step::MeterTick, false, ""},
        {true, Step::HandlersWait, false, ""},
        {true, Step::Exchange, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.run << ' ' << int(c.step) << ' ' << c.steps);
        shown.clear();
        ClearMsgBoxLog();
        started = 0;
        RunA a;
        a.running = c.run;
        auto gateB = std::unique_ptr<RunStartGate>(Gate());
        if (c.step == Step::Exchange) hold.emplace();
        gWattHourBusy = c.step == Step::MeterTick;
        gMeasBusy = c.step == Step::MeasPass;
        bool ran = false;
        const auto ask = [&] { ran = c.steps ? gateB->StartSteps([this] { ++started; }) : gateB->Start([this] { ++started; }); };
        if (c.step == Step::HandlersWait) {
            QTimer::singleShot(0, &a.window, ask);
            const WindowHandlerScope handler(window.get());
            WaitUntil([&] { return ran || !shown.isEmpty(); }, 2000);
        } else {
            ask();
        }
        hold.reset();
        gWattHourBusy = gMeasBusy = false;
        const QString expected = !c.text ? QString() : *c.text ? QString::fromLatin1(c.text) : kRefused;
        EXPECT_EQ(ran, !c.text);
        EXPECT_EQ(started, c.text ? 0 : 1);
        EXPECT_EQ(shown, c.text ? QStringList{expected} : QStringList());
        if (c.text) {
            ASSERT_EQ(MsgBoxLog().size(), 1);
            EXPECT_EQ(MsgBoxLog().front().prompt, expected);
            EXPECT_TRUE(MsgBoxLog().front().noWait);
        }
        a.running = false;
    }
}

// A Start asked from code during a measurement pass is refused at once, naming the pass; once a run has
// begun in another window, a Start names the run; nothing of either starts later.
TEST_F(RunAfterRun, AStartDuringAPassIsRefusedAtOnceAndOnceARunHasBegunItNamesTheRun)
{
    RunA a;
    RunStartGate* gateB = Gate();
    gMeasBusy = true;
    EXPECT_FALSE(gateB->Start([this] { ++started; }));
    a.running = true;   // a run begins during the pass
    EXPECT_FALSE(gateB->Start([this] { ++started; }));
    gMeasBusy = false;
    Pass(300);
    a.running = false;
    Pass(300);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Not started: a measurement pass is in progress."), kRefused}));
}

// What a run does not refuse: its own window's start (a part of that window asks), and the start of a
// timer's steps (a measurement cycle, a log), whose turns then skip while the run goes on.
TEST_F(RunAfterRun, OwnRunsAndStepsAreNotRefused)
{
    RunA a;
    a.running = true;
    auto* part = new QWidget(&a.window);
    RunStartGate* own = new RunStartGate(part, [this](const QString& t) { shown << t; });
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
