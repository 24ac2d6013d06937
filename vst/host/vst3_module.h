#pragma once
// Vst3Module: a VST3 plug-in binary loaded the way the platform's hosts load it: on Linux the
// bundle's Contents/<arch>-linux/<name>.so opened with RTLD_LOCAL, ModuleEntry called with the
// library handle, then GetPluginFactory, and ModuleExit before the library is closed; on Windows
// Contents/x86_64-win/<name>.vst3 with InitDll and ExitDll in their places.

#include "platform/library.h"
#include "vst/factory.h"
#include "vst/host/module_entry.h"

#include <memory>
#include <string>

namespace host
{

class Vst3Module
{
public:
    // Loads the plug-in at `path`: a bundle folder "<name>.vst3" or the shared library itself.
    // Throws std::runtime_error with the reason when it cannot.
    explicit Vst3Module(const std::string& path);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    // The plug-in's factory; valid while the module lives.
    vst3::IPluginFactory* factory() const { return factory_; }
    const std::string& libraryPath() const { return libraryPath_; }

    // The shared library inside bundle `bundlePath` for this machine's architecture.
    static std::string libraryInBundle(const std::string& bundlePath);

private:
    std::string libraryPath_;
    platform::Library library_;
    ModuleExitCall exit_ = nullptr;
    vst3::IPluginFactory* factory_ = nullptr;
};

} // namespace host
