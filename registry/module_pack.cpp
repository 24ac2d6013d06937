// Module packs: loading a pack library from the plug-in's folder and making its types' SDK objects
// through the pack's factory. Their engine modules are the SDK module adapter's
// (modules/sdk_adapter/sdk_module_creation.cpp).

#include <atomic>
#include <string>

#include "engine/util/utf8.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "registry/left_out_modules.h"
#include "registry/module_info.h"
#include "registry/registry_diagnostics.h"
#include "registry/sdk_queries.h"

namespace
{
// Numbers patch builds, so a pack that failed to load is probed once per build. Starts at 1: a
// description's failed build 0 means "never failed".
std::atomic<uint64_t> g_patchBuild{1};

// A pack file name is loaded as code: it must name a file directly in the plug-in's folder.
bool isPlainFileName(std::u16string_view name)
{
    // Refuses an empty name, either slash, ".." anywhere (so "a..b" as well), and an embedded NUL.
    // For example "pack.dll" passes and "sub/pack.dll" is refused.
    return !name.empty() && name.find_first_of(u"/\\") == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos && name.find(u'\0') == std::u16string_view::npos;
}
} // namespace

std::string packLibraryPath(const std::string& folder, std::u16string_view packFileName)
{
    if (folder.empty() || !isPlainFileName(packFileName))
        return {};
    // No separator is inserted, so the result names a file in the folder only when `folder` ends
    // with one.
    return folder + narrowUtf8Path(packFileName);
}

void Module_Info3::UnloadPack()
{
    // Taken so that unloading cannot interleave with LoadPack's slow path.
    const std::lock_guard lock(loadMutex_);
    loaded_.store(false, std::memory_order_release);
    library_.close();
    // Clearing the failed build lets the next part probe again, even within the same build.
    failedBuild_ = 0;
}

void Module_Info3::BeginPatchBuild()
{
    // Once the number moves past every description's failedBuild_, each failed pack gets one more
    // probe.
    g_patchBuild.fetch_add(1, std::memory_order_relaxed);
}

void Module_Info3::LoadPack()
{
    // The acquire load pairs with the release store below, so a caller that sees true also sees
    // library_ as it was written.
    if (loaded_.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(loadMutex_);
    const uint64_t build = g_patchBuild.load(std::memory_order_relaxed);
    // Checked again under the lock because another thread may have loaded or failed first. A
    // failure in the current build returns without touching the file system.
    if (loaded_.load(std::memory_order_relaxed) || failedBuild_ == build)
        return;
    const std::string path = packLibraryPath(platform::ownModuleFolder(), packFileName_);
    if (const std::string refused = LoadRefusal(path); refused.empty())
    {
        loaded_.store(true, std::memory_order_release);
    }
    else
    {
        // A library that opened but offered no factory is closed as well.
        library_.close();
        failedBuild_ = build;
        noteLeftOutModule(packFileName_, Id(), refused);
    }
}

std::string Module_Info3::LoadRefusal(const std::string& path)
{
    if (path.empty() || !platform::fileExists(path))
        return std::string(left_out_reason::kMissing);
    if (!library_.open(path))
    {
        // The file fault is reported when the library has one; otherwise the loader's error text
        // is reported.
        return library_.fileFault().empty() ? "beside the plug-in cannot be loaded: " + library_.error()
                                            : "beside the plug-in " + library_.fileFault();
    }
    return OffersFactory() ? std::string() : std::string(left_out_reason::kNoFactory);
}

void Module_Info3::NoteNotMade() const
{
    noteLeftOutModule(packFileName_, Id(), left_out_reason::kNotMade);
}

bool Module_Info3::OffersFactory() const
{
    vexa::IMpUnknown* given = CallPackExport();
    if (!given)
        return false;
    bool answers = false;
    // Tries IMpFactory2 and then IMpFactory; once one answers, the other is not queried. The
    // reference gained is released at once, because only the answer matters.
    for (const vexa::MpGuid* face : {&vexa::IID_IMpFactory2, &vexa::IID_IMpFactory})
    {
        auto* factory = answers ? nullptr : sdkQuery<vexa::IMpUnknown>(given, *face);
        if (factory)
        {
            answers = true;
            factory->release();
        }
    }
    given->release();
    return answers;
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
    // Yields null when the library has no such export.
    auto getFactory = reinterpret_cast<vexa::MP_GetFactoryFunction>(library_.symbol("MP_GetFactory"));
    if (!getFactory)
        return nullptr;
    void* given = nullptr;
    // The export's return value is not checked; only whether it gave an object counts.
    getFactory(&given);
    return static_cast<vexa::IMpUnknown*>(given);
}

vexa::IMpFactory2* Module_Info3::GetPackFactory()
{
    LoadPack();
    if (!IsLoaded())
        return nullptr;
    vexa::IMpUnknown* given = CallPackExport();
    if (!given)
        return nullptr;
    // Only IMpFactory2 is asked for, so a pack whose object answers IMpFactory alone passes
    // OffersFactory yet yields null here.
    auto* factory = sdkQuery<vexa::IMpFactory2>(given, vexa::IID_IMpFactory2);
    given->release();
    return factory;
}

vexa::IMpUnknown* Module_Info3::CreateSdkObject(int32_t subtype)
{
    vexa::IMpFactory2* factory = GetPackFactory();
    if (!factory)
        return nullptr;
    void* object = nullptr;
    // The id is passed as the module's name. On any result other than MP_OK, an object the pack
    // may still have given is released.
    if (factory->createModule(Id().c_str(), subtype, &object) != vexa::MP_OK)
    {
        releaseIfGiven(object);
        object = nullptr;
    }
    factory->release();
    return static_cast<vexa::IMpUnknown*>(object);
}
