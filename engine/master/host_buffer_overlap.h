#pragma once
// Whether a host block's output channels share memory with its input channels (a host that
// processes in place, or buffers laid out so that one channel's samples run into another's). Only
// then must the input module copy the inputs before the outputs are written; everywhere else the
// patch reads the host's input buffers themselves. And whether output channels share memory with
// one another: only output channels apart may be written in place (OutputView).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class HostBufferOverlap
{
public:
    // Room for `inputs` input and `outputs` output channels, so that Overlaps never allocates.
    // [building thread]
    void Reserve(size_t inputs, size_t outputs);

    // True when any of the `inputCount` input channels (`frames` samples, `inputStride` apart)
    // shares a byte with any of the `outputCount` output channels. Null channels take no memory.
    // More channels than reserved are taken as overlapping: the copy is always right.
    // [audio thread]
    bool Overlaps(const float* const* inputs, int32_t inputCount, int32_t inputStride, float* const* outputs,
                  int32_t outputCount, int32_t outputStride, int32_t frames);
    // True when two output channels of the last Overlaps call share a byte (or were more than
    // reserved). [audio thread]
    bool OutputsOverlap() const { return outputsOverlap_; }
    // True when the last Overlaps call was given the same channels, strides and length as the call
    // before it. [audio thread, after Overlaps]
    bool SameChannelsAsLast() const { return sameAsLast_; }

private:
    using Range = std::pair<uintptr_t, uintptr_t>; // [start, end) in bytes

    // The channels' ranges, sorted by start; false when they do not fit the reserved room.
    static bool Collect(std::vector<Range>& ranges, const float* const* channels, int32_t count,
                        int32_t stride, int32_t frames);

    bool Sweep(const float* const* inputs, int32_t inputCount, int32_t inputStride, float* const* outputs,
               int32_t outputCount, int32_t outputStride, int32_t frames);
    // The last block's channels and answer: most hosts hand over the same buffers every block.
    bool SameAsLast(const float* const* inputs, int32_t inputCount, int32_t inputStride,
                    float* const* outputs, int32_t outputCount, int32_t outputStride, int32_t frames) const;
    void Remember(const float* const* inputs, int32_t inputCount, int32_t inputStride, float* const* outputs,
                  int32_t outputCount, int32_t outputStride, int32_t frames, bool overlaps);

    std::vector<Range> inputRanges_;
    std::vector<Range> outputRanges_;
    std::vector<const void*> lastInputs_;
    std::vector<const void*> lastOutputs_;
    int32_t lastInputStride_ = 0;
    int32_t lastOutputStride_ = 0;
    int32_t lastFrames_ = -1; // nothing remembered yet
    bool lastOverlaps_ = true;
    bool outputsOverlap_ = true;
    bool sameAsLast_ = false;
};
