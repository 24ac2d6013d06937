#pragma once
// Per-channel peak and RMS levels of rendered audio, and their printed table.

#include "vst/host/audio_data.h"
#include "vst/host/render.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace host
{

struct ChannelLevel
{
    double peak = 0.0; // largest magnitude; infinite when a sample was, NaN when a sample was NaN
    double rms = 0.0;  // root of the mean square; NaN when a sample was NaN
};

// False when the channel held a sample that is NaN or infinite.
bool isFinite(const ChannelLevel& level);

// Levels measured a block at a time, as a render's output goes by.
class LevelMeter final : public AudioSink
{
public:
    void write(const float* const* channels, int count, int n) override;
    // As write, of interleaved frames; the levels are the same as write's of the same blocks.
    bool writeFrames(const float* frames, int count, int n) override;
    // The levels of everything written so far, one per channel.
    std::vector<ChannelLevel> levels() const;

private:
    void grow(int count); // to at least `count` channels

    std::vector<double> peaks_;
    std::vector<double> sums_; // sums of squares
    int64_t frames_ = 0;
};

std::vector<ChannelLevel> measureLevels(const AudioData& audio);

// One line per channel: number (from 1), peak and RMS as linear values and in dBFS ("-inf" for
// silence; "nan" and "inf" where the samples were), each column apart from the next however wide
// its value. `names` (may be shorter) labels the channels.
void printLevels(std::ostream& out, const std::vector<ChannelLevel>& levels,
                 const std::vector<std::string>& names);

} // namespace host
