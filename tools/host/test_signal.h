#pragma once
// Generated input signals for rendering without an input file.

#include "vst/host/audio_data.h"
#include "vst/host/render.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace host
{

// The signal that `signal` names:
//   "sine[:hz]"   amplitude 0.5; channel c at hz x 2^(c/12) (a semitone apart), default 440 Hz,
//                 hz from 0 to kHighestSineHz (half the highest rate ts_host renders at)
//   "dc[:level]"  every sample `level` (default 0.5), finite and within a 32-bit float's range
//   "impulse"     1 at the first sample, then 0
//   "silence"     0
//   "noise"       uniform in -0.5..0.5, from a fixed seed per channel
// Throws std::invalid_argument for any other text, an unreadable number or one out of its range.
AudioData generateSignal(std::string_view signal, int channels, int64_t frames, double sampleRate);

inline constexpr double kHighestSineHz = 768000.0;

// Throws std::invalid_argument as generateSignal does, for a signal the command line names: what a
// render cannot make is refused before anything loads.
void checkSignal(std::string_view signal);

// The same signal made a block at a time, for a streaming render: `channels` channels of it (any
// further channels a render asks for are silent), `frames` long.
class SignalSource final : public AudioSource
{
public:
    // Throws std::invalid_argument as generateSignal does.
    SignalSource(std::string_view signal, int channels, int64_t frames, double sampleRate);

    double sampleRate() const override { return sampleRate_; }
    int64_t frames() const override { return frames_; }
    void read(float* const* channels, int count, int n) override;

private:
    enum class Kind
    {
        Sine,
        Dc,
        Impulse,
        Silence,
        Noise
    };
    Kind kind_ = Kind::Silence;
    double value_ = 0.0; // the sine's frequency, the DC level
    int channels_;
    int64_t frames_;
    double sampleRate_;
    int64_t position_ = 0;
    std::vector<uint32_t> noiseStates_; // one per channel
};

} // namespace host
