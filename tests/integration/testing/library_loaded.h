#pragma once
// Whether the process has a library loaded (library_loaded_posix.cpp, library_loaded_windows.cpp):
// what the tests of loading and unloading plug-ins and packs look at, without loading it themselves.

#include <string>

namespace integration_testing
{

// True when the library at the UTF-8 `path` is loaded in this process. [any thread]
bool isLibraryLoaded(const std::string& path);

} // namespace integration_testing
