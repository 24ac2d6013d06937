// The VST 2.4 entry points a host looks up in the plug-in's shared library. VST 2.4 has no module
// exit: what ModuleExit ends under VST3 (the packs the plug-in loaded, its own timer thread) ends
// here when the last effect closes, since the host may unload the library after that.

#include "platform/own_threads.h"
#include "platform/process_wide.h"
#include "platform/timer_manager.h"
#include "plugin/factory/entry_export.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/vst2/vst2_wrapper.h"
#include "registry/module_factory.h"

namespace
{
void releaseWhenIdle()
{
    moduleFactory().UnloadPacks();
    TimerManager::Instance().EndOwnThread();
}

// The wrapper around class 0 of the plug-in's factory, or null.
Vst2Wrapper* createVst2Effect(vst2::audioMasterCallback host)
{
    MyVstPluginFactory& factory = pluginFactory();
    factory.MarkVst2Wrapped();
    vst3::PClassInfoW info{};
    if (factory.getClassInfoUnicode(0, &info) != vst3::kResultOk)
    {
        return nullptr;
    }
    Vst2Wrapper::onLastWrapperClosed(releaseWhenIdle);
    return Vst2Wrapper::create(&factory, info.cid, factory.GetVst2UniqueId(), host);
}
} // namespace

// A host that answers no VST version is not a VST 2 host.
TS_EXPORT vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback host)
{
    try
    {
        if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        {
            return nullptr;
        }
        Vst2Wrapper* wrapper = createVst2Effect(host);
        return wrapper ? wrapper->getAeffect() : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

// The older name of the same entry, which some hosts still look for.
TS_EXPORT vst2::AEffect* MAIN(vst2::audioMasterCallback host)
{
    return VSTPluginMain(host);
}

// As under VST3: the library's own threads end and the process-wide objects go with the library
// when the host unloads it.
__attribute__((destructor)) static void releaseLibraryObjects()
{
    if (platform::endOwnThreadsAsLibraryGoes()) // see vst3_entry.cpp
        platform::releaseProcessWideObjects();
}
