// A host may enter and exit the plug-in's module more than once in one process: a rescan (exit, then
// entry) while an instance plays, or two loaders of one bundle, each entering once and exiting
// once; and a host may exit once more than it entered, or before its last instance ends. Through
// the built test plug-in whose patch runs a module of the shaper pack beside it: the pack stays
// loaded while an instance plays it, whichever loader goes first, and goes with the last exit after
// the last instance.

#include "platform/library.h"
#include "tests/integration/testing/library_loaded.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace
{
using namespace host;

// The exit this platform's hosts call before they unload the library.
#if defined(_WIN32)
constexpr const char* kExitName = vst3::kExitDllName;
#else
constexpr const char* kExitName = vst3::kModuleExitName;
#endif

std::string packPath()
{
    return std::filesystem::path(Vst3Module::libraryInBundle(TS_SHAPER_TEST_BUNDLE))
        .replace_filename("KV_DideduvIdozuvi_x64.tsm")
        .string();
}

// An instance rendering block after block on a thread of its own until it ends.
class PlayingInstance
{
public:
    explicit PlayingInstance(vst3::IPluginFactory* factory)
        : context_(vst3::Ptr<HostContext>::adopt(new HostContext(false))), instance_(factory, *context_.get())
    {
        input_.channels.assign(1, std::vector<float>(2048, 0.25f));
        thread_ = std::thread(
            [this]
            {
                RenderSettings settings;
                settings.blockSizes = {256};
                while (!stop_.load(std::memory_order_acquire))
                {
                    render(instance_, *context_.get(), input_, settings);
                    renders_.fetch_add(1, std::memory_order_release);
                }
            });
    }
    ~PlayingInstance()
    {
        stop_.store(true, std::memory_order_release);
        thread_.join();
    }

    // Waits until `count` more renders have ended, each of them running the pack's module.
    void waitForRenders(int32_t count)
    {
        const int64_t target = renders_.load(std::memory_order_acquire) + count;
        while (renders_.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }

private:
    vst3::Ptr<HostContext> context_;
    PluginInstance instance_;
    AudioData input_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> renders_{0};
    std::thread thread_;
};

TEST(ModuleEntry, ARescanWhileAnInstancePlaysLeavesThePackLoaded)
{
    {
        Vst3Module module(TS_SHAPER_TEST_BUNDLE);
        PlayingInstance playing(module.factory());
        playing.waitForRenders(1);
        for (int32_t rescan = 0; rescan < 3; ++rescan)
        {
            std::optional<Vst3Module> scanner(std::in_place, TS_SHAPER_TEST_BUNDLE);
            scanner.reset();
            playing.waitForRenders(2);
        }
        EXPECT_TRUE(integration_testing::isLibraryLoaded(packPath()));
    }
    EXPECT_FALSE(integration_testing::isLibraryLoaded(packPath()))
        << "the last exit, after the last instance, unloads the pack";
}

TEST(ModuleEntry, ReleasingEitherOfTwoLoadersLeavesTheOthersInstancePlaying)
{
    for (const bool playOnFirst : {true, false})
    {
        {
            auto first = std::make_unique<Vst3Module>(TS_SHAPER_TEST_BUNDLE);
            auto second = std::make_unique<Vst3Module>(TS_SHAPER_TEST_BUNDLE);
            std::unique_ptr<Vst3Module>& player = playOnFirst ? first : second;
            std::unique_ptr<Vst3Module>& other = playOnFirst ? second : first;
            {
                PlayingInstance playing(player->factory());
                playing.waitForRenders(1);
                other.reset();
                playing.waitForRenders(3);
                EXPECT_TRUE(integration_testing::isLibraryLoaded(packPath()))
                    << (playOnFirst ? "second" : "first") << " loader released";
            }
            player.reset();
        }
        EXPECT_FALSE(integration_testing::isLibraryLoaded(packPath())) << "after both loaders";
    }
}
// A host that calls the module's exit while its instance still plays, and again when it unloads the
// library: the early exit ends nothing the instance runs, and the extra one, the last after the
// instance, still ends the pack. The library stays loaded throughout (as for a second loader), so
// the pack goes by the exit alone, not with the library.
TEST(ModuleEntry, AnExitWhileAnInstancePlaysEndsNothingAndAnExtraExitAfterItStillEndsThePack)
{
    const platform::Library held(Vst3Module::libraryInBundle(TS_SHAPER_TEST_BUNDLE));
    ASSERT_TRUE(held.isOpen()) << held.error();
    auto exitModule = reinterpret_cast<bool (*)()>(held.symbol(kExitName));
    ASSERT_NE(exitModule, nullptr);
    {
        Vst3Module module(TS_SHAPER_TEST_BUNDLE);
        PlayingInstance playing(module.factory());
        playing.waitForRenders(1);
        EXPECT_TRUE(exitModule());
        playing.waitForRenders(3);
        EXPECT_TRUE(integration_testing::isLibraryLoaded(packPath()))
            << "the early exit left the instance playing";
    }
    EXPECT_FALSE(integration_testing::isLibraryLoaded(packPath()))
        << "the extra exit, after the instance ended, unloads the pack";
}
} // namespace
