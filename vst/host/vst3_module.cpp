/*
 * Loads a VST3 plug-in library, given either a bundle folder or the library path itself, and keeps
 * its factory and exit routine alive for the module's lifetime. The constructor resolves the path,
 * opens the library, finds GetPluginFactory, runs the module entry and then asks for the factory.
 * The destructor releases the factory before it calls the exit routine.
 */
#include "vst/host/vst3_module.h"

#include "vst/host/module_entry.h"

#include "platform/paths.h"

#include <filesystem>
#include <stdexcept>

namespace host
{

std::string Vst3Module::libraryInBundle(const std::string& bundlePath)
{
    std::filesystem::path bundle = platform::fileSystemPath(bundlePath);
    // A path ending in a separator, such as "Synth.vst3/", has an empty filename; stepping to its
    // parent hands bundleLibraryPath the folder "Synth.vst3".
    if (!bundle.has_filename())
    {
        bundle = bundle.parent_path(); // a trailing separator
    }
    return bundleLibraryPath(bundle);
}

Vst3Module::Vst3Module(const std::string& path)
{
    std::error_code ec;
    libraryPath_ =
        std::filesystem::is_directory(platform::fileSystemPath(path), ec) ? libraryInBundle(path) : path;
    if (!library_.open(libraryPath_))
    {
        throw std::runtime_error("cannot load " + libraryPath_ + ": " + library_.error());
    }
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(library_.symbol(vst3::kGetFactoryProcName));
    if (!getFactory)
    {
        throw std::runtime_error(libraryPath_ + " lacks GetPluginFactory");
    }
    // The entry runs only after the factory symbol is found, so a library without it is never
    // entered. If no factory comes back, the exit routine is called here, because the destructor
    // does not run when the constructor throws.
    exit_ = enterModule(library_, libraryPath_);
    factory_ = getFactory();
    if (!factory_)
    {
        if (exit_)
        {
            exit_();
        }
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
