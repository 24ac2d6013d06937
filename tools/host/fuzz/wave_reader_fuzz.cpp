// Fuzz target of ts_host's input file reader: any bytes as a file that libsndfile opens. A file it
// refuses must be refused with an exception; one it opens is read a block at a time, two channels
// asked for whatever it holds, and every frame past the file's end must read as silence.

#include "tools/host/wave_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 256;
constexpr int kBlocks = 4;
constexpr int kMaxFramesChannels = 1024; // as many as ts_host takes
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The reader opens a path: the bytes become a file in memory.
    const int fd = memfd_create("wave_reader_fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))
    {
        close(fd);
        return 0;
    }
    try
    {
        // A header that takes this long is refused (as one libsndfile would spin on for minutes).
        host::WaveReader reader("/proc/self/fd/" + std::to_string(fd), std::chrono::milliseconds(1000));
        std::array<std::array<float, kBlock>, 2> samples{};
        float* channels[] = {samples[0].data(), samples[1].data()};
        for (int block = 0; block < kBlocks; ++block)
        {
            reader.read(channels, 2, kBlock);
            const int64_t start = static_cast<int64_t>(block) * kBlock;
            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    const bool pastTheFile = start + i >= reader.frames() || c >= reader.channelCount();
                    if (pastTheFile &&
                        samples[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] != 0.0f)
                        std::abort();
                }
            }
        }
        // The render's own road, where the first one stopped: whole frames of every channel, straight
        // from the file.
        if (reader.channelCount() <= kMaxFramesChannels)
        {
            const auto count = static_cast<std::size_t>(reader.channelCount());
            std::vector<float> frames(count * kBlock, 1.0f); // what the file does not give is silenced
            for (int block = kBlocks; block < 2 * kBlocks; ++block)
            {
                if (!reader.readFrames(frames.data(), reader.channelCount(), kBlock))
                    std::abort();
                const int64_t start = static_cast<int64_t>(block) * kBlock;
                for (std::size_t i = 0; i < frames.size(); ++i)
                {
                    if (start + static_cast<int64_t>(i / count) >= reader.frames() && frames[i] != 0.0f)
                        std::abort();
                }
            }
        }
    }
    catch (const std::runtime_error&)
    {
        // Refused or unreadable: what the command line reports.
    }
    close(fd);
    return 0;
}
