#include "tools/host/wave_file.h"

#include "platform/replace_file.h"
#include "tools/host/interleave.h"
#include "tools/host/wave_file_system.h"
#include "tools/host/wave_header.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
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

// The header a WaveWriter writes: "RIFF" (or "RF64"), "WAVE", the "JUNK" chunk that keeps room for
// a "ds64" chunk, "fmt ", "fact" and the "data" chunk's own header.
constexpr uint32_t kDs64Bytes = 28; // three 64-bit sizes and an empty table's length
constexpr uint64_t kLargestRiffSize = 0xFFFFFFFFu;

void putLittleEndian(std::string& to, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        to.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

void putChunkHeader(std::string& to, const char* id, uint64_t size)
{
    to.append(id, 4);
    putLittleEndian(to, size, 4);
}

// The header of `channels` channels of 32-bit float at `sampleRate`, with `dataBytes` of samples.
// Up to 4 GiB in all it is a RIFF WAVE header whose "JUNK" chunk keeps the room; past that an RF64
// header, the same bytes long, whose "ds64" chunk in that room holds the sizes that the 32-bit
// fields, each 0xFFFFFFFF, cannot.
// Its "fmt " chunk is the plain IEEE float form with an empty extension (cbSize 0) for every channel
// count, as sox writes float: sox warns of a missing extension on a chunk without cbSize and on the
// extensible form (it looks for one more size field past the extensible part), and with no speaker
// positions to state the extensible form would say nothing more.
std::string waveHeader(int channels, uint32_t sampleRate, uint64_t dataBytes)
{
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * 4u;
    constexpr uint32_t kFormatBytes = 18;
    const uint64_t headerBytes = 12 + 8 + kDs64Bytes + 8 + kFormatBytes + 12 + 8;
    const uint64_t riffSize = headerBytes - 8 + dataBytes;
    const uint64_t frames = dataBytes / frameBytes;
    const bool rf64 = riffSize > kLargestRiffSize;
    std::string header;
    putChunkHeader(header, rf64 ? "RF64" : "RIFF", rf64 ? kLargestRiffSize : riffSize);
    header += "WAVE";
    putChunkHeader(header, rf64 ? "ds64" : "JUNK", kDs64Bytes);
    putLittleEndian(header, rf64 ? riffSize : 0, 8);
    putLittleEndian(header, rf64 ? dataBytes : 0, 8);
    putLittleEndian(header, rf64 ? frames : 0, 8);
    putLittleEndian(header, 0, 4); // no table of other chunks' sizes
    putChunkHeader(header, "fmt ", kFormatBytes);
    constexpr uint32_t kFloat = 3;
    putLittleEndian(header, kFloat, 2);
    putLittleEndian(header, static_cast<uint32_t>(channels), 2);
    putLittleEndian(header, sampleRate, 4);
    putLittleEndian(header, static_cast<uint64_t>(sampleRate) * frameBytes, 4);
    putLittleEndian(header, frameBytes, 2);
    putLittleEndian(header, 32, 2);
    putLittleEndian(header, 0, 2); // no extension
    putChunkHeader(header, "fact", 4);
    putLittleEndian(header, std::min<uint64_t>(frames, kLargestRiffSize), 4);
    putChunkHeader(header, "data", rf64 ? kLargestRiffSize : dataBytes);
    return header;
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
    : path_(path), channels_(channels),
      sampleRate_(static_cast<uint32_t>(std::clamp<long>(std::lround(sampleRate), 1, INT32_MAX)))
{
    if (channels <= 0)
    {
        throw std::runtime_error("no channels to write to " + path);
    }
    file_ = std::make_unique<platform::ReplacingFile>(path);
    // The sizes are known only at the end: the header is written again then.
    const std::string header = waveHeader(channels_, sampleRate_, 0);
    if (!file_->write(header.data(), header.size()))
    {
        throw std::runtime_error("cannot write " + path + ": " + file_->error());
    }
}

WaveWriter::~WaveWriter() = default;

void WaveWriter::writePiece(const float* frames, int n)
{
    const std::size_t bytes =
        static_cast<std::size_t>(n) * static_cast<std::size_t>(channels_) * sizeof(float);
    if (!file_->write(frames, bytes))
    {
        throw std::runtime_error("cannot write " + path_ + ": " + file_->error());
    }
    dataBytes_ += bytes;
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
    if (std::exchange(closed_, true))
    {
        return;
    }
    const std::string header = waveHeader(channels_, sampleRate_, dataBytes_);
    if (!file_->writeAt(0, header.data(), header.size()) || !file_->putInPlace())
    {
        throw std::runtime_error("cannot finish " + path_ + ": " + file_->error());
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
