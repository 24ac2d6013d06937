/*
 * Backs PluginResources with the platform's lookup of resources embedded in the module and with
 * the module's own folder. UTF-8 paths are widened to UTF-16 for callers that want them. The
 * preset folder and the plug-in id are read from the process-wide factory, not from this object's
 * own parse of the document.
 */
#include "plugin/factory/plugin_resources.h"

#include "engine/util/utf8.h"
#include "platform/library.h"
#include "platform/process_wide.h"
#include "platform/resources.h"
#include "plugin/factory/factory_document.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/factory/user_folders.h"

PluginResources::PluginResources() : pluginFolder_(platform::ownModuleFolder())
{
    // The factory document is parsed here only to get emulateIgnorePC; when the resource is
    // missing, an empty text is parsed instead.
    emulateIgnorePC_ = readFactoryDocument(LoadDataResource("factory.ts.xml")).emulateIgnorePC;
}

std::string PluginResources::LoadDataResource(std::string_view name) const
{
    const auto bytes = platform::findResource(name);
    // A missing resource answers an empty string, not an error.
    return bytes ? std::string(*bytes) : std::string();
}

std::u16string PluginResources::GetPluginFolder() const
{
    return widenUtf8String(pluginFolder_);
}

std::u16string PluginResources::GetDocumentsFolder() const
{
    return widenUtf8String(documentsFolder());
}

std::string PluginResources::UserPresetFolderPath() const
{
    MyVstPluginFactory& factory = pluginFactory();
    // The first call loads the factory's document, and the vendor and plug-in names become the
    // last two folder levels.
    return userPresetFolder(presetRootFolder(), factory.GetVendorName(), factory.GetPluginName());
}

std::u16string PluginResources::GetUserPresetFolder() const
{
    return widenUtf8String(UserPresetFolderPath());
}

int32_t PluginResources::GetPluginId() const
{
    return pluginFactory().GetPluginId();
}

PluginResources& pluginResources()
{
    // C++ runs this static initialization once, even when several threads arrive together; the
    // object is handed to keepProcessWide.
    static PluginResources& resources = platform::keepProcessWide(new PluginResources);
    return resources;
}
