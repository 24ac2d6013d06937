#pragma once
// The windowed-sinc low-pass that an oversampler's output side filters with for filter settings
// above kLastEllipticFilter: a Hann window over the ideal low-pass response, its tap count and
// cutoff set by the filter setting and the factor, and the delay it brings. One kernel of each tap
// count and factor is shared by the whole process.

#include <cstdint>
#include <string>

class ug_base;

// Filter settings up to this one take the elliptic low-pass.
constexpr int32_t kLastEllipticFilter = 10;
// The most taps a kernel has: what setting 19 gives at the largest factor. Settings of 20 and up
// ask for twice (or once) their value, so a stored setting out of all proportion is held here.
constexpr int32_t kMaxSincTaps = 131072;

struct SincKernelShape
{
    int32_t tapCount = 0; // N, a multiple of 4
    int32_t lead = 0;     // d: inner samples the ring leads by, so that the delay is a whole factor
    int32_t delay = 0;    // E = d + N / 2 inner samples, the smallest multiple of F above N / 2
};

// [any thread] The kernel for `filter` (above kLastEllipticFilter) at `factor` (2 or more).
SincKernelShape SincKernelShapeFor(int32_t filter, int32_t factor);

// [any thread, no allocation] Fills `kernel` (tapCount entries) for `filter` at `factor`: the cutoff
// lies 1 to 10 % below the decimated Nyquist frequency, closer for higher settings.
void FillSincKernel(float* kernel, int32_t tapCount, int32_t filter, int32_t factor);

// The shared table's name: "Oversampler-SINC <N> taps x<F>".
std::u16string SincKernelTableName(int32_t tapCount, int32_t factor);

// [building thread] The process-wide kernel for `filter` at `factor`, attached through `module`'s
// audio master under its name and, as key, its cutoff margin. The first user fills it and publishes it
// filled; every other user gets it only once it is filled. Null when the table cannot be made.
const float* AttachSincKernel(ug_base& module, int32_t filter, int32_t factor);
