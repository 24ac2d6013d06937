/*
 * Tests the WAVE parser and the sample conversion. A table of built files, each paired with the
 * exact error text the parser must return (empty meaning playable), runs as one parameterized
 * test. Separate tests check the fields of a parsed file, data that is cut short or absent, which
 * sampler loops are kept, and the float that each sample encoding converts to. WaveBuilder writes
 * every file, so each case states its chunks and their order.
 */
#include "modules/builtin/files/wave_file.h"

#include "modules/builtin/files/testing/wave_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Filler data of count frames with every byte 0x11, so a test can find the first sample byte by
// its value. Example: frames(10, 3) is 30 bytes, ten frames of 24-bit mono.
std::vector<uint8_t> frames(int32_t count, int32_t bytesPerFrame)
{
    return std::vector<uint8_t>(static_cast<size_t>(count * bytesPerFrame), 0x11);
}

struct WaveCase
{
    const char* name;
    std::vector<uint8_t> file;
    const char* error; // "" for a playable file
};

// Lets gtest print a failing row by its name rather than by its bytes.
void PrintTo(const WaveCase& row, std::ostream* out)
{
    *out << row.name;
}

class WaveFiles : public ::testing::TestWithParam<WaveCase>
{
};

std::vector<WaveCase> waveCases()
{
    using namespace wave_errors;
    // Byte 0 starts the "RIFF" tag and byte 8 the "WAVE" form type, so each copy breaks exactly
    // one of the two header checks.
    std::vector<uint8_t> notRiff = WaveBuilder().Format(1, 1, 16).File();
    notRiff[0] = 'X';
    std::vector<uint8_t> notWave = WaveBuilder().Format(1, 1, 16).File();
    notWave[8] = 'X';
    // Order and size matter in these rows. The LIST chunk has an odd length of 3 and data comes
    // before fmt. Pcm8 has 9 data bytes. Empty and RiffOnly are shorter than the header, so the
    // parser must check lengths before each read.
    return {
        {"Pcm16Fmt16", WaveBuilder().Format(1, 2, 16).Chunk("data", frames(10, 4)).File(), ""},
        {"Pcm16Fmt18", WaveBuilder().Format(1, 1, 16, 18).Chunk("data", frames(10, 2)).File(), ""},
        {"Pcm16Fmt40", WaveBuilder().Format(1, 1, 16, 40).Chunk("data", frames(10, 2)).File(), ""},
        {"DataBeforeFmtAndOddChunk",
         WaveBuilder().Chunk("LIST", {1, 2, 3}).Chunk("data", frames(10, 3)).Format(1, 1, 24).File(), ""},
        {"Float32", WaveBuilder().Format(3, 2, 32).Chunk("data", frames(10, 8)).File(), ""},
        {"Float16ReadsAsPcm", WaveBuilder().Format(3, 1, 16).Chunk("data", frames(10, 2)).File(), ""},
        {"Pcm8", WaveBuilder().Format(1, 1, 8).Chunk("data", frames(9, 1)).File(), ""},
        {"NotRiff", notRiff, kNotRiff},
        {"Empty", {}, kNotRiff},
        {"NotWave", notWave, kNotWave},
        {"RiffOnly", {'R', 'I', 'F', 'F'}, kNotWave},
        {"Extensible", WaveBuilder().Format(0xFFFE, 2, 16, 40).Chunk("data", frames(10, 4)).File(),
         kNotPcmOrFloat},
        {"FmtMissing", WaveBuilder().Chunk("data", frames(10, 2)).File(), kNotPcmOrFloat},
        {"FmtTooShort",
         WaveBuilder().Chunk("fmt ", std::vector<uint8_t>(14, 1)).Chunk("data", frames(4, 2)).File(),
         kNotPcmOrFloat},
        {"NoBits", WaveBuilder().Format(1, 1, 0, 16, 2).Chunk("data", frames(10, 2)).File(), kNoBits},
        {"Pcm12", WaveBuilder().Format(1, 1, 12, 16, 2).Chunk("data", frames(10, 2)).File(),
         kUnsupportedEncoding},
        {"Float64", WaveBuilder().Format(3, 1, 64).Chunk("data", frames(10, 8)).File(), kUnsupportedEncoding},
        {"ThreeChannels", WaveBuilder().Format(1, 3, 16).Chunk("data", frames(10, 6)).File(), kMultichannel},
        {"NoChannels", WaveBuilder().Format(1, 0, 16, 16, 2).Chunk("data", frames(10, 2)).File(),
         kUnsupportedEncoding},
        {"BlockAlignZero", WaveBuilder().Format(1, 1, 16, 16, 0).Chunk("data", frames(10, 2)).File(),
         kUnsupportedEncoding},
        {"BlockAlignWrong", WaveBuilder().Format(1, 2, 16, 16, 2).Chunk("data", frames(10, 4)).File(),
         kUnsupportedEncoding},
        // A rate of 0 would hold the player on its first frame for ever.
        {"SampleRateZero", WaveBuilder().Format(1, 1, 16, 16, -1, 0).Chunk("data", frames(10, 2)).File(),
         kNoSampleRate},
    };
}

TEST_P(WaveFiles, AreAcceptedOrRefusedWithTheirText)
{
    const WaveCase& row = GetParam();
    const WaveParseResult result = parseWaveFile(row.file);
    EXPECT_EQ(result.error, row.error);
    // playable must be true exactly when the expected text is empty.
    EXPECT_EQ(result.playable, std::string(row.error).empty());
}

// The generator names each instance after its row, so row names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, WaveFiles, ::testing::ValuesIn(waveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveFile, FormatFieldsAndFramesOfAPlayableFile)
{
    // Stereo 24-bit is 6 bytes a frame, so 7 frames make 42 data bytes. The one-byte JUNK chunk
    // ahead of fmt must be skipped.
    const std::vector<uint8_t> file =
        WaveBuilder().Chunk("JUNK", {1}).Format(1, 2, 24).Chunk("data", frames(7, 6)).File();
    const WaveParseResult result = parseWaveFile(file);
    ASSERT_TRUE(result.playable);
    EXPECT_EQ(result.format.channels, 2);
    EXPECT_EQ(result.format.sampleRate, 44100u);
    EXPECT_EQ(result.format.frameCount, 7);
    EXPECT_EQ(file[result.format.dataStart], 0x11);
    // The data chunk is the last one, so the bytes from dataStart to the end are exactly its 42.
    EXPECT_EQ(file.size() - result.format.dataStart, 42u);
    EXPECT_FALSE(result.format.hasLoop);
}

// A data chunk that claims more than the file holds counts only the frames present; a file with no
// samples is not playable but is not an error either.
TEST(WaveFile, TruncatedAndEmptyData)
{
    // The third argument declares 1000000 bytes while only 10 follow; 10 bytes of 16-bit mono give
    // the 5 frames expected.
    const WaveParseResult cut =
        parseWaveFile(WaveBuilder().Format(1, 1, 16).Chunk("data", frames(5, 2), 1000000).File());
    ASSERT_TRUE(cut.playable);
    EXPECT_EQ(cut.format.frameCount, 5);

    const WaveParseResult noData = parseWaveFile(WaveBuilder().Format(1, 1, 16).File());
    EXPECT_FALSE(noData.playable);
    EXPECT_EQ(noData.error, "");
    const WaveParseResult emptyData = parseWaveFile(WaveBuilder().Format(1, 1, 16).Chunk("data", {}).File());
    EXPECT_FALSE(emptyData.playable);
    EXPECT_EQ(emptyData.error, "");
}

TEST(WaveFile, FirstLoopIsKeptOnlyWhenItLiesInsideTheData)
{
    struct LoopCase
    {
        uint32_t loops, start, end;
        bool sampleFirst;
        bool kept;
    };
    // Rows read {loops, start, end, sampler chunk before data, kept}. With 10 frames, a loop count
    // of 0, a start after the end, a start equal to the end and an end of 11 are dropped. An end
    // of 10 is kept, since loopEnd may equal frameCount. A smpl chunk ahead of data is still
    // checked against the final frame count.
    const LoopCase cases[] = {
        {1, 2, 8, false, true},  {1, 0, 10, false, true},  {0, 2, 8, false, false}, {1, 8, 2, false, false},
        {1, 5, 5, false, false}, {1, 2, 11, false, false}, {1, 2, 8, true, true},
    };
    for (const LoopCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.loops << " " << c.start << "-" << c.end << " first " << c.sampleFirst);
        WaveBuilder builder;
        builder.Format(1, 1, 16);
        if (c.sampleFirst)
            builder.Sampler(c.loops, c.start, c.end);
        builder.Chunk("data", frames(10, 2));
        if (!c.sampleFirst)
            builder.Sampler(c.loops, c.start, c.end);
        const WaveParseResult result = parseWaveFile(builder.File());
        ASSERT_TRUE(result.playable);
        EXPECT_EQ(result.format.hasLoop, c.kept);
        if (c.kept)
        {
            EXPECT_EQ(result.format.loopStart, static_cast<int32_t>(c.start));
            EXPECT_EQ(result.format.loopEnd, static_cast<int32_t>(c.end));
        }
    }
}

TEST(WaveFile, SampleConversionOfEachEncoding)
{
    // Only formatTag and bitsPerSample are set; the conversion is checked with channels and the
    // other fields left at zero.
    WaveFormat format;
    float out[3] = {};
    format.formatTag = 1;
    format.bitsPerSample = 8;
    // 8-bit samples are unsigned: 0 maps to -1, 128 to 0, and 255 to (255 - 128) / 128 = 127/128.
    const uint8_t pcm8[] = {0, 128, 255};
    convertWaveSamples(format, pcm8, 3, out);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 127.0f / 128.0f);

    format.bitsPerSample = 16;
    // Little-endian: bytes FF 7F are 32767, giving 32767/32768, and bytes 00 80 are -32768,
    // exactly -1.
    const uint8_t pcm16[] = {0xFF, 0x7F, 0x00, 0x80};
    convertWaveSamples(format, pcm16, 2, out);
    EXPECT_EQ(out[0], 32767.0f / 32768.0f);
    EXPECT_EQ(out[1], -1.0f);

    format.bitsPerSample = 24; // 0x7FFFFF is just under +1, like 16-bit 0x7FFF
    const uint8_t pcm24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    convertWaveSamples(format, pcm24, 2, out);
    EXPECT_GT(out[0], 0.99999f);
    EXPECT_LT(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);

    format.bitsPerSample = 32;
    // These bytes make 0x40000000 = 2^30, half of 2^31.
    const uint8_t pcm32[] = {0x00, 0x00, 0x00, 0x40};
    convertWaveSamples(format, pcm32, 1, out);
    EXPECT_EQ(out[0], 0.5f);

    // bitsPerSample stays 32, so tag 3 now reads raw IEEE floats unchanged.
    format.formatTag = 3;
    const float half = -0.25f;
    uint8_t float32[4];
    std::memcpy(float32, &half, 4);
    convertWaveSamples(format, float32, 1, out);
    EXPECT_EQ(out[0], -0.25f);
}
} // namespace
