#include "measure/state.h"

void ResetMeasureState()
{
    using namespace MeasureDefaults;
    gTraceColor = TraceColor; gTraceScaleMode = TraceScaleMode; gTraceScaleMax = TraceScaleMax;
    gTraceGrid = TraceGrid; gTracePrintMode = TracePrintMode; gTraceBufSize = TraceBufSize;
    gTraceBufOffset = TraceBufOffset;
    gAcqSyncToTransient = AcqSyncToTransient; gAcqOffset = AcqOffset; gAcqInterval = float(AcqInterval);
    gMeasPass = MeasPassMemory{};
    gMeasLogOpen = false;
    gWaveTrace.ClearTrace();
    gWaveTrace.mSyncTicked = gWaveTrace.mContinuous = false;
    gWaveTrace.mParam = ParamVoltage;
    gWaveTrace.mTrigPhaseText = QStringLiteral("0.0");
}
