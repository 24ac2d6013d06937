// Module packs: loading a pack library from the plug-in's folder and making its types' parts
// through the pack's factory.

#include <atomic>
#include <string>

#include "engine/util/utf8.h"
#include "modules/registry/module_info.h"
#include "modules/registry/registry_diagnostics.h"
#include "modules/sdk_adapter/ug_plugin3.h"
#include "platform/diagnostics.h"

namespace
{
// Numbers patch builds, so a pack that failed to load is probed once per build. Starts at 1: a
// description's failed build 0 means "never failed".
std::atomic<std::uint64_t> g_patchBuild{1};

// A pack file name is loaded as code: it must name a file directly in the plug-in's folder.
bool isPlainFileName(std::u16string_view name)
{
    // Refuses an empty name, any slash or backslash, any "..", and any NUL code unit, so
    // "pack.dll" passes while "sub/pack.dll" and "..dll" fail.
    return !name.empty() && name.find_first_of(u"/\\") == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos && name.find(u'\0') == std::u16string_view::npos;
}

// Asks `object` for the interface `iid`; the answer carries its own reference.
template <class Interface> Interface* query(vexa::IMpUnknown* object, const vexa::MpGuid& iid)
{
    void* found = nullptr;
    // When the object does not answer `MP_OK`, null is returned even if `found` was written.
    if (object->queryInterface(iid, &found) != vexa::MP_OK)
        return nullptr;
    return static_cast<Interface*>(found);
}

// Releases what a failed creation may still have given.
void releaseIfGiven(void* object)
{
    if (object)
        static_cast<vexa::IMpUnknown*>(object)->release();
}
} // namespace

void Module_Info3::BeginPatchBuild()
{
    // Each new build gets a number that no description has yet recorded as failed, so `LoadPack`
    // may try a failed pack again once in that build.
    g_patchBuild.fetch_add(1, std::memory_order_relaxed);
}

void Module_Info3::LoadPack()
{
    // This check skips the lock on the common path. The acquire load pairs with the release store
    // below, so a thread that sees true also sees the opened library.
    if (loaded_.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(loadMutex_);
    const std::uint64_t build = g_patchBuild.load(std::memory_order_relaxed);
    // Checked again under the lock because another thread may have loaded the pack, or failed this
    // same build, while this thread waited.
    if (loaded_.load(std::memory_order_relaxed) || failedBuild_ == build)
        return;
    // A name that fails the check is recorded as this build's failure without any attempt to open
    // it.
    if (isPlainFileName(packFileName_) &&
        library_.open(platform::ownModuleFolder() + narrowUtf8Path(packFileName_)))
        loaded_.store(true, std::memory_order_release);
    else
        failedBuild_ = build;
}

bool Module_Info3::LoadIfNeeded()
{
    LoadPack();
    return IsLoaded();
}

bool Module_Info3::IsLoaded() const
{
    return loaded_.load(std::memory_order_acquire);
}

vexa::IMpUnknown* Module_Info3::CallPackExport() const
{
    auto getFactory = reinterpret_cast<vexa::MP_GetFactoryFunction>(library_.symbol("MP_GetFactory"));
    if (!getFactory)
        return nullptr;
    void* given = nullptr;
    // The export's return value is not checked; `given` stays null when the pack fills in nothing.
    getFactory(&given);
    return static_cast<vexa::IMpUnknown*>(given);
}

vexa::IMpFactory2* Module_Info3::GetPackFactory()
{
    LoadPack();
    if (!IsLoaded())
        return nullptr;
    // The symbol is checked separately only to print this diagnostic, since `CallPackExport`
    // returns null without any message.
    if (!library_.symbol("MP_GetFactory"))
    {
        platform::printDiagnostic("Couldn't get a pointer to plugin's main()\n");
        return nullptr;
    }
    vexa::IMpUnknown* given = CallPackExport();
    if (!given)
        return nullptr;
    auto* factory = query<vexa::IMpFactory2>(given, vexa::IID_IMpFactory2);
    // `query` gives its own reference, so the export's reference is dropped here and the caller
    // must release the factory, as `CreateSdkObject` does.
    given->release();
    return factory;
}

vexa::IMpUnknown* Module_Info3::CreateSdkObject(std::int32_t subtype)
{
    vexa::IMpFactory2* factory = GetPackFactory();
    if (!factory)
        return nullptr;
    void* object = nullptr;
    // On failure, any object the pack still handed out is released and null is returned.
    if (factory->createModule(Id().c_str(), subtype, &object) != vexa::MP_OK)
    {
        releaseIfGiven(object);
        object = nullptr;
    }
    factory->release();
    return static_cast<vexa::IMpUnknown*>(object);
}

ug_base* Module_Info3::CreateModule()
{
    LoadPack();
    // A type without a DSP part makes no engine module even when its pack has loaded.
    if (!IsLoaded() || !HasDspPart())
        return nullptr;
    vexa::IMpUnknown* given = CallPackExport();
    if (!given)
        return nullptr;

    ug_base* module = nullptr;
    if (auto* factory = query<vexa::IMpFactory2>(given, vexa::IID_IMpFactory2))
    {
        void* object = nullptr;
        if (factory->createModule(Id().c_str(), vexa::MP_SUBTYPE_DSP, &object) == vexa::MP_OK && object)
        {
            auto* created = static_cast<vexa::IMpUnknown*>(object);
            // The SDK part is found through the new interface; the local references from `query`
            // and `createModule` are released once the adapter has been set up.
            if (auto* part = query<vexa::IMpPlugin2>(created, vexa::IID_IMpPlugin2))
            {
                auto* adapter = new ug_plugin3<vexa::IMpPlugin2>();
                adapter->AttachSdkObject(part);
                part->attachHost(adapter->AsVexaHost());
                adapter->StampType(*this);
                part->release();
                module = adapter;
            }
            created->release();
        }
        else
        {
            releaseIfGiven(object);
        }
        factory->release();
    }
    else if (auto* oldFactory = query<vexa::IMpFactory>(given, vexa::IID_IMpFactory))
    {
        // The older factory gives the host at creation.
        auto* adapter = new ug_plugin3<vexa::IMpPlugin>();
        // The adapter must exist before creation because this factory takes the host at that
        // point; it is deleted below when no module results.
        void* object = nullptr;
        if (oldFactory->createModuleWithHost(Id().c_str(), vexa::MP_SUBTYPE_DSP, adapter->AsMpHost(),
                                             &object) == vexa::MP_OK &&
            object)
        {
            auto* created = static_cast<vexa::IMpUnknown*>(object);
            if (auto* part = query<vexa::IMpPlugin>(created, vexa::IID_IMpPlugin))
            {
                adapter->AttachSdkObject(part);
                adapter->StampType(*this);
                part->release();
                module = adapter;
            }
            created->release();
        }
        else
        {
            // This message is given only when creation itself fails, not when the created object
            // lacks the plug-in interface.
            registryDiagnostic(
                [&]
                {
                    return u"Fail to instansiate module audio class (" + Id() +
                           u"). check RegisterPlugin() matches XML file module id";
                });
            releaseIfGiven(object);
        }
        if (!module)
            delete adapter;
        oldFactory->release();
    }
    // The export's own reference is released last, once both factory paths are done.
    given->release();
    return module;
}
