#pragma once
// Memory for timed events and their payloads.
//
// Every event is allocated by its sender and freed by its receiver. To keep the audio thread free
// of heap calls in steady state, freed blocks go into caches and the next allocation takes them
// back. While an audio master runs a block, the caches are the master's own (its Stock, entered for
// the block), whichever thread the host runs it on; elsewhere they are the calling thread's. Once
// the caches hold as many blocks as the graph keeps in flight, sending and receiving events
// allocate nothing. A block may be freed into other caches than the ones it came from (events
// queued while building are freed during a block); it then simply joins them.
// The per-thread state is a few words of static thread-local storage, so that no thread's first
// call allocates, not even in a library the host opened with dlopen. [any thread, no lock]

#include <cstddef>

namespace event_memory
{
// Payloads come from caches of blocks of a few sizes: up to this many bytes from the smallest
// blocks, which nearly every payload fits;
constexpr std::size_t kCachedPayloadBytes = 64;
// longer ones (texts such as a drawn shape, blobs, SysEx) from blocks of 4, 16, 64 and 256 times
// that, and only those beyond the largest from the heap directly.
constexpr std::size_t kLargestCachedPayloadBytes = 256 * kCachedPayloadBytes;

// Size of the block that holds one TimedEvent record: the record's own size (timed_event.cpp checks
// that it fits), since a master keeps thousands of them in stock.
constexpr std::size_t kEventRecordBytes = 56;

void* allocateEventRecord();
void freeEventRecord(void* block);

// A payload block of `size` bytes (size > 0); free it with the same size.
void* allocatePayload(std::size_t size);
void freePayload(void* block, std::size_t size);

// An audio master's caches: filled when the master starts, on the building thread, and entered by
// the thread that runs each of its blocks, so that a block allocates nothing whichever thread runs
// it, a host's new audio thread included. A long text arriving in the first blocks finds blocks of
// every larger size too.
class Stock
{
public:
    Stock();
    // Frees the blocks held. Not while entered. [any thread]
    ~Stock();
    Stock(const Stock&) = delete;
    Stock& operator=(const Stock&) = delete;

    // Lets the caches keep at least `records` event records and `payloads` small payload blocks that
    // come back to them, rather than give what comes back beyond their usual size to the heap.
    // Allocates nothing. [building thread]
    void KeepRoomFor(int records, int payloads);
    // Tops the caches up to at least `records` event records and `payloads` small payload blocks
    // (each at most what a cache keeps), and a few blocks of each larger size. [building thread]
    void Fill(int records, int payloads);
    // From Enter to Leave, the calling thread's events come from these caches and go back to them;
    // Leave gives the thread back the caches it had before. Allocates nothing.
    // [the thread that runs a block: the audio thread]
    void Enter();
    void Leave();

private:
    void* caches_;                // the caches, whose type the implementation keeps to itself
    void* enteredOver_ = nullptr; // the entered caches the thread had before Enter
};
} // namespace event_memory
