#pragma once
// ParameterChangeTransfer: a ring of parameter changes from one thread to another without locks
// (one writer, one reader). Its capacity is fixed when it is sized, so adding and taking changes
// never allocate. A full ring drops the change that does not fit.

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
    // Drops every waiting change: the write index is set to the read index. [writer's thread]
    void removeChanges();

private:
    std::vector<Change> ring_;
    std::atomic<std::size_t> read_{0};
    std::atomic<std::size_t> write_{0};
};
