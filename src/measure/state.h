#pragma once
// Program-wide state owned by the measurement windows.
// Each variable's default is written once here and used by the variable, by ResetMeasureState() and by its
// settings row (settings.cpp).
#include "link/types.h"
#include "measure/wavetrace.h"

#include <array>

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
