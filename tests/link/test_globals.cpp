#include "core/globals.h"
#include "io/programreset.h"
#include "core/host.h"

#include <gtest/gtest.h>

TEST(Globals, ResetRestoresDefaults)
{
    gInterfaceType = InterfaceLan;
    gPhase[1].Voltage = 120;
    gOption[OptAdv] = 1;
    ResetProgramState();
    EXPECT_EQ(gInterfaceType, InterfaceSimulation);
    EXPECT_EQ(gPhase[1].Voltage, 0.0f);
    EXPECT_EQ(gOption[OptAdv], 0);
    EXPECT_EQ(gCmdDelay, 50);
}

TEST(Host, DefaultHostRecordsStatusAndResetsWaveList)
{
    host().SetStatusText(1, QStringLiteral("Ready"));
    EXPECT_EQ(host().StatusText(1), QStringLiteral("Ready"));
    gSeries = QStringLiteral("KQ");
    gModelIndex = 5;
    gWaveNames[10] = QStringLiteral("USER");
    host().ResetWaveformList();
    EXPECT_EQ(gWaveCount, 59);
    EXPECT_EQ(gWaveNames[2], QStringLiteral("CLIPSINE"));
    EXPECT_TRUE(gWaveNames[10].isEmpty());
}
