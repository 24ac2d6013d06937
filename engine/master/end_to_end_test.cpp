// A small patch document through the whole engine: building, hook-up, scheduling on odd host block
// sizes, built-in modules and an event that lands on its sample.
#include "engine/core/ug_base.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Container input 0 -> "Level Adj" (input 2 fixed at 5 V, so x 0.5) -> output 0.
// Container inputs 1 and 0 -> "Switch (Many->1)" (choice 1: the second) -> output 1.
std::string levelAndSwitchPatch()
{
    const std::string modules =
        ModuleElement("Level Adj", 10, "<Plug Idx=\"1\" Default=\"5\"/>") +
        ModuleElement(
            "Switch (Many->1)", 11,
            "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/><Plug Idx=\"0\" Default=\"1\"/>");
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(10, 2, 3, 2) + LineElement(3, 1, 11, 2) +
                              LineElement(3, 0, 11, 3) + LineElement(11, 1, 3, 3);
    return PatchDocument(FirstContainer(2, 2, false, false, modules, lines));
}

// Level inputs that carry the document default "10" (unity) and are fed by lines:
// output 0 = input 0 x input 1; output 1 = input 0 x (input 1 + input 2), one adder for the two.
std::string connectedDefaultsPatch()
{
    const std::string unity = "<Plug Idx=\"1\" Default=\"10\"/>";
    const std::string modules = ModuleElement("Level Adj", 10, unity) + ModuleElement("Level Adj", 11, unity);
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(3, 1, 10, 1) + LineElement(10, 2, 3, 3) +
                              LineElement(3, 0, 11, 0) + LineElement(3, 1, 11, 1) + LineElement(3, 2, 11, 1) +
                              LineElement(11, 2, 3, 4);
    return PatchDocument(FirstContainer(3, 2, false, false, modules, lines));
}

std::vector<float> signal(size_t length, int period, float step, float offset)
{
    std::vector<float> samples(length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float>(static_cast<int>(i) % period) * step + offset;
    return samples;
}
} // namespace

TEST(EndToEnd, LevelAndSwitchOutputsAreExactAcrossOddHostBlocksAndSwitchAtTheEventsSample)
{
    RegisterMasterTestTypes();
    EngineDriver driver(levelAndSwitchPatch(), {.sampleRate = 44100.0f, .maxBlockSize = 128});
    ASSERT_EQ(driver.InputCount(), 2);
    ASSERT_EQ(driver.OutputCount(), 2);
    EXPECT_EQ(driver.InternalBlockSize(), 128);
    EXPECT_EQ(driver.Latency(), 0);

    // The switch chooses its first input from sample 300 on.
    auto* selector = dynamic_cast<ug_base*>(driver.Master().FindByHandle(11));
    ASSERT_NE(selector, nullptr);
    const int32_t first = 0;
    ug_base::QueuePinEvent(selector, 300, 0, DT_ENUM, &first, 4);

    const size_t length = 1000;
    const std::vector<std::vector<float>> inputs = {signal(length, 97, 0.01f, -0.3f),
                                                    signal(length, 31, 0.02f, -0.25f)};
    const std::vector<int32_t> hostBlocks = {1, 7, 100, 33, 128, 5, 64};
    const auto outputs = driver.Render(inputs, hostBlocks);
    ASSERT_EQ(outputs.size(), 2u);

    for (size_t i = 0; i < length; ++i)
    {
        ASSERT_EQ(outputs[0][i], inputs[0][i] * 0.5f) << "level, sample " << i;
        ASSERT_EQ(outputs[1][i], i < 300 ? inputs[0][i] : inputs[1][i]) << "switch, sample " << i;
    }
}

TEST(EndToEnd, TheSameSignalComesOutWhateverTheHostBlockSizes)
{
    RegisterMasterTestTypes();
    const size_t length = 777;
    const std::vector<std::vector<float>> inputs = {signal(length, 13, 0.05f, -0.2f),
                                                    signal(length, 5, 0.1f, 0.1f)};
    std::vector<std::vector<float>> reference;
    for (const std::vector<int32_t>& blocks :
         {std::vector<int32_t>{128}, std::vector<int32_t>{3, 11, 1}, std::vector<int32_t>{127, 2}})
    {
        EngineDriver driver(levelAndSwitchPatch(), {.sampleRate = 48000.0f, .maxBlockSize = 128});
        const auto outputs = driver.Render(inputs, blocks);
        if (reference.empty())
            reference = outputs;
        else
            EXPECT_EQ(outputs, reference);
    }
}

TEST(EndToEnd, AConnectedLevelInputFollowsItsSourcesAloneWhateverItsDocumentDefault)
{
    RegisterMasterTestTypes();
    EngineDriver driver(connectedDefaultsPatch(), {.sampleRate = 48000.0f, .maxBlockSize = 64});
    ASSERT_EQ(driver.InputCount(), 3);
    ASSERT_EQ(driver.OutputCount(), 2);

    // A steady level first, then a change at sample 200, as a control moved by the user gives.
    const size_t length = 400;
    std::vector<float> level(length, 0.2f);
    std::fill(level.begin() + 200, level.end(), 0.5f);
    const std::vector<std::vector<float>> inputs = {signal(length, 17, 0.05f, -0.4f), level,
                                                    std::vector<float>(length, 0.3f)};
    const std::vector<int32_t> hostBlocks = {64, 29, 35};
    const auto outputs = driver.Render(inputs, hostBlocks);
    ASSERT_EQ(outputs.size(), 2u);
    for (size_t i = 0; i < length; ++i)
    {
        ASSERT_EQ(outputs[0][i], inputs[0][i] * level[i]) << "one source, sample " << i;
        ASSERT_FLOAT_EQ(outputs[1][i], inputs[0][i] * (level[i] + 0.3f)) << "two sources, sample " << i;
    }
}

// The host's output buffers hold other samples before each block: an output the patch feeds gets
// its signal and one the patch leaves unfed gets silence, in every block.
TEST(EndToEnd, EveryHostOutputIsWrittenWhetherThePatchFeedsItOrNot)
{
    RegisterMasterTestTypes();
    const std::string modules = ModuleElement("Level Adj", 10, "<Plug Idx=\"1\" Default=\"5\"/>");
    // The container's plugs: input 0, then outputs 0 and 1.
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(10, 2, 3, 1);
    EngineDriver driver(PatchDocument(FirstContainer(1, 2, false, false, modules, lines)),
                        {.sampleRate = 48000.0f, .maxBlockSize = 256});
    ASSERT_EQ(driver.OutputCount(), 2);
    int64_t blockStart = 0;
    for (const int32_t frames : {256, 100, 3, 256})
    {
        const std::vector<float> input = signal(static_cast<size_t>(frames), 17, 0.03f, -0.2f);
        std::vector<float> fed(static_cast<size_t>(frames), 7.0f);
        std::vector<float> unfed(static_cast<size_t>(frames), 7.0f);
        const float* inputs[] = {input.data()};
        float* outputs[] = {fed.data(), unfed.data()};
        driver.Master().ProcessHostBlock(frames, inputs, outputs, 1, 2);
        for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
        {
            ASSERT_EQ(fed[i], input[i] * 0.5f) << "block at " << blockStart << ", sample " << i;
            ASSERT_EQ(unfed[i], 0.0f) << "block at " << blockStart << ", sample " << i;
        }
        blockStart += frames;
    }
}
