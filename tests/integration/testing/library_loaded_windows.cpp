#include "tests/integration/testing/library_loaded.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace integration_testing
{

bool isLibraryLoaded(const std::string& path)
{
    // Answers a loaded module without adding a reference to it.
    return GetModuleHandleW(platform::windows::toWidePath(path).c_str()) != nullptr;
}

} // namespace integration_testing
