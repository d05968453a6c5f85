#include "setuprig.h"
#include "io/programreset.h"

#include "common/testutil.h"
#include "core/globals.h"
#include "link/modeltable.h"
#include "core/host.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/gpib/gpib.h"
#include "setup/state.h"

void SetupRig::SetUp()
{
    ResetProgramState();
    ResetSetupState();
    gCmdDelay = 1;
    gLanRecDelay = 1;
    gLanTimeout = 1000;
    gAppTitle = QStringLiteral("KQ GUI");
    // Replies travel in real time: at 10 times the speed a reply has 100 real ms before the 1 s time-out,
    // enough on a busy machine (at 50, 20 ms were sometimes too few).
    Clock::SetSpeed(10);
    ClearMsgBoxLog();
    SetMsgBoxResponder(nullptr);
}

void SetupRig::TearDown()
{
    SetMsgBoxResponder(nullptr);
    ResetInterfaceObjects();
    SetGpibBackend(nullptr);
    link.reset();
    ResetSetupState();
    Clock::SetSpeed(1);
}

FakeSource& SetupRig::Connect(int model, float firmware, const FakeProfile& profile)
{
    link = std::make_unique<FakeLink>(profile);
    SetModelParameters(model);
    gModelIndex = model;
    gFirmwareRevNum = firmware;
    gFirmwareRev = QString::number(firmware, 'f', 2);
    EXPECT_TRUE(link->UseLan());
    link->Source().ClearLog();
    return link->Source();
}

QStringList SetupRig::Traffic(qsizetype count)
{
    auto lines = [this] {
        return WithoutErrorQueueReads(link->Source().Lines(), true);
    };
    if (count > 0) WaitUntil([&] { return lines().size() >= count; }, 2000.0 * Clock::Speed());
    return lines();
}

QStringList MsgBoxPrompts()
{
    QStringList out;
    for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
    return out;
}
