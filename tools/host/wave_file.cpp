#include "tools/host/wave_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace host
{
namespace
{
struct CloseFile
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using File = std::unique_ptr<SNDFILE, CloseFile>;

constexpr sf_count_t kChunkFrames = 4096;
} // namespace

AudioData readWave(const std::string& path)
{
    SF_INFO info{};
    File file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
    {
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    }
    if (info.channels <= 0 || info.samplerate <= 0)
    {
        throw std::runtime_error(path + " holds no audio");
    }
    AudioData audio;
    audio.sampleRate = info.samplerate;
    audio.channels.assign(static_cast<std::size_t>(info.channels), {});
    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames * info.channels));
    for (;;)
    {
        const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), kChunkFrames);
        if (got <= 0)
        {
            break;
        }
        for (sf_count_t f = 0; f < got; ++f)
        {
            for (int c = 0; c < info.channels; ++c)
            {
                audio.channels[c].push_back(interleaved[f * info.channels + c]);
            }
        }
    }
    return audio;
}

void writeWave(const std::string& path, const AudioData& audio)
{
    if (audio.channels.empty())
    {
        throw std::runtime_error("no channels to write to " + path);
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    File file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file)
    {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    const int64_t frames = audio.frames();
    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames * info.channels));
    for (int64_t start = 0; start < frames; start += kChunkFrames)
    {
        const int64_t n = std::min<int64_t>(kChunkFrames, frames - start);
        for (int64_t f = 0; f < n; ++f)
        {
            for (int c = 0; c < info.channels; ++c)
            {
                interleaved[f * info.channels + c] = audio.channels[c][start + f];
            }
        }
        if (sf_writef_float(file.get(), interleaved.data(), n) != n)
        {
            throw std::runtime_error("cannot write " + path + ": " + sf_strerror(file.get()));
        }
    }
}

} // namespace host
