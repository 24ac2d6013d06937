#include "tools/host/wave_file.h"

#include "platform/paths.h"
#include "platform/replace_file.h"
#include "tools/host/interleave.h"
#include "tools/host/wave_file_system.h"
#include "tools/host/wave_header.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace host
{
namespace
{
constexpr sf_count_t kChunkFrames = 4096;

// Frames go to the file in pieces of about this many bytes (the plain program's 512 frames of 64
// channels), whatever the caller hands on at once: the kernel backs the new pages of a write with
// folios about as large as the write, and a megabyte at a time cost it several times as much per byte
// as this, more than everything else on the writing thread. Frames read channel by channel come in
// pieces of this size too, each still in the cache when it is taken apart into channels.
constexpr int kPieceBytes = 131072;

int pieceFrames(int channels)
{
    return std::max(1, kPieceBytes / (channels * static_cast<int>(sizeof(float))));
}

} // namespace

WaveReader::WaveReader(const std::string& path, std::chrono::milliseconds headerTimeLimit) : path_(path)
{
    if (!headerReadsWithin(path, headerTimeLimit))
    {
        throw std::runtime_error("cannot read " + path + ": its header was still not read after " +
                                 std::to_string(headerTimeLimit.count()) + " ms (a malformed file)");
    }
    SF_INFO info{};
    file_ = openSoundFileForReading(path, &info);
    const WaveHeaderFacts facts = readWaveHeaderFacts(path);
    if (!file_)
    {
        throw std::runtime_error("cannot read " + path + ": " +
                                 (facts.sampleRate == 0u ? "its sample rate is 0" : sf_strerror(nullptr)));
    }
    missingFrames_ = host::missingFrames(facts);
    if (info.channels <= 0 || info.samplerate <= 0)
    {
        sf_close(static_cast<SNDFILE*>(file_));
        throw std::runtime_error(path + " holds no audio");
    }
    sampleRate_ = info.samplerate;
    frames_ = info.frames;
    channels_ = info.channels;
}

WaveReader::~WaveReader()
{
    sf_close(static_cast<SNDFILE*>(file_));
}

void WaveReader::read(float* const* channels, int count, int n)
{
    const int piece = std::min(n, pieceFrames(channels_));
    interleaved_.resize(static_cast<std::size_t>(piece) * static_cast<std::size_t>(channels_));
    const int kept = std::min(count, channels_);
    pieces_.resize(static_cast<std::size_t>(kept));
    int done = 0;
    while (done < n)
    {
        const sf_count_t got =
            sf_readf_float(static_cast<SNDFILE*>(file_), interleaved_.data(), std::min(piece, n - done));
        if (got < 0)
        {
            throw std::runtime_error("cannot read " + path_ + ": " +
                                     sf_strerror(static_cast<SNDFILE*>(file_)));
        }
        if (got == 0)
        {
            break;
        }
        for (int c = 0; c < kept; ++c)
        {
            pieces_[static_cast<std::size_t>(c)] = channels[c] + done;
        }
        deinterleave(interleaved_.data(), channels_, pieces_.data(), kept, got);
        done += static_cast<int>(got);
    }
    for (int c = 0; c < count; ++c)
    {
        float* to = channels[c];
        std::fill(to + (c < kept ? done : 0), to + n, 0.0f);
    }
}

bool WaveReader::readFrames(float* frames, int count, int n)
{
    if (count != channels_)
    {
        return false;
    }
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(file_), frames, n);
    if (got < 0)
    {
        throw std::runtime_error("cannot read " + path_ + ": " + sf_strerror(static_cast<SNDFILE*>(file_)));
    }
    std::fill(frames + got * count, frames + static_cast<std::ptrdiff_t>(n) * count, 0.0f);
    return true;
}

WaveWriter::WaveWriter(const std::string& path, int channels, double sampleRate)
    : path_(path), channels_(channels)
{
    if (channels <= 0)
    {
        throw std::runtime_error("no channels to write to " + path);
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::error_code unknown;
    const std::filesystem::path systemPath = platform::fileSystemPath(path);
    const auto status = std::filesystem::status(systemPath, unknown);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    {
        fd_ = openForWritingOver(path);
    }
    else
    {
        // A link stays a link: the file it leads to is the one replaced.
        target_ = std::filesystem::is_symlink(std::filesystem::symlink_status(systemPath, unknown))
                      ? platform::utf8Path(std::filesystem::canonical(systemPath, unknown))
                      : path;
        if (target_.empty())
        {
            throw std::runtime_error("cannot write " + path + ": a link that leads nowhere");
        }
        temporary_ = platform::temporaryPathBeside(target_);
        fd_ = openNewFile(temporary_);
    }
    if (fd_ < 0)
    {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (!file_)
    {
        closeFile(fd_);
        removeTemporary();
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    removeOnInterrupt(temporary_);
}

WaveWriter::~WaveWriter()
{
    if (file_)
    {
        sf_close(static_cast<SNDFILE*>(file_));
        closeFile(fd_);
        removeTemporary();
    }
}

void WaveWriter::removeTemporary()
{
    if (!temporary_.empty())
    {
        std::error_code ignored;
        std::filesystem::remove(platform::fileSystemPath(temporary_), ignored);
        forgetOnInterrupt(temporary_);
    }
}

void WaveWriter::writePiece(const float* frames, int n)
{
    if (sf_writef_float(static_cast<SNDFILE*>(file_), frames, n) != n)
    {
        throw std::runtime_error("cannot write " + path_ + ": " + sf_strerror(static_cast<SNDFILE*>(file_)));
    }
}

void WaveWriter::write(const float* const* channels, int count, int n)
{
    if (count != channels_)
    {
        throw std::runtime_error("wrong channel count for " + path_);
    }
    const int piece = std::min(n, pieceFrames(channels_));
    interleaved_.resize(static_cast<std::size_t>(piece) * static_cast<std::size_t>(channels_));
    pieces_.resize(static_cast<std::size_t>(channels_));
    for (int done = 0; done < n;)
    {
        const int take = std::min(piece, n - done);
        for (int c = 0; c < channels_; ++c)
        {
            pieces_[static_cast<std::size_t>(c)] = channels[c] + done;
        }
        interleave(pieces_.data(), channels_, interleaved_.data(), take);
        writePiece(interleaved_.data(), take);
        done += take;
    }
}

bool WaveWriter::writeFrames(const float* frames, int count, int n)
{
    if (count != channels_)
    {
        throw std::runtime_error("wrong channel count for " + path_);
    }
    const int piece = pieceFrames(channels_);
    for (int done = 0; done < n;)
    {
        const int take = std::min(piece, n - done);
        writePiece(frames + static_cast<std::ptrdiff_t>(done) * count, take);
        done += take;
    }
    return true;
}

void WaveWriter::close()
{
    if (!file_)
    {
        return;
    }
    const bool closed = sf_close(static_cast<SNDFILE*>(std::exchange(file_, nullptr))) == 0;
    if (!closeFile(fd_) || !closed)
    {
        removeTemporary();
        throw std::runtime_error("cannot finish " + path_);
    }
    if (!temporary_.empty())
    {
        const bool placed = platform::putInPlace(temporary_, target_);
        forgetOnInterrupt(temporary_);
        if (!placed)
        {
            throw std::runtime_error("cannot put the new file in the place of " + path_ + ": " +
                                     std::strerror(errno));
        }
    }
}

AudioData readWave(const std::string& path)
{
    WaveReader reader(path);
    AudioData audio;
    audio.sampleRate = reader.sampleRate();
    audio.channels.assign(
        static_cast<std::size_t>(reader.channelCount()),
        std::vector<float>(static_cast<std::size_t>(std::max<int64_t>(reader.frames(), 0))));
    std::vector<float*> channels(audio.channels.size());
    for (int64_t start = 0; start < reader.frames(); start += kChunkFrames)
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
        {
            channels[c] = audio.channels[c].data() + start;
        }
        const auto n = static_cast<int>(std::min<int64_t>(kChunkFrames, reader.frames() - start));
        reader.read(channels.data(), static_cast<int>(channels.size()), n);
    }
    return audio;
}

void writeWave(const std::string& path, const AudioData& audio)
{
    WaveWriter writer(path, static_cast<int>(audio.channels.size()), audio.sampleRate);
    std::vector<const float*> channels(audio.channels.size());
    for (int64_t start = 0; start < audio.frames(); start += kChunkFrames)
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
        {
            channels[c] = audio.channels[c].data() + start;
        }
        const auto n = static_cast<int>(std::min<int64_t>(kChunkFrames, audio.frames() - start));
        writer.write(channels.data(), static_cast<int>(channels.size()), n);
    }
    writer.close();
}

} // namespace host
