#pragma once
// The sample rates the engine runs: the plug-in in both its forms refuses a host's setup outside
// them, keeping the setup it had, and ts_host renders only at them. The engine takes a rate in
// whole hertz; its modules time their work in samples from it (a delay's milliseconds, a filter's
// coefficients), which a rate below a kilohertz leaves without meaning (below 1 Hz, with no rate at
// all: every output not a number), and it sizes its buffers from it, for which the highest rate any
// interface in use offers is the limit. [any thread]

#include <cstdint>

inline constexpr int32_t kLowestSampleRate = 1000;
inline constexpr int32_t kHighestSampleRate = 1536000;

// False for a rate outside the range, not a number included.
constexpr bool isRunnableSampleRate(double rate)
{
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}
