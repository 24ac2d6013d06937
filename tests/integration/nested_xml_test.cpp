// Texts nested far deeper than any real document, through every road outside text takes into the
// plug-in: a user preset file scanned while the built plug-in's controller is made, a VST 2.4 chunk
// given to the built library, and each reader of outside XML. Each is refused as a document that
// does not parse; none may overflow the stack of the thread that reads it.

#include "engine/master/plugin_io_layout.h"
#include "hosting/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"
#include "plugin/controller/parameter_document.h"
#include "plugin/factory/factory_document.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/bank_file.h"
#include "registry/module_factory.h"
#include "tests/integration/testing/user_presets.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace host;

// About 600 KB of elements, each inside the one before.
std::string deeplyNested(const std::string& root)
{
    constexpr int32_t kDepth = 100000;
    std::string text = "<?xml version=\"1.0\"?><" + root + ">";
    for (int32_t i = 0; i < kDepth; ++i)
        text += "<Param>";
    for (int32_t i = 0; i < kDepth; ++i)
        text += "</Param>";
    return text + "</" + root + ">";
}

void putLittleEndian(std::string& bytes, uint64_t value, int32_t size)
{
    for (int32_t i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(NestedXml, AUserPresetFileNestedTooDeepIsSkippedWhileTheControllerScansThePresets)
{
    Vst3Module module(TS_VST3_BUNDLE);
    platform::testing_support::TempFolder home;
    const hosting_testing::ScopedEnv homeVariable("HOME", home.path());
    integration_testing::UserPresets(module.factory(), home.path()).write("Deep", deeplyNested("Preset"));

    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    PluginInstance plugin(module.factory(), *context.get());
    EXPECT_GT(plugin.controller()->getParameterCount(), 0);
}

TEST(NestedXml, AVst24ChunkNestedTooDeepIsRefusedAndThePlugInPlaysOn)
{
    Vst2Plugin plugin(TS_VST2_LIBRARY);
    // The processor's part is its state chunk: the text's byte count, then the text.
    const std::string text = deeplyNested("Preset");
    std::string processorPart;
    putLittleEndian(processorPart, text.size(), 4);
    processorPart += text;
    std::string chunk;
    putLittleEndian(chunk, processorPart.size(), 8);
    putLittleEndian(chunk, text.size(), 8);
    chunk += processorPart + text;
    plugin.dispatch(vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(chunk.size()), chunk.data());

    void* saved = nullptr;
    EXPECT_GT(plugin.dispatch(vst2::effGetChunk, 0, 0, &saved), 0);
    const int32_t channels = plugin.effect().numInputs;
    AudioData input;
    input.sampleRate = 48000.0;
    input.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(1024, 0.5f));
    const AudioData output = plugin.render(input, 512, {});
    EXPECT_EQ(output.channels.size(), static_cast<std::size_t>(plugin.effect().numOutputs));
}

// Each reader answers as for a text that does not parse.
TEST(NestedXml, EveryReaderOfOutsideXmlRefusesATextNestedTooDeep)
{
    const struct
    {
        const char* reader;
        std::function<bool()> refuses;
    } readers[] = {
        {"parameter document",
         [] { return readParameterDocument(deeplyNested("Parameters")).parameters.empty(); }},
        {"bank", [] { return !preset_files::readBank(deeplyNested("Presets")).has_value(); }},
        {".aupreset", [] { return preset_files::presetTextFromAuPreset(deeplyNested("plist")).empty(); }},
        {"factory document", [] { return readFactoryDocument(deeplyNested("Document")).pluginName.empty(); }},
        {"patch document's I/O", [] { return ReadPluginIoLayout(deeplyNested("Document")).inputs == 0; }},
        {"module descriptions",
         []
         {
             ModuleFactory factory([](std::string_view) -> std::optional<std::string_view>
                                   { return std::nullopt; });
             factory.RegisterDescriptionXml(deeplyNested("PluginList").c_str());
             return factory.FindModuleInfo(u"Param") == nullptr;
         }},
    };
    for (const auto& reader : readers)
        EXPECT_TRUE(reader.refuses()) << reader.reader;
}
} // namespace
