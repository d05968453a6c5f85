#pragma once
// Program-wide state owned by the measurement windows.
// Each variable's default is written once here and used by the variable, by ResetMeasureState() and by its
// settings row (settings.cpp).
#include "core/types.h"
#include "measure/wavetrace.h"

#include <array>
#include <cstdint>

namespace MeasureDefaults {
// Waveform traces: 0 voltage, 1 current, 2 power.
inline constexpr std::array<int, 3> TraceColor{10, 11, 12};
inline constexpr std::array<int, 3> TraceScaleMode{0, 0, 0};
inline constexpr std::array<float, 3> TraceScaleMax{425, 300, 45000};
inline constexpr int TraceGrid = 0, TracePrintMode = 0, TraceBufSize = 16, TraceBufOffset = 0;
// Waveform acquisition.
inline constexpr int AcqSyncToTransient = 0;
inline constexpr int32_t AcqOffset = 0;
inline constexpr double AcqInterval = 10.4;   // us
} // namespace MeasureDefaults

// Waveform traces: settings store "WaveSettings".
inline std::array<int, 3> gTraceColor = MeasureDefaults::TraceColor;
inline std::array<int, 3> gTraceScaleMode = MeasureDefaults::TraceScaleMode;
inline std::array<float, 3> gTraceScaleMax = MeasureDefaults::TraceScaleMax;
inline int gTraceGrid = MeasureDefaults::TraceGrid, gTracePrintMode = MeasureDefaults::TracePrintMode,
           gTraceBufSize = MeasureDefaults::TraceBufSize, gTraceBufOffset = MeasureDefaults::TraceBufOffset;
// Waveform acquisition: settings store "WaveAcquisition" (its "AsciiTransfers" is the link's gAsciiTransfers).
inline int gAcqSyncToTransient = MeasureDefaults::AcqSyncToTransient;
inline int32_t gAcqOffset = MeasureDefaults::AcqOffset;
inline float gAcqInterval = float(MeasureDefaults::AcqInterval);   // us


// What the standard measurement pass keeps from pass to pass, for the whole program run (closing the
// measurement window keeps it): the peak current shown per phase and the phase mode of the last pass.
struct MeasPassMemory {
    std::array<float, 3> PeakCurrentHold{};
    int LastPhaseMode = PhaseSingle;
};
inline MeasPassMemory gMeasPass{};

// A data log is open (the measurement window's run or the transient editor's monitored run): the
// measurement window's phase, readout and line-to-line boxes cannot be changed meanwhile, so every
// record keeps to the columns of the file's header.
inline bool gMeasLogOpen = false;

// The waveform window's trace and acquisition boxes (the window's model, kept for the whole run).
inline WaveTrace gWaveTrace{};

// Restores every variable of this folder to its default (tests).
void ResetMeasureState();
