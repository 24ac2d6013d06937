#pragma once
// The band-limited wave tables of the oscillators, built from harmonic series once per process (and
// per sample rate where the key says so) and shared by every oscillator.
//
// A set holds T tables of one wave. Table T - 1 carries only the fundamental, table 0 the most
// harmonics; the harmonics are grouped by half octaves, one table per group. Each table has 517
// float slots: three header slots holding 32-bit unsigned phase increments stored bit for bit (the
// lower end of the range in which the table is kept, the upper limit up to which its top harmonic
// stays two semitones below half the sample rate, and the limit of the next richer table), then 514
// samples of one cycle: 512 plus two guard samples for the interpolating read.
//
// Every table is attached process-wide under its own name ("TsOsc2Wave" + kind + "H" + index + "G"
// + window flag) and filled by its first user only, then published; its contents follow from its
// name and key alone, so any user may fill any table of a set. [building thread: a module's Start]

#include "engine/core/ug_base.h"
#include "engine/util/group_pairs.h"
#include "engine/util/table_neighbours.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace osc_tables
{
constexpr int32_t kWaveTableEntries = 517;
constexpr int32_t kHeaderEntries = 3;
constexpr int32_t kCycleSamples = 512;
// The most tables a set can have (the saw's 256 harmonics make 14).
constexpr int32_t kMaxTablesPerSet = 24;

// Wave kinds, as the table names carry them.
enum class WaveKind : int32_t
{
    kSine = 0,
    kCosine = 1,
    kSaw = 2,
    kTriangle = 5,
};

// Header slots.
inline uint32_t keepLowerBound(const float* table)
{
    return std::bit_cast<uint32_t>(table[0]);
}
inline uint32_t upperLimit(const float* table)
{
    return std::bit_cast<uint32_t>(table[1]);
}
inline uint32_t richerTableLimit(const float* table)
{
    return std::bit_cast<uint32_t>(table[2]);
}
// The 514 samples of a table.
inline const float* cycle(const float* table)
{
    return table + kHeaderEntries;
}

// Reads a cycle at a phase (2^32 = one cycle), interpolating linearly between samples.
inline float readCycle(const float* samples, uint32_t phase)
{
    const uint32_t i = phase >> 23;
    const float fraction = static_cast<float>(phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
    return samples[i] + fraction * (samples[i + 1] - samples[i]);
}

#if defined(__SSE2__)
// readCycle for four phases, lane by lane the same results (each sample's two neighbours in one
// 8-byte read).
__attribute__((always_inline)) inline __m128 readCycle4(const float* samples, __m128i phases)
{
    const __m128i i = _mm_srli_epi32(phases, 23);
    const __m128 fraction = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(phases, _mm_set1_epi32(0x7FFFFF))),
                                       _mm_set1_ps(1.0f / 8388608.0f));
    // The sample indices lie below 2^9: each is the low 16 bits of its lane.
    static_assert(kCycleSamples <= 65536);
    const auto [below, above] = tableNeighbours(samples, i);
    return _mm_add_ps(below, _mm_mul_ps(fraction, _mm_sub_ps(above, below)));
}
#endif

// dest[n] = sign x readCycle(samples, phase + n x increment) for n below count, with the same
// results; four samples a step where the processor has SSE2. Returns the phase after the last
// sample. [any thread, no allocation]
template <bool kInverted>
inline uint32_t readCycleBlock(const float* samples, uint32_t phase, uint32_t increment, float* dest,
                               int32_t count)
{
    int32_t n = 0;
#if defined(__SSE2__)
    const __m128i step = _mm_set1_epi32(static_cast<int32_t>(increment * 4u));
    __m128i phases = _mm_setr_epi32(static_cast<int32_t>(phase), static_cast<int32_t>(phase + increment),
                                    static_cast<int32_t>(phase + 2u * increment),
                                    static_cast<int32_t>(phase + 3u * increment));
    // Eight samples a step while they last: the loop's counting costs less than a group's reads.
    const auto fourSamples = [&](int32_t at) __attribute__((always_inline))
    {
        __m128 value = readCycle4(samples, phases);
        if constexpr (kInverted)
            value = _mm_xor_ps(value, _mm_set1_ps(-0.0f));
        _mm_storeu_ps(dest + at, value);
        phases = _mm_add_epi32(phases, step);
    };
    n = forWholeGroupsInPairs(n, count, fourSamples);
    phase += static_cast<uint32_t>(n) * increment;
#endif
    for (; n < count; ++n)
    {
        dest[n] = kInverted ? -readCycle(samples, phase) : readCycle(samples, phase);
        phase += increment;
    }
    return phase;
}

// As readCycleBlock with an increment of its own for every sample: dest[n] = sign x
// readCycle(samples, phase_n), phase_0 = phase and phase_n+1 = phase_n + increment(pitch[n]).
// `increment` converts one pitch sample, `increments` four (an __m128 to an __m128i) with the same
// results lane by lane; the phases are sums of integers, so four lanes add up exactly as one sample
// after another does. Returns the phase after the last sample; `lastIncrement` takes the last
// sample's increment (unchanged when count is 0). [any thread, no allocation]
template <bool kInverted, typename Increment, typename Increments>
inline uint32_t readCycleBlockMoving(const float* samples, uint32_t phase, const float* pitch,
                                     const Increment& increment, const Increments& increments, float* dest,
                                     int32_t count, uint32_t& lastIncrement)
{
    int32_t n = 0;
#if defined(__SSE2__)
    if (count >= 4)
    {
        __m128i base = _mm_set1_epi32(static_cast<int32_t>(phase));
        __m128i steps = _mm_setzero_si128();
        const auto fourSamples = [&](int32_t at) __attribute__((always_inline))
        {
            steps = increments(_mm_loadu_ps(pitch + at));
            // The increments of the samples before each lane: 0, i0, i0 + i1, i0 + i1 + i2.
            __m128i before = _mm_slli_si128(steps, 4);
            before = _mm_add_epi32(before, _mm_slli_si128(before, 4));
            before = _mm_add_epi32(before, _mm_slli_si128(before, 8));
            __m128 value = readCycle4(samples, _mm_add_epi32(base, before));
            if constexpr (kInverted)
                value = _mm_xor_ps(value, _mm_set1_ps(-0.0f));
            _mm_storeu_ps(dest + at, value);
            base =
                _mm_add_epi32(base, _mm_shuffle_epi32(_mm_add_epi32(before, steps), _MM_SHUFFLE(3, 3, 3, 3)));
        };
        n = forWholeGroupsInPairs(n, count, fourSamples);
        phase = static_cast<uint32_t>(_mm_cvtsi128_si32(base));
        lastIncrement =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(steps, _MM_SHUFFLE(3, 3, 3, 3))));
    }
#endif
    for (; n < count; ++n)
    {
        lastIncrement = increment(pitch[n]);
        dest[n] = kInverted ? -readCycle(samples, phase) : readCycle(samples, phase);
        phase += lastIncrement;
    }
    return phase;
}

// The tables of one wave, richest first. Tables not attached are null.
struct WaveTableSet
{
    std::array<const float*, kMaxTablesPerSet> tables{};
    int32_t count = 0;
    int32_t key = -99; // the key the set was attached with; -99 before
};

// Attaches (building the missing tables of) the set of `kind` with or without the harmonic window,
// under `key`: the sample rate as an integer, or -1 for every rate. A set whose tables could not be
// made has count 0.
WaveTableSet attachWaveTableSet(ug_base& module, WaveKind kind, bool window, int32_t key);

// The process-wide silence table "Osc-Silence": all samples 0, kept from the upper limit of the sine
// set's richest table up to the largest increment. Null when it could not be made.
const float* attachSilenceTable(ug_base& module, const WaveTableSet& sine);
} // namespace osc_tables
