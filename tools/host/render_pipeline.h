#pragma once
// A render's input read ahead and its output written behind, each on a thread of its own, as hosts
// stream audio files: reading, processing and writing overlap, while the plug-in is still driven
// on the calling thread, in order, block by block, and meets the same input and makes the same
// output as without them. Audio passes between the threads in chunks of many blocks, through a
// fixed set of chunk buffers allocated once, so memory does not grow with the length of the render
// and the threads meet rarely. A chunk holds its frames interleaved, as files do: the file side
// reads and writes it whole, and the render takes each block apart into its own channel buffers and
// puts it together again on its own thread, so every sample is moved once on each side and a
// chunk's cache lines cross between cores once.
//
// Errors: what the wrapped source throws reaches the render from read() once the chunks before it
// are used up; what the wrapped sink throws reaches it from the next write() that hands a chunk
// on, or from finish(). Destroying either end stops its thread and joins it, whatever the state
// (a failed render unwinds through them), and never throws.

#include "vst/host/render.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace host
{

// How long a chunk is and how many chunks each end keeps.
struct ChunkShape
{
    int frames = 4096; // > 0
    int count = 3;     // >= 2: one in use on each side, the rest in flight
};

// The shape for `channels` channels of a render of `frames` frames in blocks of at most
// `largestBlock` frames: the same number of bytes per chunk whatever the channel count, a chunk
// holding at least a block and no more than the whole render.
ChunkShape chunkShapeFor(int channels, int64_t frames, int largestBlock);

class ChunkRing;
struct AudioChunk;
class PlanarChunk;

// `source` read on a thread of its own, a chunk ahead of the render.
class ReadAhead final : public AudioSource
{
public:
    // Starts reading the first `channels` channels (>= 0) of `source`, which must outlive this.
    ReadAhead(AudioSource& source, int channels, ChunkShape shape);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    double sampleRate() const override { return sampleRate_; }
    int64_t frames() const override { return frames_; }
    // [host thread] As source.read; waits while the reading thread is behind. Frames past the end
    // and channels past `channels` read as silence.
    void read(float* const* channels, int count, int n) override;

private:
    void fill() noexcept; // the reading thread: [writer] of the ring
    // [reading thread] Reads `chunk` from the source, channel by channel when the source does not
    // read interleaved frames.
    void readChunk(AudioChunk& chunk);

    AudioSource& source_;
    const int channels_;
    const double sampleRate_;
    const int64_t frames_;
    const int chunkFrames_;
    std::unique_ptr<ChunkRing> ring_;
    AudioChunk* current_ = nullptr;       // the chunk being read from, if any
    int used_ = 0;                        // frames of it already read
    std::vector<float*> parts_;           // a read's channels past the frames done, `channels` of them
    std::unique_ptr<PlanarChunk> planar_; // [reading thread] for a source read channel by channel
    std::thread thread_;
};

// `sink` written on a thread of its own, a chunk behind the render.
class WriteBehind final : public AudioSink
{
public:
    // Starts the writing thread for `channels` channels (> 0) into `sink`, which must outlive this.
    WriteBehind(AudioSink& sink, int channels, ChunkShape shape);
    // What finish() did not hand on is dropped.
    ~WriteBehind() override;
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // [host thread] As sink.write, `count` equal to `channels`; waits while every chunk is in flight.
    // Throws what the sink threw on an earlier chunk.
    void write(const float* const* channels, int count, int n) override;
    // [host thread] Hands on the last chunk and waits until the sink has taken everything (once,
    // after the last write). Throws what the sink threw.
    void finish();

private:
    void drain() noexcept; // the writing thread: [reader] of the ring
    // [writing thread] Hands `chunk` to the sink, channel by channel when the sink does not take
    // interleaved frames.
    void writeChunk(const AudioChunk& chunk);

    AudioSink& sink_;
    const int channels_;
    const int chunkFrames_;
    std::unique_ptr<ChunkRing> ring_;
    AudioChunk* current_ = nullptr;       // the chunk being filled, if any
    std::vector<const float*> parts_;     // a write's channels past the frames done, `channels` of them
    std::unique_ptr<PlanarChunk> planar_; // [writing thread] for a sink written channel by channel
    std::thread thread_;
};

// Runs `render` on the calling thread with `source` (`inputChannels` of it) read ahead and `sink`
// (`outputChannels` of it) written behind, in blocks of at most `largestBlock` frames; a render that keeps
// nothing passes no sink and renders into one that drops what it gets. Throws what `render`, the source or
// the sink throws, after both threads have stopped.
void renderPipelined(AudioSource& source, int inputChannels, AudioSink* sink, int outputChannels,
                     int largestBlock, const std::function<void(AudioSource&, AudioSink&)>& render);

// As above, with the input already reading ahead: started before the plug-in was ready, its first
// chunks wait for the render instead of the render for them.
void renderPipelined(ReadAhead& input, AudioSink* sink, int outputChannels, int largestBlock,
                     const std::function<void(AudioSource&, AudioSink&)>& render);

} // namespace host
