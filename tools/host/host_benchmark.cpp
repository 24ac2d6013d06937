// ts_host end to end as a user runs it, against a plain libsndfile program doing the same work file
// to file: a 64-channel WAVE file of 60 s (737 MB) read a block of 512 frames at a time and written
// to another. Each side is a process of its own, start-up and shut-down included: the built ts_host
// and ts_plain_render (tools/host/plain_render.cpp).
//
// Tremolo: ts_host renders through the shipped effect; the plain program computes the effect's audio
// with the loop written for speed with SSE2 vectors (halvane::VectorisedEffect) on each block, taken
// apart into channels and put together again as ts_host does. Gain: ts_host renders through the
// 64-channel level test plug-in (every channel through a "Level Adj" at unity); the plain program
// multiplies every sample by the (unity) level. Before the first timed run of each, both programs
// render the input once and their output files must agree within 1e-6 on every sample.
//
// Each is timed writing over the file the repetition before wrote, as rendering again does (the
// plain program truncates it, as libsndfile opens a file for writing; ts_host writes a new file
// beside it and renames that over it once the render is whole), and writing a new file ("New": the
// old one removed before the process starts), so that neither meets the file system's cost of
// freeing a file just written: the ratio of the work alone.
//
// A benchmark's time is the CPU time of the rendering process (user and system, every thread of
// it); "wall_s" is its wall time and "peak_MB" its peak resident memory, both as wait4 reports them.
// The rendering process is started by this program started again (kMeasureOption), which forks
// and waits for it: a process started from a large one by vfork (as posix_spawn does) would report
// the large one's peak as its own, a forked one starts from the small launcher's. "user_s" is the
// part of the CPU time spent in the program itself: the rest is the kernel's, most of it reading
// and writing the files, which varies with the machine's other work.
//
//   ts_host_benchmark --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include "benchmark_support/ratio_reporter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <limits>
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
// The command line of this program started again to run and measure one process.
constexpr const char* kMeasureOption = "--measure";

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
    kNew,         // the file of the repetition before removed first
};

enum class Work
{
    kGain,    // every sample times the level
    kTremolo, // the effect
};

const char* nameOf(Work work)
{
    return work == Work::kTremolo ? "tremolo" : "gain";
}

// The side of a benchmark.
enum class Program
{
    kPlain,
    kTsHost,
};

const std::string& outputOf(Program program)
{
    static const std::string plain = temporaryPath("ts_host_benchmark_plain.wav");
    static const std::string tsHost = temporaryPath("ts_host_benchmark_host.wav");
    return program == Program::kPlain ? plain : tsHost;
}

// The command line that renders the input file through `work` into outputOf(program).
std::vector<std::string> commandOf(Program program, Work work)
{
    if (program == Program::kPlain)
        return {TS_PLAIN_RENDER, nameOf(work), inputFile(), outputOf(program)};
    return {TS_HOST_PROGRAM,
            "render",
            work == Work::kTremolo ? TS_VST3_BUNDLE : TS_LEVEL_TEST_BUNDLE,
            "--in",
            inputFile(),
            "--out",
            outputOf(program),
            "--block",
            std::to_string(kBlock),
            "--quiet"};
}

// What wait4 reported of one process.
struct Measured
{
    bool ran = false; // started, and ended with exit status 0
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double userSeconds = 0.0;
    double peakKilobytes = 0.0;
};

double secondsOf(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_usec);
}

// [the launcher] Forks, runs `args` (its standard output to /dev/null), waits for it and prints
// "<exit status> <wall s> <CPU s> <user CPU s> <peak kB>".
int measure(char** args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        execv(args[0], args);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.6f %.6f %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, wall,
                secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), secondsOf(usage.ru_utime),
                usage.ru_maxrss);
    return 0;
}

// `command` run to its end in a process of its own, through the launcher.
Measured run(const std::vector<std::string>& command)
{
    Measured measured;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return measured;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string self = "/proc/self/exe";
    std::string option = kMeasureOption;
    std::vector<std::string> words = command;
    std::vector<char*> args{self.data(), option.data()};
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    pid_t launcher = 0;
    const bool started = posix_spawn(&launcher, self.c_str(), &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string text;
    char buffer[128];
    for (ssize_t got; started && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    if (!started || waitpid(launcher, &status, 0) != launcher || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return measured;
    int exitStatus = -1;
    std::istringstream line(text);
    line >> exitStatus >> measured.wallSeconds >> measured.cpuSeconds >> measured.userSeconds >>
        measured.peakKilobytes;
    measured.ran = line && exitStatus == 0;
    return measured;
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
    if (!run(commandOf(Program::kTsHost, work)).ran)
        return *(text = std::string("ts_host failed (its error is above)"));
    if (!run(commandOf(Program::kPlain, work)).ran)
        return *(text = std::string("the plain program could not render"));
    const float largest = largestDifference(outputOf(Program::kTsHost), outputOf(Program::kPlain));
    if (largest <= kTolerance)
        return *(text = std::string());
    std::ostringstream message;
    message << "the plain program's " << nameOf(work) << " differs from ts_host's by up to "
            << std::setprecision(3) << largest;
    return *(text = message.str());
}

void render(benchmark::State& state, Program program, Work work, Output output)
{
    if (work == Work::kTremolo && !std::filesystem::exists(TS_SHAPER_PACK))
    {
        state.SkipWithError("the shaper pack is not built: the effect would run without its wave shapers");
        return;
    }
    if (const std::string& why = disagreement(work); !why.empty())
    {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::vector<std::string> command = commandOf(program, work);
    double wall = 0.0;
    double user = 0.0;
    double peak = 0.0;
    for (auto _ : state)
    {
        if (output == Output::kNew)
            std::filesystem::remove(outputOf(program));
        const Measured measured = run(command);
        if (!measured.ran)
        {
            state.SkipWithError("the render failed");
            return;
        }
        state.SetIterationTime(measured.cpuSeconds);
        wall += measured.wallSeconds;
        user += measured.userSeconds;
        peak = std::max(peak, measured.peakKilobytes / 1024.0);
    }
    state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["user_s"] = benchmark::Counter(user, benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = peak;
}

void registerRenders(const char* group, Work work, Output output)
{
    for (const Program program : {Program::kPlain, Program::kTsHost})
    {
        const std::string name = std::string(group) + (program == Program::kPlain ? "/plain" : "/ts_host");
        benchmark::RegisterBenchmark(name.c_str(), render, program, work, output)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kMeasureOption) == 0)
        return measure(argv + 2);
    registerRenders("Tremolo", Work::kTremolo, Output::kWrittenOver);
    registerRenders("TremoloNew", Work::kTremolo, Output::kNew);
    registerRenders("Gain", Work::kGain, Output::kWrittenOver);
    registerRenders("GainNew", Work::kGain, Output::kNew);
    return ts_benchmark::runWithRatios(argc, argv, {{"ts_host", "plain"}}, {"peak_MB", "wall_s", "user_s"});
}
