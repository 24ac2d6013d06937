// What a host must never see: an exception out of an entry point, or a crash when it ends the
// instances it still holds from its exit handlers, after the plug-in's own static objects are gone,
// or when it exits while its audio thread still plays; and what a host's queues may cost.

#include "engine/core/testing/allocation_counter.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/protocol/processor_state_chunk.h"
#include "vst/component.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_application_base.h"
#include "vst/host_process_data.h"
#include "vst/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace
{
using namespace vst3;

// An instance of class `index` (0 processor, 1 controller) of the factory built into this program.
template <class Interface> Ptr<Interface> create(int32 index)
{
    PClassInfo info{};
    EXPECT_EQ(pluginFactory().getClassInfo(index, &info), kResultOk);
    void* obj = nullptr;
    EXPECT_EQ(pluginFactory().createInstance(info.cid, Interface::iid, &obj), kResultOk);
    return Ptr<Interface>::adopt(static_cast<Interface*>(obj));
}

// `call()` with every allocation of this thread failing.
template <class Call> tresult withoutMemory(Call&& call)
{
    failAllocations();
    const tresult result = call();
    allowAllocations();
    return result;
}

TEST(HostBoundary, AnAllocationFailureInsideAnEntryIsAnsweredAsAnErrorNotThrown)
{
    auto host = Ptr<HostApplication>::adopt(new HostApplication(u"test host"));
    FUnknown* context = static_cast<IHostApplication*>(host.get());

    const Ptr<IComponent> failing = create<IComponent>(0);
    ASSERT_TRUE(failing);
    EXPECT_EQ(withoutMemory([&] { return failing->initialize(context); }), kInternalError);
    failing->terminate();

    const Ptr<IEditController> controller = create<IEditController>(1);
    ASSERT_TRUE(controller);
    EXPECT_EQ(withoutMemory([&] { return controller->initialize(context); }), kInternalError);
    controller->terminate();

    // A processor that started well refuses a state it has no memory for, and takes it afterwards.
    const Ptr<IComponent> processor = create<IComponent>(0);
    ASSERT_EQ(processor->initialize(context), kResultOk);
    auto saved = Ptr<MemoryStream>::adopt(new MemoryStream);
    ASSERT_EQ(processor->getState(saved.get()), kResultOk);
    auto restore = Ptr<MemoryStream>::adopt(new MemoryStream(saved->bytes()));
    EXPECT_EQ(withoutMemory([&] { return processor->setState(restore.get()); }), kInternalError);
    auto again = Ptr<MemoryStream>::adopt(new MemoryStream(saved->bytes()));
    EXPECT_EQ(processor->setState(again.get()), kResultOk);
    processor->terminate();
}

TEST(PluginState, SavedStatesCarryThePluginIdOfTheFactoryDocument)
{
    auto host = Ptr<HostApplication>::adopt(new HostApplication(u"test host"));
    const Ptr<IComponent> processor = create<IComponent>(0);
    ASSERT_EQ(processor->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    auto saved = Ptr<MemoryStream>::adopt(new MemoryStream);
    ASSERT_EQ(processor->getState(saved.get()), kResultOk);
    processor->terminate();
    char expected[32];
    std::snprintf(expected, sizeof expected, "pluginId=\"%08x\"",
                  static_cast<unsigned>(pluginFactory().GetPluginId()));
    EXPECT_NE(pluginFactory().GetPluginId(), 0);
    EXPECT_NE(saved->bytes().find(expected), std::string::npos) << saved->bytes().substr(0, 200);
}

// A host that calls exit() while it still holds an instance ends it from an exit handler it
// registered before it loaded the plug-in: by then the static objects of the plug-in library are
// destroyed (they were made after the handler was registered).
host::PluginInstance* g_heldInstance = nullptr;

void endHeldInstance()
{
    delete g_heldInstance;
}

TEST(HostExit, AnInstanceEndedFromAnExitHandlerRegisteredBeforeLoadingEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(endHeldInstance);
            // The host keeps the library loaded and its context alive until the process ends.
            auto* module = new host::Vst3Module(TS_VST3_BUNDLE);
            auto* context = new host::HostContext(false);
            g_heldInstance = new host::PluginInstance(module->factory(), *context);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#ifdef __GLIBC__
// A host that calls exit() while its audio thread is still inside process(), as some do: the static
// objects of the plug-in library and of its module packs go while the instance plays, and nothing
// the instance reads may go with them. The exit handler registered before loading runs after them
// and waits for the audio thread to finish more blocks. Large blocks go back to the system as soon
// as they are freed (the C library's threshold is fixed below its dynamic rise), so a table freed
// under the audio thread faults; built with the address sanitizer, the test reports the read.
std::atomic<int> g_blocksPlayed{0};

void playOnAfterTheStaticObjects()
{
    const int played = g_blocksPlayed.load();
    while (g_blocksPlayed.load() < played + 3)
        std::this_thread::yield();
}

// Loads the built plug-in, plays an instance on an audio thread of its own and exits meanwhile.
[[noreturn]] void exitWhilePlaying()
{
#if defined(__SANITIZE_ADDRESS__)
    // A host that exits with an instance playing never ends it: what it still holds is no leak.
    __lsan_disable();
#endif
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::atexit(playOnAfterTheStaticObjects);
    static ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    auto* module = new host::Vst3Module(TS_VST3_BUNDLE);
    auto* context = new host::HostContext(false);
    auto* instance = new host::PluginInstance(module->factory(), *context, &setup);
    instance->processor()->setupProcessing(setup);
    instance->component()->setActive(1);
    instance->processor()->setProcessing(1);
    auto* block = new host::MonoBusBlock(64, 512, 48000.0, {16, 128, 16, 16});
    std::thread(
        [instance, block]
        {
            for (;;)
            {
                block->outChanges->clear();
                instance->processor()->process(block->data);
                g_blocksPlayed.fetch_add(1);
            }
        })
        .detach();
    while (g_blocksPlayed.load() < 3)
        std::this_thread::yield();
    std::exit(0);
}

TEST(HostExit, AnExitWhileTheAudioThreadPlaysFreesNothingTheInstanceReads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhilePlaying(), ::testing::ExitedWithCode(0), "");
}
#endif
} // namespace

TEST(PluginBuses, TheShippedPatchTakesNoMidiSoTheBuiltPlugInOffersNoEventBus)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    // Counted, as a host's context is: the factory keeps a reference until the module exits.
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    {
        host::PluginInstance instance(module.factory(), *context.get());
        EXPECT_FALSE(instance.buses(kAudio, kInput).empty());
        EXPECT_TRUE(instance.buses(kEvent, kInput).empty());
        EXPECT_TRUE(instance.buses(kEvent, kOutput).empty());
    }
}

namespace
{
// A host's queue of four points that counts how many of them are read.
class CountedQueue : public vst3::ParamValueQueue
{
public:
    explicit CountedQueue(vst3::ParamID id) : ParamValueQueue(points_, 4)
    {
        reset(id);
        vst3::int32 index = 0;
        for (vst3::int32 point = 0; point < 4; ++point)
            addPoint(point * 16, 0.25 * point, index);
    }
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& offset, vst3::ParamValue& value) override
    {
        ++reads;
        return ParamValueQueue::getPoint(index, offset, value);
    }

    int reads = 0;

private:
    Point points_[4];
};

// A host's changes holding the queues given.
class QueueList : public vst3::IParameterChanges
{
public:
    explicit QueueList(std::vector<vst3::IParamValueQueue*> queues) : queues_(std::move(queues)) {}
    vst3::tresult queryInterface(const vst3::TUID, void** obj) override
    {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }
    vst3::int32 getParameterCount() override { return static_cast<vst3::int32>(queues_.size()); }
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override
    {
        return queues_.at(static_cast<size_t>(index));
    }
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID&, vst3::int32&) override { return nullptr; }

private:
    std::vector<vst3::IParamValueQueue*> queues_;
};
} // namespace

// A host's MIDI controls (control changes, the channel pressure, the pitch bend as parameters) become
// MIDI that no module of the shipped patch takes: their points are left unread, while a patch
// parameter's are read.
TEST(PluginBuses, TheShippedPatchReadsNoPointOfTheHostsMidiControls)
{
    constexpr vst3::int32 kBlock = 64;
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, 48000.0};
    host::PluginInstance instance(module.factory(), *context.get(), &setup);
    vst3::IAudioProcessor* processor = instance.processor();
    ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
    ASSERT_EQ(instance.component()->setActive(1), vst3::kResultOk);
    processor->setProcessing(1);

    CountedQueue controlChange(10007);
    CountedQueue pressure(10128);
    CountedQueue bend(10129);
    CountedQueue parameter(0);
    QueueList changes({&controlChange, &pressure, &bend, &parameter});
    host::MonoBusBlock block(64, kBlock, 48000.0, {});
    block.data.inputParameterChanges = &changes;
    EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
    processor->setProcessing(0);
    instance.component()->setActive(0);

    EXPECT_EQ(controlChange.reads, 0);
    EXPECT_EQ(pressure.reads, 0);
    EXPECT_EQ(bend.reads, 0);
    EXPECT_EQ(parameter.reads, 4);
}

namespace
{
// A host's queue of `claimed` points: point i on sample `offsetOf(i)`, the last at 0.75 and those
// before it alternating 0 and 1. Counts the points read.
class ShapedQueue : public vst3::IParamValueQueue
{
public:
    ShapedQueue(vst3::ParamID id, vst3::int32 claimed, vst3::int32 (*offsetOf)(vst3::int32, vst3::int32),
                vst3::int32 block)
        : id_(id), claimed_(claimed), offsetOf_(offsetOf), block_(block)
    {
    }
    vst3::tresult queryInterface(const vst3::TUID, void** obj) override
    {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }
    vst3::ParamID getParameterId() override { return id_; }
    vst3::int32 getPointCount() override { return claimed_; }
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& offset, vst3::ParamValue& value) override
    {
        ++reads;
        if (index < 0 || index >= claimed_)
            return vst3::kResultFalse;
        offset = offsetOf_(index, block_);
        value = index == claimed_ - 1 ? 0.75 : static_cast<double>(index % 2);
        return vst3::kResultOk;
    }
    vst3::tresult addPoint(vst3::int32, vst3::ParamValue, vst3::int32&) override
    {
        return vst3::kResultFalse;
    }

    vst3::int64 reads = 0;

private:
    vst3::ParamID id_;
    vst3::int32 claimed_;
    vst3::int32 (*offsetOf_)(vst3::int32, vst3::int32);
    vst3::int32 block_;
};
} // namespace

// A host that claims more points than its block holds costs no more than one that sends a point on
// every sample: with a queue on every parameter of the built plug-in, points that pile up on the
// block's last sample (or beyond it), a claim of 2^31 - 1 points and two points on every sample are
// read at most one point more a queue than a point on every sample is.
TEST(PluginParameters, AQueueClaimingMorePointsThanItsBlockCostsNoMoreThanAPointOnEverySample)
{
    using vst3::int32;
    const struct
    {
        const char* name;
        int32 claimed; // in blocks, or every point a count can claim
        int32 (*offsetOf)(int32, int32);
    } shapes[] = {
        {"the surplus on the last sample", 2, [](int32 i, int32 block) { return std::min(i, block - 1); }},
        {"the surplus past the block", 2, [](int32 i, int32) { return i; }},
        {"2^31 - 1 points", 0, [](int32 i, int32) { return i; }},
        {"two points on every sample", 2, [](int32 i, int32) { return i / 2; }},
    };
    for (const int32 frames : {1, 64, 441})
    {
        host::Vst3Module module(TS_VST3_BUNDLE);
        auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, frames, 48000.0};
        host::PluginInstance instance(module.factory(), *context.get(), &setup);
        vst3::IAudioProcessor* processor = instance.processor();
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
        ASSERT_EQ(instance.component()->setActive(1), vst3::kResultOk);
        processor->setProcessing(1);
        std::vector<vst3::ParamID> ids;
        for (int32 i = 0; i < instance.controller()->getParameterCount(); ++i)
        {
            vst3::ParameterInfo info{};
            instance.controller()->getParameterInfo(i, info);
            if (!(info.flags & (vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsProgramChange)))
                ids.push_back(info.id);
        }
        ASSERT_FALSE(ids.empty());
        // Reads of one block whose queues all take `claimed` points of `offsetOf`.
        const auto readsOf = [&](int32 claimed, int32 (*offsetOf)(int32, int32))
        {
            std::vector<ShapedQueue> queues;
            queues.reserve(ids.size());
            std::vector<vst3::IParamValueQueue*> listed;
            for (const vst3::ParamID id : ids)
                listed.push_back(&queues.emplace_back(id, claimed, offsetOf, frames));
            QueueList changes(listed);
            host::MonoBusBlock block(64, frames, 48000.0, {});
            block.data.inputParameterChanges = &changes;
            EXPECT_EQ(processor->process(block.data), vst3::kResultOk);
            vst3::int64 reads = 0;
            for (const ShapedQueue& queue : queues)
                reads += queue.reads;
            return reads;
        };
        const vst3::int64 lawful = readsOf(frames, [](int32 i, int32) { return i; });
        EXPECT_GT(lawful, 0) << frames << " samples";
        for (const auto& shape : shapes)
        {
            const int32 claimed = shape.claimed > 0 ? shape.claimed * frames : INT32_MAX;
            EXPECT_LE(readsOf(claimed, shape.offsetOf), lawful + static_cast<vst3::int64>(ids.size()))
                << shape.name << ", " << frames << " samples";
        }
        processor->setProcessing(0);
        instance.component()->setActive(0);
    }
}
