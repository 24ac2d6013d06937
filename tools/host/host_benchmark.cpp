// ts_host end to end against a plain libsndfile program doing the same work file to file: a 64-channel
// WAVE file of 60 s (737 MB) read a block of 512 frames at a time and written to another. The ratio
// is that of the wall times (end to end); the CPU time shown is the whole process's (the plug-in's
// threads included).
//
// Tremolo: ts_host renders through the shipped effect; the plain program runs the effect's
// arithmetic written out by hand in one fused loop (halvane::FusedEffect) on each block, taken apart
// into channels and put together again as ts_host does. Gain: ts_host renders through the 64-channel
// level test plug-in (every channel through a "Level Adj" at unity); the plain program multiplies every
// sample by the (unity) level.
//
// Each is timed writing over the file the repetition before wrote, as rendering again does (the
// plain program truncates it, as libsndfile opens a file for writing; ts_host writes over it in
// place), and writing a new file ("New": the old one removed before the clock starts), so that
// neither meets the file system's cost of truncating a file just written: the ratio of the work
// alone.
//
//   ts_host_benchmark --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include "benchmark_support/ratio_reporter.h"
#include "tools/halvane/plain_effect.h"
#include "tools/host/command_line.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <memory>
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

enum class Work
{
    kGain,    // every sample times the level
    kTremolo, // the effect's arithmetic
};

// The tremolo on one interleaved block of `frames` frames (at most a whole block; the rest of the
// block silent), taken apart into channels and put together again.
class PlainTremolo
{
public:
    PlainTremolo() : in_(kChannels, std::vector<float>(kBlock)), out_(kChannels, std::vector<float>(kBlock))
    {
    }

    void Process(float* frames, sf_count_t count)
    {
        const auto n = static_cast<size_t>(count);
        for (size_t c = 0; c < kChannels; ++c)
        {
            for (size_t f = 0; f < n; ++f)
                in_[c][f] = frames[f * kChannels + c];
            std::fill(in_[c].begin() + static_cast<std::ptrdiff_t>(n), in_[c].end(), 0.0f);
        }
        effect_->Process(in_, out_);
        for (size_t c = 0; c < kChannels; ++c)
        {
            for (size_t f = 0; f < n; ++f)
                frames[f * kChannels + c] = out_[c][f];
        }
    }

private:
    std::unique_ptr<halvane::FusedEffect> effect_ = std::make_unique<halvane::FusedEffect>();
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> out_;
};

void plainProgram(benchmark::State& state, Work work, Output output)
{
    static_assert(kBlock == halvane::FusedEffect::kBlock && kRate == halvane::FusedEffect::kRate);
    const std::string outPath = temporaryPath("ts_host_benchmark_plain.wav");
    const std::string& inPath = inputFile(); // made before the clock starts, whichever program runs first
    volatile float level = 1.0f;
    std::vector<float> block;
    for (auto _ : state)
    {
        removeOffTheClock(state, output, outPath);
        // Made with the program, as ts_host makes its plug-in.
        auto tremolo = work == Work::kTremolo ? std::make_unique<PlainTremolo>() : nullptr;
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
            if (tremolo)
            {
                tremolo->Process(block.data(), got);
            }
            else
            {
                for (float& sample : block)
                    sample *= gain;
            }
            sf_writef_float(out, block.data(), got);
        }
        sf_close(out);
        sf_close(in);
    }
}

void tsHost(benchmark::State& state, Work work, Output output)
{
    if (work == Work::kTremolo && !std::filesystem::exists(TS_SHAPER_PACK))
    {
        state.SkipWithError("the shaper pack is not built: the effect would run without its wave shapers");
        return;
    }
    const std::string outPath = temporaryPath("ts_host_benchmark_host.wav");
    const char* bundle = work == Work::kTremolo ? TS_VST3_BUNDLE : TS_LEVEL_TEST_BUNDLE;
    const std::vector<std::string> args{"render", bundle,    "--in", inputFile(), "--out",
                                        outPath,  "--block", "512",  "--quiet"};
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

BENCHMARK_CAPTURE(plainProgram, tremolo, Work::kTremolo, Output::kWrittenOver)
    ->Name("Tremolo/plain")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tsHost, tremolo, Work::kTremolo, Output::kWrittenOver)
    ->Name("Tremolo/ts_host")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainProgram, tremolonew, Work::kTremolo, Output::kNew)
    ->Name("TremoloNew/plain")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tsHost, tremolonew, Work::kTremolo, Output::kNew)
    ->Name("TremoloNew/ts_host")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainProgram, gain, Work::kGain, Output::kWrittenOver)
    ->Name("Gain/plain")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tsHost, gain, Work::kGain, Output::kWrittenOver)
    ->Name("Gain/ts_host")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plainProgram, gainnew, Work::kGain, Output::kNew)
    ->Name("GainNew/plain")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tsHost, gainnew, Work::kGain, Output::kNew)
    ->Name("GainNew/ts_host")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return ts_benchmark::runWithRatios(argc, argv, {{"ts_host", "plain"}});
}
