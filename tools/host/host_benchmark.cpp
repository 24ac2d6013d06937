// ts_host end to end: a 64-channel WAVE file of 60 s (737 MB) rendered through the shipped plug-in
// into another, against a plain libsndfile program that reads the same file a block at a time,
// multiplies every sample by the (unity) level and writes the result. The ratio is that of the wall
// times (end to end); the CPU time shown is the whole process's (the plug-in's threads included).
//
// EndToEnd64 writes over the file the repetition before wrote, as rendering again does (the plain
// program truncates it, as libsndfile opens a file for writing; ts_host writes over it in place).
// EndToEnd64New writes a new file each time (the old one removed before the clock starts), so
// neither program meets the file system's cost of truncating a file just written: the ratio of the
// work alone.
//
//   ts_host_benchmark --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include "benchmark_support/ratio_reporter.h"
#include "tools/host/command_line.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kChannels = 64;
constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kBlock = 512;

std::string temporaryPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// The input: a sine of its own on every channel, 32-bit float as ts_host writes.
const std::string& inputFile()
{
    static const std::string path = []
    {
        const std::string file = temporaryPath("ts_host_benchmark_in.wav");
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<float> block(static_cast<size_t>(kBlock) * kChannels);
        for (int64_t start = 0; start < int64_t{kRate} * kSeconds; start += kBlock)
        {
            for (int f = 0; f < kBlock; ++f)
                for (int c = 0; c < kChannels; ++c)
                    block[static_cast<size_t>(f) * kChannels + c] =
                        0.5f * std::sin(0.001f * static_cast<float>((start + f) * (c + 1) % 100000));
            sf_writef_float(out, block.data(), kBlock);
        }
        sf_close(out);
        return file;
    }();
    return path;
}

enum class Output
{
    kWrittenOver, // the file of the repetition before
    kNew,         // the file of the repetition before removed first, off the clock
};

void removeOffTheClock(benchmark::State& state, Output output, const std::string& path)
{
    if (output == Output::kNew)
    {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
}

void plainProgram(benchmark::State& state, Output output)
{
    const std::string outPath = temporaryPath("ts_host_benchmark_plain.wav");
    const std::string& inPath = inputFile(); // made before the clock starts, whichever program runs first
    volatile float level = 1.0f;
    std::vector<float> block;
    for (auto _ : state)
    {
        removeOffTheClock(state, output, outPath);
        SF_INFO inInfo{};
        SNDFILE* in = sf_open(inPath.c_str(), SFM_READ, &inInfo);
        SF_INFO outInfo{};
        outInfo.samplerate = inInfo.samplerate;
        outInfo.channels = inInfo.channels;
        outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* out = sf_open(outPath.c_str(), SFM_WRITE, &outInfo);
        block.resize(static_cast<size_t>(kBlock) * static_cast<size_t>(inInfo.channels));
        const float gain = level;
        for (sf_count_t got; (got = sf_readf_float(in, block.data(), kBlock)) > 0;)
        {
            for (float& sample : block)
                sample *= gain;
            sf_writef_float(out, block.data(), got);
        }
        sf_close(out);
        sf_close(in);
    }
}

void tsHost(benchmark::State& state, Output output)
{
    if (!std::filesystem::exists(TS_SHAPER_PACK))
    {
        state.SkipWithError("the shaper pack is not built: the effect would run without its wave shapers");
        return;
    }
    const std::string outPath = temporaryPath("ts_host_benchmark_host.wav");
    const std::vector<std::string> args{"render", TS_VST3_BUNDLE, "--in", inputFile(), "--out",
                                        outPath,  "--block",      "512",  "--quiet"};
    for (auto _ : state)
    {
        removeOffTheClock(state, output, outPath);
        std::ostringstream out, err;
        if (host::runHost(args, out, err) != 0)
        {
            state.SkipWithError(err.str().c_str());
            return;
        }
    }
}

BENCHMARK_CAPTURE(plainProgram, writtenOver, Output::kWrittenOver)
    ->Name("EndToEnd64/plain")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tsHost, writtenOver, Output::kWrittenOver)
    ->Name("EndToEnd64/ts_host")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainProgram, new, Output::kNew)
    ->Name("EndToEnd64New/plain")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tsHost, new, Output::kNew)
    ->Name("EndToEnd64New/ts_host")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return ts_benchmark::runWithRatios(argc, argv, {{"ts_host", "plain"}});
}
