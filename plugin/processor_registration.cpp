// Joins the audio processor to the plug-in when the library loads. Compiled into the plug-in
// binary itself, so the registration cannot be dropped by the linker.

#include "plugin/processor/vst3_processor.h"
#include "plugin/factory/plugin_factory.h"

namespace
{
vst3::FUnknown* createProcessor(const vst3::char8* controllerClassId, std::int32_t latencyMode)
{
    auto* processor = new ADelayProcessor;
    processor->setControllerClass(controllerClassId);
    processor->SetLatencyMode(latencyMode);
    return static_cast<vst3::IAudioProcessor*>(processor);
}

const bool registered = [] {
    pluginFactory().RegisterProcessor(createProcessor);
    return true;
}();
} // namespace
