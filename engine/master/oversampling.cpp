/*
 * Clamps a requested oversampling factor to the engine's range and halves it at high parent sample
 * rates, treating any result below 2 as no oversampling.
 */
#include "engine/master/oversampling.h"

#include <algorithm>

int32_t ClampOversamplingFactor(int32_t factor)
{
    const int32_t clamped = std::clamp(factor, 0, kMaxOversamplingFactor);
    return clamped < 2 ? 0 : clamped;
}

int32_t ReduceOversamplingFactor(int32_t factor, int32_t parentSampleRate)
{
    // Held in 64 bits so that rate × g cannot overflow for any int32 rate.
    const int64_t f = std::clamp(factor, 0, kMaxOversamplingFactor);
    const int64_t rate = std::max(parentSampleRate, 0);
    int64_t g = f;
    while (rate * g > f * 50000 && g > 1)
        g >>= 1;
    return g < 2 ? 0 : static_cast<int32_t>(g);
}
