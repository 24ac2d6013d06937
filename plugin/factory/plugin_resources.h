#pragma once
// PluginResources: the documents embedded in the plug-in's own binary, found by name without
// regard to case, and the plug-in's folders.

#include <cstdint>
#include <string>
#include <string_view>

class PluginResources
{
public:
    // Reads the "emulateIgnorePC" setting of the embedded factory document.
    PluginResources();

    // The bytes of the embedded document `name` ("dsp.ts.xml", "parameters.ts.xml",
    // "gui.ts.json", "database.ts.xml", "factory.ts.xml"), read in place: they live as long as the
    // plug-in's library; empty when there is none. [any thread]
    std::string_view LoadDataResource(std::string_view name) const;

    // Folders, each ending in "/". [any thread]
    // The folder of the plug-in's own shared library; module packs sit there.
    std::u16string GetPluginFolder() const;
    // The user's documents folder (XDG).
    std::u16string GetDocumentsFolder() const;
    // "$HOME/.vst3/presets/<vendor>/<plug-in>/" with the factory document's names.
    std::u16string GetUserPresetFolder() const;
    // The same folders as UTF-8 file-system paths.
    const std::string& PluginFolderPath() const { return pluginFolder_; }
    std::string UserPresetFolderPath() const;

    // The factory document's plug-in id (written into presets).
    int32_t GetPluginId() const;
    // The factory document's "emulateIgnorePC"; false when the document or setting is missing.
    bool EmulateIgnorePC() const { return emulateIgnorePC_; }

private:
    std::string pluginFolder_;
    bool emulateIgnorePC_ = false;
};

// The process-wide resources, built on first use (thread-safe).
PluginResources& pluginResources();
