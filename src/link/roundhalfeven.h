#pragma once
// Conversion of a number to an integer as the program's 16-bit integers take it: the nearest integer,
// halves to the even one (2.5 gives 2, 3.5 gives 4).
#include <cmath>

inline int RoundHalfEven(double value)
{
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode: to nearest, ties to even
}
