// The system libraries only the editor needs, as a host meets them through the built VST3 bundle
// and VST 2.4 library: a process that only creates, connects, sets up, activates, processes, saves
// and restores instances never maps them; the editor's view loads them; and where one is
// unusable the plug-in offers no view and goes on processing. Each test is a process of its own
// (CTest runs one test per process), since a library once loaded stays for the process's life.
// The program links nothing that brings these libraries in itself.

#include "vst/edit_controller.h"
#include "vst/host/audio_data.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace host;

// Each library the plug-in binds lazily, as the process's map of its memory names its file.
const std::vector<std::string> kEditorLibraries = {
    "libX11.so",       "libdbus-1.so",         "libglib-2.0.so", "libgobject-2.0.so",
    "libpango-1.0.so", "libpangocairo-1.0.so", "libcairo.so",    "libfontconfig.so",
    "libfreetype.so",  "libpng16.so",          "libjpeg.so"};

// The editor libraries that /proc/self/maps shows mapped into this process, in the order of
// kEditorLibraries.
std::vector<std::string> mappedEditorLibraries()
{
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> files;
    for (std::string line; std::getline(maps, line);)
        if (const auto slash = line.rfind('/'); slash != std::string::npos)
            files.push_back(line.substr(slash + 1));
    std::vector<std::string> mapped;
    for (const auto& library : kEditorLibraries)
        if (std::any_of(files.begin(), files.end(),
                        [&](const std::string& file) { return file.starts_with(library); }))
            mapped.push_back(library);
    return mapped;
}

AudioData sine(int channels, int64_t frames)
{
    AudioData audio;
    audio.channels.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (auto& channel : audio.channels)
        for (int64_t i = 0; i < frames; ++i)
            channel[static_cast<size_t>(i)] =
                static_cast<float>(0.5 * std::sin(0.0576 * static_cast<double>(i)));
    return audio;
}

double peak(const AudioData& audio)
{
    double result = 0.0;
    for (const auto& channel : audio.channels)
        for (float sample : channel)
            result = std::max(result, static_cast<double>(std::fabs(sample)));
    return result;
}

struct Vst3Host
{
    Vst3Module bundle{TS_VST3_BUNDLE};
    vst3::Ptr<HostContext> context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    PluginInstance instance{bundle.factory(), *context.get()};

    // Sets up, activates and processes a few blocks, then deactivates.
    AudioData render()
    {
        RenderSettings settings;
        settings.blockSizes = {512};
        return host::render(instance, *context.get(), sine(instance.channelCount(vst3::kInput), 2048),
                            settings);
    }
};

TEST(LazyLibrariesTest, ProcessingAndStateLoadNoEditorLibrary)
{
    {
        Vst3Host host;
        EXPECT_GT(peak(host.render()), 0.1);
        const PluginState state = host.instance.saveState();
        host.instance.restoreState(state);
        EXPECT_GT(peak(host.render()), 0.1);
        EXPECT_EQ(mappedEditorLibraries(), std::vector<std::string>{}) << "with the VST3 bundle loaded";
    }
    {
        Vst2Plugin plugin(TS_VST2_LIBRARY);
        EXPECT_TRUE(plugin.effect().flags & vst2::effFlagsHasEditor) << "the editor is offered all the same";
        EXPECT_GT(peak(plugin.render(sine(plugin.effect().numInputs, 2048), 512)), 0.1);
        void* chunk = nullptr;
        const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &chunk);
        ASSERT_GT(size, 0);
        const std::string saved(static_cast<const char*>(chunk), static_cast<size_t>(size));
        plugin.dispatch(vst2::effSetChunk, 0, size, const_cast<char*>(saved.data()));
        EXPECT_GT(peak(plugin.render(sine(plugin.effect().numInputs, 2048), 512)), 0.1);
        EXPECT_EQ(mappedEditorLibraries(), std::vector<std::string>{}) << "with the VST 2.4 library loaded";
    }
}

TEST(LazyLibrariesTest, TheEditorsViewLoadsTheLibraries)
{
    Vst3Host host;
    auto view =
        vst3::Ptr<vst3::IPlugView>::adopt(host.instance.controller()->createView(vst3::kEditorViewType));
    ASSERT_TRUE(view);
    vst3::ViewRect size{};
    ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
    EXPECT_GT(size.getWidth(), 0);
    EXPECT_EQ(mappedEditorLibraries(), kEditorLibraries);
}

// A library of the right name that lacks the functions the editor calls (an incompatible version
// of it, as a broken installation may hold) is what the system finds for that name once loaded.
TEST(LazyLibrariesTest, WithoutAUsableLibraryThereIsNoViewButProcessingGoesOn)
{
    ASSERT_NE(dlopen(TS_STAND_IN_PANGOCAIRO, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    Vst3Host host;
    EXPECT_EQ(host.instance.controller()->createView(vst3::kEditorViewType), nullptr);
    EXPECT_GT(peak(host.render()), 0.1);

    Vst2Plugin plugin(TS_VST2_LIBRARY);
    EXPECT_FALSE(plugin.editorSize());
    EXPECT_EQ(plugin.dispatch(vst2::effEditOpen, 0, 0, nullptr), 0);
    EXPECT_GT(peak(plugin.render(sine(plugin.effect().numInputs, 2048), 512)), 0.1);
}

} // namespace
