#pragma once
// WAVE files through libsndfile: any WAVE sample format in, 32-bit float WAVE out.

#include "vst/host/audio_data.h"
#include "vst/host/render.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace host
{

// A WAVE (or other libsndfile-readable) file read a block at a time. Throws std::runtime_error when
// the file cannot be opened, holds no audio, its header takes longer than `headerTimeLimit` to read,
// or a read fails.
class WaveReader final : public AudioSource
{
public:
    static constexpr std::chrono::milliseconds kHeaderTimeLimit{5000};

    explicit WaveReader(const std::string& path,
                        std::chrono::milliseconds headerTimeLimit = kHeaderTimeLimit);
    ~WaveReader() override;
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    double sampleRate() const override { return sampleRate_; }
    int64_t frames() const override { return frames_; }
    int channelCount() const { return channels_; }
    // Frames past the end of the file read as silence.
    void read(float* const* channels, int count, int n) override;
    // As read, straight from the file into `frames`, when `count` is the file's channel count.
    bool readFrames(float* frames, int count, int n) override;

private:
    std::string path_;
    void* file_ = nullptr; // SNDFILE
    double sampleRate_ = 0.0;
    int64_t frames_ = 0;
    int channels_ = 0;
    std::vector<float> interleaved_;
    std::vector<float*> pieces_;
};

// A 32-bit float WAVE file (extensible format beyond two channels) written a block at a time. A file
// already at the path is written over in place; what is left of it past the new end is cut off when
// the writer closes, or is destroyed after a failure. Throws std::runtime_error when the file cannot
// be made or written.
class WaveWriter final : public AudioSink
{
public:
    WaveWriter(const std::string& path, int channels, double sampleRate);
    ~WaveWriter() override;
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // `count` must equal the channel count given at construction.
    void write(const float* const* channels, int count, int n) override;
    // As write, `frames` straight into the file; always true.
    bool writeFrames(const float* frames, int count, int n) override;
    // Finishes the file; throws when that fails. The destructor closes an unfinished file quietly.
    void close();

private:
    void writePiece(const float* frames, int n);

    std::string path_;
    int fd_ = -1;          // the C runtime's descriptor
    void* file_ = nullptr; // SNDFILE, on fd_
    int channels_ = 0;
    std::vector<float> interleaved_;
    std::vector<const float*> pieces_;
};

// Reads every channel of the WAVE (or other libsndfile-readable) file at `path`, samples scaled to
// -1..1. Throws std::runtime_error when the file cannot be read.
AudioData readWave(const std::string& path);

// Writes `audio` as a 32-bit float WAVE file (extensible format beyond two channels). Throws
// std::runtime_error when the file cannot be written.
void writeWave(const std::string& path, const AudioData& audio);

} // namespace host
