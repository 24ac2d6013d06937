// The audio processor on the test patch and factory document embedded in this program: 3 audio
// inputs, 5 audio outputs named a to e as stereo pairs, MIDI passed through, one host parameter.

#include "plugin/processor/vst3_processor.h"

#include "engine/core/i_ts_shell_dsp.h"
#include "engine/master/ts_audio_master.h"
#include "engine/queue/four_char_id.h"
#include "plugin/protocol/connection_messages.h"
#include "plugin/protocol/processor_state_chunk.h"
#include "plugin/protocol/testing/connection_test_support.h"
#include "vst/host_application_base.h"
#include "vst/host_message.h"
#include "vst/host_process_data.h"
#include "vst/memory_stream.h"
#include "vst/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;
using namespace std::chrono_literals;

// The test patch's channel counts: three input channels over a stereo and a mono bus, five output
// channels over two stereo buses and a mono one, as Block lays them out.
constexpr int32 kInputs = 3;
constexpr int32 kOutputs = 5;

// Builds the name from the bus's UTF-16 text by converting each code unit to a char, which is
// enough for the plain names these tests compare.
std::string nameOf(const BusInfo& info)
{
    return std::string(textView(info.name).begin(), textView(info.name).end());
}

// A processor made as the factory makes it, initialised with a host context.
struct Processor
{
    // Passes the host application as the context; initialize declares the buses and starts the
    // message thread, but builds no engine yet.
    Processor()
        : host(Ptr<HostApplication>::adopt(new HostApplication(u"test host"))),
          processor(Ptr<ADelayProcessor>::adopt(new ADelayProcessor))
    {
        EXPECT_EQ(processor->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    }
    // Terminate stops the processor's work before the Ptr releases it.
    ~Processor() { processor->terminate(); }

    // A refused setup fails the test here, but because ASSERT only returns from this helper, the
    // caller goes on running.
    void Setup(double sampleRate, int32 maxBlock)
    {
        ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    }

    // Dereferences the engine without a check: call it only once one was built, by an activation
    // or by a state query after a setup.
    TsAudioMaster& Master() { return *processor->Runtime().AudioMaster(); }

    // Writes the state chunk, rewinds the stream and reads the text back; "(none)" stands for a
    // chunk that could not be read, so comparisons then fail visibly.
    std::string State()
    {
        auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
        EXPECT_EQ(processor->getState(stream.get()), kResultOk);
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        return readProcessorStateChunk(stream.get()).value_or("(none)");
    }

    Ptr<HostApplication> host;
    Ptr<ADelayProcessor> processor;
};

// One host block: buffers for every bus channel, the host's lists, and the outputs read back.
struct Block
{
    // The channel buffers are sized once here, and only then are their data pointers taken, so the
    // pointers the buses carry stay tied to these vectors.
    explicit Block(int32 frames)
        : frames(frames), in(kInputs, std::vector<float>(frames)), out(kOutputs, std::vector<float>(frames))
    {
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
        // Input buses: stereo (channels 0, 1), mono (2). Output buses: stereo, stereo, mono.
        inBuses = {{2, 0, {&inPointers[0]}}, {1, 0, {&inPointers[2]}}};
        // Outputs 0-1, 2-3 and 4 go to the host's three buses, matching the declared buses "a",
        // "c" and "e".
        outBuses = {{2, 0, {&outPointers[0]}}, {2, 0, {&outPointers[2]}}, {1, 0, {&outPointers[4]}}};
    }

    // Makes a fresh ProcessData over this block's buffers and lists on each call; it carries no
    // process context, so process skips the transport unless a test sets one.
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

    // Adds one point to the queue for `id`; the test with three points for id 0 relies on repeated
    // calls for an id landing in that id's queue.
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

// Forty blocks of 64 frames, the first carrying control change 20 (parameter 10020) at `value`:
// time for the engine to take the value and report what it changes.
void runControlChange20(Processor& p, double value)
{
    // A new Block each time, so only the first of the 40 blocks carries the point; 40 × 64 = 2560
    // samples, about 53 ms at 48 kHz, for the engine to act and report.
    for (int i = 0; i < 40; ++i)
    {
        Block block(64);
        if (i == 0)
            block.AddPoint(10020, 0, value);
        ProcessData data = block.Data();
        p.processor->process(data);
    }
}

// The controller's end of the connection.
using Peer = connection_testing::BinaryMessageRecorder;

// A queue message as the engine writes it: handle, four-character id, payload size, payload.
std::vector<uint8_t> queueMessage(int32_t handle, int32_t id, std::vector<uint8_t> payload)
{
    // Three native int32 values make a 12-byte header, which is why the tests wait for at least 12
    // received bytes before reading one.
    const int32_t header[3] = {handle, id, static_cast<int32_t>(payload.size())};
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(header),
                               reinterpret_cast<const uint8_t*>(header) + sizeof header);
    for (const uint8_t byte : payload)
        bytes.push_back(byte);
    return bytes;
}

// The controller's "ppc" for the test patch's float parameter (handle 30) in program 0.
std::vector<uint8_t> parameterMessage(float value)
{
    // Nine bytes: a flag byte set to 1, the program number as int32 at offset 1, the float value
    // at offset 5; memcpy because offsets 1 and 5 are unaligned.
    std::vector<uint8_t> payload(9);
    payload[0] = 1;
    const int32_t patch = 0;
    std::memcpy(&payload[1], &patch, 4);
    std::memcpy(&payload[5], &value, 4);
    return queueMessage(30, makeFourCharId("ppc"), payload);
}

Ptr<IMessage> binaryMessage(const std::vector<uint8_t>& bytes)
{
    // Adopts the new message's reference, so the returned Ptr owns it.
    auto message = Ptr<IMessage>::adopt(new HostMessage);
    setBinaryMessage(*message.get(), bytes);
    return message;
}

// The value text of the test parameter in a preset text.
std::string parameterValue(const std::string& preset)
{
    // Looks up the first attribute of parameter 30 and returns the text up to the next quote;
    // "(missing)" when the key is absent.
    const std::string key = "<Param id=\"30\" val=\"";
    const std::size_t at = preset.find(key);
    if (at == std::string::npos)
        return "(missing)";
    const std::size_t start = at + key.size();
    return preset.substr(start, preset.find('"', start) - start);
}

// The declared buses come from the patch: two inputs both named "AudioInput", the outputs named
// after the first channel of each pair, one event input and no event output.
TEST(ADelayProcessor, BusesFollowThePatchAndTheFactoryDocument)
{
    Processor p;
    IComponent* component = p.processor.get();
    // Asserts the counts first so the loops below never ask for a bus index that does not exist.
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
    ASSERT_EQ(component->getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(nameOf(info), "Event Input");
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 0);
}

// Each input channel gets its own ramp, 0.01 (c + 1) + 0.0001 i, so every output can be matched
// exactly to the input it plays: outputs 0-4 equal inputs 0, 1, 2, 0, 1.
TEST(ADelayProcessor, AudioRunsThroughThePatch)
{
    Processor p;
    p.Setup(48000.0, 256);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    Block block(256);
    for (int32 c = 0; c < kInputs; ++c)
        for (int32 i = 0; i < block.frames; ++i)
            block.in[c][i] = 0.01f * static_cast<float>(c + 1) + 0.0001f * static_cast<float>(i);
    ProcessData data = block.Data();
    EXPECT_EQ(p.processor->process(data), kResultOk);
    for (int32 k = 0; k < kOutputs; ++k)
        EXPECT_EQ(block.out[k], block.in[k % kInputs]) << "output " << k;
}
TEST(ADelayProcessor, EachDeclaredBusKeepsItsChannelSlotsWhateverTheHostGives)
{
    // The test patch's buses: inputs a stereo pair and a mono bus (channels 0-1, 2), outputs two
    // stereo pairs and a mono bus (0-1, 2-3, 4); output k plays input k mod 3.
    Processor p;
    p.Setup(48000.0, 64);
    p.processor->setActive(true);
    // Outputs are filled with -1 so a channel the processor never wrote can be told apart from one
    // it silenced.
    std::vector<std::vector<float>> in(4, std::vector<float>(64, 0.25f)),
        out(7, std::vector<float>(64, -1.0f));
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : in)
        inPointers.push_back(channel.data());
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    const std::vector<float> silence(64, 0.0f), untouched(64, -1.0f), signal(64, 0.25f);
    Block block(64);
    ProcessData data = block.Data();

    // A host bus wider than declared gives only its first channels; a bus the host leaves out is
    // silent in and discarded out.
    std::vector<AudioBusBuffers> inBus = {{4, 0, {inPointers.data()}}},
                                 outBus = {{7, 0, {outPointers.data()}}};
    // One host bus of four inputs and one of seven outputs: the single host bus maps to declared
    // bus 0, so outputs 0-1 carry inputs 0-1 (0.25) and host channels 2-6 are left at -1.
    data.numInputs = 1;
    data.inputs = inBus.data();
    data.numOutputs = 1;
    data.outputs = outBus.data();
    EXPECT_EQ(p.processor->process(data), kResultOk);
    EXPECT_EQ(out[0], signal);
    EXPECT_EQ(out[1], signal);
    for (int c = 2; c < 7; ++c)
        EXPECT_EQ(out[c], untouched) << "output " << c;

    // An empty bus first: the later buses stay on their own channels. Input channel 2 alone has a
    // signal; output buses 2-3 and 4 get outputs 2 (input 2), 3 (input 0) and 4 (input 1).
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    // Input bus 0 is empty and bus 1 points at channel 0, now 0.5, so declared input 2 alone
    // sounds; output buses 1 and 2 point at host channels 0-1 and 2.
    inBus = {{2, 0, {nullptr}}, {1, 0, {inPointers.data()}}};
    outBus = {{2, 0, {nullptr}}, {2, 0, {outPointers.data()}}, {1, 0, {outPointers.data() + 2}}};
    data.numInputs = 2;
    data.inputs = inBus.data();
    data.numOutputs = 3;
    data.outputs = outBus.data();
    EXPECT_EQ(p.processor->process(data), kResultOk);
    // Host channel 0 is output 2 (input 2, 0.5); channel 1 is output 3 (input 0, silent); channel
    // 2 is output 4 (input 1, silent); channel 3 belongs to no bus and keeps -1.
    EXPECT_EQ(out[0], std::vector<float>(64, 0.5f));
    EXPECT_EQ(out[1], silence);
    EXPECT_EQ(out[2], silence);
    EXPECT_EQ(out[3], untouched);
}

TEST(ADelayProcessor, StateRoundTripsThroughTheChunk)
{
    Processor p;
    p.Setup(48000.0, 64);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
    ASSERT_EQ(p.processor->getState(stream.get()), kResultOk);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    const std::string text = readProcessorStateChunk(stream.get()).value_or("");
    // The chunk is a four-byte count followed by the text, so the stream holds four bytes more
    // than the text.
    EXPECT_EQ(stream->bytes().size(), text.size() + 4);
    EXPECT_EQ(parameterValue(text), "5");

    // A changed value comes back whole with the saved text.
    const std::string changed =
        text.substr(0, text.find("val=\"5\"")) + "val=\"2.5\"" + text.substr(text.find("val=\"5\"") + 7);
    auto saved = Ptr<MemoryStream>::adopt(new MemoryStream);
    writeProcessorStateChunk(saved.get(), changed);
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(p.processor->setState(saved.get()), kResultOk);
    EXPECT_EQ(p.State(), changed);
}

TEST(ADelayProcessor, ACorruptChunkRestoresNothing)
{
    Processor p;
    p.Setup(48000.0, 64);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    const std::string before = p.State();
    // Thirteen bytes whose four-byte count does not match the nine bytes of text that follow, then
    // two bytes too short to hold a count at all: each is refused.
    for (const std::string& bytes :
         {std::string("\xFF\xFF\xFF\xFF<Preset/>", 13), std::string("\x01\x00", 2)})
    {
        auto stream = Ptr<MemoryStream>::adopt(new MemoryStream(bytes));
        EXPECT_EQ(p.processor->setState(stream.get()), kResultFalse);
    }
    // Neither refused chunk changed anything: the state reads as it did before.
    EXPECT_EQ(p.State(), before);
}

TEST(ADelayProcessor, WhileProcessingTheStateIsReadAndAppliedBetweenBlocks)
{
    Processor p;
    p.Setup(44100.0, 128);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    std::atomic<bool> running{true};
    // Processes 128-frame blocks about every millisecond, so the state below is read and applied
    // while blocks run.
    std::thread audio(
        [&]
        {
            Block block(128);
            while (running.load())
            {
                ProcessData data = block.Data();
                p.processor->process(data);
                std::this_thread::sleep_for(1ms);
            }
        });
    const std::string text = p.State();
    EXPECT_EQ(parameterValue(text), "5");
    const std::string changed =
        text.substr(0, text.find("val=\"5\"")) + "val=\"8\"" + text.substr(text.find("val=\"5\"") + 7);
    auto saved = Ptr<MemoryStream>::adopt(new MemoryStream);
    writeProcessorStateChunk(saved.get(), changed);
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(p.processor->setState(saved.get()), kResultOk);
    // Read before the audio thread stops, so the applied value is seen while processing is still
    // going on.
    const std::string after = p.State();
    running.store(false);
    audio.join();
    EXPECT_EQ(parameterValue(after), "8");
}

TEST(ADelayProcessor, EachParameterQueueDeliversItsLastPointAlsoInAnEmptyBlock)
{
    Processor p;
    p.Setup(48000.0, 64);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    {
        Block block(64);
        // Three points for parameter 0 in one block; only the last, 0.7, decides the value, which
        // the state shows as "7".
        block.AddPoint(0, 0, 0.1);
        block.AddPoint(0, 10, 0.2);
        block.AddPoint(0, 20, 0.7);
        ProcessData data = block.Data();
        p.processor->process(data);
    }
    p.processor->setActive(false);
    EXPECT_EQ(parameterValue(p.State()), "7");

    // A block without samples: its parameter changes count, its events are dropped, no audio runs.
    p.processor->setActive(true);
    // An empty block must not advance the engine's sample clock; this is compared after the call.
    const int64_t clock = p.Master().SampleClock();
    Block empty(0);
    empty.AddPoint(0, 0, 0.3);
    // A MIDI control point (control change 64) in the empty block: process queues parameter
    // changes before it returns on zero samples.
    empty.AddPoint(10064, 0, 0.5);
    const uint8_t controlChange[] = {0xB0, 0x08, 0x7F};
    Event event{};
    event.type = Event::kDataEvent;
    // The data event is dropped, because process returns before reading events when a block has no
    // samples.
    event.data = {sizeof(controlChange), DataEvent::kMidiSysEx, controlChange};
    empty.events.addEvent(event);
    ProcessData data = empty.Data();
    EXPECT_EQ(p.processor->process(data), kResultOk);
    EXPECT_EQ(p.Master().SampleClock(), clock);
    // No output changes: process returns before turning the patch's MIDI output into parameter
    // changes.
    EXPECT_EQ(empty.outChanges.getParameterCount(), 0);

    // The MIDI it delivered leaves with the next block.
    Block next(64);
    ProcessData nextData = next.Data();
    p.processor->process(nextData);
    // Only control change 64 comes out with this block; the dropped data event left nothing to
    // report.
    ASSERT_EQ(next.outChanges.getParameterCount(), 1);
    EXPECT_EQ(next.outChanges.getParameterData(0)->getParameterId(), 10064u);
    p.processor->setActive(false);
    // The point of 0.3 in the empty block reached the parameter, which the state shows as "3".
    EXPECT_EQ(parameterValue(p.State()), "3");
}

TEST(ADelayProcessor, HostMidiComesBackAsOutputParameterChangesAtItsOffsets)
{
    Processor p;
    p.Setup(48000.0, 64);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    Block block(64);
    block.AddPoint(10064, 5, 0.5); // control change 64 on channel 1, value 64
    block.AddPoint(9999, 3, 0.5);  // the program: nothing
    block.AddPoint(10130, 3, 0.5); // outside the map: nothing
    block.AddPoint(10128, 7, 1.0); // channel pressure: passes through, not a control change
    const uint8_t controlChange[] = {0xB0, 0x08, 0x7F};
    Event data{};
    data.type = Event::kDataEvent;
    data.sampleOffset = 40;
    data.data = {sizeof(controlChange), DataEvent::kMidiSysEx, controlChange};
    block.events.addEvent(data);
    Event note{};
    note.type = Event::kNoteOnEvent;
    note.sampleOffset = 41;
    note.noteOn = {0, 60, 0.0f, 1.0f, 0, 1};
    block.events.addEvent(note);
    ProcessData processData = block.Data();
    ASSERT_EQ(p.processor->process(processData), kResultOk);

    // Only control changes come back: the channel pressure and the note-on make no output queue,
    // and the program and out-of-map ids make nothing.
    ASSERT_EQ(block.outChanges.getParameterCount(), 2);
    struct Expected
    {
        ParamID id;
        int32 offset;
        double value;
    };
    // 0.5 becomes control value 64 (0.5 × 127 = 63.5, rounded up) and leaves as 64/127; the data
    // event's control change 8 at value 127 leaves as id 10008, value 1.0, at offset 40.
    const Expected expected[] = {{10064, 5, 64 * (1.0 / 127)}, {10008, 40, 1.0}};
    for (int32 i = 0; i < 2; ++i)
    {
        IParamValueQueue* queue = block.outChanges.getParameterData(i);
        EXPECT_EQ(queue->getParameterId(), expected[i].id);
        ASSERT_EQ(queue->getPointCount(), 1);
        int32 offset = -1;
        ParamValue value = -1;
        queue->getPoint(0, offset, value);
        EXPECT_EQ(offset, expected[i].offset);
        EXPECT_DOUBLE_EQ(value, expected[i].value);
    }
}

// Every point of a queue reaches the engine on its own sample: the MIDI a controller's points become
// passes through the patch and leaves at the same offsets.
TEST(ADelayProcessor, EveryPointOfAQueueReachesTheEngineOnItsSample)
{
    Processor p;
    p.Setup(48000.0, 64);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    Block block(64);
    block.AddPoint(10064, 0, 0.0);
    block.AddPoint(10064, 17, 0.5);
    // Value 0.5 again maps to 64, the same as at offset 17, so no MIDI is made and no output point
    // appears at 63.
    block.AddPoint(10064, 63, 0.5); // repeats the value: changes nothing
    block.AddPoint(10065, 40, 1.0);
    ProcessData data = block.Data();
    ASSERT_EQ(p.processor->process(data), kResultOk);

    struct Expected
    {
        ParamID id;
        std::vector<std::pair<int32, double>> points;
    };
    // Offsets survive the round trip: 0 at 0.0, 17 at 64/127, and control change 65's single point
    // at 40 with 127/127 = 1.0.
    const Expected expected[] = {{10064, {{0, 0.0}, {17, 64 / 127.0}}}, {10065, {{40, 1.0}}}};
    ASSERT_EQ(block.outChanges.getParameterCount(), 2);
    for (int32 i = 0; i < 2; ++i)
    {
        IParamValueQueue* queue = block.outChanges.getParameterData(i);
        EXPECT_EQ(queue->getParameterId(), expected[i].id);
        std::vector<std::pair<int32, double>> points(static_cast<size_t>(queue->getPointCount()));
        for (int32 k = 0; k < queue->getPointCount(); ++k)
            queue->getPoint(k, points[static_cast<size_t>(k)].first, points[static_cast<size_t>(k)].second);
        EXPECT_EQ(points, expected[i].points) << expected[i].id;
    }
    p.processor->setActive(false);
}

TEST(ADelayProcessor, TwoActivationsWithAnUnchangedSetupRebuildOnce)
{
    Processor p;
    Block block(32);
    auto run = [&]
    {
        ProcessData data = block.Data();
        p.processor->process(data);
    };
    p.Setup(44100.0, 1024);
    p.processor->setActive(true);
    run();
    // One 32-frame block ran, so the clock stands at 32.
    EXPECT_EQ(p.Master().SampleClock(), 32);
    p.processor->setActive(false);

    // A new sample rate and block size make the next activation rebuild, which starts a new engine
    // with its clock at 0.
    p.Setup(48000.0, 512);
    p.processor->setActive(true);
    EXPECT_EQ(p.Master().SampleClock(), 0) << "a new engine";
    EXPECT_EQ(p.Master().SampleRate(), 48000.0f);
    run();
    p.processor->setActive(false);
    // Reactivating at an unchanged setup keeps the engine, so the clock still counts the one block
    // run since the rebuild.
    p.processor->setActive(true);
    EXPECT_EQ(p.Master().SampleClock(), 32) << "the same engine";
}

TEST(ADelayProcessor, TheEngineIsBuiltOnceAtTheFirstActivationAtTheHostsSetup)
{
    Processor p;
    SynthRuntime& runtime = p.processor->Runtime();
    EXPECT_EQ(runtime.AudioMaster(), nullptr) << "initialize builds nothing";
    p.Setup(96000.0, 256);
    EXPECT_EQ(runtime.AudioMaster(), nullptr) << "nor does the setup";
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    TsAudioMaster* built = runtime.AudioMaster();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->SampleRate(), 96000.0f);
    // The built engine counts all three input channels across the stereo and the mono bus.
    EXPECT_EQ(built->PluginInputChannelCount(), kInputs);
    p.processor->setActive(false);
    p.Setup(96000.0, 256);
    p.processor->setActive(true);
    EXPECT_EQ(runtime.AudioMaster(), built) << "the same setup keeps the engine";
}

// Hosts restore a project's state before they give the sample rate: the state waits for the build.
TEST(ADelayProcessor, AStateSetBeforeTheFirstActivationRoundTripsAndAppliesToTheBuild)
{
    std::string defaults;
    {
        Processor built;
        built.Setup(48000.0, 64);
        ASSERT_EQ(built.processor->setActive(true), kResultOk);
        defaults = built.State();
    }
    ASSERT_EQ(parameterValue(defaults), "5");
    const std::string changed = defaults.substr(0, defaults.find("val=\"5\"")) + "val=\"2.5\"" +
                                defaults.substr(defaults.find("val=\"5\"") + 7);

    Processor p;
    auto saved = Ptr<MemoryStream>::adopt(new MemoryStream);
    writeProcessorStateChunk(saved.get(), changed);
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    // Set before any setup or activation: the text is kept as given and no engine is built for it
    // yet.
    ASSERT_EQ(p.processor->setState(saved.get()), kResultOk);
    EXPECT_EQ(p.State(), changed);
    EXPECT_EQ(p.processor->Runtime().AudioMaster(), nullptr);

    p.Setup(48000.0, 64);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    // The first activation builds the engine and applies the waiting state, so the state reads the
    // same.
    EXPECT_EQ(p.State(), changed);
    Block block(64);
    ProcessData data = block.Data();
    p.processor->process(data);
    p.processor->setActive(false);
    // After a block runs, the engine itself holds 2.5.
    EXPECT_EQ(parameterValue(p.State()), "2.5");
}

// Hosts ask for the state right after initialize, to hand it to the controller: it holds the
// patch's own values, and the engine built for it serves an activation at the same setup.
TEST(ADelayProcessor, TheStateAskedForBeforeTheFirstActivationIsThePatchsOwn)
{
    Processor p;
    p.Setup(96000.0, 256);
    // Asking for the state at this point builds an engine at the setup given so far, 96 kHz and
    // 256 frames.
    EXPECT_EQ(parameterValue(p.State()), "5");
    TsAudioMaster* built = p.processor->Runtime().AudioMaster();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(p.processor->setActive(true), kResultOk);
    // The activation finds the setup unchanged and keeps the engine the state query built.
    EXPECT_EQ(p.processor->Runtime().AudioMaster(), built);
}

TEST(ADelayProcessor, AReloadTheEngineAsksForIsBuiltOffTheAudioThreadAndKeepsTheValues)
{
    Processor p;
    p.Setup(48000.0, 64);
    p.processor->setActive(true);
    Block block(64);
    // Value 0.4 is set in the first engine; the state after the reload shows it as "4".
    block.AddPoint(0, 0, 0.4);
    ProcessData data = block.Data();
    p.processor->process(data);
    EXPECT_EQ(p.Master().SampleClock(), 64);

    const TsAudioMaster* old = &p.Master();
    p.Master().Shell()->RequestReload();
    Block next(16);
    ProcessData nextData = next.Data();
    // This block asks the worker for the new engine; the old one runs it.
    p.processor->process(nextData);
    // Waits for the worker to finish building, so that the next block takes the new engine over.
    p.processor->Runtime().WaitForWorker();
    EXPECT_FALSE(p.processor->Runtime().ReloadRequested());
    // The next block takes the new engine over.
    p.processor->process(nextData);
    EXPECT_NE(&p.Master(), old);
    // Only the 16 frames run since the takeover count on the new engine's clock.
    EXPECT_EQ(p.Master().SampleClock(), 16);
    p.processor->setActive(false);
    EXPECT_EQ(parameterValue(p.State()), "4");
}

TEST(ADelayProcessor, OnlyConnectionMessagesAreTakenByTheProcessor)
{
    Processor p;
    // A null message is an invalid argument; an empty binary message is accepted; a message with
    // another id goes to the base, which answers kResultFalse.
    EXPECT_EQ(p.processor->notify(nullptr), kInvalidArgument);
    auto empty = binaryMessage({});
    EXPECT_EQ(p.processor->notify(empty.get()), kResultOk);
    auto message = binaryMessage(parameterMessage(6.5f));
    EXPECT_EQ(p.processor->notify(message.get()), kResultOk);
    auto other = Ptr<IMessage>::adopt(new HostMessage);
    other->setMessageID("Something");
    EXPECT_EQ(p.processor->notify(other.get()), kResultFalse);
}

TEST(ADelayProcessor, ConnectionMessagesReachTheEngine)
{
    Processor p;
    p.Setup(48000.0, 64);
    p.processor->setActive(true);
    auto message = binaryMessage(parameterMessage(6.5f));
    ASSERT_EQ(p.processor->notify(message.get()), kResultOk);
    // The engine reads the controller's messages about sixty times a second.
    Block block(64);
    // Twenty blocks of 64 frames are 1280 samples, about 27 ms at 48 kHz, longer than one read
    // period at sixty times a second.
    for (int i = 0; i < 20; ++i)
    {
        ProcessData data = block.Data();
        p.processor->process(data);
    }
    p.processor->setActive(false);
    EXPECT_EQ(parameterValue(p.State()), "6.5");
}

TEST(ADelayProcessor, ValuesTheEngineChangesReachTheConnectedController)
{
    Processor p;
    auto peer = Ptr<Peer>::adopt(new Peer);
    ASSERT_EQ(p.processor->connect(peer.get()), kResultOk);
    p.Setup(48000.0, 64);
    p.processor->setActive(true);
    // Control change 20 sets the test parameter inside the engine, which reports it ("ppc").
    runControlChange20(p, 1.0);
    // Waits for the engine's first report: a 12-byte header whose handle is 30 and whose id is
    // "ppc".
    const std::vector<uint8_t> received = peer->Received(12);
    ASSERT_GE(received.size(), 12u);
    int32_t header[3] = {};
    std::memcpy(header, received.data(), sizeof header);
    EXPECT_EQ(header[0], 30);
    EXPECT_EQ(header[1], makeFourCharId("ppc"));

    // After terminate no message can be made: nothing more is sent.
    p.processor->terminate();
    runControlChange20(p, 0.0);
    // Gives the message thread time to send anything it still could before the byte count is
    // compared.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(peer->Received(0).size(), received.size());
    p.processor->setActive(false);
    p.processor->disconnect(peer.get());
}

TEST(ADelayProcessor, BytesSentWhileNoPeerIsConnectedAreConsumed)
{
    Processor p;
    p.Setup(48000.0, 64);
    p.processor->setActive(true);
    // The engine reports 1.0 while no peer is connected; the test checks that those bytes are not
    // delivered later.
    runControlChange20(p, 1.0);
    std::this_thread::sleep_for(100ms);
    auto peer = Ptr<Peer>::adopt(new Peer);
    ASSERT_EQ(p.processor->connect(peer.get()), kResultOk);
    runControlChange20(p, 1.0); // the same value: nothing new to report
    // Nothing arrives within 100 ms after connecting: the earlier report was consumed, not kept,
    // and the same value makes no new one.
    EXPECT_TRUE(peer->Received(1, 100ms).empty());
    runControlChange20(p, 0.0);
    // A changed value makes a new report, which the connected peer receives.
    EXPECT_FALSE(peer->Received(12).empty());
    p.processor->setActive(false);
    p.processor->disconnect(peer.get());
}

// The processor's threads at once: the audio thread processing (and writing for the controller,
// as the engine does), the message thread sending, a host thread sending connection messages and
// saving and restoring the state. Meant for ThreadSanitizer as well.
TEST(ADelayProcessor, AudioMessageAndHostThreadsRunTogether)
{
    Processor p;
    auto peer = Ptr<Peer>::adopt(new Peer);
    p.processor->connect(peer.get());
    p.Setup(48000.0, 64);
    p.processor->setActive(true);
    constexpr int kBlocks = 300;
    std::atomic<bool> audioDone{false};
    std::thread audio(
        [&]
        {
            Block block(64);
            for (int i = 0; i < kBlocks; ++i)
            {
                block.inChanges.clear();
                block.outChanges.clear();
                // Control change 20 makes the engine report the parameter to the controller.
                block.AddPoint(10020, i % 64, (i % 10) / 10.0);
                ProcessData data = block.Data();
                p.processor->process(data);
                std::this_thread::sleep_for(100us);
            }
            audioDone.store(true);
        });
    std::thread host(
        [&]
        {
            int round = 0;
            while (!audioDone.load())
            {
                auto message = binaryMessage(parameterMessage(static_cast<float>(round % 10)));
                p.processor->notify(message.get());
                // Every twentieth round also saves and restores the state; the results are not
                // checked, only that the threads run together.
                if (++round % 20 == 0)
                {
                    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
                    p.processor->getState(stream.get());
                    stream->seek(0, IBStream::kIBSeekSet, nullptr);
                    p.processor->setState(stream.get());
                }
                std::this_thread::sleep_for(200us);
            }
        });
    audio.join();
    host.join();
    EXPECT_FALSE(peer->Received(12).empty());
    p.processor->setActive(false);
    p.processor->disconnect(peer.get());
}

TEST(ADelayProcessor, TheHostTransportReachesTheEngineWithItsChangedFlag)
{
    Processor p;
    p.Setup(44100.0, 64);
    p.processor->setActive(true);
    // Process passes the transport on only when the runtime wants it, so the test depends on this
    // holding.
    ASSERT_TRUE(p.processor->Runtime().TransportWanted());
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    context.tempo = 133.0;
    context.timeSigNumerator = 3;
    context.timeSigDenominator = 4;
    std::vector<int32_t> flags;
    // Three blocks: playing, playing again with nothing changed, then stopped; tempo, rate and
    // time signature stay the same throughout.
    for (const vst3::uint32 state : {context.state, context.state, vst3::uint32(0)})
    {
        context.state = state;
        Block block(64);
        ProcessData data = block.Data();
        data.processContext = &context;
        p.processor->process(data);
        const TransportRecord* transport = p.Master().TransportInfo(0);
        flags.push_back(transport->flags);
        EXPECT_EQ(transport->tempo, 133.0);
        EXPECT_EQ(transport->sampleRate, 44100.0);
        EXPECT_EQ(transport->timeSigNumerator, 3);
    }
    EXPECT_EQ(flags, (std::vector<int32_t>{0x2E03, 0x2E02, 0x2E01}));
}

TEST(ADelayProcessor, OnlyOneInputAndOneOutputOfEqualArrangementReachTheBase)
{
    Processor p;
    SpeakerArrangement stereo[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement mono = SpeakerArr::kMono;
    // Two input buses are refused, as is a mono output against a stereo input; one stereo input
    // with one stereo output goes to the base.
    EXPECT_EQ(p.processor->setBusArrangements(stereo, 2, stereo, 1), kResultFalse);
    EXPECT_EQ(p.processor->setBusArrangements(stereo, 1, &mono, 1), kResultFalse);
    EXPECT_EQ(p.processor->setBusArrangements(stereo, 1, stereo, 1), kResultOk);
    // No engine was built, so the last announced latency is still zero.
    EXPECT_EQ(p.processor->getLatencySamples(), 0u);
    EXPECT_EQ(p.processor->canProcessSampleSize(kSample64), kResultFalse);
}

TEST(ADelayProcessor, AProcessorNeverInitialisedIsDestroyedAtOnce)
{
    auto processor = Ptr<ADelayProcessor>::adopt(new ADelayProcessor);
    Block block(16);
    ProcessData data = block.Data();
    // No engine: the block is silent and the call still answers kResultOk.
    EXPECT_EQ(processor->process(data), kResultOk);
    auto stream = Ptr<MemoryStream>::adopt(new MemoryStream);
    EXPECT_EQ(processor->getState(stream.get()), kResultOk);
    // Before initialize the state is an empty chunk: a four-byte count of zero and no text.
    EXPECT_EQ(stream->bytes(), std::string(4, '\0'));
}
} // namespace

namespace
{
// A host's queue claiming `claimed` points for the test patch's parameter: point i at offset
// `firstOffset` + i, the last at 0.75 and those before it alternating 0 and 1. Counts the points read.
class ClaimingQueue : public IParamValueQueue
{
public:
    ClaimingQueue(int32 claimed, int32 firstOffset) : claimed_(claimed), firstOffset_(firstOffset) {}

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counts are not kept: these objects live on the test's stack and are never owned
    // through a Ptr.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Id 0 is the test patch's parameter, the one AddPoint(0, ...) sets elsewhere.
    ParamID getParameterId() override { return 0; }
    int32 getPointCount() override { return claimed_; }
    tresult getPoint(int32 index, int32& offset, ParamValue& value) override
    {
        // Counts every read, refused ones included, so the bound checked below covers all of them.
        ++reads;
        if (index < 0 || index >= claimed_)
            return kResultFalse;
        // Computed in int64 and clamped, so `firstOffset` INT32_MAX / 2 plus an index near
        // INT32_MAX yields INT32_MAX instead of overflowing.
        offset = static_cast<int32>(std::min<int64>(int64{firstOffset_} + index, INT32_MAX));
        // The last point holds 0.75, which the state shows as "7.5" once it has been applied.
        value = index == claimed_ - 1 ? 0.75 : static_cast<double>(index % 2);
        return kResultOk;
    }
    tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

    int64 reads = 0;

private:
    int32 claimed_;
    int32 firstOffset_;
};

// A host's changes claiming `claimed` queues, each of them the same queue. Counts the queues asked for.
class ClaimingChanges : public IParameterChanges
{
public:
    ClaimingChanges(int32 claimed, ClaimingQueue& queue) : claimed_(claimed), queue_(queue) {}

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 getParameterCount() override { return claimed_; }
    IParamValueQueue* getParameterData(int32 index) override
    {
        ++asked;
        // Every index in range answers the same queue, so each claimed queue repeats parameter 0's
        // points.
        return index >= 0 && index < claimed_ ? &queue_ : nullptr;
    }
    IParamValueQueue* addParameterData(const ParamID&, int32&) override { return nullptr; }

    int64 asked = 0;

private:
    int32 claimed_;
    ClaimingQueue& queue_;
};
} // namespace

// No count a host claims makes one process call read more than the block's length allows: a queue
// of 2^31 - 1 points, points far past the block, 2^31 - 1 queues. The queue's last point still holds
// at the block's end.
TEST(ADelayProcessor, AQueueClaimingMorePointsThanTheBlockHoldsIsReadOnlyAsFarAsTheBlockAllows)
{
    constexpr int32 kFrames = 64;
    constexpr int64 kIdsWithMeaning = 10130; // patch parameters, the program, 130 MIDI controls
    // One queue of every point from offset 0; a million points all beyond the block; INT32_MAX
    // points from mid-range offsets; INT32_MAX queues of four points each.
    const struct
    {
        int32 queues;
        int32 points;
        int32 firstOffset;
    } cases[] = {
        {1, INT32_MAX, 0},
        {1, 1000000, 1000000000},
        {1, INT32_MAX, INT32_MAX / 2},
        {INT32_MAX, 4, 0},
    };
    for (const auto& c : cases)
    {
        Processor p;
        p.Setup(48000.0, kFrames);
        ASSERT_EQ(p.processor->setActive(true), kResultOk);
        ClaimingQueue queue(c.points, c.firstOffset);
        ClaimingChanges changes(c.queues, queue);
        Block block(kFrames);
        ProcessData data = block.Data();
        data.inputParameterChanges = &changes;
        ASSERT_EQ(p.processor->process(data), kResultOk);
        // Process reads no more queues than there are ids with meaning, whatever count the host
        // claims.
        const int64 queuesRead = std::min<int64>(c.queues, kIdsWithMeaning);
        EXPECT_LE(changes.asked, queuesRead) << c.queues << " queues of " << c.points << " points";
        // At most kFrames + 1 = 65 reads per queue, however many points it claims.
        EXPECT_LE(queue.reads, queuesRead * (kFrames + 1))
            << c.queues << " queues of " << c.points << " points";
        p.processor->setActive(false);
        // The last point, 0.75, applies even when every point lies past the block's end.
        EXPECT_EQ(parameterValue(p.State()), "7.5") << c.queues << " queues of " << c.points << " points";
    }
}

// A sample rate the engine cannot run is refused, and so is a largest block of no samples and any
// setup while active: the setup before it stays, and the engine is built at it.
TEST(ADelayProcessor, ASetupTheEngineCannotRunOrOneWhileActiveIsRefusedAndKeepsTheSetupBefore)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double rate;
        bool whileActive;
        tresult result;
        // Most cases use the default largest block of 512; the last four give their own.
        int32 maxBlock = 512;
    } cases[] = {
        {0.5, false, kResultFalse},           {0.999, false, kResultFalse},
        {1e-300, false, kResultFalse},        {999.0, false, kResultFalse},
        {0.0, false, kResultFalse},           {-48000.0, false, kResultFalse},
        {nan, false, kResultFalse},           {inf, false, kResultFalse},
        {1536001.0, false, kResultFalse},     {1e300, false, kResultFalse},
        {96000.0, true, kResultFalse},        {1000.0, false, kResultOk},
        {1536000.0, false, kResultOk},        {96000.0, false, kResultOk},
        {96000.0, false, kResultFalse, 0},    {96000.0, false, kResultFalse, -1},
        {96000.0, false, kResultFalse, -512}, {96000.0, false, kResultOk, 1},
    };
    for (const auto& c : cases)
    {
        const std::string named = std::to_string(c.rate) + " Hz, blocks up to " + std::to_string(c.maxBlock);
        Processor p;
        // A valid setup first, so a refused one must leave 48 kHz and 256 frames in place.
        p.Setup(48000.0, 256);
        if (c.whileActive)
        {
            ASSERT_EQ(p.processor->setActive(true), kResultOk);
        }
        ProcessSetup setup{kRealtime, kSample32, c.maxBlock, c.rate};
        EXPECT_EQ(p.processor->setupProcessing(setup), c.result) << named;
        // Deactivating, even when not active, lets the next activation build at whichever setup
        // was kept.
        p.processor->setActive(false);
        ASSERT_EQ(p.processor->setActive(true), kResultOk);
        // The accepted rates include both limits, 1000 and 1536000 Hz; any refused case builds at
        // the 48 kHz set before.
        const double built = c.result == kResultOk ? c.rate : 48000.0;
        EXPECT_EQ(p.Master().SampleRate(), static_cast<float>(built)) << named;
        // The block never exceeds the accepted largest block: a setup of 1 frame runs 1-frame
        // blocks, and others run 64.
        const int frames = c.result == kResultOk ? std::min(64, static_cast<int>(c.maxBlock)) : 64;
        Block block(frames);
        block.in[0].assign(static_cast<std::size_t>(frames), 0.5f);
        ProcessData data = block.Data();
        p.processor->process(data);
        // A clear check: every output sample must be finite at each sample rate that was built.
        for (const auto& channel : block.out)
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }))
                << named;
        p.processor->setActive(false);
    }
}

namespace
{
// A host's event list claiming `claimed` note-ons, every one of them readable. Counts the reads.
class ClaimingEvents : public IEventList
{
public:
    explicit ClaimingEvents(int32 claimed) : claimed_(claimed) {}

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 getEventCount() override { return claimed_; }
    tresult getEvent(int32 index, Event& e) override
    {
        ++reads;
        if (index < 0 || index >= claimed_)
            return kResultFalse;
        e = Event{};
        e.type = Event::kNoteOnEvent;
        // Each event sits at its index as offset, so beyond the first 64 they lie past the block
        // and are moved inside it.
        e.sampleOffset = index;
        e.noteOn.pitch = static_cast<int16>(index % 128);
        e.noteOn.velocity = 0.5f;
        return kResultOk;
    }
    tresult addEvent(Event&) override { return kResultFalse; }

    int64 reads = 0;

private:
    int32 claimed_;
};
} // namespace

// An event list claiming 2^31 - 1 events is read no further than the block's length and the room
// the engine keeps for a host's MIDI allow.
TEST(ADelayProcessor, AnEventListClaimingMoreEventsThanTheBlockHoldsIsReadOnlyAsFarAsTheBlockAllows)
{
    constexpr int32 kFrames = 64;
    // The same bound QueueEvents applies: the room kept for the host's MIDI controls plus twice
    // the 64 frames.
    constexpr int64 kMostEvents =
        int64{TsAudioMaster::kHostPointsPerParameter} * TsAudioMaster::kHostMidiControls + 2 * kFrames;
    for (const int32 claimed : {1000000, INT32_MAX})
    {
        Processor p;
        p.Setup(48000.0, kFrames);
        ASSERT_EQ(p.processor->setActive(true), kResultOk);
        ClaimingEvents events(claimed);
        Block block(kFrames);
        ProcessData data = block.Data();
        data.inputEvents = &events;
        ASSERT_EQ(p.processor->process(data), kResultOk);
        EXPECT_LE(events.reads, kMostEvents) << claimed;
        // Some events must have been read, so the bound is not met by reading none.
        EXPECT_GT(events.reads, 0) << claimed;
        p.processor->setActive(false);
    }
}
