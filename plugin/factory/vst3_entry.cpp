// The entry points a VST3 host looks up in the plug-in's shared library. Compiled into each
// plug-in binary that links ts_plugin_entry, so every bundle has its own factory.

#include "platform/own_threads.h"
#include "platform/process_wide.h"
#include "platform/timer_manager.h"
#include "plugin/factory/entry_export.h"
#include "plugin/factory/plugin_factory.h"
#include "registry/module_factory.h"

namespace
{
// A host that rescans, or two loaders of the bundle, enter and exit more than once, so entries are
// counted.
bool enterModule()
{
    platform::enterModule();
    return true;
}

// The process-wide objects outlive static destruction (a host may still end instances from its exit
// handlers) and are freed by the library's finaliser; what would run code of the library after it
// is unloaded ends at the last exit: the packs it loaded and its own timer thread. Not while an
// instance lives, which still runs them: the finaliser then ends them with the library.
bool exitModule()
{
    if (platform::exitModule())
    {
        pluginFactory().DropHostContext();
        moduleFactory().UnloadPacks();
        TimerManager::Instance().EndOwnThread();
    }
    return true;
}
} // namespace

// The process-wide factory; hosts do not count references on it.
TS_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return &pluginFactory();
}

// Windows hosts call InitDll after loading the library and ExitDll before freeing it; the Linux
// build offers them too, for hosts that look for them.
TS_EXPORT bool PLUGIN_API InitDll()
{
    return enterModule();
}

TS_EXPORT bool PLUGIN_API ExitDll()
{
    return exitModule();
}

#if !defined(_WIN32)
// Linux hosts call ModuleEntry after loading the library and ModuleExit before unloading it.
TS_EXPORT bool ModuleEntry(void*)
{
    return enterModule();
}

TS_EXPORT bool ModuleExit()
{
    return exitModule();
}
#endif

// Runs when the host unloads the library, and at process exit after every exit handler and static
// destructor: the process-wide objects go with the library at an unload, so a host that loads it
// again does not keep the set of each earlier load; at exit they stay with the threads that use them.
__attribute__((destructor)) static void releaseLibraryObjects()
{
    // A host may unload the library with an instance it never ended: the threads of the library go
    // first, wherever they are, since its code goes with it (platform/own_threads.h).
    if (platform::endOwnThreadsAsLibraryGoes())
        platform::releaseProcessWideObjects();
}
