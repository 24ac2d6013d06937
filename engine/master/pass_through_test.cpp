// Modules that pass a signal on unchanged ("Level Adj" at exactly unity, "Switch (Many->1)") lend
// their input's block to their readers instead of copying it: the output must be what copies give,
// sample for sample, while gains leave and regain unity and switches change inside host blocks and
// slices.
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"
#include "engine/events/timed_event.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t kLevelA = 10;     // input 0 x 0.5
constexpr int32_t kLevelB = 11;     // level A x the gain switch: unity or 0.5
constexpr int32_t kGainSwitch = 12; // choice 0: unity (13), 1: 0.5 (14)
constexpr int32_t kOutSwitch = 15;  // choice 0: level B, 1: input 1

// Input 0 -> level A -> level B -> output switch -> output 0; input 1 is the output switch's second
// input. Level B's gain comes from a switch between two static levels.
std::string passThroughPatch()
{
    const std::string twoRouted = "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/>";
    const std::string modules =
        ModuleElement("Level Adj", kLevelA, "<Plug Idx=\"1\" Default=\"5\"/>") +
        ModuleElement("Level Adj", kLevelB) + ModuleElement("Switch (Many->1)", kGainSwitch, twoRouted) +
        ModuleElement("Level Adj", 13, "<Plug Idx=\"0\" Default=\"10\"/><Plug Idx=\"1\" Default=\"10\"/>") +
        ModuleElement("Level Adj", 14, "<Plug Idx=\"0\" Default=\"10\"/><Plug Idx=\"1\" Default=\"5\"/>") +
        ModuleElement("Switch (Many->1)", kOutSwitch, twoRouted);
    const std::string lines = LineElement(3, 0, kLevelA, 0) + LineElement(kLevelA, 2, kLevelB, 0) +
                              LineElement(13, 2, kGainSwitch, 2) + LineElement(14, 2, kGainSwitch, 3) +
                              LineElement(kGainSwitch, 1, kLevelB, 1) +
                              LineElement(kLevelB, 2, kOutSwitch, 2) + LineElement(3, 1, kOutSwitch, 3) +
                              LineElement(kOutSwitch, 1, 3, 2);
    return PatchDocument(FirstContainer(2, 1, false, false, modules, lines));
}

std::vector<float> ramp(size_t length, int period, float step, float offset)
{
    std::vector<float> samples(length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float>(static_cast<int>(i) % period) * step + offset;
    return samples;
}

ug_base* module(EngineDriver& driver, int32_t handle)
{
    return dynamic_cast<ug_base*>(driver.Master().FindByHandle(handle));
}

void choose(EngineDriver& driver, int32_t handle, int64_t time, int32_t choice)
{
    ug_base::QueuePinEvent(module(driver, handle), time, 0, DT_ENUM, &choice, 4);
}
} // namespace

TEST(PassThrough, GainsLeavingUnityAndSwitchesInsideSlicesGiveTheCopiedSignal)
{
    RegisterMasterTestTypes();
    EngineDriver driver(passThroughPatch(), {.sampleRate = 48000.0f, .maxBlockSize = 128});
    ASSERT_EQ(driver.InternalBlockSize(), 128);
    // Level B leaves unity inside a slice, regains it, and leaves it again on a slice's first sample;
    // the output switch chooses input 1 for a while from inside one slice to inside another.
    choose(driver, kGainSwitch, 200, 1);
    choose(driver, kGainSwitch, 700, 0);
    choose(driver, kGainSwitch, 768, 1);
    choose(driver, kOutSwitch, 450, 1);
    choose(driver, kOutSwitch, 600, 0);

    const size_t length = 1200;
    const std::vector<std::vector<float>> inputs = {ramp(length, 97, 0.01f, -0.3f),
                                                    ramp(length, 31, 0.02f, -0.25f)};
    const std::vector<int32_t> hostBlocks = {1, 7, 100, 33, 128, 5, 64, 512};
    const auto outputs = driver.Render(inputs, hostBlocks);
    ASSERT_EQ(outputs.size(), 1u);
    for (size_t i = 0; i < length; ++i)
    {
        const bool halved = (i >= 200 && i < 700) || i >= 768;
        const float expected =
            i >= 450 && i < 600 ? inputs[1][i] : inputs[0][i] * 0.5f * (halved ? 0.5f : 1.0f);
        ASSERT_EQ(outputs[0][i], expected) << "sample " << i;
    }
}

TEST(PassThrough, ModulesThatPassTheSignalOnSleepWhileItStreams)
{
    RegisterMasterTestTypes();
    EngineDriver driver(passThroughPatch(), {.sampleRate = 48000.0f, .maxBlockSize = 128});
    const size_t length = 1024;
    const std::vector<std::vector<float>> inputs = {ramp(length, 89, 0.01f, -0.4f),
                                                    std::vector<float>(length, 0.0f)};
    const auto outputs = driver.Render(inputs, std::vector<int32_t>{128});
    for (size_t i = 0; i < length; ++i)
        ASSERT_EQ(outputs[0][i], inputs[0][i] * 0.5f) << "sample " << i;

    EXPECT_TRUE(driver.Master().IsAwake(module(driver, kLevelA)));
    EXPECT_FALSE(driver.Master().IsAwake(module(driver, kLevelB)));
    EXPECT_FALSE(driver.Master().IsAwake(module(driver, kOutSwitch)));

    // A change wakes them for the slices it falls in.
    choose(driver, kOutSwitch, static_cast<int64_t>(length) + 64, 1);
    const std::vector<std::vector<float>> more = {ramp(256, 13, 0.02f, 0.1f), ramp(256, 7, 0.03f, -0.1f)};
    const auto after = driver.Render(more, std::vector<int32_t>{128});
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(after[0][i], i < 64 ? more[0][i] * 0.5f : more[1][i]) << "sample " << i;
}

namespace
{
// Output 0 = input 0 x 0.5; output 1 = input 0 through a unity "Level Adj".
std::string halfAndWholePatch()
{
    const std::string modules = ModuleElement("Level Adj", 20, "<Plug Idx=\"1\" Default=\"5\"/>") +
                                ModuleElement("Level Adj", 21, "<Plug Idx=\"1\" Default=\"10\"/>");
    const std::string lines = LineElement(3, 0, 20, 0) + LineElement(3, 0, 21, 0) + LineElement(20, 2, 3, 1) +
                              LineElement(21, 2, 3, 2);
    return PatchDocument(FirstContainer(1, 2, false, false, modules, lines));
}
} // namespace

// Readers take the host's input buffer in slices that leave them room for their whole groups of
// four; the last slice of a host block is copied, since a reader whose sub-block an event starts at
// any sample reads up to three samples past the slice (here a gain change on the block's last
// sample, which once read past the end of the host's buffer).
TEST(PassThrough, ReadersReadTheHostsInputBufferOnlyWhereItHoldsTheirWholeGroups)
{
    RegisterMasterTestTypes();
    EngineDriver driver(halfAndWholePatch(), {.sampleRate = 48000.0f, .maxBlockSize = 256});
    const UPlug* read = module(driver, 20)->plugs[0];
    int64_t blockStart = 0;
    for (const int32_t frames : {256, 7, 131, 64, 30})
    {
        // Exactly the block's samples, so that a read past them is one past the host's buffer.
        const std::vector<float> input = ramp(static_cast<size_t>(frames), 23, 0.02f, -0.2f);
        std::vector<float> half(static_cast<size_t>(frames)), whole(static_cast<size_t>(frames));
        const float* in[] = {input.data()};
        float* out[] = {half.data(), whole.data()};
        const float gain = 5.0f; // unchanged: the event only splits the sub-block
        ug_base::QueuePinEvent(module(driver, 20), blockStart + frames - 1, 1, DT_FLOAT, &gain, 4);
        driver.ProcessBlock(frames, in, out);
        EXPECT_FALSE(read->SampleBlock()->IsView()) << frames;
        for (int32_t i = 0; i < frames; ++i)
        {
            ASSERT_EQ(half[static_cast<size_t>(i)], input[static_cast<size_t>(i)] * 0.5f)
                << frames << " " << i;
            ASSERT_EQ(whole[static_cast<size_t>(i)], input[static_cast<size_t>(i)]) << frames << " " << i;
        }
        blockStart += frames;
    }
}

TEST(PassThrough, AHostThatProcessesInPlaceGetsTheCopiedResult)
{
    RegisterMasterTestTypes();
    EngineDriver driver(halfAndWholePatch(), {.sampleRate = 48000.0f, .maxBlockSize = 128});
    const std::vector<float> input = ramp(128, 19, 0.03f, -0.3f);
    // Output 0 shares input 0's buffer: it is written before output 1 reads its source.
    std::vector<float> shared = input;
    std::vector<float> whole(128);
    const float* in[] = {shared.data()};
    float* out[] = {shared.data(), whole.data()};
    // The driver would clear its outputs first; a host hands the buffers over as they are.
    driver.Master().ProcessHostBlock(128, in, out, 1, 2);
    EXPECT_FALSE(module(driver, 20)->plugs[0]->SampleBlock()->IsView());
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ(shared[i], input[i] * 0.5f) << i;
        ASSERT_EQ(whole[i], input[i]) << i;
    }
}

namespace
{
// Whether the half-level module read a view of the host's buffer, as seen inside its slices.
std::vector<bool> viewsSeen;

void noteView(ug_base* level, const TimedEvent*)
{
    viewsSeen.push_back(level->plugs[0]->SampleBlock()->IsView());
}
} // namespace

// A host block of two slices: the first reads the host's buffer, the last a copy.
TEST(PassThrough, OutputsOnEitherSideOfTheInputInMemoryLeaveItReadInPlace)
{
    RegisterMasterTestTypes();
    constexpr size_t kFrames = 256;
    EngineDriver driver(halfAndWholePatch(), {.sampleRate = 48000.0f, .maxBlockSize = kFrames});
    ASSERT_EQ(driver.InternalBlockSize(), 128);
    // One allocation: output 0, the input, output 1.
    std::vector<float> arena(3 * kFrames);
    const std::vector<float> input = ramp(kFrames, 29, 0.02f, 0.1f);
    std::copy(input.begin(), input.end(), arena.begin() + kFrames);
    const float* in[] = {arena.data() + kFrames};
    float* out[] = {arena.data(), arena.data() + 2 * kFrames};
    viewsSeen.clear();
    module(driver, 20)->QueueCallbackEvent(64, noteView);
    module(driver, 20)->QueueCallbackEvent(192, noteView);
    driver.ProcessBlock(kFrames, in, out);
    EXPECT_EQ(viewsSeen, (std::vector<bool>{true, false}));
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ(arena[i], input[i] * 0.5f) << i;
        ASSERT_EQ(arena[2 * kFrames + i], input[i]) << i;
    }
}

TEST(PassThrough, OneToManyLendsItsInputToTheChosenOutputOnly)
{
    RegisterMasterTestTypes();
    const int32_t router = 30;
    const std::string modules = ModuleElement(
        "Switch (1->Many)", router, "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/>");
    const std::string lines =
        LineElement(3, 0, router, 1) + LineElement(router, 2, 3, 1) + LineElement(router, 3, 3, 2);
    EngineDriver driver(PatchDocument(FirstContainer(1, 2, false, false, modules, lines)),
                        {.sampleRate = 48000.0f, .maxBlockSize = 128});
    choose(driver, router, 300, 1);
    choose(driver, router, 700, 0);

    const size_t length = 1100;
    const std::vector<std::vector<float>> inputs = {ramp(length, 41, 0.01f, -0.2f)};
    const std::vector<int32_t> hostBlocks = {128, 64, 3, 100};
    const auto outputs = driver.Render(inputs, hostBlocks);
    ASSERT_EQ(outputs.size(), 2u);
    for (size_t i = 0; i < length; ++i)
    {
        const bool second = i >= 300 && i < 700;
        ASSERT_EQ(outputs[0][i], second ? 0.0f : inputs[0][i]) << "sample " << i;
        ASSERT_EQ(outputs[1][i], second ? inputs[0][i] : 0.0f) << "sample " << i;
    }
    EXPECT_FALSE(driver.Master().IsAwake(module(driver, router)));
}
