#pragma once
// The trace state of the waveform window, as one model object: the captured arrays, what they were
// taken with, their extremes, and the state of the acquisition boxes. It lives for the whole program
// (gWaveTrace, measure/state.h), so the transient windows can tick "Trans. Sync." while the waveform
// window is not shown; the window's load step clears the trace.
#include "measure/wave_logic.h"

#include <QString>
#include <array>
#include <functional>
#include <span>

struct WaveTrace {
    std::array<float, 4096> mVoltSamples{};
    std::array<float, 4096> mCurrSamples{};
    std::array<float, 8192> mVoltCurrSamples{};
    std::array<float, 4096> mPowerSamples{};
    std::array<float, 12288> mThreePhaseVolt{};
    std::array<float, 12288> mThreePhaseCurr{};
    int mSampleCount = 4096;
    float mSampleInterval = 10.4f;
    int mTraceOffset = 0;            // trigger offset in ms of the samples held (the time axis starts there)
    float mWaveFreq = 60;
    QString mAcqDate;
    QString mWaveKind;
    float mVoltMax = 0, mVoltMin = 0, mCurrMax = 0, mCurrMin = 0, mPowerMax = 0, mPowerMin = 0;
    // Whether the extremes of the voltage, the current and the power were taken (by a capture, or from a
    // data file): until then they are no readings and show as such.
    std::array<bool, 3> mExtremesRead{};
    bool mAbortAcq = false;
    bool mGraphStale = false;
    int mSelPhase = 0;
    bool mParamRedraw = true;
    int mParam = ParamVoltage;              // the parameter list's index (-1: none selected)
    // The layout of a data file loaded and still shown (-1: the trace came from the source). While it is
    // set, activation keeps the file's count and interval and Save writes that layout.
    int mFileParam = -1;
    // The phases the three-phase arrays hold as captured (0 the voltages, 1 the currents): a data file
    // may mark a phase its capture did not give, and a split-phase source has no phase B. Such a phase is
    // drawn as nothing, printed "n/a" and saved with the file's mark.
    std::array<std::array<bool, 3>, 2> mThreeCaptured{{{true, true, true}, {true, true, true}}};
    QString mTrigPhaseText = QStringLiteral("0.0");   // the trigger phase box
    bool mSyncTicked = false;               // "Trans. Sync." (chkSync)
    bool mContinuous = false;               // "Cont. mode" (chkContinuous)
    // Told when a box of the model changed from outside the window (the window mirrors it).
    std::function<void()> onBoxesChanged;

    // The array of parameter `param` (empty for another index).
    std::span<float> Samples(int param);
    std::span<const float> Samples(int param) const;
    // The phases the array of `param` holds as captured: all three but in a three-phase layout.
    std::array<bool, 3> PhasesCaptured(int param) const;
    // Sets them for a three-phase layout (nothing for another).
    void SetPhasesCaptured(int param, const std::array<bool, 3>& captured);
    // The trace as the window loads it: zeroed arrays and extremes; the boxes stay.
    void ClearTrace();
};

// "Trans. Sync." ticked or unticked, with its Click handler: gAcqSyncToTransient follows the box and the
// graph's set-up is rebuilt at the next retrieval. The transient windows call this for their trigger-pulse
// choice, whether the waveform window is shown or not.
void SetWaveSyncToTransient(bool ticked);
