#include "tools/host/render_pipeline.h"

#include "tools/host/interleave.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace host
{

struct AudioChunk
{
    float* samples = nullptr; // frames[f * channels + c]
    int frames = 0;           // filled
};

// A chunk's frames one buffer per channel, for a source or a sink that takes no interleaved frames;
// made by the side's own thread when it first meets one.
class PlanarChunk
{
public:
    PlanarChunk(int channels, int frames)
        : samples_(static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames))
    {
        for (int c = 0; c < channels; ++c)
        {
            channels_.push_back(samples_.data() +
                                static_cast<std::size_t>(c) * static_cast<std::size_t>(frames));
        }
    }
    float* const* channels() { return channels_.data(); }

private:
    std::vector<float> samples_;
    std::vector<float*> channels_;
};

// Chunks circling between two threads in order: the writer fills free ones and hands them on, the
// reader takes them in the order handed on and gives them back. A side that runs out sleeps until
// the other has done a batch (half the ring, rounded up), not a single chunk: then the faster side
// wakes once a batch while the slower one never waits, and a 64-channel render switched threads
// less than half as often. The two never sleep at once: the writer sleeps while more than
// count - batch chunks are in flight, the reader while fewer than batch are, and with
// 2 * batch <= count + 1 no number is both. No audio thread of a real-time host waits on the lock.
class ChunkRing
{
public:
    ChunkRing(int channels, ChunkShape shape) : batch_((static_cast<std::size_t>(shape.count) + 1) / 2)
    {
        const std::size_t size = static_cast<std::size_t>(shape.frames) * static_cast<std::size_t>(channels);
        // Left unset: the pages are first touched by the side that fills them, not by the
        // constructing thread.
        samples_ = std::make_unique_for_overwrite<float[]>(size * static_cast<std::size_t>(shape.count));
        chunks_.resize(static_cast<std::size_t>(shape.count));
        float* next = samples_.get();
        for (AudioChunk& chunk : chunks_)
        {
            chunk.samples = next;
            next += size;
        }
    }

    // [writer] The next chunk to fill, waiting while every chunk is in flight; nullptr once stopped.
    AudioChunk* nextFree()
    {
        std::unique_lock lock(mutex_);
        if (inFlight() == chunks_.size())
        {
            changed_.wait(lock, [&] { return stopped_ || inFlight() + batch_ <= chunks_.size(); });
        }
        return stopped_ ? nullptr : &chunks_[pushed_ % chunks_.size()];
    }

    // [writer] Hands the chunk from nextFree on.
    void push()
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            ++pushed_;
            wake = inFlight() == batch_;
        }
        if (wake)
        {
            changed_.notify_all();
        }
    }

    // [writer] No more chunks come; `error`, when the writer failed, is met by the reader after the
    // chunks handed on before it.
    void close(std::exception_ptr error) { end(closed_, error); }

    // [reader] The oldest chunk handed on, waiting while there is none; nullptr once the ring is
    // closed and every chunk taken, or stopped.
    AudioChunk* nextFilled()
    {
        std::unique_lock lock(mutex_);
        if (inFlight() == 0)
        {
            changed_.wait(lock, [&] { return stopped_ || closed_ || inFlight() >= batch_; });
        }
        return stopped_ || inFlight() == 0 ? nullptr : &chunks_[popped_ % chunks_.size()];
    }

    // [reader] Gives the chunk from nextFilled back.
    void pop()
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            ++popped_;
            wake = inFlight() + batch_ == chunks_.size();
        }
        if (wake)
        {
            changed_.notify_all();
        }
    }

    // [any thread] Ends the exchange: neither side waits any more. `error`, when the reader failed,
    // is met by the writer.
    void stop(std::exception_ptr error) { end(stopped_, error); }

    // [any thread] Throws the error given to close or stop, if any.
    void rethrowError() const
    {
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            error = error_;
        }
        if (error)
        {
            std::rethrow_exception(error);
        }
    }

private:
    // Chunks handed on and not yet given back. [under mutex_]
    std::size_t inFlight() const { return pushed_ - popped_; }

    // Sets `flag` (closed_ or stopped_), keeps the first error and wakes both sides.
    void end(bool& flag, std::exception_ptr error)
    {
        std::lock_guard lock(mutex_);
        flag = true;
        if (!error_)
        {
            error_ = error;
        }
        changed_.notify_all();
    }

    const std::size_t batch_; // chunks a waiting side waits for
    std::unique_ptr<float[]> samples_;
    std::vector<AudioChunk> chunks_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t pushed_ = 0;
    std::size_t popped_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
};

ChunkShape chunkShapeFor(int channels, int64_t frames, int largestBlock)
{
    // An eighth of a megabyte a chunk, small enough to stay in the cache between the thread that
    // fills it and the one that takes it; four chunks make batches of two, woken as often as three
    // chunks of twice the size woke one at a time, in two thirds of their memory (megabyte chunks
    // took 4.5 MB more and saved no time). A chunk grows to hold a host block, up to twice that
    // size, so that a block is seldom taken from two chunks; a render shorter than a chunk gets chunks of its
    // own length, as every channel of a chunk would touch its pages.
    constexpr int kChunkSamples = 1 << 15;
    const int least = std::clamp(kChunkSamples / std::max(channels, 1), 256, 1 << 15);
    const int most = std::clamp(2 * kChunkSamples / std::max(channels, 1), 256, 1 << 16);
    const int chunk = std::clamp(largestBlock, least, most);
    return {static_cast<int>(std::clamp<int64_t>(frames, 1, chunk)), 4};
}

ReadAhead::ReadAhead(AudioSource& source, int channels, ChunkShape shape)
    : source_(source), channels_(channels), sampleRate_(source.sampleRate()), frames_(source.frames()),
      chunkFrames_(shape.frames), ring_(std::make_unique<ChunkRing>(channels, shape)),
      parts_(static_cast<std::size_t>(channels))
{
    thread_ = std::thread([this] { fill(); });
}

ReadAhead::~ReadAhead()
{
    ring_->stop(nullptr);
    thread_.join();
}

void ReadAhead::fill() noexcept
{
    try
    {
        for (int64_t position = 0; position < frames_;)
        {
            AudioChunk* chunk = ring_->nextFree();
            if (!chunk)
            {
                return;
            }
            chunk->frames = static_cast<int>(std::min<int64_t>(chunkFrames_, frames_ - position));
            readChunk(*chunk);
            ring_->push();
            position += chunk->frames;
        }
        ring_->close(nullptr);
    }
    catch (...)
    {
        ring_->close(std::current_exception());
    }
}

void ReadAhead::readChunk(AudioChunk& chunk)
{
    if (source_.readFrames(chunk.samples, channels_, chunk.frames))
    {
        return;
    }
    if (!planar_)
    {
        planar_ = std::make_unique<PlanarChunk>(channels_, chunkFrames_);
    }
    source_.read(planar_->channels(), channels_, chunk.frames);
    interleave(planar_->channels(), channels_, chunk.samples, chunk.frames);
}

void ReadAhead::read(float* const* channels, int count, int n)
{
    const int kept = std::min(count, channels_);
    int done = 0;
    while (done < n)
    {
        if (!current_)
        {
            current_ = ring_->nextFilled();
            if (!current_)
            {
                ring_->rethrowError();
                break; // the end of the input
            }
            used_ = 0;
        }
        const int take = std::min(n - done, current_->frames - used_);
        for (int c = 0; c < kept; ++c)
        {
            parts_[static_cast<std::size_t>(c)] = channels[c] + done;
        }
        deinterleave(current_->samples + static_cast<std::ptrdiff_t>(used_) * channels_, channels_,
                     parts_.data(), kept, take);
        for (int c = channels_; c < count; ++c)
        {
            std::fill(channels[c] + done, channels[c] + done + take, 0.0f);
        }
        used_ += take;
        done += take;
        if (used_ == current_->frames)
        {
            ring_->pop();
            current_ = nullptr;
        }
    }
    for (int c = 0; c < count; ++c)
    {
        std::fill(channels[c] + done, channels[c] + n, 0.0f);
    }
}

WriteBehind::WriteBehind(AudioSink& sink, int channels, ChunkShape shape)
    : sink_(sink), channels_(channels), chunkFrames_(shape.frames),
      ring_(std::make_unique<ChunkRing>(channels, shape)), parts_(static_cast<std::size_t>(channels))
{
    thread_ = std::thread([this] { drain(); });
}

WriteBehind::~WriteBehind()
{
    ring_->stop(nullptr);
    if (thread_.joinable())
    {
        thread_.join();
    }
}

void WriteBehind::drain() noexcept
{
    try
    {
        while (const AudioChunk* chunk = ring_->nextFilled())
        {
            writeChunk(*chunk);
            ring_->pop();
        }
    }
    catch (...)
    {
        ring_->stop(std::current_exception());
    }
}

void WriteBehind::writeChunk(const AudioChunk& chunk)
{
    if (sink_.writeFrames(chunk.samples, channels_, chunk.frames))
    {
        return;
    }
    if (!planar_)
    {
        planar_ = std::make_unique<PlanarChunk>(channels_, chunkFrames_);
    }
    deinterleave(chunk.samples, channels_, planar_->channels(), channels_, chunk.frames);
    sink_.write(planar_->channels(), channels_, chunk.frames);
}

void WriteBehind::write(const float* const* channels, int count, int n)
{
    if (count != channels_)
    {
        throw std::logic_error("the render wrote " + std::to_string(count) + " channels into a pipeline of " +
                               std::to_string(channels_));
    }
    int done = 0;
    while (done < n)
    {
        if (!current_)
        {
            current_ = ring_->nextFree();
            if (!current_)
            {
                ring_->rethrowError();
                throw std::logic_error("write after the pipeline stopped");
            }
            current_->frames = 0;
        }
        const int take = std::min(n - done, chunkFrames_ - current_->frames);
        for (int c = 0; c < count; ++c)
        {
            parts_[static_cast<std::size_t>(c)] = channels[c] + done;
        }
        interleaveHandedOver(parts_.data(), count,
                             current_->samples + static_cast<std::ptrdiff_t>(current_->frames) * count, take);
        current_->frames += take;
        done += take;
        if (current_->frames == chunkFrames_)
        {
            ring_->push();
            current_ = nullptr;
        }
    }
}

void WriteBehind::finish()
{
    if (current_ && current_->frames > 0)
    {
        ring_->push();
    }
    current_ = nullptr;
    ring_->close(nullptr);
    thread_.join();
    ring_->rethrowError();
}

namespace
{
class DroppingSink final : public AudioSink
{
public:
    void write(const float* const*, int, int) override {}
};
} // namespace

void renderPipelined(AudioSource& source, int inputChannels, AudioSink* sink, int outputChannels,
                     int largestBlock, const std::function<void(AudioSource&, AudioSink&)>& render)
{
    ReadAhead input(source, inputChannels, chunkShapeFor(inputChannels, source.frames(), largestBlock));
    renderPipelined(input, sink, outputChannels, largestBlock, render);
}

void renderPipelined(ReadAhead& input, AudioSink* sink, int outputChannels, int largestBlock,
                     const std::function<void(AudioSource&, AudioSink&)>& render)
{
    if (!sink)
    {
        DroppingSink nothing;
        render(input, nothing);
        return;
    }
    WriteBehind output(*sink, outputChannels, chunkShapeFor(outputChannels, input.frames(), largestBlock));
    render(input, output);
    output.finish();
}

} // namespace host
