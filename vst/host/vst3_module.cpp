#include "vst/host/vst3_module.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <filesystem>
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

std::string Vst3Module::libraryInBundle(const std::string& bundlePath)
{
    std::filesystem::path bundle(bundlePath);
    if (!bundle.has_filename())
    {
        bundle = bundle.parent_path(); // a trailing "/"
    }
    return (bundle / "Contents" / (architecture() + "-linux") / bundle.stem()).string() + ".so";
}

Vst3Module::Vst3Module(const std::string& path)
{
    std::error_code ec;
    libraryPath_ = std::filesystem::is_directory(path, ec) ? libraryInBundle(path) : path;
    if (!library_.open(libraryPath_))
    {
        throw std::runtime_error("cannot load " + libraryPath_ + ": " + library_.error());
    }
    auto entry = reinterpret_cast<vst3::ModuleEntryFunc>(library_.symbol(vst3::kModuleEntryName));
    exit_ = reinterpret_cast<vst3::ModuleExitFunc>(library_.symbol(vst3::kModuleExitName));
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(library_.symbol(vst3::kGetFactoryProcName));
    if (!entry || !exit_ || !getFactory)
    {
        throw std::runtime_error(libraryPath_ + " lacks ModuleEntry, ModuleExit or GetPluginFactory");
    }
    // ModuleEntry takes the library's handle; asking the loader again for the already loaded
    // library gives it without a lasting extra reference.
    void* handle = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle)
    {
        dlclose(handle);
    }
    if (!entry(handle))
    {
        exit_ = nullptr;
        throw std::runtime_error("ModuleEntry of " + libraryPath_ + " failed");
    }
    factory_ = getFactory();
    if (!factory_)
    {
        exit_();
        throw std::runtime_error("GetPluginFactory of " + libraryPath_ + " gave no factory");
    }
}

Vst3Module::~Vst3Module()
{
    if (factory_)
    {
        factory_->release();
    }
    if (exit_)
    {
        exit_();
    }
}

} // namespace host
