#include "link/fakesourcetest.h"
#include "io/programreset.h"

#include "fakesource/fakelink.h"
#include "core/globals.h"
#include "link/identify.h"
#include "link/modeltable.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"

void FakeSourceTest::SetUp()
{
    ResetProgramState();
    gCmdDelay = 1;
    gLanRecDelay = 1;
    gLanTimeout = 1000;
    gAppTitle = QStringLiteral("KQ GUI");
    Clock::SetSpeed(clockSpeed);
    ClearMsgBoxLog();
    SetMsgBoxResponder(nullptr);
}

void FakeSourceTest::TearDown()
{
    SetMsgBoxResponder(nullptr);
    ResetInterfaceObjects();
    SetGpibBackend(nullptr);
    Clock::SetSpeed(1);
}

int IdentifyOverLanAndSetModel(FakeLink& link)
{
    const quint16 port = link.Server().StartTcp();
    EXPECT_NE(port, 0);
    QString msg = QStringLiteral("127.0.0.1");
    gInterfaceType = InterfaceLan;
    gModelIndex = OpenAndIdentify(InterfaceLan, port, 0, msg);
    EXPECT_GE(gModelIndex, 0) << msg.toStdString();
    SetModelParameters(gModelIndex);
    link.Source().ClearLog();
    return gModelIndex;
}

QStringList Traffic(const FakeSource& source)
{
    return WithoutErrorQueueReads(source.Lines());
}

QStringList SettledTraffic(const FakeSource& source, qsizetype count)
{
    WaitUntil([&] { return Traffic(source).size() >= count; }, 2000.0 * Clock::Speed());
    return Traffic(source);
}

MsgBoxAnswer Answered(int button)
{
    MsgBoxAnswer a;
    a.button = button;
    return a;
}
