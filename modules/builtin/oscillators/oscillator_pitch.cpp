/*
 * Turns pitch samples into 32-bit phase increments on two scales. On the 1 V per octave scale it
 * linearly interpolates a shared table of frequencies, one table per sample rate. On the 1 V per
 * kHz scale it scales the pitch directly. Both scales end in the same rounding.
 */
#include "modules/builtin/oscillators/oscillator_pitch.h"

#include "engine/util/float_to_int.h"
#include "modules/builtin/common/shared_table.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kVoltsToHzEntries = 1058;
constexpr int32_t kLastInterpolatedEntry = kVoltsToHzEntries - 2;

uint32_t roundedIncrement(double hz, double cyclesPerHz)
{
    const double increment = hz * cyclesPerHz + 0.5;
    // Values at or above 2^31, and not a number (the test is written negated so it falls here),
    // give 2^31, which is half a cycle per sample.
    if (!(increment < 2147483648.0))
        return 0x80000000u;
    return increment > 0.0 ? static_cast<uint32_t>(increment) : 0u;
}
} // namespace

const float* attachVoltsToHzTable(ug_base& module)
{
    const double ceiling = 0.55 * module.SampleRate();
    LookupTable* table =
        attachSharedFloatTable(module, u"osc VtoHz", sampleRateKey(module), kVoltsToHzEntries,
                               [&](int32_t i)
                               {
                                   const double hz = 440.0 * std::pow(2.0, i / 48.0 - 15.0);
                                   return static_cast<float>(std::min(ceiling, hz));
                               });
    return table ? table->FloatData() : nullptr;
}

uint32_t octavePitchIncrement(const float* voltsToHz, float pitch, double cyclesPerHz)
{
    if (!(pitch > -1.0f))
        return 0;
    // Example: pitch 0.5 (5 V) gives y = (5 + 10) x 48 = 720, and entry 720 is 440 x 2^(720/48 -
    // 15) = 440 Hz.
    const float y = (10.0f * pitch + 10.0f) * 48.0f;
    const int32_t i = std::min(truncToInt32(y), kLastInterpolatedEntry);
    const float fraction = y - static_cast<float>(i);
    const float hz = voltsToHz[i] + fraction * (voltsToHz[i + 1] - voltsToHz[i]);
    return roundedIncrement(hz, cyclesPerHz);
}

uint32_t kilohertzPitchIncrement(float pitch, float sampleRate, double cyclesPerHz)
{
    if (std::isnan(pitch))
        return 0;
    const float hz = std::max(0.0f, std::min(sampleRate * 0.5f, 10000.0f * pitch));
    return roundedIncrement(hz, cyclesPerHz);
}
