#include "engine/master/latency_adjust.h"

#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using vexa::MP_EVENT_START;
using vexa::MP_EVENT_STREAMING_START;

constexpr int32_t kBlock = 16;

// Runs `input` through a delay of `delay` samples in blocks of kBlock; the first block carries the
// start event and, when `streaming`, the input's streaming state.
std::vector<float> runDelay(const std::vector<float>& input, int32_t delay, bool streaming, SdkTestHost& host)
{
    auto* module = new LatencyAdjust();
    EXPECT_EQ(module->attachHost(host.asUnknown()), 0);
    module->SetDelay(delay);
    EXPECT_EQ(module->startProcessing(), 0);

    std::vector<float> in = input;
    std::vector<float> out(input.size(), -1.0f);
    for (size_t start = 0; start < input.size(); start += kBlock)
    {
        module->bindPinBuffer(0, in.data() + start);
        module->bindPinBuffer(1, out.data() + start);
        EventList events;
        if (start == 0)
        {
            events.add(0, MP_EVENT_START);
            if (streaming)
                events.add(0, MP_EVENT_STREAMING_START, 0);
        }
        module->processBlock(kBlock, events.first());
    }
    module->release();
    return out;
}
} // namespace

TEST(LatencyAdjust, AStepArrivesExactlyTheDelayLater)
{
    SdkTestHost host;
    host.blockSizeValue = kBlock;
    std::vector<float> input(320, 0.0f);
    for (size_t i = 100; i < input.size(); ++i)
        input[i] = 1.0f;
    const std::vector<float> out = runDelay(input, 64, true, host);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 164 ? 0.0f : 1.0f) << i;

    // The output follows the input's stream state, the delay later.
    bool announcedLater = false;
    for (const auto& state : host.streaming)
        announcedLater |= state.pinId == 1 && state.isStreaming && state.position == 64;
    EXPECT_TRUE(announcedLater);
}

TEST(LatencyAdjust, AnInputConstantFromTheStartIsOutputFromTheFirstSample)
{
    SdkTestHost host;
    host.blockSizeValue = kBlock;
    const std::vector<float> out = runDelay(std::vector<float>(kBlock, 0.5f), 64, false, host);
    EXPECT_EQ(out, std::vector<float>(kBlock, 0.5f));
}

TEST(LatencyAdjust, AZeroDelayCopiesTheInput)
{
    SdkTestHost host;
    host.blockSizeValue = kBlock;
    std::vector<float> input(2 * kBlock);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i);
    EXPECT_EQ(runDelay(input, 0, true, host), input);
}

TEST(DawSampleRate, OutsideTheEngineItSendsTheHostsRateOnce)
{
    SdkTestHost host;
    host.sampleRateValue = 44100.0f;
    auto* module = new DawSampleRate();
    ASSERT_EQ(module->attachHost(host.asUnknown()), 0);
    EventList start;
    start.add(0, MP_EVENT_START);
    module->processBlock(kBlock, start.first());
    ASSERT_FALSE(host.values.empty());
    float sent = 0.0f;
    ASSERT_EQ(host.values.back().bytes.size(), sizeof sent);
    std::memcpy(&sent, host.values.back().bytes.data(), sizeof sent);
    EXPECT_EQ(sent, 44100.0f);

    const size_t count = host.values.size();
    EventList again;
    again.add(0, MP_EVENT_START);
    module->processBlock(kBlock, again.first());
    // The base start sends the pin's value again; the rate itself is not sent twice.
    EXPECT_EQ(host.values.size(), count + 1);
    module->release();
}

TEST(LatencyAdjust, PlaysItsLineOutBeforeSleepingAndKeepsNoOldSamples)
{
    // A ramp streams for 96 samples, then the input holds 0.25 and stops streaming. The module may
    // sleep only once the ramp's tail (64 samples of delay) has come out; woken by a new stream, its
    // line holds the held value, not ramp samples.
    constexpr int32_t kDelay = 64;
    constexpr int32_t kStop = 96;
    SdkTestHost host;
    host.blockSizeValue = kBlock;
    auto* module = new LatencyAdjust();
    ASSERT_EQ(module->attachHost(host.asUnknown()), 0);
    module->SetDelay(kDelay);
    ASSERT_EQ(module->startProcessing(), 0);

    std::vector<float> in(kBlock);
    std::vector<float> out;
    std::vector<float> block(kBlock);
    int32_t sample = 0;
    auto run = [&](EventList& events)
    {
        for (int32_t i = 0; i < kBlock; ++i, ++sample)
            in[static_cast<size_t>(i)] = sample < kStop ? 1.0f + static_cast<float>(sample) : 0.25f;
        module->bindPinBuffer(0, in.data());
        module->bindPinBuffer(1, block.data());
        module->processBlock(kBlock, events.first());
        out.insert(out.end(), block.begin(), block.end());
    };
    for (int32_t b = 0; b < 40 && host.sleepRequests == 0; ++b)
    {
        EventList events;
        if (b == 0)
        {
            events.add(0, MP_EVENT_START);
            events.add(0, MP_EVENT_STREAMING_START, 0);
        }
        if (sample == kStop)
            events.add(0, vexa::MP_EVENT_STREAMING_STOP, 0);
        run(events);
    }
    ASSERT_EQ(host.sleepRequests, 1);
    ASSERT_GE(static_cast<int32_t>(out.size()), kStop + kDelay + 1) << "asleep before the tail came out";
    for (int32_t i = kDelay; i < kStop + kDelay; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], 1.0f + static_cast<float>(i - kDelay)) << i;
    EXPECT_EQ(out.back(), 0.25f);

    // Woken by a new stream: the first kDelay samples are the held value.
    out.clear();
    for (int32_t b = 0; b < kDelay / kBlock; ++b)
    {
        EventList events;
        if (b == 0)
            events.add(0, MP_EVENT_STREAMING_START, 0);
        run(events);
    }
    EXPECT_EQ(out, std::vector<float>(kDelay, 0.25f));
    module->release();
}
