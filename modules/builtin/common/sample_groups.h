#pragma once
// Per-sample loops in groups of four. Sample buffers are 32-byte aligned and carry 32 spare bytes
// after their last sample, so a routine may read and write whole groups that reach up to three
// samples past its range; modules whose routines do so set `simdOverwritesBufferEnd`. Routines of
// modules without that flag use `forEachSampleInGroups`, which finishes with single samples.
// [audio thread, no allocation]

#include <cstdint>
#include <cstring>

namespace sample_groups
{
// Four floats processed as one value (GCC vector extension: plain arithmetic on all four lanes).
using Float4 = float __attribute__((vector_size(16)));

inline Float4 load(const float* samples)
{
    Float4 group;
    std::memcpy(&group, samples, sizeof group);
    return group;
}

// A group at a 16-byte boundary: the compiler may then read it as an operand of the arithmetic
// itself rather than with a load of its own.
inline Float4 loadAligned(const float* samples)
{
    Float4 group;
    std::memcpy(&group, __builtin_assume_aligned(samples, 16), sizeof group);
    return group;
}

inline bool isAligned(const float* samples)
{
    return (reinterpret_cast<uintptr_t>(samples) & 15) == 0;
}

inline void store(float* samples, Float4 group)
{
    std::memcpy(samples, &group, sizeof group);
}

inline Float4 splat(float value)
{
    return Float4{value, value, value, value};
}

// The eight groups from `i` on, one after the other.
template <typename Group> [[gnu::always_inline]] inline void runOfEightGroups(int32_t i, Group& group)
{
    group(i);
    group(i + 4);
    group(i + 8);
    group(i + 12);
    group(i + 16);
    group(i + 20);
    group(i + 24);
    group(i + 28);
}

// Eight groups a step wherever the count allows: the loop's own counting and branching would
// otherwise cost as much as a group's arithmetic. The groups still run one after the other, in order.
// Returns where the runs end.
template <typename Group>
[[gnu::always_inline]] inline int32_t forEachRunOfEightGroups(int32_t count, Group& group)
{
    int32_t i = 0;
    for (; i + 32 <= count; i += 32)
        runOfEightGroups(i, group);
    return i;
}

// The `groups` (fewer than eight) groups from `i` on, as runs of four, two and one: a count that is
// no multiple of 32 pays a few branches for its last groups rather than a loop turn for each.
template <typename Group>
[[gnu::always_inline]] inline int32_t forFewGroups(int32_t i, int32_t groups, Group& group)
{
    if (groups & 4)
    {
        group(i);
        group(i + 4);
        group(i + 8);
        group(i + 12);
        i += 16;
    }
    if (groups & 2)
    {
        group(i);
        group(i + 4);
        i += 8;
    }
    if (groups & 1)
    {
        group(i);
        i += 4;
    }
    return i;
}

// Calls group(i) for i = 0, 4, 8 ... while i < count: whole groups, the last one may reach three
// samples past count.
template <typename Group> [[gnu::always_inline]] inline void forEachWholeGroup(int32_t count, Group&& group)
{
    // A run of eight whenever more than seven groups remain, the last one reaching past count.
    const int32_t i = forEachRunOfEightGroups(count + 3, group);
    if (i < count)
        forFewGroups(i, (count + 3 - i) >> 2, group);
}

// forEachWholeGroup's layout of `count` samples, worked out once for routines that walk many
// buffers of one length: where the runs of eight end and how many groups follow them.
struct WholeGroups
{
    explicit WholeGroups(int32_t count)
        : runsEnd(count > 0 ? (count + 3) & ~31 : 0),
          fewGroups(runsEnd < count ? (count + 3 - runsEnd) >> 2 : 0)
    {
    }
    int32_t runsEnd;
    int32_t fewGroups;
};

// forEachWholeGroup over a layout worked out before.
template <typename Group>
[[gnu::always_inline]] inline void forEachWholeGroup(const WholeGroups& groups, Group&& group)
{
    for (int32_t i = 0; i < groups.runsEnd; i += 32)
        runOfEightGroups(i, group);
    if (groups.fewGroups != 0)
        forFewGroups(groups.runsEnd, groups.fewGroups, group);
}

// A layout known when compiling: `kRuns` runs of eight groups and nothing after them, for which
// forEachWholeGroup is straight-line code.
template <int32_t kRuns> struct RunsOfEight
{
    static bool Fits(const WholeGroups& groups)
    {
        return groups.fewGroups == 0 && groups.runsEnd == kRuns * 32;
    }
};

template <int32_t kRuns, typename Group>
[[gnu::always_inline]] inline void forEachWholeGroup(RunsOfEight<kRuns> /*groups*/, Group&& group)
{
#pragma GCC unroll 8
    for (int32_t i = 0; i < kRuns * 32; i += 32)
        runOfEightGroups(i, group);
}

// Calls group(i) for every whole group of four inside count, then single(i) for the remaining
// samples: nothing is written past count.
template <typename Group, typename Single>
[[gnu::always_inline]] inline void forEachSampleInGroups(int32_t count, Group&& group, Single&& single)
{
    int32_t i = forEachRunOfEightGroups(count, group);
    if (i < count)
        i = forFewGroups(i, (count - i) >> 2, group);
    for (; i < count; ++i)
        single(i);
}

// Writes `value` into whole groups covering [0, count).
inline void fillWholeGroups(float* out, int32_t count, float value)
{
    const Float4 v = splat(value);
    forEachWholeGroup(count, [&](int32_t i) { store(out + i, v); });
}

// Copies whole groups covering [0, count).
inline void copyWholeGroups(float* out, const float* in, int32_t count)
{
    forEachWholeGroup(count, [&](int32_t i) { store(out + i, load(in + i)); });
}
} // namespace sample_groups
