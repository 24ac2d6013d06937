// The WAVE files ts_host writes, as other programs read them: their "fmt " chunk field by field,
// libsndfile, and sox where it is installed (it warns of headers it finds odd).

#include "tools/host/testing/wave_format_chunk.h"
#include "tools/host/wave_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace host;

// Writes small files of several channel counts and checks that each one reads back exactly, sample
// for sample.
TEST(HostWaveWriter, FilesOfEveryChannelCountCarryTheFloatHeaderCommonReadersTakeWithoutAWarning)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    // Each count goes through the same checks, one file per count.
    for (const int channels : {1, 2, 3, 8})
    {
        const std::string path =
            std::string(TS_TEST_OUTPUT_DIR) + "/float_header_" + std::to_string(channels) + ".wav";
        AudioData audio;
        audio.sampleRate = 44100.0;
        for (int c = 0; c < channels; ++c)
            audio.channels.push_back({0.125f * static_cast<float>(c + 1), -0.5f, 0.25f});
        writeWave(path, audio);

        host_testing::expectPlainFloatFormat(path, channels, 44100);

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << channels << ": " << sf_strerror(nullptr);
        // libsndfile must see a plain WAV of 32-bit floats with the same channels, rate and three
        // frames.
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << channels;
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.samplerate, 44100);
        ASSERT_EQ(info.frames, 3) << channels;
        std::vector<float> frames(static_cast<std::size_t>(3 * channels));
        EXPECT_EQ(sf_readf_float(file, frames.data(), 3), 3);
        sf_close(file);
        // libsndfile interleaves frames, so frame i of channel c sits at index i * channels + c;
        // in a stereo file, frame 2 of channel 1 is at index 5.
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)],
                          audio.channels[static_cast<std::size_t>(c)][i])
                    << channels << " channels, channel " << c << ", frame " << i;

        // An empty result means sox printed no warning about the header.
        EXPECT_EQ(host_testing::soxWarnings(path), "") << channels;
    }
}

} // namespace
