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

inline void store(float* samples, Float4 group)
{
    std::memcpy(samples, &group, sizeof group);
}

inline Float4 splat(float value)
{
    return Float4{value, value, value, value};
}

// Eight groups a step wherever the count allows: the loop's own counting and branching would
// otherwise cost as much as a group's arithmetic. The groups still run one after the other, in order.
// Returns where the runs end.
template <typename Group> inline int32_t forEachRunOfEightGroups(int32_t count, Group& group)
{
    int32_t i = 0;
    for (; i + 32 <= count; i += 32)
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
    return i;
}

// Calls group(i) for i = 0, 4, 8 ... while i < count: whole groups, the last one may reach three
// samples past count.
template <typename Group> inline void forEachWholeGroup(int32_t count, Group&& group)
{
    for (int32_t i = forEachRunOfEightGroups(count, group); i < count; i += 4)
        group(i);
}

// Calls group(i) for every whole group of four inside count, then single(i) for the remaining
// samples: nothing is written past count.
template <typename Group, typename Single>
inline void forEachSampleInGroups(int32_t count, Group&& group, Single&& single)
{
    int32_t i = forEachRunOfEightGroups(count, group);
    for (; i + 4 <= count; i += 4)
        group(i);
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
