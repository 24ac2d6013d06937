#include "engine/events/record_arena.h"

#include "engine/events/resident_pages.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace event_memory
{
namespace
{
// Every arena's chunks, so that a record finds its home from any thread. Chunks are listed and
// unlisted on building threads, one at a time; they are read without a lock, each entry guarded by a
// version that is odd while it changes. A reader that meets an entry changing passes it over: only
// a chunk being listed (none of its records given out yet) or unlisted (all of them back) changes.
// Constant-initialised and trivially destructible, so it serves for as long as the library is loaded.
struct ChunkEntry
{
    std::atomic<uint32_t> version{0};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<RecordArena*> owner{nullptr};
};
constexpr int kListedChunks = 1024;
ChunkEntry g_chunks[kListedChunks];
std::atomic<int> g_chunksUsed{0}; // entries ever used, from the first
std::atomic_flag g_listing = ATOMIC_FLAG_INIT;

class ListingLock
{
public:
    ListingLock()
    {
        while (g_listing.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~ListingLock() { g_listing.clear(std::memory_order_release); }
    ListingLock(const ListingLock&) = delete;
    ListingLock& operator=(const ListingLock&) = delete;
};

// The fields are stored with release after the odd version, and read with acquire before the
// version is read again: a reader that saw any new field then sees the version changed.
void writeEntry(ChunkEntry& entry, uintptr_t begin, uintptr_t end, RecordArena* owner)
{
    const uint32_t version = entry.version.load(std::memory_order_relaxed);
    entry.version.store(version + 1, std::memory_order_relaxed);
    entry.begin.store(begin, std::memory_order_release);
    entry.end.store(end, std::memory_order_release);
    entry.owner.store(owner, std::memory_order_release);
    entry.version.store(version + 2, std::memory_order_release);
}

bool listChunk(const char* begin, const char* end, RecordArena* owner)
{
    ListingLock lock;
    const int used = g_chunksUsed.load(std::memory_order_relaxed);
    int index = 0;
    while (index < used && g_chunks[index].owner.load(std::memory_order_relaxed))
        ++index;
    if (index == kListedChunks)
        return false;
    writeEntry(g_chunks[index], reinterpret_cast<uintptr_t>(begin), reinterpret_cast<uintptr_t>(end), owner);
    if (index == used)
        g_chunksUsed.store(used + 1, std::memory_order_release);
    return true;
}

void unlistChunk(const char* begin)
{
    ListingLock lock;
    const int used = g_chunksUsed.load(std::memory_order_relaxed);
    for (int i = 0; i < used; ++i)
    {
        if (g_chunks[i].begin.load(std::memory_order_relaxed) == reinterpret_cast<uintptr_t>(begin))
        {
            writeEntry(g_chunks[i], 0, 0, nullptr);
            return;
        }
    }
}
} // namespace

RecordArena::~RecordArena()
{
    for (int i = 0; i < chunkCount_; ++i)
    {
        unlistChunk(chunks_[i].begin);
        ::operator delete(chunks_[i].begin);
    }
}

void RecordArena::Return(void* record)
{
    auto* returned = new (record) FreeRecord{returned_.load(std::memory_order_relaxed)};
    while (!returned_.compare_exchange_weak(returned->next, returned, std::memory_order_release,
                                            std::memory_order_relaxed))
    {
    }
}

RecordArena* RecordArena::HomeOf(const void* record)
{
    const auto at = reinterpret_cast<uintptr_t>(record);
    const int used = g_chunksUsed.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
    {
        ChunkEntry& entry = g_chunks[i];
        const uint32_t version = entry.version.load(std::memory_order_acquire);
        if (version & 1)
            continue;
        const uintptr_t begin = entry.begin.load(std::memory_order_acquire);
        const uintptr_t end = entry.end.load(std::memory_order_acquire);
        RecordArena* owner = entry.owner.load(std::memory_order_acquire);
        if (entry.version.load(std::memory_order_relaxed) != version)
            continue;
        if (owner && at >= begin && at < end)
            return owner;
    }
    return nullptr;
}

void* RecordArena::TakeUntouched()
{
    if (sized_ || (untouched_ == untouchedEnd_ && !AddChunk(capacity_ > 0 ? capacity_ : kFirstChunkRecords)))
        return nullptr;
    // The whole record lies in resident memory before it is handed out: one that reaches past the
    // last step's end, or starts on it, takes the next step first.
    if (untouched_ + kRecordBytes > residentEnd_)
    {
        // From the last step's end up to a step's boundary past the record, so that each step
        // covers whole pages.
        const auto end = (reinterpret_cast<uintptr_t>(untouched_ + kRecordBytes) + kResidentStepBytes) &
                         ~(kResidentStepBytes - 1);
        char* const from = residentEnd_;
        residentEnd_ = std::min(reinterpret_cast<char*>(end), untouchedEnd_);
        resident_pages::makeResident(from, static_cast<std::size_t>(residentEnd_ - from));
    }
    void* record = untouched_;
    untouched_ += kRecordBytes;
    return record;
}

void RecordArena::Reserve(int count)
{
    // What came back from elsewhere joins the free list, so that it counts.
    int free = 0;
    for (FreeRecord* record = returned_.exchange(nullptr, std::memory_order_acquire); record;)
    {
        FreeRecord* next = record->next;
        Give(record);
        record = next;
    }
    for (const FreeRecord* record = free_; record && free < count; record = record->next)
        ++free;
    const auto untouched = static_cast<int>((untouchedEnd_ - untouched_) / kRecordBytes);
    if (count - free > untouched)
        AddChunk(count - free);
    // From the last record down, so that the records are taken in address order.
    const int touching =
        std::min(std::max(count - free, 0), static_cast<int>((untouchedEnd_ - untouched_) / kRecordBytes));
    resident_pages::makeResident(untouched_, static_cast<std::size_t>(touching) * kRecordBytes);
    for (int i = touching - 1; i >= 0; --i)
        Give(untouched_ + static_cast<std::size_t>(i) * kRecordBytes);
    untouched_ += static_cast<std::size_t>(touching) * kRecordBytes;
    sized_ = true;
}

bool RecordArena::AddChunk(int count)
{
    if (count <= 0 || chunkCount_ == kMaxChunks)
        return false;
    const std::size_t bytes = static_cast<std::size_t>(count) * kRecordBytes;
    auto* begin = static_cast<char*>(::operator new(bytes, std::nothrow));
    if (!begin)
        return false;
    if (!listChunk(begin, begin + bytes, this))
    {
        ::operator delete(begin);
        return false;
    }
    chunks_[chunkCount_++] = {begin, begin + bytes};
    capacity_ += count;
    untouched_ = begin;
    untouchedEnd_ = begin + bytes;
    residentEnd_ = begin;
    return true;
}
} // namespace event_memory
