#pragma once
// What the controller takes from the plug-in around it: its embedded parameter document, the
// module registry, its folders and factory settings. Tests hand in their own.

#include "sdk/mp_api.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct ControllerEnvironment
{
    // The text of "parameters.ts.xml".
    std::function<std::string()> parameterDocument;
    // Reads the module database (once per process), so that module types can be found.
    std::function<void()> loadModuleDatabase;
    // A new controller part (subtype 4) of module type `type`, one reference for the caller; null
    // when the type is unknown or has none.
    std::function<vexa::IMpUnknown*(std::u16string_view type)> createControllerPart;
    // True when the plug-in runs under the VST 2.4 wrapper.
    std::function<bool()> isVst2Wrapped;
    // The plug-in's folder, ending in "/".
    std::u16string pluginFolder;
    // The user preset folder (UTF-8, ending in "/") that the controller watches; empty: none.
    std::string userPresetFolder;
    // The user's documents folder (UTF-8, ending in "/"), where banks are offered first.
    std::string documentsFolder;
    // The factory document's emulateIgnorePC setting.
    bool emulateIgnorePC = false;
    // What preset files carry of the plug-in: the factory document's plug-in id, the VST 2.4 unique
    // id, the names, the processor class's sub-categories ("Fx") and the processor's class id.
    int32_t pluginId = 0;
    int32_t vst2UniqueId = 0;
    std::string pluginName;
    std::string vendorName;
    std::string subCategories;
    std::array<uint8_t, 16> processorClassId{};
};

// The plug-in's own: embedded documents, the process-wide module registry, the plug-in's folders.
ControllerEnvironment pluginControllerEnvironment();
