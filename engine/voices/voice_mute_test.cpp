/*
 * Tests that drive one VoiceMute block by block through an SDK test host and check its output
 * samples and its stream-state announcements. MuteBench binds an input buffer of ones and an
 * output buffer, runs a start block, and appends every block's output to one running sample list,
 * so a test can find a sample by its position across blocks. SharingHost hands out shared memory
 * keyed by name and whole-number rate. It reports each later request through onFound, so the
 * concurrent test can look at curves as a second instance finds them.
 */
#include "engine/voices/voice_mute.h"

#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Samples per block; both bench buffers hold 8 samples more than this.
constexpr int32_t kBlock = 64;

// A host that shares memory by name and sample rate the way the engine does: the first request
// makes zeroed memory and answers "must initialise", later requests find it.
class SharingHost : public SdkTestHost
{
public:
    // `size` is in bytes and is rounded up to whole floats, e.g. 3844 bytes gives (3844 + 3) / 4 =
    // 961 floats; the rate is truncated to an int for the key.
    int32_t obtainSharedMemory(const char16_t* name, void** address, float rate, int32_t size,
                               int32_t* mustInitialise) override
    {
        // Held through the whole request, including onFound, so two concurrent startProcessing
        // calls cannot both see `made`; the first caller fills the memory only after this returns,
        // outside the lock.
        const std::lock_guard<std::mutex> lock(mutex_);
        // `made` is true only for the first request with this name and rate; later ones get the
        // same vector.
        auto [it, made] = tables_.try_emplace({name, static_cast<int32_t>(rate)});
        // Zeroed, so memory that is still unfilled ends in 0 rather than in a curve's top value of
        // 1.
        if (made)
            it->second.assign(static_cast<size_t>((size + 3) / 4), 0.0f);
        *mustInitialise = made ? 1 : 0;
        *address = it->second.data();
        // Only requests that find existing memory are reported, with the lock still held.
        if (!made && onFound)
            onFound(name, it->second);
        return vexa::MP_OK;
    }

    // Optional; receives the name and the memory found by each request after the first for that
    // key.
    std::function<void(const std::u16string&, const std::vector<float>&)> onFound;

private:
    std::mutex mutex_;
    // The vectors sit in map nodes and are never resized after the first assign, so addresses
    // handed out stay valid while other keys are added.
    std::map<std::pair<std::u16string, int32_t>, std::vector<float>> tables_;
};

// One voice mute between an input buffer and an output buffer, driven block by block.
struct MuteBench
{
    // Pin 0 reads `input` and pin 2 writes `output`; startProcessing runs before the first block,
    // which delivers the start and streaming-start events and, in legacy mode, "legacyMode" true
    // on pin 3.
    explicit MuteBench(SdkTestHost& host, bool legacy = false) : host(host)
    {
        mute = new VoiceMute();
        mute->attachHost(host.asUnknown());
        mute->bindPinBuffer(0, input.data());
        mute->bindPinBuffer(2, output.data());
        mute->startProcessing();
        EventList start;
        start.add(0, vexa::MP_EVENT_START).add(0, vexa::MP_EVENT_STREAMING_START, 0);
        if (legacy)
            start.value<bool>(0, 3, true);
        mute->processBlock(kBlock, start.first());
        samples.insert(samples.end(), output.begin(), output.begin() + kBlock);
    }
    // Drops the reference made by new in the constructor.
    ~MuteBench() { mute->release(); }

    // One block with "VoiceActive" set to `active` at `position`.
    void BlockWithActive(float active, int32_t position = 0)
    {
        // A value event on pin 1 ("VoiceActive") at `position` within the block.
        EventList events;
        events.value<float>(position, 1, active);
        Run(events);
    }
    void Block()
    {
        EventList none;
        Run(none);
    }
    void Run(EventList& events)
    {
        // Samples the module leaves unwritten show as -9 instead of the previous block's values.
        std::fill(output.begin(), output.end(), -9.0f);
        // Each block's announcements are checked alone: earlier ones are forgotten here.
        host.streaming.clear();
        mute->processBlock(kBlock, events.first());
        samples.insert(samples.end(), output.begin(), output.begin() + kBlock);
    }

    SdkTestHost& host;
    VoiceMute* mute;
    // Input of all ones makes each output sample equal to the gain applied to it.
    std::vector<float> input = std::vector<float>(kBlock + 8, 1.0f);
    std::vector<float> output = std::vector<float>(kBlock + 8, 0.0f);
    std::vector<float> samples; // every output sample so far
};
} // namespace

// 240 and 960 samples are 5 ms and 20 ms at 48 kHz; the curve goes 0, 0.5 and 1 at its start,
// middle and end and never falls.
TEST(VoiceMute, CurvesRiseFromZeroToOneOverFiveAndTwentyMilliseconds)
{
    SdkTestHost host;
    MuteBench bench(host);
    EXPECT_EQ(bench.mute->FastFadeLength(), 240);
    EXPECT_EQ(bench.mute->SlowFadeLength(), 960);

    // 961 entries, since FillCurve writes i = 0 .. length; i = 480 gives (sin(0) + 1) / 2 = 0.5.
    std::vector<float> curve(961);
    VoiceMute::FillCurve(curve.data(), 960);
    EXPECT_EQ(curve[0], 0.0f);
    EXPECT_FLOAT_EQ(curve[480], 0.5f);
    EXPECT_EQ(curve[960], 1.0f);
    for (size_t i = 1; i < curve.size(); ++i)
        EXPECT_GE(curve[i], curve[i - 1]) << i;
}

// "VoiceActive" 0 selects the 960-sample curve and -1 the 240-sample one; the fade is the curve
// read backwards from one below its top, then silence.
TEST(VoiceMute, InactiveVoiceFadesOverItsCurveThenAnnouncesSilence)
{
    struct Case
    {
        float active;
        int32_t length;
    };
    for (const Case c : {Case{0.0f, 960}, Case{-1.0f, 240}})
    {
        SharingHost host;
        MuteBench bench(host);
        bench.BlockWithActive(1.0f);
        // Taken before the block runs, so + 10 is the index of the event's position within that
        // block.
        const size_t fadeStart = bench.samples.size() + 10;
        bench.BlockWithActive(c.active, 10);

        std::vector<float> curve(static_cast<size_t>(c.length) + 1);
        VoiceMute::FillCurve(curve.data(), c.length);
        // Runs two blocks beyond the fade's end so the silence is seen to last.
        while (bench.samples.size() < fadeStart + c.length + 2 * kBlock)
            bench.Block();

        for (size_t i = fadeStart - 10; i < fadeStart; ++i)
            ASSERT_EQ(bench.samples[i], 1.0f) << "before the change, sample " << i;
        for (int32_t i = 0; i < c.length; ++i)
        {
            // Fade sample i is curve[length - 1 - i]: already below 1 at the first sample,
            // curve[0] = 0 at the last.
            ASSERT_EQ(bench.samples[fadeStart + static_cast<size_t>(i)],
                      curve[static_cast<size_t>(c.length - 1 - i)])
                << "fade sample " << i << " of " << c.length;
        }
        for (size_t i = fadeStart + static_cast<size_t>(c.length); i < bench.samples.size(); ++i)
            ASSERT_EQ(bench.samples[i], 0.0f) << "after the fade, sample " << i;
    }
}

// A fast fade starting at position 0 streams while it plays and announces "not streaming" once, on
// pin 2, at the sample where it ends.
TEST(VoiceMute, AnnouncesNotStreamingWhereTheFadeEnds)
{
    SdkTestHost host;
    MuteBench bench(host);
    bench.BlockWithActive(1.0f);
    bench.BlockWithActive(-1.0f, 0); // 240 samples: ends at position 240 - 3 * 64 = 48 of the fourth block
    ASSERT_FALSE(host.streaming.empty());
    EXPECT_TRUE(host.streaming.back().isStreaming) << "streams while fading";
    bench.Block();
    bench.Block();
    // Only the third block is checked here, since each Run clears the record; it announces
    // nothing.
    EXPECT_TRUE(host.streaming.empty());
    bench.Block();
    ASSERT_EQ(host.streaming.size(), 1u);
    EXPECT_EQ(host.streaming[0].pinId, 2);
    EXPECT_EQ(host.streaming[0].position, 48);
    EXPECT_FALSE(host.streaming[0].isStreaming);
}

// While the voice is active, a streaming-stop on pin 0 at position 20 reappears on the output pin
// at the same position.
TEST(VoiceMute, PassingThroughTheOutputFollowsTheInputsStreamState)
{
    SdkTestHost host;
    MuteBench bench(host);
    bench.BlockWithActive(1.0f);
    EventList stop;
    stop.add(20, vexa::MP_EVENT_STREAMING_STOP, 0);
    bench.Run(stop);
    ASSERT_FALSE(host.streaming.empty());
    EXPECT_EQ(host.streaming.back().pinId, 2);
    EXPECT_EQ(host.streaming.back().position, 20);
    EXPECT_FALSE(host.streaming.back().isStreaming) << "the voice's monitor hears the silence";
}

// Active, then 0 at the start of the next block (slow fade), one more block, then active at
// position 5: the fade is 2 * 64 + 5 = 133 samples in and still below 1, and from there the output
// is 1.
TEST(VoiceMute, ReactivationDuringAFadeJumpsToFullLevel)
{
    SdkTestHost host;
    MuteBench bench(host);
    bench.BlockWithActive(1.0f);
    bench.BlockWithActive(0.0f);
    bench.Block();
    const size_t back = bench.samples.size() + 5;
    bench.BlockWithActive(1.0f, 5);
    EXPECT_LT(bench.samples[back - 1], 1.0f);
    for (size_t i = back; i < bench.samples.size(); ++i)
        EXPECT_EQ(bench.samples[i], 1.0f) << i;
}

// With legacy mode set in the start block, activation at position 7 gives zeros at 7, 8 and 9 and
// full level after.
TEST(VoiceMute, LegacyModeSilencesTheFirstThreeSamplesAfterActivation)
{
    SdkTestHost host;
    MuteBench bench(host, true);
    const size_t start = bench.samples.size() + 7;
    bench.BlockWithActive(1.0f, 7);
    EXPECT_EQ(bench.samples[start], 0.0f);
    EXPECT_EQ(bench.samples[start + 1], 0.0f);
    EXPECT_EQ(bench.samples[start + 2], 0.0f);
    for (size_t i = start + 3; i < bench.samples.size(); ++i)
        EXPECT_EQ(bench.samples[i], 1.0f) << i;
}

// Each round two threads call startProcessing at once on a fresh host; every request that finds
// existing memory must find its last float already 1, the top of a curve, not the 0 left by the
// zeroing.
TEST(VoiceMute, SharedCurvesAreFilledOnceAndNeverSeenHalfFilled)
{
    // Voice mutes of two plug-in instances start on two threads at once. Whoever finds the curves
    // made by the other must find them complete.
    for (int round = 0; round < 20; ++round)
    {
        SharingHost host;
        // A different rate in each round.
        host.sampleRateValue = 44100.0f + static_cast<float>(round);
        // Atomic because onFound runs on whichever thread makes the second request.
        std::atomic<int> incomplete = 0;
        host.onFound = [&](const std::u16string&, const std::vector<float>& memory)
        {
            if (memory.back() != 1.0f)
                ++incomplete;
        };
        std::atomic<bool> go = false;
        auto startOne = [&]
        {
            // Both threads spin until released together, so their requests overlap as closely as
            // possible.
            while (!go)
                std::this_thread::yield();
            // No pins are bound and no block is processed: only the curves are obtained and, the
            // first time, filled.
            VoiceMute* mute = new VoiceMute();
            mute->attachHost(host.asUnknown());
            mute->startProcessing();
            mute->release();
        };
        std::thread first(startOne);
        std::thread second(startOne);
        go = true;
        first.join();
        second.join();
        EXPECT_EQ(incomplete, 0);
    }
}
