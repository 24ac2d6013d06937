#pragma once
// Slices of a host's channel that modules read or write in place. Routines read and write whole
// groups of four from wherever their sub-blocks start (an event may split a slice at any sample), so
// a group may reach three samples past the slice; and modules index a block by their position in the
// internal block. [any thread]

#include <cstddef>
#include <cstdint>

namespace host_slices
{
// Samples a group may reach past its slice.
constexpr int32_t kOverrun = 3;

// Room in a view of a host's channel for readers that pass-through modules lend it on to, beside the
// readers of the channel or its writer; a view with more readers is taken back.
constexpr size_t kOnwardViewReaders = 8;

// Whether groups may read past the end of a host's channel, in the page of its last sample. Not in
// builds with the address or thread sanitizer: both report a read of memory the program does not
// hold there (the thread sanitizer as a use after free, when a freed heap block follows).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TS_SANITIZER_WATCHES_READS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TS_SANITIZER_WATCHES_READS 1
#endif
#endif
#ifdef TS_SANITIZER_WATCHES_READS
inline constexpr bool kReadsPastBuffers = false;
#else
inline constexpr bool kReadsPastBuffers = true;
#endif

// No system pages memory in units smaller than this.
constexpr uintptr_t kSmallestPage = 4096;

// Whether readers' whole groups in a slice of `sampleCount` samples at `from` stay in readable host
// memory when `left` samples of the host's channel follow the slice: in the channel, or past its end
// but in the page of its last sample (readers make nothing of samples past their span), where
// kReadsPastBuffers allows it. Inline: it is asked of every channel near a host block's end.
inline bool GroupsReadable(const float* from, int32_t sampleCount, int32_t left)
{
    if (left >= kOverrun)
        return true;
    if (left < 0 || !kReadsPastBuffers)
        return false;
    const auto start = reinterpret_cast<uintptr_t>(from);
    const uintptr_t lastHeld = start + static_cast<uintptr_t>(sampleCount + left) * sizeof(float) - 1;
    const uintptr_t lastRead = start + static_cast<uintptr_t>(sampleCount + kOverrun) * sizeof(float) - 1;
    return lastHeld / kSmallestPage == lastRead / kSmallestPage;
}

// Whether a routine that writes the slice of `sampleCount` samples in whole groups from its start
// stays in the host's channel when `left` samples follow it.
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
} // namespace host_slices
