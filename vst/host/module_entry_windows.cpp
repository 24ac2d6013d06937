// Windows hosts load the bundle's x86_64-win/<name>.vst3 (a DLL) and call its InitDll, when it has
// one, after loading it and its ExitDll before freeing it.

#include "vst/factory.h"
#include "vst/host/module_entry.h"

#include "platform/paths.h"

#include <stdexcept>

namespace host
{

std::string bundleLibraryPath(const std::filesystem::path& bundle)
{
    return platform::utf8Path(bundle / "Contents" / "x86_64-win" / bundle.filename());
}

ModuleExitCall enterModule(const platform::Library& library, const std::string& libraryPath)
{
    auto init = reinterpret_cast<vst3::InitDllFunc>(library.symbol(vst3::kInitDllName));
    auto exit = reinterpret_cast<vst3::ExitDllFunc>(library.symbol(vst3::kExitDllName));
    if (init && !init())
    {
        throw std::runtime_error("InitDll of " + libraryPath + " failed");
    }
    return exit;
}

} // namespace host
