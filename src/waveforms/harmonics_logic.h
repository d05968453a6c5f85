#pragma once
// The harmonics window's plain functions: the synthesis of one period from the harmonic table, the
// minimum fundamental under waveform protection, and the window's resize rules.
#include "waveforms/waveformfiles.h"

#include <functional>

// 1024 samples in volts from the table's 50 amplitude (percent) and phase (degrees) texts: the sum of
// a x sin(j x 2 pi / 1024 x n + phi) over the harmonics n whose amplitude is not 0 (a negative phase
// counts as phase + 360), then shifted and scaled so that its highest sample is +peak and its lowest
// -peak. An all-empty table gives zeros. `perRow` runs before each of the 25 rows (the window lets its
// event queue run there).
ArbPoints SynthesizeWaveform(const HarmonicTable& table, float peak, const std::function<void()>& perRow = {});

// The amplitude text the fundamental must hold: with protection on (`protectionDisabled` false) a number
// below 80 becomes "80"; otherwise the text is kept. Nothing when the text stays.
std::optional<QString> MinFundamentalText(const QString& amplitude, bool protectionDisabled);

// The places the harmonics window's resize rules give, in twips.
struct HarmgenLayout {
    int previewWidth = 0, previewHeight = 0;   // fraPreview
    int chartWidth = 0, chartHeight = 0;       // the chart inside it
    int buttonsLeft = 0;                       // cmdOk, cmdCancel, cmdHelp
    int framesLeft = 0;                        // fraView, fraDisk, fraDownload
};
// For a client area `width` x `height` twips; the preview frame's top, the status bar's height and the
// widths of cmdOk and fraDisk as designed.
HarmgenLayout HarmgenLayoutFor(int width, int height, int previewTop = 3120, int statusHeight = 315,
                               int buttonWidth = 855, int diskFrameWidth = 1935);
