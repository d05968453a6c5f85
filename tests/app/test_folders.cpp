// The window folders' variables are part of the program state: the program-wide reset restores them.
#include "app/folders.h"
#include "io/programreset.h"
#include "calibration/state.h"
#include "compliance/state.h"
#include "core/globals.h"
#include "measure/state.h"
#include "setup/state.h"
#include "waveforms/state.h"

#include <gtest/gtest.h>

TEST(FolderState, ProgramResetRestoresEveryFoldersVariables)
{
    gRegUnderVolt = 1;
    gGraphYMax = {1, 1};
    gTraceScaleMax[2] = 1;
    gAcqInterval = 1;
    gWaveLibDir = QStringLiteral("/tmp/x");
    gCalSaveDir = QStringLiteral("/tmp/y");
    gIec411Standard = 1;
    ResetProgramState();
    EXPECT_FLOAT_EQ(gRegUnderVolt, 110.5f);
    EXPECT_EQ(gGraphYMax, (std::array<int, 2>{300, 100}));
    EXPECT_FLOAT_EQ(gTraceScaleMax[2], 45000);
    EXPECT_FLOAT_EQ(gAcqInterval, 10.4f);
    EXPECT_TRUE(gWaveLibDir.isEmpty());
    EXPECT_TRUE(gCalSaveDir.isEmpty());
    EXPECT_EQ(gIec411Standard, 0);
}
