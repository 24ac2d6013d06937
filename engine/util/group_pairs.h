#pragma once
// Drives a routine over whole groups of four samples, two groups a turn while eight samples remain
// (the loop's counting then costs less than a group), then the last whole group.

#include <cstdint>

// Calls four(at) for at = n, n + 4, ... while at + 4 <= count, in order; returns the first sample
// after the last whole group (fewer than four samples remain from there). [any thread]
template <typename Four>
__attribute__((always_inline)) inline int32_t forWholeGroupsInPairs(int32_t n, int32_t count,
                                                                    const Four& four)
{
    for (; n + 8 <= count; n += 8)
    {
        four(n);
        four(n + 4);
    }
    if (n + 4 <= count)
    {
        four(n);
        n += 4;
    }
    return n;
}
