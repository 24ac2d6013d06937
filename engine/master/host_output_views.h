#pragma once
// The patch's outputs written in place: for each host output channel, the modules upstream of
// "VST Output" that may write what it reads (module_flags::kWritesInPlace), directly or through
// pass-through modules (module_flags::kLendsInputs), each get a view of the channel (OutputView),
// which shows their output in the host's channel in a slice where it is sound, so that "VST Output"
// finds nothing to copy. It is sound when:
//   - the writer writes the whole slice: it runs the slice without an event and writes whole slices
//     for the time being (module_flags::kWritesWholeSlices), which the view checks at its turn;
//   - every reader of its output, also those a pass-through module lends it on to, runs after it
//     (a feedback reader expects the previous block's samples) and before "VST Output" (whose copy
//     into the channel from another block would be read by later ones), and follows lent blocks;
//   - the writer is not cloned per voice and runs under the same audio master as "VST Output";
//   - the host's output channels are separate (stride 1), share no memory with the inputs or with
//     one another, and hold the writer's and readers' whole groups (host_slices).
// A writer gets the view of the first channel it may feed; another channel that reads it copies it.
// [audio thread, except Prepare on the building thread; no allocation]

#include "engine/core/lent_view.h"
#include "engine/core/output_view.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class UPlug;
class ug_base;

class HostOutputViews
{
public:
    // Finds the writers of the host output channels read by `channelInputs` (one per channel, of
    // `outputModule`; `channelSamples` their buffer members, one per channel, which outlive this)
    // and attaches a view to those it may show: after the run list is in its running order. Takes
    // back and detaches every view made before. `hostChannels` (one per channel, outliving this)
    // holds, before each host block, channel c's first sample at [c] (null for none): the views read
    // it there, so that a block's channels are set by whoever fills the array, with no copy.
    // [building thread]
    void Prepare(const std::vector<UPlug*>& channelInputs, float* const* channelSamples,
                 float* const* hostChannels, const ug_base& outputModule);

    // A host block begins, its channels in the array given to Prepare; `sameChannels` when they are
    // those of the block before. [audio thread, before the block]
    void StartBlock(bool sameChannels)
    {
        restKept_ = false;
        channelsKept_ = channelsKept_ && sameChannels;
    }
    // Before the modules run a slice of `sampleCount` samples, `read` samples into the host's block
    // and at `blockPosition`: whether and where the views would show it, given `hostApart` (the
    // host's channels fit) and `framesAfter` samples of the host's block after the slice. Decided
    // for all channels at once; only near the block's end is each channel looked at, and one whose
    // memory could not hold whole groups shows none of its slices for the rest of the block.
    // [audio thread]
    void PlaceSlice(int32_t read, int32_t blockPosition, int32_t sampleCount, int32_t framesAfter,
                    bool hostApart);
    // What "VST Output" found as it copied a part of the slice: whether any channel it reads lay
    // elsewhere than where the host's channel takes it. [audio thread, in its turn]
    void NoteCopy(bool apart)
    {
        copied_ = true;
        apart_ = apart_ || apart;
    }
    // From the slice at `blockPosition` of `sampleCount` samples (the one placed last) to the host
    // block's end, the writers write their own blocks; those that wrote this slice in place have it
    // copied into their own blocks, which their readers then read. [audio thread]
    void KeepRestOfBlock(int32_t blockPosition, int32_t sampleCount);

private:
    void CollectWriters(UPlug* source, int depth, std::vector<UPlug*>& found) const;
    void Detach();

    const ug_base* outputModule_ = nullptr;
    std::deque<OutputView> views_; // never moved: modules keep their addresses
    std::vector<LentView::Reader> readers_;
    OutputView::SlicePlace place_;
    bool restKept_ = false; // the writers write their own blocks to the host block's end
    // Since the last slice placed: the host's channels stayed, and "VST Output" copied (NoteCopy),
    // finding a channel apart or not. Together they say whether place_ keeps its stamp.
    bool channelsKept_ = false;
    bool copied_ = false;
    bool apart_ = false;
};
