#pragma once
// The platform's part of loading a VST3 module (module_entry_posix.cpp, module_entry_windows.cpp):
// where a bundle keeps its library, and the entry and exit a host calls around the factory.

#include "platform/library.h"

#include <filesystem>
#include <string>

namespace host
{

// The library inside bundle folder `bundle` (no trailing separator) for this machine, as a UTF-8
// path: Contents/<arch>-linux/<name>.so on Linux, Contents/x86_64-win/<name>.vst3 on Windows.
std::string bundleLibraryPath(const std::filesystem::path& bundle);

// Ends what enterModule began; null when there is nothing to end.
using ModuleExitCall = bool (*)();

// Calls the module's entry as this platform's hosts do (ModuleEntry with the library's handle on
// Linux, InitDll, when the module has it, on Windows) and answers its exit. Throws
// std::runtime_error when a required entry is missing or fails.
ModuleExitCall enterModule(const platform::Library& library, const std::string& libraryPath);

} // namespace host
