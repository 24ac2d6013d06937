#include "engine/events/slab_pool.h"

#include "engine/events/aligned_memory.h"
#include "engine/events/resident_pages.h"

#include <algorithm>
#include <iterator>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, bytes) ((void)(address), (void)(bytes))
#define ASAN_UNPOISON_MEMORY_REGION(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace
{
// About this much memory per slab: few slabs per instance, little left unused in the last one.
constexpr std::size_t kSlabBytes = 32 * 1024;
} // namespace

SlabPool::SlabPool(std::size_t alignment) : alignment_(alignment) {}

SlabPool::~SlabPool()
{
    for (auto& [memory, slab] : slabs_)
    {
        ASAN_UNPOISON_MEMORY_REGION(memory, slab.blockBytes * slab.blockCount);
        aligned_memory::release(memory);
    }
}

void* SlabPool::Take(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    auto slab = hint_ != slabs_.end() && hint_->second.HasRoom(bytes) ? hint_ : FindRoom(bytes);
    if (slab == slabs_.end())
    {
        const std::size_t count = std::max<std::size_t>(1, kSlabBytes / bytes);
        char* memory = static_cast<char*>(aligned_memory::allocate(alignment_, bytes * count));
        if (!memory)
            return nullptr;
        // A slab's blocks are all written in turn (a plug's members, a block's zeroed samples).
        resident_pages::makeResident(memory, bytes * count);
        // Under the address sanitizer only the blocks held can be touched, as if each were a heap
        // block of its own: a read past a plug or a block's samples is caught.
        ASAN_POISON_MEMORY_REGION(memory, bytes * count);
        slab = slabs_.emplace(memory, Slab{bytes, count}).first;
    }
    hint_ = slab;
    Slab& p = slab->second;
    void* block = p.given;
    if (block)
    {
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        p.given = *static_cast<void**>(block);
    }
    else
    {
        block = slab->first + bytes * p.cut++;
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    }
    ++p.held;
    return block;
}

void SlabPool::GiveBack(void* block)
{
    if (!block)
        return;
    std::lock_guard lock(mutex_);
    const auto slab = std::prev(slabs_.upper_bound(static_cast<char*>(block)));
    Slab& p = slab->second;
    if (--p.held == 0)
    {
        if (hint_ == slab)
            hint_ = slabs_.end();
        ASAN_UNPOISON_MEMORY_REGION(slab->first, p.blockBytes * p.blockCount);
        aligned_memory::release(slab->first);
        slabs_.erase(slab);
        return;
    }
    *static_cast<void**>(block) = p.given;
    ASAN_POISON_MEMORY_REGION(block, p.blockBytes);
    p.given = block;
    hint_ = slab;
}

std::size_t SlabPool::SlabsHeld()
{
    std::lock_guard lock(mutex_);
    return slabs_.size();
}

SlabPool::Slabs::iterator SlabPool::FindRoom(std::size_t bytes)
{
    return std::find_if(slabs_.begin(), slabs_.end(),
                        [bytes](const Slabs::value_type& entry) { return entry.second.HasRoom(bytes); });
}
