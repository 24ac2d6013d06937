/*
 * Drives an OutputRamp on the audio output of a test module wired to a second test module, then
 * checks the samples written into the output buffer and the stream states the listener receives.
 * The fixture gives the ramp its output, its buffer and a hold count of one block. Each test sets
 * the ramp's fields directly before calling SetTarget, Render or RenderAndHold. Announced must
 * come after rendering, since it dispatches the listener's queued events. In the expected states,
 * 2 is the streaming announced when a longer move starts and 1 is the single value announced on
 * arrival.
 */
#include "modules/builtin/common/output_ramp.h"

#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
// A ramp on the audio output of one module, connected to a second module that records the stream
// states the ramp announces.
class OutputRampTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (TestModule* module : {&owner, &listener})
        {
            module->audioMaster = &master;
            module->CreatePlugsFromDescription();
            module->AllocateAudioBuffers();
        }
        // Connecting gives the ramp's output a listener, so the ramp's announcements arrive as
        // events queued on the listener.
        ug_base::ConnectPlugs(&owner, owner.plugs[0], listener.plugs[0]);
        ramp.output = owner.plugs[0];
        ramp.buffer = owner.plugs[0]->SampleBlock()->samples;
        ramp.holdCount = master.blockSize;
    }

    // The stream states announced so far (time, state), dispatched on the listener in time order.
    std::vector<std::pair<int64_t, int32_t>> Announced()
    {
        while (const TimedEvent* next = listener.EarliestEvent())
        {
            // The clock is moved to the earliest event's timestamp so that this event counts as
            // due; the recorded change then carries that time.
            listener.clock = next->timestamp;
            TimedEvent* event = listener.TakeDueEvent();
            listener.DispatchEvent(event);
            delete event;
        }
        std::vector<std::pair<int64_t, int32_t>> states;
        for (const TestModule::InputChange& change : listener.inputChanges)
            states.emplace_back(change.time, change.state);
        return states;
    }

    std::vector<float> Rendered(int32_t count)
    {
        ramp.Render(0, count);
        return {ramp.buffer, ramp.buffer + count};
    }

    FakeAudioMaster master;
    TestModule owner{{{u"Out", DIR_OUT, DT_VOLTS}}};
    TestModule listener{{{u"In", DIR_IN, DT_VOLTS}}};
    OutputRamp ramp;
};

using States = std::vector<std::pair<int64_t, int32_t>>;
} // namespace

TEST_F(OutputRampTest, LinearMoveWritesEqualStepsAndEndsExactlyOnTheTarget)
{
    ramp.current = 0.2f;
    // From 0.2 to 1.0 over 5 samples the steps of 0.16 give 0.36, 0.52, 0.68 and 0.84, and the
    // fifth sample is exactly 1.0. That sample (time 4) is where the single value is announced;
    // streaming was announced at 0.
    ramp.SetTarget(0, 1.0f, 5);
    const std::vector<float> written = Rendered(8);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(written[static_cast<size_t>(k - 1)], 0.2f + k * (0.8f / 5.0f), 1e-6f) << k;
    EXPECT_EQ(written[4], 1.0f);
    EXPECT_EQ(written[7], 1.0f);
    EXPECT_EQ(Announced(), (States{{0, 2}, {4, 1}}));
}

TEST_F(OutputRampTest, StraightMoveWritesTheSampleBySampleSumInRangesOfEveryLength)
{
    // The engine's value path adds the step once a sample; the ramp must round exactly as it does.
    struct Move
    {
        float from;
        float to;
        int32_t samples;
    };
    const Move moves[] = {{0.2f, 1.0f, 5},         {1.0f, -0.3f, 37},     {0.5f, 0.5f, 12},
                          {0.1f, 0.7f, 1},         {0.3f, 0.9f, 2},       {-1.0f, 1.0f, 64},
                          {1.0f, 1.0000001f, 90},  {1e-30f, -1e-30f, 33}, {FLT_MAX, -FLT_MAX, 9},
                          {-FLT_MAX, FLT_MAX, 40}, {0.0f, 1e-45f, 17},    {0.123f, 0.456f, 89}};
    const int32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33};
    const int32_t offsets[] = {0, 1, 3};
    for (const Move& move : moves)
    {
        // The expectation is the running sum from + step + step ..., compared bit for bit. For 0
        // to 1e-45f over 17 samples the step rounds to zero, giving 16 zeros before the target.
        // For FLT_MAX to -FLT_MAX the difference itself overflows to infinity.
        const float step = (move.to - move.from) / static_cast<float>(move.samples);
        std::vector<uint32_t> expected;
        float value = move.from + step;
        for (int32_t k = 1; k < move.samples; ++k)
        {
            expected.push_back(std::bit_cast<uint32_t>(value));
            value += step;
        }
        // Forty samples past the move check that the target stays after arrival, however the range
        // length splits the move.
        while (expected.size() < static_cast<size_t>(move.samples) + 40)
            expected.push_back(std::bit_cast<uint32_t>(move.to));

        for (int32_t length : lengths)
        {
            for (int32_t offset : offsets)
            {
                // The target is set away from move.from and arrived is cleared, so SetTarget never
                // takes its nothing-to-do path, even for 0.5 to 0.5.
                ramp.current = ramp.running = move.from;
                ramp.target = move.from == 0.0f ? 1.0f : 0.0f;
                ramp.arrived = false;
                ramp.SetTarget(0, move.to, move.samples);
                std::vector<uint32_t> written;
                while (written.size() < expected.size())
                {
                    // Only buffer[offset, offset + length) is collected from each call, so each
                    // range must resume the move exactly where the previous one stopped.
                    ramp.Render(offset, length);
                    for (int32_t k = 0; k < length; ++k)
                        written.push_back(std::bit_cast<uint32_t>(ramp.buffer[offset + k]));
                }
                written.resize(expected.size());
                EXPECT_EQ(written, expected) << move.from << " to " << move.to << " over " << move.samples
                                             << ", ranges of " << length << " at " << offset;
            }
        }
    }
}

TEST_F(OutputRampTest, CubicMoveOverFourSamplesIsASmoothstep)
{
    // Smoothstep with D = 1 from 0: t = 1/4 gives 3/16 − 2/64 = 0.15625, t = 1/2 gives 0.5, and t
    // = 3/4 gives 27/16 − 54/64 = 0.84375.
    ramp.curveKind = OutputRamp::kCubic;
    ramp.SetTarget(0, 1.0f, 4);
    EXPECT_EQ(Rendered(4), (std::vector<float>{0.15625f, 0.5f, 0.84375f, 1.0f}));
}

TEST_F(OutputRampTest, LinearMoveAfterACubicOneIgnoresTheThirdDifference)
{
    ramp.curveKind = OutputRamp::kCubic;
    ramp.SetTarget(0, 1.0f, 4);
    Rendered(4);
    // From 1.0 to 0 over 4 samples every step is −0.25; a third difference left over from the
    // cubic move would bend these values.
    ramp.curveKind = OutputRamp::kLinear;
    ramp.SetTarget(4, 0.0f, 4);
    EXPECT_EQ(Rendered(4), (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
}

TEST_F(OutputRampTest, MoveContinuesAcrossRanges)
{
    ramp.SetTarget(0, 1.0f, 4);
    // Two of four samples leave the move under way (true). The next range writes 0.75, arrives at
    // 1.0 on its second sample, fills its last sample with the target and answers false.
    EXPECT_TRUE(ramp.Render(0, 2));
    EXPECT_FALSE(ramp.Render(2, 3));
    EXPECT_EQ((std::vector<float>(ramp.buffer, ramp.buffer + 5)),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
}

TEST_F(OutputRampTest, OneSampleMovesAndJumpsAnnounceOnlyASingleValue)
{
    // Render announces at the block's start clock plus the sample's offset.
    master.blockStartClock = 10;
    // A one-sample move announces no streaming, only the single value at 10 + 0; the jump at 20
    // does the same.
    ramp.SetTarget(10, 0.5f, 1);
    EXPECT_EQ(Rendered(2), (std::vector<float>{0.5f, 0.5f}));
    master.blockStartClock = 20;
    ramp.SetTarget(20, 0.7f, 0);
    EXPECT_EQ(Rendered(1), (std::vector<float>{0.7f}));
    EXPECT_EQ(Announced(), (States{{10, 1}, {20, 1}}));
}

TEST_F(OutputRampTest, SameTargetWhileArrivedDoesNothing)
{
    ramp.SetTarget(0, 0.5f, 0);
    ramp.RenderAndHold(0, 4);
    ASSERT_TRUE(ramp.arrived);
    const size_t announced = Announced().size();

    // The same target while arrived is ignored even with a later time and a length: arrived stays
    // set and nothing new is announced.
    ramp.SetTarget(50, 0.5f, 4);
    EXPECT_TRUE(ramp.arrived);
    EXPECT_EQ(Announced().size(), announced);
}

TEST_F(OutputRampTest, HoldWritesOneBlockAfterArrivalThenAllowsSleep)
{
    ramp.SetTarget(0, 0.5f, 0);
    EXPECT_FALSE(ramp.RenderAndHold(0, 10)); // arrives; the hold counter starts at one block (96)
    // Samples written in the arriving call don't count against the hold, so these 50 leave 96 − 50
    // = 46.
    EXPECT_FALSE(ramp.RenderAndHold(10, 50));
    std::fill_n(ramp.buffer, 96, -1.0f);
    EXPECT_FALSE(ramp.RenderAndHold(0, 60)); // writes only the 46 samples the hold still owes
    EXPECT_EQ(ramp.buffer[45], 0.5f);
    EXPECT_EQ(ramp.buffer[46], -1.0f);
    // The counter was used up by the previous call, so only now may the owner sleep.
    EXPECT_TRUE(ramp.RenderAndHold(0, 60));
}
