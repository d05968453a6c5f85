#include "measure/state.h"

void ResetMeasureState()
{
    gMeasPass = MeasPassMemory{};
    gMeasLogOpen = false;
    gWaveTrace.ClearTrace();
    gWaveTrace.mSyncTicked = gWaveTrace.mContinuous = false;
    gWaveTrace.mParam = ParamVoltage;
    gWaveTrace.mTrigPhaseText = QStringLiteral("0.0");
}
