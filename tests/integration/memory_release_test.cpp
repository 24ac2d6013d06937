// What a host sees when a user adds and removes the plug-in again and again: the process's heap
// returns to where it was after each instance is destroyed, after each activation, and after each
// load and unload of the library, for the VST3 bundle and the VST 2.4 library alike. A host that
// lets an instance go without disconnecting its processor from its controller first leaves nothing
// behind either: no heap, no thread, no crash when the library goes.

#include "platform/library.h"
#include "tools/host/test_signal.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/processor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace host;

constexpr double kRate = 48000.0;
constexpr int kWarmUpCycles = 2;
constexpr int kCycles = 6;
// What the heap may differ by after all cycles: far below one cycle's worth of anything kept.
constexpr int64_t kTolerance = 16 * 1024;

int64_t threadsRunning()
{
    int64_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        ++count;
    }
    return count;
}

// In use as the C library counts it, which includes the blocks its per-thread cache keeps for reuse:
// CTest runs this program with that cache off (GLIBC_TUNABLES), so that the figure is the heap's.
int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// One instance made, twice activated, run for a few blocks and deactivated, then destroyed.
void vst3Instance(Vst3Module& module)
{
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    PluginInstance plugin(module.factory(), *context.get());
    const AudioData input = generateSignal("noise", plugin.channelCount(vst3::kInput), 2048, kRate);
    RenderSettings settings;
    settings.blockSizes = {512};
    render(plugin, *context.get(), input, settings);
    render(plugin, *context.get(), input, settings);
}

// The system libraries the plug-in library brings in, held loaded as a host process holds them
// (its own toolkit has them open): what they keep of a load of their own is theirs, not the
// plug-in's.
std::shared_ptr<void> holdDependencies(const std::string& library)
{
    auto handles = std::make_shared<std::vector<void*>>();
    void* plugin = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (plugin && dlinfo(plugin, RTLD_DI_LINKMAP, &map) == 0)
    {
        // The objects loaded with it follow it in the chain.
        for (link_map* next = map->l_next; next; next = next->l_next)
        {
            if (void* handle = dlopen(next->l_name, RTLD_NOW | RTLD_NOLOAD))
            {
                handles->push_back(handle);
            }
        }
    }
    if (plugin)
    {
        dlclose(plugin);
    }
    return std::shared_ptr<void>(handles.get(),
                                 [handles](void*)
                                 {
                                     for (void* handle : *handles)
                                     {
                                         dlclose(handle);
                                     }
                                 });
}

void vst2Instance()
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    plugin.render(generateSignal("noise", plugin.effect().numInputs, 2048, kRate), 512);
}

template <class I> vst3::Ptr<I> createOf(vst3::IPluginFactory* factory, const vst3::TUID cid)
{
    void* obj = nullptr;
    if (factory->createInstance(cid, I::iid, &obj) != vst3::kResultOk)
    {
        return {};
    }
    return vst3::Ptr<I>::adopt(static_cast<I*>(obj));
}

// The bundle loaded, its processor and controller made, connected both ways and activated; then
// both terminated and released with the connection still in place, and the bundle unloaded.
void vst3ReleasedConnected()
{
    Vst3Module module(TS_VST3_BUNDLE);
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    vst3::FUnknown* hostContext = static_cast<vst3::IHostApplication*>(context.get());
    vst3::Ptr<vst3::IComponent> component;
    for (const ClassDescription& c : describeClasses(module.factory()))
    {
        if (c.category == vst3::kVstAudioEffectClass)
        {
            component = createOf<vst3::IComponent>(module.factory(), c.cid.bytes);
        }
    }
    ASSERT_TRUE(component);
    ASSERT_EQ(component->initialize(hostContext), vst3::kResultOk);
    vst3::TUID controllerCid;
    ASSERT_EQ(component->getControllerClassId(controllerCid), vst3::kResultOk);
    auto controller = createOf<vst3::IEditController>(module.factory(), controllerCid);
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->initialize(hostContext), vst3::kResultOk);
    {
        auto componentPoint = vst3::Ptr<vst3::IConnectionPoint>::adopt(
            vst3::queryFace<vst3::IConnectionPoint>(component.get()));
        auto controllerPoint = vst3::Ptr<vst3::IConnectionPoint>::adopt(
            vst3::queryFace<vst3::IConnectionPoint>(controller.get()));
        ASSERT_TRUE(componentPoint && controllerPoint);
        ASSERT_EQ(componentPoint->connect(controllerPoint.get()), vst3::kResultOk);
        ASSERT_EQ(controllerPoint->connect(componentPoint.get()), vst3::kResultOk);
        auto processor =
            vst3::Ptr<vst3::IAudioProcessor>::adopt(vst3::queryFace<vst3::IAudioProcessor>(component.get()));
        ASSERT_TRUE(processor);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, kRate};
        ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
        ASSERT_EQ(component->setActive(true), vst3::kResultOk);
    }
    EXPECT_EQ(controller->terminate(), vst3::kResultOk);
    EXPECT_EQ(component->terminate(), vst3::kResultOk);
}

TEST(ReleaseWithoutDisconnectTest, LeavesNoHeapAndNoThreadAndUnloadsCleanly)
{
    constexpr int kInstances = 50;
    const std::shared_ptr<void> kept = holdDependencies(Vst3Module::libraryInBundle(TS_VST3_BUNDLE));
    vst3ReleasedConnected();
    const int64_t startHeap = heapInUse();
    const int64_t startThreads = threadsRunning();
    for (int i = 0; i < kInstances && !HasFatalFailure(); ++i)
    {
        vst3ReleasedConnected();
    }
    EXPECT_EQ(threadsRunning(), startThreads);
    // Each load and unload of the library may leave the loader a few hundred bytes of its own; an
    // instance kept alive holds megabytes.
    constexpr int64_t kLoaderBytesPerLoad = 1024;
    const int64_t growth = heapInUse() - startHeap;
    EXPECT_LE(growth, kTolerance + kInstances * kLoaderBytesPerLoad)
        << growth / kInstances << " bytes kept per instance";
}

struct Cycle
{
    const char* name;
    // Runs once before the cycles; what it returns lives until they end.
    std::function<std::shared_ptr<void>()> setUp;
    std::function<void(void* kept)> run;
};

class MemoryReleaseTest : public ::testing::TestWithParam<Cycle>
{
};

TEST_P(MemoryReleaseTest, HeapReturnsToWhereItWas)
{
    const Cycle& cycle = GetParam();
    const std::shared_ptr<void> kept = cycle.setUp();
    for (int i = 0; i < kWarmUpCycles; ++i)
    {
        cycle.run(kept.get());
    }
    const int64_t start = heapInUse();
    for (int i = 0; i < kCycles; ++i)
    {
        cycle.run(kept.get());
    }
    const int64_t growth = heapInUse() - start;
    EXPECT_LE(growth, kTolerance) << growth / kCycles << " bytes kept per cycle";
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, MemoryReleaseTest,
    ::testing::Values(
        // The bundle stays loaded; instances come and go.
        Cycle{"Vst3Instance", [] { return std::make_shared<Vst3Module>(TS_VST3_BUNDLE); },
              [](void* module) { vst3Instance(*static_cast<Vst3Module*>(module)); }},
        // The host unloads the bundle with its last instance.
        Cycle{"Vst3Library", [] { return holdDependencies(Vst3Module::libraryInBundle(TS_VST3_BUNDLE)); },
              [](void*)
              {
                  Vst3Module module(TS_VST3_BUNDLE);
                  vst3Instance(module);
              }},
        // Another holder keeps the library loaded while instances come and go.
        Cycle{"Vst2Instance", [] { return std::make_shared<platform::Library>(TS_VST2_LIBRARY); },
              [](void*) { vst2Instance(); }},
        Cycle{"Vst2Library", [] { return holdDependencies(TS_VST2_LIBRARY); },
              [](void*) { vst2Instance(); }}),
    [](const ::testing::TestParamInfo<Cycle>& info) { return std::string(info.param.name); });

} // namespace
