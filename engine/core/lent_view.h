#pragma once
// A block that shows memory the engine does not own (a host's buffer) to the readers of an output,
// lent once and kept lent while its address moves from slice to slice. Readers index a block by
// their position in the internal block, so the address must move with every internal block; the
// view keeps a list of the inputs that show it (ug_base::MoveInputBlock keeps it: an input joins
// when it is pointed at the view and leaves when pointed elsewhere), including those that a
// pass-through module lends it on to, so that a move is a store into each reader's buffer member
// rather than a walk through the graph that loads every reader.
// [audio thread, no allocation; made on the building thread]

#include "engine/events/samp_block.h"

#include <cstddef>
#include <cstdint>

class UPlug;

// Aligned to a cache line, with what a move reads first: a move of a view with one or two readers
// (the usual cases: one module reads a host's input channel; "VST Output" reads a module's output
// written in place, alone or through one pass-through module) reads one line of the view and
// nothing else of the engine's.
class alignas(64) LentView : public USampBlock
{
public:
    // A reader that has a buffer member.
    struct Reader
    {
        UPlug* input;
        float** member; // its buffer member
    };

    // A view of blocks of `count` samples, showing nothing until Show, keeping up to `capacity`
    // readers in `room` (RoomFor(capacity) entries, which outlive the view). Whoever makes many
    // views gives them room side by side, so that moving them one after another reads memory in
    // order.
    LentView(int32_t count, Reader* room, size_t capacity);
    static size_t RoomFor(size_t capacity) { return capacity; }

    // Shows the readers the samples at `position` (indexed by block position like any block's
    // samples): each one's buffer member follows. Readers follow lent blocks, so they keep no other
    // copy of the address (module_flags::kFollowsLentBlocks) and need no InputBlockMoved; their
    // plugs' lentSamples keep the address the view had when lent (a later UPlug::LendBlock of the
    // view points them again).
    void Show(float* position)
    {
        samples = position;
        // One store per reader and nothing of it loaded: readers far apart in memory cost no waits.
        if (readerCount_ == 0)
            return;
        *nearMembers_[0] = position;
        if (readerCount_ == 1)
            return;
        *nearMembers_[1] = position;
        for (uint32_t i = kNearReaders; i < readerCount_; ++i)
            *room_[i].member = position;
    }

    // Called only by ug_base::MoveInputBlock as the input's slot turns to or away from this view.
    // Readers with a buffer member are kept; one beyond the room is not: the view has overflowed.
    void AddReader(UPlug* input);
    void RemoveReader(UPlug* input);
    // A reader came that Show would not reach: whoever lends the view must take it back before the
    // next Show.
    bool Overflowed() const { return overflowed_; }

private:
    static constexpr uint32_t kNearReaders = 2;
    // The members of the room's first readers, kept in the view's line.
    void RefreshNearMembers();

    // One line in all (the block's fields first).
    float** nearMembers_[kNearReaders] = {};
    uint32_t readerCount_ = 0; // the readers in the room
    bool overflowed_ = false;
    Reader* room_;
    size_t capacity_;
};
