#pragma once
// WAVE files through libsndfile: any WAVE sample format in, 32-bit float WAVE out.

#include "vst/host/audio_data.h"
#include "vst/host/render.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class ReplacingFile;
}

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
    // Frames that the file's header claims beyond those it holds (a file cut short), else 0.
    int64_t missingFrames() const { return missingFrames_; }
    // Frames past the end of the file read as silence.
    void read(float* const* channels, int count, int n) override;
    // As read, straight from the file into `frames`, when `count` is the file's channel count.
    bool readFrames(float* frames, int count, int n) override;

private:
    std::string path_;
    void* file_ = nullptr; // SNDFILE
    double sampleRate_ = 0.0;
    int64_t frames_ = 0;
    int64_t missingFrames_ = 0;
    int channels_ = 0;
    std::vector<float> interleaved_;
    std::vector<float*> pieces_;
};

// A 32-bit float WAVE file (the plain IEEE float format, whatever the channel count) written a block at a
// time through a platform::ReplacingFile: it takes the place of any file at the path only when it closes,
// whole, so a render stopped half way (an error, Ctrl+C, a crash) leaves the old file as it was; a
// link leads to the file it names, and what is no regular file is refused. Its header keeps room
// right after "WAVE" (a "JUNK" chunk) for the 64-bit sizes of RF64 (EBU Tech 3306): a file that
// passes 4 GiB is finished as RF64, its "ds64" chunk in that room. Throws std::runtime_error when
// the file cannot be made, written or put in place.
class WaveWriter final : public AudioSink
{
public:
    WaveWriter(const std::string& path, int channels, double sampleRate);
    // An unfinished file is removed.
    ~WaveWriter() override;
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // `count` must equal the channel count given at construction.
    void write(const float* const* channels, int count, int n) override;
    // As write, `frames` straight into the file; always true.
    bool writeFrames(const float* frames, int count, int n) override;
    // Finishes the file and puts it in place; throws when that fails.
    void close();

private:
    void writePiece(const float* frames, int n);

    std::string path_; // as given, for messages
    std::unique_ptr<platform::ReplacingFile> file_;
    int channels_ = 0;
    uint32_t sampleRate_ = 0;
    uint64_t dataBytes_ = 0;
    bool closed_ = false;
    std::vector<float> interleaved_;
    std::vector<const float*> pieces_;
};

// Reads every channel of the WAVE (or other libsndfile-readable) file at `path`, samples scaled to
// -1..1. Throws std::runtime_error when the file cannot be read.
AudioData readWave(const std::string& path);

// Writes `audio` as a 32-bit float WAVE file (as WaveWriter writes). Throws
// std::runtime_error when the file cannot be written.
void writeWave(const std::string& path, const AudioData& audio);

} // namespace host
