/*
 * Builds the windowed-sinc low-pass kernel an oversampler uses for filter settings above the
 * elliptic range, and shares one copy of it per process. SincKernelShapeFor turns a setting and
 * factor into a tap count and delay. FillSincKernel writes the taps, and SincKernelTableName names
 * the shared table. AttachSincKernel ties them together: it works out the shape, attaches the
 * shared table under that name with the cutoff margin as key, and fills the table only when it
 * wins the claim.
 */
#include "engine/master/sinc_kernel.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/lookup_table.h"
#include "engine/core/ug_base.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// How far (in percent) the cutoff lies below the decimated Nyquist frequency.
int32_t CutoffMarginPercent(int32_t filter)
{
    // The margin falls as the setting rises and is clamped to 1..10: setting 11 gives 6, setting 7
    // or lower gives 10, and setting 16 or higher gives 1.
    return std::min(std::max(17 - filter, 1), 10);
}
} // namespace

SincKernelShape SincKernelShapeFor(int32_t filter, int32_t factor)
{
    int64_t taps = 0;
    // Each setting step below 20 doubles the taps per unit of factor. For setting 11 at x2, 2 << 3
    // = 16, times 2 gives 32. The floor of 4 keeps very low factors from giving a kernel with no
    // width.
    if (filter < 20)
        taps = std::max<int64_t>((int64_t{2} << std::max(filter - 8, 0)) * factor, 4);
    else
        taps = factor > 3 ? int64_t{2} * filter : filter;
    // (taps + 2) & ~3 rounds to the nearest multiple of 4, with ties going up: setting 21 at x3
    // asks for 21, and 23 & ~3 gives 20. The 64-bit sum keeps a huge stored setting from
    // overflowing before the clamp to kMaxSincTaps.
    taps = std::min<int64_t>((taps + 2) & ~int64_t{3}, kMaxSincTaps);

    SincKernelShape shape;
    shape.tapCount = static_cast<int32_t>(taps);
    const int32_t half = shape.tapCount / 2;
    // When half is already a multiple of the factor, the lead is a full factor, not zero. For 32
    // taps at x2, half = 16, 16 % 2 = 0, so lead = 2 and delay = 18.
    shape.lead = factor - half % factor;
    shape.delay = half + shape.lead;
    return shape;
}

void FillSincKernel(float* kernel, int32_t tapCount, int32_t filter, int32_t factor)
{
    const double pi = std::numbers::pi;
    // Cutoff is in cycles per inner sample. Setting 12 at x4 has margin 5, giving 0.95 * 0.5 / 4 =
    // 0.11875.
    const double cutoff = (1.0 - CutoffMarginPercent(filter) * 0.01) * 0.5 / factor;
    const int32_t half = tapCount / 2;
    for (int32_t i = 0; i < tapCount; ++i)
    {
        // k runs from half at i = 0 down to half - tapCount + 1, so the centre tap sits at i =
        // half. At i = 0 the window argument is pi + pi, so the window is 0 at that edge.
        const double k = half - i;
        const double window = 0.5 - 0.5 * std::cos(2.0 * pi * k / tapCount + pi);
        const double phase = 2.0 * pi * cutoff * k;
        kernel[i] =
            static_cast<float>(k == 0 ? 2.0 * cutoff : window * 2.0 * cutoff * std::sin(phase) / phase);
    }
}

std::u16string SincKernelTableName(int32_t tapCount, int32_t factor)
{
    const std::string name =
        "Oversampler-SINC " + std::to_string(tapCount) + " taps x" + std::to_string(factor);
    // Each char is widened on its own, which carries over correctly because the name holds only
    // ASCII.
    return std::u16string(name.begin(), name.end());
}

const float* AttachSincKernel(ug_base& module, int32_t filter, int32_t factor)
{
    const SincKernelShape shape = SincKernelShapeFor(filter, factor);
    // Settings of 20 and up can ask for the tap count of a lower one with another cutoff: the key
    // keeps their kernels apart.
    LookupTable* table = nullptr;
    // The cutoff margin is passed as the key. Setting 32 at x4 asks for 2 * 32 = 64 taps, the same
    // count as setting 11 at x4 ((2 << 3) * 4). Their margins, 1 and 6, keep the two kernels in
    // separate tables.
    module.audioMaster->AttachSharedTable(SincKernelTableName(shape.tapCount, factor), table,
                                          CutoffMarginPercent(filter), shape.tapCount, false, true, true);
    if (!table)
        return nullptr;
    // Only the caller whose claim succeeds writes the taps. Publishing after the fill is what lets
    // other users see a complete kernel.
    if (table->ClaimFill())
    {
        FillSincKernel(table->FloatData(), shape.tapCount, filter, factor);
        table->PublishFilled();
    }
    return table->FloatData();
}
