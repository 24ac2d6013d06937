#pragma once
// The oversampling factor a container is built with. [building thread]

#include <cstdint>

// The largest factor the engine runs; a stored factor above it (presets can set any value) is taken
// as this.
constexpr int32_t kMaxOversamplingFactor = 32;

// The factor for a container that asks for `factor` (0 or 1: none) in a parent running at
// `parentSampleRate` Hz: halved while the oversampled rate would exceed factor x 50 kHz, so that
// high host rates oversample less; 0 when the result is below 2 (no oversampling). x4 gives 4 at
// 44100 Hz, 2 at 96000 Hz and 0 at 192000 Hz.
int32_t ReduceOversamplingFactor(int32_t factor, int32_t parentSampleRate);

// `factor` within 0 .. kMaxOversamplingFactor, 0 when it is below 2.
int32_t ClampOversamplingFactor(int32_t factor);
