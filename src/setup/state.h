#pragma once
// Program-wide state owned by the source set-up windows.
// Each variable's default is written once here and used by the variable, by ResetSetupState() and by its
// settings row (settings.cpp).
#include <array>

// ---- Watt-hour meter window: what outlives the window for the whole program run.
inline constexpr int kWattHourPlotPoints = 241;
struct WattHourState {
    std::array<double, 4> WattHours{};   // kWh: phases A, B, C and the sum
    std::array<std::array<float, kWattHourPlotPoints>, 4> PlotData{};
    int PlotPos = 0;        // slot the next plot sample fills
    int PlotSpacing = 15;   // ticks between two plot samples (plot hours x 15)
    int TickCount = 0;      // ticks since the last plot sample
    long SimSeconds = 0;    // simulation: elapsed seconds of the simulated meter
};
inline WattHourState gWattHour{};

// Restores every variable of this folder to its default (tests).
void ResetSetupState();
