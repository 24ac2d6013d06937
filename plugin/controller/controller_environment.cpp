#include "plugin/controller/controller_environment.h"

#include "modules/registry/module_factory.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/factory/plugin_resources.h"

ControllerEnvironment pluginControllerEnvironment()
{
    PluginResources& resources = pluginResources();
    ControllerEnvironment environment;
    environment.parameterDocument = [] { return pluginResources().LoadDataResource("parameters.ts.xml"); };
    environment.loadModuleDatabase = [] { moduleFactory().LoadModuleDatabase(); };
    environment.createControllerPart = [](std::u16string_view type)
    { return moduleFactory().CreateSdkObject(vexa::MP_SUBTYPE_CONTROLLER, type); };
    environment.isVst2Wrapped = [] { return pluginFactory().IsVst2Wrapped(); };
    environment.pluginFolder = resources.GetPluginFolder();
    environment.userPresetFolder = resources.UserPresetFolderPath();
    environment.emulateIgnorePC = resources.EmulateIgnorePC();
    return environment;
}
