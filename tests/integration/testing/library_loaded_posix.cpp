#include "tests/integration/testing/library_loaded.h"

#include <dlfcn.h>

namespace integration_testing
{

bool isLibraryLoaded(const std::string& path)
{
    // RTLD_NOLOAD opens only what is already loaded; the reference it adds is given back at once.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace integration_testing
