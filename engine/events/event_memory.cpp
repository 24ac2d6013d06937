#include "engine/events/event_memory.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include <pthread.h>

#include "engine/events/record_arena.h"
#include "engine/events/thread_slots.h"

namespace event_memory
{
namespace
{
// A free block: its first word links it to the next.
struct FreeBlock
{
    FreeBlock* next;
};

// A thread's cache of free blocks of one size. It keeps at most kMaxBlocks (256 KiB of the larger
// blocks), or what a stock asked it to keep; beyond that freed blocks go back to the heap, so a burst
// does not pin memory for ever.
template <std::size_t BlockSize> class BlockCache
{
public:
    static constexpr int kMaxBlocks =
        BlockSize <= kCachedPayloadBytes ? 4096 : static_cast<int>((256u << 10) / BlockSize);

    ~BlockCache()
    {
        while (head_)
        {
            FreeBlock* next = head_->next;
            ::operator delete(head_);
            head_ = next;
        }
    }

    bool Empty() const { return !head_; }

    void* Take()
    {
        ++lent_;
        if (!head_)
            return ::operator new(BlockSize);
        FreeBlock* block = head_;
        head_ = block->next;
        --count_;
        return block;
    }

    void Give(void* block)
    {
        --lent_;
        if (count_ >= limit_)
        {
            ::operator delete(block);
            return;
        }
        head_ = new (block) FreeBlock{head_};
        ++count_;
    }

    // Adds fresh blocks until the cache holds `count` (at most what it keeps).
    void TopUp(int count)
    {
        while (count_ < std::min(count, limit_))
        {
            head_ = new (::operator new(BlockSize)) FreeBlock{head_};
            ++count_;
        }
    }

    // The blocks taken from the cache and not given back to it (negative when it took back more than
    // it lent: blocks move between caches).
    int Lent() const { return lent_; }

    // Lets the cache keep at least `count` blocks.
    void KeepAtLeast(int count) { limit_ = std::max(limit_, count); }

private:
    static_assert(BlockSize >= sizeof(FreeBlock));

    FreeBlock* head_ = nullptr;
    int count_ = 0;
    int lent_ = 0;
    int limit_ = kMaxBlocks;
};

// The larger payload blocks: 4, 16, 64 and 256 times the small one.
constexpr std::size_t largeBlockBytes(int sizeClass)
{
    return kCachedPayloadBytes << (2 * (sizeClass + 1));
}
static_assert(largeBlockBytes(3) == kLargestCachedPayloadBytes);

// How many blocks of each larger size a stock holds at most: enough for a long text reaching a few
// dozen pins at once (a drawn shape is a few kilobytes). It holds as many as its master's build
// lent (those values are in flight when the first block starts, and what modules send on in it is of
// their sizes), since most patches send no long values at all.
constexpr int kLargeSizes = 4;
constexpr int kStockedLargeBlocks[kLargeSizes] = {32, 32, 32, 4};

// The size class of a payload larger than a small block and not beyond the largest.
int largeSizeClass(std::size_t size)
{
    int sizeClass = 0;
    while (largeBlockBytes(sizeClass) < size)
        ++sizeClass;
    return sizeClass;
}

struct ThreadCaches
{
    // A stock's records; none for a thread's own caches, whose records are single heap blocks.
    std::unique_ptr<RecordArena> arena;
    // Records that came from the heap (before a stock was entered, or beyond an arena's size), kept
    // for reuse.
    BlockCache<kEventRecordBytes> records;
    BlockCache<kCachedPayloadBytes> payloads;
    BlockCache<largeBlockBytes(0)> payloads256;
    BlockCache<largeBlockBytes(1)> payloads1k;
    BlockCache<largeBlockBytes(2)> payloads4k;
    BlockCache<largeBlockBytes(3)> payloads16k;
    // Long values a stock's blocks may send at once, of any larger size (KeepLongPayloadsFor).
    int longValues = 0;

    // `use` applied to the cache of large size class `sizeClass`.
    template <class Use> auto WithLargeCache(int sizeClass, Use use)
    {
        switch (sizeClass)
        {
        case 0:
            return use(payloads256);
        case 1:
            return use(payloads1k);
        case 2:
            return use(payloads4k);
        default:
            return use(payloads16k);
        }
    }
};

// A thread's own caches hang from a slot of the thread (thread_slots.h) and are freed at thread exit
// by a thread-specific key's destructor. A C++ thread_local with a destructor would be simpler, but
// the C runtime then keeps this library loaded for as long as any thread that touched it lives: a
// host could not unload the plug-in, and a pack released at process exit would take the plug-in's
// code down with it. Once a thread's caches are freed, its blocks go straight to the heap.
namespace slots = event_memory_slots;
std::atomic<bool> g_keyDeleted{false};

void destroyCaches(void* caches)
{
    slots::markOwnGone();
    delete static_cast<ThreadCaches*>(caches);
}

class CacheKey
{
public:
    CacheKey() : usable_(pthread_key_create(&key_, &destroyCaches) == 0) {}

    // On unload: the unloading thread's caches go back to the heap; those of threads still running
    // stay allocated (and usable by them), since no destructor may run in code that is gone.
    ~CacheKey()
    {
        g_keyDeleted.store(true, std::memory_order_release);
        if (!usable_)
            return;
        pthread_key_delete(key_);
        delete static_cast<ThreadCaches*>(slots::own());
        slots::markOwnGone();
    }

    CacheKey(const CacheKey&) = delete;
    CacheKey& operator=(const CacheKey&) = delete;

    // Ties `caches` to the calling thread's exit; false when the key is not available.
    bool bind(ThreadCaches* caches) const { return usable_ && pthread_setspecific(key_, caches) == 0; }

private:
    pthread_key_t key_{};
    bool usable_;
};

// The caches the calling thread uses now: a stock's while entered, else its own, made on its first
// use; null once they are gone or when none can be made (the callers then use the heap).
ThreadCaches* caches()
{
    if (void* entered = slots::entered())
        return static_cast<ThreadCaches*>(entered);
    if (slots::own() || slots::ownGone() || g_keyDeleted.load(std::memory_order_acquire))
        return static_cast<ThreadCaches*>(slots::own());
    static CacheKey key;
    auto* made = new (std::nothrow) ThreadCaches;
    if (!made)
        return nullptr;
    if (!key.bind(made))
    {
        delete made;
        return nullptr;
    }
    slots::setOwn(made);
    return made;
}
} // namespace

static_assert(kEventRecordBytes == RecordArena::kRecordBytes);

Stock::Stock() : caches_(new ThreadCaches)
{
    static_cast<ThreadCaches*>(caches_)->arena = std::make_unique<RecordArena>();
}

Stock::~Stock()
{
    auto* own = static_cast<ThreadCaches*>(caches_);
    // A thread must not keep caches that are gone.
    if (slots::entered() == own)
        slots::setEntered(enteredOver_);
    delete own;
}

void Stock::KeepRoomFor(int records, int payloads)
{
    auto* c = static_cast<ThreadCaches*>(caches_);
    c->records.KeepAtLeast(records);
    c->payloads.KeepAtLeast(payloads);
}

void Stock::KeepLongPayloadsFor(int values)
{
    auto* c = static_cast<ThreadCaches*>(caches_);
    c->longValues = std::max(c->longValues, values);
}

void Stock::Fill(int records, int payloads)
{
    auto* c = static_cast<ThreadCaches*>(caches_);
    c->arena->Reserve(records);
    c->payloads.TopUp(payloads);
    for (int sizeClass = 0; sizeClass < kLargeSizes; ++sizeClass)
        c->WithLargeCache(sizeClass,
                          [&](auto& cache)
                          {
                              const int held = std::max(cache.Lent(), c->longValues);
                              cache.TopUp(std::clamp(held, 0, kStockedLargeBlocks[sizeClass]));
                          });
}

void Stock::Enter()
{
    enteredOver_ = slots::entered();
    slots::setEntered(caches_);
}

void Stock::Leave()
{
    slots::setEntered(enteredOver_);
    enteredOver_ = nullptr;
}

Stock::Scope::Scope(Stock& stock) : entered_(slots::entered() == stock.caches_ ? nullptr : &stock)
{
    if (entered_)
        entered_->Enter();
}

Stock::Scope::~Scope()
{
    if (entered_)
        entered_->Leave();
}

void* allocateEventRecord()
{
    ThreadCaches* c = caches();
    if (!c)
        return ::operator new(kEventRecordBytes);
    if (RecordArena* arena = c->arena.get())
    {
        if (void* record = arena->Take())
            return record;
        if (c->records.Empty())
        {
            if (void* record = arena->TakeUntouched())
                return record;
        }
    }
    return c->records.Take();
}

void freeEventRecord(void* block)
{
    ThreadCaches* c = caches();
    if (c && c->arena && c->arena->Holds(block))
        c->arena->Give(block);
    else if (RecordArena* home = RecordArena::HomeOf(block))
        home->Return(block);
    else if (c)
        c->records.Give(block);
    else
        ::operator delete(block);
}

void* allocatePayload(std::size_t size)
{
    if (size > kLargestCachedPayloadBytes)
        return ::operator new(size);
    ThreadCaches* c = caches();
    if (size <= kCachedPayloadBytes)
        return c ? c->payloads.Take() : ::operator new(kCachedPayloadBytes);
    const int sizeClass = largeSizeClass(size);
    if (!c)
        return ::operator new(largeBlockBytes(sizeClass));
    return c->WithLargeCache(sizeClass, [](auto& cache) { return cache.Take(); });
}

void freePayload(void* block, std::size_t size)
{
    ThreadCaches* c = size <= kLargestCachedPayloadBytes ? caches() : nullptr;
    if (!c)
    {
        ::operator delete(block);
        return;
    }
    if (size <= kCachedPayloadBytes)
        c->payloads.Give(block);
    else
        c->WithLargeCache(largeSizeClass(size), [&](auto& cache) { cache.Give(block); });
}
} // namespace event_memory
