/*
 * Builds the controller's environment from the plug-in's own process-wide resources and factory.
 * The lambdas capture nothing and call pluginResources() or moduleFactory() each time they run.
 * Folders, names, ids and settings are copied once, when the environment is built.
 */
#include "plugin/controller/controller_environment.h"

#include "engine/util/utf8.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/factory/plugin_resources.h"
#include "registry/module_factory.h"

#include <cstring>

ControllerEnvironment pluginControllerEnvironment()
{
    PluginResources& resources = pluginResources();
    ControllerEnvironment environment;
    // The resource is read again on every call rather than being held by the environment.
    environment.parameterDocument = []
    { return std::string(pluginResources().LoadDataResource("parameters.ts.xml")); };
    environment.loadModuleDatabase = [] { moduleFactory().LoadModuleDatabase(); };
    environment.createControllerPart = [](std::u16string_view type)
    { return moduleFactory().CreateSdkObject(vexa::MP_SUBTYPE_CONTROLLER, type); };
    environment.isVst2Wrapped = [] { return pluginFactory().IsVst2Wrapped(); };
    environment.pluginFolder = resources.GetPluginFolder();
    environment.userPresetFolder = resources.UserPresetFolderPath();
    environment.documentsFolder = encodeUtf8(resources.GetDocumentsFolder());
    environment.emulateIgnorePC = resources.EmulateIgnorePC();
    MyVstPluginFactory& factory = pluginFactory();
    environment.pluginId = resources.GetPluginId();
    environment.vst2UniqueId = factory.GetVst2UniqueId();
    environment.pluginName = factory.GetPluginName();
    environment.vendorName = factory.GetVendorName();
    environment.subCategories = factory.Settings().subCategories;
    // Copies exactly the array's 16 bytes out of the factory settings' processor id.
    std::memcpy(environment.processorClassId.data(), factory.Settings().processorId.bytes,
                environment.processorClassId.size());
    return environment;
}
