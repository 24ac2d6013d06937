// Joins the audio processor to the plug-in when the library loads. Compiled into the plug-in
// binary itself, so the registration cannot be dropped by the linker.

#include "engine/parameters/dsp_patch_manager.h"
#include "modules/builtin/builtin_registrations.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/processor/guarded_processor.h"

namespace
{
vst3::FUnknown* createProcessor(const vst3::char8* controllerClassId, int32_t latencyMode)
{
    // Saved states carry the plug-in's id from its factory document.
    setPresetPluginId(pluginFactory().GetPluginId());
    auto* processor = new GuardedProcessor;
    processor->setControllerClass(controllerClassId);
    processor->SetLatencyMode(latencyMode);
    return static_cast<vst3::IAudioProcessor*>(processor);
}

const bool registered = []
{
    // Every module type compiled into the runtime, before the registry is first read.
    registerBuiltinModules();
    pluginFactory().RegisterProcessor(createProcessor);
    return true;
}();
} // namespace
