#include "tools/host/render_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using namespace host;

// Sample f of channel c is f + 0.25 c: every value tells where it came from. Fails with "bad
// sector" when asked for frame `failAt` or later. `interleaved` also reads interleaved frames, as a
// file does.
class CountingSource final : public AudioSource
{
public:
    CountingSource(int channels, int64_t frames, int64_t failAt = -1, bool interleaved = false)
        : channels_(channels), frames_(frames), failAt_(failAt), interleaved_(interleaved)
    {
    }
    double sampleRate() const override { return 48000.0; }
    int64_t frames() const override { return frames_; }
    void read(float* const* channels, int count, int n) override
    {
        failAt(n);
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < n; ++i)
                channels[c][i] = value(c, i);
        position_ += n;
    }
    bool readFrames(float* frames, int count, int n) override
    {
        if (!interleaved_)
            return false;
        failAt(n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < count; ++c)
                frames[i * count + c] = value(c, i);
        position_ += n;
        return true;
    }

private:
    void failAt(int n) const
    {
        if (failAt_ >= 0 && position_ + n > failAt_)
        {
            throw std::runtime_error("bad sector");
        }
    }
    float value(int c, int i) const
    {
        return c < channels_ ? static_cast<float>(position_ + i) + 0.25f * c : 0.0f;
    }

    int channels_;
    int64_t frames_;
    int64_t failAt_;
    bool interleaved_;
    int64_t position_ = 0;
};

// Keeps what it gets, channel by channel; fails with "disk full" once it holds `failAfter` frames.
// `interleaved` also takes interleaved frames, as a file does.
class KeepingSink final : public AudioSink
{
public:
    explicit KeepingSink(int64_t failAfter = -1, bool interleaved = false)
        : failAfter_(failAfter), interleaved_(interleaved)
    {
    }
    void write(const float* const* channels, int count, int n) override
    {
        room(count, n);
        for (int c = 0; c < count; ++c)
            kept[c].insert(kept[c].end(), channels[c], channels[c] + n);
    }
    bool writeFrames(const float* frames, int count, int n) override
    {
        if (!interleaved_)
            return false;
        room(count, n);
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < n; ++i)
                kept[c].push_back(frames[i * count + c]);
        return true;
    }
    int64_t frames() const { return kept.empty() ? 0 : static_cast<int64_t>(kept[0].size()); }
    std::vector<std::vector<float>> kept;

private:
    void room(int count, int n)
    {
        if (failAfter_ >= 0 && frames() + n > failAfter_)
        {
            throw std::runtime_error("disk full");
        }
        kept.resize(static_cast<std::size_t>(count));
    }

    int64_t failAfter_;
    bool interleaved_;
};

// What a plug-in's streaming render does with a source and a sink: blocks of the given sizes in
// turn, read, changed (x2) and written, to the source's end.
void renderBlocks(AudioSource& source, AudioSink& sink, int channels, const std::vector<int>& blocks)
{
    const int largest = *std::max_element(blocks.begin(), blocks.end());
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels),
                                            std::vector<float>(static_cast<std::size_t>(largest)));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());
    std::size_t k = 0;
    for (int64_t position = 0; position < source.frames(); ++k)
    {
        const int n =
            static_cast<int>(std::min<int64_t>(blocks[k % blocks.size()], source.frames() - position));
        source.read(pointers.data(), channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                pointers[c][i] *= 2.0f;
        sink.write(pointers.data(), channels, n);
        position += n;
    }
}

TEST(HostRenderPipeline, EveryFrameArrivesOnceAndInOrderWhateverTheChunksAndBlocks)
{
    struct Case
    {
        int64_t frames;
        ChunkShape shape;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {100, {7, 2}, {5, 3, 11}}, // blocks across chunk ends, a short last chunk
        {98, {7, 3}, {7}},         // blocks as long as chunks, no short one
        {10, {64, 2}, {512}},      // one short chunk, a block longer than the input
        {1000, {1, 2}, {1, 2}},    // chunks of one frame
        {0, {8, 2}, {4}},          // no input at all
        // Rings of more chunks, where a side that runs out waits for half of them.
        {1000, {7, 4}, {5, 3, 11}},
        {1000, {3, 5}, {2, 7}},
        {1000, {4, 6}, {4}},
    };
    // Both ends as files take frames, interleaved, and as other sources and sinks, channel by channel.
    for (const bool interleaved : {false, true})
    {
        for (const Case& c : cases)
        {
            CountingSource source(3, c.frames, -1, interleaved);
            KeepingSink sink(-1, interleaved);
            {
                ReadAhead input(source, 3, c.shape);
                WriteBehind output(sink, 3, c.shape);
                renderBlocks(input, output, 3, c.blocks);
                output.finish();
            }
            ASSERT_EQ(sink.frames(), c.frames) << c.frames << " frames in chunks of " << c.shape.frames;
            for (int ch = 0; ch < static_cast<int>(sink.kept.size()); ++ch)
                for (int64_t f = 0; f < c.frames; ++f)
                    ASSERT_EQ(sink.kept[ch][f], 2.0f * (static_cast<float>(f) + 0.25f * ch))
                        << "channel " << ch << ", frame " << f << ", chunks of " << c.shape.frames
                        << (interleaved ? ", interleaved" : "");
        }
    }
}

TEST(HostRenderPipeline, ReadsPastTheEndOrPastTheCarriedChannelsAreSilent)
{
    CountingSource source(1, 5);
    ReadAhead input(source, 1, {4, 2});
    std::vector<float> a(8, -1.0f), b(8, -1.0f);
    float* channels[] = {a.data(), b.data()};
    input.read(channels, 2, 8);
    EXPECT_EQ(a, (std::vector<float>{0, 1, 2, 3, 4, 0, 0, 0}));
    EXPECT_EQ(b, std::vector<float>(8, 0.0f)) << "the second channel is not carried";
    input.read(channels, 2, 8);
    EXPECT_EQ(a, std::vector<float>(8, 0.0f));
}

TEST(HostRenderPipeline, ARenderOfFewerChannelsThanCarriedReadsTheFirstOnes)
{
    // As when a file of more channels than the plug-in takes is read ahead before the plug-in loads.
    CountingSource source(3, 8, -1, true);
    ReadAhead input(source, 3, {8, 2});
    std::vector<float> a(4, -1.0f), b(4, -1.0f);
    float* channels[] = {a.data(), b.data()};
    input.read(channels, 2, 4);
    EXPECT_EQ(a, (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(b, (std::vector<float>{0.25f, 1.25f, 2.25f, 3.25f}));
    input.read(channels, 2, 4);
    EXPECT_EQ(a, (std::vector<float>{4, 5, 6, 7})) << "the third channel's samples are stepped over";
}

TEST(HostRenderPipeline, AFailureOnAnySideStopsEverythingWithItsOwnError)
{
    struct Case
    {
        const char* what;
        int64_t readFailsAt;
        int64_t writeFailsAfter;
        const char* message;
    };
    // Long enough that the side that did not fail is waiting on the ring when the failure comes.
    const Case cases[] = {
        {"read fails at the start", 0, -1, "bad sector"},
        {"read fails midway", 50'000, -1, "bad sector"},
        {"write fails at the start", -1, 0, "disk full"},
        {"write fails midway", -1, 50'000, "disk full"},
        {"write fails on the last chunk", -1, 99'999, "disk full"},
    };
    for (const bool interleaved : {false, true})
    {
        for (const Case& c : cases)
        {
            CountingSource source(2, 100'000, c.readFailsAt, interleaved);
            KeepingSink sink(c.writeFailsAfter, interleaved);
            try
            {
                ReadAhead input(source, 2, {256, 2});
                WriteBehind output(sink, 2, {256, 2});
                renderBlocks(input, output, 2, {64});
                output.finish();
                ADD_FAILURE() << c.what << ": no error";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), c.message) << c.what << (interleaved ? ", interleaved" : "");
            }
        }
    }
}

TEST(HostRenderPipeline, ARenderThatFailsLeavesNoThreadBehind)
{
    // The writing thread is in a slow write and the reading thread is waiting for a free chunk
    // when the render gives up; both are joined before the error leaves.
    class SlowSink final : public AudioSink
    {
    public:
        void write(const float* const*, int, int) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    CountingSource source(2, 1'000'000);
    SlowSink sink;
    int blocks = 0;
    EXPECT_THROW(renderPipelined(source, 2, &sink, 2, 256,
                                 [&](AudioSource& in, AudioSink& out)
                                 {
                                     std::vector<float> a(256), b(256);
                                     float* channels[] = {a.data(), b.data()};
                                     for (; blocks < 2000; ++blocks)
                                     {
                                         in.read(channels, 2, 256);
                                         out.write(channels, 2, 256);
                                     }
                                     throw std::runtime_error("the plug-in refused");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(blocks, 2000);

    // Nothing kept: the render still reads ahead and drops what it writes.
    CountingSource quiet(1, 300);
    renderPipelined(quiet, 1, nullptr, 1, 64,
                    [](AudioSource& in, AudioSink& out) { renderBlocks(in, out, 1, {64}); });
}

} // namespace
