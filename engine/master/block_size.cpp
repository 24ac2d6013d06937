#include "engine/master/block_size.h"

#include <algorithm>

namespace
{
constexpr int32_t kTargetBlockSize = 96;
}

int32_t ComputeInternalBlockSize(int32_t hostMaximum)
{
    const int32_t n = hostMaximum;
    if (n <= 0)
        return kTargetBlockSize;
    if (n < kTargetBlockSize)
        return n;

    // The smallest exact divisor of n that is at least 96 (c = 1 always divides).
    const int32_t q = n / kTargetBlockSize;
    int32_t r = n;
    for (int32_t c = q; c >= 1; --c)
    {
        if (n % c == 0)
        {
            r = n / c;
            break;
        }
    }

    // An exact divisor below 96 wins when it is close enough to 96: the further r lies above 96, the
    // more divisions of n are tried.
    const int32_t limit = n / std::max(2 * kTargetBlockSize - r, 30);
    for (int32_t b = q + 1; b < limit; ++b)
    {
        if (n % b == 0)
        {
            r = n / b;
            break;
        }
    }
    return r;
}
