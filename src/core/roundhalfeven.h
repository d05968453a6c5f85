#pragma once
// Conversion of a number to an integer as the program's 16-bit integers take it: the nearest integer,
// halves to the even one (2.5 gives 2, 3.5 gives 4).
// Values beyond the int range are limited to it; a value that is not finite gives 0.
#include "platform/system/checkednumber.h"

#include <cmath>

inline int RoundHalfEven(double value)
{
    if (!std::isfinite(value)) return 0;
    return ClampToInteger<int>(value, Rounding::HalfEven);
}
