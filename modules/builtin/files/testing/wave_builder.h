/*
 * Each chunk call appends a four-byte id, a little-endian 32-bit size and the body to one buffer,
 * padding an odd body with a zero byte. File then puts the RIFF id, a size equal to the buffer
 * plus the four bytes of "WAVE", and "WAVE" in front of it. Chunks appear in the order of the
 * calls, so a test can put data before "fmt " or repeat a chunk.
 */
#pragma once
// Small WAVE files built in tests, chunk by chunk.

#include <cstdint>
#include <string>
#include <vector>

// Builds WAVE files chunk by chunk.
class WaveBuilder
{
public:
    // A non-negative claimedSize writes a size that differs from the body, such as one claiming
    // more than the file holds. The pad byte still follows the real body length.
    WaveBuilder& Chunk(const char* id, const std::vector<uint8_t>& body, int64_t claimedSize = -1)
    {
        Append(id);
        U32(claimedSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(claimedSize));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        if (body.size() & 1)
            bytes_.push_back(0);
        return *this;
    }
    // A "fmt " chunk of `size` bytes (16, 18, 40...).
    WaveBuilder& Format(int32_t tag, int32_t channels, int32_t bits, int32_t size = 16,
                        int32_t blockAlign = -1, uint32_t sampleRate = 44100)
    {
        // Bytes past the first 16 stay zero, so sizes 18 or 40 only add zeroed extension bytes.
        std::vector<uint8_t> body(static_cast<size_t>(size), 0);
        // With the default, 2 channels of 16 bits give an align of 4.
        const int32_t align = blockAlign < 0 ? channels * bits / 8 : blockAlign;
        Put16(body, 0, tag);
        Put16(body, 2, channels);
        Put32(body, 4, sampleRate);
        // The byte rate is the rate times the align, so 44100 × 4 gives 176400.
        Put32(body, 8, sampleRate * static_cast<uint32_t>(align));
        Put16(body, 12, align);
        Put16(body, 14, bits);
        return Chunk("fmt ", body);
    }
    WaveBuilder& Sampler(uint32_t loops, uint32_t start, uint32_t end)
    {
        // The 60 bytes are a 36-byte header and one 24-byte loop record. The loop count sits at
        // 28, and the first loop's start and end sit 8 and 12 bytes into its record, where
        // parseWaveFile reads them.
        std::vector<uint8_t> body(60, 0);
        Put32(body, 28, loops);
        Put32(body, 36 + 8, start);
        Put32(body, 36 + 12, end);
        return Chunk("smpl", body);
    }
    // A "data" chunk of 16-bit samples.
    WaveBuilder& Pcm16(const std::vector<int16_t>& samples)
    {
        std::vector<uint8_t> body;
        for (int16_t sample : samples)
        {
            body.push_back(static_cast<uint8_t>(sample));
            // The high byte comes from the unsigned value, so -2 (0xFFFE) is written as FE then
            // FF.
            body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
        }
        return Chunk("data", body);
    }
    std::vector<uint8_t> File() const
    {
        std::vector<uint8_t> file;
        for (char c : std::string("RIFF"))
            file.push_back(static_cast<uint8_t>(c));
        const uint32_t size = static_cast<uint32_t>(bytes_.size() + 4);
        for (int32_t k = 0; k < 4; ++k)
            file.push_back(static_cast<uint8_t>(size >> (8 * k)));
        for (char c : std::string("WAVE"))
            file.push_back(static_cast<uint8_t>(c));
        file.insert(file.end(), bytes_.begin(), bytes_.end());
        return file;
    }

private:
    void Append(const char* id) { bytes_.insert(bytes_.end(), id, id + 4); }
    void U32(uint32_t v)
    {
        for (int32_t k = 0; k < 4; ++k)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    static void Put16(std::vector<uint8_t>& b, size_t at, int32_t v)
    {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int32_t k = 0; k < 4; ++k)
            b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    std::vector<uint8_t> bytes_;
};
