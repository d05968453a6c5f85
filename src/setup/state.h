#pragma once
// Program-wide state owned by the source set-up windows.
// Each variable's default is written once here and used by the variable, by ResetSetupState() and by its
// settings row (settings.cpp).
#include <array>

namespace SetupDefaults {
// Regenerative sink (regenerative-control windows).
inline constexpr float RegUnderVolt = 110.5f, RegOverVolt = 270, RegDFreq = 0.5f, RegDelayF = 5, RegDelayR = 5,
                       RegCurr = 10;
inline constexpr bool RegenOutputRFlag = true, RegenModeFlag = false;
// Harmonic bar graph (harmonic display setup window).
inline constexpr std::array<int, 4> GraphColor{1, 2, 3, 4};
inline constexpr std::array<int, 2> GraphYScale{0, 0};
inline constexpr std::array<int, 2> GraphYMax{300, 100};
inline constexpr int GraphGrid = 0, GraphPrintMode = 0;
} // namespace SetupDefaults

// Regenerative sink: settings store "RegSinkSettings".
inline float gRegUnderVolt = SetupDefaults::RegUnderVolt, gRegOverVolt = SetupDefaults::RegOverVolt,
             gRegDFreq = SetupDefaults::RegDFreq, gRegDelayF = SetupDefaults::RegDelayF,
             gRegDelayR = SetupDefaults::RegDelayR, gRegCurr = SetupDefaults::RegCurr;
inline bool gRegenOutputRFlag = SetupDefaults::RegenOutputRFlag, gRegenModeFlag = SetupDefaults::RegenModeFlag;
// Harmonic bar graph: settings store "GraphSettings".
inline std::array<int, 4> gGraphColor = SetupDefaults::GraphColor;
inline std::array<int, 2> gGraphYScale = SetupDefaults::GraphYScale;
inline std::array<int, 2> gGraphYMax = SetupDefaults::GraphYMax;
inline int gGraphGrid = SetupDefaults::GraphGrid, gGraphPrintMode = SetupDefaults::GraphPrintMode;

// ---- Watt-hour meter window: what outlives the window for the whole program run.
inline constexpr int kWattHourPlotPoints = 241;
struct WattHourState {
    std::array<double, 4> WattHours{};   // kWh: phases A, B, C and the sum
    std::array<bool, 4> Read{};          // each total was read at the latest tick (else it is not shown)
    std::array<std::array<float, kWattHourPlotPoints>, 4> PlotData{};
    int PlotPos = 0;        // slot the next plot sample fills
    int PlotSpacing = 15;   // ticks between two plot samples (plot hours x 15)
    int TickCount = 0;      // ticks since the last plot sample
    long SimSeconds = 0;    // simulation: elapsed seconds of the simulated meter
};
inline WattHourState gWattHour{};

// ---- Front-panel display window: what outlives the window for the whole program run.
struct DisplayLcdState {
    int FlashOn = 0;   // 1 after the flash timer last turned the display window on, 0 after it turned it off
};
inline DisplayLcdState gDisplayLcd{};

// Power-on clock mode from the source's "pons:cloc?" reply: 0 standard, 1 master, 2 auxiliary. Kept for
// the program run, not stored.
inline constexpr int kPonClockModeDefault = 0;
inline int gPonClockMode = kPonClockModeDefault;

// Restores every variable of this folder to its default (tests).
void ResetSetupState();
