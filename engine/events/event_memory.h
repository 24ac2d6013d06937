#pragma once
// Memory for timed events and their payloads.
//
// Every event is allocated by its sender and freed by its receiver. To keep the audio thread free
// of heap calls in steady state, freed blocks go into caches and the next allocation takes them
// back. While an audio master is built and runs a block, the caches are the master's own (its Stock,
// entered for the build and for each block), whichever thread the host runs it on; elsewhere they
// are the calling thread's. A stock's event records are cut from a few allocations of its own
// (record_arena.h), and a record freed elsewhere goes back to the stock it came from; a payload
// block freed into other caches than the ones it came from simply joins them. Once the caches hold
// as many blocks as the graph keeps in flight, sending and receiving events allocate nothing.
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
constexpr std::size_t kEventRecordBytes = 48;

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
    // Frees the blocks held. Not while entered, and only once every record of the stock is back.
    // [any thread]
    ~Stock();
    Stock(const Stock&) = delete;
    Stock& operator=(const Stock&) = delete;

    // Lets the caches keep at least `records` event records from the heap (beyond the stock's own)
    // and `payloads` small payload blocks that come back to them, rather than give what comes back
    // beyond their usual size to the heap. Allocates nothing. [building thread]
    void KeepRoomFor(int records, int payloads);
    // Lets Fill stock, of each larger payload size, blocks for `values` long texts or blobs at once
    // (at most a few dozen): the values that outputs of the master's texts and blobs may send in a
    // block, whatever their length, when the host sets them. Allocates nothing. [building thread]
    void KeepLongPayloadsFor(int values);
    // Sizes the stock for the blocks to come, once the master is built: `records` event records free
    // on top of those held (from then on the stock's own records stay as many: a block that needs
    // more takes them from the heap), at least `payloads` small payload blocks (at most what a cache
    // keeps), and of each larger size as many blocks (at most a few dozen) as the build holds at once
    // of it (the first blocks send on long texts or blobs of the sizes the build queued), or as
    // KeepLongPayloadsFor asked if more. Every block is touched now. [building thread, the stock
    // entered while building]
    void Fill(int records, int payloads);
    // From Enter to Leave, the calling thread's events come from these caches and go back to them;
    // Leave gives the thread back the caches it had before. Allocates nothing.
    // [the thread that runs a block: the audio thread]
    void Enter();
    void Leave();

    // Enters the stock for its own lifetime, unless the calling thread has entered it already.
    // [building thread]
    class Scope
    {
    public:
        explicit Scope(Stock& stock);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Stock* entered_;
    };

private:
    void* caches_;                // the caches, whose type the implementation keeps to itself
    void* enteredOver_ = nullptr; // the entered caches the thread had before Enter
};
} // namespace event_memory
