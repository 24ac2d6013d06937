#pragma once
// The event records of one stock, cut from a few large allocations rather than one heap block each.
//
// Records travel: a module of one master may free a record while another master's stock is entered,
// and a master is torn down on a thread that has entered nothing. Each record therefore finds its
// home from its address (every arena's chunks are listed in a process-wide table that is read
// without a lock) and goes back there: straight onto the free list when its home is the stock the
// freeing thread has entered, else onto the home's list of returned records, a lock-free stack the
// home takes whole when its own free list runs dry.
//
// An arena grows by chunks while its master is built, and is sized for its blocks once, when the
// master starts (Reserve); from then on it never allocates, and a caller that finds it empty uses the
// heap. Every record of an arena must be back (freed) before the arena goes.

#include <atomic>
#include <cstddef>
#include <new>

namespace event_memory
{
class RecordArena
{
public:
    // The bytes of one record.
    static constexpr std::size_t kRecordBytes = 48;

    RecordArena() = default;
    // Unlists and frees the chunks. [any thread, once no record of the arena is held]
    ~RecordArena();
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // A free record; null when none is left. [the thread that entered the arena's stock, no lock,
    // no allocation]
    void* Take()
    {
        if (!free_)
        {
            free_ = returned_.exchange(nullptr, std::memory_order_acquire);
            if (!free_)
                return nullptr;
        }
        FreeRecord* record = free_;
        free_ = record->next;
        return record;
    }
    // A record never used yet, while the master is built: from the newest chunk's untouched end, or a
    // new chunk of as many records as the arena holds (a first one of kFirstChunkRecords, which
    // most patches never fill: pages never touched cost no memory). The records ahead are made
    // resident kResidentStepBytes at a time, rather than by a page fault each. Null once Reserve
    // ran, or when no chunk can be added. [the thread that entered the arena's stock: the building
    // thread]
    void* TakeUntouched();
    // Takes back a record of this arena (Holds). [the thread that entered the arena's stock]
    void Give(void* record) { free_ = new (record) FreeRecord{free_}; }
    // Takes back a record of this arena from anywhere else. [any thread, lock-free]
    void Return(void* record);
    // Whether `record` is one of this arena's. [any thread]
    bool Holds(const void* record) const
    {
        const char* at = static_cast<const char*>(record);
        for (int i = chunkCount_ - 1; i >= 0; --i)
        {
            if (at >= chunks_[i].begin && at < chunks_[i].end)
                return true;
        }
        return false;
    }
    // The arena a record belongs to; null for a record that came from the heap. [any thread, no lock]
    static RecordArena* HomeOf(const void* record);

    // Makes sure `count` records are free, touched now: from the newest chunk's untouched end, and one
    // more chunk for what is missing. From then on the arena keeps its size and takes no record it has
    // not touched. [building thread, the stock not entered elsewhere]
    void Reserve(int count);

private:
    struct FreeRecord
    {
        FreeRecord* next;
    };
    struct Chunk
    {
        char* begin = nullptr;
        char* end = nullptr;
    };
    // Adds a chunk of `count` records, all untouched. False when it cannot be made or listed.
    bool AddChunk(int count);

    static constexpr int kMaxChunks = 8;
    // The first chunk made while building (768 KiB, room for the build and the blocks of a patch of
    // thousands of connections), doubled with each one after it.
    static constexpr int kFirstChunkRecords = 16384;
    // How far ahead the build's records are made resident: a few pages, which Reserve's records
    // (thousands) follow on from, so that none is made resident in vain in a patch of any size.
    static constexpr std::size_t kResidentStepBytes = 32 * 1024;

    FreeRecord* free_ = nullptr;
    std::atomic<FreeRecord*> returned_{nullptr};
    Chunk chunks_[kMaxChunks];
    int chunkCount_ = 0;
    char* untouched_ = nullptr; // the newest chunk's records from here on were never used
    char* untouchedEnd_ = nullptr;
    char* residentEnd_ = nullptr; // the untouched records before this are resident already
    int capacity_ = 0;
    bool sized_ = false; // Reserve ran: no more chunks
};
} // namespace event_memory
