#include "modules/builtin/files/wave_player.h"

#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/files/testing/message_boxes.h"
#include "modules/builtin/files/testing/wave_builder.h"

#include "engine/core/plug.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/master/engine_driver.h"
#include "engine/master/ts_audio_master.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/util/datatypes.h"
#include "engine/util/utf8.h"
#include "modules/builtin/files/wave_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A folder of WAVE files written by the test, which the fake shell takes as the plug-in's folder.
class WavePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ =
            std::filesystem::path(::testing::TempDir()) /
            ("wave_player_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder_);
        shell_.pluginFolder = widenUtf8String(folder_.string() + "/");
        shell_.guiQueue = &queue_;
        bench_.SetShell(&shell_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(folder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A "Wave Player" whose "Gate", "Pitch Shift" and "File Name" the test drives.
    ug_base* AddPlayer(const char16_t* id = u"Wave Player")
    {
        ug_base* player = bench_.AddModule(registeredType(id));
        gate_ = bench_.Input(player, u"Gate");
        pitch_ = bench_.Input(player, u"Pitch Shift");
        name_ = bench_.Input(player, u"File Name");
        left_ = &bench_.Probe(player, u"Left Out");
        right_ = &bench_.Probe(player, u"Right Out");
        return player;
    }

    // The texts of every message box sent so far.
    std::vector<std::u16string> Messages() { return readMessageBoxes(queue_); }

    bool PlaybackEnded() const
    {
        return !left_->states.empty() && left_->states.back().state != stream_state::kStreaming;
    }

    std::filesystem::path folder_;
    FakeShellDsp shell_;
    lock_free_fifo queue_{4096};
    ModuleTestBench bench_;
    UPlug* gate_ = nullptr;
    UPlug* pitch_ = nullptr;
    UPlug* name_ = nullptr;
    const BenchCapture* left_ = nullptr;
    const BenchCapture* right_ = nullptr;
};

std::vector<int16_t> constant(int32_t count, int16_t value)
{
    return std::vector<int16_t>(static_cast<size_t>(count), value);
}

// The first sample at or after `from` where the output falls silent for good.
int64_t silentFrom(const std::vector<float>& samples, int64_t from)
{
    int64_t last = from;
    for (int64_t t = from; t < static_cast<int64_t>(samples.size()); ++t)
    {
        if (samples[static_cast<size_t>(t)] != 0.0f)
            last = t + 1;
    }
    return last;
}

// A stereo file at the bench's own rate plays frame for frame at 5 V, left and right apart, at half
// level; it starts at the gate's rising sample and ends with the data.
TEST_F(WavePlayerTest, StereoFilePlaysFromTheGateAtHalfLevelAndEnds)
{
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < 1000; ++i)
    {
        samples.push_back(static_cast<int16_t>(16 * i));
        samples.push_back(static_cast<int16_t>(-8 * i));
    }
    Write("ramp.wav", WaveBuilder().Format(1, 2, 16, 16, -1, 48000).Pcm16(samples).File());
    ug_base* player = AddPlayer();
    bench_.SetValue(name_, 0, std::u16string_view(u"ramp"));
    bench_.SetVolts(gate_, 0, 0.0f);
    bench_.SetVolts(pitch_, 0, 5.0f);
    ASSERT_TRUE(bench_.RunUntil([&] { return bench_.IsAsleep(player); })); // loaded, gate low
    const int64_t rise = bench_.Clock() + 37;
    bench_.SetVolts(gate_, rise, 10.0f);
    bench_.Run(3000);

    EXPECT_EQ(left_->samples[static_cast<size_t>(rise - 1)], 0.0f);
    for (int32_t frame = 0; frame < 990; frame += 7)
    {
        const auto t = static_cast<size_t>(rise + frame);
        EXPECT_NEAR(left_->samples[t], 0.5f * 16.0f * frame / 32768.0f, 1e-5f) << frame;
        EXPECT_NEAR(right_->samples[t], 0.5f * -8.0f * frame / 32768.0f, 1e-5f) << frame;
    }
    ASSERT_TRUE(PlaybackEnded());
    EXPECT_NEAR(left_->states.back().time, rise + 1000, 1);
    EXPECT_EQ(left_->samples.back(), 0.0f);
    EXPECT_TRUE(Messages().empty());
}

// "Pitch Shift" at 6 V plays an octave up: the file lasts half as long; 4 V twice as long.
TEST_F(WavePlayerTest, PitchShiftSetsTheSpeedOneOctavePerVolt)
{
    Write("dc.wav", WaveBuilder().Format(1, 1, 16, 16, -1, 48000).Pcm16(constant(4000, 16384)).File());
    ug_base* player = AddPlayer();
    bench_.SetValue(name_, 0, std::u16string_view(u"dc.wav"));
    bench_.SetVolts(gate_, 0, 0.0f);
    bench_.SetVolts(pitch_, 0, 6.0f);
    ASSERT_TRUE(bench_.RunUntil([&] { return bench_.IsAsleep(player); }));
    const int64_t rise = bench_.Clock();
    bench_.SetVolts(gate_, rise, 10.0f);
    bench_.Run(3000);
    EXPECT_NEAR(left_->samples[static_cast<size_t>(rise + 1000)], 0.25f, 1e-4f);
    EXPECT_NEAR(silentFrom(left_->samples, rise) - rise, 2000, 4);

    const int64_t again = bench_.Clock();
    bench_.SetVolts(pitch_, again, 4.0f);
    bench_.SetVolts(gate_, again, 0.0f);
    bench_.SetVolts(gate_, again + 10, 10.0f);
    bench_.Run(9000);
    EXPECT_NEAR(silentFrom(left_->samples, again) - (again + 10), 8000, 4);
}

// With a sampler loop and the gate held, playback repeats between the loop points; releasing the
// gate lets it run to the end of the data.
TEST_F(WavePlayerTest, LoopRepeatsWhileTheGateIsHeld)
{
    Write(
        "loop.wav",
        WaveBuilder().Format(1, 1, 16, 16, -1, 48000).Pcm16(constant(600, 8192)).Sampler(1, 100, 500).File());
    ug_base* player = AddPlayer();
    bench_.SetValue(name_, 0, std::u16string_view(u"loop"));
    bench_.SetVolts(gate_, 0, 0.0f);
    bench_.SetVolts(pitch_, 0, 5.0f);
    ASSERT_TRUE(bench_.RunUntil([&] { return bench_.IsAsleep(player); }));
    const int64_t rise = bench_.Clock();
    bench_.SetVolts(gate_, rise, 10.0f);
    bench_.Run(20000);
    EXPECT_FALSE(PlaybackEnded());
    EXPECT_NEAR(left_->samples.back(), 0.125f, 1e-4f);

    const int64_t release = bench_.Clock();
    bench_.SetVolts(gate_, release, 0.0f);
    bench_.Run(2000);
    ASSERT_TRUE(PlaybackEnded());
    EXPECT_LE(left_->states.back().time, release + 600);
    EXPECT_EQ(left_->samples.back(), 0.0f);
}

// Files that cannot play leave the module silent and show their reason once per module; a file
// that can replaces them.
TEST_F(WavePlayerTest, LoadFailuresAreShownOnceAndLeaveTheModuleSilent)
{
    Write("three.wav", WaveBuilder().Format(1, 3, 16).Pcm16(constant(30, 100)).File());
    Write("good.wav", WaveBuilder().Format(1, 1, 16).Pcm16(constant(3000, 100)).File());
    ug_base* player = AddPlayer();
    bench_.SetValue(name_, 0, std::u16string_view(u"missing"));
    bench_.SetVolts(gate_, 0, 10.0f);
    ASSERT_TRUE(bench_.RunUntil([&] { return !queue_.IsEmpty(); }));
    bench_.Run(500);
    const std::u16string path = widenUtf8String(folder_.string()) + u"/missing.wav";
    EXPECT_EQ(Messages(),
              std::vector<std::u16string>{u"Wave Player : Can't open: " + path +
                                          u". Check: filename is correct, check it's a WAVE file"});
    EXPECT_TRUE(bench_.IsAsleep(player));
    EXPECT_EQ(left_->samples.back(), 0.0f);

    bench_.SetValue(name_, bench_.Clock(), std::u16string_view(u"three.wav"));
    bench_.Run(20000);
    EXPECT_TRUE(Messages().empty()); // shown once per module

    bench_.SetValue(name_, bench_.Clock(), std::u16string_view(u"good"));
    ASSERT_TRUE(bench_.RunUntil([&] { return left_->samples.back() != 0.0f; })); // the gate is high
    bench_.Run(100); // past the first frames, whose interpolation still reaches the silent history
    EXPECT_NEAR(left_->samples.back(), 0.5f * 100.0f / 32768.0f, 1e-5f);
}

TEST_F(WavePlayerTest, MultichannelFileShowsItsOwnText)
{
    Write("three.wav", WaveBuilder().Format(1, 3, 16).Pcm16(constant(30, 100)).File());
    AddPlayer();
    bench_.SetValue(name_, 0, std::u16string_view(u"three"));
    ASSERT_TRUE(bench_.RunUntil([&] { return !queue_.IsEmpty(); }));
    EXPECT_EQ(Messages(),
              std::vector<std::u16string>{u"Wave Player : " + decodeUtf8(wave_errors::kMultichannel)});
}

// "Audio In" in its default mode, "Soundcard In", streams nothing; a mode change only asks for a
// restart, since the mode is read at Start.
TEST_F(WavePlayerTest, AudioInSoundcardModeProducesNothingAndAsksForARestart)
{
    Write("good.wav", WaveBuilder().Format(1, 1, 16).Pcm16(constant(3000, 100)).File());
    ug_base* in = bench_.AddModule(registeredType(u"Audio In"));
    UPlug* gate = bench_.Input(in, u"Gate");
    const BenchCapture& left = bench_.Probe(in, u"Left Out");
    bench_.SetVolts(gate, 0, 10.0f);
    bench_.Run(2000);
    ASSERT_FALSE(left.states.empty());
    EXPECT_EQ(left.states.front().state, stream_state::kStreaming);
    EXPECT_EQ(left.samples.back(), 0.0f);
    EXPECT_TRUE(Messages().empty());

    ModuleTestBench second;
    second.SetShell(&shell_);
    ug_base* other = second.AddModule(registeredType(u"Audio In"));
    UPlug* mode = second.Input(other, u"Mode");
    second.SetValue(mode, 0, int32_t{0});
    second.SetValue(mode, 500, int32_t{1});
    second.Run(1000);
    EXPECT_EQ(Messages(),
              std::vector<std::u16string>{u"Audio In : For change to take effect, Restart sound"});
}

// A patch whose input is a "Wave Player"'s gate and whose output is its left channel.
std::string playerPatch(const std::string& fileName)
{
    return R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
 <Module Type="Container" Id="2" ExpandInline="0">
  <Plugs><Plug Direction="0" Datatype="5"/><Plug Direction="1" Datatype="5"/></Plugs>
  <Modules>
   <Module Type="IO Mod" Id="3"><Plugs>
    <Plug Direction="1" Datatype="5" TiedTo="2" TiedToPinIdx="3"/>
    <Plug Direction="0" Datatype="5" TiedTo="2" TiedToPinIdx="4"/>
   </Plugs></Module>
   <Module Type="Wave Player" Id="10"><Plugs><Plug Idx="4" Default=")" +
           fileName + R"("/></Plugs></Module>
  </Modules>
  <Lines><Line From="3" FromPin="0" To="10" ToPin="0"/><Line From="10" FromPin="2" To="3" ToPin="1"/></Lines>
 </Module>
</Modules></Module></DSP></Document>)";
}

// Through the engine the file the patch names is loaded before the first block: a gate at the
// first sample, and every later rise, sounds on its own sample, and renders are bit-identical.
TEST_F(WavePlayerTest, PatchFileSoundsFromTheFirstGateSampleAndRendersAlike)
{
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < 3000; ++i)
        samples.push_back(static_cast<int16_t>(16384 - 4 * i));
    Write("fall.wav", WaveBuilder().Format(1, 1, 16, 16, -1, 48000).Pcm16(samples).File());
    const std::string patch = playerPatch((folder_ / "fall.wav").string());

    // High from the first sample, low at 1000, high again at 1500.
    std::vector<float> gate(6000, 1.0f);
    std::fill(gate.begin() + 1000, gate.begin() + 1500, 0.0f);
    const std::vector<int32_t> blocks = {64, 5, 128, 31};
    std::vector<std::vector<float>> renders;
    for (int32_t run = 0; run < 3; ++run)
    {
        EngineDriver driver(patch, {.sampleRate = 48000.0f, .maxBlockSize = 128});
        ASSERT_EQ(driver.OutputCount(), 1);
        renders.push_back(driver.Render({gate}, blocks).at(0));
    }
    for (const int64_t rise : {0, 1500})
    {
        for (int32_t frame = 0; frame < 200; frame += 9)
        {
            const auto t = static_cast<size_t>(rise + frame);
            ASSERT_NEAR(renders[0][t], 0.5f * (16384.0f - 4.0f * frame) / 32768.0f, 1e-5f)
                << rise << "+" << frame;
        }
    }
    EXPECT_EQ(renders[1], renders[0]);
    EXPECT_EQ(renders[2], renders[0]);
    EXPECT_TRUE(Messages().empty());
}

// Rendering offline, a file named while playing is loaded before the sample its name arrives at: a
// gate rising on that sample plays the new file, in every render alike.
TEST_F(WavePlayerTest, OfflineRenderPlaysAFileNamedWhilePlayingFromItsSample)
{
    Write("low.wav", WaveBuilder().Format(1, 1, 16, 16, -1, 48000).Pcm16(constant(3000, 4096)).File());
    Write("high.wav", WaveBuilder().Format(1, 1, 16, 16, -1, 48000).Pcm16(constant(3000, 16384)).File());
    const std::u16string high = widenUtf8String((folder_ / "high.wav").string());

    // High from the first sample, low at 500, high again at 1000 with the new name.
    std::vector<float> gate(4000, 1.0f);
    std::fill(gate.begin() + 500, gate.begin() + 1000, 0.0f);
    const std::vector<int32_t> blocks = {64, 5, 128, 31};
    std::vector<std::vector<float>> renders;
    for (int32_t run = 0; run < 3; ++run)
    {
        EngineDriver driver(playerPatch((folder_ / "low.wav").string()),
                            {.sampleRate = 48000.0f, .maxBlockSize = 128, .offline = true});
        auto* player = dynamic_cast<ug_base*>(driver.Master().FindByHandle(10));
        ASSERT_NE(player, nullptr);
        ug_base::QueuePinEvent(player, 1000, 4, DT_TEXT, high.data(),
                               static_cast<int32_t>(high.size() * sizeof(char16_t)));
        renders.push_back(driver.Render({gate}, blocks).at(0));
    }
    EXPECT_NEAR(renders[0][100], 0.5f * 4096.0f / 32768.0f, 1e-5f);
    EXPECT_NEAR(renders[0][1000], 0.5f * 16384.0f / 32768.0f, 1e-5f);
    EXPECT_NEAR(renders[0][1100], 0.5f * 16384.0f / 32768.0f, 1e-5f);
    EXPECT_EQ(renders[1], renders[0]);
    EXPECT_EQ(renders[2], renders[0]);
    EXPECT_TRUE(Messages().empty());
}

TEST(WavePlayer, PinsAsDescribed)
{
    std::unique_ptr<ug_base> player(registeredType(u"Wave Player").CreateRoutine()());
    const std::vector<PinRow> pins = describedPins(*player);
    ASSERT_EQ(pins.size(), 5u);
    EXPECT_EQ(pins[0], (PinRow{u"Gate", 0, 5, u"10", u"", 1}));
    EXPECT_EQ(pins[1], (PinRow{u"Pitch Shift", 0, 5, u"5", u"100, 0, 10, 0", 1}));
    EXPECT_EQ(pins[2], (PinRow{u"Left Out", 1, 5, u"", u"", 0}));
    EXPECT_EQ(pins[3], (PinRow{u"Right Out", 1, 5, u"", u"", 0}));
    EXPECT_EQ(pins[4], (PinRow{u"File Name", 0, 1, u"Wavefile", u"wav", 0x10}));

    std::unique_ptr<ug_base> audioIn(registeredType(u"Audio In").CreateRoutine()());
    const std::vector<PinRow> inPins = describedPins(*audioIn);
    ASSERT_EQ(inPins.size(), 6u);
    EXPECT_EQ(inPins[0].defaultText, u"1");
    EXPECT_EQ(inPins[5], (PinRow{u"Mode", 0, 0, u"1", u"File,Soundcard In", 0}));
}
} // namespace
