// Fuzz target of the WAVE format parser: any bytes as a whole file. A playable result must describe
// frames that lie inside the bytes and a loop inside the frames; its samples are then converted, and
// the block reader plays it through (looping for a while, then to the end) and must stop.

#include "modules/builtin/files/wave_file.h"
#include "modules/builtin/files/wave_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const WaveParseResult result = parseWaveFile(std::span<const uint8_t>(data, size));
    if (!result.playable)
        return 0;
    const WaveFormat& format = result.format;
    const size_t frameBytes = static_cast<size_t>(format.frameCount) * format.blockAlign;
    if (format.channels < 1 || format.channels > 2 || format.blockAlign == 0 || format.dataStart > size ||
        frameBytes > size - format.dataStart)
        std::abort();
    if (format.hasLoop && !(format.loopStart < format.loopEnd && format.loopEnd <= format.frameCount))
        std::abort();
    const int32_t samples = format.frameCount * format.channels;
    std::vector<float> converted(static_cast<size_t>(samples));
    convertWaveSamples(format, data + format.dataStart, samples, converted.data());

    WaveStream::LoadResult loaded = WaveStream::FromBytes(std::vector<uint8_t>(data, data + size));
    if (!loaded.stream)
        std::abort();
    const float* first = nullptr;
    int64_t played = 0;
    for (int32_t block = 0; block < 8; ++block)
        played += loaded.stream->ReadBlock(true, first);
    int32_t count = 0;
    while ((count = loaded.stream->ReadBlock(false, first)) > 0)
    {
        played += count;
        if (played > static_cast<int64_t>(format.frameCount) + 8 * WaveStream::kBlockSamples)
            std::abort(); // it must reach the end
    }
    return 0;
}
