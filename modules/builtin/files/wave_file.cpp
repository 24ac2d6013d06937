/*
 * parseWaveFile walks the RIFF chunks after the 12-byte header and keeps what "fmt ", "data" and
 * "smpl" say, a later chunk of the same id replacing an earlier one. It then checks the format and
 * derives a WaveFormat holding the data offset, the frame count and an optional loop.
 * convertWaveSamples turns raw samples, taken from that data offset, into floats by that format.
 */
#include "modules/builtin/files/wave_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr size_t kChunkHeader = 8;
constexpr size_t kMinFormatSize = 16;
constexpr size_t kSamplerLoopCount = 28; // in the "smpl" chunk
constexpr size_t kSamplerFirstLoop = 36;
constexpr size_t kLoopRecordSize = 24;

uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool hasId(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

WaveParseResult refuse(const char* text)
{
    WaveParseResult result;
    result.error = text;
    return result;
}
} // namespace

WaveParseResult parseWaveFile(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4 || !hasId(bytes.data(), "RIFF"))
        return refuse(wave_errors::kNotRiff);
    if (bytes.size() < 12 || !hasId(bytes.data() + 8, "WAVE"))
        return refuse(wave_errors::kNotWave);

    WaveParseResult result;
    WaveFormat& format = result.format;
    bool haveFormat = false;
    bool haveData = false;
    size_t dataSize = 0;
    bool haveSampler = false;
    uint32_t samplerLoops = 0;
    uint32_t samplerStart = 0;
    uint32_t samplerEnd = 0;

    size_t position = 12;
    // The loop runs only while a whole chunk header remains. The break below keeps position within
    // the file, so this unsigned subtraction cannot wrap.
    while (bytes.size() - position >= kChunkHeader)
    {
        const uint8_t* header = bytes.data() + position;
        const size_t size = readU32(header + 4);
        position += kChunkHeader;
        // A chunk that claims more than the file holds is cut at the file's end.
        const size_t present = std::min(size, bytes.size() - position);
        const uint8_t* body = bytes.data() + position;
        if (hasId(header, "fmt "))
        {
            // A "fmt " chunk shorter than 16 bytes clears any format read before it.
            haveFormat = present >= kMinFormatSize;
            if (haveFormat)
            {
                format.formatTag = static_cast<int16_t>(readU16(body));
                format.channels = readU16(body + 2);
                format.sampleRate = readU32(body + 4);
                format.blockAlign = readU16(body + 12);
                format.bitsPerSample = readU16(body + 14);
                // Zero bits are refused at once, before the tag and block-align checks that
                // follow.
                if (format.bitsPerSample == 0)
                    return refuse(wave_errors::kNoBits);
            }
        }
        else if (hasId(header, "data"))
        {
            haveData = true;
            // The body may be cut short, and dataSize counts only the bytes present.
            format.dataStart = position;
            dataSize = present;
        }
        else if (hasId(header, "smpl"))
        {
            // Only the first loop record is read, so the body must reach past it: 36 + 24 = 60
            // bytes.
            haveSampler = present >= kSamplerFirstLoop + kLoopRecordSize;
            if (haveSampler)
            {
                samplerLoops = readU32(body + kSamplerLoopCount);
                samplerStart = readU32(body + kSamplerFirstLoop + 8);
                samplerEnd = readU32(body + kSamplerFirstLoop + 12);
            }
        }
        // The data, then a pad byte after an odd size.
        const size_t skip = size + (size & 1);
        // A chunk reaching or passing the end ends the walk. This also covers a huge claimed size,
        // whose skip would otherwise step past the file.
        if (skip >= bytes.size() - position)
            break;
        position += skip;
    }

    if (!haveFormat)
        return refuse(wave_errors::kNotPcmOrFloat);
    // A float tag with fewer than 32 bits is read as integer PCM, so tag 3 with 16 bits plays as
    // 16-bit integers.
    if (format.formatTag == 3 && format.bitsPerSample < 32)
        format.formatTag = 1;
    if (format.formatTag != 1 && format.formatTag != 3)
        return refuse(wave_errors::kNotPcmOrFloat);
    const uint16_t bits = format.bitsPerSample;
    if ((format.formatTag == 3 && bits != 32) ||
        (format.formatTag == 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return refuse(wave_errors::kUnsupportedEncoding);
    if (format.channels > 2)
        return refuse(wave_errors::kMultichannel);
    // Frames must be packed exactly; stereo 24-bit, for example, needs a block align of 6.
    if (format.channels == 0 || format.blockAlign != format.channels * (bits / 8))
        return refuse(wave_errors::kUnsupportedEncoding);
    if (format.sampleRate == 0)
        return refuse(wave_errors::kNoSampleRate);

    // Without a data chunk the format is returned with no error, but the result is not marked
    // playable.
    if (!haveData)
        return result;
    // Only whole frames count: 1001 bytes at a block align of 4 give 250 frames, and the count is
    // capped at the int32 maximum.
    format.frameCount = static_cast<int32_t>(
        std::min<size_t>(dataSize / format.blockAlign, std::numeric_limits<int32_t>::max()));
    // A loop is kept only when the first record is non-empty and ends within the frames.
    if (haveSampler && samplerLoops > 0 && samplerStart < samplerEnd &&
        samplerEnd <= static_cast<uint32_t>(format.frameCount))
    {
        format.hasLoop = true;
        format.loopStart = static_cast<int32_t>(samplerStart);
        format.loopEnd = static_cast<int32_t>(samplerEnd);
    }
    result.playable = format.frameCount > 0;
    return result;
}

void convertWaveSamples(const WaveFormat& format, const uint8_t* source, int32_t count, float* destination)
{
    // Here count is single samples, not frames, so a stereo frame takes two, each written to its
    // own destination slot.
    const int32_t bytesPerSample = format.bitsPerSample / 8;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* p = source + static_cast<size_t>(i) * bytesPerSample;
        float value = 0.0f;
        if (format.formatTag == 3)
        {
            const uint32_t bits = readU32(p);
            // The little-endian bits are copied as they are into the float, with no scaling.
            std::memcpy(&value, &bits, sizeof value);
        }
        else if (bytesPerSample == 1)
        {
            // 8-bit samples are unsigned around 128 and scaled by 1/128: 0 gives -1.0 and 255
            // gives 0.9921875.
            value = static_cast<float>(p[0] - 128) * 0.0078125f;
        }
        else if (bytesPerSample == 2)
        {
            value = static_cast<float>(static_cast<int16_t>(readU16(p))) * (1.0f / 32768.0f);
        }
        else if (bytesPerSample == 3)
        {
            // The 24 bits go into the top of a 32-bit word so that the signed cast carries the
            // sign. Bytes 00 00 80 give 0x80000000, which is -1.0.
            const uint32_t top = (static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                 (static_cast<uint32_t>(p[2]) << 24);
            value = static_cast<float>(static_cast<int32_t>(top)) * (1.0f / 2147483648.0f);
        }
        else
        {
            // 32-bit integers use the same 2^31 scale as the shifted 24-bit samples.
            value = static_cast<float>(static_cast<int32_t>(readU32(p))) * (1.0f / 2147483648.0f);
        }
        destination[i] = value;
    }
}
