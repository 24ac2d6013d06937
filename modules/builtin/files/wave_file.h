#pragma once
// RIFF WAVE files as the wave player reads them: the format parser, which validates a whole file's
// bytes, and the sample conversion to floats of full scale 1.0. Accepted: PCM of 8 (unsigned), 16,
// 24 or 32 bits and IEEE float of 32 bits, mono or stereo, at a sample rate above 0, with the first
// loop of a "smpl" chunk. Files are outside input: every size is checked against the bytes present.
// [any thread, no lock]

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct WaveFormat
{
    int16_t formatTag = 0; // 1 PCM, 3 IEEE float (a float format of fewer than 32 bits reads as PCM)
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0; // bytes per frame
    uint16_t bitsPerSample = 0;
    size_t dataStart = 0; // byte offset of the first sample
    int32_t frameCount = 0;
    bool hasLoop = false;  // the first sampler loop, kept only when loopStart < loopEnd <= frameCount
    int32_t loopStart = 0; // frames
    int32_t loopEnd = 0;
};

struct WaveParseResult
{
    // The file holds samples the player can read.
    bool playable = false;
    // Why a malformed or unsupported file is refused; empty for a well-formed file without samples.
    std::string error;
    WaveFormat format;
};

WaveParseResult parseWaveFile(std::span<const uint8_t> bytes);

// Converts `count` interleaved samples at `source` (in `format`'s encoding) to floats.
void convertWaveSamples(const WaveFormat& format, const uint8_t* source, int32_t count, float* destination);

// The texts of refused files.
namespace wave_errors
{
inline constexpr const char* kNotRiff = "Input stream doesn't comply with the RIFF specification";
inline constexpr const char* kNotWave = "Input stream doesn't comply with the WAVE specification";
inline constexpr const char* kNoBits =
    "The input stream uses an unhandled SignificantBitsPerSample parameter";
inline constexpr const char* kNotPcmOrFloat =
    "This WAVE file format is not supported.  Convert it to PCM or Float";
inline constexpr const char* kUnsupportedEncoding =
    "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
inline constexpr const char* kMultichannel = "Multichannel WAVE file format is not supported";
inline constexpr const char* kNoSampleRate = "This WAVE file has a sample rate of 0 and cannot be played";
inline constexpr const char* kTooLarge = "This WAVE file is too large to load (the limit is 512 MiB)";
} // namespace wave_errors
