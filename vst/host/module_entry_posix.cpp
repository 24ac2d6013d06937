// Linux hosts open the bundle's .so for the machine's architecture and call ModuleEntry with its
// handle, then ModuleExit before closing it.

#include "vst/factory.h"
#include "vst/host/module_entry.h"

#include "platform/paths.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <stdexcept>

namespace host
{
namespace
{
std::string architecture()
{
    utsname name{};
    return uname(&name) == 0 ? name.machine : "x86_64";
}
} // namespace

std::string bundleLibraryPath(const std::filesystem::path& bundle)
{
    return platform::utf8Path(bundle / "Contents" / (architecture() + "-linux") / bundle.stem()) + ".so";
}

ModuleExitCall enterModule(const platform::Library& library, const std::string& libraryPath)
{
    auto entry = reinterpret_cast<vst3::ModuleEntryFunc>(library.symbol(vst3::kModuleEntryName));
    auto exit = reinterpret_cast<vst3::ModuleExitFunc>(library.symbol(vst3::kModuleExitName));
    if (!entry || !exit)
    {
        throw std::runtime_error(libraryPath + " lacks ModuleEntry or ModuleExit");
    }
    // ModuleEntry takes the library's handle; asking the loader again for the already loaded
    // library gives it without a lasting extra reference.
    void* handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle)
    {
        dlclose(handle);
    }
    if (!entry(handle))
    {
        throw std::runtime_error("ModuleEntry of " + libraryPath + " failed");
    }
    return exit;
}

} // namespace host
