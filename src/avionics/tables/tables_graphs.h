#pragma once
// The measurement graphs of a test-table window on Graph: the waveform graph of a phase (voltage and
// current over time) and the spectrum graph (odd and even harmonics as bars), with their titles, labels,
// scales and the bar arrangement as plain functions.
#include <QList>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

class Graph;

// How a waveform graph is drawn (the settings of "Waveform Graph Settings" and the output).
struct WaveGraphLook {
    int phase = 0;
    int points = 256;           // N samples per curve
    int grid = 0;               // gTraceGrid
    int voltScaleMode = 0, currScaleMode = 0;   // 0 automatic, otherwise fixed
    int voltColor = 4, currColor = 1;           // palette indexes
    float voltMax = 0, currMax = 0;
    bool dcOutput = false;
    float interval = 10.4f;     // us
    int offsetMs = 0;           // trigger offset, ms
    bool onBlack = false;       // white text, axes and grid on black (else black on white)
};
// The look from the program's settings for phase `phase` and N points.
WaveGraphLook PresentWaveGraphLook(int phase, int points, bool onBlack = false);

// "Phase A" .. "Phase C"; "Output 1" .. "Output 3" in DC output.
QString WaveformGraphTitle(int phase, bool dcOutput);
// The fixed range of an axis: -max..max, or 0..max in DC output.
struct AxisRange {
    double min = 0, max = 0;
};
AxisRange FixedWaveRange(float max, bool dcOutput);
// Resets and configures one waveform graph (DrawWaveformGraph).
void DrawWaveformGraph(Graph& graph, const WaveGraphLook& look);
// Hands the first 2N values to the graph (voltage, then current) and redraws it; a graph last drawn for
// another N is drawn again for N first. A value not taken (NaN) is no point of the line.
void ShowWaveformData(Graph& graph, std::span<const float> values, const WaveGraphLook& look);

// The labels of the spectrum bars: "Fund", "3", "5" .. (2 x points - 1).
QStringList SpectrumBarLabels(int points);
// The two series of the bars: position i of the first takes order 2i + 1, of the second order 2i + 2.
std::vector<float> ArrangeSpectrumBars(std::span<const float> harm, int points);
// Resets and configures one spectrum graph (DrawSpectrumGraph).
void DrawSpectrumGraph(Graph& graph, int phase, int points, int grid, int oddColor, int evenColor, bool fixedScale,
                       float max);
// Draws a phase's harmonics with the program's spectrum settings (Display_Spectrum_Graph); a harmonic not
// taken (NaN) has no bar, and a phase with none taken shows "No data".
void DisplaySpectrumGraph(Graph& graph, std::span<const float> harm, int phase, int points);
