#pragma once
// WAVE files through libsndfile: any WAVE sample format in, 32-bit float WAVE out.

#include "vst/host/audio_data.h"

#include <string>

namespace host
{

// Reads every channel of the WAVE (or other libsndfile-readable) file at `path`, samples scaled to
// -1..1. Throws std::runtime_error when the file cannot be read.
AudioData readWave(const std::string& path);

// Writes `audio` as a 32-bit float WAVE file (extensible format beyond two channels). Throws
// std::runtime_error when the file cannot be written.
void writeWave(const std::string& path, const AudioData& audio);

} // namespace host
