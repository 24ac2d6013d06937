#pragma once
// ParameterChangeTransfer: a ring of parameter changes from one thread to another without locks
// (one writer, one reader). Its capacity is fixed when it is sized, so adding and taking changes
// never allocate. A full ring drops the change that does not fit. Only the reader moves the read
// position, so emptying the ring from another thread is a request the reader honours.

#include "vst/parameter_changes.h"

#include <atomic>
#include <vector>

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

    // False when the ring is full (the change is dropped). [writer]
    bool addChange(vst3::ParamID id, double value, vst3::int32 sampleOffset);
    // The oldest change, removed; false when there is none. [reader]
    bool getNextChange(Change& change);
    // Moves every waiting change into `changes` as points at their offsets. [reader]
    void transferChangesTo(vst3::IParameterChanges& changes);
    // Drops every change added so far: the reader skips them at its next read (it may still be taking
    // some of them while this returns). Changes added afterwards are kept. [writer's thread, no lock]
    void removeChanges();

private:
    // [reader]
    void honourRemoval();

    // The counts of changes written and read since sizing; they only grow, so a removal mark can be
    // compared with the read count without the ring's wrapping. Slot = count % ring size.
    std::vector<Change> ring_;
    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> write_{0};
    std::atomic<uint64_t> removeUpTo_{0}; // the write count when changes were last removed
};
