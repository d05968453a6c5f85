#include "avionics/tables/tables_do160.h"

#include "core/roundhalfeven.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, kDo160GroupCount> kTitles = {
    "A(CF) 115V",  "A(CF) 230V",  "A(NF) 115V",  "A(NF) 230V", "A(WF) 115V", "A(WF) 230V",  "A DC 28VDC",
    "A DC 14VDC",  "B DC 28VDC",  "B DC 14VDC",  "Z DC 28VDC", "Z DC 14VDC", "D DC 270VDC", "D DC 135VDC",
};

// The highest frequency of the narrow variable-frequency category.
constexpr float kNarrowTop = 650;

} // namespace

QString Do160PowerGroupTitle(int group)
{
    if (group < 0 || group >= kDo160GroupCount) return {};
    return QLatin1String(kTitles[size_t(group)]);
}

int Do160MatchFrequencyIndex(const MeasProfile& m, float freq, bool dcOutput)
{
    if (dcOutput) return 0;
    const int last = int(m.frequencies.size()) - 1;
    if (freq < 360) return 1;
    if (freq > 800) return last;
    return std::clamp(RoundHalfEven(double(freq) / 50.0) - 6, 1, last);
}

int Do160StartFrequencyEntry(float freq, bool dcOutput, int)
{
    if (dcOutput) return 0;
    return std::clamp(RoundHalfEven(double(freq) / 50.0) - 6, 1, 10);
}

QList<int> Do160SweepEntries(int group, int entryCount)
{
    const MeasProfile& m = Do160MeasProfile();
    QList<int> entries;
    const bool wide = group == 4 || group == 5, narrow = group == 2 || group == 3;
    for (int i = 1; i < entryCount && i < int(m.frequencies.size()); ++i)
        if (wide || (narrow && m.frequencies[size_t(i)].freq <= kNarrowTop)) entries << i;
    return entries;
}

int Do160StartGroup(bool dcOutput, bool, float freq, int voltRange)
{
    if (dcOutput) return 6;
    if (freq > 400) return voltRange != 0 ? 5 : 4;
    return voltRange != 0 ? 1 : 0;
}
