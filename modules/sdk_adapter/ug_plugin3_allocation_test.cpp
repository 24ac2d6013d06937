// The SDK module adapter must not allocate on the audio thread in steady state. This program counts
// every global allocation while a DSP part receives values, doubles and MIDI through the adapter and
// sends values back out, once the event caches are warm.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/core/module_creation.h"
#include "engine/core/testing/allocation_counter.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/test_module.h"
#include "engine/util/datatypes.h"
#include "engine/util/packed_xml.h"
#include "engine/voices/ug_container.h"
#include "modules/sdk_adapter/ug_plugin3.h"
#include "registry/module_factory.h"
#include "registry/testing/counted_sdk_object.h"

namespace
{
// The output is listed fourth. The test wires plug 3 to the receiver, and EchoPart emits on pin id
// 3.
constexpr char kEchoDescription[] = R"xml(<PluginList>
  <Plugin id="Echo">
    <Audio>
      <Pin name="Float" datatype="float" />
      <Pin name="Double" datatype="double" />
      <Pin name="MIDI" datatype="midi" />
      <Pin name="Out" datatype="float" direction="out" />
    </Audio>
  </Plugin>
</PluginList>)xml";

// Sends one value out for every event it receives, at the event's position.
class EchoPart final : public CountedSdkObject<vexa::IMpPlugin2, vexa::IID_IMpPlugin2>
{
public:
    static vexa::IMpUnknown* create() { return new EchoPart; }
    int32_t attachHost(vexa::IMpUnknown* host) override
    {
        void* found = nullptr;
        // The result is not checked. The adapter answers IID_IMpHost with its IMpHost face.
        host->queryInterface(vexa::IID_IMpHost, &found);
        host_ = static_cast<vexa::IMpHost*>(found);
        return vexa::MP_OK;
    }
    int32_t startProcessing() override { return vexa::MP_OK; }
    int32_t bindPinBuffer(int32_t, float*) override { return vexa::MP_OK; }
    int32_t processBlock(int32_t, const vexa::ModuleEvent* events) override
    {
        for (const vexa::ModuleEvent* e = events; e; e = e->next)
        {
            // The value is a running count, so successive sends differ.
            const float count = static_cast<float>(++received_);
            // Each received event causes one send at its own position, so the counted path covers
            // both directions through the adapter.
            host_->emitPinValue(e->blockPosition, 3, sizeof count, &count);
        }
        return vexa::MP_OK;
    }
    int32_t handleGuiMessage(int32_t, int32_t, const void*) override { return vexa::MP_OK; }

private:
    vexa::IMpHost* host_ = nullptr;
    int32_t received_ = 0;
};

TEST(AdapterSteadyState, EventsToAndFromADspPartAllocateNothingOnceCachesAreWarm)
{
    ModuleFactory registry;
    registry.RegisterDescriptionXml(kEchoDescription);
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"Echo", &EchoPart::create);

    FakeAudioMaster master;
    master.blockSize = 64;
    ug_container container;
    container.audioMaster = &master;

    auto* sender = new TestModule(
        {{u"Float", DIR_OUT, DT_FLOAT}, {u"Double", DIR_OUT, DT_DOUBLE}, {u"MIDI", DIR_OUT, DT_MIDI}});
    container.AddModule(sender);
    sender->audioMaster = &master;
    sender->CreatePlugsFromDescription();
    sender->CreateAllPlugStorage();

    // Built from the registry, so Echo gets the real adapter around EchoPart.
    ug_base* echo = CreateModule(*registry.FindModuleInfo(u"Echo"));
    container.AddModule(echo);
    TiXmlDocument document;
    document.Parse("<Module Id=\"1\"/>");
    const PackedXml packed(document);
    // The module element carries only an Id.
    echo->SetupFromXml(&master, *packed.RootElement());

    auto* receiver = new TestModule({{u"In", DIR_IN, DT_FLOAT}});
    container.AddModule(receiver);
    receiver->audioMaster = &master;
    receiver->CreatePlugsFromDescription();
    receiver->CreateAllPlugStorage();

    // Sender plugs 0 to 2 feed Echo's float, double and MIDI inputs in the same order.
    for (int i = 0; i < 3; ++i)
        ug_base::ConnectPlugs(sender, sender->plugs[static_cast<size_t>(i)],
                              echo->plugs[static_cast<size_t>(i)]);
    ug_base::ConnectPlugs(echo, echo->plugs[3], receiver->plugs[0]);

    sender->onProcess = [](TestModule& module, int32_t, int32_t count)
    {
        // One value, one double and one note-on every 4 samples: a 16-sample slice brings 12
        // events.
        for (int32_t i = 0; i < count; i += 4)
        {
            const float value = 1.0f;
            const double precise = 2.0;
            const uint8_t noteOn[] = {0x90, 60, 100};
            module.plugs[0]->SendValue(module.clock + i, sizeof value, &value);
            module.plugs[1]->SendValue(module.clock + i, sizeof precise, &precise);
            module.plugs[2]->SendValue(module.clock + i, sizeof noteOn, noteOn);
        }
    };
    sender->Start();
    echo->Start();
    receiver->Start();

    // Warm up, then count; slices of several sizes put the adapter at changing offsets.
    const int32_t slices[] = {16, 48, 8, 8, 48};
    for (int block = 0; block < 20; ++block)
        for (int32_t slice : slices)
            master.RunSlice(slice);
    for (TestModule* module : {sender, receiver})
    {
        // Reserving ahead keeps the test modules' own records from allocating while counting.
        module->spans.reserve(100000);
        module->dispatchedKinds.reserve(100000);
        module->inputChanges.reserve(100000);
    }
    startCountingAllocations();
    for (int block = 0; block < 100; ++block)
        for (int32_t slice : slices)
            master.RunSlice(slice);
    // No global allocation may happen across the 500 counted slices.
    EXPECT_EQ(stopCountingAllocations(), 0);
    // Proves that events really went through the adapter and came back out.
    EXPECT_GT(receiver->inputChanges.size(), 0u);
}
} // namespace
