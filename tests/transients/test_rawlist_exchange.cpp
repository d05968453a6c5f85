#include "transients/rawlist_exchange.h"

#include "fakesource/fakelink.h"
#include "link/globals.h"
#include "link/transports.h"
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class RawListExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        Clock::SetSpeed(20);
        ASSERT_TRUE(link.UseLan());
        link.Source().ClearLog();
    }
    void TearDown() override
    {
        ResetInterfaceObjects();
        Clock::SetSpeed(1);
    }
    // The lines the source received, once `count` have arrived (bounded wait).
    QStringList Lines(qsizetype count)
    {
        QElapsedTimer t;
        t.start();
        while (link.Source().Lines().size() < count && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return link.Source().Lines();
    }
    FakeLink link;
};

void SetList(ListData& d, int list, const QStringList& points)
{
    for (int i = 0; i < points.size(); ++i) d.at(list, i + 1) = ListCell::FromText(points[i]);
    d.at(list, 0) = ListCell::FromInteger(points.size());
}

// Lists written to the source come back as the source answers them; the queries go in the read-back order.
TEST_F(RawListExchange, WriteAndReadBack)
{
    RawListContext ctx;
    ctx.advanced = true;
    ctx.series = "KQ";
    ctx.threePhase = true;
    ListData d;
    SetList(d, ListDwell, {"0.5", "1"});
    SetList(d, ListVoltA, {"120", "100"});
    SetList(d, ListSlewA, {"1000", "1000"});
    SetList(d, ListFuncA, {"sin", "square"});
    SetList(d, ListVoltC, {"5"});
    SetList(d, ListRepeat, {"0", "0"});
    const QStringList sent{"inst:coup none", BuildListCommand(d, ListDwell, ctx), BuildListCommand(d, ListVoltA, ctx),
                           BuildListCommand(d, ListSlewA, ctx), BuildListCommand(d, ListFuncA, ctx),
                           BuildListCommand(d, ListVoltC, ctx), BuildListCommand(d, ListRepeat, ctx), "list:coun 5"};
    SendListCommands(sent);
    Lines(sent.size());
    link.Source().ClearLog();

    ListData back;
    ReadSourceLists(back, ctx);
    EXPECT_EQ(ReadRepeatCount(), "5");
    EXPECT_EQ(back.count(ListDwell), 2);
    EXPECT_EQ(back.at(ListDwell, 2), ListCell::FromNumber(1));
    EXPECT_EQ(back.at(ListFuncA, 2), ListCell::FromText("SQUARE"));
    EXPECT_EQ(back.count(ListVoltB), 0);
    EXPECT_EQ(back.at(ListVoltC, 1), ListCell::FromNumber(5));
    QStringList received;
    for (const QString& l : link.Source().Lines())
        if (!l.startsWith("*esr", Qt::CaseInsensitive) && !l.startsWith("SYST:ERR", Qt::CaseInsensitive)) received << l.trimmed();
    EXPECT_EQ(received, QStringList({"list:dwell:points?", "list:dwell?", "list:freq:points?", "list:freq:slew:points?",
                                     "inst:nsel 1;:list:volt:points?", "inst:nsel 1;:list:volt?",
                                     "list:volt:slew:points?", "list:volt:slew?",
                                     "inst:nsel 1;:list:func:points?", "inst:nsel 1;:list:func?",
                                     "inst:nsel 2;:list:volt:points?", "list:volt:slew:points?",
                                     "inst:nsel 2;:list:func:points?", "inst:nsel 3;:list:volt:points?",
                                     "inst:nsel 3;:list:volt?", "list:volt:slew:points?",
                                     "inst:nsel 3;:list:func:points?", "list:rep:points?", "list:rep?",
                                     "list:ttlt:points?", "list:coun?"}));
}

TEST(RawListSimulation, NoReplyReadsEmpty)
{
    ResetProgramState();
    ListData d;
    SetList(d, ListDwell, {"7"});
    ReadSourceLists(d, RawListContext{});
    EXPECT_EQ(d.count(ListDwell), 0);
    EXPECT_EQ(d.at(ListDwell, 1), ListCell::FromText("7"));   // the points stay as they were
    EXPECT_EQ(ReadRepeatCount(), "1");
}

} // namespace
