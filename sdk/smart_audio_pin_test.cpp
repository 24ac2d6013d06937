/*
 * Tests a SmartAudioPin rendered by a one-pin module, and RampedValue on its own. Each fixture
 * test uses start() to attach a fresh SmartModule to an SdkTestHost and run its start block. It
 * then sets the pin's mode, length or value, renders blocks with processBlock, and checks the
 * samples and what the host recorded: stream states with their positions, and sleep requests. The
 * module's routine writes the pin's samples, from blockPosition for the block's length, into the
 * buffer bound as pin 0.
 */
#include "sdk/ramped_value.h"
#include "sdk/smart_audio_pin.h"
#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A module whose routine renders one SmartAudioPin.
class SmartModule : public MpBase2
{
public:
    SmartAudioPin out;
    std::vector<float> buffer;

    // The buffer starts at -1 so a sample the pin did not write differs from the 0 and 1 values
    // the tests expect.
    explicit SmartModule(int32_t blockSize) : buffer(static_cast<size_t>(blockSize), -1.0f)
    {
        registerPin(out);
        selectBlockRoutine(&SmartModule::subProcess);
    }
    void subProcess(int32_t sampleFrames)
    {
        bool settled = true;
        out.generate(blockPosition, sampleFrames, &settled);
    }
};

class SmartAudioPinTest : public ::testing::Test
{
protected:
    // Attaches a module and runs its first block, which starts the module and holds 0.
    void start(int32_t blockSize)
    {
        host.blockSizeValue = blockSize;
        module = new SmartModule(blockSize);
        module->attachHost(host.asUnknown());
        // Index 0 is the only pin the module registers, so its samples land in module->buffer.
        module->bindPinBuffer(0, module->buffer.data());
        EventList startEvent;
        startEvent.add(0, vexa::MP_EVENT_START);
        module->processBlock(blockSize, startEvent.first());
        // Drops the stream states emitted while starting, so each test sees only those its own
        // calls caused.
        host.streaming.clear();
    }
    void TearDown() override { module->release(); }

    SdkTestHost host;
    SmartModule* module = nullptr;
};

TEST_F(SmartAudioPinTest, CubicModeReachesTheTargetExactlyOnItsFortiethSample)
{
    start(64);
    module->out.setTransitionMode(SmartAudioPin::CUBIC);
    module->out.setTransitionSamples(40);
    module->out.setValueSmoothly(1.0f, 0);
    module->processBlock(64, nullptr);

    const std::vector<float>& b = module->buffer;
    for (int i = 0; i < 39; ++i)
    {
        // The curve runs one step ahead: sample 0 already holds t = 1/40, so sample 39 has t =
        // 40/40 = 1, where 3t² - 2t³ is exactly 1.
        const double t = (i + 1) / 40.0;
        EXPECT_NEAR(b[i], 3 * t * t - 2 * t * t * t, 1e-5) << "sample " << i;
        EXPECT_LT(b[i], 1.0f) << "sample " << i;
    }
    EXPECT_EQ(b[39], 1.0f);
    for (int i = 40; i < 64; ++i)
        EXPECT_EQ(b[i], 1.0f);
    // One stream start where the ramp begins and one stop at sample 39, the sample that reaches
    // the target.
    ASSERT_EQ(host.streaming.size(), 2u);
    EXPECT_TRUE(host.streaming[0].isStreaming);
    EXPECT_EQ(host.streaming[0].position, 0);
    EXPECT_FALSE(host.streaming[1].isStreaming);
    EXPECT_EQ(host.streaming[1].position, 39);
}

TEST_F(SmartAudioPinTest, AdaptiveRateSpeedsUpDuringARampAndSlowsDownAfterItWithinBounds)
{
    start(64);
    SmartAudioPin& out = module->out;
    out.setTransitionMode(SmartAudioPin::ADAPTIVE); // 48 kHz: 15 ms, bounds 1 ms and 50 ms
    // Rates are steps per sample: 1 / (48000 × 0.05) = 1/2400 at the slow bound, 1 / (48000 ×
    // 0.001) = 1/48 at the fast bound, and the 15 ms default gives 1/720.
    const float slowest = 1.0f / (48000.0f * 0.05f);
    const float fastest = 1.0f / (48000.0f * 0.001f);
    EXPECT_FLOAT_EQ(out.getRate(), 1.0f / (48000.0f * 0.015f));

    float rate = out.getRate();
    out.setValueSmoothly(1.0f, 0); // after a settled value: 10% slower
    EXPECT_FLOAT_EQ(out.getRate(), rate * 0.9f);
    rate = out.getRate();
    out.setValueSmoothly(0.5f, 0); // while the ramp runs: 5% faster
    EXPECT_FLOAT_EQ(out.getRate(), rate * 1.05f);

    // Let the ramp end by rendering it; the next value slows the rate again.
    for (int block = 0; block < 40 && out.getValue() != out.getTarget(); ++block)
        module->processBlock(64, nullptr);
    ASSERT_EQ(out.getValue(), 0.5f);
    rate = out.getRate();
    out.setValueSmoothly(0.0f, 0);
    EXPECT_FLOAT_EQ(out.getRate(), rate * 0.9f);

    // Each round settles the value instantly, so every smooth change follows a settled value and
    // slows the rate by 10% until the lower bound holds it exactly.
    for (int i = 0; i < 100; ++i)
    {
        out.setValueInstantly(0.0f, 0);
        out.setValueSmoothly(1.0f, 0);
        EXPECT_GE(out.getRate(), slowest);
    }
    EXPECT_EQ(out.getRate(), slowest);
    for (int i = 0; i < 200; ++i)
    {
        // Each target differs while the ramp still runs, so each call speeds the rate by 5% until
        // it is held at the upper bound.
        out.setValueSmoothly(2.0f + static_cast<float>(i), 0); // a new target while the ramp runs
        EXPECT_LE(out.getRate(), fastest);
    }
    EXPECT_EQ(out.getRate(), fastest);
}

TEST_F(SmartAudioPinTest, PulseLongerThanABlockKeepsTheModuleAwakeThenDropsWithinTheBlock)
{
    start(16);
    module->out.setTransitionSamples(40);
    module->out.sendPulse(1.0f, 0);

    // A 40-sample pulse over 16-sample blocks: 16 + 16 samples of 1 in the first two blocks, then
    // 8 more, so the third block drops to 0 at position 8.
    module->processBlock(16, nullptr);
    EXPECT_EQ(module->buffer, std::vector<float>(16, 1.0f));
    module->processBlock(16, nullptr);
    EXPECT_EQ(module->buffer, std::vector<float>(16, 1.0f));
    module->processBlock(16, nullptr);
    std::vector<float> dropped(16, 0.0f);
    std::fill(dropped.begin(), dropped.begin() + 8, 1.0f);
    EXPECT_EQ(module->buffer, dropped);
    EXPECT_EQ(host.sleepRequests, 0);
    ASSERT_FALSE(host.streaming.empty());
    EXPECT_EQ(host.streaming.back().position, 8);
    EXPECT_FALSE(host.streaming.back().isStreaming);

    // Once the output holds 0 for a whole block the module goes to sleep.
    for (int block = 0; block < 4 && host.sleepRequests == 0; ++block)
        module->processBlock(16, nullptr);
    EXPECT_EQ(host.sleepRequests, 1);
    EXPECT_EQ(module->buffer, std::vector<float>(16, 0.0f));
}

TEST_F(SmartAudioPinTest, InstantValueAnnouncesOnlyAChange)
{
    start(16);
    // 0 is the value already held after start, so setting it again emits no stream state.
    module->out.setValueInstantly(0.0f, 3);
    EXPECT_TRUE(host.streaming.empty());
    module->out.setValueInstantly(2.0f, 5);
    ASSERT_EQ(host.streaming.size(), 1u);
    EXPECT_EQ(host.streaming[0].position, 5);
    module->processBlock(16, nullptr);
    EXPECT_EQ(module->buffer, std::vector<float>(16, 2.0f));
}

TEST(RampedValue, StepsLinearlyAndStopsExactlyAtTheTarget)
{
    RampedValue ramp;
    ramp.setLength(4);
    ramp.jumpTo(1.0f);
    ramp.setTarget(0.0f);
    // A length of 4 moves a quarter of the distance per step, 1 → 0.75 → 0.5 → 0.25 → 0; the last
    // step lands exactly on 0 and later steps hold it.
    EXPECT_FLOAT_EQ(ramp.step(), 0.75f);
    EXPECT_FLOAT_EQ(ramp.step(), 0.5f);
    EXPECT_FLOAT_EQ(ramp.step(), 0.25f);
    EXPECT_EQ(ramp.step(), 0.0f);
    EXPECT_EQ(ramp.step(), 0.0f);
    EXPECT_FALSE(ramp.moving());

    ramp.setLength(0); // at least one sample
    ramp.setTarget(3.0f);
    // With the length raised to one sample, the whole jump from 0 to 3 happens in the first step.
    EXPECT_EQ(ramp.step(), 3.0f);
}

} // namespace
