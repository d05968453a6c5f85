#include "waveforms/harmonics_logic.h"

#include "core/conversions.h"

#include <cmath>

ArbPoints SynthesizeWaveform(const HarmonicTable& table, float peak, const std::function<void()>& perRow)
{
    ArbPoints wave{};
    const double twoPi = 8.0 * std::atan(1.0);
    auto add = [&](const QString& amplitude, const QString& phase, int n) {
        const double a = double(ToSingle(amplitude)) / 100.0;
        if (a == 0.0) return;
        double p = double(ToSingle(phase));
        if (p < 0) p += 360.0;
        const double phi = twoPi * p / 360.0;
        for (int j = 0; j < kArbPoints; ++j)
            wave[size_t(j)] = float(double(wave[size_t(j)]) + a * std::sin(double(j) * (twoPi / 1024.0) * n + phi));
    };
    for (int r = 1; r <= int(table.size()); ++r) {
        if (perRow) perRow();
        const HarmonicRecord& rec = table[size_t(r - 1)];
        add(rec[0], rec[1], 2 * r - 1);
        add(rec[2], rec[3], 2 * r);
    }
    float max = 0, min = 0;
    for (float v : wave) {
        if (v > max) max = v;
        if (v < min) min = v;
    }
    const float d = max - min;
    if (d > 0)
        for (float& v : wave) v = float((double(v) + double(d) / 2.0 - double(max)) * 2.0 * double(peak) / double(d));
    return wave;
}

std::optional<QString> MinFundamentalText(const QString& amplitude, bool protectionDisabled)
{
    if (protectionDisabled) return std::nullopt;
    if (ToSingle(amplitude) < 80.0f) return QStringLiteral("80");
    return std::nullopt;
}

HarmgenLayout HarmgenLayoutFor(int width, int height, int previewTop, int statusHeight, int buttonWidth,
                               int diskFrameWidth)
{
    HarmgenLayout l;
    if (width > 7650) {
        l.previewWidth = width - 2595;
        l.chartWidth = l.previewWidth - 240;
        l.buttonsLeft = width - buttonWidth - 300;
        l.framesLeft = width - diskFrameWidth - 300;
    } else {
        l.previewWidth = 5055;
        l.chartWidth = 4815;
        l.buttonsLeft = 6480;
        l.framesLeft = 5400;
    }
    l.previewHeight = height > 6480 ? height - previewTop - statusHeight - 465 : 2535;
    l.chartHeight = l.previewHeight - 360;
    return l;
}
