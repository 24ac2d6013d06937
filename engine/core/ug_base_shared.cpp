// Memory and tables that modules share between instances.
#include "engine/core/ug_base.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/lookup_table.h"
#include "engine/util/float_to_int.h"
#include "engine/util/numeric_helpers.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr int32_t kInterpolationRows = 32;
constexpr int32_t kInterpolationTaps = 8;
constexpr int32_t kInterpolationEntries = 320;

// The key of a sample rate: its integer part, clamped; a rate that is not a number keys as the
// lowest rate.
int32_t sampleRateKey(float sampleRate)
{
    return truncToInt32(sampleRate, INT32_MIN);
}

// sinc(x / 32) under a squared-cosine window reaching zero at x = 128.
double windowedSinc(int32_t x)
{
    if (x == 0)
        return 1.0;
    const double u = x / 32.0;
    const double window = std::cos(std::numbers::pi * x / 256.0);
    return std::sin(std::numbers::pi * u) / (std::numbers::pi * u) * window * window;
}

void fillInterpolationTable(float* data)
{
    for (int32_t phase = 0; phase < kInterpolationRows; ++phase)
    {
        for (int32_t tap = 0; tap < kInterpolationTaps; ++tap)
            data[phase * kInterpolationTaps + tap] = static_cast<float>(windowedSinc(32 * (3 - tap) + phase));
    }
    // The wrap row repeats row 0 one tap later, so an interpolator at the end of a row reads on.
    float* wrap = data + kInterpolationRows * kInterpolationTaps;
    wrap[0] = 0.0f;
    for (int32_t tap = 0; tap < kInterpolationTaps; ++tap)
        wrap[tap + 1] = data[tap];

    for (int32_t row = 0; row <= kInterpolationRows; ++row)
    {
        float* taps = data + row * kInterpolationTaps;
        double sum = 0.0;
        for (int32_t tap = 0; tap < kInterpolationTaps; ++tap)
            sum += taps[tap];
        const double scale = 1.0 / sum;
        for (int32_t tap = 0; tap < kInterpolationTaps; ++tap)
        {
            const float value = static_cast<float>(taps[tap] * scale);
            taps[tap] = isDenormalFloat(value) ? 0.0f : value;
        }
    }
}
} // namespace

int32_t ug_base::ObtainSharedMemory(const std::u16string& name, void*& out, float sampleRate,
                                    int32_t sizeBytes, int32_t& mustInitialise, bool processWide)
{
    mustInitialise = 0;
    out = nullptr;
    const auto entries = static_cast<int32_t>((static_cast<int64_t>(sizeBytes) + 3) / 4);
    LookupTable* table = nullptr;
    audioMaster->AttachSharedTable(name, table, sampleRateKey(sampleRate), entries, false, sizeBytes > 0,
                                   processWide);
    if (!table)
        return -1;
    if (table->ClaimFill())
    {
        // Marked filled at once: the caller initialises the block before anything reads it.
        mustInitialise = 1;
        table->PublishFilled();
    }
    out = table->FloatData();
    return 0;
}

const float* ug_base::SineInterpolationTable()
{
    LookupTable* table = nullptr;
    audioMaster->AttachSharedTable(u"Sine-C Interpolation", table, -1, kInterpolationEntries, false, true,
                                   true);
    if (!table)
        return nullptr;
    if (table->ClaimFill())
    {
        fillInterpolationTable(table->FloatData());
        table->PublishFilled();
    }
    return table->FloatData();
}
