#pragma once
// The harmonic display setup's rules: the maximum entry and how the dialog's choices become the graph
// settings (gGraphColor, gGraphYScale, gGraphYMax, gGraphGrid, gGraphPrintMode).
#include <QString>
#include <array>

// Enter in a maximum box: the number read as the operator's locale writes it, limited to 0.01 .. 1000.
float HarmonicScaleEntry(const QString& text);
// The text Enter leaves in the box ("###0.00", the locale's decimal character).
QString HarmonicScaleEntryText(const QString& text);
// The stored maximum of a box closed with "Cl&ose": the number as typed, rounded half to even; a number
// outside the 16-bit range is first limited as Enter limits it.
int HarmonicScaleMaximum(const QString& text);

// What the dialog shows and what it stores.
struct HarmonicDisplayChoice {
    std::array<int, 4> color{};      // list positions 0..15
    std::array<bool, 2> fixedScale{};
    std::array<QString, 2> maximum{};
    int grid = 0;                    // 0..3
    bool colourPrint = false;
    bool border = false;
};
// The dialog's opening state from the stored values; values outside a list open on its first entry.
HarmonicDisplayChoice HarmonicDisplayFromSettings(const std::array<int, 4>& color, const std::array<int, 2>& yScale,
                                                  const std::array<int, 2>& yMax, int grid, int printMode);
// Stores a choice into the graph settings.
void StoreHarmonicDisplay(const HarmonicDisplayChoice& choice, std::array<int, 4>& color, std::array<int, 2>& yScale,
                          std::array<int, 2>& yMax, int& grid, int& printMode);
