/*
 * Converts between interleaved frames and per-channel buffers in blocks of four frames by four
 * channels: each block is loaded as four vectors, transposed in registers and stored as four
 * vectors. Scalar loops handle the channels and frames left past the last whole block. interleave
 * and interleaveHandedOver share interleaveFrames, whose template flag selects cache-bypassing
 * stores through storeVector. interleaveHandedOver takes that path only when every vector store
 * lands on 16 bytes, and fences afterwards. deinterleave runs the same pattern in reverse, reading
 * frames that may be wider than the channels taken.
 */
#include "tools/host/interleave.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host
{
namespace
{
using Lanes = float __attribute__((vector_size(16)));

Lanes load(const float* from)
{
    Lanes v;
    // memcpy lets `from` be any float address rather than a 16-byte one, so the channel buffers
    // and frames need no vector alignment.
    std::memcpy(&v, from, sizeof v);
    return v;
}

void store(float* to, Lanes v)
{
    std::memcpy(to, &v, sizeof v);
}

// Rows r0..r3 become columns r0..r3.
void transpose(Lanes& r0, Lanes& r1, Lanes& r2, Lanes& r3)
{
    // Traced: t0 = (r0[0], r1[0], r0[1], r1[1]) and t2 = (r2[0], r3[0], r2[1], r3[1]), so the new
    // r0 is (r0[0], r1[0], r2[0], r3[0]).
    const Lanes t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Lanes t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Lanes t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Lanes t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// A whole vector stored past the cache (kBypass, `to` aligned to 16 bytes) or through it.
template <bool kBypass> void storeVector(float* to, Lanes v)
{
#if defined(__SSE2__)
    if constexpr (kBypass)
    {
        // _mm_stream_ps faults on an address that is not 16-byte aligned; interleaveHandedOver
        // checks this before it instantiates kBypass.
        _mm_stream_ps(to, reinterpret_cast<__m128>(v));
        return;
    }
#endif
    // Without SSE2, both forms compile to this ordinary store.
    store(to, v);
}

constexpr int kWidth = 4;

template <bool kBypass>
void interleaveFrames(const float* const* channels, int count, float* frames, int64_t n)
{
    // Widened so that products such as 3 * row are computed at pointer width rather than in int.
    const auto row = static_cast<std::ptrdiff_t>(count);
    int64_t f = 0;
    for (; f + kWidth <= n; f += kWidth)
    {
        float* to = frames + f * row;
        int c = 0;
        for (; c + kWidth <= count; c += kWidth)
        {
            // Each row holds one channel across frames f..f+3; after the transpose, each row is
            // one frame's four channels, stored at that frame's offset.
            Lanes r0 = load(channels[c] + f), r1 = load(channels[c + 1] + f), r2 = load(channels[c + 2] + f),
                  r3 = load(channels[c + 3] + f);
            transpose(r0, r1, r2, r3);
            storeVector<kBypass>(to + c, r0);
            storeVector<kBypass>(to + row + c, r1);
            storeVector<kBypass>(to + 2 * row + c, r2);
            storeVector<kBypass>(to + 3 * row + c, r3);
        }
        // Channels past the last multiple of four (for example, channel 4 of 5) are written one
        // sample at a time for the same four frames.
        for (; c < count; ++c)
        {
            for (int k = 0; k < kWidth; ++k)
                to[k * row + c] = channels[c][f + k];
        }
    }
    // Frames past the last multiple of four go scalar; with n below 4, only this loop runs.
    for (; f < n; ++f)
    {
        for (int c = 0; c < count; ++c)
            frames[f * row + c] = channels[c][f];
    }
}
} // namespace

// `row` is the stride here, so the stride - count trailing floats of each frame are never read.
void deinterleave(const float* frames, int stride, float* const* channels, int count, int64_t n)
{
    const auto row = static_cast<std::ptrdiff_t>(stride);
    int64_t f = 0;
    for (; f + kWidth <= n; f += kWidth)
    {
        const float* from = frames + f * row;
        int c = 0;
        for (; c + kWidth <= count; c += kWidth)
        {
            Lanes r0 = load(from + c), r1 = load(from + row + c), r2 = load(from + 2 * row + c),
                  r3 = load(from + 3 * row + c);
            transpose(r0, r1, r2, r3);
            store(channels[c] + f, r0);
            store(channels[c + 1] + f, r1);
            store(channels[c + 2] + f, r2);
            store(channels[c + 3] + f, r3);
        }
        for (; c < count; ++c)
        {
            for (int k = 0; k < kWidth; ++k)
                channels[c][f + k] = from[k * row + c];
        }
    }
    for (; f < n; ++f)
    {
        for (int c = 0; c < count; ++c)
            channels[c][f] = frames[f * row + c];
    }
}

void interleave(const float* const* channels, int count, float* frames, int64_t n)
{
    interleaveFrames<false>(channels, count, frames, n);
}

void interleaveHandedOver(const float* const* channels, int count, float* frames, int64_t n)
{
#if defined(__SSE2__)
    // Every vector of every frame lands on 16 bytes when the frames start there and a frame is
    // whole vectors.
    if (reinterpret_cast<std::uintptr_t>(frames) % 16 == 0 && count % kWidth == 0)
    {
        // With count a multiple of four, the leftover-channel loop never runs, so only leftover
        // frames use ordinary stores, and the fence covers those too.
        interleaveFrames<true>(channels, count, frames, n);
        // The bypassing stores are ordered with nothing else: fenced before the frames are handed on.
        _mm_sfence();
        return;
    }
#endif
    // Six channels, for example, would put frame 1 at 24 bytes, so misaligned vectors take the
    // ordinary stores, which need no fence.
    interleaveFrames<false>(channels, count, frames, n);
}

} // namespace host
