#include "measure/wavetrace.h"

#include "core/globals.h"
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

std::array<bool, 3> WaveTrace::PhasesCaptured(int param) const
{
    if (param == ParamThreeVolt) return mThreeCaptured[0];
    if (param == ParamThreeCurr) return mThreeCaptured[1];
    return {true, true, true};
}

void WaveTrace::SetPhasesCaptured(int param, const std::array<bool, 3>& captured)
{
    if (param == ParamThreeVolt) mThreeCaptured[0] = captured;
    else if (param == ParamThreeCurr) mThreeCaptured[1] = captured;
}

void WaveTrace::ClearTrace()
{
    for (int p = ParamVoltage; p <= ParamThreeCurr; ++p)
        for (float& v : Samples(p)) v = 0;
    mVoltMax = mVoltMin = mCurrMax = mCurrMin = mPowerMax = mPowerMin = 0;
    mExtremesRead = {};
    mThreeCaptured = {{{true, true, true}, {true, true, true}}};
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
