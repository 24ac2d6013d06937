#include "modules/builtin/files/wave_stream.h"

#include <algorithm>
#include <climits>
#include <memory>

WaveStream::LoadResult WaveStream::Load(const std::string& path)
{
    SharedFileRead read = readSharedFile(path, kMaxFileBytes);
    if (!read.bytes)
    {
        LoadResult result;
        if (read.tooLarge)
            result.error = wave_errors::kTooLarge;
        return result;
    }
    return FromBytes(std::move(read.bytes));
}

WaveStream::LoadResult WaveStream::FromBytes(std::vector<uint8_t> bytes)
{
    return FromBytes(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

WaveStream::LoadResult WaveStream::FromBytes(SharedFileBytes bytes)
{
    LoadResult result;
    const WaveParseResult parsed = parseWaveFile(*bytes);
    result.error = parsed.error;
    if (parsed.playable)
        result.stream.reset(new WaveStream(std::move(bytes), parsed.format));
    return result;
}

WaveStream::WaveStream(SharedFileBytes bytes, const WaveFormat& format)
    : bytes_(std::move(bytes)), format_(format), blockFrames_(kBlockSamples / format.channels)
{
    buffer_.assign(static_cast<size_t>(kHistoryFrames + blockFrames_ + kLookAheadFrames) * format_.channels,
                   0.0f);
    Rewind();
}

void WaveStream::Rewind()
{
    cursor_ = 0;
    ended_ = false;
    started_ = false;
}

int32_t WaveStream::Fetch(int32_t at, int32_t frames, bool loopWanted, bool stopAtLoopEnd)
{
    const int32_t channels = format_.channels;
    int32_t fetched = 0;
    while (fetched < frames)
    {
        const bool looping = loopWanted && format_.hasLoop;
        if (!ended_ && looping && cursor_ == format_.loopEnd)
        {
            if (stopAtLoopEnd && fetched > 0)
                break; // the next block decides whether to jump
            cursor_ = format_.loopStart;
        }
        if (!ended_ && cursor_ >= format_.frameCount)
        {
            ended_ = true;
            zerosFrom_ = at + fetched;
        }
        float* out = buffer_.data() + static_cast<size_t>(at + fetched) * channels;
        if (ended_)
        {
            std::fill(out, out + static_cast<size_t>(frames - fetched) * channels, 0.0f);
            return frames;
        }
        // Up to the end of the data, or of the loop when a jump may come there.
        const int64_t stop = looping && cursor_ < format_.loopEnd ? format_.loopEnd : format_.frameCount;
        const auto run = static_cast<int32_t>(std::min<int64_t>(frames - fetched, stop - cursor_));
        const uint8_t* source =
            bytes_->data() + format_.dataStart + static_cast<size_t>(cursor_) * format_.blockAlign;
        convertWaveSamples(format_, source, run * channels, out);
        cursor_ += run;
        fetched += run;
    }
    return fetched;
}

int32_t WaveStream::ReadBlock(bool loopWanted, const float*& first)
{
    const int32_t channels = format_.channels;
    constexpr int32_t kKept = kHistoryFrames + kLookAheadFrames;
    if (!started_)
    {
        // Silent history, then the look-ahead of the first block.
        std::fill(buffer_.begin(), buffer_.begin() + kHistoryFrames * channels, 0.0f);
        zerosFrom_ = INT32_MAX;
        Fetch(kHistoryFrames, kLookAheadFrames, loopWanted, false);
        started_ = true;
    }
    else
    {
        // The last history and look-ahead frames move to the front.
        const int32_t shift = filled_ - kKept;
        std::copy(buffer_.begin() + static_cast<ptrdiff_t>(shift) * channels,
                  buffer_.begin() + static_cast<ptrdiff_t>(filled_) * channels, buffer_.begin());
        if (zerosFrom_ != INT32_MAX)
            zerosFrom_ = std::max(zerosFrom_ - shift, 0);
    }
    // The frames played in this block are those fetched before: a block ends where a loop may
    // jump, so that a gate released during a loop is heeded at its next end.
    const int32_t fetched = Fetch(kKept, blockFrames_, loopWanted, true);
    filled_ = kKept + fetched;
    first = buffer_.data() + static_cast<size_t>(kHistoryFrames) * channels;
    return std::clamp(zerosFrom_ - kHistoryFrames, 0, fetched);
}
