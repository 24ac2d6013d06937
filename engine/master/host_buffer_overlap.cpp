/*
 * Decides for each host block whether output channels share memory with input channels, or with
 * one another. It caches the answer while the host passes the same channel pointers, strides and
 * length. Overlaps first asks SameAsLast; on a miss, Sweep turns each channel into a sorted byte
 * range through Collect and walks the input and output lists together once, and Remember records
 * the block. Reserve must run first: Collect and Remember refuse to grow past the reserved
 * capacity, and whatever does not fit is answered as overlapping, so the audio-thread calls never
 * allocate.
 */
#include "engine/master/host_buffer_overlap.h"

#include <algorithm>
#include <cstring>

void HostBufferOverlap::Reserve(size_t inputs, size_t outputs)
{
    inputRanges_.reserve(inputs);
    outputRanges_.reserve(outputs);
    lastInputs_.reserve(inputs);
    lastOutputs_.reserve(outputs);
    // Forgets any remembered block, so the next Overlaps call sweeps afresh.
    lastFrames_ = -1;
}

bool HostBufferOverlap::SameAsLast(const float* const* inputs, int32_t inputCount, int32_t inputStride,
                                   float* const* outputs, int32_t outputCount, int32_t outputStride,
                                   int32_t frames) const
{
    // `auto` lets one lambda serve both the const input and the writable output pointer arrays. A
    // negative count, a count different from the record, or a null array with channels all count
    // as a miss.
    const auto same = [](const std::vector<const void*>& last, const auto* const* channels, int32_t count)
    {
        if (count < 0 || last.size() != static_cast<size_t>(count) || (count > 0 && !channels))
            return false;
        // Pointers compared as bytes: asked every block, of every channel.
        return count == 0 ||
               std::memcmp(last.data(), channels, static_cast<size_t>(count) * sizeof(void*)) == 0;
    };
    // A length of -1, set by Reserve or by a refused Remember, never equals a real block length,
    // so a block that was not fully remembered always misses.
    return frames == lastFrames_ && inputStride == lastInputStride_ && outputStride == lastOutputStride_ &&
           same(lastInputs_, inputs, inputCount) && same(lastOutputs_, outputs, outputCount);
}

void HostBufferOverlap::Remember(const float* const* inputs, int32_t inputCount, int32_t inputStride,
                                 float* const* outputs, int32_t outputCount, int32_t outputStride,
                                 int32_t frames, bool overlaps)
{
    const auto keep = [](std::vector<const void*>& last, const auto* const* channels, int32_t count)
    {
        last.clear();
        // The record is cleared first, so a refused call leaves it empty. Refusing more channels
        // than the reserved capacity keeps `assign` from reallocating.
        if (count < 0 || static_cast<size_t>(count) > last.capacity() || (count > 0 && !channels))
            return false;
        last.assign(channels, channels + count);
        return true;
    };
    // If the inputs are refused, the outputs are not recorded; that is harmless because
    // lastFrames_ becomes -1 and nothing can match.
    const bool kept = keep(lastInputs_, inputs, inputCount) && keep(lastOutputs_, outputs, outputCount);
    lastFrames_ = kept ? frames : -1;
    lastInputStride_ = inputStride;
    lastOutputStride_ = outputStride;
    // The strides and answer are stored even when refused, but with lastFrames_ at -1 they are
    // never read back as a hit.
    lastOverlaps_ = overlaps;
}

bool HostBufferOverlap::Collect(std::vector<Range>& ranges, const float* const* channels, int32_t count,
                                int32_t stride, int32_t frames)
{
    ranges.clear();
    // From the first sample to the end of the last: a channel interleaved with others reaches no
    // further.
    const uintptr_t bytes =
        frames <= 0 ? 0
                    : (static_cast<uintptr_t>(frames - 1) * static_cast<uintptr_t>(std::max(stride, 1)) + 1) *
                          sizeof(float);
    for (int32_t c = 0; channels && c < count; ++c)
    {
        // Null channels, and any channel when the block is empty, add no range, so they can never
        // overlap.
        if (!channels[c] || bytes == 0)
            continue;
        // Running out of reserved room returns false rather than growing the vector; Sweep then
        // reports an overlap.
        if (ranges.size() == ranges.capacity())
            return false;
        const auto start = reinterpret_cast<uintptr_t>(channels[c]);
        ranges.emplace_back(start, start + bytes);
    }
    // Hosts mostly hand channels over in address order; sorting in place does not allocate.
    if (!std::is_sorted(ranges.begin(), ranges.end()))
        std::sort(ranges.begin(), ranges.end());
    return true;
}

bool HostBufferOverlap::Overlaps(const float* const* inputs, int32_t inputCount, int32_t inputStride,
                                 float* const* outputs, int32_t outputCount, int32_t outputStride,
                                 int32_t frames)
{
    // Stored so SameChannelsAsLast can report it after this call.
    sameAsLast_ = SameAsLast(inputs, inputCount, inputStride, outputs, outputCount, outputStride, frames);
    if (sameAsLast_)
        return lastOverlaps_;
    const bool overlaps = Sweep(inputs, inputCount, inputStride, outputs, outputCount, outputStride, frames);
    Remember(inputs, inputCount, inputStride, outputs, outputCount, outputStride, frames, overlaps);
    return overlaps;
}

bool HostBufferOverlap::Sweep(const float* const* inputs, int32_t inputCount, int32_t inputStride,
                              float* const* outputs, int32_t outputCount, int32_t outputStride,
                              int32_t frames)
{
    // If the inputs do not fit, the outputs are not collected, and both answers become true.
    const bool fits = Collect(inputRanges_, inputs, inputCount, inputStride, frames) &&
                      Collect(outputRanges_, outputs, outputCount, outputStride, frames);
    outputsOverlap_ = true;
    if (!fits)
        return true;
    outputsOverlap_ = false;
    uintptr_t reached = 0;
    // Outputs are sorted by start, so an output that begins before the furthest end reached so far
    // shares bytes with an earlier one. Example: outputs at floats 39 and 32 with 8 frames give
    // ranges [128, 160) and [156, 188); since 156 < 160, they overlap.
    for (const Range& range : outputRanges_)
    {
        outputsOverlap_ = outputsOverlap_ || range.first < reached;
        reached = std::max(reached, range.second);
    }
    // One sweep through both lists in order of start: a range meets a range of the other side that
    // began before it exactly when it begins before the furthest end that side has reached.
    uintptr_t inputEnd = 0;
    uintptr_t outputEnd = 0;
    auto in = inputRanges_.begin();
    auto out = outputRanges_.begin();
    while (in != inputRanges_.end() || out != outputRanges_.end())
    {
        // On equal starts the output is taken first. The input starting at the same place then
        // falls before outputEnd, so an in-place channel is caught.
        const bool takeInput =
            out == outputRanges_.end() || (in != inputRanges_.end() && in->first < out->first);
        if (takeInput)
        {
            // Ends are exclusive, so an input starting exactly where an output ends is not counted
            // as overlapping.
            if (in->first < outputEnd)
                return true;
            inputEnd = std::max(inputEnd, in->second);
            ++in;
        }
        else
        {
            if (out->first < inputEnd)
                return true;
            outputEnd = std::max(outputEnd, out->second);
            ++out;
        }
    }
    // No range of one side began inside a range of the other, so none share a byte.
    return false;
}
