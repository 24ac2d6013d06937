// Modules that pass a signal on unchanged ("Level Adj" at exactly unity, "Switch (Many->1)", "X-Mix"
// at one end) lend their input's block to their readers instead of copying it: the output must be
// what copies give, sample for sample, while gains leave and regain unity and switches change inside
// host blocks and slices.
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"
#include "engine/events/timed_event.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/guarded_pages.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// Whether the block an input reads shows any of the `count` samples at `memory`.
bool readsInside(const UPlug* input, const float* memory, size_t count)
{
    const USampBlock* block = input->SampleBlock();
    const auto first = reinterpret_cast<uintptr_t>(block->samples);
    const auto last = first + static_cast<uintptr_t>(block->Count()) * sizeof(float);
    const auto begin = reinterpret_cast<uintptr_t>(memory);
    return first < begin + count * sizeof(float) && begin < last;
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

// An "X-Mix" whose static "Mix" gives all of "Input A" lends it on and sleeps; moved off that end
// inside a slice and back, it mixes in between and its output is what a copy gives elsewhere.
TEST(PassThrough, AnXMixAtOneEndLendsThatInputAndMixesAwayFromIt)
{
    RegisterMasterTestTypes();
    constexpr int32_t kHalf = 40;  // input 0 x 0.5
    constexpr int32_t kMix = 41;   // "Input A" the half, "Input B" input 1
    constexpr int32_t kMixes = 42; // choice 0: +5 V (43), 1: 0 V (44)
    const std::string twoRouted = "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/>";
    const std::string modules =
        ModuleElement("Level Adj", kHalf, "<Plug Idx=\"1\" Default=\"5\"/>") +
        ModuleElement("X-Mix", kMix, "<Plug Idx=\"4\" Default=\"0\"/>") +
        ModuleElement("Switch (Many->1)", kMixes, twoRouted) +
        ModuleElement("Level Adj", 43, "<Plug Idx=\"0\" Default=\"10\"/><Plug Idx=\"1\" Default=\"5\"/>") +
        ModuleElement("Level Adj", 44, "<Plug Idx=\"0\" Default=\"10\"/><Plug Idx=\"1\" Default=\"0\"/>");
    const std::string lines = LineElement(3, 0, kHalf, 0) + LineElement(kHalf, 2, kMix, 0) +
                              LineElement(3, 1, kMix, 1) + LineElement(43, 2, kMixes, 2) +
                              LineElement(44, 2, kMixes, 3) + LineElement(kMixes, 1, kMix, 2) +
                              LineElement(kMix, 3, 3, 2);
    EngineDriver driver(PatchDocument(FirstContainer(2, 1, false, false, modules, lines)),
                        {.sampleRate = 48000.0f, .maxBlockSize = 128});
    choose(driver, kMixes, 300, 1);
    choose(driver, kMixes, 700, 0);

    const size_t length = 1024;
    const std::vector<std::vector<float>> inputs = {ramp(length, 89, 0.01f, -0.4f),
                                                    ramp(length, 23, 0.03f, -0.2f)};
    const auto outputs = driver.Render(inputs, std::vector<int32_t>{128, 7, 100, 33});
    for (size_t i = 0; i < length; ++i)
    {
        const float a = inputs[0][i] * 0.5f;
        const float expected = i >= 300 && i < 700 ? inputs[1][i] * 0.5f + a * 0.5f : a;
        ASSERT_EQ(outputs[0][i], expected) << "sample " << i;
    }
    EXPECT_FALSE(driver.Master().IsAwake(module(driver, kMix)));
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

// Readers take the host's input buffer wherever it holds their whole groups of four: a reader whose
// sub-block an event starts at any sample reads up to three samples past its slice (here a gain
// change on the block's last sample, which once read past the end of the host's buffer). A last
// slice is copied, whether the buffer ends against memory that faults or its page goes on: a read
// past the buffer is one a memory checker reports, wherever it lands.
TEST(PassThrough, ReadersReadTheHostsInputBufferOnlyWhereItHoldsTheirWholeGroups)
{
    RegisterMasterTestTypes();
    struct Case
    {
        int32_t frames;
        bool againstFault; // the buffer ends where a page that faults begins
    };
    const std::vector<Case> cases = {{256, true}, {7, true},   {131, true},  {64, true},   {30, true},
                                     {1, true},   {3, true},   {256, false}, {7, false},   {131, false},
                                     {1, false},  {511, true}, {511, false}, {4097, true}, {4097, false}};
    EngineDriver driver(halfAndWholePatch(), {.sampleRate = 48000.0f, .maxBlockSize = 4097});
    const UPlug* read = module(driver, 20)->plugs[0];
    GuardedPages memory((4097 + 16) * sizeof(float));
    int64_t blockStart = 0;
    for (const Case& c : cases)
    {
        const auto frames = static_cast<size_t>(c.frames);
        float* in = c.againstFault ? reinterpret_cast<float*>(memory.End()) - frames
                                   : reinterpret_cast<float*>(memory.Begin()) + 16;
        const std::vector<float> input = ramp(frames, 23, 0.02f, -0.2f);
        std::copy(input.begin(), input.end(), in);
        std::vector<float> half(frames), whole(frames);
        const float* inputs[] = {in};
        float* outputs[] = {half.data(), whole.data()};
        const float gain = 5.0f; // unchanged: the event only splits the sub-block
        ug_base::QueuePinEvent(module(driver, 20), blockStart + c.frames - 1, 1, DT_FLOAT, &gain, 4);
        driver.ProcessBlock(c.frames, inputs, outputs);
        EXPECT_FALSE(readsInside(read, in, frames))
            << c.frames << (c.againstFault ? " against the fault" : " inside the page");
        for (size_t i = 0; i < frames; ++i)
        {
            ASSERT_EQ(half[i], input[i] * 0.5f) << c.frames << " " << i;
            ASSERT_EQ(whole[i], input[i]) << c.frames << " " << i;
        }
        blockStart += c.frames;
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
// Whether the half-level module read the host's buffer (`hostInput`), as seen inside its slices.
std::vector<bool> viewsSeen;
const float* hostInput = nullptr;
size_t hostInputCount = 0;

void noteView(ug_base* level, const TimedEvent*)
{
    viewsSeen.push_back(readsInside(level->plugs[0], hostInput, hostInputCount));
}
} // namespace

// A host block of two slices: the first reads the host's buffer; the last, whose readers' groups may
// reach past it into output 1, reads a copy.
TEST(PassThrough, OutputsOnEitherSideOfTheInputInMemoryLeaveItReadInPlace)
{
    RegisterMasterTestTypes();
    constexpr size_t kFrames = 256;
    EngineDriver driver(halfAndWholePatch(), {.sampleRate = 48000.0f, .maxBlockSize = kFrames});
    ASSERT_EQ(driver.InternalBlockSize(), 128);
    // One page: output 0, the input, output 1.
    GuardedPages memory(4 * kFrames * sizeof(float));
    float* arena = reinterpret_cast<float*>(memory.Begin());
    std::fill(arena, arena + 3 * kFrames, 0.0f);
    const std::vector<float> input = ramp(kFrames, 29, 0.02f, 0.1f);
    std::copy(input.begin(), input.end(), arena + kFrames);
    const float* in[] = {arena + kFrames};
    float* out[] = {arena, arena + 2 * kFrames};
    hostInput = in[0];
    hostInputCount = kFrames;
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

namespace
{
constexpr int32_t kHalf = 40;     // input 0 x 0.5 -> output 0
constexpr int32_t kUnity = 41;    // input 0 x 1 -> output 1 (lends its input on)
constexpr int32_t kDirect = 42;   // "Switch (Many->1)" on input 0 -> output 2
constexpr int32_t kDirectOut = 2; // its output channel

std::string threeReadersPatch()
{
    const std::string modules = ModuleElement("Level Adj", kHalf, "<Plug Idx=\"1\" Default=\"5\"/>") +
                                ModuleElement("Level Adj", kUnity, "<Plug Idx=\"1\" Default=\"10\"/>") +
                                ModuleElement("Switch (Many->1)", kDirect, "<Plug AutoCopy=\"2\" Id=\"2\"/>");
    const std::string lines = LineElement(3, 0, kHalf, 0) + LineElement(3, 0, kUnity, 0) +
                              LineElement(3, 0, kDirect, 2) + LineElement(kHalf, 2, 3, 1) +
                              LineElement(kUnity, 2, 3, 2) + LineElement(kDirect, 1, 3, 1 + kDirectOut);
    return PatchDocument(FirstContainer(1, 3, false, false, modules, lines));
}

struct HostBlock
{
    int32_t frames;
    bool inPlace;          // output 0 is the input's buffer
    int32_t switchEventAt; // a choice event (the same choice) at this sample of the block, -1 none
};
} // namespace

// The readers of a host input (one reading it with a gain, one lending it on, and a switch whose
// chosen input it is, copying in the slices an event falls in) are shown the host's buffers, which
// lie elsewhere in every block; blocks of every length against the 128-sample slices, some whose
// host processes in place, events on a slice's first and a block's last sample.
TEST(PassThrough, ReadersFollowTheHostsBuffersWhereverEachBlockPutsThem)
{
    RegisterMasterTestTypes();
    EngineDriver driver(threeReadersPatch(), {.sampleRate = 48000.0f, .maxBlockSize = 256});
    ASSERT_EQ(driver.InternalBlockSize(), 128);
    const std::vector<HostBlock> blocks = {
        {256, false, -1},  {256, false, 128}, {7, false, 6},    {131, false, 3},   {256, true, 100},
        {256, false, 255}, {64, true, -1},    {30, false, 0},   {1, false, 0},     {3, false, -1},
        {250, false, 200}, {255, true, 254},  {256, false, -1}, {129, false, 128}, {256, false, -1}};
    // Every block's buffers stay allocated, so no two blocks share an address.
    std::vector<std::vector<float>> buffers;
    int64_t blockStart = 0;
    int period = 11;
    for (const HostBlock& block : blocks)
    {
        const auto frames = static_cast<size_t>(block.frames);
        const std::vector<float> input = ramp(frames, period++, 0.01f, -0.2f);
        buffers.push_back(input);
        float* in = buffers.back().data();
        buffers.emplace_back(frames, -1.0f);
        float* half = block.inPlace ? in : buffers.back().data();
        buffers.emplace_back(frames, -1.0f);
        float* whole = buffers.back().data();
        buffers.emplace_back(frames, -1.0f);
        float* direct = buffers.back().data();
        if (block.switchEventAt >= 0)
            choose(driver, kDirect, blockStart + block.switchEventAt, 0);
        const float* inputs[] = {in};
        float* outputs[] = {half, whole, direct};
        driver.Master().ProcessHostBlock(block.frames, inputs, outputs, 1, 3);
        for (size_t i = 0; i < frames; ++i)
        {
            ASSERT_EQ(half[i], input[i] * 0.5f) << "block at " << blockStart << ", sample " << i;
            ASSERT_EQ(whole[i], input[i]) << "block at " << blockStart << ", sample " << i;
            ASSERT_EQ(direct[i], input[i]) << "block at " << blockStart << ", sample " << i;
        }
        blockStart += block.frames;
    }
}

// A host input lent on by a unity "Level Adj" to more readers than the input's view keeps: the view
// is taken back and the input copied from then on, with the same output.
TEST(PassThrough, AHostInputLentOnToManyReadersIsCopiedInstead)
{
    RegisterMasterTestTypes();
    constexpr int32_t kUnityLevel = 50;
    constexpr int kReaders = 12;
    std::string modules = ModuleElement("Level Adj", kUnityLevel, "<Plug Idx=\"1\" Default=\"10\"/>");
    std::string lines = LineElement(3, 0, kUnityLevel, 0);
    for (int k = 0; k < kReaders; ++k)
    {
        modules += ModuleElement("Level Adj", 60 + k, "<Plug Idx=\"1\" Default=\"5\"/>");
        lines += LineElement(kUnityLevel, 2, 60 + k, 0) + LineElement(60 + k, 2, 3, 1 + k);
    }
    EngineDriver driver(PatchDocument(FirstContainer(1, kReaders, false, false, modules, lines)),
                        {.sampleRate = 48000.0f, .maxBlockSize = 256});
    const size_t length = 1500;
    const std::vector<std::vector<float>> inputs = {ramp(length, 53, 0.01f, -0.25f)};
    const auto outputs = driver.Render(inputs, std::vector<int32_t>{256, 100, 7});
    ASSERT_EQ(outputs.size(), static_cast<size_t>(kReaders));
    for (int k = 0; k < kReaders; ++k)
    {
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(outputs[static_cast<size_t>(k)][i], inputs[0][i] * 0.5f) << "reader " << k << ", " << i;
        EXPECT_FALSE(readsInside(module(driver, 60 + k)->plugs[0], inputs[0].data(), length)) << k;
    }
}

// Host blocks from two sets of buffers that come back, as a host's double buffering does, of one
// slice (at the same block position) and of two: a block read from the buffers of the block before
// is shown where it already was, or moved as the slice before moved it; one from the other set is
// shown there, also after a block that processed in place, and while an event changes which readers
// the input's view has.
TEST(PassThrough, ReadersFollowTheHostsBuffersWhenBlocksReturnToTheSameOnes)
{
    RegisterMasterTestTypes();
    struct Block
    {
        int set;
        bool inPlace;
        int32_t switchEventAt;
    };
    const std::vector<Block> blocks = {{0, false, -1}, {0, false, -1},  {1, false, -1},  {1, false, -1},
                                       {0, false, -1}, {0, true, -1},   {0, false, -1},  {0, false, 40},
                                       {0, false, -1}, {1, false, -1},  {0, false, 200}, {0, false, -1},
                                       {0, false, -1}, {1, false, 130}, {1, false, -1},  {0, false, -1}};
    for (const int32_t frames : {128, 256})
    {
        EngineDriver driver(threeReadersPatch(), {.sampleRate = 48000.0f, .maxBlockSize = frames});
        ASSERT_EQ(driver.InternalBlockSize(), 128);
        const auto length = static_cast<size_t>(frames);
        struct Buffers
        {
            std::vector<float> in, half, whole, direct;
        };
        Buffers sets[2];
        for (Buffers& set : sets)
            set = {std::vector<float>(length), std::vector<float>(length), std::vector<float>(length),
                   std::vector<float>(length)};
        int64_t blockStart = 0;
        int period = 11;
        for (const Block& block : blocks)
        {
            Buffers& buffers = sets[block.set];
            const std::vector<float> input = ramp(length, period++, 0.01f, -0.2f);
            buffers.in = input;
            for (std::vector<float>* output : {&buffers.half, &buffers.whole, &buffers.direct})
                std::fill(output->begin(), output->end(), -1.0f);
            if (block.switchEventAt >= 0 && block.switchEventAt < frames)
                choose(driver, kDirect, blockStart + block.switchEventAt, 0);
            const float* inputs[] = {buffers.in.data()};
            float* outputs[] = {block.inPlace ? buffers.in.data() : buffers.half.data(), buffers.whole.data(),
                                buffers.direct.data()};
            driver.Master().ProcessHostBlock(frames, inputs, outputs, 1, 3);
            for (size_t i = 0; i < length; ++i)
            {
                ASSERT_EQ(outputs[0][i], input[i] * 0.5f)
                    << frames << ", block at " << blockStart << ", " << i;
                ASSERT_EQ(outputs[1][i], input[i]) << frames << ", block at " << blockStart << ", " << i;
                ASSERT_EQ(outputs[2][i], input[i]) << frames << ", block at " << blockStart << ", " << i;
            }
            blockStart += frames;
        }
    }
}

// An input read by a switch alone, which lends it on to "VST Output" but copies it in a slice with an
// event: the input's view has one reader, then two, as the events come. In blocks of two slices from
// the same buffers, each move reaches every reader the view has.
TEST(PassThrough, AViewWhoseReadersChangeBetweenSlicesMovesEveryReader)
{
    RegisterMasterTestTypes();
    const std::string patch = PatchDocument(FirstContainer(
        1, 1, false, false, ModuleElement("Switch (Many->1)", kDirect, "<Plug AutoCopy=\"2\" Id=\"2\"/>"),
        LineElement(3, 0, kDirect, 2) + LineElement(kDirect, 1, 3, 1)));
    constexpr int32_t kFrames = 256;
    EngineDriver driver(patch, {.sampleRate = 48000.0f, .maxBlockSize = kFrames});
    ASSERT_EQ(driver.InternalBlockSize(), 128);
    const auto length = static_cast<size_t>(kFrames);
    std::vector<float> in(length);
    std::vector<float> out(length);
    int64_t blockStart = 0;
    int period = 11;
    for (const int32_t eventAt : {-1, -1, 40, -1, -1, 200, -1, 130, 131, -1, 0, -1, -1})
    {
        const std::vector<float> input = ramp(length, period++, 0.01f, -0.2f);
        in = input;
        std::fill(out.begin(), out.end(), -1.0f);
        if (eventAt >= 0)
            choose(driver, kDirect, blockStart + eventAt, 0);
        const float* inputs[] = {in.data()};
        float* outputs[] = {out.data()};
        driver.Master().ProcessHostBlock(kFrames, inputs, outputs, 1, 1);
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(out[i], input[i]) << "block at " << blockStart << ", sample " << i;
        blockStart += kFrames;
    }
}
