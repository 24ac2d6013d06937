/*
 * Streams planar AudioData into and out of a render block by block. The source and the sink each
 * keep their own frame position, counted from the start.
 */
#include "vst/host/memory_audio.h"

#include <algorithm>

namespace host
{

void MemorySource::read(float* const* channels, int count, int n)
{
    for (int c = 0; c < count; ++c)
    {
        // Channels requested beyond those the data holds are filled with silence.
        if (static_cast<std::size_t>(c) < audio_.channels.size())
            std::copy_n(audio_.channels[static_cast<std::size_t>(c)].begin() + position_, n, channels[c]);
        else
            std::fill_n(channels[c], n, 0.0f);
    }
    position_ += n;
}

MemorySink::MemorySink(AudioData& audio, int channels, int64_t frames) : audio_(audio)
{
    audio_.channels.assign(static_cast<std::size_t>(channels),
                           std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
}

void MemorySink::write(const float* const* channels, int count, int n)
{
    // Channels beyond those the sink was made with are dropped, but the position still advances by
    // n for every channel.
    for (int c = 0; c < count && static_cast<std::size_t>(c) < audio_.channels.size(); ++c)
        std::copy_n(channels[c], n, audio_.channels[static_cast<std::size_t>(c)].begin() + position_);
    position_ += n;
}

} // namespace host
