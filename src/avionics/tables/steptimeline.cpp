#include "avionics/tables/steptimeline.h"

#include <algorithm>
#include <cmath>

namespace {

template <typename T> T At(std::span<const T> a, int64_t i) { return (i >= 0 && i < int64_t(a.size())) ? a[size_t(i)] : T{}; }

// Repeats of a single batch beyond which whole passes are skipped arithmetically.
constexpr int32_t kLiteralRepeats = 10000;

} // namespace

int32_t StepRunEnd(int32_t start, int32_t last, std::span<const float> durations,
                   std::span<const int32_t> extensions, std::span<const int32_t> repeats, bool& single)
{
    const int32_t upper = int32_t(durations.size()) - 1;
    int32_t limit = std::min(last, upper);
    single = false;
    for (int32_t i = std::max(start, 0); i <= limit; ++i) {
        if (!(At(durations, i) > 0.0f)) {
            limit = i >= 1 ? i - 1 : i;
            break;
        }
    }
    for (int32_t j = std::max(start, 0); j <= limit; ++j) {
        if (At(extensions, j) > 0) {
            if (j != start) return j - 1;
            single = true;
            return std::min<int32_t>(start + At(extensions, start), upper);
        }
        if (At(repeats, j) > 99) {
            if (j != start) return j - 1;
            single = true;
            return start;
        }
    }
    return limit;
}

float LastPositiveBefore(std::span<const float> values, int32_t index, int32_t& found)
{
    if (index <= 0) {
        found = 0;
        return 0.0f;
    }
    for (int32_t i = std::min<int32_t>(index - 1, int32_t(values.size()) - 1); i >= 0; --i) {
        if (values[size_t(i)] > 0.0f) {
            found = i;
            return values[size_t(i)];
        }
    }
    return 0.0f;
}

int32_t FindStepAtTime(int32_t& current, int32_t last, float elapsed, std::span<const float> durations,
                       std::span<const int32_t> extensions, std::span<const int32_t> repeats,
                       std::span<const float> ends)
{
    int32_t found = 0;
    float t = LastPositiveBefore(ends, current, found);
    float total = t;
    for (int32_t i = std::min<int32_t>(last - 1, int32_t(ends.size()) - 1); i >= 0; --i) {
        if (ends[size_t(i)] > 0.0f) {
            total = ends[size_t(i)];
            break;
        }
    }
    auto inWindow = [&](float from, float length) { return from <= elapsed && elapsed <= float(from + length); };

    int32_t e = current;
    while (current <= last) {
        bool single = false;
        e = StepRunEnd(current, last, durations, extensions, repeats, single);
        if (e < current) return e;   // an empty batch: the end of the steps
        if (single) {
            int32_t passes = At(repeats, current);
            float pass = 0.0f;
            for (int32_t k = current; k <= e; ++k) pass += At(durations, k);
            float after = 0.0f;   // time of passes that are not scanned
            if (pass <= 0.0f && passes > 1) {
                // A group without length: every pass looks the same, one scan answers for all.
                after = float(passes - 1) * pass;
                passes = 1;
            } else if (passes > kLiteralRepeats) {
                // Skip the whole passes that end before the elapsed time.
                const int32_t skip = int32_t(std::clamp(std::floor((elapsed - t) / pass), 0.0f, float(passes - 1)));
                t += float(skip) * pass;
                passes -= skip;
            }
            for (int32_t r = 0; r < passes; ++r) {
                for (int32_t k = current; k <= e; ++k) {
                    if (inWindow(t, At(durations, k))) return k;
                    t += At(durations, k);
                }
                if (t > elapsed && pass > 0.0f) {
                    // Later passes start later still: none can match.
                    t += float(passes - r - 1) * pass;
                    break;
                }
            }
            t += after;
        } else {
            for (int32_t k = current; k <= e; ++k) {
                const float length = At(durations, k) * float(At(repeats, k));
                if (inWindow(t, length)) return k;
                t += length;
            }
        }
        if (t >= total) return e;
        current = e + 1;
    }
    return e;
}
