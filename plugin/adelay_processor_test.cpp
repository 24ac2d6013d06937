// The audio processor on the test patch and factory document embedded in this program: 3 audio
// inputs, 5 audio outputs named a to e as stereo pairs, MIDI passed through, one host parameter.

#include "plugin/adelay_processor.h"

#include "engine/master/ts_audio_master.h"
#include "engine/queue/four_char_id.h"
#include "plugin/connection_messages.h"
#include "plugin/processor_state_chunk.h"
#include "vst/host_application_base.h"
#include "vst/host_message.h"
#include "vst/host_process_data.h"
#include "vst/memory_stream.h"
#include "vst/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;
using namespace std::chrono_literals;

constexpr int32 kInputs = 3;
constexpr int32 kOutputs = 5;

std::string nameOf(const BusInfo& info)
{
    return std::string(textView(info.name).begin(), textView(info.name).end());
}

// A processor made as the factory makes it, initialised with a host context.
struct Processor
{
    Processor()
        : host(Ptr<HostApplication>::adopt(new HostApplication(u"test host"))),
          processor(Ptr<ADelayProcessor>::adopt(new ADelayProcessor))
    {
        EXPECT_EQ(processor->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    }
    ~Processor() { processor->terminate(); }

    // ASSERT_EQ inside a void helper returns from the helper only, not from the test.
    // setupProcessing has to come before setActive(true), as AudioRunsThroughThePatch does.
    void Setup(double sampleRate, int32 maxBlock)
    {
        ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    }

    // Returns a reference, so the runtime must already have an audio master when this is called.
    TsAudioMaster& Master() { return *processor->Runtime().AudioMaster(); }

    // getState writes into a memory stream, and the processor's chunk is then read back. "(none)"
    // stands in when the stream holds no chunk.
    std::string State()
    {
        auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
        EXPECT_EQ(processor->getState(stream.get()), kResultOk);
        // Writing leaves the position at the end of the data; without the rewind the read would
        // start past it.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        return readProcessorStateChunk(stream.get()).value_or("(none)");
    }

    Ptr<HostApplication> host;
    Ptr<ADelayProcessor> processor;
};

// One host block: buffers for every bus channel, the host's lists, and the outputs read back.
struct Block
{
    // Each channel gets its own zeroed vector of `frames` samples. The vectors are not resized
    // afterwards, so their data pointers stay valid.
    explicit Block(int32 frames) : frames(frames), in(kInputs, std::vector<float>(frames)), out(kOutputs, std::vector<float>(frames))
    {
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
        // Input buses: stereo (channels 0, 1), mono (2). Output buses: stereo, stereo, mono.
        inBuses = {{2, 0, {&inPointers[0]}}, {1, 0, {&inPointers[2]}}};
        // The bus buffers are built only after every push_back, because a push could reallocate
        // inPointers or outPointers and invalidate the addresses taken here. For the same reason a
        // Block must not be copied: the copy's buses would still point into the original.
        outBuses = {{2, 0, {&outPointers[0]}}, {2, 0, {&outPointers[2]}}, {1, 0, {&outPointers[4]}}};
    }

    // The ProcessData points at this block's members, so it is usable only while the block lives;
    // the fields not set here stay zero or null.
    ProcessData Data()
    {
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = static_cast<int32>(inBuses.size());
        data.numOutputs = static_cast<int32>(outBuses.size());
        data.inputs = inBuses.data();
        data.outputs = outBuses.data();
        data.inputParameterChanges = &inChanges;
        data.outputParameterChanges = &outChanges;
        data.inputEvents = &events;
        return data;
    }

    // The index from addParameterData is reused as the out-parameter for the point's index;
    // `offset` is the sample position within the block.
    void AddPoint(ParamID id, int32 offset, double value)
    {
        int32 index = 0;
        IParamValueQueue* queue = inChanges.addParameterData(id, index);
        ASSERT_NE(queue, nullptr);
        queue->addPoint(offset, value, index);
    }

    int32 frames;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
    std::vector<AudioBusBuffers> inBuses, outBuses;
    ParameterChanges inChanges{8, 8};
    ParameterChanges outChanges{8, 8};
    EventList events{16};
};

// Each output bus takes the name of its first channel: a for a and b, c for c and d, and e alone.
// The two input buses share one name.
TEST(ADelayProcessor, BusesFollowThePatchAndTheFactoryDocument)
{
    Processor p;
    IComponent* component = p.processor.get();
    ASSERT_EQ(component->getBusCount(kAudio, kInput), 2);
    ASSERT_EQ(component->getBusCount(kAudio, kOutput), 3);
    BusInfo info{};
    const std::vector<std::pair<std::string, int32>> inputs = {{"AudioInput", 2}, {"AudioInput", 1}};
    for (int32 i = 0; i < 2; ++i)
    {
        ASSERT_EQ(component->getBusInfo(kAudio, kInput, i, info), kResultOk);
        EXPECT_EQ(nameOf(info), inputs[i].first);
        EXPECT_EQ(info.channelCount, inputs[i].second);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
    }
    const std::vector<std::pair<std::string, int32>> outputs = {{"a", 2}, {"c", 2}, {"e", 1}};
    for (int32 i = 0; i < 3; ++i)
    {
        ASSERT_EQ(component->getBusInfo(kAudio, kOutput, i, info), kResultOk);
        EXPECT_EQ(nameOf(info), outputs[i].first);
        EXPECT_EQ(info.channelCount, outputs[i].second);
    }
    // MIDI comes in on a single event input with one channel, and the processor has no event
    // output.
    ASSERT_EQ(component->getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(nameOf(info), "Event Input");
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);
}

TEST(ADelayProcessor, AudioRunsThroughThePatch)
{
    Processor p;
    // The block length matches the maximum block size given at setup.
    p.Setup(48000.0, 256);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    Block block(256);
    // Every channel gets a distinct ramp: channel c at sample i holds 0.01·(c+1) + 0.0001·i, so
    // channel 2 at sample 10 holds 0.031.
    for (int32 c = 0; c < kInputs; ++c)
        for (int32 i = 0; i < block.frames; ++i)
            block.in[c][i] = 0.01f * static_cast<float>(c + 1) + 0.0001f * static_cast<float>(i);
    ProcessData data = block.Data();
    EXPECT_EQ(p.processor->process(data), kResultOk);
    // Output k must match input k % 3 sample for sample. Outputs 0 to 2 carry inputs 0 to 2,
    // outputs 3 and 4 repeat inputs 0 and 1, and no gain or delay is allowed.
    for (int32 k = 0; k < kOutputs; ++k)
        EXPECT_EQ(block.out[k], block.in[k % kInputs]) << "output " << k;
}
} // namespace
