#pragma once
// ParameterChangeTransfer: a ring of parameter changes from any number of writing threads to one
// reader, without locks (a bounded multi-writer queue: a writer claims a slot by moving the write
// count on, fills it and then publishes it through the slot's own sequence number). Its capacity is
// fixed when it is sized, so adding and taking changes never allocate. A full ring drops the change
// that does not fit. Only the reader moves the read position, so emptying the ring from another
// thread is a request the reader honours. One thread reads at a time; another may take the reader's
// place when the two hand over through an acquire and a release of their own.

#include "vst/parameter_changes.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ParameterChangeTransfer
{
public:
    struct Change
    {
        vst3::ParamID id = 0;
        double value = 0.0;
        vst3::int32 sampleOffset = 0;
    };

    // Makes room for `capacity` changes and empties the ring. [set-up, neither side running]
    void resize(vst3::int32 capacity);

    // False when the ring is full (the change is dropped). [any writer's thread, no lock]
    bool addChange(vst3::ParamID id, double value, vst3::int32 sampleOffset);
    // The oldest change, removed; false when there is none. A change whose writer has claimed its
    // slot but not yet filled it ends the reading until then. [reader]
    bool getNextChange(Change& change);
    // Moves every waiting change into `changes` as points at their offsets. [reader]
    void transferChangesTo(vst3::IParameterChanges& changes);
    // Drops every change added so far: the reader skips them at its next read (it may still be taking
    // some of them while this returns). Changes added afterwards are kept. [any writer's thread, no
    // lock]
    void removeChanges();
    // How many changes writers have claimed room for since sizing (dropped ones not counted), and
    // how many the reader has taken or skipped: every change claimed before a moment has been read
    // once `taken()` reaches `claimed()` of that moment. [any thread, no lock]
    uint64_t claimed() const { return write_.load(std::memory_order_acquire); }
    uint64_t taken() const { return read_.load(std::memory_order_acquire); }

private:
    struct Slot
    {
        // The write count at which the slot is free for a writer; that count + 1 once it holds the
        // change written then. The reader frees it for the next lap (count + ring size).
        std::atomic<uint64_t> sequence{0};
        Change change;
    };

    // Counts of changes claimed by writers and taken by the reader since sizing; they only grow, so
    // a removal mark compares with the read count without the ring's wrapping.
    std::unique_ptr<Slot[]> slots_;
    uint64_t size_ = 0;
    std::atomic<uint64_t> write_{0};
    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> removeUpTo_{0}; // the write count when changes were last removed
};
