// ts_host end to end against a plain libsndfile program doing the same work file to file: a 64-channel
// WAVE file of 60 s (737 MB) read a block of 512 frames at a time and written to another. Each ratio
// is printed twice: of the wall times (end to end) and of the whole process's CPU times (the
// plug-in's threads included).
//
// Tremolo: ts_host renders through the shipped effect; the plain program computes the effect's audio
// with the loop written for speed with SSE2 vectors (halvane::VectorisedEffect) on each block, taken
// apart into channels and put together again as ts_host does. Gain: ts_host renders through the
// 64-channel level test plug-in (every channel through a "Level Adj" at unity); the plain program
// multiplies every sample by the (unity) level. Before the first timed run of each, both programs
// render the input once and their output files must agree within 1e-6 on every sample.
//
// Each is timed writing over the file the repetition before wrote, as rendering again does (the
// plain program truncates it, as libsndfile opens a file for writing; ts_host writes over it in
// place), and writing a new file ("New": the old one removed before the clock starts), so that
// neither meets the file system's cost of truncating a file just written: the ratio of the work
// alone.
//
// "peak_MB" is the peak resident memory of a process that does nothing but one such render: this
// program started again for it, reading its own peak (VmHWM) before it exits. (The peak that wait4
// reports for a child counts the memory of the process it was started from.)
//
//   ts_host_benchmark --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include "benchmark_support/ratio_reporter.h"
#include "tools/halvane/vectorised_effect.h"
#include "tools/host/command_line.h"

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
constexpr int kChannels = 64;
constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kBlock = 512;
constexpr float kTolerance = 1e-6f;
// The command line of this program started again to measure one render's peak memory.
constexpr const char* kPeakMemoryOption = "--peak-memory-of";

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
    kTremolo, // the effect
};

const char* nameOf(Work work)
{
    return work == Work::kTremolo ? "tremolo" : "gain";
}

// The tremolo on one interleaved block of at most kBlock frames, taken apart into channels and put
// together again.
class PlainTremolo
{
public:
    PlainTremolo() : in_(kChannels, std::vector<float>(kBlock)), out_(kChannels, std::vector<float>(kBlock))
    {
        for (size_t c = 0; c < kChannels; ++c)
        {
            inPointers_[c] = in_[c].data();
            outPointers_[c] = out_[c].data();
        }
    }

    void Process(float* frames, sf_count_t count)
    {
        const auto n = static_cast<size_t>(count);
        for (size_t c = 0; c < kChannels; ++c)
        {
            for (size_t f = 0; f < n; ++f)
                in_[c][f] = frames[f * kChannels + c];
        }
        effect_->Process(inPointers_.data(), outPointers_.data(), static_cast<int32_t>(count));
        for (size_t c = 0; c < kChannels; ++c)
        {
            for (size_t f = 0; f < n; ++f)
                frames[f * kChannels + c] = out_[c][f];
        }
    }

private:
    std::unique_ptr<halvane::VectorisedEffect> effect_ = std::make_unique<halvane::VectorisedEffect>(kRate);
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> out_;
    std::array<const float*, kChannels> inPointers_{};
    std::array<float*, kChannels> outPointers_{};
};

const std::string& plainOutput()
{
    static const std::string path = temporaryPath("ts_host_benchmark_plain.wav");
    return path;
}

const std::string& hostOutput()
{
    static const std::string path = temporaryPath("ts_host_benchmark_host.wav");
    return path;
}

// The plain program: the input file through `work` into plainOutput(); false when a file cannot
// be opened.
bool plainRender(Work work)
{
    // Made with the program, as ts_host makes its plug-in.
    auto tremolo = work == Work::kTremolo ? std::make_unique<PlainTremolo>() : nullptr;
    volatile float level = 1.0f;
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(inputFile().c_str(), SFM_READ, &inInfo);
    if (!in)
        return false;
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(plainOutput().c_str(), SFM_WRITE, &outInfo);
    if (!out)
    {
        sf_close(in);
        return false;
    }
    std::vector<float> block(static_cast<size_t>(kBlock) * static_cast<size_t>(inInfo.channels));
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
    return true;
}

// ts_host: the input file through `work`'s plug-in into hostOutput(); its error text when it fails.
std::optional<std::string> hostRender(Work work)
{
    const char* bundle = work == Work::kTremolo ? TS_VST3_BUNDLE : TS_LEVEL_TEST_BUNDLE;
    const std::vector<std::string> args{"render", bundle,       "--in",    inputFile(),
                                        "--out",  hostOutput(), "--block", std::to_string(kBlock),
                                        "--quiet"};
    std::ostringstream out, err;
    if (host::runHost(args, out, err) != 0)
        return err.str();
    return std::nullopt;
}

// The largest difference between the samples of two files, infinite when either cannot be read or
// their channels or lengths differ.
float largestDifference(const std::string& first, const std::string& second)
{
    constexpr float kUnequal = std::numeric_limits<float>::infinity();
    SF_INFO firstInfo{};
    SF_INFO secondInfo{};
    SNDFILE* a = sf_open(first.c_str(), SFM_READ, &firstInfo);
    SNDFILE* b = sf_open(second.c_str(), SFM_READ, &secondInfo);
    float largest =
        a && b && firstInfo.channels == secondInfo.channels && firstInfo.frames == secondInfo.frames
            ? 0.0f
            : kUnequal;
    if (largest == 0.0f)
    {
        const size_t samples = static_cast<size_t>(kBlock) * static_cast<size_t>(firstInfo.channels);
        std::vector<float> x(samples);
        std::vector<float> y(samples);
        for (sf_count_t got; (got = sf_readf_float(a, x.data(), kBlock)) > 0;)
        {
            if (sf_readf_float(b, y.data(), kBlock) != got)
                return kUnequal;
            for (size_t i = 0; i < static_cast<size_t>(got) * static_cast<size_t>(firstInfo.channels); ++i)
            {
                const float difference = std::fabs(x[i] - y[i]);
                if (!(difference <= largest))
                    largest = difference;
            }
        }
    }
    if (a)
        sf_close(a);
    if (b)
        sf_close(b);
    return largest;
}

// Why the two programs' outputs for `work` disagree, or empty when they agree within kTolerance;
// found once, however often the benchmark library runs a benchmark.
const std::string& disagreement(Work work)
{
    static std::optional<std::string> found[2];
    std::optional<std::string>& text = found[work == Work::kTremolo ? 1 : 0];
    if (text)
        return *text;
    if (const std::optional<std::string> error = hostRender(work))
        return *(text = "ts_host failed: " + *error);
    if (!plainRender(work))
        return *(text = std::string("the plain program could not open its files"));
    const float largest = largestDifference(hostOutput(), plainOutput());
    if (largest <= kTolerance)
        return *(text = std::string());
    std::ostringstream message;
    message << "the plain program's " << nameOf(work) << " differs from ts_host's by up to "
            << std::setprecision(3) << largest;
    return *(text = message.str());
}

// The side of a benchmark.
enum class Program
{
    kPlain,
    kTsHost,
};

// [the started process] One render of `work` by `program`, then the process's peak resident memory
// in kB on standard output.
int reportPeakMemory(Program program, Work work)
{
    const bool rendered = program == Program::kPlain ? plainRender(work) : !hostRender(work).has_value();
    std::ifstream status("/proc/self/status");
    for (std::string line; rendered && std::getline(status, line);)
    {
        if (line.rfind("VmHWM:", 0) == 0)
        {
            std::printf("%s\n", line.c_str() + 6);
            return 0;
        }
    }
    return 1;
}

// The peak resident memory in MB of a process doing one render of `work` by `program`: this
// program started again for it. Measured once per program and work; 0 when it fails.
double peakMegabytes(Program program, Work work)
{
    static std::optional<double> found[2][2];
    std::optional<double>& peak = found[program == Program::kPlain ? 0 : 1][work == Work::kTremolo ? 1 : 0];
    if (peak)
        return *peak;
    peak = 0.0;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return *peak;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string option = kPeakMemoryOption;
    std::string programName = program == Program::kPlain ? "plain" : "ts_host";
    std::string workName = nameOf(work);
    char self[] = "/proc/self/exe";
    char* const args[] = {self, option.data(), programName.data(), workName.data(), nullptr};
    pid_t child = 0;
    const bool started = posix_spawn(&child, self, &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string text;
    char buffer[64];
    for (ssize_t got; started && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return *peak;
    const size_t digits = text.find_first_not_of(" \t");
    double kilobytes = 0.0;
    if (digits != std::string::npos &&
        std::from_chars(text.data() + digits, text.data() + text.size(), kilobytes).ec == std::errc())
        peak = kilobytes / 1024.0;
    return *peak;
}

// The checks and figures taken before the clock starts; false when the benchmark cannot run.
bool prepare(benchmark::State& state, Program program, Work work)
{
    if (work == Work::kTremolo && !std::filesystem::exists(TS_SHAPER_PACK))
    {
        state.SkipWithError("the shaper pack is not built: the effect would run without its wave shapers");
        return false;
    }
    if (const std::string& why = disagreement(work); !why.empty())
    {
        state.SkipWithError(why.c_str());
        return false;
    }
    state.counters["peak_MB"] = peakMegabytes(program, work);
    return true;
}

void plainProgram(benchmark::State& state, Work work, Output output)
{
    if (!prepare(state, Program::kPlain, work))
        return;
    for (auto _ : state)
    {
        removeOffTheClock(state, output, plainOutput());
        if (!plainRender(work))
        {
            state.SkipWithError("the plain program could not open its files");
            return;
        }
    }
}

void tsHost(benchmark::State& state, Work work, Output output)
{
    if (!prepare(state, Program::kTsHost, work))
        return;
    for (auto _ : state)
    {
        removeOffTheClock(state, output, hostOutput());
        if (const std::optional<std::string> error = hostRender(work))
        {
            state.SkipWithError(error->c_str());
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
    if (argc == 4 && std::strcmp(argv[1], kPeakMemoryOption) == 0)
        return reportPeakMemory(std::strcmp(argv[2], "plain") == 0 ? Program::kPlain : Program::kTsHost,
                                std::strcmp(argv[3], "tremolo") == 0 ? Work::kTremolo : Work::kGain);
    return ts_benchmark::runWithRatios(argc, argv, {{"ts_host", "plain"}}, {"peak_MB"});
}
