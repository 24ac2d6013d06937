#include "engine/event_memory.h"

#include <new>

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

// Trivially destructible, so it stays readable while the thread's other thread-locals are being
// destroyed: after the caches are gone, blocks go straight to the heap.
thread_local bool t_cachesGone = false;

struct ThreadCaches
{
    BlockCache<kEventRecordBytes> records;
    BlockCache<kCachedPayloadBytes> payloads;
    ~ThreadCaches() { t_cachesGone = true; }
};

ThreadCaches* caches()
{
    if (t_cachesGone)
        return nullptr;
    thread_local ThreadCaches t_caches;
    return &t_caches;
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
