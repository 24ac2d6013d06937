/*
 * Owned sample blocks come from one process-wide slab pool with 32-byte blocks, which is never
 * destroyed, so a block deleted late can still be given back; a view takes nothing and gives
 * nothing back.
 */
#include "engine/events/samp_block.h"

#include "engine/events/slab_pool.h"

#include <cstring>
#include <new>

namespace
{
constexpr std::size_t kAlignment = 32;
constexpr std::size_t kSpareBytes = 32;

SlabPool& samplePool()
{
    static LastingSlabPool pool(kAlignment);
    return *pool;
}
} // namespace

USampBlock::USampBlock(int32_t count, Storage storage)
    : count_(count < 0 ? 0 : count), view_(storage == Storage::kView)
{
    if (view_)
        return;
    const std::size_t used = static_cast<std::size_t>(count_) * sizeof(float);
    // For example, 128 samples: 512 + 32 = 544, already a multiple of 32; 0 samples give 32.
    const std::size_t bytes = (used + kSpareBytes + kAlignment - 1) / kAlignment * kAlignment;
    samples = static_cast<float*>(samplePool().Take(bytes));
    if (!samples)
        throw std::bad_alloc();
    std::memset(samples, 0, bytes);
}

USampBlock::~USampBlock()
{
    if (!view_)
        samplePool().GiveBack(samples);
}

void USampBlock::Fill(float value)
{
    for (int32_t i = 0; i < count_; ++i)
        samples[i] = value;
}
