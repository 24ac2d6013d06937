#include "modules/builtin/files/wave_stream.h"

#include "modules/builtin/files/testing/wave_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// Samples 1, 2, 3... of a mono 16-bit file, so every frame read can be told from the others.
std::vector<int16_t> numbered(int32_t count)
{
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < count; ++i)
        samples.push_back(static_cast<int16_t>(i + 1));
    return samples;
}

int32_t numberOf(float sample)
{
    return static_cast<int32_t>(std::lround(sample * 32768.0f));
}

std::unique_ptr<WaveStream> streamOf(const std::vector<uint8_t>& file)
{
    WaveStream::LoadResult result = WaveStream::FromBytes(file);
    EXPECT_EQ(result.error, "");
    return std::move(result.stream);
}

// Reads blocks until the data is exhausted (at most `limit` frames), checking the history and
// look-ahead frames around each block against the frames played.
std::vector<int32_t> playAll(WaveStream& stream, bool loopWanted, size_t limit = 100000,
                             std::vector<int32_t> played = {})
{
    const float* first = nullptr;
    int32_t count = 0;
    while (played.size() < limit && (count = stream.ReadBlock(loopWanted, first)) > 0)
    {
        for (int32_t k = 1; k <= WaveStream::kHistoryFrames; ++k)
        {
            const auto index = static_cast<int64_t>(played.size()) - k;
            EXPECT_EQ(numberOf(first[-k]), index < 0 ? 0 : played[static_cast<size_t>(index)]);
        }
        for (int32_t i = 0; i < count; ++i)
            played.push_back(numberOf(first[i]));
        for (int32_t k = 0; k < WaveStream::kLookAheadFrames; ++k)
            EXPECT_GE(numberOf(first[count + k]), 0);
    }
    return played;
}

TEST(WaveStream, BlocksDeliverEveryFrameOnceWithHistoryAndEnd)
{
    const int32_t frames = 2 * WaveStream::kBlockSamples + 100;
    auto stream = streamOf(WaveBuilder().Format(1, 1, 16).Pcm16(numbered(frames)).File());
    ASSERT_NE(stream, nullptr);
    const std::vector<int32_t> played = playAll(*stream, false);
    ASSERT_EQ(played.size(), static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        ASSERT_EQ(played[static_cast<size_t>(i)], i + 1) << i;

    // The look-ahead past the last frame is silence; after Rewind it all starts again.
    stream->Rewind();
    EXPECT_EQ(playAll(*stream, false), played);
}

TEST(WaveStream, LoopRepeatsWhileWantedAndRunsToTheEndAfter)
{
    auto stream = streamOf(WaveBuilder().Format(1, 1, 16).Pcm16(numbered(30)).Sampler(1, 10, 20).File());
    ASSERT_NE(stream, nullptr);
    const std::vector<int32_t> looped = playAll(*stream, true, 200);
    ASSERT_GE(looped.size(), 200u);
    for (size_t i = 0; i < looped.size(); ++i)
    {
        const int32_t frame = i < 20 ? static_cast<int32_t>(i) : 10 + static_cast<int32_t>((i - 20) % 10);
        ASSERT_EQ(looped[i], frame + 1) << i;
    }

    // Without the loop the rest of the data plays out and the stream ends.
    const std::vector<int32_t> all = playAll(*stream, false, 100000, looped);
    ASSERT_GT(all.size(), looped.size());
    EXPECT_EQ(all.back(), 30);
    stream->Rewind();
    EXPECT_EQ(playAll(*stream, false).size(), 30u);
}

TEST(WaveStream, LoadReadsFilesAndRefusesWhatCannotPlay)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "wave_stream_test";
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    };

    WaveStream::LoadResult good =
        WaveStream::Load(write("good.wav", WaveBuilder().Format(1, 2, 16).Pcm16(numbered(8)).File()));
    ASSERT_NE(good.stream, nullptr);
    EXPECT_EQ(good.stream->Channels(), 2);
    EXPECT_EQ(good.stream->Format().frameCount, 4);

    WaveStream::LoadResult three =
        WaveStream::Load(write("three.wav", WaveBuilder().Format(1, 3, 16).Pcm16(numbered(9)).File()));
    EXPECT_EQ(three.stream, nullptr);
    EXPECT_EQ(three.error, wave_errors::kMultichannel);

    WaveStream::LoadResult empty =
        WaveStream::Load(write("empty.wav", WaveBuilder().Format(1, 1, 16).File()));
    EXPECT_EQ(empty.stream, nullptr);
    EXPECT_EQ(empty.error, "");

    // Readers of one unchanged file share one copy of its bytes (every voice of a player, every
    // player); a file written anew is read anew, and readers of the old copy keep it.
    WaveStream::LoadResult again = WaveStream::Load((folder / "good.wav").string());
    ASSERT_NE(again.stream, nullptr);
    EXPECT_EQ(again.stream->FileData(), good.stream->FileData());
    write("good.wav", WaveBuilder().Format(1, 1, 16).Pcm16(numbered(6)).File());
    WaveStream::LoadResult rewritten = WaveStream::Load((folder / "good.wav").string());
    ASSERT_NE(rewritten.stream, nullptr);
    EXPECT_NE(rewritten.stream->FileData(), good.stream->FileData());
    EXPECT_EQ(rewritten.stream->Format().frameCount, 6);
    EXPECT_EQ(good.stream->Format().frameCount, 4);
    const float* first = nullptr;
    ASSERT_EQ(good.stream->ReadBlock(false, first), 4);
    EXPECT_EQ(first[0] * 32768.0f, static_cast<float>(numbered(8)[0]));

    for (const std::string& path : {(folder / "missing.wav").string(), folder.string()})
    {
        WaveStream::LoadResult none = WaveStream::Load(path);
        EXPECT_EQ(none.stream, nullptr) << path;
        EXPECT_EQ(none.error, "") << path;
    }
    std::filesystem::remove_all(folder);
}
} // namespace
