#include "engine/core/event_memory.h"

#include <atomic>
#include <new>

#include <pthread.h>

namespace event_memory
{
namespace
{
// A thread's cache of free blocks of one size. It keeps at most kMaxBlocks; beyond that freed
// blocks go back to the heap, so a burst does not pin memory for ever.
template <std::size_t BlockSize> class BlockCache
{
public:
    static constexpr int kMaxBlocks = 4096;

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

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };
    static_assert(BlockSize >= sizeof(FreeBlock));

    FreeBlock* head_ = nullptr;
    int count_ = 0;
};

struct ThreadCaches
{
    BlockCache<kEventRecordBytes> records;
    BlockCache<kCachedPayloadBytes> payloads;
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

// The calling thread's caches, made on its first use; null once they are gone or when none can be
// made (the callers then use the heap).
ThreadCaches* caches()
{
    if (t_caches || t_cachesGone || g_keyDeleted.load(std::memory_order_acquire))
        return t_caches;
    static CacheKey key;
    auto* made = new (std::nothrow) ThreadCaches;
    if (!made)
        return nullptr;
    if (!key.bind(made))
    {
        delete made;
        return nullptr;
    }
    t_caches = made;
    return made;
}
} // namespace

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
    if (size > kCachedPayloadBytes)
        return ::operator new(size);
    ThreadCaches* c = caches();
    return c ? c->payloads.Take() : ::operator new(kCachedPayloadBytes);
}

void freePayload(void* block, std::size_t size)
{
    if (size > kCachedPayloadBytes)
    {
        ::operator delete(block);
        return;
    }
    ThreadCaches* c = caches();
    if (c)
        c->payloads.Give(block);
    else
        ::operator delete(block);
}
} // namespace event_memory
