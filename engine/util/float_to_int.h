#pragma once
// Float-to-integer conversions of values that may lie outside the integer's range: clamped to the
// range explicitly, not-a-number gives 0. [any thread]

#include <cmath>
#include <cstdint>
#include <limits>

// Rounds toward zero.
inline int32_t truncToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Rounds toward minus infinity.
inline int32_t floorToInt32(float value)
{
    return truncToInt32(std::floor(value));
}
