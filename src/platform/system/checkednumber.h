#pragma once
// The one conversion of a number read from outside the program (a reply of the source, a value in a
// file) to an integer type. A value beyond the type's range is limited to the range, a value that is
// not a number gives 0: never the undefined result of converting an out-of-range double.
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

enum class Rounding { HalfEven, HalfAwayFromZero, TowardZero };

template <std::integral T> T ClampToInteger(double value, Rounding rounding = Rounding::HalfEven)
{
    if (std::isnan(value)) return 0;
    double v = value;
    switch (rounding) {
    case Rounding::HalfEven: v = std::nearbyint(value); break;   // the default mode: ties to even
    case Rounding::HalfAwayFromZero: v = std::round(value); break;
    case Rounding::TowardZero: v = std::trunc(value); break;
    }
    // The bounds as doubles: the lower is exact, the upper may round up to the next power of two, so
    // anything at or beyond it is the type's maximum.
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = double(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// The value as `T` when it is a whole number within T's range; nothing otherwise.
template <std::integral T> std::optional<T> IntegerIfInRange(double value)
{
    if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
    if (value < double(std::numeric_limits<T>::min()) || value >= double(std::numeric_limits<T>::max()) + 1.0)
        return std::nullopt;
    return static_cast<T>(value);
}
