// Envelopes, delays, clocked logic and the modules that hand work to the worker thread must not
// allocate on the audio thread once running: this program counts every global allocation while
// their inputs change, including a delay-time change that clears the delay line.
#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/files/os_command.h"
#include "modules/builtin/files/testing/absolute_root.h"
#include "modules/builtin/files/testing/wave_builder.h"

#include "engine/core/testing/allocation_counter.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/util/utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
float square(int64_t t, int64_t period)
{
    return (t / (period / 2)) % 2 ? 0.5f : 0.0f;
}
} // namespace

TEST(BuiltinSteadyState, ChangingInputsAllocateNothing)
{
    // No probe: capturing the outputs would allocate.
    ModuleTestBench bench;
    ug_base* adsr = bench.AddModule(registeredType(u"ADSR"));
    ug_base* delay = bench.AddModule(registeredType(u"Delay2"));
    ug_base* shift = bench.AddModule(registeredType(u"Shift Register"));
    ug_base* counter =
        bench.AddModule(registeredType(u"Step Counter"), R"(<Plug AutoCopy="2"/><Plug AutoCopy="2"/>)");
    ug_base* monostable = bench.AddModule(registeredType(u"Monostable"));
    ug_base* gate =
        bench.AddModule(registeredType(u"AND Gate"), R"(<Plug AutoCopy="1"/><Plug AutoCopy="1"/>)");

    bench.SetStream(bench.Input(adsr, u"Gate"), 0, [](int64_t t) { return square(t, 3000); });
    UPlug* delayTime = bench.Input(delay, u"Delay Time (secs)");
    bench.SetStream(bench.Input(delay, u"Signal In"), 0, [](int64_t t) { return square(t, 50); });
    bench.SetStream(bench.Input(shift, u"Clock"), 0, [](int64_t t) { return square(t, 64); });
    bench.SetStream(bench.Input(counter, u"Clock"), 0, [](int64_t t) { return square(t, 40); });
    bench.SetStream(bench.Input(monostable, u"Signal in"), 0, [](int64_t t) { return square(t, 900); });
    bench.SetStream(bench.Input(gate->plugs[1]), 0, [](int64_t t) { return square(t, 30); });
    bench.SetStream(bench.Input(gate->plugs[2]), 0, [](int64_t t) { return square(t, 70); });
    for (int32_t k = 0; k < 20; ++k)
        bench.SetValue(delayTime, k * 1000, k % 2 ? 9.5f : 0.01f);
    bench.Run(2000);

    startCountingAllocations();
    bench.Run(18000);
    EXPECT_EQ(stopCountingAllocations(), 0);
}

namespace
{
class QuietSpawner : public ICommandSpawner
{
public:
    bool Spawn(const std::vector<std::string>&, int64_t, std::string&) override { return true; }
    int32_t ReapEnded() override { return 0; }
};
} // namespace

// Modules that hand work to the worker thread: a playing, looping "Wave Player" with a streaming pitch
// and gate, "OS Command" triggers, and new "WaveShaper2" formulas are built off the audio thread.
TEST(BuiltinSteadyState, WorkHandedToTheWorkerAllocatesNothingOnTheAudioThread)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "steady_state_wave";
    std::filesystem::create_directories(folder);
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < 2 * 3000; ++i)
        samples.push_back(static_cast<int16_t>((i * 37) % 20000));
    const std::vector<uint8_t> file =
        WaveBuilder().Format(1, 2, 16).Pcm16(samples).Sampler(1, 500, 2500).File();
    std::ofstream(folder / "loop.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    FakeShellDsp shell;
    shell.pluginFolder = widenUtf8String(folder.string() + "/");
    lock_free_fifo queue(4096);
    shell.guiQueue = &queue;
    ModuleTestBench bench;
    bench.SetShell(&shell);
    ug_base* player = bench.AddModule(registeredType(u"Wave Player"));
    auto* command = static_cast<ug_system_command*>(bench.AddModule(
        registeredType(u"OS Command"), R"(<Plug Idx="1" Default=")" TS_ABSOLUTE_ROOT R"(bin/true"/>)"));
    command->SetSpawner(std::make_shared<QuietSpawner>());
    command->SetMinimumInterval(std::chrono::milliseconds{0});
    ug_base* shaper = bench.AddModule(registeredType(u"WaveShaper2"));

    bench.SetValue(bench.Input(player, u"File Name"), 0, std::u16string_view(u"loop"));
    bench.SetStream(bench.Input(player, u"Gate"), 0, [](int64_t t) { return square(t, 7000); });
    bench.SetStream(bench.Input(player, u"Pitch Shift"), 0, [](int64_t t) { return 0.45f + 0.0000002f * t; });
    bench.SetStream(bench.Input(command, u"Trigger in"), 0, [](int64_t t) { return square(t, 2000); });
    bench.SetStream(bench.Input(shaper, u"Signal In"), 0, [](int64_t t) { return square(t, 50); });
    UPlug* shape = shaper->FindPlugByName(u"shape");
    shape->DisconnectAll();
    bench.Input(shape);
    for (int32_t k = 0; k < 10; ++k)
        bench.SetValue(shape, 4000 + k * 3000, std::u16string_view(k % 2 ? u"x" : u"2*x"));
    ASSERT_TRUE(bench.RunUntil([&] { return bench.Clock() >= 3000; }));

    startCountingAllocations();
    // Time for the worker between blocks, so that new curves are taken over while counting.
    for (int32_t block = 0; block < 300; ++block)
    {
        bench.Run(96);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_TRUE(queue.IsEmpty()); // the file loaded, nothing refused
    std::filesystem::remove_all(folder);
}
