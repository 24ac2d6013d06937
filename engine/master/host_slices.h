#pragma once
// Slices of a host's channel that modules read or write in place. Routines read and write whole
// groups of four from wherever their sub-blocks start (an event may split a slice at any sample), so
// a group may reach three samples past the slice; and modules index a block by their position in the
// internal block. [any thread]

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host_slices
{
// Samples a group may reach past its slice.
constexpr int32_t kOverrun = 3;

// Room in a view of a host's channel for readers that pass-through modules lend it on to, beside the
// readers of the channel or its writer; a view with more readers is taken back.
constexpr size_t kOnwardViewReaders = 8;

// Whether readers' whole groups in a slice stay inside a host's channel when `left` samples of it
// follow the slice, wherever an event splits their sub-blocks. A plug-in reads only the memory a
// host lends it: a group that would reach past the channel's end, even into memory that could be
// read, is read from a copy instead (a memory checker run by a host's developer sees every such
// read). Where this fails, a slice is still shown in the channel when its whole groups from its
// start fit (GroupsWritable), until a module with an event in it runs.
inline bool GroupsInside(int32_t left)
{
    return left >= kOverrun;
}

// Whether a routine that reads or writes the slice of `sampleCount` samples in whole groups from its
// start stays in the host's channel when `left` samples follow it.
inline bool GroupsWritable(int32_t sampleCount, int32_t left)
{
    return ((-sampleCount) & kOverrun) <= left;
}

// What shows the slice that begins `read` samples into a host's channel (stride 1) to modules that
// index it by `blockPosition`: the channel's first sample plus this many bytes. An integer, because
// the address it gives may lie before the host's buffer (only the slice's own samples are ever read
// or written through it).
inline uintptr_t BlockPositionOffset(int32_t read, int32_t blockPosition)
{
    return static_cast<uintptr_t>(read) * sizeof(float) -
           static_cast<uintptr_t>(blockPosition) * sizeof(float);
}
inline float* AtOffset(const float* channel, uintptr_t offset)
{
    return reinterpret_cast<float*>(reinterpret_cast<uintptr_t>(channel) + offset);
}

// Whether any of `count` channels has `channels[i]` plus `channelBytes` elsewhere than `samples[i]`
// plus `sampleBytes` (addresses as integers, wrapping): two channels to a vector, no branch per
// channel.
inline bool AnyApart(const float* const* channels, uintptr_t channelBytes, const float* const* samples,
                     uintptr_t sampleBytes, size_t count)
{
    using Pair = uint64_t __attribute__((vector_size(16)));
    static_assert(sizeof(uintptr_t) == sizeof(uint64_t) && sizeof(Pair) == 2 * sizeof(const float*));
    const Pair channelAdd = {channelBytes, channelBytes};
    const Pair sampleAdd = {sampleBytes, sampleBytes};
    Pair apart = {0, 0};
    size_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        Pair channel;
        Pair sample;
        std::memcpy(&channel, channels + i, sizeof channel);
        std::memcpy(&sample, samples + i, sizeof sample);
        apart |= (channel + channelAdd) ^ (sample + sampleAdd);
    }
    uint64_t last = 0;
    if (i < count)
        last = (reinterpret_cast<uintptr_t>(channels[i]) + channelBytes) ^
               (reinterpret_cast<uintptr_t>(samples[i]) + sampleBytes);
    return (apart[0] | apart[1] | last) != 0;
}
} // namespace host_slices
