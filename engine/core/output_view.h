#pragma once
// A module's output shown in memory the engine does not own (a host's output channel): the module's
// routine writes the slice there through the output's buffer member, and the output's readers
// (through a LentView, also those that pass-through modules lend it on to) read it there, so that
// nothing copies it into the host's channel afterwards.
//
// Whoever makes the view (HostOutputViews) keeps the channel's start and, before each slice, one
// SlicePlace for every channel: whether and at which offset from its start the slice is shown; it
// keeps the samples the channel's copy would read too, and attaches
// the view to the module (EventProcessor::outputView) only when every reader runs after the module.
// The audio master lets the view decide at the module's turn, before a slice the module runs
// without an event: it is shown when the module writes whole slices for the time being
// (module_flags::kWritesWholeSlices) and the channel reads this output; where the channel cannot
// show the slice (its groups, or those of a reader split by an event, could reach past the host
// block's end) the module writes its own block, which the view then shows. A slice with an event
// takes it back, since an event may change what the module writes within the slice (a module that
// passes an input on may lend that input's block instead): the module then writes its own block.
// [audio thread, no allocation; made on the building thread]

#include "engine/core/event_processor.h"
#include "engine/core/lent_view.h"
#include "engine/core/module_flags.h"

#include <cstddef>
#include <cstdint>

class UPlug;

class OutputView
{
public:
    // Where the slice of every host channel that has views is shown, set once per slice for all of
    // them: at the channel's start plus `offset` bytes (indexed by block position), or nowhere unless
    // `shown`. An offset in bytes, as an integer: the address it gives may lie before the channel
    // (only the slice's own samples are read or written through it).
    struct SlicePlace
    {
        uintptr_t offset = 0;
        bool shown = false;
        // Changes unless this slice finds everything a view's decision reads as the slice before
        // left it: the same host channels, every channel read where the views showed it (so that
        // what each channel reads is what it read then), and the same place, or one that differs
        // only in its offset, to which the views in the channels have moved (MoveInChannel). A view
        // that has decided for a slice of this stamp decides the same again.
        uint64_t stamp = 1;
    };

    // For `output`, an audio output with a buffer member, keeping up to `capacity` readers (in
    // `room`, LentView::RoomFor(capacity) entries, which outlive the view). Before each slice
    // `*channelStart` is the host channel's first sample of the host block (null for none), `*place`
    // where its slice is and `*channelSamples` the samples the channel's copy reads (indexed by block
    // position); all three outlive the view.
    OutputView(UPlug* output, LentView::Reader* room, size_t capacity, float* const* channelStart,
               const SlicePlace* place, float* const* channelSamples);
    OutputView(const OutputView&) = delete;
    OutputView& operator=(const OutputView&) = delete;

    UPlug* Output() const { return output_; }

    // At the turn of `module` (the output's), before a slice it runs without an event: shows the view
    // at the slice's position when the module writes whole slices and the channel reads this output
    // (its own block or this view), else takes it back. Nothing of the output's plug is read: the
    // module's object is at hand, its plug is not.
    void ShowForSlice(const EventProcessor& module)
    {
        if (decidedAt_ == place_->stamp)
            return;
        decidedAt_ = place_->stamp;
        float* start = *channelStart_;
        const float* read = *channelSamples_;
        if (start && place_->shown && (module.flags & module_flags::kWritesWholeSlices) &&
            !view_.Overflowed())
        {
            auto* position = reinterpret_cast<float*>(reinterpret_cast<uintptr_t>(start) + place_->offset);
            inChannel_ = true;
            if (shown_ && read == view_.samples)
            {
                // Already there (host blocks as long as the internal block, in the same channels):
                // the module and every reader point at it, so nothing is stored.
                if (position == read && *member_ == position)
                    return;
                *member_ = position;
                view_.Show(position);
                return;
            }
            if (read == own_)
            {
                *member_ = position;
                if (shown_)
                    view_.Show(position);
                else
                    Lend(position);
                return;
            }
        }
        inChannel_ = false;
        ShowOwnBlock();
    }
    // A slice whose place differs from the slice before only in its offset, with everything else
    // as that slice left it (SlicePlace::stamp kept): a view that ShowForSlice left in the host's
    // channel moves to the new offset, as ShowForSlice would move it, and keeps its decision.
    // Returns false for a view that must decide again (a reader came that the move would not reach).
    // [audio thread, before the slice's pass]
    bool MoveInChannel(uintptr_t offset)
    {
        if (!inChannel_)
            return true;
        if (view_.Overflowed())
            return false;
        auto* position = reinterpret_cast<float*>(reinterpret_cast<uintptr_t>(*channelStart_) + offset);
        *member_ = position;
        view_.Show(position);
        return true;
    }
    // The module writes its own block, and its readers read it there: through the view, kept lent
    // and shown at the own block (a view with more readers than it reaches is taken back), so that
    // the next slice shown in the host's channel moves the view rather than lends it again. Its
    // samples of the slices shown are not copied back: readers read only their slice, and the module
    // writes a whole block into its own block before that is read outside the slices it writes
    // (module_flags::kWritesWholeSlices).
    void ShowOwnBlock()
    {
        if (!shown_)
            return;
        if (view_.Overflowed())
        {
            TakeBack();
            return;
        }
        *member_ = own_;
        view_.Show(own_);
    }
    // The module and its readers go back to the own block, the view no longer lent.
    void TakeBack();
    // When the view shows `position` (the module wrote the slice of `sampleCount` samples at
    // `blockPosition` there), copies that slice into the own block; then shows the own block.
    void KeepSlice(const float* position, int32_t blockPosition, int32_t sampleCount);
    float* const* ChannelStart() const { return channelStart_; }
    // The place every view of the host's channels shares.
    const SlicePlace* Place() const { return place_; }

private:
    // Lends the view to the output's readers, showing `position`.
    void Lend(float* position);

    // What a turn reads, in two lines side by side: the view's, then this one's fields.
    LentView view_;
    float** member_; // the output's buffer member
    float* own_;
    float* const* channelStart_;
    const SlicePlace* place_;
    float* const* channelSamples_;
    bool shown_ = false;
    // The place's stamp when ShowForSlice last decided; 0 once anything else (an event's slice, a
    // kept rest of the block) changed what the view shows.
    uint64_t decidedAt_ = 0;
    // ShowForSlice last left the module and its readers in the host's channel.
    bool inChannel_ = false;
    UPlug* output_;
};
