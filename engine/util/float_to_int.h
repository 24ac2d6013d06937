#pragma once
// Float-to-integer conversions of values that may lie outside the integer's range: clamped to the
// range explicitly, where a plain conversion would be undefined. Not-a-number gives 0 unless the
// caller names another result. [any thread]

#include <cmath>
#include <cstdint>
#include <limits>

// Rounds toward zero; NaN gives `ifNan`.
inline int32_t truncToInt32(double value, int32_t ifNan = 0)
{
    if (std::isnan(value))
        return ifNan;
    if (value >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Rounds toward minus infinity; NaN gives `ifNan`.
inline int32_t floorToInt32(double value, int32_t ifNan = 0)
{
    return truncToInt32(std::floor(value), ifNan);
}
