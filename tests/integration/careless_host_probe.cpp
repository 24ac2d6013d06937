// A careless host, in a process of its own (careless_host_test.cpp runs it): twenty times it loads
// the plug-in's library, leaves an instance unended in the way CASE names, and unloads the library.
// The instance's objects are then the host's loss, but the library's own threads must not outlive
// its code: after each unload, either every thread the load started has ended or the library is still
// mapped. The probe ends with status 0 when that held and the process lived through all twenty; 6
// when a thread of the library outlived its code.
//
//   ts_careless_host_probe CASE VST3_BUNDLE VST2_LIBRARY
//   CASE: unterminated    a VST3 instance made and initialised, released without terminate
//         processor-kept  a VST3 instance ended as hosts end it, one reference to its processor kept
//         vst2-open       a VST 2.4 effect opened and never closed

#include "platform/library.h"
#include "tests/integration/testing/library_loaded.h"
#include "vst/host/host_context.h"
#include "vst/host/module_entry.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/vst2/aeffect.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <filesystem>
#endif

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

namespace
{
using namespace host;

// Status of a load that could not even be made (not a crash).
constexpr int kNotLoaded = 3;
// Status when a thread the library started runs on after its code was unmapped.
constexpr int kThreadOutlivedCode = 6;

// The threads of this process.
int threadCount()
{
    int count = 0;
#if defined(_WIN32)
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
#else
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
#endif
    return count;
}

// Whether, once the library at `path` was unloaded, every thread beyond the `before` the process had
// has ended, or the library is still mapped. A thread that has let go of the library may take a
// moment to be gone: two seconds are allowed.
bool noThreadOutlivedItsCode(const std::string& path, int before)
{
    for (int wait = 0; wait < 200; ++wait)
    {
        if (integration_testing::isLibraryLoaded(path) || threadCount() <= before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One load of the VST3 library, used carelessly, then its exit and the unload.
int vst3Careless(const std::string& bundle, bool keepProcessorOnly)
{
    const std::string path = Vst3Module::libraryInBundle(bundle);
    platform::Library library(path);
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(library.symbol(vst3::kGetFactoryProcName));
    if (!getFactory)
        return kNotLoaded;
    const ModuleExitCall exit = enterModule(library, path);
    vst3::IPluginFactory* factory = getFactory();
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    if (keepProcessorOnly)
    {
        PluginInstance instance(factory, *context.get());
        instance.processor()->addRef();
    }
    else
    {
        vst3::Uid cid{};
        for (const ClassDescription& c : describeClasses(factory))
        {
            if (c.category == vst3::kVstAudioEffectClass)
                cid = c.cid;
        }
        vst3::FUnknown* host = static_cast<vst3::IHostApplication*>(context.get());
        void* made = nullptr;
        if (factory->createInstance(cid, vst3::IComponent::iid, &made) != vst3::kResultOk || !made)
            return kNotLoaded;
        auto* component = static_cast<vst3::IComponent*>(made);
        component->initialize(host);
        vst3::TUID controllerCid{};
        void* controller = nullptr;
        if (component->getControllerClassId(controllerCid) == vst3::kResultOk &&
            factory->createInstance(controllerCid, vst3::IEditController::iid, &controller) ==
                vst3::kResultOk &&
            controller)
        {
            static_cast<vst3::IEditController*>(controller)->initialize(host);
            static_cast<vst3::IEditController*>(controller)->release();
        }
        component->release();
    }
    factory->release();
    if (exit)
        exit();
    return 0;
}

vst2::VstIntPtr answerVersion(vst2::AEffect*, int32_t opcode, int32_t, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// One load of the VST 2.4 library whose effect is opened and never closed.
int vst2Careless(const std::string& path)
{
    platform::Library library(path);
    auto main =
        reinterpret_cast<vst2::AEffect* (*)(vst2::audioMasterCallback)>(library.symbol("VSTPluginMain"));
    vst2::AEffect* effect = main ? main(&answerVersion) : nullptr;
    if (!effect)
        return kNotLoaded;
    effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    // A crash ends the process with its code; no dialog waits for a person.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#endif
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s CASE VST3_BUNDLE VST2_LIBRARY\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    try
    {
        for (int run = 0; run < 20; ++run)
        {
            const int before = threadCount();
            const bool vst3 = kind == "unterminated" || kind == "processor-kept";
            if (!vst3 && kind != "vst2-open")
                return 2;
            // The library is unloaded as each load returns.
            const int status = vst3 ? vst3Careless(argv[2], kind == "processor-kept") : vst2Careless(argv[3]);
            if (status != 0)
                return status;
            if (!noThreadOutlivedItsCode(vst3 ? host::Vst3Module::libraryInBundle(argv[2]) : argv[3], before))
                return kThreadOutlivedCode;
            std::this_thread::sleep_for(std::chrono::milliseconds(60)); // time for a timer's tick
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return kNotLoaded;
    }
    return 0;
}
