#pragma once
// What a RIFF WAVE (or RF64) file's own header says, read apart from libsndfile: the sample rate of its
// "fmt " chunk and how long its "data" chunk claims to be. libsndfile answers a rate of 0 with an
// error of its own words and reads a file cut short without a word; ts_host says both plainly.

#include <cstdint>
#include <optional>
#include <string>

namespace host
{

struct WaveHeaderFacts
{
    std::optional<uint32_t> sampleRate;    // of the "fmt " chunk
    uint32_t frameBytes = 0;               // of the "fmt " chunk: bytes of one frame
    std::optional<uint64_t> declaredBytes; // the "data" chunk's size as written (an RF64 file's from "ds64")
    uint64_t presentBytes = 0;             // of it, what the file holds
};

// The frames the "data" chunk claims beyond what the file holds: 0 when it is whole, or its size is
// unknown (written as 0xFFFFFFFF by a writer that could not go back).
int64_t missingFrames(const WaveHeaderFacts& facts);

// The facts of the RIFF WAVE or RF64 file at the UTF-8 `path`, from the chunk headers of its first 64 KiB
// (a few reads); nothing for a file that is neither or cannot be read. [any thread]
WaveHeaderFacts readWaveHeaderFacts(const std::string& path);

} // namespace host
