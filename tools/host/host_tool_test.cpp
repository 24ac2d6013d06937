// The built ts_host program run as a user runs it: its own process, its exit status, what it prints
// on each stream, and what it leaves on the disk when it is stopped.

#include "tools/host/wave_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    explicit ToolProcess(const std::vector<std::string>& args)
        // Named by this test process: the suite's tests run side by side.
        : out_(outputPath("tool-" + std::to_string(getpid()) + ".out")),
          err_(outputPath("tool-" + std::to_string(getpid()) + ".err"))
    {
        std::vector<char*> argv{const_cast<char*>(TS_HOST_TOOL)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, TS_HOST_TOOL, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    void signal(int number) const { ::kill(pid_, number); }

    struct Result
    {
        int code;
        std::string out;
        std::string err;
    };
    Result wait()
    {
        int status = 0;
        if (pid_ < 0 || waitpid(pid_, &status, 0) != pid_)
            return {-1, "", "not started"};
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return {code, contentsOf(out_), contentsOf(err_)};
    }

private:
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
};

ToolProcess::Result runTool(const std::vector<std::string>& args)
{
    return ToolProcess(args).wait();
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
// away with it.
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
            if (number != SIGKILL)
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
    const std::string said =
        "the module pack KV_DideduvIdozuvi_x64.tsm is missing beside the plug-in, which left "
        "out its module types KV_Waveshaper";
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

// A module pack cut short (an interrupted copy) or offering no factory is named as a missing pack
// is, in both forms and both commands, and the rest of the patch renders: the loader never maps a
// file that lacks what its headers declare.
TEST(HostTool, APackCutShortOrOfferingNoFactoryIsNamedAsAMissingPack)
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
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"the first 4 KB", pack.substr(0, 4096)},
        {"the first half", pack.substr(0, pack.size() / 2)},
        {"one byte short", pack.substr(0, pack.size() - 1)},
        {"its ELF header alone", pack.substr(0, 64)},
        {"an empty file", ""},
        {"no library at all", "not a library"},
        {"a library without the pack export", contentsOf(TS_NO_EXPORT_PACK)},
        {"a pack whose export gives no factory", contentsOf(TS_NULL_FACTORY_PACK)},
    };
    const std::string said =
        "the module pack KV_DideduvIdozuvi_x64.tsm is missing beside the plug-in, which left "
        "out its module types KV_Waveshaper";
    const std::vector<std::vector<std::string>> commands = {
        {"list", bundle},
        {"render", bundle, "--signal", "dc", "--frames", "64", "--quiet"},
        {"render", folder + "/ts_vst2.so", "--signal", "dc", "--frames", "64", "--quiet"},
    };
    for (const Case& c : cases)
    {
        for (const std::string& beside : {inBundle, folder})
            std::ofstream(beside + "/KV_DideduvIdozuvi_x64.tsm", std::ios::binary) << c.bytes;
        for (const auto& args : commands)
        {
            const auto r = runTool(args);
            EXPECT_EQ(r.code, 0) << c.name << ": " << args[0] << " " << args[1] << ": " << r.err;
            EXPECT_NE(r.err.find(said), std::string::npos) << c.name << ": " << args[0] << " " << args[1];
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
    const auto withRate = [](std::string bytes, uint32_t rate)
    {
        // The rate of the "fmt " chunk, which libsndfile writes first.
        for (int i = 0; i < 4; ++i)
            bytes[24 + static_cast<std::size_t>(i)] = static_cast<char>(rate >> (8 * i) & 0xFF);
        return bytes;
    };
    const std::string stereo = writeInput(2, 1000);
    ASSERT_EQ(stereo.compare(12, 4, "fmt "), 0);
    struct Case
    {
        std::string bytes;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {withRate(stereo, 0), 1, "cannot read " + path + ": its sample rate is 0\n"},
        {withRate(stereo, 1), 1,
         path + " has a sample rate of 1 Hz: ts_host renders at 1000 to 1536000 Hz\n"},
        {withRate(stereo, 2000000000), 1, "a sample rate of 2000000000 Hz"},
        {stereo.substr(0, stereo.size() - 800), 0,
         path +
             " is cut short: its header claims 100 frames more than the 900 it holds, which are rendered\n"},
        {writeInput(1, 10), 0,
         "the input's 1 channel feed the plug-in's inputs 1 to 1; inputs 2 to 2 get silence\n"},
        {writeInput(3, 10), 0,
         "the plug-in takes 2 input channels: the input's channels 3 to 3 are left out\n"},
    };
    for (const Case& c : cases)
    {
        writeBytes(c.bytes);
        const auto r = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", path, "--quiet"});
        EXPECT_EQ(r.code, c.code) << c.said << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    writeBytes(stereo);
    const auto whole = runTool({"render", TS_TEST_GAIN_BUNDLE, "--in", path, "--quiet"});
    EXPECT_EQ(whole.code, 0);
    EXPECT_EQ(whole.err, "") << "a whole file of the plug-in's channels is nothing to say";
}
} // namespace
