/*
 * Tests ts_host end to end and piece by piece. Most tests start the built tool through run() and
 * check its exit status, standard output, standard error and the WAVE files it writes. Others
 * drive the module loader, plug-in instance, in-memory render, wave reader and writer, level
 * meter, signal generator and host context run loop directly. Every file goes under
 * TS_TEST_OUTPUT_DIR through outputPath. Some names there are shared between tests, so each test
 * writes or removes the files it relies on rather than trusting what is left.
 */
#include "plugin/preset_files/preset_file_bytes.h"
#include "tools/host/command_line.h"
#include "tools/host/level_summary.h"
#include "tools/host/test_signal.h"
#include "tools/host/testing/host_run.h"
#include "tools/host/testing/wave_format_chunk.h"
#include "tools/host/wave_file.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

namespace
{
using namespace host;
using namespace host_testing;

// Creates the output folder on every call, so a test can run first or alone.
std::string outputPath(const std::string& name)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    // The path is joined with '/', which both platforms accept.
    return std::string(TS_TEST_OUTPUT_DIR) + "/" + name;
}

TEST(Vst3Module, FindsTheLibraryInThePlatformsBundleLayout)
{
    // The module resolves the bundle folder to the shared library inside it, following the
    // platform's bundle layout.
    Vst3Module module(TS_TEST_GAIN_BUNDLE);
#if defined(_WIN32)
    const std::string inBundle = "/Contents/x86_64-win/ts_test_gain.vst3";
#else
    const std::string inBundle = "/Contents/x86_64-linux/ts_test_gain.so";
#endif
    // Compared as paths: Windows writes its own separator between the parts.
    EXPECT_EQ(std::filesystem::path(module.libraryPath()),
              std::filesystem::path(TS_TEST_GAIN_BUNDLE + inBundle));
    EXPECT_NE(module.factory(), nullptr);
    // A bundle that does not exist throws on construction, so no module is ever left without a
    // factory.
    EXPECT_THROW(Vst3Module("/nonexistent/None.vst3"), std::runtime_error);
}

TEST(HostCommandLine, ListShowsTheTestPluginsClassesBusesAndParameters)
{
    const HostRun r = run({"list", TS_TEST_GAIN_BUNDLE});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("vendor \"Test Vendor\""), std::string::npos) << r.out;
    // The class line of the list output: index, name, category in parentheses, then the class id.
    EXPECT_NE(r.out.find("0 \"Test Gain\" (Audio Module Class) {6A0F2C1E-5B3D-4E8F-9A17-0C2B4D6E8F10}"),
              std::string::npos);
    EXPECT_NE(r.out.find("1 \"Test Gain\" (Component Controller Class)"), std::string::npos);
    // A count line, then one indented line per bus. The main, default-active output bus carries
    // its flags in parentheses.
    EXPECT_NE(r.out.find("Audio outputs: 2\n  0 \"Left out\" 1 channel (main, default-active)\n"
                         "  1 \"Right out\" 1 channel"),
              std::string::npos);
    // The gain parameter's default normalised value 0.5 is shown by the plug-in as 1.00 x.
    EXPECT_NE(r.out.find("id 0 \"Gain\" = 0.500000 (1.00 x)"), std::string::npos);
}

TEST(HostRender, ParameterChangesLandOnTheirSamplesWhateverTheBlockSizes)
{
    // Comma-separated sizes are used in turn. "7,64,13" gives blocks starting at 0, 7, 71, 84 and
    // 91, so the changes at 100 and 101 both fall inside the block from 91 to 155. "1" puts each
    // change on a block start.
    for (const char* blocks : {"512", "7,64,13", "1", "100"})
    {
        const std::string out = outputPath("gain_steps.wav");
        const HostRun r = run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc:0.5", "--frames", "300",
                               "--rate", "44100", "--block", blocks, "--set", "0=0.25@100", "--set",
                               "0=1@101", "--set", "0=0@250", "--out", out});
        ASSERT_EQ(r.code, 0) << r.err;
        const AudioData audio = readWave(out);
        EXPECT_EQ(audio.sampleRate, 44100.0);
        ASSERT_EQ(audio.channels.size(), 2u);
        ASSERT_EQ(audio.frames(), 300);
        for (const auto& channel : audio.channels)
        {
            for (int i = 0; i < 300; ++i)
            {
                // The input is dc 0.5, and the gain is twice the normalised value (0.5 gives 1.00
                // x). So normalised 0.25 at sample 100 gives 0.25, 1 from sample 101 gives 1.0,
                // and 0 from sample 250 gives silence. Each step lands exactly on its sample.
                const float expected = i < 100 ? 0.5f : i == 100 ? 0.25f : i < 250 ? 1.0f : 0.0f;
                ASSERT_EQ(channel[i], expected) << "blocks " << blocks << ", sample " << i;
            }
        }
        EXPECT_NE(r.out.find("Rendered 300 frames at 44100 Hz, 2 channels"), std::string::npos) << r.out;
        // The summary row of output channel 1: its bus name, then peak 1.000000 and 0.00 dBFS. The
        // column spacing is part of the match.
        EXPECT_NE(r.out.find("1        Left out          1.000000  0.00"), std::string::npos) << r.out;
    }
}

TEST(HostRender, InputFileChannelsFeedTheInputBusesInOrder)
{
    AudioData in;
    in.sampleRate = 48000;
    in.channels = {{0.1f, 0.2f, 0.3f}, {-0.5f, 0.0f, 0.5f}, {0.9f, 0.9f, 0.9f}};
    const std::string inPath = outputPath("three_channels.wav");
    writeWave(inPath, in);
    const std::string out = outputPath("three_channels_out.wav");
    // Three file channels against the plug-in's two inputs.
    ASSERT_EQ(run({"render", TS_TEST_GAIN_BUNDLE, "--in", inPath, "--out", out, "--quiet"}).code, 0);
    AudioData result = readWave(out);
    ASSERT_EQ(result.channels.size(), 2u) << "the third input channel has no bus";
    // At its default the gain passes samples unchanged, so each output must equal its input
    // channel exactly.
    EXPECT_EQ(result.channels[0], in.channels[0]);
    EXPECT_EQ(result.channels[1], in.channels[1]);

    // Now only one file channel, so the second input bus gets silence for all 3 frames.
    in.channels.resize(1);
    writeWave(inPath, in);
    ASSERT_EQ(run({"render", TS_TEST_GAIN_BUNDLE, "--in", inPath, "--out", out, "--quiet"}).code, 0);
    result = readWave(out);
    EXPECT_EQ(result.channels[1], std::vector<float>(3, 0.0f)) << "a missing input channel is silent";
}

TEST(HostRender, ARenderWrittenOverAnOldFileKeepsNothingOfIt)
{
    // The old file is written over in place: one longer than the new one must lose its tail, one
    // shorter must grow, and both must end up as the file a render into no file at all makes.
    const std::string fresh = outputPath("written_fresh.wav");
    const std::string out = outputPath("written_over.wav");
    // Removed so the reference render makes a new file rather than writing over a leftover.
    std::filesystem::remove(fresh);
    auto renderInto = [](const std::string& path)
    {
        return run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "noise", "--frames", "5000", "--block", "64",
                    "--out", path, "--quiet"});
    };
    ASSERT_EQ(renderInto(fresh).code, 0);
    // The render's file holds 5000 frames of two 32-bit channels, 40,000 bytes and a header. So
    // 100 bytes is shorter than it and 1 MiB is longer.
    for (const std::size_t oldBytes : {std::size_t{100}, std::size_t{1} << 20})
    {
        // Filled with 0x7f bytes, so any leftover would show in the size or the samples.
        std::ofstream(out, std::ios::binary | std::ios::trunc) << std::string(oldBytes, '\x7f');
        const HostRun r = renderInto(out);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(std::filesystem::file_size(out), std::filesystem::file_size(fresh)) << oldBytes;
        EXPECT_TRUE(readWave(out).channels == readWave(fresh).channels) << oldBytes;
    }

    // Nor may the old file be the input (through another name too, a hard link, which both systems
    // make): it would be written over before it is read.
    const std::string alias = outputPath("written_fresh_alias.wav");
    std::filesystem::remove(alias);
    // A hard link gives the input a second name, so the refusal cannot rest on comparing path
    // strings.
    std::filesystem::create_hard_link(fresh, alias);
    const auto before = std::filesystem::file_size(fresh);
    for (const std::string& sameFile : {fresh, alias})
    {
        const HostRun r = run({"render", TS_TEST_GAIN_BUNDLE, "--in", fresh, "--out", sameFile, "--quiet"});
        // Status 2: refused as a wrong command line, before anything is written.
        EXPECT_EQ(r.code, 2) << sameFile;
        EXPECT_NE(r.err.find("--out names the input file"), std::string::npos) << r.err;
    }
    // The refused renders left the input as it was.
    EXPECT_EQ(std::filesystem::file_size(fresh), before);
}

TEST(HostRender, AFileRenderEqualsTheSameRenderDoneInMemoryBlockByBlock)
{
    // Long enough for many chunks between the reading, rendering and writing threads, and a short
    // last one; block sizes that cross the chunks' ends; gain changes on samples in between.
    const AudioData in = generateSignal("noise", 2, 300'001, 44100.0);
    const std::string inPath = outputPath("streamed_in.wav");
    const std::string outPath = outputPath("streamed_out.wav");
    writeWave(inPath, in);
    const HostRun r =
        run({"render", TS_TEST_GAIN_BUNDLE, "--in", inPath, "--out", outPath, "--block", "7,640,13", "--set",
             "0=0.25@1000", "--set", "0=0.75@131073", "--set", "0=1@299999", "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;

    // The same render done in this process through render(), for a bit-for-bit comparison with the
    // streamed file.
    Vst3Module module(TS_TEST_GAIN_BUNDLE);
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext);
    PluginInstance instance(module.factory(), *context.get());
    RenderSettings settings;
    settings.blockSizes = {7, 640, 13};
    // Each change is a sample, a parameter id and a normalised value, matching the --set options
    // given to the tool above.
    settings.changes = {{1000, 0, 0.25}, {131073, 0, 0.75}, {299999, 0, 1.0}};
    const AudioData expected = render(instance, *context.get(), in, settings);
    const AudioData streamed = readWave(outPath);
    ASSERT_EQ(streamed.channels.size(), 2u);
    EXPECT_TRUE(streamed.channels == expected.channels) << "the same samples, bit for bit";
    // Guards against both sides passing the input through unchanged, which would make them agree
    // trivially.
    EXPECT_NE(streamed.channels[0][200'000], in.channels[0][200'000]) << "the gain changed it";
}

// Windows sets a process no file size limit: the full disk this stands in for has no such stand-in.
#if !defined(_WIN32)
TEST(HostRender, AFileThatCannotGrowStopsTheRenderWithItsError)
{
    // A file size limit makes the output fail midway, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above, and an ignored signal stays ignored across exec, so the child
    // ts_host gets failing writes instead of being killed. The file size limit is inherited by the
    // child too.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // 1 MiB, while ten seconds of noise at 48 kHz in two 32-bit channels is about 3.84 MB, so the
    // write fails well before the end.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string out = outputPath("too_long.wav");
    const HostRun r =
        run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "noise", "--length", "10", "--out", out});
    // Restored right after the run, before any check, so later tests write without the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write " + out + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no summary of a failed render";
}
#endif

// Windows is left out: the same writer, and a 4 GiB file under Wine's file layer takes minutes.
#if !defined(_WIN32)
// A file past 4 GiB is finished as RF64 and reads back whole, through ts_host's reader and through
// libsndfile on its own: one channel of silence with a mark at each end, fed as fast as it goes.
TEST(HostWaveWriter, AFilePastFourGibibytesIsWrittenAsRf64AndReadsBackWhole)
{
    const std::string path = outputPath("past_4_gib.wav");
    // Removes the 4 GiB file however the test ends, a failed assertion included.
    struct Removed
    {
        std::string path;
        ~Removed() { std::filesystem::remove(path); }
    } removed{path};
    // The data passes 2^32 bytes, which the 32-bit sizes of a plain RIFF header cannot hold.
    const int64_t frames = (int64_t{1} << 30) + 4096; // 4 GiB of one channel's floats and 16 KiB more
    {
        WaveWriter writer(path, 1, 48000.0);
        std::vector<float> block(1 << 20, 0.0f);
        // A mark on frame 0. It is cleared after the first block, so no later block repeats it.
        block[0] = 0.25f;
        for (int64_t done = 0; done < frames;)
        {
            const int n =
                static_cast<int>(std::min<int64_t>(static_cast<int64_t>(block.size()), frames - done));
            // 2^30 + 4096 frames are 1024 whole blocks of 2^20 and a last block of 4096. The mark
            // -0.75 goes on that block's index 4095, the file's final frame.
            if (done + n == frames)
                block[static_cast<std::size_t>(n - 1)] = -0.75f;
            writer.writeFrames(block.data(), 1, n);
            block[0] = 0.0f;
            done += n;
        }
        // Closed explicitly, so the file is complete before the checks below open it.
        writer.close();
    }
    std::string head(64, '\0');
    // Bytes 0 to 3 hold the file's form, and 12 to 15 the first chunk after the WAVE id. An RF64
    // file keeps its 64-bit sizes in a ds64 chunk there.
    std::ifstream(path, std::ios::binary).read(head.data(), 64);
    EXPECT_EQ(head.substr(0, 4), "RF64");
    EXPECT_EQ(head.substr(12, 4), "ds64");
    host_testing::expectPlainFloatFormat(path, 1, 48000);
    EXPECT_EQ(host_testing::soxWarnings(path), "");

    // Read back in the same 2^20-frame pieces. Only the first sample of the first read and the
    // last sample of the last read are kept.
    WaveReader reader(path);
    ASSERT_EQ(reader.frames(), frames);
    EXPECT_EQ(reader.missingFrames(), 0);
    std::vector<float> samples(1 << 20);
    float* channel = samples.data();
    float first = 0.0f;
    float last = 0.0f;
    for (int64_t done = 0; done < frames;)
    {
        const int n =
            static_cast<int>(std::min<int64_t>(static_cast<int64_t>(samples.size()), frames - done));
        reader.read(&channel, 1, n);
        first = done == 0 ? samples[0] : first;
        last = samples[static_cast<std::size_t>(n - 1)];
        done += n;
    }
    EXPECT_EQ(first, 0.25f);
    EXPECT_EQ(last, -0.75f);

    // libsndfile opens the file on its own, so the format is checked beyond what ts_host's own
    // reader accepts.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.channels, 1);
    float end[2] = {};
    // Seeking to the last two frames avoids reading 4 GiB a second time.
    EXPECT_EQ(sf_seek(file, frames - 2, SEEK_SET), frames - 2);
    EXPECT_EQ(sf_readf_float(file, end, 2), 2);
    EXPECT_EQ(end[0], 0.0f);
    EXPECT_EQ(end[1], -0.75f);
    sf_close(file);
}
#endif

#if defined(_WIN32)
// A render stopped from its console (Ctrl+Break here: a process group of its own takes no Ctrl+C)
// removes its unfinished file and ends with the status a console process Ctrl+C ends gets, leaving
// the old file as it was.
TEST(HostRender, ARenderStoppedFromTheConsoleRemovesItsUnfinishedFile)
{
    // A folder of its own, so the only names in it are the old file and whatever the render
    // creates.
    const std::string folder = outputPath("console_stop");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string out = folder + "/render.wav";
    // The old file's content, "old", must survive the stopped render.
    std::ofstream(out, std::ios::binary) << "old";
    // An hour of noise, so the render is still running when it is stopped.
    std::wstring command = L"\"" + std::filesystem::path(TS_HOST_TOOL).wstring() + L"\" render \"" +
                           std::filesystem::path(TS_TEST_GAIN_BUNDLE).wstring() +
                           L"\" --signal noise --length 3600 --quiet --out \"" +
                           std::filesystem::path(out).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CREATE_NEW_PROCESS_GROUP lets the break event go to this child's group alone rather than to
    // the test process as well.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                               nullptr, nullptr, &startup, &process));
    // Stopped once its unfinished file is there and growing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Any other name in the folder with bytes in it is the unfinished file. It also shows the
    // render has started writing.
    auto unfinished = [&]
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "render.wav" && entry.file_size() > 0)
                return true;
        return false;
    };
    // Polls every 20 ms for at most 60 s. On timeout the break is sent anyway.
    while (!unfinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId) != 0;
    // Read at once, before other calls can replace the last error, for the skip message below.
    const DWORD refusal = GetLastError();
    const bool ended = sent && WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    // A child that did not end is killed and waited for, so it does not outlive the test.
    if (!ended)
    {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 60000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!sent)
    {
        // Wine without a console of its own (its output into files, as CTest runs it) delivers none.
        GTEST_SKIP() << "this console delivers no stop event (error " << refusal << ")";
    }
    EXPECT_TRUE(ended);
    // 0xC000013A is the status Windows gives a console process ended by Ctrl+C.
    EXPECT_EQ(status, 0xC000013Au);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Only the old file is left: the unfinished one was removed.
    EXPECT_EQ(names, std::vector<std::string>{"render.wav"});
    std::ifstream file(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "old");
}
#endif

TEST(HostCommandLine, StateSavedAfterOneRenderRestoresTheNextInstance)
{
    const std::string state = outputPath("gain.state");
    const std::string out = outputPath("gain_state.wav");
    // Normalised 0.25 is set at sample 0, so the state saved after the render holds it.
    ASSERT_EQ(run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc:0.5", "--frames", "64", "--set", "0=0.25@0",
                   "--out", out, "--save-state", state, "--quiet"})
                  .code,
              0);
    // No --set here. The dc 0.5 output can only come out at 0.25 if the loaded state set the gain.
    // The load also runs with no run loop offered.
    const HostRun restored = run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc:0.5", "--frames", "64",
                                  "--out", out, "--load-state", state, "--no-run-loop", "--quiet"});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(readWave(out).channels[0], std::vector<float>(64, 0.25f)) << "the gain of the saved state";

    // What is not a whole state file is refused before anything renders.
    const std::string full = [&]
    {
        std::ifstream file(state, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    // Four bad files: one byte short, one byte extra, a changed eight-byte head, and a 16-byte
    // file that keeps the head and ends in eight 0xff bytes.
    for (const std::string& bad : {full.substr(0, full.size() - 1), full + "x", "TSHSTAT2" + full.substr(8),
                                   std::string("TSHSTAT1\xff\xff\xff\xff\xff\xff\xff\xff", 16)})
    {
        std::ofstream(state, std::ios::binary | std::ios::trunc) << bad;
        const HostRun r = run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--frames", "8", "--out", out,
                               "--load-state", state});
        // Status 1: a bad file, not a wrong command line.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("is no complete ts_host state file"), std::string::npos) << r.err;
    }
}

// A state or preset file larger than any the plug-in reads is refused from its size before a byte
// is read, on both roads (a sparse file: its size costs no disk).
TEST(HostCommandLine, StateAndPresetFilesOverTheLimitAreRefusedFromTheirSize)
{
    const std::string out = outputPath("over_the_limit.wav");
    for (const char* option : {"--load-state", "--load-preset"})
    {
        const std::string big = outputPath("over_the_limit.state");
        // An empty file grown by resize_file, which leaves it sparse where the file system allows.
        std::ofstream(big).close();
        // One byte over the limit is enough to be refused.
        std::filesystem::resize_file(big, preset_files::kMaxPresetFileBytes + 1);
        const HostRun r = run(
            {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--frames", "8", "--out", out, option, big});
        EXPECT_EQ(r.code, 1) << option;
        EXPECT_NE(r.err.find(big), std::string::npos) << option << ": " << r.err;
        EXPECT_NE(
            r.err.find("is larger than " + std::to_string(preset_files::kMaxPresetFileBytes) + " bytes"),
            std::string::npos)
            << option << ": " << r.err;
        std::filesystem::remove(big);
    }
}

TEST(HostCommandLine, WithoutAnOutputFileTheRenderPrintsTheLevelsOnly)
{
    const HostRun r = run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc:0.5", "--frames", "1000", "--block",
                           "64,100", "--set", "0=0.25@0"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Rendered 1000 frames at 48000 Hz, 2 channels\n"), std::string::npos) << r.out;
    // With no --out, the summary names no file to render into.
    EXPECT_EQ(r.out.find("into"), std::string::npos) << r.out;
    // Normalised 0.25 halves the gain, so the dc 0.5 comes out at 0.25.
    EXPECT_NE(r.out.find("1        Left out          0.250000"), std::string::npos) << r.out;
}

TEST(HostCommandLine, MidiControllersAndNotesNeedAPluginThatTakesMidi)
{
    for (const char* option : {"--cc", "--note"})
    {
        const HostRun r = run({"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--frames", "8", "--out",
                               outputPath("unused.wav"), option, "7=0.5@0"});
        // Status 1, a plug-in failure, even though the option itself is well formed.
        EXPECT_EQ(r.code, 1) << option;
        EXPECT_NE(r.err.find("the plug-in takes no MIDI"), std::string::npos) << r.err;
    }
}

TEST(HostInstance, ProcessorAndControllerTalkThroughTheHostsConnection)
{
    Vst3Module module(TS_TEST_GAIN_BUNDLE);
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext);
    PluginInstance instance(module.factory(), *context.get());
    EXPECT_EQ(instance.controller()->getParamNormalized(0), 0.5) << "read from the processor's state";

    RenderSettings settings;
    settings.blockSizes = {64};
    // A render runs the processor, which gives it the chance to send its message to the
    // controller.
    render(instance, *context.get(), generateSignal("sine", 2, 256, 44100.0), settings);
    // Parameter 1 of the controller must come to reflect the render's sample rate as a fraction of
    // 192000.
    EXPECT_DOUBLE_EQ(instance.controller()->getParamNormalized(1), 44100.0 / 192000.0)
        << "the processor's message reached the controller";
}

TEST(HostCommandLine, WrongCommandLinesAreRefusedWithUsageAndMissingPluginsWithFailure)
{
    const std::string out = outputPath("unused.wav");
    // Each line is wrong in one way: no command, an unknown one, both inputs, a value over 1, a
    // set without its sample, a zero block, an unknown signal, an option without its value, a
    // controller past 129, a controller value over 1, a key past 127, a velocity over 1, and
    // --save-state without its file.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"play"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--in", "x.wav", "--out", out},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--set", "0=2@0"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--set", "0=0.5"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--block", "64,0"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "square", "--out", out},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--rate"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--cc", "130=0.5@0"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--cc", "7=64@0"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--note", "128=0.5@0"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--note", "60=1.5@0"},
        {"render", TS_TEST_GAIN_BUNDLE, "--signal", "dc", "--out", out, "--save-state"},
    };
    for (const auto& args : wrong)
    {
        const HostRun r = run(args);
        EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]) << " " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // Failures that need the plug-in or a file give 1 instead of 2.
    EXPECT_EQ(run({"list", "/nonexistent/None.vst3"}).code, 1);
    EXPECT_EQ(run({"render", TS_TEST_GAIN_BUNDLE, "--in", "/nonexistent.wav", "--out", out}).code, 1);
}

// 191 bytes whose LIST chunk holds sub-chunk sizes that wrap around: libsndfile's WAVE parser spins
// on them for minutes.
TEST(HostWaveReader, AFileWhoseHeaderNeverFinishesIsRefusedInTime)
{
    const std::string path = outputPath("endless_header.wav");
    {
        using namespace std::string_literals;
        const std::string bytes = "RIFF:\0\0\0WAVELIST\3\0"s + std::string(110, '\xff') + '\xc7' +
                                  std::string(12, '\xff') +
                                  "\0\0abc\0fmt \x10\0\0\0\1\0\1\0\x44\xac\0\0\x44\xac\0\0\1\0\x08\0"
                                  "data|||||\x09\0\0\1\2\3\4\5\7\x08\0"s;
        // The s suffix lets the literals hold embedded zero bytes. The size check catches any byte
        // lost in editing them.
        ASSERT_EQ(bytes.size(), 191u);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    try
    {
        // A 300 ms limit. The reader must give up and throw rather than wait on the parser.
        WaveReader reader(path, std::chrono::milliseconds(300));
        FAIL() << "opened";
    }
    catch (const std::runtime_error& e)
    {
        // The message names the limit in milliseconds.
        EXPECT_NE(std::string(e.what()).find("its header was still not read after 300 ms"), std::string::npos)
            << e.what();
    }
}

TEST(HostWaveReader, ReadsLongerThanItsPiecesGiveEveryFrameInPlaceAndSilencePastTheEnd)
{
    // Three channels: a read of 30,000 frames takes the file in several pieces of a few thousand.
    const AudioData in = generateSignal("noise", 3, 50'000, 48000.0);
    const std::string path = outputPath("read_in_pieces.wav");
    writeWave(path, in);
    WaveReader reader(path);
    constexpr int kRead = 30'000;
    constexpr int kChannels = 4; // one more than the file holds
    // Filled with -1, so any frame the reader leaves untouched shows as wrong.
    std::vector<std::vector<float>> got(kChannels, std::vector<float>(kRead, -1.0f));
    std::vector<float*> channels;
    for (auto& channel : got)
        channels.push_back(channel.data());
    // Three reads of 30,000 frames cover frames 0 to 89,999 of a 50,000-frame file. The second
    // read crosses the end at 50,000, and the third is silence throughout.
    for (int64_t start = 0; start < 90'000; start += kRead)
    {
        reader.read(channels.data(), kChannels, kRead);
        for (std::size_t c = 0; c < kChannels; ++c)
        {
            for (int f = 0; f < kRead; ++f)
            {
                const auto frame = static_cast<std::size_t>(start + f);
                // The fourth channel and every frame past the end expect 0.
                const float expected =
                    c < in.channels.size() && frame < in.channels[c].size() ? in.channels[c][frame] : 0.0f;
                ASSERT_EQ(got[c][static_cast<std::size_t>(f)], expected)
                    << "channel " << c << ", frame " << frame;
            }
        }
    }
}

TEST(HostWaveReader, ReadsInterleavedFramesOfAllItsChannelsOnly)
{
    const AudioData in = generateSignal("noise", 3, 1000, 48000.0);
    const std::string path = outputPath("read_frames.wav");
    writeWave(path, in);
    WaveReader reader(path);
    // Room for three channels of 600 frames, filled with -1 to show any write.
    std::vector<float> frames(3 * 600, -1.0f);
    EXPECT_FALSE(reader.readFrames(frames.data(), 2, 600)) << "not the file's channel count";
    EXPECT_FALSE(reader.readFrames(frames.data(), 4, 600)) << "not the file's channel count";
    EXPECT_EQ(frames, std::vector<float>(3 * 600, -1.0f)) << "a refused read touches nothing";
    // Two reads of 600 over 1000 frames: the second gives 400 frames of the file, then 200 of
    // silence.
    for (const int64_t start : {0, 600})
    {
        ASSERT_TRUE(reader.readFrames(frames.data(), 3, 600));
        for (std::size_t c = 0; c < 3; ++c)
        {
            for (std::size_t f = 0; f < 600; ++f)
            {
                const auto frame = static_cast<std::size_t>(start) + f;
                const float expected = frame < in.channels[c].size() ? in.channels[c][frame] : 0.0f;
                // Interleaved order: channel c of frame f is at f * 3 + c.
                ASSERT_EQ(frames[f * 3 + c], expected) << "channel " << c << ", frame " << frame;
            }
        }
    }
}

TEST(LevelSummary, InterleavedFramesMeasureAsTheSameBlocksChannelByChannel)
{
    // Channel counts on both sides of the four lanes, blocks on both sides of the runs of eight;
    // the sums must agree to the last bit, as the printed levels come from either form.
    for (const int count : {1, 3, 4, 5, 64, 67})
    {
        const AudioData audio = generateSignal("noise", count, 1500, 48000.0);
        LevelMeter byChannel;
        LevelMeter byFrame;
        int64_t start = 0;
        // The sizes sum to 1500, the signal's length, so both meters see every frame exactly once.
        // The size 0 checks that an empty block changes nothing.
        for (const int n : {0, 1, 7, 8, 9, 512, 963})
        {
            std::vector<const float*> channels;
            std::vector<float> frames(static_cast<std::size_t>(count) * static_cast<std::size_t>(n));
            // The same block is laid out two ways: pointers into each channel for write, and an
            // interleaved copy for writeFrames.
            for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c)
            {
                channels.push_back(audio.channels[c].data() + start);
                for (std::size_t f = 0; f < static_cast<std::size_t>(n); ++f)
                    frames[f * static_cast<std::size_t>(count) + c] =
                        audio.channels[c][static_cast<std::size_t>(start) + f];
            }
            byChannel.write(channels.data(), count, n);
            EXPECT_TRUE(byFrame.writeFrames(frames.data(), count, n));
            start += n;
        }
        const std::vector<ChannelLevel> expected = byChannel.levels();
        const std::vector<ChannelLevel> got = byFrame.levels();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t c = 0; c < got.size(); ++c)
        {
            EXPECT_EQ(got[c].peak, expected[c].peak) << count << " channels, channel " << c;
            EXPECT_EQ(got[c].rms, expected[c].rms) << count << " channels, channel " << c;
        }
    }
}

TEST(LevelSummary, PeakAndRmsPerChannel)
{
    AudioData audio;
    audio.channels = {{0.5f, -0.5f, 0.5f, -0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    const auto levels = measureLevels(audio);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_DOUBLE_EQ(levels[0].peak, 0.5);
    // Alternating ±0.5 has RMS 0.5, and a single 1 among four samples has RMS sqrt(1/4) = 0.5.
    EXPECT_DOUBLE_EQ(levels[0].rms, 0.5);
    EXPECT_DOUBLE_EQ(levels[1].peak, 0.0);
    EXPECT_DOUBLE_EQ(levels[2].rms, 0.5);
    std::ostringstream text;
    // One name for three channels, so channels 2 and 3 print with a blank name column.
    printLevels(text, levels, {"a"});
    // 0.5 is -6.02 dBFS (20 log10 0.5), and channels are numbered from 1.
    EXPECT_NE(text.str().find("1        a                 0.500000  -6.02      0.500000  -6.02\n"),
              std::string::npos)
        << text.str();
    // A silent channel prints -inf for both peak and RMS.
    EXPECT_NE(text.str().find("2                          0.000000  -inf       0.000000  -inf\n"),
              std::string::npos);
}

TEST(TestSignal, GeneratedSignalsHaveTheirShapes)
{
    const AudioData sine = generateSignal("sine:1000", 2, 48, 48000.0);
    // 1 kHz at 48 kHz is 48 samples a period, so sample 12 is the sine's peak, amplitude 0.5.
    EXPECT_FLOAT_EQ(sine.channels[0][12], 0.5f) << "a quarter period of 1 kHz at 48 kHz";
    EXPECT_NE(sine.channels[1][12], sine.channels[0][12]) << "channels a semitone apart";
    const AudioData impulse = generateSignal("impulse", 1, 3, 48000.0);
    EXPECT_EQ(impulse.channels[0], (std::vector<float>{1.0f, 0.0f, 0.0f}));
    const AudioData noise = generateSignal("noise", 1, 1000, 48000.0);
    EXPECT_EQ(noise.channels, generateSignal("noise", 1, 1000, 48000.0).channels) << "reproducible";
    const auto levels = measureLevels(noise);
    // Noise stays within ±0.5. Uniform noise over that range has an RMS of about 0.29, so above
    // 0.2 shows it is not near silence.
    EXPECT_LE(levels[0].peak, 0.5);
    EXPECT_GT(levels[0].rms, 0.2);
    // A level that is not a number is refused with invalid_argument.
    EXPECT_THROW(generateSignal("dc:x", 1, 1, 48000.0), std::invalid_argument);
}

// A timer handler that counts its calls. Once unregisterFrom is set, it unregisters itself from
// inside its own callback.
struct CountingTimer : vst3::RefCounted, vst3::ITimerHandler
{
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
    {
        return vst3::findInterface<vst3::ITimerHandler>(this, iid, obj) ? vst3::kResultOk
                                                                        : vst3::kNoInterface;
    }
    vst3::uint32 addRef() override { return addRefCount(); }
    vst3::uint32 release() override { return releaseCount(); }
    void onTimer() override
    {
        ++ticks;
        if (unregisterFrom)
        {
            unregisterFrom->unregisterTimer(this);
        }
    }
    int ticks = 0;
    // Not owned. Null means the timer keeps firing.
    HostContext* unregisterFrom = nullptr;
};

TEST(HostContext, RunLoopTimersFireWhenDueAndMayUnregisterThemselves)
{
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext);
    // The run loop is found by querying the host application interface, as a plug-in would find
    // it.
    auto runLoop = vst3::Ptr<vst3::IRunLoop>::adopt(
        vst3::queryFace<vst3::IRunLoop>(static_cast<vst3::IHostApplication*>(context.get())));
    ASSERT_TRUE(runLoop) << "plug-ins find the run loop through the host context";

    // false makes the context without a run loop.
    auto without = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    EXPECT_FALSE(vst3::Ptr<vst3::IRunLoop>::adopt(
        vst3::queryFace<vst3::IRunLoop>(static_cast<vst3::IHostApplication*>(without.get()))))
        << "a context made without a run loop offers none";

    auto timer = vst3::Ptr<CountingTimer>::adopt(new CountingTimer);
    EXPECT_EQ(runLoop->registerTimer(timer.get(), 1), vst3::kResultOk);
    // Registering the same handler twice is refused.
    EXPECT_EQ(runLoop->registerTimer(timer.get(), 1), vst3::kInvalidArgument);
    // 3 ms against a 1 ms period, yet the pump runs the timer once, not once per elapsed period.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    context->pump();
    EXPECT_EQ(timer->ticks, 1);

    // From now on the timer unregisters itself while the pump is running it.
    timer->unregisterFrom = context.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    context->pump();
    EXPECT_EQ(timer->ticks, 2);
    // The timer that unregistered itself is gone from the context.
    EXPECT_EQ(context->timerCount(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    context->pump();
    // No tick after it was unregistered.
    EXPECT_EQ(timer->ticks, 2);
}

#if !defined(_WIN32)
// Counts the times its descriptor is reported readable, reading what is there.
class CountingReader : public vst3::RefCounted, public vst3::IEventHandler
{
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
    {
        return vst3::findInterface<vst3::IEventHandler>(this, iid, obj) ? vst3::kResultOk
                                                                        : vst3::kNoInterface;
    }
    vst3::uint32 addRef() override { return addRefCount(); }
    vst3::uint32 release() override { return releaseCount(); }
    // Reads up to 64 bytes so the pipe is drained and does not stay readable. The count read is
    // not used.
    void onFDIsSet(vst3::FileDescriptor fd) override
    {
        ++calls;
        char buffer[64];
        [[maybe_unused]] const ssize_t got = read(fd, buffer, sizeof buffer);
    }
    int calls = 0;
};

// The run loop sleeps until its next timer is due or a descriptor has input, rather than waking
// to look; a descriptor that hangs up is told once and does not keep the loop awake. Both ways of
// driving it: a wait and then a pump, or both in one call that tells the handlers from the wait's
// own poll.
TEST(HostContext, WaitsForTheNextTimerOrInputAndIgnoresAHungUpDescriptor)
{
    using Clock = HostContext::Clock;
    using std::chrono::milliseconds;
    using Drive = std::function<void(HostContext&, Clock::time_point)>;
    const std::pair<const char*, Drive> drivers[] = {
        {"waitForWork, then pump",
         [](HostContext& context, Clock::time_point until)
         {
             context.waitForWork(until);
             context.pump();
         }},
        {"waitAndPump", [](HostContext& context, Clock::time_point until) { context.waitAndPump(until); }},
    };
    for (const auto& [name, drive] : drivers)
    {
        SCOPED_TRACE(name);
        auto context = vst3::Ptr<HostContext>::adopt(new HostContext);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        auto reader = vst3::Ptr<CountingReader>::adopt(new CountingReader);
        // The pipe's read end is the watched descriptor.
        ASSERT_EQ(context->registerEventHandler(reader.get(), pipeFds[0]), vst3::kResultOk);

        // Input wakes the wait long before its end.
        ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
        auto start = Clock::now();
        drive(*context.get(), start + std::chrono::seconds(30));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(reader->calls, 1);

        // Nothing to do: the wait lasts until the timer is due, which then runs.
        auto timer = vst3::Ptr<CountingTimer>::adopt(new CountingTimer);
        // A 60 ms period with a 30 s deadline: the wait must end near 60 ms, checked as at least
        // 50 ms and under 10 s.
        ASSERT_EQ(context->registerTimer(timer.get(), 60), vst3::kResultOk);
        start = Clock::now();
        drive(*context.get(), start + std::chrono::seconds(30));
        EXPECT_GE(Clock::now() - start, milliseconds(50));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(timer->ticks, 1);
        EXPECT_EQ(reader->calls, 1);
        context->unregisterTimer(timer.get());

        // The writer goes: the reader hears of it once, and the loop sleeps on through its wait.
        close(pipeFds[1]);
        // Closing the write end makes the read end report a hang-up. A drive whose deadline is now
        // collects that one report.
        drive(*context.get(), Clock::now());
        EXPECT_EQ(reader->calls, 2);
        start = Clock::now();
        // The 60 ms wait must now sleep its full length, not wake again for the hung-up
        // descriptor.
        drive(*context.get(), start + milliseconds(60));
        EXPECT_GE(Clock::now() - start, milliseconds(50));
        EXPECT_EQ(reader->calls, 2);

        context->unregisterEventHandler(reader.get());
        close(pipeFds[0]);
    }
}
#else
// On Windows the run loop's wait wakes for the thread's window messages (there are no descriptors)
// and dispatches them; otherwise it sleeps until its next timer is due.
TEST(HostContext, WaitsForTheNextTimerOrAWindowMessageAndDispatchesIt)
{
    using Clock = HostContext::Clock;
    using std::chrono::milliseconds;
    // Static, so the window procedure, a lambda without captures, can count without capturing
    // anything.
    static int delivered = 0;
    WNDCLASSW windowClass{};
    // A lambda without captures converts to the window procedure's function pointer type.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT
    {
        if (message == WM_APP)
            ++delivered;
        return DefWindowProcW(window, message, w, l);
    };
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ts_host_test_run_loop";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    // HWND_MESSAGE makes a message-only window: it receives posted messages and is never shown.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    auto context = vst3::Ptr<HostContext>::adopt(new HostContext);
    // There are no descriptors on Windows, so registering one is not implemented.
    EXPECT_EQ(context->registerEventHandler(nullptr, 3), vst3::kNotImplemented);

    // A message wakes the wait long before its end, and the wait dispatches it.
    ASSERT_TRUE(PostMessageW(window, WM_APP, 0, 0));
    auto start = Clock::now();
    context->waitAndPump(start + std::chrono::seconds(30));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(delivered, 1);

    // A pump alone dispatches what waits, without waiting.
    ASSERT_TRUE(PostMessageW(window, WM_APP, 0, 0));
    // The message is dispatched even though no wait came before the pump.
    context->pump();
    EXPECT_EQ(delivered, 2);

    // Nothing to do: the wait lasts until the timer is due, which then runs.
    auto timer = vst3::Ptr<CountingTimer>::adopt(new CountingTimer);
    ASSERT_EQ(context->registerTimer(timer.get(), 60), vst3::kResultOk);
    start = Clock::now();
    context->waitAndPump(start + std::chrono::seconds(30));
    EXPECT_GE(Clock::now() - start, milliseconds(50));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(timer->ticks, 1);
    context->unregisterTimer(timer.get());

    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}
#endif

// A host's editor runs a fast tick and a slower one: the loop runs the slower on the faster's
// wakes rather than waking for it alone, and both keep their rates.
TEST(HostContext, TimersOfDifferentPeriodsShareTheirWakes)
{
    using Clock = HostContext::Clock;
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext);
    auto fast = vst3::Ptr<CountingTimer>::adopt(new CountingTimer);
    auto slow = vst3::Ptr<CountingTimer>::adopt(new CountingTimer);
    ASSERT_EQ(context->registerTimer(fast.get(), 15), vst3::kResultOk);
    ASSERT_EQ(context->registerTimer(slow.get(), 35), vst3::kResultOk);
    int wakes = 0;
    int slowAlone = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(700);
    while (Clock::now() < end)
    {
        context->waitForWork(end);
        // Ticks are noted after the wait and before the pump. A pump that advances the slow timer
        // but not the fast one counts as a wake for the slow timer alone.
        const int fastBefore = fast->ticks;
        const int slowBefore = slow->ticks;
        context->pump();
        ++wakes;
        if (slow->ticks != slowBefore && fast->ticks == fastBefore)
            ++slowAlone;
    }
    EXPECT_EQ(slowAlone, 0) << "of " << wakes << " wakes";
    // 700 ms: about 46 fast ticks and 20 slow ones, never more; fewer when a loaded machine stalls
    // the loop or the system's waits end late (Windows rounds a wait up to its 15.6 ms clock).
    EXPECT_GE(fast->ticks, 15);
    // The bounds 48 and 21 allow a tick or two above the expected counts, for where the first due
    // times fall.
    EXPECT_LE(fast->ticks, 48);
    EXPECT_GE(slow->ticks, 7);
    EXPECT_LE(slow->ticks, 21);
    // Unregistered before the context and the timers are released.
    context->unregisterTimer(fast.get());
    context->unregisterTimer(slow.get());
}

} // namespace
