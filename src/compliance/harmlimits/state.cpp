#include "compliance/harmlimits/state.h"

void ResetHarmLimitsState()
{
    gHarmLimitFlags.fill(0);
    gHarmLimitValues.fill(0.0f);
    gLimitFilePath.clear();
}
