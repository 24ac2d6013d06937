#pragma once
// Per-channel peak and RMS levels of rendered audio, and their printed table.

#include "vst/host/audio_data.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace host
{

struct ChannelLevel
{
    double peak = 0.0; // largest magnitude
    double rms = 0.0;  // root of the mean square
};

std::vector<ChannelLevel> measureLevels(const AudioData& audio);

// One line per channel: number (from 1), peak and RMS as linear values and in dBFS ("-inf" for
// silence). `names` (may be shorter) labels the channels.
void printLevels(std::ostream& out, const std::vector<ChannelLevel>& levels,
                 const std::vector<std::string>& names);

} // namespace host
