/*
 * Finds a RIFF WAVE or RF64 file's sample rate, frame size and the declared and present size of
 * its data chunk by walking the chunk headers in its first 64 KiB, without libsndfile.
 * missingFrames turns those byte counts into the whole frames the file is short, and a facts value
 * left unfilled yields 0.
 */
#include "tools/host/wave_header.h"

#include "platform/paths.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace host
{
namespace
{
constexpr std::size_t kHeaderBytes = 65536;

// Builds the value from the last byte backwards, so the bytes 44 AC 00 00 give 0xAC44, which is
// 44100.
uint32_t littleEndian(const unsigned char* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
    {
        value = value << 8 | bytes[i];
    }
    return value;
}
} // namespace

int64_t missingFrames(const WaveHeaderFacts& facts)
{
    // 0xFFFFFFFF marks a size that was never filled in, and a frameBytes of 0 would divide by
    // zero.
    if (!facts.declaredBytes || *facts.declaredBytes == 0xFFFFFFFFu || facts.frameBytes == 0)
    {
        return 0;
    }
    // Counts whole frames only: declared 1000, present 400 and frame 8 give 75.
    return static_cast<int64_t>((*facts.declaredBytes - facts.presentBytes) / facts.frameBytes);
}

WaveHeaderFacts readWaveHeaderFacts(const std::string& path)
{
    WaveHeaderFacts facts;
    std::ifstream file(platform::fileSystemPath(path), std::ios::binary | std::ios::ate);
    if (!file)
    {
        return facts;
    }
    // The stream was opened at its end, so tellg gives the file size; a failed -1 becomes 0.
    const auto fileSize = static_cast<uint64_t>(std::max<std::streamoff>(file.tellg(), 0));
    std::vector<unsigned char> head(static_cast<std::size_t>(std::min<uint64_t>(fileSize, kHeaderBytes)));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size())) ||
        head.size() < 12 || std::string(head.begin() + 8, head.begin() + 12) != "WAVE")
    {
        return facts;
    }
    const std::string form(head.begin(), head.begin() + 4);
    if (form != "RIFF" && form != "RF64")
    {
        return facts;
    }
    // An RF64 file's sizes past 32 bits are in its "ds64" chunk; each 32-bit field then says
    // 0xFFFFFFFF.
    std::optional<uint64_t> ds64DataBytes;
    // Chunk after chunk, each an id, a size and its bytes (padded to even), until "data".
    for (uint64_t at = 12; at + 8 <= head.size();)
    {
        const std::string id(head.begin() + static_cast<std::ptrdiff_t>(at),
                             head.begin() + static_cast<std::ptrdiff_t>(at + 4));
        uint64_t size = littleEndian(head.data() + at + 4, 4);
        // The "fmt " body holds the rate at offset 4 and the block align at offset 12, which is at
        // + 20; a cut-off chunk leaves frameBytes at 0.
        if (id == "fmt " && size >= 8 && at + 16 <= head.size())
        {
            facts.sampleRate = littleEndian(head.data() + at + 12, 4);
            facts.frameBytes = at + 22 <= head.size() ? littleEndian(head.data() + at + 20, 2) : 0;
        }
        if (form == "RF64" && id == "ds64" && size >= 16 && at + 24 <= head.size())
        {
            // The ds64 body holds the 64-bit RIFF size and then the data size, so the data size's
            // low half is at at + 16 and its high half at at + 20.
            ds64DataBytes = littleEndian(head.data() + at + 16, 4) |
                            uint64_t{littleEndian(head.data() + at + 20, 4)} << 32;
        }
        if (id == "data")
        {
            if (size == 0xFFFFFFFFu && ds64DataBytes)
            {
                size = *ds64DataBytes;
            }
            facts.declaredBytes = size;
            // Present bytes stop at the file's end: a 1000-byte file whose data chunk starts at 36
            // holds at most 956.
            facts.presentBytes = std::min(size, fileSize - (at + 8));
            break;
        }
        // Steps over the body plus a pad byte for odd sizes, so a 5-byte chunk at 12 leads to 26.
        at += 8 + size + (size & 1);
    }
    return facts;
}

} // namespace host
