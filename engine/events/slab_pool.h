#pragma once
// Blocks of a few fixed sizes cut from large slabs. A built patch holds thousands of small objects
// of one size (a plug per pin, the samples of a block per audio output): cut from slabs, each costs
// its bytes alone rather than a heap block with its header and rounding. A slab goes back to the
// heap once none of its blocks is held, so closing every instance leaves nothing behind; a block
// given back serves the next block of its size, from whichever instance.
//
// Blocks are taken and given back on building threads (several instances may build at once), never
// on the audio thread: every call takes the pool's lock.

#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>

class SlabPool
{
public:
    // Blocks aligned to `alignment` (a power of two).
    explicit SlabPool(std::size_t alignment);
    ~SlabPool();
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;

    // A block of `bytes` (a multiple of the alignment, more than 0), its contents unspecified; null
    // when out of memory. [building thread; takes the lock, may allocate]
    void* Take(std::size_t bytes);
    // Gives back a block Take made; null is ignored. [building thread; takes the lock]
    void GiveBack(void* block);
    // The slabs held now, of all sizes.
    std::size_t SlabsHeld();

private:
    struct Slab
    {
        std::size_t blockBytes;
        std::size_t blockCount;
        std::size_t held = 0;
        std::size_t cut = 0;   // blocks cut from the start so far
        void* given = nullptr; // blocks given back, each holding the address of the next

        bool HasRoom(std::size_t bytes) const { return blockBytes == bytes && (given || cut < blockCount); }
    };
    using Slabs = std::map<char*, Slab>; // by address, so that a block finds its slab

    Slabs::iterator FindRoom(std::size_t bytes);

    const std::size_t alignment_;
    std::mutex mutex_;
    Slabs slabs_;
    Slabs::iterator hint_ = slabs_.end(); // the slab that served or took back last
};

// A pool for a library's lifetime, never destroyed: a block given back by a holder destroyed after
// the library's statics still finds it. It lives in the library's own storage rather than on the
// heap, so a library unloaded once its blocks are given back leaves nothing behind.
class LastingSlabPool
{
public:
    explicit LastingSlabPool(std::size_t alignment) { new (storage_) SlabPool(alignment); }
    SlabPool& operator*() { return *std::launder(reinterpret_cast<SlabPool*>(storage_)); }

private:
    alignas(SlabPool) unsigned char storage_[sizeof(SlabPool)];
};
static_assert(std::is_trivially_destructible_v<LastingSlabPool>);
