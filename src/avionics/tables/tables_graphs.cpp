#include "avionics/tables/tables_graphs.h"

#include "core/globals.h"
#include "measure/state.h"
#include "measure/wave_logic.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "setup/state.h"

#include <algorithm>
#include <cmath>
#include <exception>

WaveGraphLook PresentWaveGraphLook(int phase, int points, bool onBlack)
{
    WaveGraphLook look;
    look.phase = phase;
    look.points = points;
    look.grid = gTraceGrid;
    look.voltScaleMode = gTraceScaleMode[0];
    look.currScaleMode = gTraceScaleMode[1];
    look.voltColor = gTraceColor[0];
    look.currColor = gTraceColor[1];
    look.voltMax = gTraceScaleMax[0];
    look.currMax = gTraceScaleMax[1];
    look.dcOutput = gOutputMode == ModeDc;
    look.interval = gAcqInterval;
    look.offsetMs = gAcqOffset;
    look.onBlack = onBlack;
    return look;
}

QString WaveformGraphTitle(int phase, bool dcOutput)
{
    const int p = std::clamp(phase, 0, 2);
    if (dcOutput) return QStringLiteral("Output ") + QString::number(p + 1);
    return QStringLiteral("Phase ") + QChar(u'A' + p);
}

AxisRange FixedWaveRange(float max, bool dcOutput) { return {dcOutput ? 0.0 : -double(max), double(max)}; }

void DrawWaveformGraph(Graph& graph, const WaveGraphLook& look)
{
    graph.reset();
    graph.setKind(GraphKind::Line);
    graph.setSubsets(2);
    graph.setPoints(look.points);
    graph.setTitle(WaveformGraphTitle(look.phase, look.dcOutput));
    graph.setSubTitle(QString());
    graph.setFontFamily(QStringLiteral("Arial"));
    graph.setSubsetLabel(0, QStringLiteral("Voltage"));
    graph.setSubsetLabel(1, QStringLiteral("Current"));
    graph.setSubsetPaletteColor(0, look.voltColor);
    graph.setSubsetPaletteColor(1, look.currColor);
    graph.setSubsetOnRightAxis(1, true);
    graph.setYAxisTitle(QStringLiteral("Voltage"));
    graph.setRightYAxisTitle(QStringLiteral("Current"));
    if (look.voltScaleMode != 0) {
        const AxisRange r = FixedWaveRange(look.voltMax, look.dcOutput);
        graph.setYScale(r.min, r.max);
    } else {
        graph.setYAutoScale();
    }
    if (look.currScaleMode != 0) {
        const AxisRange r = FixedWaveRange(look.currMax, look.dcOutput);
        graph.setRightYScale(r.min, r.max);
    } else {
        graph.setRightYAutoScale();
    }
    for (const AxisLabel& label : TimeAxisLabels(look.points, look.interval, look.offsetMs))
        graph.setPointLabel(label.point, label.text);
    graph.setGridMode(look.grid);
    if (look.onBlack) {
        graph.setBackColor(PaletteColor(0));
        graph.setForeColor(PaletteColor(15));
    }
}

namespace {
// The values as a graph takes them: a value not taken (not a finite number) is a point without data.
std::vector<float> GraphValues(std::span<const float> values, bool& gaps)
{
    std::vector<float> shown(values.begin(), values.end());
    gaps = false;
    for (float& v : shown)
        if (!std::isfinite(v)) {
            v = kNoSampleValue;
            gaps = true;
        }
    return shown;
}
} // namespace

void ShowWaveformData(Graph& graph, std::span<const float> values, const WaveGraphLook& look)
{
    const int count = int(std::min<size_t>(values.size(), size_t(2 * look.points)));
    bool gaps = false;
    const std::vector<float> shown = GraphValues(values.first(size_t(count)), gaps);
    // A graph that showed samples not taken is drawn afresh for one whose samples were all taken.
    if (graph.points() != look.points || graph.subsets() != 2 || (!gaps && graph.isNoData(kNoSampleValue)))
        DrawWaveformGraph(graph, look);
    if (gaps) graph.setNoDataValue(kNoSampleValue);
    graph.setData(shown.data(), count);
    graph.redraw();
}

QStringList SpectrumBarLabels(int points)
{
    QStringList labels;
    for (int k = 0; k < points; ++k) labels << (k == 0 ? QStringLiteral("Fund") : QString::number(2 * k + 1));
    return labels;
}

std::vector<float> ArrangeSpectrumBars(std::span<const float> harm, int points)
{
    std::vector<float> bars(size_t(std::max(points, 0)) * 2, 0.0f);
    auto at = [&harm](int order) { return order < int(harm.size()) ? harm[size_t(order)] : 0.0f; };
    for (int i = 0; i < points; ++i) {
        bars[size_t(i)] = at(2 * i + 1);
        bars[size_t(points + i)] = at(2 * i + 2);
    }
    return bars;
}

void DrawSpectrumGraph(Graph& graph, int phase, int points, int grid, int oddColor, int evenColor, bool fixedScale,
                       float max)
{
    graph.reset();
    graph.setKind(GraphKind::Bar);
    graph.setSubsets(2);
    graph.setPoints(points);
    graph.setTitle(QStringLiteral("Phase ") + QChar(u'A' + std::clamp(phase, 0, 2)));
    graph.setSubTitle(QString());
    graph.setFontFamily(QStringLiteral("Arial"));
    graph.setSubsetLabel(0, QStringLiteral("Odd Harmonics"));
    graph.setSubsetLabel(1, QStringLiteral("Even Harmonics"));
    graph.setSubsetPaletteColor(0, oddColor);
    graph.setSubsetPaletteColor(1, evenColor);
    graph.setXAxisTitle(QStringLiteral("Harmonics number"));
    graph.setYAxisTitle(QStringLiteral("Amplitude"));
    if (fixedScale) graph.setYScale(0, double(max));
    else graph.setYAutoScale();
    const QStringList labels = SpectrumBarLabels(points);
    for (int k = 0; k < points; ++k) graph.setPointLabel(k, labels[k]);
    graph.setGridMode(grid);
}

void DisplaySpectrumGraph(Graph& graph, std::span<const float> harm, int phase, int points)
{
    try {
        DrawSpectrumGraph(graph, phase, points, gGraphGrid, gGraphColor[0], gGraphColor[1], gGraphYScale[0] != 0,
                          float(gGraphYMax[0]));
        // A harmonic not taken has no bar; a phase with none taken says "No data".
        bool gaps = false;
        const std::vector<float> bars = GraphValues(ArrangeSpectrumBars(harm, points), gaps);
        if (gaps) graph.setNoDataValue(kNoSampleValue);
        graph.setData(bars.data(), int(bars.size()));
        graph.redraw();
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("Error in Display_Spectrum_Graph\r\n") + QString::fromStdString(e.what()), vbInformation,
               gAppTitle);
    }
}
