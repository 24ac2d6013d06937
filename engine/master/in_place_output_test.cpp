// The module that feeds "VST Output" writes straight into the host's output channel where that is
// sound: the outputs must be, bit for bit, what the copy into the host's channels gives (the same
// patch with writing in place turned off), whatever the host's block lengths, the events that split
// slices, the host's buffer layout, and the modules that read the same output.
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"
#include "engine/events/timed_event.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/guarded_pages.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/master/ug_vst_io.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWriter = 10;    // "Level Adj": its first input x 0.5 (a pin event changes the gain)
constexpr int32_t kOther = 11;     // "Level Adj": the writer's output x 0.5
constexpr int32_t kSource = 12;    // "Switch (Many->1)" before the writer: host input 0 or a static level
constexpr int32_t kStatic = 13;    // "Level Adj" of two static inputs: a static 0.3
constexpr int32_t kUnity = 14;     // "Level Adj" x 1: lends the writer's output on
constexpr int32_t kOutSwitch = 15; // "Switch (Many->1)": the unity level or host input 0
constexpr int32_t kRival = 16;     // "Level Adj": host input 0 x 0.25
constexpr int32_t kFeedback = 17;  // "Feedback Delay"

const std::string kHalf = "<Plug Idx=\"1\" Default=\"5\"/>";
const std::string kTwoRouted = "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/>";

// Host input 0 -> writer -> output 0.
std::string singlePatch()
{
    return PatchDocument(FirstContainer(1, 1, false, false, ModuleElement("Level Adj", kWriter, kHalf),
                                        LineElement(3, 0, kWriter, 0) + LineElement(kWriter, 2, 3, 1)));
}

// The writer feeds outputs 0 and 1.
std::string sharedPatch()
{
    return PatchDocument(FirstContainer(1, 2, false, false, ModuleElement("Level Adj", kWriter, kHalf),
                                        LineElement(3, 0, kWriter, 0) + LineElement(kWriter, 2, 3, 1) +
                                            LineElement(kWriter, 2, 3, 2)));
}

// The writer feeds output 0 and another module, which feeds output 1.
std::string alsoReadPatch()
{
    return PatchDocument(
        FirstContainer(1, 2, false, false,
                       ModuleElement("Level Adj", kWriter, kHalf) + ModuleElement("Level Adj", kOther, kHalf),
                       LineElement(3, 0, kWriter, 0) + LineElement(kWriter, 2, 3, 1) +
                           LineElement(kWriter, 2, kOther, 0) + LineElement(kOther, 2, 3, 2)));
}

// The writer reads a switch between host input 0 and a static level: chosen static, its output
// turns static and it sleeps.
std::string sleepingPatch()
{
    const std::string modules =
        ModuleElement("Level Adj", kWriter, kHalf) + ModuleElement("Switch (Many->1)", kSource, kTwoRouted) +
        ModuleElement("Level Adj", kStatic,
                      "<Plug Idx=\"0\" Default=\"3\"/><Plug Idx=\"1\" Default=\"10\"/>");
    const std::string lines = LineElement(3, 0, kSource, 2) + LineElement(kStatic, 2, kSource, 3) +
                              LineElement(kSource, 1, kWriter, 0) + LineElement(kWriter, 2, 3, 1);
    return PatchDocument(FirstContainer(1, 1, false, false, modules, lines));
}

// The writer's output reaches output 0 through a unity "Level Adj" and a switch, which lend it on;
// the switch may choose host input 0 instead.
std::string lentOnPatch()
{
    const std::string modules = ModuleElement("Level Adj", kWriter, kHalf) +
                                ModuleElement("Level Adj", kUnity, "<Plug Idx=\"1\" Default=\"10\"/>") +
                                ModuleElement("Switch (Many->1)", kOutSwitch, kTwoRouted);
    const std::string lines = LineElement(3, 0, kWriter, 0) + LineElement(kWriter, 2, kUnity, 0) +
                              LineElement(kUnity, 2, kOutSwitch, 2) + LineElement(3, 0, kOutSwitch, 3) +
                              LineElement(kOutSwitch, 1, 3, 1);
    return PatchDocument(FirstContainer(1, 1, false, false, modules, lines));
}

// Two writers to one switch before output 0; the first one's output also feeds another module,
// which feeds output 1 and runs after both writers.
std::string rivalsPatch()
{
    const std::string modules = ModuleElement("Level Adj", kWriter, kHalf) +
                                ModuleElement("Level Adj", kRival, "<Plug Idx=\"1\" Default=\"2.5\"/>") +
                                ModuleElement("Switch (Many->1)", kOutSwitch, kTwoRouted) +
                                ModuleElement("Level Adj", kOther, kHalf);
    const std::string lines = LineElement(3, 0, kWriter, 0) + LineElement(3, 0, kRival, 0) +
                              LineElement(kWriter, 2, kOutSwitch, 2) + LineElement(kRival, 2, kOutSwitch, 3) +
                              LineElement(kOutSwitch, 1, 3, 1) + LineElement(kWriter, 2, kOther, 0) +
                              LineElement(kOther, 2, 3, 2);
    return PatchDocument(FirstContainer(1, 2, false, false, modules, lines));
}

// The writer's output returns to its second input through a feedback delay, one block later.
std::string feedbackPatch()
{
    const std::string modules =
        ModuleElement("Level Adj", kWriter) + ModuleElement("Feedback Delay", kFeedback);
    const std::string lines = LineElement(3, 0, kWriter, 0) + LineElement(kWriter, 2, 3, 1) +
                              LineElement(kWriter, 2, kFeedback, 0) + LineElement(kFeedback, 1, kWriter, 1);
    return PatchDocument(FirstContainer(1, 1, false, false, modules, lines));
}

// The writer's output reaches output 0 through a unity "Level Adj", which lends it on to output 0
// and to more readers than the writer's view keeps (host_slices::kOnwardViewReaders); the last
// of them feeds output 1.
std::string crowdedPatch()
{
    std::string modules = ModuleElement("Level Adj", kWriter, kHalf) +
                          ModuleElement("Level Adj", kUnity, "<Plug Idx=\"1\" Default=\"10\"/>");
    std::string lines =
        LineElement(3, 0, kWriter, 0) + LineElement(kWriter, 2, kUnity, 0) + LineElement(kUnity, 2, 3, 1);
    constexpr int32_t kCrowd = 30;
    for (int32_t i = 0; i < 10; ++i)
    {
        modules += ModuleElement("Level Adj", kCrowd + i, kHalf);
        lines += LineElement(kUnity, 2, kCrowd + i, 0);
    }
    lines += LineElement(kCrowd + 9, 2, 3, 2);
    return PatchDocument(FirstContainer(1, 2, false, false, modules, lines));
}

struct Event
{
    int32_t module;
    int64_t time;
    float gain;          // a new gain for the writer's second input
    int32_t choice = -1; // else a switch's choice
};

enum class Layout
{
    kApart,
    kInPlace,       // output 0 is input 0's buffer
    kOutputsShared, // output 1 is output 0's buffer
};

struct Case
{
    const char* name;
    std::function<std::string()> patch;
    int32_t hostOutputs;
    std::vector<int32_t> blocks;
    std::vector<Event> events;
    Layout layout;
    bool writesOutputInPlace; // the writer wrote in place in the middle of some block
    int32_t maxBlock = 4097;  // the host's longest block
};

const std::vector<int32_t> kOddBlocks = {1, 3, 7, 131, 511, 4097, 128, 256, 64, 129, 3};

// Host blocks of one run: the input channel, then the output channels side by side, the last one
// ending where a page that faults begins (a routine's group past a channel lands in the next channel
// or faults).
struct HostRun
{
    std::vector<std::vector<float>> outputs; // every output channel, block after block
    bool writtenInPlace = false;
};

std::vector<float> ramp(size_t length, int64_t from)
{
    std::vector<float> samples(length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float>((from + static_cast<int64_t>(i)) % 53) * 0.013f - 0.3f;
    return samples;
}

ug_base* module(EngineDriver& driver, int32_t handle)
{
    return dynamic_cast<ug_base*>(driver.Master().FindByHandle(handle));
}

// Whether the writer wrote in place in a slice, as "VST Output" sees it in its turn: the writer's
// buffer member shows where its routine wrote.
const UPlug* writerOutput = nullptr;
bool seenInPlace = false;

void noteWriter(ug_base*, const TimedEvent*)
{
    seenInPlace = seenInPlace || *writerOutput->memberAddress != writerOutput->SampleBlock()->samples;
}

HostRun run(const Case& c, bool writesInPlace)
{
    RegisterMasterTestTypes();
    EngineDriver driver(c.patch(), {.sampleRate = 48000.0f, .maxBlockSize = c.maxBlock});
    driver.Master().PluginOutput()->SetWritesInPlace(writesInPlace);
    for (const Event& event : c.events)
    {
        if (event.choice >= 0)
            ug_base::QueuePinEvent(module(driver, event.module), event.time, 0, DT_ENUM, &event.choice, 4);
        else
            ug_base::QueuePinEvent(module(driver, event.module), event.time, 1, DT_FLOAT, &event.gain, 4);
    }
    const auto outputs = static_cast<size_t>(c.hostOutputs);
    HostRun result;
    result.outputs.resize(outputs);
    writerOutput = module(driver, kWriter)->plugs[2];
    seenInPlace = false;
    int64_t clock = 0;
    // A block as long as the one before comes in the same channels, as a host's blocks mostly do.
    std::unique_ptr<GuardedPages> memory;
    size_t memoryLength = 0;
    for (const int32_t frames : c.blocks)
    {
        const auto length = static_cast<size_t>(frames);
        if (length != memoryLength)
        {
            memory = std::make_unique<GuardedPages>((outputs + 1) * length * sizeof(float) + 64);
            memoryLength = length;
        }
        float* end = reinterpret_cast<float*>(memory->End());
        float* firstOutput = end - outputs * length;
        float* input = c.layout == Layout::kInPlace ? firstOutput : reinterpret_cast<float*>(memory->Begin());
        std::fill(firstOutput, end, -7.0f);
        const std::vector<float> samples = ramp(length, clock);
        std::copy(samples.begin(), samples.end(), input);
        std::vector<float*> channels(outputs);
        for (size_t o = 0; o < outputs; ++o)
            channels[o] = firstOutput + (c.layout == Layout::kOutputsShared ? 0 : o * length);
        const float* inputs[] = {input};
        driver.Master().PluginOutput()->QueueCallbackEvent(clock + frames / 2, noteWriter);
        driver.Master().ProcessHostBlock(frames, inputs, channels.data(), 1, c.hostOutputs);
        for (size_t o = 0; o < outputs; ++o)
            result.outputs[o].insert(result.outputs[o].end(), channels[o], channels[o] + length);
        clock += frames;
    }
    result.writtenInPlace = seenInPlace;
    return result;
}

const std::vector<Case> kCases = {
    {"odd host blocks", singlePatch, 1, kOddBlocks, {}, Layout::kApart, true},
    {"events splitting slices",
     singlePatch,
     1,
     kOddBlocks,
     {{kWriter, 0, 0.25f},
      {kWriter, 5, 0.75f},
      {kWriter, 130, 0.5f},
      {kWriter, 641, 0.125f},
      {kWriter, 642, 0.5f},
      {kWriter, 4753, 0.625f},
      {kWriter, 5000, 0.5f}},
     Layout::kApart,
     true},
    {"a host that processes in place",
     singlePatch,
     1,
     kOddBlocks,
     {{kWriter, 300, 0.25f}},
     Layout::kInPlace,
     false},
    {"host output channels that share memory",
     alsoReadPatch,
     2,
     kOddBlocks,
     {},
     Layout::kOutputsShared,
     false},
    {"two outputs sharing one writer",
     sharedPatch,
     2,
     kOddBlocks,
     {{kWriter, 700, 0.25f}},
     Layout::kApart,
     true},
    {"a writer whose output other modules read",
     alsoReadPatch,
     2,
     kOddBlocks,
     {{kWriter, 900, 0.25f}},
     Layout::kApart,
     true},
    // The other reader's last sub-block of the 64-sample block starts on its last sample: its group
    // reaches past the host's channel, which ends against a page that faults.
    {"host output channels fewer than the patch's",
     alsoReadPatch,
     1,
     kOddBlocks,
     {{kWriter, 900, 0.25f}, {kOther, 5197, 0.5f}},
     Layout::kApart,
     true},
    {"a writer that goes static, sleeps mid-block and wakes",
     sleepingPatch,
     1,
     {256, 256, 256, 256, 256, 256, 256, 256, 256, 256},
     {{kSource, 300, 0.0f, 1}, {kSource, 1000, 0.0f, 0}, {kSource, 1500, 0.0f, 1}, {kSource, 2222, 0.0f, 0}},
     Layout::kApart,
     true},
    {"a writer lent on through pass-through modules",
     lentOnPatch,
     1,
     kOddBlocks,
     {{kOutSwitch, 200, 0.0f, 1}, {kOutSwitch, 900, 0.0f, 0}, {kWriter, 1234, 0.25f}},
     Layout::kApart,
     true},
    // The delay's sending half reads the writer's own buffer (it does not follow lent blocks).
    {"a writer whose output comes back through a feedback delay",
     feedbackPatch,
     1,
     kOddBlocks,
     {},
     Layout::kApart,
     false},
    // Only the writer the switch chooses writes output 0's channel: the other one's reader reads it.
    {"two writers to one switch",
     rivalsPatch,
     2,
     kOddBlocks,
     {{kOutSwitch, 100, 0.0f, 1}, {kOutSwitch, 1000, 0.0f, 0}, {kOutSwitch, 4800, 0.0f, 1}},
     Layout::kApart,
     true},
    {"a view lent on to more readers than it keeps", crowdedPatch, 2, kOddBlocks, {}, Layout::kApart, false},
    // Host blocks as long as the internal block in the same channels: every slice at the same
    // place, so that only what the channels read tells the views that the switch moved, inside a
    // slice or on its first sample.
    {"two writers to one switch, in host blocks of one slice",
     rivalsPatch,
     2,
     std::vector<int32_t>(40, 64),
     {{kOutSwitch, 100, 0.0f, 1}, {kOutSwitch, 640, 0.0f, 0}, {kOutSwitch, 1000, 0.0f, 1}},
     Layout::kApart,
     true,
     64},
    {"a writer lent on through pass-through modules, in host blocks of one slice",
     lentOnPatch,
     1,
     std::vector<int32_t>(40, 64),
     {{kOutSwitch, 100, 0.0f, 1}, {kOutSwitch, 640, 0.0f, 0}, {kOutSwitch, 1000, 0.0f, 1}},
     Layout::kApart,
     true,
     64},
};
} // namespace

TEST(InPlaceOutput, GivesTheCopiedOutputBitForBit)
{
    for (const Case& c : kCases)
    {
        const HostRun copied = run(c, false);
        const HostRun inPlace = run(c, true);
        EXPECT_FALSE(copied.writtenInPlace) << c.name;
        EXPECT_EQ(inPlace.writtenInPlace, c.writesOutputInPlace) << c.name;
        ASSERT_EQ(copied.outputs.size(), inPlace.outputs.size()) << c.name;
        for (size_t o = 0; o < copied.outputs.size(); ++o)
        {
            const std::vector<float>& want = copied.outputs[o];
            const std::vector<float>& got = inPlace.outputs[o];
            ASSERT_EQ(want.size(), got.size()) << c.name;
            const auto differs =
                std::mismatch(want.begin(), want.end(), got.begin(),
                              [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
            EXPECT_EQ(differs.first, want.end())
                << c.name << ": output " << o << " differs at sample " << (differs.first - want.begin())
                << ": " << *differs.second << " instead of " << *differs.first;
        }
    }
}

// Between host blocks the writer's readers keep the view, shown where the block's last slice was
// written (the host's channel: 512 samples are four whole slices), so that the next block's first
// slice only moves it rather than lending it to every reader again.
TEST(InPlaceOutput, KeepsTheReadersOnTheViewFromHostBlockToHostBlock)
{
    RegisterMasterTestTypes();
    constexpr int32_t kFrames = 512;
    EngineDriver driver(alsoReadPatch(), {.sampleRate = 48000.0f, .maxBlockSize = kFrames});
    const UPlug* written = module(driver, kWriter)->plugs[2];
    std::vector<float> input(kFrames, 0.25f);
    std::vector<std::vector<float>> outputs(2, std::vector<float>(kFrames));
    const float* inputs[] = {input.data()};
    float* channels[] = {outputs[0].data(), outputs[1].data()};
    for (int block = 0; block < 3; ++block)
    {
        driver.Master().ProcessHostBlock(kFrames, inputs, channels, 1, 2);
        for (const UPlug* reader : written->connections)
        {
            const USampBlock* shown = reader->SampleBlock();
            ASSERT_TRUE(shown && shown->IsView()) << "after block " << block;
            // The last slice starts 384 samples into the channel, at block position 0.
            EXPECT_EQ(shown->samples, outputs[0].data() + 384) << "after block " << block;
        }
    }
    EXPECT_FLOAT_EQ(outputs[0].back(), 0.125f);
}

// A host block of one slice (its length a multiple of four) is its own last slice: its readers read
// the host's input channel and the writer writes the host's output channel, both ending where a
// page that faults begins, rather than copies of them.
TEST(InPlaceOutput, AHostBlockOfOneSliceIsReadAndWrittenInTheHostsChannels)
{
    RegisterMasterTestTypes();
    for (const int32_t frames : {32, 64, 128, 20})
    {
        EngineDriver driver(singlePatch(), {.sampleRate = 48000.0f, .maxBlockSize = frames});
        const ug_base* writer = module(driver, kWriter);
        const auto length = static_cast<size_t>(frames);
        GuardedPages inputMemory(length * sizeof(float));
        GuardedPages outputMemory(length * sizeof(float));
        float* input = reinterpret_cast<float*>(inputMemory.End()) - length;
        float* output = reinterpret_cast<float*>(outputMemory.End()) - length;
        const auto inside = [length](const float* address, const float* channel)
        { return address >= channel - length && address < channel + length; };
        int64_t clock = 0;
        for (int block = 0; block < 3; ++block)
        {
            const std::vector<float> samples = ramp(length, clock);
            std::copy(samples.begin(), samples.end(), input);
            const float* inputs[] = {input};
            float* outputs[] = {output};
            driver.Master().ProcessHostBlock(frames, inputs, outputs, 1, 1);
            if (block > 0)
            {
                EXPECT_TRUE(inside(writer->plugs[0]->SampleBlock()->samples, input))
                    << frames << ": the input is read from a copy";
                EXPECT_TRUE(inside(*writer->plugs[2]->memberAddress, output))
                    << frames << ": the output is written to a copy";
            }
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(output[i], samples[i] * 0.5f) << frames << " block " << block << " sample " << i;
            clock += frames;
        }
    }
}

// Host blocks of one slice from two sets of channels that come back, as a host's double buffering
// does: a block in the channels of the block before finds the writer and its readers already there;
// one in the other set moves them.
TEST(InPlaceOutput, FollowsTheHostsChannelsWhenBlocksReturnToTheSameOnes)
{
    RegisterMasterTestTypes();
    constexpr int32_t kFrames = 128;
    EngineDriver driver(alsoReadPatch(), {.sampleRate = 48000.0f, .maxBlockSize = kFrames});
    const ug_base* writer = module(driver, kWriter);
    const auto length = static_cast<size_t>(kFrames);
    std::vector<std::vector<float>> sets[2] = {
        std::vector<std::vector<float>>(3, std::vector<float>(length)),
        std::vector<std::vector<float>>(3, std::vector<float>(length))};
    int64_t clock = 0;
    for (const int set : {0, 0, 1, 1, 0, 0, 1, 0})
    {
        std::vector<std::vector<float>>& channels = sets[set];
        const std::vector<float> samples = ramp(length, clock);
        channels[0] = samples;
        std::fill(channels[1].begin(), channels[1].end(), -1.0f);
        std::fill(channels[2].begin(), channels[2].end(), -1.0f);
        const float* inputs[] = {channels[0].data()};
        float* outputs[] = {channels[1].data(), channels[2].data()};
        driver.Master().ProcessHostBlock(kFrames, inputs, outputs, 1, 2);
        if (clock > 0)
        {
            EXPECT_EQ(*writer->plugs[2]->memberAddress, outputs[0]) << "block at " << clock;
        }
        for (size_t i = 0; i < length; ++i)
        {
            ASSERT_EQ(outputs[0][i], samples[i] * 0.5f) << "block at " << clock << ", sample " << i;
            ASSERT_EQ(outputs[1][i], samples[i] * 0.25f) << "block at " << clock << ", sample " << i;
        }
        clock += kFrames;
    }
}

// Once a slice has kept the rest of the host block in the writers' own blocks (an event split it near
// the block's end), no later slice of that block is shown in the host's channel again, however its
// groups would fit there: the readers were moved to copies that the writer's own block fills.
TEST(InPlaceOutput, NoSliceAfterTheRestOfTheBlockWasKeptIsShownInTheChannel)
{
    RegisterMasterTestTypes();
    EngineDriver driver(singlePatch(), {.sampleRate = 48000.0f, .maxBlockSize = 64});
    ug_vst_out& out = *driver.Master().PluginOutput();
    ug_base* writer = module(driver, kWriter);
    std::vector<float> input(64, 0.25f);
    std::vector<float> output(64, 0.0f);
    const float* inputs[] = {input.data()};
    float* outputs[] = {output.data()};
    // A first block attaches the views.
    driver.Master().ProcessHostBlock(64, inputs, outputs, 1, 1);
    ASSERT_NE(writer->outputView, nullptr);
    // What the view shows at the writer's turn: the host's channel, or the writer's own block.
    const auto shownInChannel = [&]
    {
        writer->outputView->ShowForSlice(*writer);
        const float* member = *writer->plugs[2]->memberAddress;
        return member >= output.data() - 64 && member < output.data() + 64;
    };
    // A host block of 16 samples in two slices of 8, the rest kept in the first.
    out.SetOutputPointers(outputs, 1, 16);
    out.ShowOutputViews(0, 8);
    ASSERT_TRUE(shownInChannel()) << "a slice with room after it is shown in the channel";
    out.KeepRestOfBlock(0, 8);
    out.ShowOutputViews(8, 8);
    EXPECT_FALSE(shownInChannel());
}

// An event that splits no slice and reaches no host channel (the patch automator's controller-queue
// tick, due on a slice's first sample every 768 samples at 48 kHz and 64-sample blocks, or any event
// of a module without audio plugs) leaves every slice of the block shown in the host's channels.
TEST(InPlaceOutput, AnEventOfAModuleWithoutAudioKeepsTheBlockInTheHostsChannels)
{
    RegisterMasterTestTypes();
    constexpr int32_t kFrames = 64;
    constexpr int32_t kSilent = 20;
    const std::string patch = PatchDocument(
        FirstContainer(1, 1, false, false,
                       ModuleElement("Level Adj", kWriter, kHalf) + ModuleElement("Test Int Out", kSilent),
                       LineElement(3, 0, kWriter, 0) + LineElement(kWriter, 2, 3, 1)));
    EngineDriver driver(patch, {.sampleRate = 48000.0f, .maxBlockSize = kFrames});
    ug_base* writer = module(driver, kWriter);
    ug_base* silent = module(driver, kSilent);
    ASSERT_NE(silent, nullptr);
    std::vector<float> input(kFrames, 0.25f);
    std::vector<float> output(kFrames, 0.0f);
    const float* inputs[] = {input.data()};
    float* outputs[] = {output.data()};
    for (int64_t block = 0; block < 30; ++block)
    {
        const int64_t start = block * kFrames;
        // On the block's first sample, inside it, or both.
        if (block % 3 != 1)
            silent->QueueEvent(new TimedEvent(start, event_kind::kNotification, 7, 0));
        if (block % 3 != 0)
            silent->QueueEvent(new TimedEvent(start + 13, event_kind::kNotification, 7, 0));
        driver.Master().ProcessHostBlock(kFrames, inputs, outputs, 1, 1);
        if (block == 0)
            continue;
        const float* member = *writer->plugs[2]->memberAddress;
        EXPECT_TRUE(member >= output.data() && member < output.data() + kFrames)
            << "the block at " << start << " was written to a copy";
        ASSERT_EQ(output.back(), 0.125f);
    }
}
