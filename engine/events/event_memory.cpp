#include "engine/events/event_memory.h"

#include <algorithm>
#include <atomic>
#include <new>

#include <pthread.h>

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
// blocks); beyond that freed blocks go back to the heap, so a burst does not pin memory for ever.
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

    void* Take()
    {
        if (!head_)
            return ::operator new(BlockSize);
        FreeBlock* block = head_;
        head_ = block->next;
        --count_;
        return block;
    }

    void Give(void* block)
    {
        if (count_ >= kMaxBlocks)
        {
            ::operator delete(block);
            return;
        }
        head_ = new (block) FreeBlock{head_};
        ++count_;
    }

    // Tops the cache up to as many free blocks as the chain holds, taking them off its front; the
    // rest stay on the chain. A cache that already holds that many (left by masters run before on
    // this thread) takes none: it would otherwise keep a stock's worth more for every master a
    // long-lived audio thread ever ran.
    void Absorb(void*& chain, int& chainCount)
    {
        const int wanted = std::min(kMaxBlocks, chainCount);
        while (chain && count_ < wanted)
        {
            auto* block = static_cast<FreeBlock*>(chain);
            chain = block->next;
            --chainCount;
            block->next = head_;
            head_ = block;
            ++count_;
        }
    }

private:
    static_assert(BlockSize >= sizeof(FreeBlock));

    FreeBlock* head_ = nullptr;
    int count_ = 0;
};

// The larger payload blocks: 4, 16, 64 and 256 times the small one.
constexpr std::size_t largeBlockBytes(int sizeClass)
{
    return kCachedPayloadBytes << (2 * (sizeClass + 1));
}
static_assert(largeBlockBytes(3) == kLargestCachedPayloadBytes);

// How many blocks of each larger size a stock holds: enough for a long text reaching a few dozen
// pins at once (a drawn shape is a few kilobytes).
constexpr int kStockedLargeBlocks[] = {32, 32, 32, 4};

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
    BlockCache<kEventRecordBytes> records;
    BlockCache<kCachedPayloadBytes> payloads;
    BlockCache<largeBlockBytes(0)> payloads256;
    BlockCache<largeBlockBytes(1)> payloads1k;
    BlockCache<largeBlockBytes(2)> payloads4k;
    BlockCache<largeBlockBytes(3)> payloads16k;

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

// A thread's caches hang from a plain thread-local pointer and are freed at thread exit by a
// thread-specific key's destructor. A C++ thread_local with a destructor would be simpler, but the
// C runtime then keeps this library loaded for as long as any thread that touched it lives: a host
// could not unload the plug-in, and a pack released at process exit would take the plug-in's code
// down with it.
// Both thread-locals are trivially destructible, so they stay readable while a thread's other
// thread-locals and keys are torn down; after that, blocks go straight to the heap.
thread_local ThreadCaches* t_caches = nullptr;
thread_local bool t_cachesGone = false;
std::atomic<bool> g_keyDeleted{false};

void destroyCaches(void* caches)
{
    t_caches = nullptr;
    t_cachesGone = true;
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
        delete t_caches;
        t_caches = nullptr;
        t_cachesGone = true;
    }

    CacheKey(const CacheKey&) = delete;
    CacheKey& operator=(const CacheKey&) = delete;

    // Ties `caches` to the calling thread's exit; false when the key is not available.
    bool bind(ThreadCaches* caches) const { return usable_ && pthread_setspecific(key_, caches) == 0; }

private:
    pthread_key_t key_{};
    bool usable_;
};

// The calling thread's caches, made on its first use (or taken from `spare`, which is then
// cleared); null once they are gone or when none can be made (the callers then use the heap).
ThreadCaches* caches(ThreadCaches** spare = nullptr)
{
    if (t_caches || t_cachesGone || g_keyDeleted.load(std::memory_order_acquire))
        return t_caches;
    static CacheKey key;
    ThreadCaches* made = spare && *spare ? *spare : new (std::nothrow) ThreadCaches;
    if (!made)
        return nullptr;
    if (spare && *spare == made)
        *spare = nullptr;
    if (!key.bind(made))
    {
        delete made;
        return nullptr;
    }
    t_caches = made;
    return made;
}

void freeChain(void*& chain, int& count)
{
    while (chain)
    {
        void* next = static_cast<FreeBlock*>(chain)->next;
        ::operator delete(chain);
        chain = next;
    }
    count = 0;
}

void growChain(void*& chain, int& count, std::size_t blockSize, int blocks)
{
    for (int i = 0; i < blocks; ++i)
    {
        chain = new (::operator new(blockSize)) FreeBlock{static_cast<FreeBlock*>(chain)};
        ++count;
    }
}
} // namespace

Stock::~Stock()
{
    freeChain(records_.head, records_.count);
    freeChain(payloads_.head, payloads_.count);
    for (Chain& chain : largePayloads_)
        freeChain(chain.head, chain.count);
    delete static_cast<ThreadCaches*>(spareCaches_);
}

void Stock::Fill(int records, int payloads)
{
    if (!spareCaches_)
        spareCaches_ = new ThreadCaches;
    growChain(records_.head, records_.count, kEventRecordBytes, records);
    growChain(payloads_.head, payloads_.count, kCachedPayloadBytes, payloads);
    for (int sizeClass = 0; sizeClass < kLargeSizes; ++sizeClass)
    {
        Chain& chain = largePayloads_[sizeClass];
        growChain(chain.head, chain.count, largeBlockBytes(sizeClass),
                  kStockedLargeBlocks[sizeClass] - chain.count);
    }
}

void Stock::MoveToThisThread()
{
    auto* spare = static_cast<ThreadCaches*>(spareCaches_);
    ThreadCaches* c = caches(&spare);
    spareCaches_ = spare;
    if (!c)
        return;
    c->records.Absorb(records_.head, records_.count);
    c->payloads.Absorb(payloads_.head, payloads_.count);
    for (int sizeClass = 0; sizeClass < kLargeSizes; ++sizeClass)
    {
        Chain& chain = largePayloads_[sizeClass];
        c->WithLargeCache(sizeClass, [&](auto& cache) { cache.Absorb(chain.head, chain.count); });
    }
}

void* allocateEventRecord()
{
    ThreadCaches* c = caches();
    return c ? c->records.Take() : ::operator new(kEventRecordBytes);
}

void freeEventRecord(void* block)
{
    ThreadCaches* c = caches();
    if (c)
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
