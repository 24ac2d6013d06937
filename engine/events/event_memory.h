#pragma once
// Memory for timed events and their payloads.
//
// Every event is allocated by its sender and freed by its receiver. To keep the audio thread free
// of heap calls in steady state, freed blocks go into a cache of the freeing thread and the next
// allocation on that thread takes them back. Once a thread's cache holds as many blocks as its graph
// keeps in flight, sending and receiving events allocate nothing. A block may be freed on another
// thread than the one that allocated it (events queued while building are freed by the audio
// thread); it then simply joins that thread's cache. [any thread, no lock]

#include <cstddef>

namespace event_memory
{
// Payloads come from caches of blocks of a few sizes: up to this many bytes from the smallest
// blocks, which nearly every payload fits;
constexpr std::size_t kCachedPayloadBytes = 64;
// longer ones (texts such as a drawn shape, blobs, SysEx) from blocks of 4, 16, 64 and 256 times
// that, and only those beyond the largest from the heap directly.
constexpr std::size_t kLargestCachedPayloadBytes = 256 * kCachedPayloadBytes;

// Size of the block that holds one TimedEvent record.
constexpr std::size_t kEventRecordBytes = 96;

void* allocateEventRecord();
void freeEventRecord(void* block);

// A payload block of `size` bytes (size > 0); free it with the same size.
void* allocatePayload(std::size_t size);
void freePayload(void* block, std::size_t size);

// Free blocks made on one thread for another: an audio master fills its stock when it starts, on
// the building thread, and the audio thread moves the stock into its own caches before the
// master's first block, so that block allocates nothing either. The stock also carries the caches
// themselves for a thread that has none yet.
class Stock
{
public:
    Stock() = default;
    // Frees the blocks still held (those the caches had no room for). [any thread]
    ~Stock();
    Stock(const Stock&) = delete;
    Stock& operator=(const Stock&) = delete;

    // Adds `records` event records and `payloads` small payload blocks, and a few blocks of each
    // larger size, so that a long text arriving in the first blocks allocates nothing either.
    // [building thread]
    void Fill(int records, int payloads);
    // Moves the blocks into the calling thread's caches until each cache holds as many free blocks
    // of its size as the stock did (a cache that holds that many already takes none); allocates
    // nothing. [the thread that will use them: the audio thread]
    void MoveToThisThread();

    int Records() const { return records_.count; }
    int Payloads() const { return payloads_.count; }

private:
    struct Chain
    {
        void* head = nullptr;
        int count = 0;
    };
    static constexpr int kLargeSizes = 4;
    Chain records_;
    Chain payloads_;
    Chain largePayloads_[kLargeSizes];
    void* spareCaches_ = nullptr; // a thread's caches, made ahead
};
} // namespace event_memory
