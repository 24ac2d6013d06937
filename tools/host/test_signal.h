#pragma once
// Generated input signals for rendering without an input file.

#include "vst/host/audio_data.h"

#include <cstdint>
#include <string_view>

namespace host
{

// The signal that `signal` names:
//   "sine[:hz]"   amplitude 0.5; channel c at hz x 2^(c/12) (a semitone apart), default 440 Hz
//   "dc[:level]"  every sample `level` (default 0.5)
//   "impulse"     1 at the first sample, then 0
//   "silence"     0
//   "noise"       uniform in -0.5..0.5, from a fixed seed per channel
// Throws std::invalid_argument for any other text or an unreadable number.
AudioData generateSignal(std::string_view signal, int channels, int64_t frames, double sampleRate);

} // namespace host
