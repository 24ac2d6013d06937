#include "modules/builtin/files/os_command.h"

#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/files/command_line.h"
#ifdef _WIN32
#include "modules/builtin/files/windows_command_spawner.h"
#include "platform/library.h"
#else
#include "modules/builtin/files/posix_command_spawner.h"
#endif
#include "modules/builtin/files/testing/absolute_root.h"
#include "modules/builtin/files/testing/message_boxes.h"

#include "engine/core/plug.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/util/utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
// Records the starts asked of it, on whichever thread asks.
class FakeSpawner : public ICommandSpawner
{
public:
    struct Call
    {
        std::vector<std::string> arguments;
        int64_t sampleTime;
        std::thread::id thread;
    };

    bool Spawn(const std::vector<std::string>& arguments, int64_t sampleTime, std::string& error) override
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({arguments, sampleTime, std::this_thread::get_id()});
        if (fails)
            error = "No such file or directory";
        return !fails;
    }
    int32_t ReapEnded() override { return 0; }

    std::vector<Call> Calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<int64_t> Times()
    {
        std::vector<int64_t> times;
        for (const Call& call : Calls())
            times.push_back(call.sampleTime);
        return times;
    }

    bool fails = false;

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// One "OS Command" on a bench with a fake spawner and a queue for its messages.
struct CommandBench
{
    CommandBench()
    {
        shell_.guiQueue = &queue_;
        bench_.SetShell(&shell_);
    }

    // An "OS Command" whose document gives "Command" the text `command`.
    ug_system_command* Add(const std::string& command, std::chrono::milliseconds interval = {})
    {
        std::string escaped;
        for (char c : command)
            escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        auto* module = static_cast<ug_system_command*>(
            bench_.AddModule(registeredType(u"OS Command"), "<Plug Idx=\"1\" Default=\"" + escaped + "\"/>"));
        module->SetSpawner(spawner_);
        module->SetMinimumInterval(interval);
        trigger_ = bench_.Input(module, u"Trigger in");
        return module;
    }

    std::vector<std::u16string> Messages() { return readMessageBoxes(queue_); }

    // Runs until the spawner was asked `count` times, then a while longer for any further start.
    void RunForStarts(size_t count)
    {
        EXPECT_TRUE(bench_.RunUntil([&] { return spawner_->Calls().size() >= count; }));
        bench_.Run(4000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bench_.Run(400);
    }

    FakeShellDsp shell_;
    lock_free_fifo queue_{4096};
    ModuleTestBench bench_;
    std::shared_ptr<FakeSpawner> spawner_ = std::make_shared<FakeSpawner>();
    UPlug* trigger_ = nullptr;
};

class OsCommandTest : public ::testing::Test, public CommandBench
{
};

struct TriggerCase
{
    const char* name;
    std::vector<std::pair<int64_t, float>> volts; // single values at their times
    std::vector<int64_t> starts;
};

// Each rise through 3.33 V starts the command at its own sample; only a fall below 1.67 V lets the
// next rise count.
TEST_F(OsCommandTest, TriggerHysteresisStartsAtEachRisingSample)
{
    const TriggerCase cases[] = {
        {"RiseFallTo2Rise", {{0, 0.0f}, {100, 5.0f}, {200, 2.0f}, {300, 5.0f}}, {100}},
        {"RiseFallTo1Rise", {{0, 0.0f}, {100, 5.0f}, {200, 1.0f}, {300, 5.0f}}, {100, 300}},
        {"NearTheLevels",
         {{0, 0.0f}, {100, 3.3f}, {210, 3.4f}, {300, 1.7f}, {420, 3.4f}, {500, 1.6f}, {633, 3.4f}},
         {210, 633}},
        {"StartsHigh", {{0, 5.0f}, {150, 0.0f}, {250, 10.0f}}, {0, 250}},
    };
    for (const TriggerCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        CommandBench fixture; // a bench of its own for each case
        fixture.Add(TS_ABSOLUTE_ROOT "bin/true");
        for (const auto& [time, volts] : row.volts)
            fixture.bench_.SetVolts(fixture.trigger_, time, volts);
        fixture.RunForStarts(row.starts.size());
        EXPECT_EQ(fixture.spawner_->Times(), row.starts);
        for (const FakeSpawner::Call& call : fixture.spawner_->Calls())
        {
            EXPECT_EQ(call.arguments, std::vector<std::string>{TS_ABSOLUTE_ROOT "bin/true"});
            EXPECT_NE(call.thread, std::this_thread::get_id()); // never on the audio thread
        }
        EXPECT_TRUE(fixture.Messages().empty());
    }
}

TEST_F(OsCommandTest, StreamingTriggerStartsAtEveryCrossingAndSleepsAfter)
{
    ug_base* module = Add(TS_ABSOLUTE_ROOT "bin/echo \"a b\"");
    // A 5 V square wave rising at 37, 137, 237 (its samples at the levels do not count).
    bench_.SetStream(trigger_, 0, [](int64_t t) { return t >= 37 && (t - 37) % 100 < 50 ? 0.5f : 0.0f; });
    bench_.SetVolts(trigger_, 300, 0.0f);
    RunForStarts(3);
    EXPECT_EQ(spawner_->Times(), (std::vector<int64_t>{37, 137, 237}));
    ASSERT_FALSE(spawner_->Calls().empty());
    EXPECT_EQ(spawner_->Calls().front().arguments,
              (std::vector<std::string>{TS_ABSOLUTE_ROOT "bin/echo", "a b"}));
    EXPECT_TRUE(bench_.IsAsleep(module));
}

// A command that does not come from the document, or that cannot be run as it stands, starts
// nothing; the refusal is shown once. An empty command starts nothing and shows nothing.
TEST_F(OsCommandTest, RefusedCommandsStartNothingAndAreShownOnce)
{
    struct RefusalCase
    {
        const char* name;
        const char* document; // null: "Command" fed by another module
        std::u16string message;
    };
    const std::u16string title = u"OS Command : ";
    const RefusalCase cases[] = {
        {"FromAnotherModule", nullptr, title + std::u16string(ug_system_command::kNotFromDocument)},
        {"RelativeProgram", "echo hi", title + decodeUtf8(command_errors::kNotAbsolute)},
        {"OpenQuote", TS_ABSOLUTE_ROOT "bin/echo \"hi", title + decodeUtf8(command_errors::kUnclosedQuote)},
        {"Empty", "", u""},
    };
    for (const RefusalCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        CommandBench fixture;
        ug_system_command* module = fixture.Add(row.document ? row.document : TS_ABSOLUTE_ROOT "bin/true");
        if (!row.document)
        {
            // A parameter, preset or panel text reaches the pin through another module.
            UPlug* command = fixture.bench_.Input(module, u"Command");
            fixture.bench_.SetValue(command, 0, std::u16string_view(u"" TS_ABSOLUTE_ROOT "bin/true"));
            fixture.bench_.SetValue(command, 50, std::u16string_view(u"" TS_ABSOLUTE_ROOT "bin/false"));
        }
        for (int64_t t : {100, 300, 500})
        {
            fixture.bench_.SetVolts(fixture.trigger_, t, 5.0f);
            fixture.bench_.SetVolts(fixture.trigger_, t + 100, 0.0f);
        }
        fixture.RunForStarts(0);
        EXPECT_TRUE(fixture.spawner_->Calls().empty());
        const std::vector<std::u16string> shown = fixture.Messages();
        EXPECT_EQ(shown, row.message.empty() ? std::vector<std::u16string>{}
                                             : std::vector<std::u16string>{row.message});
    }
}

// Starts closer together than the minimum interval are skipped and shown once; a failed start is
// shown once with its reason.
TEST_F(OsCommandTest, FastTriggersAreLimitedAndFailuresShownOnce)
{
    Add(TS_ABSOLUTE_ROOT "bin/true", ug_system_command::kMinimumInterval);
    bench_.SetStream(trigger_, 0, [](int64_t t) { return t % 10 < 5 ? 0.0f : 0.5f; });
    bench_.SetVolts(trigger_, 400, 0.0f);
    RunForStarts(1);
    EXPECT_EQ(spawner_->Times(), std::vector<int64_t>{5});
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"OS Command : " +
                                                      std::u16string(ug_system_command::kTooFastText)});

    CommandBench failing;
    failing.spawner_->fails = true;
    failing.Add(TS_ABSOLUTE_ROOT "no/such/program");
    for (int64_t t : {100, 300})
    {
        failing.bench_.SetVolts(failing.trigger_, t, 5.0f);
        failing.bench_.SetVolts(failing.trigger_, t + 100, 0.0f);
    }
    failing.RunForStarts(2);
    EXPECT_EQ(failing.Messages(), std::vector<std::u16string>{u"OS Command : Can't start: " TS_ABSOLUTE_ROOT
                                                              "no/such/program: No such file or directory"});
}

#ifndef TS_COMMAND_PROBE
#error "TS_COMMAND_PROBE names the test program the real spawner starts"
#endif

std::vector<std::string> linesOf(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs the bench until the probe's file reads whole (its last line is the probe's "pid N") and
// returns its lines. Seeing the file is not enough: under Wine a file just renamed into place can
// be seen a moment before it opens.
std::vector<std::string> probeLines(ModuleTestBench& bench, const std::filesystem::path& out)
{
    std::vector<std::string> lines;
    bench.RunUntil(
        [&]
        {
            lines = linesOf(out);
            return !lines.empty() && lines.back().rfind("pid ", 0) == 0;
        });
    return lines;
}

#ifndef _WIN32
// The real spawner runs the program itself (no shell: the shell's characters arrive as they
// stand), passes no descriptor beyond 0, 1 and 2, and reaps the child once it ends.
TEST_F(OsCommandTest, RealSpawnerStartsTheProgramWithoutAShellAndReapsIt)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "os_command_test";
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = folder / "out.txt";
    std::filesystem::remove(out);
    const std::filesystem::path marker = folder / "marker";
    std::filesystem::remove(marker);

    // A descriptor that would leak into the child without the spawner's closing.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);

    spawner_.reset();
    auto* module = static_cast<ug_system_command*>(
        bench_.AddModule(registeredType(u"OS Command"),
                         "<Plug Idx=\"1\" Default=\"" + std::string(TS_COMMAND_PROBE) + " " + out.string() +
                             " &quot;two words&quot; ; touch " + marker.string() + " | $HOME\"/>"));
    module->SetSpawner(std::make_shared<PosixCommandSpawner>());
    trigger_ = bench_.Input(module, u"Trigger in");
    bench_.SetVolts(trigger_, 10, 5.0f);
    const std::vector<std::string> lines = probeLines(bench_, out);
    ::close(leaky);

    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"two words", ";", "touch", marker.string(), "|", "$HOME"}));
    std::vector<std::string> descriptors;
    for (const std::string& line : lines)
    {
        if (line.rfind("fd ", 0) == 0)
            descriptors.push_back(line);
    }
    EXPECT_EQ(descriptors, (std::vector<std::string>{"fd 0", "fd 1", "fd 2"}));
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Once ended, the child is reaped by the worker: no zombie is left to answer a signal.
    ASSERT_EQ(lines.back().rfind("pid ", 0), 0u);
    const pid_t child = std::stoi(lines.back().substr(4));
    EXPECT_TRUE(bench_.RunUntil([&] { return ::kill(child, 0) != 0 && errno == ESRCH; }));
    std::filesystem::remove_all(folder);
}

// A child still running when its module goes (a patch reload, the module removed, the plug-in closed)
// is reaped once it ends, without the module waiting for it: no zombie stays behind.
TEST(OsCommandChildren, AChildStillRunningWhenItsModuleGoesIsReapedOnceItEnds)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "os_command_orphan";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = folder / "out.txt";
    const std::filesystem::path release = folder / "release";

    pid_t child = -1;
    {
        ModuleTestBench bench;
        auto* module = static_cast<ug_system_command*>(
            bench.AddModule(registeredType(u"OS Command"),
                            "<Plug Idx=\"1\" Default=\"" + std::string(TS_COMMAND_PROBE) + " " +
                                out.string() + " --wait-for=" + release.string() + "\"/>"));
        module->SetSpawner(std::make_shared<PosixCommandSpawner>());
        bench.SetVolts(bench.Input(module, u"Trigger in"), 10, 5.0f);
        const std::vector<std::string> lines = probeLines(bench, out);
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines.back().rfind("pid ", 0), 0u);
        child = std::stoi(lines.back().substr(4));
        ASSERT_EQ(::kill(child, 0), 0) << "still running";
    } // the module goes with its bench

    std::ofstream(release).put('\n');
    // A zombie still answers kill(pid, 0); a reaped child is gone.
    bool reaped = false;
    for (int i = 0; i < 1000 && !reaped; ++i)
    {
        reaped = ::kill(child, 0) != 0 && errno == ESRCH;
        if (!reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reaped);
    std::filesystem::remove_all(folder);
}

TEST(PosixCommandSpawner, RefusesWhatItCannotStart)
{
    PosixCommandSpawner spawner;
    std::string error;
    EXPECT_FALSE(spawner.Spawn({"true"}, 0, error)); // never searched for on PATH
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(spawner.Spawn({"/no/such/program"}, 0, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(spawner.ReapEnded(), 0);
}

#else
// The real spawner runs the program itself, with no shell between: the arguments arrive whole,
// quotes and shell characters as they stand.
TEST_F(OsCommandTest, RealSpawnerStartsTheProgramWithoutAShell)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "os_command_test";
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = folder / "out.txt";
    std::filesystem::remove(out);

    spawner_.reset();
    // The probe is built beside this program; the build's own path of it is no Windows path.
    const std::string probe = platform::ownModuleFolder() + "ts_command_probe.exe";
    auto* module = static_cast<ug_system_command*>(bench_.AddModule(
        registeredType(u"OS Command"), "<Plug Idx=\"1\" Default=\"" + probe + " " + out.string() +
                                           " &quot;two words&quot; say\\&quot;hi\\&quot; ; | %PATH% " +
                                           "&quot;ends\\\\&quot;\"/>"));
    module->SetSpawner(std::make_shared<WindowsCommandSpawner>());
    trigger_ = bench_.Input(module, u"Trigger in");
    bench_.SetVolts(trigger_, 10, 5.0f);
    const std::vector<std::string> lines = probeLines(bench_, out);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"two words", "say\"hi\"", ";", "|", "%PATH%", "ends\\"}));
    std::filesystem::remove_all(folder);
}

TEST(WindowsCommandSpawner, RefusesWhatItCannotStart)
{
    WindowsCommandSpawner spawner;
    std::string error;
    EXPECT_FALSE(spawner.Spawn({"cmd.exe"}, 0, error)); // never searched for on PATH
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(spawner.Spawn({"C:\\no\\such\\program.exe"}, 0, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(spawner.ReapEnded(), 0);
}
#endif

TEST(OsCommand, PinsAsDescribed)
{
    std::unique_ptr<ug_base> module(registeredType(u"OS Command").CreateRoutine()());
    const std::vector<PinRow> pins = describedPins(*module);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0], (PinRow{u"Trigger in", 0, 5, u"0", u"", 1}));
    EXPECT_EQ(pins[1], (PinRow{u"Command", 0, 1, u"", u"", 0}));
}
} // namespace
