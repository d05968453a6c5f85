// The start gate of runs and measurement passes: a start asked while an exchange step is on the stack
// waits from its window's timer and runs once the exchange is free; closing the window drops it; a wait
// past its bound gives one message and starts nothing.
#include "link/startgate.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QPointer>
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
