// The SDK module adapter with a DSP part compiled into the test (a built-in SDK type), run by the
// engine's fake audio master.

#include "engine/core/module_creation.h"
#include "engine/util/packed_xml.h"
#include "modules/sdk_adapter/ug_plugin3.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/automation/ug_midi_to_cv_redirect.h"
#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/samp_block.h"
#include "engine/parameters/testing/byte_streams.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#include "engine/voices/testing/fake_patch_manager.h"
#include "engine/voices/ug_container.h"
#include "platform/testing/temp_folder.h"
#include "registry/module_factory.h"
#include "registry/testing/counted_sdk_object.h"

namespace
{
// Pin ids with gaps, so plug indices and pin ids differ: plugs 0 In, 1 Level, 2 Out, 3 Value,
// 4 Midi, 5 Name.
constexpr char kProbeDescription[] = R"xml(<PluginList>
  <Plugin id="Probe" name="Probe">
    <Audio latency="5">
      <Pin id="0" name="In" datatype="float" rate="audio" />
      <Pin id="1" name="Level" datatype="float" />
      <Pin id="3" name="Out" datatype="float" rate="audio" direction="out" />
      <Pin id="4" name="Value" datatype="float" direction="out" />
      <Pin id="6" name="Midi" datatype="midi" />
      <Pin id="8" name="Name" datatype="string" />
    </Audio>
  </Plugin>
  <Plugin id="Voiced Probe" polyphonic="true" voiceMonitorIgnore="true">
    <Audio><Pin name="In" datatype="float" rate="audio" /></Audio>
  </Plugin>
  <Plugin id="Silent Object"><Audio><Pin name="In" datatype="float" rate="audio" /></Audio></Plugin>
</PluginList>)xml";

// One event as the part saw it, copied out of the host's list so it can still be checked after the
// list is gone.
struct SeenEvent
{
    int32_t position;
    int32_t type;
    int32_t pinId;
    // The event's value bytes, read through eventValue for size bytes, so an inline value and a
    // pointed-to value compare the same way.
    std::vector<uint8_t> value;
    // True when extraData was null. In the tests a 4-byte float arrives this way, while 6 bytes of
    // text arrive through extraData.
    bool inlineValue;
};

// A snapshot of one processBlock call.
struct SeenBlock
{
    int32_t frames;
    // Events are copied in list order, following each next pointer.
    std::vector<SeenEvent> events; // empty when the list was null
    // Tells a null list apart from a list that was given but held nothing.
    bool nullList;
    // Copied from the part's map when the block starts, so a later rebind cannot change what an
    // earlier block recorded.
    std::map<int32_t, float*> bound; // each pin's buffer when the block ran
};

// A DSP part that records what its host does to it.
class ProbePart final : public CountedSdkObject<vexa::IMpPlugin2, vexa::IID_IMpPlugin2>,
                        public vexa::IMpStartValues
{
public:
    // Paired with the decrement in the private destructor, so a test can count the parts still
    // alive and see when releasing the last reference destroyed one.
    ProbePart() { ++alive; }

    // Both faces count on one reference count.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        // The counted base answers only the interface it was built for, so the start-values face
        // is answered here.
        if (iid == vexa::IID_IMpStartValues)
        {
            // The reference is taken before the pointer is handed out, so the caller owns one
            // reference and must release it.
            addRef();
            *out = static_cast<vexa::IMpStartValues*>(this);
            return vexa::MP_OK;
        }
        // Any other id, including the DSP interface, goes to the counted base.
        return CountedSdkObject::queryInterface(iid, out);
    }
    // Both bases declare addRef and release. Forwarding them to the one counter means a reference
    // taken through either face can be released through the other.
    int32_t addRef() override { return CountedSdkObject::addRef(); }
    int32_t release() override { return CountedSdkObject::release(); }

    // Returns the IMpPlugin2 face as the factory's IMpUnknown pointer. The adapter then holds the
    // part's single reference, which the first test checks.
    static vexa::IMpUnknown* create() { return static_cast<vexa::IMpPlugin2*>(new ProbePart); }

    // Keeps raw pointers to both host faces for the tests to call later. The host faces count no
    // references, as HostFacesAnswerTheirIdsAndCountNothing shows, so nothing is released here.
    int32_t attachHost(vexa::IMpUnknown* given) override
    {
        void* found = nullptr;
        given->queryInterface(vexa::IID_IMpHost, &found);
        host = static_cast<vexa::IMpHost*>(found);
        // found is reused; the second query writes over it, and an unknown id leaves it null.
        given->queryInterface(vexa::IID_IVexaHost, &found);
        vexaHost = static_cast<vexa::IVexaHost*>(found);
        return vexa::MP_OK;
    }
    int32_t startProcessing() override
    {
        ++starts;
        // A distinctive nonzero result, so a test can see that Start hands back exactly what the
        // part returned.
        return 7;
    }
    int32_t bindPinBuffer(int32_t pinId, float* buffer) override
    {
        // Keyed by pin id, not plug index. A rebind overwrites the entry, so the map always holds
        // the latest buffer for each pin.
        bound[pinId] = buffer;
        return vexa::MP_OK;
    }
    int32_t processBlock(int32_t sampleFrames, const vexa::ModuleEvent* events) override
    {
        // The bound buffers are copied before any events are read, so the snapshot shows the
        // bindings in force for this block.
        SeenBlock block{sampleFrames, {}, events == nullptr, bound};
        for (const vexa::ModuleEvent* e = events; e; e = e->next)
        {
            // eventValue gives the value's address whether it sits in the event or behind
            // extraData.
            const auto* bytes = static_cast<const uint8_t*>(vexa::eventValue(*e));
            block.events.push_back({e->blockPosition, e->eventType, e->pinId,
                                    std::vector<uint8_t>(bytes, bytes + e->size), e->extraData == nullptr});
        }
        blocks.push_back(std::move(block));
        // Runs after the block is recorded, so a hook can call back into the host from inside
        // processing, as a real part would.
        if (onProcess)
            onProcess(*this, sampleFrames);
        return vexa::MP_OK;
    }
    int32_t handleGuiMessage(int32_t id, int32_t size, const void* data) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // A copy is kept, because the sender's buffer need not outlive the call. A negative size
        // is not guarded here.
        guiMessages.push_back({id, std::vector<uint8_t>(bytes, bytes + size)});
        return vexa::MP_OK;
    }
    int32_t prepareStartValue(int32_t pinId, int32_t size, const void* data) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Each offered start value is recorded with its pin id and a copy of its bytes, in the
        // order offered.
        startValues.push_back({pinId, std::vector<uint8_t>(bytes, bytes + size)});
        return vexa::MP_OK;
    }

    vexa::IMpHost* host = nullptr;
    vexa::IVexaHost* vexaHost = nullptr;
    int32_t starts = 0;
    std::map<int32_t, float*> bound;
    std::vector<SeenBlock> blocks;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> guiMessages;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> startValues;
    // A per-test hook called from inside processBlock. Set it to null to stop it.
    std::function<void(ProbePart&, int32_t)> onProcess;
    // Shared by every test in the program. The absolute counts checked below therefore hold only
    // if parts from other tests have already been released.
    static inline std::atomic<int> alive{0};

private:
    // Private, so nothing outside the class can delete a part directly; the part has to be ended
    // through its reference count.
    ~ProbePart() override { --alive; }
};

// An object that answers no DSP interface.
class SilentObject final : public CountedSdkObject<vexa::IMpUnknown, vexa::IID_IMpUnknown>
{
public:
    // Implements only IMpUnknown, so creating a module from it has no DSP face to take. The
    // counter shows whether it was released.
    SilentObject() { ++alive; }
    static vexa::IMpUnknown* create() { return new SilentObject; }
    static inline std::atomic<int> alive{0};

private:
    ~SilentObject() override { --alive; }
};

// Builds the body of an sdk message: a 4-byte id, a 4-byte declared size, then the bytes. The
// declared size is separate so tests can make it disagree with the bytes. For example, (42, 3,
// "xyz") gives 11 bytes.
std::vector<uint8_t> sdkPayload(int32_t id, int32_t size, std::string_view bytes)
{
    std::vector<uint8_t> payload(8 + bytes.size());
    // memcpy keeps the host's byte order, which is what the adapter reads back.
    std::memcpy(payload.data(), &id, 4);
    std::memcpy(payload.data() + 4, &size, 4);
    std::memcpy(payload.data() + 8, bytes.data(), bytes.size());
    return payload;
}

// The raw bytes of a value, for comparing with recorded values; a float gives 4 bytes.
template <class T> std::vector<uint8_t> bytesOf(const T& value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

class AdapterTest : public ::testing::Test
{
protected:
    AdapterTest()
    {
        // Internal blocks are 32 frames, so the buffer offset goes back to 0 after every 32 frames
        // run, whatever the slice sizes.
        master.blockSize = 32;
        container.audioMaster = &master;
        // Descriptions are registered before the factories that are keyed by the same ids.
        registry.RegisterDescriptionXml(kProbeDescription);
        registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"Probe", &ProbePart::create);
        registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"Voiced Probe", &ProbePart::create);
        registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"Silent Object", &SilentObject::create);
    }

    // A module of `type` set up from a "Module" element with handle `id`, in the container.
    ug_plugin3Base* Make(const char16_t* type = u"Probe", int id = 7)
    {
        // The type must be registered; FindModuleInfo's result is dereferenced without a check.
        ug_base* module = CreateModule(*registry.FindModuleInfo(type));
        EXPECT_NE(module, nullptr);
        // Added before setup, so the module sits in the container whose master runs the slices.
        container.AddModule(module);
        TiXmlDocument document;
        // Only the Id attribute is given; it becomes the module's handle, which
        // HostQueriesAnswerFromTheEngine reads back as 12.
        document.Parse(("<Module Id=\"" + std::to_string(id) + "\"/>").c_str());
        const PackedXml packed(document);
        module->SetupFromXml(&master, *packed.RootElement());
        // Valid only for types made by an SDK factory, which is every type this fixture registers.
        return static_cast<ug_plugin3Base*>(module);
    }

    static ProbePart& Part(ug_base* module)
    {
        // The part comes back through the DSP face and is then cast down, so this suits only
        // modules whose factory is ProbePart::create.
        auto* part = static_cast<vexa::IMpPlugin2*>(static_cast<ug_plugin3Base*>(module)->SdkObject());
        return *static_cast<ProbePart*>(part);
    }

    TestModule* AddTestModule(std::vector<TestPin> pins)
    {
        // Plugs need storage before they are connected or their SampleBlock is read, and Start
        // comes last so the module is running before any test uses it.
        auto* module = new TestModule(std::move(pins));
        container.AddModule(module);
        module->audioMaster = &master;
        module->CreatePlugsFromDescription();
        module->CreateAllPlugStorage();
        module->Start();
        return module;
    }

    // Members are built in declaration order: the shell must exist before the master that takes
    // its address. The container, declared last, is torn down first, while the master and registry
    // still exist.
    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    ModuleFactory registry;
    ug_container container;
};

TEST_F(AdapterTest, BuiltInSdkTypeMakesAnAdapterStampedWithItsTypeAndOwningItsPart)
{
    // Made outside the container and owned by the unique_ptr. The latency of 5 comes from the
    // description's Audio element.
    const std::unique_ptr<ug_base> probe(CreateModule(*registry.FindModuleInfo(u"Probe")));
    EXPECT_EQ(probe->latency, 5);
    // The type's instance flags; every adapter follows lent blocks besides.
    EXPECT_EQ(probe->flags, module_flags::kFollowsLentBlocks);
    {
        // The inner scope deletes this module before the final count, so the count falls from 2 to
        // 1.
        const std::unique_ptr<ug_base> module(CreateModule(*registry.FindModuleInfo(u"Voiced Probe")));
        ASSERT_NE(dynamic_cast<ug_plugin3<vexa::IMpPlugin2>*>(module.get()), nullptr);
        EXPECT_EQ(module->moduleInfo, registry.FindModuleInfo(u"Voiced Probe"));
        EXPECT_EQ(module->flags, module_flags::kPolyphonic | module_flags::kVoiceMonitorIgnore |
                                     module_flags::kFollowsLentBlocks);
        ProbePart& part = Part(module.get());
        // Any local references taken during creation have already been given back, so only the
        // adapter's one remains.
        EXPECT_EQ(part.references, 1); // the adapter's own; the creation's local ones are released
        EXPECT_EQ(static_cast<void*>(part.vexaHost),
                  static_cast<void*>(static_cast<ug_plugin3Base*>(module.get())->AsVexaHost()));
        // Two parts: the one owned by probe and this one.
        EXPECT_EQ(ProbePart::alive, 2);
    }
    // Deleting the module released its part.
    EXPECT_EQ(ProbePart::alive, 1);
}

TEST_F(AdapterTest, ObjectWithoutTheDspInterfaceIsReleasedAndGivesNoModule)
{
    // A part without the DSP interface gives a null module, and the object is released rather than
    // kept.
    EXPECT_EQ(CreateModule(*registry.FindModuleInfo(u"Silent Object")), nullptr);
    EXPECT_EQ(SilentObject::alive, 0);
}

TEST_F(AdapterTest, StartStartsThePartAndBindsEveryAudioPinAtOffsetZero)
{
    ug_plugin3Base* module = Make();
    // Start passes back the part's startProcessing result, 7.
    EXPECT_EQ(module->Start(), 7);
    ProbePart& part = Part(module);
    EXPECT_EQ(part.starts, 1);
    // Only In (pin 0) and Out (pin 3) are bound; control, MIDI and text pins get no buffer.
    ASSERT_EQ(part.bound.size(), 2u);  // the two audio pins, by pin id
    EXPECT_EQ(part.bound[0], nullptr); // an unconnected input has no buffer yet
    EXPECT_EQ(part.bound[3], module->plugs[2]->SampleBlock()->samples);
    EXPECT_TRUE(module->flags & module_flags::kStarted);
}

// What a part builds from its pins' first values (a waveshaper's curve table) is built before the
// first block only if every value queued for time 0 is offered, on every pin, and nothing queued
// later.
TEST_F(AdapterTest, EveryValueQueuedForTimeZeroIsOfferedToThePartBeforeTheFirstBlock)
{
    ug_plugin3Base* module = Make();
    module->Start();
    const float level = 0.25f;
    const std::u16string name = u"abc";
    const float later = 0.75f;
    ug_base::QueuePinEvent(module, 0, 1, DT_FLOAT, &level, 4);
    // Six bytes hold the three UTF-16 units of "abc".
    ug_base::QueuePinEvent(module, 0, 5, DT_TEXT, name.data(), 6);
    ug_base::QueuePinEvent(module, 1, 1, DT_FLOAT, &later, 4);

    module->OfferStartValues();

    const std::vector<std::pair<int32_t, std::vector<uint8_t>>> expected = {
        {1, bytesOf(level)},
        {8, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(name.data()),
                                 reinterpret_cast<const uint8_t*>(name.data()) + 6)}};
    EXPECT_EQ(Part(module).startValues, expected);
    // Offering start values runs no block.
    EXPECT_TRUE(Part(module).blocks.empty());
    // Each still arrives in the first block.
    master.RunSlice(16);
    ASSERT_EQ(Part(module).blocks.size(), 1u);
    // All three queued values, including the one at time 1, arrive as events in the 16-frame
    // block, after the start event.
    EXPECT_EQ(Part(module).blocks[0].events.size(), 4u); // the start and the three values
}

TEST_F(AdapterTest, DueEventsReachThePartWithPositionsRelativeToTheSubBlock)
{
    ug_plugin3Base* module = Make();
    module->Start();
    const float level = 0.25f;
    const std::u16string name = u"abc"; // 6 bytes: past the inline room
    const uint8_t midi[3] = {0x90, 60, 100};
    // Both events at time 5 come in the first block, in queue order, after the start event at
    // position 0.
    ug_base::QueuePinEvent(module, 5, 1, DT_FLOAT, &level, 4);
    ug_base::QueuePinEvent(module, 5, 5, DT_TEXT, name.data(), 6);
    // The first slice covers samples 0 to 15, so this event is due in the second slice, at
    // relative position 16 minus 16, which is 0.
    ug_base::QueuePinEvent(module, 16, 4, DT_MIDI, midi, 3); // exactly at the end of the first span
    const float last = -0.5f;
    // The third slice covers samples 24 to 31, so the position is 31 minus 24, which is 7.
    ug_base::QueuePinEvent(module, 31, 1, DT_FLOAT, &last, 4); // the last sample of the third span

    master.RunSlice(16);
    master.RunSlice(8);
    master.RunSlice(8);
    master.RunSlice(8);

    const std::vector<SeenBlock>& blocks = Part(module).blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].frames, 16);
    ASSERT_EQ(blocks[0].events.size(), 3u);
    EXPECT_EQ(blocks[0].events[0].position, 0);
    EXPECT_EQ(blocks[0].events[0].type, vexa::MP_EVENT_START);
    EXPECT_EQ(blocks[0].events[1].position, 5);
    EXPECT_EQ(blocks[0].events[1].type, vexa::MP_EVENT_PIN_VALUE);
    EXPECT_EQ(blocks[0].events[1].pinId, 1);
    EXPECT_EQ(blocks[0].events[1].value, bytesOf(level));
    EXPECT_TRUE(blocks[0].events[1].inlineValue);
    EXPECT_EQ(blocks[0].events[2].pinId, 8); // plug 5
    EXPECT_EQ(blocks[0].events[2].value.size(), 6u);
    EXPECT_FALSE(blocks[0].events[2].inlineValue);
    EXPECT_EQ(std::memcmp(blocks[0].events[2].value.data(), name.data(), 6), 0);

    ASSERT_EQ(blocks[1].events.size(), 1u);
    EXPECT_EQ(blocks[1].events[0].position, 0);
    EXPECT_EQ(blocks[1].events[0].type, vexa::MP_EVENT_MIDI);
    EXPECT_EQ(blocks[1].events[0].pinId, 6); // plug 4
    EXPECT_EQ(blocks[1].events[0].value, (std::vector<uint8_t>{0x90, 60, 100}));

    ASSERT_EQ(blocks[2].events.size(), 1u);
    EXPECT_EQ(blocks[2].events[0].position, 7);
    EXPECT_EQ(blocks[2].events[0].value, bytesOf(last));

    // The fourth slice has nothing due, and the part gets a null list rather than an empty one.
    EXPECT_TRUE(blocks[3].nullList);
    // 16 plus 8 plus 8 plus 8 gives 40 frames run.
    EXPECT_EQ(module->clock, 40);
    EXPECT_FALSE(module->HasQueuedEvents());
}

TEST_F(AdapterTest, AudioPinsAreReboundBeforeProcessingAtANewOffset)
{
    TestModule* source = AddTestModule({{u"Out", DIR_OUT, DT_VOLTS}});
    ug_plugin3Base* module = Make();
    // The input must be connected before Start, so Start binds the source's block rather than a
    // null pointer.
    ug_base::ConnectPlugs(source, source->plugs[0], module->plugs[0]);
    module->Start();
    float* in = source->plugs[0]->SampleBlock()->samples;
    float* out = module->plugs[2]->SampleBlock()->samples;

    master.RunSlice(8);
    // This slice starts 8 frames into the internal block, so both buffers are bound 8 samples
    // further on.
    master.RunSlice(24);
    // 8 plus 24 fills the 32-frame block, so this slice starts back at offset 0.
    master.RunSlice(32); // a new internal block starts at offset 0 again

    const std::vector<SeenBlock>& blocks = Part(module).blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].bound.at(0), in);
    EXPECT_EQ(blocks[0].bound.at(3), out);
    EXPECT_EQ(blocks[1].bound.at(0), in + 8);
    EXPECT_EQ(blocks[1].bound.at(3), out + 8);
    EXPECT_EQ(blocks[2].bound.at(0), in);
    EXPECT_EQ(blocks[2].bound.at(3), out);
    // 64 frames in all is two whole blocks, so the offset is 0 again.
    EXPECT_EQ(module->BufferOffset(), 0);
}

// A module that passes its input on lends that input's block to its readers: the DSP part reads
// whatever block its input shows, at the sub-block's offset, from the move on.
TEST_F(AdapterTest, AnAudioInputLentAnotherBlockIsReboundAtTheCurrentOffset)
{
    TestModule* source = AddTestModule({{u"Out", DIR_OUT, DT_VOLTS}});
    TestModule* lender = AddTestModule({{u"Out", DIR_OUT, DT_VOLTS}});
    ug_plugin3Base* module = Make();
    // Every adapter has this flag; without it a lent block would not be rebound.
    EXPECT_TRUE(module->flags & module_flags::kFollowsLentBlocks);
    ug_base::ConnectPlugs(source, source->plugs[0], module->plugs[0]);
    module->Start();
    float* own = source->plugs[0]->SampleBlock()->samples;
    float* lent = lender->plugs[0]->SampleBlock()->samples;

    // Whole internal blocks, so that the offset alone gives no reason to bind again.
    master.RunSlice(32);
    // Lending takes effect from the next block; the earlier snapshot keeps the source's own
    // buffer.
    source->plugs[0]->LendBlock(lender->plugs[0]->SampleBlock());
    master.RunSlice(32);
    // Ending the loan rebinds to the source's own block.
    source->plugs[0]->LendBlock(nullptr);
    master.RunSlice(8);
    source->plugs[0]->LendBlock(lender->plugs[0]->SampleBlock());
    // Lent again partway through an internal block: the lent buffer is bound at the current offset
    // of 8, not at its start.
    master.RunSlice(24);

    const std::vector<SeenBlock>& blocks = Part(module).blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].bound.at(0), own);
    EXPECT_EQ(blocks[1].bound.at(0), lent);
    EXPECT_EQ(blocks[2].bound.at(0), own);
    EXPECT_EQ(blocks[3].bound.at(0), lent + 8);
}

TEST_F(AdapterTest, EmittedValuesAndStreamStatesReachConnectedInputsAtTheirSample)
{
    ug_plugin3Base* module = Make();
    TestModule* sink = AddTestModule({{u"Value", DIR_IN, DT_FLOAT}, {u"Audio", DIR_IN, DT_VOLTS}});
    // Plug 3 is Value (pin 4) and plug 2 is Out (pin 3); the host calls name pins by id.
    ug_base::ConnectPlugs(module, module->plugs[3], sink->plugs[0]);
    ug_base::ConnectPlugs(module, module->plugs[2], sink->plugs[1]);
    module->Start();
    std::vector<int32_t> results;
    Part(module).onProcess = [&](ProbePart& part, int32_t)
    {
        const float value = 2.5f;
        // The first argument is a position in the block, so the sink sees the change at the
        // block's start time plus 2.
        results.push_back(part.host->emitPinValue(2, 4, 4, &value));
        // Pin 3 is the Out audio pin; the streaming state is sent at position 3.
        results.push_back(part.vexaHost->emitPinStreaming(3, 3, true));
        results.push_back(part.host->emitPinValue(0, 1, 4, &value));  // an input pin
        results.push_back(part.host->emitPinValue(0, 99, 4, &value)); // no such pin
        results.push_back(part.host->emitPinValue(0, 4, -4, &value)); // negative size
    };

    master.RunSlice(8);
    master.RunSlice(8);
    Part(module).onProcess = nullptr;
    master.RunSlice(16); // the sink, which runs first, takes the last value now

    // Five results for each of the two runs; only the first run's are checked.
    ASSERT_EQ(results.size(), 10u);
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], -1);
    EXPECT_EQ(results[3], -1);
    EXPECT_EQ(results[4], -1);
    // Value at 0 + 2 from the first run, 8 + 2 from the second; streaming starts once, at 3.
    std::vector<std::pair<int64_t, int32_t>> changes;
    for (const TestModule::InputChange& change : sink->inputChanges)
        changes.emplace_back(change.time, change.plugIndex);
    // The change times are absolute sample times. In the second run the streaming state does not
    // change, so no second change reaches plug 1.
    EXPECT_EQ(changes, (std::vector<std::pair<int64_t, int32_t>>{{2, 0}, {3, 1}, {10, 0}}));
}

TEST_F(AdapterTest, SdkMessageReachesEveryCloneAndWakesSleepingOnesThatAreNotSuspended)
{
    ug_plugin3Base* module = Make();
    module->Start();
    // Each clone has its own part, checked by the ASSERT below, so each part's record is separate.
    ug_base* sleeper = module->Clone();
    ug_base* suspended = module->Clone();
    for (ug_base* clone : {sleeper, suspended})
    {
        container.AddModule(clone);
        clone->Start();
        // Sleep is set by hand, together with the master's record of it, so the wake-up can be
        // seen in both places.
        clone->sleeping = true;
        master.SleepModule(clone);
    }
    // Set after the clones start, so only the suspended flag tells the two sleepers apart.
    suspended->flags |= module_flags::kSuspended;
    ASSERT_NE(&Part(sleeper), &Part(module));

    PayloadStream payload(sdkPayload(42, 3, "xyz"));
    // Sent only to the original; the adapter passes it on to the clones.
    module->ReceiveMessage(que_msg_id::sdk, payload);

    for (ug_base* m : {static_cast<ug_base*>(module), sleeper, suspended})
    {
        ASSERT_EQ(Part(m).guiMessages.size(), 1u);
        EXPECT_EQ(Part(m).guiMessages[0].first, 42);
        EXPECT_EQ(Part(m).guiMessages[0].second, (std::vector<uint8_t>{'x', 'y', 'z'}));
    }
    EXPECT_FALSE(sleeper->sleeping);
    EXPECT_TRUE(master.IsAwake(sleeper));
    // The suspended clone still gets the message but stays asleep, and the master still counts it
    // as asleep.
    EXPECT_TRUE(suspended->sleeping);
    EXPECT_FALSE(master.IsAwake(suspended));
}

TEST_F(AdapterTest, SdkMessageWithABadInnerSizeIsDropped)
{
    ug_plugin3Base* module = Make();
    // -1 is negative, and 4 is more than the 3 bytes that follow. Both are dropped without
    // reaching the part.
    for (int32_t size : {-1, 4})
    {
        PayloadStream payload(sdkPayload(1, size, "xyz"));
        module->ReceiveMessage(que_msg_id::sdk, payload);
    }
    PayloadStream other(sdkPayload(1, 3, "xyz"));
    // The same payload under another message id is not treated as an sdk message.
    module->ReceiveMessage(que_msg_id::ppc, other);
    EXPECT_TRUE(Part(module).guiMessages.empty());
}

TEST_F(AdapterTest, PostMessageToGuiWritesOneWholeMessageOrNothing)
{
    // With 64 bytes the queue has 63 free when empty, as checked below, so 63 is the most one
    // message can take.
    lock_free_fifo queue(64);
    shell.guiQueue = &queue;
    ug_plugin3Base* module = Make();
    vexa::IMpHost* host = Part(module).host;

    ASSERT_EQ(host->postMessageToGui(9, 5, "hello"), 0);
    // A 20-byte frame plus 5 bytes of text.
    ASSERT_EQ(queue.ReadableBytes(), 25);
    int32_t words[5];
    char text[5];
    queue.Read(sizeof words, words);
    queue.Read(sizeof text, text);
    // The sender's handle, 7 from Make.
    EXPECT_EQ(words[0], 7);
    EXPECT_EQ(words[1], que_msg_id::sdk);
    // The length of what follows the first three words: inner id, inner size and 5 bytes, so 4
    // plus 4 plus 5 gives 13.
    EXPECT_EQ(words[2], 13);
    EXPECT_EQ(words[3], 9);
    EXPECT_EQ(words[4], 5);
    EXPECT_EQ(std::string(text, 5), "hello");

    ASSERT_EQ(queue.FreeSpace(), 63);
    const std::string big(44, 'b'); // 64 bytes with its framing
    // 44 bytes plus the 20-byte frame is 64, one more than the free 63, so nothing is written.
    EXPECT_EQ(host->postMessageToGui(1, 44, big.data()), -1);
    // A negative size is refused without writing.
    EXPECT_EQ(host->postMessageToGui(1, -1, big.data()), -1);
    EXPECT_EQ(queue.FreeSpace(), 63);
    // 43 plus 20 fills the 63 free bytes exactly.
    EXPECT_EQ(host->postMessageToGui(1, 43, big.data()), 0);
    EXPECT_EQ(queue.FreeSpace(), 0);
}

TEST_F(AdapterTest, SharedMemoryIsInitialisedOnceAndRefusedWhenTooSmall)
{
    ug_plugin3Base* module = Make();
    vexa::IMpHost* host = Part(module).host;
    void* first = nullptr;
    void* again = nullptr;
    void* otherRate = nullptr;
    int32_t mustInitialise = -1;

    // 44100.7 and 44100.0 reach the same block below, while 48000 gets its own, so memory is keyed
    // by name and rate.
    ASSERT_EQ(host->obtainSharedMemory(u"adapter table", &first, 44100.7f, 40, &mustInitialise), 0);
    EXPECT_EQ(mustInitialise, 1);
    ASSERT_NE(first, nullptr);
    // A smaller size on the same name and rate returns the existing block, and the caller is not
    // asked to fill it.
    ASSERT_EQ(host->obtainSharedMemory(u"adapter table", &again, 44100.0f, 37, &mustInitialise), 0);
    EXPECT_EQ(mustInitialise, 0);
    EXPECT_EQ(again, first);
    ASSERT_EQ(host->obtainSharedMemory(u"adapter table", &otherRate, 48000.0f, 40, &mustInitialise), 0);
    EXPECT_EQ(mustInitialise, 1);
    EXPECT_NE(otherRate, first);

    void* refused = first;
    // Asking for more than was made fails, sets the pointer to null and clears mustInitialise.
    EXPECT_EQ(host->obtainSharedMemory(u"adapter table", &refused, 44100.0f, 41, &mustInitialise), -1);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(mustInitialise, 0);
    // Size 0 only looks up an existing block; for an unknown name it fails.
    EXPECT_EQ(host->obtainSharedMemory(u"adapter table", &again, 44100.0f, 0, &mustInitialise), 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(host->obtainSharedMemory(u"no such table", &again, 44100.0f, 0, &mustInitialise), -1);
}

TEST_F(AdapterTest, SharedMemoryIsPublishedOnlyOnceTheFillingPartHasStarted)
{
    ug_plugin3Base* filler = Make(u"Probe", 7);
    ug_plugin3Base* reader = Make(u"Probe", 8);
    void* memory = nullptr;
    int32_t mustInitialise = -1;
    ASSERT_EQ(
        Part(filler).host->obtainSharedMemory(u"published table", &memory, 44100.0f, 40, &mustInitialise), 0);
    ASSERT_EQ(mustInitialise, 1);

    // Another thread asking for the same memory waits until the filler's part has started.
    std::atomic<bool> got{false};
    // The reader asks from another thread, because its call blocks until the filler's part has
    // started.
    std::thread other(
        [&]
        {
            void* seen = nullptr;
            int32_t fill = -1;
            Part(reader).host->obtainSharedMemory(u"published table", &seen, 44100.0f, 40, &fill);
            got = fill == 0 && seen == memory;
        });
    // The 50 ms pause only lets the reader reach its wait. The check after it can show waiting,
    // but cannot prove it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got);
    // Starting the filler's part is what releases the waiting reader.
    filler->Start();
    other.join();
    EXPECT_TRUE(got);
}

TEST_F(AdapterTest, QueriesBeforeTheModuleHasAnEngineAnswerFailure)
{
    // A pack part may ask while it is attached, before the module joins an engine.
    ug_plugin3Base* module = Make();
    ITsAudioMaster* engine = module->audioMaster;
    // The engine pointer is removed to act as a module not yet joined to an engine.
    module->audioMaster = nullptr;
    vexa::IMpHost* host = Part(module).host;
    int32_t blockSize = -1;
    float rate = -1.0f;
    char16_t text[8] = {};
    void* memory = nullptr;
    int32_t mustInitialise = -1;
    EXPECT_EQ(host->queryBlockSize(&blockSize), -1);
    EXPECT_EQ(host->querySampleRate(&rate), -1);
    EXPECT_EQ(host->expandFilePath(u"a.bin", 8, text), -1);
    EXPECT_EQ(host->obtainSharedMemory(u"early table", &memory, 44100.0f, 4, &mustInitialise), -1);
    // Shell text needs no engine, so it is still answered.
    EXPECT_GE(host->queryShellText(8, text), 0);
    // Put back, because the module stays in the container after the test.
    module->audioMaster = engine;
}

TEST_F(AdapterTest, HostQueriesAnswerFromTheEngine)
{
    master.sampleRate = 44100.0f;
    ug_plugin3Base* module = Make(u"Probe", 12);
    ProbePart& part = Part(module);
    int32_t number = 0;
    float rate = 0;

    char16_t name[4] = {u'x', u'x', u'x', u'x'};
    // With room for 4 units the name is cut to 3 plus a terminator.
    EXPECT_EQ(part.host->queryHostName(4, name), 0);
    EXPECT_EQ(std::u16string(name), u"Tes");
    name[0] = u'x';
    // A buffer of size 0 fails, and nothing is written.
    EXPECT_EQ(part.host->queryHostName(0, name), -1);
    EXPECT_EQ(name[0], u'x');
    char16_t shellText[2] = {u'x', u'x'};
    EXPECT_EQ(part.host->queryShellText(2, shellText), 0);
    // The shell has no text set, so only a terminator is written.
    EXPECT_EQ(shellText[0], u'\0');

    EXPECT_EQ(part.host->queryHostVersion(&number), 0);
    EXPECT_EQ(number, 140000);
    part.host->queryBlockSize(&number);
    EXPECT_EQ(number, 32);
    part.host->querySampleRate(&rate);
    EXPECT_EQ(rate, 44100.0f);
    part.host->queryHandle(&number);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(part.vexaHost->handle(), 12);
    EXPECT_EQ(part.vexaHost->blockSize(), 32);
    EXPECT_EQ(part.vexaHost->sampleRate(), 44100.0f);
    part.host->queryPolyphonic(&number);
    EXPECT_EQ(number, 0);
    // The polyphonic answer follows the module's current flags, not the flags it had when made.
    module->flags |= module_flags::kPolyphonic;
    part.host->queryPolyphonic(&number);
    EXPECT_EQ(number, 1);

    part.vexaHost->declareLatency(64);
    // A declared latency reaches the master paired with the module's handle.
    EXPECT_EQ(master.latencyReports, (std::vector<std::pair<int32_t, int32_t>>{{12, 64}}));
}

TEST_F(AdapterTest, HostFacesAnswerTheirIdsAndCountNothing)
{
    ug_plugin3Base* module = Make();
    vexa::IMpHost* host = module->AsMpHost();
    void* found = nullptr;
    EXPECT_EQ(host->queryInterface(vexa::IID_IMpUnknown, &found), 0);
    EXPECT_EQ(found, static_cast<void*>(host));
    EXPECT_EQ(host->queryInterface(vexa::IID_IVexaHost, &found), 0);
    EXPECT_EQ(found, static_cast<void*>(module->AsVexaHost()));
    EXPECT_EQ(module->AsVexaHost()->queryInterface(vexa::IID_IMpHost, &found), 0);
    EXPECT_EQ(found, static_cast<void*>(host));
    vexa::MpGuid almost = vexa::IID_IMpHost;
    // Flipping a single bit in the last byte is enough to refuse the id, so the whole GUID is
    // compared.
    almost.data4[7] ^= 1;
    EXPECT_EQ(host->queryInterface(almost, &found), vexa::MP_NOSUPPORT);
    EXPECT_EQ(found, nullptr);
    // Both calls return 1 every time; the host faces live as long as the module and count nothing.
    EXPECT_EQ(host->addRef(), 1);
    EXPECT_EQ(host->release(), 1);
}

TEST_F(AdapterTest, PinIteratorWalksThePlugsInCreationOrder)
{
    ug_plugin3Base* module = Make();
    void* opened = nullptr;
    ASSERT_EQ(Part(module).host->openPinIterator(&opened), 0);
    auto* pins = static_cast<vexa::IMpPinIterator*>(opened);

    int32_t count = 0;
    pins->pinCount(&count);
    // All six plugs are walked in creation order and reported by pin id, so the gaps in the ids
    // show.
    EXPECT_EQ(count, 6);
    std::vector<std::tuple<int32_t, int32_t, int32_t>> seen;
    for (int32_t result = pins->toFirstPin(); result == 0; result = pins->toNextPin())
    {
        int32_t id = 0, direction = 0, datatype = 0;
        pins->currentPinId(&id);
        pins->currentPinDirection(&direction);
        pins->currentPinDatatype(&datatype);
        seen.emplace_back(id, direction, datatype);
    }
    EXPECT_EQ(seen, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{
                        {0, 0, 5}, {1, 0, 6}, {3, 1, 5}, {4, 1, 6}, {6, 0, 2}, {8, 0, 1}}));
    // Past the last pin, moving on and reading the current pin both fail.
    EXPECT_EQ(pins->toNextPin(), -1);
    int32_t id = 0;
    EXPECT_EQ(pins->currentPinId(&id), -1);
    // 0 shows the iterator's own last reference was released.
    EXPECT_EQ(pins->release(), 0);
}

TEST_F(AdapterTest, CloneIteratorGivesEachCloneDspPartFromTheFirstInstance)
{
    ug_plugin3Base* module = Make();
    ug_base* clone = module->Clone();
    container.AddModule(clone);
    // A clone keeps the original's handle and points back to it.
    EXPECT_EQ(clone->handle, 7);
    EXPECT_EQ(clone->OriginalInstance(), module);

    void* opened = nullptr;
    ASSERT_EQ(Part(clone).host->openCloneIterator(&opened), 0);
    auto* clones = static_cast<vexa::IMpCloneIterator*>(opened);
    // Set to a non-null value so the test can see that the failing call clears it.
    void* part = module;
    EXPECT_EQ(clones->nextClone(&part), -1); // before toFirstClone
    EXPECT_EQ(part, nullptr);
    clones->toFirstClone();
    std::vector<void*> parts;
    // Starts at the original instance, then each clone, giving each one's DSP part; the pointer is
    // left null when the walk ends.
    while (clones->nextClone(&part) == 0)
        parts.push_back(part);
    EXPECT_EQ(parts, (std::vector<void*>{static_cast<vexa::IMpPlugin2*>(&Part(module)),
                                         static_cast<vexa::IMpPlugin2*>(&Part(clone))}));
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(clones->release(), 0);
}

TEST_F(AdapterTest, FilePathsResolveInThePluginFolderAndDataFilesOpenReadOnly)
{
    platform::testing_support::TempFolder folder;
    // The trailing slash is part of the folder, so a relative name is simply appended to it.
    shell.pluginFolder = decodeUtf8(folder.path() + "/");
    std::ofstream(folder / "table.bin", std::ios::binary) << "12345";
    ug_plugin3Base* module = Make();
    vexa::IMpHost* host = Part(module).host;

    char16_t path[512];
    ASSERT_EQ(host->expandFilePath(u"table.bin", 512, path), 0);
    EXPECT_EQ(std::u16string(path), shell.pluginFolder + u"table.bin");
    ASSERT_EQ(host->expandFilePath(u"noExtension", 512, path), 0);
    EXPECT_EQ(std::u16string(path), shell.pluginFolder + u"noExtension");
    ASSERT_EQ(host->expandFilePath(u"/abs/file.WAV", 512, path), 0);
    EXPECT_EQ(std::u16string(path), u"/abs/file.WAV");
    // A buffer of 5 units keeps 4 characters and a terminator.
    ASSERT_EQ(host->expandFilePath(u"/abs/file.WAV", 5, path), 0);
    EXPECT_EQ(std::u16string(path), u"/abs");

    vexa::IProtectedFile* file = nullptr;
    ASSERT_EQ(host->openDataFile(u"table.bin", &file), 0);
    ASSERT_NE(file, nullptr);
    int32_t size = 0;
    file->fileSize(&size);
    EXPECT_EQ(size, 5);
    char bytes[5];
    EXPECT_EQ(file->readBytes(bytes, 5), 0);
    EXPECT_EQ(std::string(bytes, 5), "12345");
    file->closeFile();

    // Filled with a non-null pointer so the test can see that a failed open clears it.
    file = reinterpret_cast<vexa::IProtectedFile*>(module);
    EXPECT_EQ(host->openDataFile(u"missing.bin", &file), -1);
    EXPECT_EQ(file, nullptr);
}

// The two patch point types by their ids, with their audio pins: the adapter knows "TS Patch Point
// out" by its id alone.
constexpr char kPatchPointDescriptions[] = R"xml(<PluginList>
  <Plugin id="TS Patch Point in" name="Patch Point&lt;-">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
    </Audio>
  </Plugin>
  <Plugin id="TS Patch Point out" name="Patch Point-&gt;">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
    </Audio>
  </Plugin>
</PluginList>)xml";

TEST_F(AdapterTest, UnconnectedPatchPointOutReachedByThePolyphonyWalkIsLeftOutOfVoiceMuting)
{
    // Both patch point types are made by the test part; the adapter tells them apart only by their
    // ids.
    registry.RegisterDescriptionXml(kPatchPointDescriptions);
    for (const char16_t* id : {u"TS Patch Point in", u"TS Patch Point out"})
        registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, id, &ProbePart::create);
    ug_plugin3Base* open = Make(u"TS Patch Point out", 20);
    ug_plugin3Base* connected = Make(u"TS Patch Point out", 21);
    ug_plugin3Base* unreached = Make(u"TS Patch Point out", 22);
    ug_plugin3Base* other = Make(u"TS Patch Point in", 23);
    TestModule* source = AddTestModule({{u"Out", DIR_OUT, DT_VOLTS}});
    ug_base::ConnectPlugs(source, source->plugs[0], connected->plugs[0]);
    // Only these three count as reached by the polyphony walk; unreached is left unvisited.
    for (ug_base* module : {open, connected, other})
        module->flags |= module_flags::kVisited;

    for (ug_plugin3Base* module : {open, connected, unreached, other})
        EXPECT_FALSE(module->HasPolyphonicNonlinearInput());
    // After the calls above, only the visited, unconnected "out" point is marked to be left out of
    // voice muting.
    EXPECT_TRUE(open->flags & module_flags::kVoiceMonitorIgnore);
    for (ug_plugin3Base* module : {connected, unreached, other})
        EXPECT_FALSE(module->flags & module_flags::kVoiceMonitorIgnore);

    // The module base's answer follows.
    ug_plugin3Base* probe = Make();
    // A plug that is both nonlinear and reached by polyphony makes the base's answer true.
    probe->plugs[0]->flags |= plug_flags::kNonLinear | plug_flags::kReachedByPolyphony;
    EXPECT_TRUE(probe->HasPolyphonicNonlinearInput());
}

TEST_F(AdapterTest, RequestSleepPutsAnIdleModuleToSleep)
{
    ug_plugin3Base* module = Make();
    module->Start();
    // Asked from inside processing; the module is asleep once the slice ends.
    Part(module).onProcess = [](ProbePart& part, int32_t) { part.host->requestSleep(); };
    master.RunSlice(8);
    EXPECT_TRUE(module->sleeping);
    EXPECT_FALSE(master.IsAwake(module));
}
} // namespace

namespace
{
// A cloned type whose first plug is a MIDI input, the same without "cloned", and a cloned type
// whose first plug is audio.
constexpr char kClonedDescriptions[] = R"xml(<PluginList>
  <Plugin id="Cloned Probe" cloned="true">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="Channel" datatype="int" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
    </Audio>
  </Plugin>
  <Plugin id="Unflagged Probe">
    <Audio><Pin name="MIDI In" datatype="midi" /><Pin name="Channel" datatype="int" /></Audio>
  </Plugin>
  <Plugin id="Cloned Audio Probe" cloned="true">
    <Audio><Pin name="In" datatype="float" rate="audio" /><Pin name="MIDI In" datatype="midi" /></Audio>
  </Plugin>
</PluginList>)xml";

class MidiRecordingPatchManager final : public FakePatchManager
{
public:
    // Records each forwarded message with its source and time. allFromRedirect stays true only if
    // every call was marked as coming from a redirect.
    void OnMidi(VoiceControlState* source, int64_t timestamp, const uint8_t* message, int32_t length,
                bool fromRedirect) override
    {
        midi.emplace_back(message, message + length);
        sources.push_back(source);
        times.push_back(timestamp);
        allFromRedirect = allFromRedirect && fromRedirect;
    }
    void SuppressNoteHandling() override { notesSuppressed = true; }

    std::vector<std::vector<uint8_t>> midi;
    std::vector<VoiceControlState*> sources;
    std::vector<int64_t> times;
    bool allFromRedirect = true;
    bool notesSuppressed = false;
};

class RedirectTest : public AdapterTest
{
protected:
    RedirectTest()
    {
        registry.RegisterDescriptionXml(kClonedDescriptions);
        for (const char16_t* id : {u"Cloned Probe", u"Unflagged Probe", u"Cloned Audio Probe"})
            registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, id, &ProbePart::create);
        // The handle is the key under which the shell keeps the container's tuning, read back in
        // the forwarding test.
        container.handle = 3;
        // The container is its own patch-manager container, so MIDI from the redirect reaches this
        // manager.
        container.patchManagerContainer = &container;
        container.SetPatchManager(&manager);
    }

    MidiRecordingPatchManager manager;
};
} // namespace

TEST_F(RedirectTest, ClonedTypeWithMidiFirstPlugGetsARedirectFeedingIt)
{
    ug_plugin3Base* module = Make(u"Cloned Probe");
    // The redirect is put on the module's first plug, and its owner is the redirect module.
    ASSERT_NE(module->plugs[0]->redirect, nullptr);
    ug_base* redirect = module->plugs[0]->redirect->owner;
    EXPECT_EQ(redirect->moduleInfo, moduleFactory().FindModuleInfo(u"TS MIDICVRedirect"));
    EXPECT_EQ(redirect->ParentContainer(), &container);
    EXPECT_EQ(redirect->patchManagerContainer, module->patchManagerContainer);
    // The module's Channel plug is tied to the redirect's plug 1.
    EXPECT_EQ(module->plugs[1]->redirect, redirect->PlugAt(1));
    EXPECT_EQ(module->plugs[2]->redirect, nullptr);
    // Its "MIDI Out" feeds the module's "MIDI In".
    ASSERT_EQ(module->plugs[0]->connections.size(), 1u);
    // The redirect's plug 2 feeds the module's "MIDI In".
    EXPECT_EQ(module->plugs[0]->connections[0], redirect->PlugAt(2));

    // A later connection to the module's "MIDI In" lands on the redirect.
    TestModule* source = AddTestModule({{u"Out", DIR_OUT, DT_MIDI}});
    ug_base::ConnectPlugs(source, source->plugs[0], module->plugs[0]);
    // The new source is attached to the redirect's input, and the module keeps its one link from
    // the redirect.
    ASSERT_EQ(redirect->PlugAt(0)->connections.size(), 1u);
    EXPECT_EQ(redirect->PlugAt(0)->connections[0], source->plugs[0]);
    EXPECT_EQ(module->plugs[0]->connections.size(), 1u);
}

TEST_F(RedirectTest, OnlyClonedTypesWhoseFirstPlugIsAMidiInputGetARedirect)
{
    // Not cloned, cloned with audio first, and the plain probe; none of them gets a redirect.
    for (const char16_t* id : {u"Unflagged Probe", u"Cloned Audio Probe", u"Probe"})
    {
        ug_plugin3Base* module = Make(id);
        for (UPlug* plug : module->plugs)
            EXPECT_EQ(plug->redirect, nullptr) << encodeUtf8(id);
        EXPECT_TRUE(module->plugs[0]->connections.empty()) << encodeUtf8(id);
    }
}

TEST_F(RedirectTest, RedirectForwardsChannelFilteredMidiToTheContainersPatchManager)
{
    ug_plugin3Base* module = Make(u"Cloned Probe");
    auto* redirect = dynamic_cast<ug_midi_to_cv_redirect*>(module->plugs[0]->redirect->owner);
    ASSERT_NE(redirect, nullptr);
    // With channel 1, the 0x91 note below is forwarded and the 0x90 note is not.
    redirect->channel = 1;
    redirect->tuning[60] = 4321;
    redirect->Start();
    // Starting the redirect tells the patch manager to suppress its own note handling.
    EXPECT_TRUE(manager.notesSuppressed);
    // The container's tuning is kept by the shell from the first start.
    ByteView kept;
    shell.GetPersistentValue(kept, container.handle, HC_VOICE_TUNING, {});
    // 128 entries of 4 bytes; entry 60 starts at byte 240.
    ASSERT_EQ(kept.size(), 128u * 4u);
    int32_t stored = 0;
    std::memcpy(&stored, kept.data() + 60 * 4, 4);
    EXPECT_EQ(stored, 4321);

    const uint8_t onChannel2[3] = {0x91, 60, 100};
    const uint8_t onChannel1[3] = {0x90, 60, 100};
    const uint8_t clock[1] = {0xF8};
    ug_base::QueuePinEvent(redirect, 4, 0, DT_MIDI, onChannel2, 3);
    ug_base::QueuePinEvent(redirect, 5, 0, DT_MIDI, onChannel1, 3);
    // A clock byte has no channel under the MIDI standard, so the channel filter passes it.
    ug_base::QueuePinEvent(redirect, 6, 0, DT_MIDI, clock, 1);
    master.RunSlice(16);

    ASSERT_EQ(manager.midi.size(), 2u);
    EXPECT_EQ(manager.midi[0], std::vector<uint8_t>(onChannel2, onChannel2 + 3));
    EXPECT_EQ(manager.midi[1], std::vector<uint8_t>{0xF8});
    // Times are the absolute sample times the events were queued at.
    EXPECT_EQ(manager.times, (std::vector<int64_t>{4, 6}));
    EXPECT_EQ(manager.sources[0], static_cast<VoiceControlState*>(redirect));
    EXPECT_TRUE(manager.allFromRedirect);
}
