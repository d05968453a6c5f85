#include "measure/wavetrace.h"

#include "link/globals.h"
#include "measure/state.h"

std::span<float> WaveTrace::Samples(int param)
{
    switch (param) {
    case ParamVoltage: return mVoltSamples;
    case ParamCurrent: return mCurrSamples;
    case ParamPower: return mPowerSamples;
    case ParamBoth: return mVoltCurrSamples;
    case ParamThreeVolt: return mThreePhaseVolt;
    case ParamThreeCurr: return mThreePhaseCurr;
    default: return {};
    }
}

std::span<const float> WaveTrace::Samples(int param) const { return const_cast<WaveTrace*>(this)->Samples(param); }

void WaveTrace::ClearTrace()
{
    for (int p = ParamVoltage; p <= ParamThreeCurr; ++p)
        for (float& v : Samples(p)) v = 0;
    mVoltMax = mVoltMin = mCurrMax = mCurrMin = mPowerMax = mPowerMin = 0;
    mAcqDate.clear();
    mWaveKind.clear();
    mAbortAcq = false;
    mGraphStale = false;
    mSelPhase = 0;
    mParamRedraw = true;
    mFileParam = -1;
}

void SetWaveSyncToTransient(bool ticked)
{
    WaveTrace& t = gWaveTrace;
    const bool changed = t.mSyncTicked != ticked;
    t.mSyncTicked = ticked;
    gAcqSyncToTransient = ticked ? 1 : 0;
    t.mGraphStale = true;
    if (changed && t.onBoxesChanged) t.onBoxesChanged();
}
