// The built ts_host program run as a user runs it: its own process, its exit status, what it prints
// on each stream, and what it leaves on the disk when it is stopped.

#include "platform/testing/library_damage.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/protocol/controller_state_chunk.h"
#include "tools/host/wave_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace host;

std::string outputPath(const std::string& name)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR "/tool");
    return std::string(TS_TEST_OUTPUT_DIR "/tool/") + name;
}

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// ts_host started with its streams into files; wait() gives its exit status (or the signal that
// ended it, as 128 + its number) and what it printed.
class ToolProcess
{
public:
    // `environment` holds NAME=VALUE entries that replace or add to this process's own.
    explicit ToolProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {})
        // Named by this test process: the suite's tests run side by side.
        : out_(outputPath("tool-" + std::to_string(getpid()) + ".out")),
          err_(outputPath("tool-" + std::to_string(getpid()) + ".err"))
    {
        std::vector<std::string> entries = environment;
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string_view name(*entry, std::strcspn(*entry, "=") + 1);
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const std::string& given) { return given.starts_with(name); }))
                entries.emplace_back(*entry);
        }
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(TS_HOST_TOOL)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child's stop signals take their default course whatever this test program inherited
        // (a background job of a shell that is not interactive starts with SIGINT ignored, and
        // ts_host rightly keeps a disposition it inherits as ignored), and none is blocked.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stopSignals, number);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &stopSignals);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&pid_, TS_HOST_TOOL, &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    void signal(int number) const { ::kill(pid_, number); }

    struct Result
    {
        int code;
        std::string out;
        std::string err;
    };
    // A run still going after `limit` (one blocked on a pipe) is killed.
    Result wait(std::chrono::seconds limit = std::chrono::seconds(120))
    {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        pid_t done = 0;
        while (pid_ >= 0 && (done = waitpid(pid_, &status, WNOHANG)) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
                ::kill(pid_, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (pid_ < 0 || done != pid_)
            return {-1, "", "not started"};
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return {code, contentsOf(out_), contentsOf(err_)};
    }

private:
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
};

ToolProcess::Result runTool(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {},
                            std::chrono::seconds limit = std::chrono::seconds(120))
{
    return ToolProcess(args, environment).wait(limit);
}

uint32_t littleEndian32(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A WAVE file whose RIFF size and "data" size both say exactly what the file holds: no reader can
// take more or less of it for the audio.
bool isHonestWave(const std::string& bytes)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
        littleEndian32(bytes, 4) != bytes.size() - 8)
        return false;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = littleEndian32(bytes, at + 4);
        if (bytes.compare(at, 4, "data") == 0)
            return at + 8 + size == bytes.size();
        at += 8 + size + (size & 1);
    }
    return false;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Stopped at any moment, by the user or a crash, a render into an old file leaves the old file as it
// was (or, had it finished, a whole new one); an interrupted render also takes its unfinished file
// away with it, and so does one killed outright where the file system offers unnamed files.
TEST(HostTool, ARenderStoppedAtAnyMomentLeavesTheOldFileOrAWholeOne)
{
    const std::string folder = outputPath("stopped");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string out = folder + "/render.wav";
    ASSERT_EQ(runTool({"render", TS_TEST_GAIN_BUNDLE, "--signal", "sine", "--frames", "48000", "--out", out,
                       "--quiet"})
                  .code,
              0);
    const std::string old = contentsOf(out);
    ASSERT_TRUE(isHonestWave(old));
    // Where the file system offers unnamed files, even a render killed outright leaves nothing.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool killedLeavesNothing = unnamed >= 0;
    if (unnamed >= 0)
        ::close(unnamed);
    for (const int number : {SIGINT, SIGTERM, SIGKILL})
    {
        for (const int afterMs : {5, 40, 150, 400})
        {
            ToolProcess render({"render", TS_TEST_GAIN_BUNDLE, "--signal", "noise", "--length", "900",
                                "--out", out, "--quiet"});
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            render.signal(number);
            const auto result = render.wait();
            EXPECT_EQ(result.code, 128 + number) << "stopped by its signal";
            const std::string now = contentsOf(out);
            EXPECT_TRUE(now == old || isHonestWave(now))
                << "signal " << number << " after " << afterMs << " ms: " << now.size() << " bytes of "
                << old.size();
            if (number != SIGKILL || killedLeavesNothing)
            {
                EXPECT_EQ(namesIn(folder), std::vector<std::string>{"render.wav"})
                    << "signal " << number << " after " << afterMs << " ms";
            }
            for (const std::string& name : namesIn(folder))
            {
                if (name != "render.wav")
                    std::filesystem::remove(folder + "/" + name);
            }
        }
    }
}

// Every file a render writes (--out, --save-state, --save-preset) goes only where a regular file is
// or may be: a link leads to the file it names, which is replaced while the link stays a link; a
// folder, a pipe, a device or a link that leads nowhere is refused with one line before anything
// renders, and is left as it was.
TEST(HostTool, EveryFileARenderWritesIsARegularFileOrRefused)
{
    namespace fs = std::filesystem;
    const std::string folder = outputPath("kinds");
    struct Kind
    {
        const char* name;
        std::function<bool(const std::string& path)> make; // false when this user cannot make it
        std::string refusal;                               // empty when the file is written
    };
    const std::string target = folder + "/target";
    const Kind kinds[] = {
        {"link", [&](const std::string& path) { return ::symlink(target.c_str(), path.c_str()) == 0; }, ""},
        {"link to nothing",
         [&](const std::string& path) { return ::symlink((folder + "/absent").c_str(), path.c_str()) == 0; },
         "a link that leads nowhere"},
        {"folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; },
         "a folder, not a file"},
        {"pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
         "a pipe, not a file"},
        // A null device of its own: only root makes one.
        {"device",
         [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "a device, not a file"},
    };
    // The test plug-in's state is no preset text: the effect's is.
    const std::string effect = fs::path(TS_VST3_LIBRARY).parent_path().parent_path().parent_path().string();
    for (const char* road : {"--out", "--save-state", "--save-preset"})
    {
        const std::string plugin = road == std::string("--save-preset") ? effect : TS_TEST_GAIN_BUNDLE;
        for (const Kind& kind : kinds)
        {
            fs::remove_all(folder);
            fs::create_directories(folder);
            std::ofstream(target) << "old";
            const std::string path = folder + "/" + kind.name;
            if (!kind.make(path))
                continue;
            const auto before = fs::symlink_status(path).type();
            const auto r =
                runTool({"render", plugin, "--signal", "dc", "--frames", "64", "--quiet", road, path});
            const std::string shown = std::string(road) + " " + kind.name;
            EXPECT_EQ(fs::symlink_status(path).type(), before) << shown;
            if (kind.refusal.empty())
            {
                EXPECT_EQ(r.code, 0) << shown << ": " << r.err;
                EXPECT_NE(contentsOf(target), "old") << shown << ": the file the link leads to is written";
            }
            else
            {
                EXPECT_EQ(r.code, 1) << shown << ": " << r.err;
                EXPECT_EQ(r.err, "ts_host: cannot write " + path + ": " + kind.refusal + "\n") << shown;
                EXPECT_EQ(contentsOf(target), "old") << shown;
            }
            EXPECT_EQ(namesIn(folder).size(), 2u) << shown << ": nothing left beside";
        }
    }
    fs::remove_all(folder);
}

// A render past 4 GiB comes out as RF64 that reads back whole: two channels of a level a little over
// 2^29 frames long.
TEST(HostTool, ARenderPastFourGibibytesReadsBackWhole)
{
    const std::string out = outputPath("past_4_gib.wav");
    struct Removed
    {
        std::string path;
        ~Removed() { std::filesystem::remove(path); }
    } removed{out};
    const int64_t frames = (int64_t{1} << 29) + 1000;
    const auto r = runTool({"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc:0.25", "--frames",
                            std::to_string(frames), "--out", out, "--quiet"},
                           {}, std::chrono::seconds(600));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(std::filesystem::file_size(out), uint64_t{1} << 32);
    const WaveReader reader(out);
    EXPECT_EQ(reader.frames(), frames);
    EXPECT_EQ(reader.channelCount(), 2);
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.frames, frames);
    float last[2] = {};
    EXPECT_EQ(sf_seek(file, frames - 1, SEEK_SET), frames - 1);
    EXPECT_EQ(sf_readf_float(file, last, 1), 1);
    EXPECT_EQ(last[0], 0.25f);
    EXPECT_EQ(last[1], 0.25f);
    sf_close(file);
}

// A render that fails (here its output holds samples that are not finite) writes none of its files:
// the old output, state and preset stay as they were.
TEST(HostTool, AFailedRenderLeavesTheOldFiles)
{
    const std::string in = outputPath("failing_in.wav");
    AudioData audio;
    audio.sampleRate = 48000;
    audio.channels.assign(2, std::vector<float>(64, 0.5f));
    audio.channels[1][7] = std::numeric_limits<float>::quiet_NaN();
    writeWave(in, audio);
    const std::vector<std::string> files = {outputPath("failing.wav"), outputPath("failing.state"),
                                            outputPath("failing.vstpreset")};
    for (const std::string& file : files)
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "old " << file;
    const auto r = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", in, "--quiet", "--out", files[0],
                            "--save-state", files[1], "--save-preset", files[2]});
    EXPECT_EQ(r.code, 1) << r.err;
    for (const std::string& file : files)
        EXPECT_EQ(contentsOf(file), "old " + file);
}

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each command's help lists every option it takes, and the signals with their arguments; the help
// of every command together lists them all. A help is no command: it loads no plug-in.
TEST(HostTool, EachCommandsHelpListsEveryOptionAndTheSignals)
{
    const std::vector<std::string> renderOptions = {"--in FILE",
                                                    "--signal SIGNAL",
                                                    "--rate HZ",
                                                    "--length SECONDS",
                                                    "--frames N",
                                                    "--channels N",
                                                    "--out FILE",
                                                    "--block N",
                                                    "--set ID=VALUE@SAMPLE",
                                                    "--cc N=VALUE@SAMPLE",
                                                    "--note KEY=VELOCITY@SAMPLE",
                                                    "--load-state FILE",
                                                    "--save-state FILE",
                                                    "--load-preset FILE",
                                                    "--save-preset FILE",
                                                    "--no-run-loop",
                                                    "--quiet",
                                                    "sine[:HZ]",
                                                    "dc[:LEVEL]",
                                                    "impulse",
                                                    "noise",
                                                    "silence"};
    const std::vector<std::string> editorOptions = {"--screenshot FILE", "--seconds N"};
    const std::vector<std::string> listOptions = {"ts_host list <plug-in>"};
    struct Case
    {
        std::vector<std::string> args;
        std::vector<const std::vector<std::string>*> lists;
    };
    const Case cases[] = {
        {{"--help"}, {&renderOptions, &editorOptions, &listOptions}},
        {{"-h"}, {&renderOptions, &editorOptions, &listOptions}},
        {{"render", "--help"}, {&renderOptions}},
        {{"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "-h"}, {&renderOptions}},
        {{"list", "--help"}, {&listOptions}},
        {{"editor", "--help"}, {&editorOptions}},
    };
    for (const Case& c : cases)
    {
        const auto r = runTool(c.args);
        const std::string shown = c.args.front() + " " + c.args.back();
        EXPECT_EQ(r.code, 0) << shown << ": " << r.err;
        EXPECT_EQ(r.err, "") << shown;
        for (const auto* list : c.lists)
        {
            for (const std::string& option : *list)
                EXPECT_NE(r.out.find(option), std::string::npos) << shown << " lacks " << option << ":\n"
                                                                 << r.out;
        }
    }
}

// What a render cannot honour is refused with one line and status 2 before anything is written: a
// parameter the plug-in does not have, a point past the render's end, a generated signal's shape
// given to a file.
TEST(HostTool, OptionsTheRenderCannotHonourAreRefusedWithOneLine)
{
    const std::string out = outputPath("refused.wav");
    const std::string in = outputPath("refused_in.wav");
    AudioData audio;
    audio.sampleRate = 48000;
    audio.channels.assign(2, std::vector<float>(100, 0.25f));
    writeWave(in, audio);
    struct Case
    {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<std::string> dc = {"--signal", "dc", "--frames", "100", "--out", out};
    const Case cases[] = {
        {{"render", TS_TEST_GAIN_BUNDLE, "--set", "99999=0.5@0"}, "no parameter of id 99999"},
        {{"render", TS_VST2_LIBRARY, "--set", "999=0.5@0"}, "no parameter of index 999"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--set", "0=0.5@100"},
         "--set at sample 100 lies past the render's end"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--note", "60=0.5@1000"}, "--note at sample 1000 lies past"},
        {{"render", TS_VST2_LIBRARY, "--set", "0=0.5@100"}, "--set at sample 100 lies past the render's end"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--in", in, "--out", out, "--rate", "44100"},
         "an --in file renders at its own rate"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--in", in, "--out", out, "--channels", "1"},
         "an --in file renders at its own"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--out", out},
         "render wants its input: --in FILE or --signal SIGNAL"},
        {{"editor", TS_TEST_GAIN_BUNDLE, "--seconds", "0"}, "--seconds wants a time above 0"},
        // Refused as the command line is read: before the plug-in, which does not exist, is loaded.
        {{"render", "/nonexistent.vst3", "--signal", "sine:nan", "--out", out},
         "a sine's frequency lies from 0"},
        {{"render", "/nonexistent.vst3", "--signal", "sine:inf", "--out", out},
         "a sine's frequency lies from 0"},
        {{"render", "/nonexistent.vst3", "--signal", "sine:-inf", "--out", out},
         "a sine's frequency lies from 0"},
        {{"render", "/nonexistent.vst3", "--signal", "sine:-1", "--out", out},
         "a sine's frequency lies from 0"},
        {{"render", "/nonexistent.vst3", "--signal", "sine:1e300", "--out", out},
         "a sine's frequency lies from 0"},
        {{"render", "/nonexistent.vst3", "--signal", "dc:nan", "--out", out},
         "a dc level is a finite number"},
        {{"render", "/nonexistent.vst3", "--signal", "dc:inf", "--out", out},
         "a dc level is a finite number"},
        {{"render", "/nonexistent.vst3", "--signal", "dc:-inf", "--out", out},
         "a dc level is a finite number"},
        {{"render", "/nonexistent.vst3", "--signal", "dc:1e39", "--out", out},
         "a dc level is a finite number"},
        {{"render", "/nonexistent.vst3", "--signal", "dc:x", "--out", out}, "unreadable number in signal"},
        {{"render", "/nonexistent.vst3", "--signal", "square", "--out", out}, "unknown signal"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--bogus"},
         "unknown option --bogus"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--\x1B]0;\xC3\xA9"},
         "unknown option --\\x1B]0;\\xC3\\xA9"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--frames"},
         "--frames wants a value"},
        {{"editor", TS_TEST_GAIN_BUNDLE, "--bogus"}, "unknown option --bogus"},
        {{"render", TS_VST2_LIBRARY, "--signal", "dc", "--out", out, "--save-preset",
          outputPath("p.vstpreset")},
         "a VST 2.4 plug-in's --save-preset writes a program file (.fxp)"},
        {{"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--save-preset",
          outputPath("p.fxb")},
         "--save-preset writes a VST3 preset file or a program file (.fxp)"},
        {{"render", TS_VST2_LIBRARY, "--signal", "dc", "--out", out, "--save-preset",
          outputPath("p.aupreset")},
         "--save-preset writes a VST3 preset file or a program file (.fxp)"},
        {{"editor", TS_TEST_GAIN_BUNDLE, "--seconds"}, "--seconds wants a value"},
        {{"editor", TS_VST2_LIBRARY},
         "editor opens VST3 plug-ins only: " + std::string(TS_VST2_LIBRARY) + " is a VST 2.4 plug-in"},
        {{"editor", TS_VST2_LIBRARY, "--screenshot", out}, "editor opens VST3 plug-ins only"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--in") == args.end() && args.front() == "render" &&
            std::find(args.begin(), args.end(), "--out") == args.end())
            args.insert(args.end(), dc.begin(), dc.end());
        std::filesystem::remove(out);
        const auto r = runTool(args);
        EXPECT_EQ(r.code, 2) << c.said << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.said;
    }
}

// Samples that are not finite are shown as such, the columns stay apart however wide a value, and
// a render whose output holds them fails.
TEST(HostTool, OutputThatIsNotFiniteIsShownAndFailsTheRender)
{
    const std::string in = outputPath("not_finite_in.wav");
    AudioData audio;
    audio.sampleRate = 48000;
    audio.channels = {std::vector<float>(64, 0.5f), std::vector<float>(64, 50000.0f)};
    audio.channels[0][10] = std::numeric_limits<float>::quiet_NaN();
    writeWave(in, audio);
    auto r = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", in});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("1        Left out          nan       nan        nan       nan\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("2        Right out         50000.000000 93.98      50000.000000 93.98\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("not finite (NaN or infinity) in channel 1\n"), std::string::npos) << r.err;

    audio.channels[0][10] = 0.5f;
    audio.channels[1][3] = -std::numeric_limits<float>::infinity();
    writeWave(in, audio);
    r = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", in, "--quiet"});
    EXPECT_EQ(r.code, 1) << "a quiet render fails too";
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("in channel 2\n"), std::string::npos) << r.err;
    r = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", in});
    EXPECT_NE(r.out.find("Right out         inf       inf        inf       inf\n"), std::string::npos)
        << r.out;
}

// A plug-in copied without the module pack beside it builds its patch without the pack's types:
// both commands name the pack and the types, the render still runs.
TEST(HostTool, ModuleTypesLeftOutForAMissingPackAreNamed)
{
    const std::string folder = outputPath("alone");
    std::filesystem::remove_all(folder);
    const std::string bundle = folder + "/ts_vst3.vst3";
    const std::string inBundle = bundle + "/Contents/x86_64-linux";
    std::filesystem::create_directories(inBundle);
    std::filesystem::copy_file(TS_VST3_LIBRARY, inBundle + "/ts_vst3.so");
    std::filesystem::copy_file(TS_VST2_LIBRARY, folder + "/ts_vst2.so");
    const std::string said = "ts_host: the module pack KV_DideduvIdozuvi_x64.tsm is missing beside the "
                             "plug-in; the plug-in left out its module types KV_Waveshaper\n";
    const std::vector<std::vector<std::string>> commands = {
        {"list", bundle},
        {"render", bundle, "--signal", "dc", "--frames", "64", "--quiet"},
        {"render", folder + "/ts_vst2.so", "--signal", "dc", "--frames", "64", "--quiet"},
    };
    for (const auto& args : commands)
    {
        const auto r = runTool(args);
        EXPECT_EQ(r.code, 0) << args[0] << " " << args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(said), std::string::npos) << args[0] << " " << args[1] << ": " << r.err;
    }
    // With the pack beside it nothing is said.
    const auto whole = runTool({"render", TS_VST2_LIBRARY, "--signal", "dc", "--frames", "64", "--quiet"});
    EXPECT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(whole.err.find("missing"), std::string::npos) << whole.err;
}

// A module pack beside the plug-in that is cut short (an interrupted copy), damaged where the
// system's loader would trust it, built for another processor, offering no factory, or loading yet
// not making the type the patch needs (another pack under its name, a copy whose initialisers never
// run) never takes the host down: both forms and both commands name the pack with why, and the rest
// of the patch renders.
TEST(HostTool, APackRefusedOrNotMakingItsTypesIsNamedWithWhy)
{
    const std::string folder = outputPath("damaged_pack");
    std::filesystem::remove_all(folder);
    const std::string bundle = folder + "/ts_vst3.vst3";
    const std::string inBundle = bundle + "/Contents/x86_64-linux";
    std::filesystem::create_directories(inBundle);
    std::filesystem::copy_file(TS_VST3_LIBRARY, inBundle + "/ts_vst3.so");
    std::filesystem::copy_file(TS_VST2_LIBRARY, folder + "/ts_vst2.so");
    const std::string pack = contentsOf(TS_SHAPER_PACK);
    ASSERT_GT(pack.size(), 8192u);
    std::string otherProcessor = pack;
    otherProcessor[18] = static_cast<char>(183); // EM_AARCH64
    struct Case
    {
        std::string name;
        std::string bytes;
        std::string why;
    };
    const std::string notMade = "beside the plug-in does not make the module types the patch needs";
    std::vector<Case> cases = {
        {"the first 4 KB", pack.substr(0, 4096), "beside the plug-in is cut short: "},
        {"the first half", pack.substr(0, pack.size() / 2), "beside the plug-in is cut short: "},
        {"one byte short", pack.substr(0, pack.size() - 1), "beside the plug-in is cut short: "},
        {"its ELF header alone", pack.substr(0, 64), "beside the plug-in is cut short: "},
        {"an empty file", "", "beside the plug-in is not an ELF library"},
        {"no library at all", "not a library", "beside the plug-in is not an ELF library"},
        {"another processor's", otherProcessor, "beside the plug-in is built for another processor"},
        {"a library without the pack export", contentsOf(TS_NO_EXPORT_PACK),
         "beside the plug-in offers no module factory"},
        {"a pack whose export gives no factory", contentsOf(TS_NULL_FACTORY_PACK),
         "beside the plug-in offers no module factory"},
        {"the SDK's test pack", contentsOf(TS_SDK_TEST_PACK), notMade},
        {"the adapter's test pack", contentsOf(TS_ADAPTER_TEST_PACK), notMade},
        {"a pack of the older factory", contentsOf(TS_OLD_FACTORY_PACK), notMade},
        {"the pack without its initialisers", platform::testing::withoutInitialisers(pack), notMade},
    };
    const std::size_t kNamedCases = cases.size();
    for (auto& copy : platform::testing::damagedElfCopies(pack))
        cases.push_back({std::move(copy.name), std::move(copy.bytes), "beside the plug-in is damaged: "});
    const std::vector<std::vector<std::string>> commands = {
        {"list", bundle},
        {"render", bundle, "--signal", "dc", "--frames", "64", "--quiet"},
        {"render", folder + "/ts_vst2.so", "--signal", "dc", "--frames", "64", "--quiet"},
    };
    // The cases named above go through every command; the damaged copies, many, each through one in
    // turn.
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        for (const std::string& beside : {inBundle, folder})
            std::ofstream(beside + "/KV_DideduvIdozuvi_x64.tsm", std::ios::binary) << c.bytes;
        for (std::size_t command = 0; command < commands.size(); ++command)
        {
            if (i >= kNamedCases && command != i % commands.size())
                continue;
            const auto& args = commands[command];
            const auto r = runTool(args);
            const std::string where = c.name + ": " + args[0] + " " + args[1];
            EXPECT_EQ(r.code, 0) << where << ": " << r.err;
            const auto line = r.err.find("ts_host: the module pack KV_DideduvIdozuvi_x64.tsm " + c.why);
            EXPECT_NE(line, std::string::npos) << where << ": " << r.err;
            EXPECT_NE(r.err.find("; the plug-in left out its module types KV_Waveshaper\n", line),
                      std::string::npos)
                << where << ": " << r.err;
        }
    }
}

// An input file is rendered as the plug-in takes it, and whatever differs from what the file or
// the user might expect is said: a rate ts_host cannot render at is refused as --rate refuses it
// (a rate of 0 by that name), a file cut short is rendered as far as it goes with a warning, and
// channels that do not meet the plug-in's inputs one to one are said.
TEST(HostTool, InputFilesAreRenderedAsTheyAreOrRefusedWithTheirReason)
{
    const std::string path = outputPath("input.wav");
    const auto writeInput = [&](int channels, int frames)
    {
        AudioData audio;
        audio.sampleRate = 48000;
        audio.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames, 0.25f));
        writeWave(path, audio);
        return contentsOf(path);
    };
    const auto writeBytes = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
    const std::string stereo = writeInput(2, 1000);
    const std::size_t format = stereo.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    const auto withRate = [&](std::string bytes, uint32_t rate)
    {
        for (int i = 0; i < 4; ++i)
            bytes[format + 12 + static_cast<std::size_t>(i)] = static_cast<char>(rate >> (8 * i) & 0xFF);
        return bytes;
    };
    struct Case
    {
        std::string bytes;
        int code;
        std::string said;
    };
    // The same file as RF64, which may hold a file of any size: its sizes in its "ds64" chunk.
    const auto asRf64 = [&](std::string bytes)
    {
        const std::size_t data = bytes.find("data");
        const uint64_t sizes[] = {bytes.size() - 8, bytes.size() - data - 8, (bytes.size() - data - 8) / 8};
        bytes.replace(0, 4, "RF64");
        bytes.replace(12, 4, "ds64");
        for (std::size_t at = 4; at < 8; ++at)
            bytes[at] = bytes[data + at] = '\xff';
        for (std::size_t s = 0; s < 3; ++s)
            for (std::size_t i = 0; i < 8; ++i)
                bytes[20 + 8 * s + i] = static_cast<char>(sizes[s] >> (8 * i) & 0xFF);
        return bytes;
    };
    ASSERT_EQ(stereo.compare(12, 8, std::string("JUNK\x1c\0\0\0", 8)), 0) << "room for the RF64 sizes";
    const Case cases[] = {
        {withRate(stereo, 0), 1, "cannot read " + path + ": its sample rate is 0\n"},
        {withRate(stereo, 1), 1,
         path + " has a sample rate of 1 Hz: ts_host renders at 1000 to 1536000 Hz\n"},
        {withRate(stereo, 2000000000), 1, "a sample rate of 2000000000 Hz"},
        {stereo.substr(0, stereo.size() - 800), 0,
         path +
             " is cut short: its header claims 100 frames more than the 900 it holds, which are rendered\n"},
        {asRf64(stereo), 0, ""},
        {asRf64(stereo).substr(0, stereo.size() - 800), 0,
         path +
             " is cut short: its header claims 100 frames more than the 900 it holds, which are rendered\n"},
        {writeInput(1, 10), 0, "the input's 1 channel feeds the plug-in's input 1; input 2 gets silence\n"},
        {writeInput(3, 10), 0, "the plug-in takes 2 input channels: the input's channel 3 is left out\n"},
    };
    for (const Case& c : cases)
    {
        writeBytes(c.bytes);
        const auto r = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", path, "--quiet"});
        EXPECT_EQ(r.code, c.code) << c.said << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (c.said.empty())
        {
            EXPECT_EQ(r.err, "") << "an RF64 file is read whole";
        }
    }
    writeBytes(stereo);
    const auto whole = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", path, "--quiet"});
    EXPECT_EQ(whole.code, 0);
    EXPECT_EQ(whole.err, "") << "a whole file of the plug-in's channels is nothing to say";
}

// However many channels the input has, on every road that shapes it, what meets the plug-in's
// inputs is said in plain words: no range runs backwards or from a number to itself.
TEST(HostTool, ChannelCountsThatDifferFromThePluginsInputsAreSaidInPlainWords)
{
    const auto fileOf = [](int channels)
    {
        const std::string path = outputPath("channels_in_" + std::to_string(channels) + ".wav");
        AudioData audio;
        audio.sampleRate = 48000;
        audio.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(10, 0.25f));
        writeWave(path, audio);
        return std::vector<std::string>{"--in", path};
    };
    const auto signalOf = [](int channels)
    {
        return std::vector<std::string>{"--signal", "dc",         "--frames",
                                        "10",       "--channels", std::to_string(channels)};
    };
    struct Case
    {
        std::string plugin;
        std::vector<std::string> input;
        std::string said; // the whole error stream
    };
    const Case cases[] = {
        {TS_TEST_GAIN_BUNDLE, signalOf(0),
         "ts_host: the input has no channels; the plug-in's inputs 1 to 2 get silence\n"},
        {TS_TEST_GAIN_BUNDLE, signalOf(1),
         "ts_host: the input's 1 channel feeds the plug-in's input 1; input 2 gets silence\n"},
        {TS_TEST_GAIN_BUNDLE, fileOf(1),
         "ts_host: the input's 1 channel feeds the plug-in's input 1; input 2 gets silence\n"},
        {TS_TEST_GAIN_BUNDLE, signalOf(2), ""},
        {TS_TEST_GAIN_BUNDLE, signalOf(3),
         "ts_host: the plug-in takes 2 input channels: the input's channel 3 is left out\n"},
        {TS_TEST_GAIN_BUNDLE, fileOf(4),
         "ts_host: the plug-in takes 2 input channels: the input's channels 3 to 4 are left out\n"},
        {TS_VST2_LIBRARY, signalOf(0),
         "ts_host: the input has no channels; the plug-in's inputs 1 to 64 get silence\n"},
        {TS_VST2_LIBRARY, signalOf(2),
         "ts_host: the input's 2 channels feed the plug-in's inputs 1 to 2; inputs 3 to 64 get silence\n"},
        {TS_VST2_LIBRARY, signalOf(63),
         "ts_host: the input's 63 channels feed the plug-in's inputs 1 to 63; input 64 gets silence\n"},
        {TS_VST2_LIBRARY, signalOf(65),
         "ts_host: the plug-in takes 64 input channels: the input's channel 65 is left out\n"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"render", c.plugin};
        args.insert(args.end(), c.input.begin(), c.input.end());
        args.push_back("--quiet");
        const auto r = runTool(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.said);
    }
}

// Bytes of a file or a library that a message echoes come out as printable ASCII: nothing from
// outside can drive the terminal, and the message is one line.
TEST(HostTool, TextFromOutsideIsEchoedAsPrintableAscii)
{
    const std::string preset = outputPath("foreign_class.vstpreset");
    ASSERT_EQ(runTool({"render", TS_VST3_LIBRARY, "--signal", "dc", "--frames", "10", "--quiet",
                       "--save-preset", preset})
                  .code,
              0);
    std::string bytes = contentsOf(preset);
    ASSERT_GE(bytes.size(), 40u);
    // The header's class id: 32 characters from byte 8.
    const std::string foreign = "\xC3\xA9\x1B[2J\r\n\x80\xFF\x07" + std::string(21, 'A');
    bytes.replace(8, 32, foreign);
    std::ofstream(preset, std::ios::binary | std::ios::trunc) << bytes;
    const auto r =
        runTool({"render", TS_VST3_LIBRARY, "--signal", "dc", "--frames", "10", "--load-preset", preset});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("(class \\xC3\\xA9\\x1B[2J\\x0D\\x0A\\x80\\xFF\\x07AAAA"), std::string::npos)
        << r.err;
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_TRUE(
        std::all_of(r.err.begin(), r.err.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }))
        << r.err;
}

// What the plug-in reports for developers (here its watcher of a preset folder that is a file) goes
// to the error stream: the standard output holds the level table alone.
TEST(HostTool, DiagnosticsGoToTheErrorStreamAndTheOutputHoldsTheLevelsAlone)
{
    const std::string home = outputPath("home_with_a_file_for_presets");
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/.vst3/presets/Brindlewood");
    std::ofstream(home + "/.vst3/presets/Brindlewood/Halvane 64X") << "not a folder";
    for (const std::string plugin : {TS_VST3_LIBRARY, TS_VST2_LIBRARY})
    {
        const auto r = runTool({"render", plugin, "--signal", "dc", "--frames", "64"}, {"HOME=" + home});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("Rendered 64 frames")) << r.out;
        EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("FindFirstChangeNotification"), std::string::npos)
            << plugin << " reported nothing, so this case shows nothing: " << r.err;
    }
}

// `list` shows either form's parameters alike: the id (a VST 2.4 plug-in's index) that --set takes,
// the name, the value and the text shown for it, and the range as the texts of its ends, in the
// parameter's own units.
TEST(HostTool, ListShowsEachParametersValueAndRangeForBothForms)
{
    struct Case
    {
        std::string plugin;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {TS_VST3_LIBRARY,
         {"  id 0 \"Level 1\" = 1.000000 (10.000000), steps 0, default 1.000000, flags 0x1, range 0.000000 "
          "to "
          "10.000000\n",
          "  id 64 \"LFO 1 Rate\" = 0.047619 (1.000000 Hz), steps 0, default 0.047619, flags 0x1, range "
          "0.050000 "
          "Hz to 20.000000 Hz\n",
          "\"LFO 1 Depth\" = 0.250000 (50.000000 %), steps 0, default 0.250000, flags 0x1, range 0.000000 % "
          "to "
          "200.000000 %\n",
          "\"Bank 1 Shape\" = 0.000000 (Linear), steps 7, default 0.000000, flags 0x9, range Linear to "
          "Custom\n"}},
        {TS_VST2_LIBRARY,
         {"Effect: \"Halvane 64X\", vendor \"Brindlewood\"", "Audio inputs: 64\nAudio outputs: 64\n",
          "Parameters: 90\n", "  index 0 \"Level 1\" = 1.000000 (10.0000), range 0.00000 to 10.0000\n",
          "  index 64 \"LFO 1 Rate\" = 0.047619 (1.00000 Hz), range 0.05000 Hz to 20.0000 Hz\n",
          "  index 72 \"LFO 1 Depth\" = 0.250000 (50.0000 %), range 0.00000 % to 200.000 %\n",
          "  index 80 \"Bank 1 Shape\" = 0.000000 (Linear), range Linear to Custom\n"}},
    };
    for (const Case& c : cases)
    {
        const auto r = runTool({"list", c.plugin});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const std::string& row : c.rows)
            EXPECT_NE(r.out.find(row), std::string::npos) << row << "in\n" << r.out.substr(0, 2000);
    }
}

// The level table without its first line, which names the form.
std::string levelRows(const std::string& out)
{
    const auto end = out.find('\n');
    return end == std::string::npos ? "" : out.substr(end + 1);
}

// The state and program files either form saves restore either form: what each form renders from a
// file the other saved is what it renders from its own.
TEST(HostTool, BothFormsSaveAndRestoreTheSameStatesAndProgramFiles)
{
    const std::string folder = outputPath("both_forms");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::vector<std::string> signal = {"--signal", "sine:220", "--length", "0.5"};
    const auto render = [&](const std::string& plugin, std::vector<std::string> options)
    {
        std::vector<std::string> args = {"render", plugin};
        args.insert(args.end(), signal.begin(), signal.end());
        args.insert(args.end(), options.begin(), options.end());
        const auto r = runTool(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return levelRows(r.out);
    };
    const std::string plugins[] = {TS_VST3_LIBRARY, TS_VST2_LIBRARY};
    // "LFO 1 Depth" (id and index 72) to 100 %, then saved by each form.
    for (const std::string& plugin : plugins)
    {
        const std::string form = plugin == TS_VST2_LIBRARY ? "vst2" : "vst3";
        render(plugin, {"--set", "72=0.5@0", "--save-state", folder + "/" + form + ".state", "--save-preset",
                        folder + "/" + form + ".fxp"});
    }
    for (const std::string& plugin : plugins)
    {
        const std::string own = plugin == TS_VST2_LIBRARY ? "vst2" : "vst3";
        const std::string other = plugin == TS_VST2_LIBRARY ? "vst3" : "vst2";
        const std::string expected = render(plugin, {"--load-state", folder + "/" + own + ".state"});
        ASSERT_NE(expected, render(plugin, {})) << plugin << ": the saved depth changes nothing to see";
        EXPECT_EQ(render(plugin, {"--load-state", folder + "/" + other + ".state"}), expected) << plugin;
        EXPECT_EQ(render(plugin, {"--load-preset", folder + "/" + own + ".fxp"}), expected) << plugin;
        EXPECT_EQ(render(plugin, {"--load-preset", folder + "/" + other + ".fxp"}), expected) << plugin;
    }
}

// The 28 bytes of a program file's name (at 0x1C), up to the first zero.
std::string programNameOf(const std::string& path)
{
    const std::string bytes = contentsOf(path);
    if (bytes.size() < 56)
        return "(no program file)";
    const std::string field = bytes.substr(28, 28);
    return field.substr(0, field.find('\0'));
}

// A program file either form saves names its program as a host shows it: the name the plug-in keeps
// for the current program, else the name of the preset file the render loaded, else its own.
TEST(HostTool, ProgramFilesEitherFormSavesNameTheirProgram)
{
    const std::string folder = outputPath("program_names");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // A program file whose controller state keeps the name a host gave the program.
    const std::string named = folder + "/named by a host.fxp";
    {
        const std::string made = folder + "/made.fxp";
        ASSERT_EQ(runTool({"render", TS_VST3_LIBRARY, "--signal", "dc", "--frames", "8", "--quiet",
                           "--save-preset", made})
                      .code,
                  0);
        const std::string bytes = contentsOf(made);
        const auto file = preset_files::fxChunkFromBytes(bytes);
        ASSERT_TRUE(file);
        const auto states = preset_files::splitWrapperChunk(file->chunk);
        ASSERT_TRUE(states);
        const std::string chunk =
            preset_files::wrapperChunk(std::string(states->component), controllerStateBytes({"Glass Choir"}));
        std::ofstream(named, std::ios::binary) << preset_files::fxpChunkBytes(file->fxId, "", chunk);
    }
    for (const std::string plugin : {TS_VST3_LIBRARY, TS_VST2_LIBRARY})
    {
        const std::string form = plugin == TS_VST2_LIBRARY ? "VST 2.4" : "VST3";
        const auto save = [&](const std::string& name, std::vector<std::string> options)
        {
            const std::string path = folder + "/" + name;
            std::vector<std::string> args = {"render", plugin, "--signal", "dc", "--frames", "8", "--quiet"};
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {"--save-preset", path});
            const auto r = runTool(args);
            EXPECT_EQ(r.code, 0) << form << ": " << r.err;
            return programNameOf(path);
        };
        EXPECT_EQ(save("Warm Pad.fxp", {}), "Warm Pad") << form;
        EXPECT_EQ(save("copy.fxp", {"--load-preset", folder + "/Warm Pad.fxp"}), "Warm Pad") << form;
        EXPECT_EQ(save("kept.fxp", {"--load-preset", named}), "Glass Choir") << form;
        EXPECT_EQ(save("A name longer than a program file holds.fxp", {}), "A name longer than a progra")
            << form;
    }
}

// ts_host with its standard output and error on a pseudo-terminal (`terminal`) or a pipe; what the
// two carried, and the seconds it ran.
struct SeenRun
{
    int code = -1;
    std::string seen;
    double seconds = 0.0;
};

// `size`: the terminal's window size (none: 0 x 0, a size not known); `environment`: NAME=VALUE
// entries set in ts_host's environment.
SeenRun runSeen(const std::vector<std::string>& args, bool terminal, const winsize* size = nullptr,
                const std::vector<std::string>& environment = {})
{
    std::vector<char*> argv{const_cast<char*>(TS_HOST_TOOL)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    int reader = -1;
    pid_t pid = -1;
    if (terminal)
    {
        pid = forkpty(&reader, nullptr, nullptr, size);
    }
    else
    {
        int ends[2];
        if (pipe(ends) != 0)
            return {};
        pid = fork();
        if (pid == 0)
        {
            dup2(ends[1], 1);
            dup2(ends[1], 2);
        }
        close(ends[1]);
        reader = ends[0];
    }
    if (pid == 0)
    {
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        execv(TS_HOST_TOOL, argv.data());
        _exit(127);
    }
    SeenRun run;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n <= 0)
            break; // the end of a pipe; EIO once a terminal's last writer is gone
        run.seen.append(buffer, static_cast<std::size_t>(n));
    }
    close(reader);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A long render shows on a terminal how far it is, how fast against real time and the time left,
// on one line rewritten a few times a second and cleared before the level table; a pipe, or
// --quiet, gets no progress.
TEST(HostTool, ALongRenderShowsItsProgressOnATerminalOnly)
{
    struct Case
    {
        std::vector<std::string> args;
        bool terminal;
        bool progress;
    };
    const std::vector<std::string> gain = {"render", TS_TEST_GAIN_BUNDLE, "--signal",
                                           "noise",  "--length",          "3600"};
    const std::vector<std::string> vst2 = {"render", TS_VST2_LIBRARY, "--signal", "noise", "--length", "60"};
    auto quiet = gain;
    quiet.push_back("--quiet");
    const Case cases[] = {{gain, true, true}, {vst2, true, true}, {gain, false, false}, {quiet, true, false}};
    for (const Case& c : cases)
    {
        const SeenRun r = runSeen(c.args, c.terminal);
        const std::string said = c.args[1] + (c.terminal ? " on a terminal" : " into a pipe");
        EXPECT_EQ(r.code, 0) << said << ": " << r.seen.substr(0, 500);
        const std::size_t draws = countOf(r.seen, "\rts_host: rendered ");
        if (!c.progress)
        {
            EXPECT_EQ(r.seen.find("ts_host: rendered"), std::string::npos)
                << said << ": " << r.seen.substr(0, 500);
            continue;
        }
        ASSERT_GE(draws, 1u) << said << " in " << r.seconds << " s: " << r.seen.substr(0, 500);
        EXPECT_LE(static_cast<double>(draws), 4.0 * r.seconds + 1.0) << said;
        const auto first = r.seen.find("\rts_host: rendered ");
        const std::string line = r.seen.substr(first + 1, r.seen.find('\r', first + 1) - first - 1);
        EXPECT_NE(line.find(" s of "), std::string::npos) << line;
        EXPECT_NE(line.find(" %), "), std::string::npos) << line;
        EXPECT_NE(line.find("x real time, "), std::string::npos) << line;
        EXPECT_NE(line.find(" s left"), std::string::npos) << line;
        // Cleared: the level table starts on a line of its own, after blanks over the last line.
        const auto table = r.seen.find("Rendered ");
        ASSERT_NE(table, std::string::npos) << said;
        const auto lastDraw = r.seen.rfind("\rts_host: rendered ", table);
        const std::string between = r.seen.substr(lastDraw + 1, table - lastDraw - 1);
        const auto clear = between.find('\r');
        ASSERT_NE(clear, std::string::npos) << said;
        const std::string rest = between.substr(clear);
        EXPECT_EQ(rest.find_first_not_of(" \r"), std::string::npos) << said << ": " << rest;
        EXPECT_EQ(rest.back(), '\r') << said;
    }
}

// On a terminal narrower than the whole line, every line drawn fits it with its last column free
// (the terminal's own window size, else COLUMNS), so none wraps; once the render is done, the line
// says the file is being written until it is in place, then is cleared.
TEST(HostTool, OnANarrowTerminalTheProgressFitsAndSaysWhileItWritesTheFile)
{
    const std::string out = outputPath("narrow_terminal.wav");
    struct Case
    {
        unsigned short windowColumns;
        std::vector<std::string> environment;
        std::size_t columns;
    };
    const Case cases[] = {{40, {"COLUMNS=100"}, 40}, {0, {"COLUMNS=30"}, 30}};
    for (const Case& c : cases)
    {
        winsize size{};
        size.ws_row = c.windowColumns > 0 ? 24 : 0;
        size.ws_col = c.windowColumns;
        // One frame a block: a render long enough to draw (a second or more), into a file of 96 MB.
        const SeenRun r = runSeen({"render", TS_TEST_GAIN_BUNDLE, "--signal", "noise", "--rate", "1000",
                                   "--frames", "12000000", "--block", "1", "--out", out},
                                  true, &size, c.environment);
        const std::string said = std::to_string(c.columns) + " columns";
        ASSERT_EQ(r.code, 0) << said << ": " << r.seen.substr(0, 500);
        const auto table = r.seen.find("Rendered ");
        ASSERT_NE(table, std::string::npos) << said;
        const std::string drawn = r.seen.substr(0, table);
        std::size_t lines = 0;
        for (std::size_t at = drawn.find('\r'); at != std::string::npos; at = drawn.find('\r', at + 1))
        {
            const std::size_t end = std::min(drawn.find('\r', at + 1), drawn.size());
            EXPECT_LT(end - at - 1, c.columns) << said << ": \"" << drawn.substr(at + 1, end - at - 1) << '"';
            ++lines;
        }
        ASSERT_GE(lines, 2u) << said << " in " << r.seconds << " s: " << drawn;
        EXPECT_EQ(drawn.find('\n'), std::string::npos) << said << ": " << drawn;
        const auto writing = drawn.rfind("\rts_host: writing ");
        ASSERT_NE(writing, std::string::npos)
            << said << ": " << drawn.substr(drawn.size() - std::min<std::size_t>(drawn.size(), 300));
        EXPECT_EQ(drawn.find(" %", writing), std::string::npos)
            << said << ": progress drawn after the writing";
        const std::string rest = drawn.substr(drawn.find('\r', writing + 1));
        EXPECT_EQ(rest.find_first_not_of(" \r"), std::string::npos) << said << ": " << rest;
        std::filesystem::remove(out);
    }
}
} // namespace
