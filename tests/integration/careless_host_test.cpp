// A careless host: it releases an instance without terminate, or keeps a reference to its audio
// processor, or never closes a VST 2.4 effect, and then unloads the library. The instance's objects
// are then the host's loss, but the library's own threads must not outlive its code: each case runs
// twenty loads and unloads in a process of its own, which must end normally.

#include "platform/library.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/vst2/aeffect.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace
{
using namespace host;

// One load of the VST3 library, used carelessly, then its exit and the unload.
void vst3Careless(bool keepProcessorOnly)
{
    const std::string path = Vst3Module::libraryInBundle(TS_VST3_BUNDLE);
    platform::Library library(path);
    if (!library.isOpen())
        _exit(3);
    auto entry = reinterpret_cast<bool (*)(void*)>(library.symbol(vst3::kModuleEntryName));
    auto exit = reinterpret_cast<bool (*)()>(library.symbol(vst3::kModuleExitName));
    auto getFactory = reinterpret_cast<vst3::GetFactoryProc>(library.symbol(vst3::kGetFactoryProcName));
    if (!entry || !exit || !getFactory || !entry(nullptr))
        _exit(4);
    vst3::IPluginFactory* factory = getFactory();
    auto context = vst3::Ptr<HostContext>::adopt(new HostContext(false));
    if (keepProcessorOnly)
    {
        // Ended as hosts end instances, but one reference to the processor kept.
        PluginInstance instance(factory, *context.get());
        instance.processor()->addRef();
    }
    else
    {
        // Made and initialised, then released without terminate.
        vst3::Uid cid{};
        for (const ClassDescription& c : describeClasses(factory))
        {
            if (c.category == vst3::kVstAudioEffectClass)
                cid = c.cid;
        }
        vst3::FUnknown* host = static_cast<vst3::IHostApplication*>(context.get());
        void* made = nullptr;
        if (factory->createInstance(cid, vst3::IComponent::iid, &made) != vst3::kResultOk || !made)
            _exit(5);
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
    exit();
}

vst2::VstIntPtr answerVersion(vst2::AEffect*, int32_t opcode, int32_t, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// One load of the VST 2.4 library whose effect is opened and never closed.
void vst2Careless()
{
    platform::Library library(TS_VST2_LIBRARY);
    auto main =
        reinterpret_cast<vst2::AEffect* (*)(vst2::audioMasterCallback)>(library.symbol("VSTPluginMain"));
    if (!main)
        _exit(3);
    vst2::AEffect* effect = main(&answerVersion);
    if (!effect)
        _exit(4);
    effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
}

TEST(CarelessHost, UnloadingAfterInstancesLeftUnendedNeverCrashes)
{
    struct Case
    {
        const char* name;
        std::function<void()> load;
    };
    const Case cases[] = {
        {"VST3 instance released without terminate", [] { vst3Careless(false); }},
        {"VST3 audio processor reference kept", [] { vst3Careless(true); }},
        {"VST 2.4 effect never closed", [] { vst2Careless(); }},
    };
    for (const Case& c : cases)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            for (int run = 0; run < 20; ++run)
            {
                c.load(); // the library is unloaded as it returns
                std::this_thread::sleep_for(std::chrono::milliseconds(60)); // time for a timer's tick
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.name;
    }
}
} // namespace
