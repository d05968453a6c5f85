#include "setup/harmsetup_logic.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"

#include <algorithm>
#include <cstdint>
#include <limits>

float HarmonicScaleEntry(const QString& text)
{
    return std::clamp(ToSingle(text), 0.01f, 1000.0f);
}

QString HarmonicScaleEntryText(const QString& text)
{
    return FormatDisplay(HarmonicScaleEntry(text), QStringLiteral("###0.00"));
}

int HarmonicScaleMaximum(const QString& text)
{
    const int typed = RoundHalfEven(ToSingle(text));
    if (typed < std::numeric_limits<int16_t>::min() || typed > std::numeric_limits<int16_t>::max())
        return RoundHalfEven(HarmonicScaleEntry(text));
    return typed;
}

HarmonicDisplayChoice HarmonicDisplayFromSettings(const std::array<int, 4>& color, const std::array<int, 2>& yScale,
                                                  const std::array<int, 2>& yMax, int grid, int printMode)
{
    HarmonicDisplayChoice c;
    for (size_t i = 0; i < 4; ++i) c.color[i] = (color[i] >= 0 && color[i] <= 15) ? color[i] : 0;
    for (size_t i = 0; i < 2; ++i) {
        c.fixedScale[i] = yScale[i] != 0;
        c.maximum[i] = QString::number(yMax[i]);
    }
    c.grid = (grid >= 0 && grid <= 3) ? grid : 0;
    const int mode = printMode >= 0 ? printMode : 0;
    c.colourPrint = (mode & 1) != 0;
    c.border = (mode & 2) != 0;
    return c;
}

void StoreHarmonicDisplay(const HarmonicDisplayChoice& c, std::array<int, 4>& color, std::array<int, 2>& yScale,
                          std::array<int, 2>& yMax, int& grid, int& printMode)
{
    color = c.color;
    for (size_t i = 0; i < 2; ++i) {
        yScale[i] = c.fixedScale[i] ? 2 : 0;
        yMax[i] = HarmonicScaleMaximum(c.maximum[i]);
    }
    grid = c.grid;
    printMode = (c.colourPrint ? 1 : 0) + (c.border ? 2 : 0);
}
