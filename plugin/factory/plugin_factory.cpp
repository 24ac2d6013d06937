/*
 * Implements the VST3 plug-in factory through which a host lists and creates the plug-in's
 * classes, plus getters the rest of the plug-in uses for its identity. Every entry point first
 * calls LoadSettings, which reads the document exactly once, so the helpers may assume settings_
 * is filled. Index 0 is the audio processor and index 1 the edit controller, each built by a
 * creator stored atomically. The host context has its own mutex.
 */
#include "plugin/factory/plugin_factory.h"

#include "engine/util/enum_list.h"
#include "engine/util/utf8.h"
#include "platform/library.h"
#include "platform/process_wide.h"
#include "plugin/factory/plugin_resources.h"
#include "vst/component.h"
#include "vst/host_boundary.h"
#include "vst/text.h"

#include <utility>

using namespace vst3;

namespace
{
// A text widened byte by byte (each byte one UTF-16 unit).
std::u16string widenBytes(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text)
    {
        wide += static_cast<char16>(static_cast<uint8>(c));
    }
    return wide;
}
} // namespace

MyVstPluginFactory::MyVstPluginFactory(std::function<std::string()> loadDocument)
    : loadDocument_(std::move(loadDocument))
{
}

MyVstPluginFactory::~MyVstPluginFactory() = default;

tresult MyVstPluginFactory::queryInterface(const TUID iid, void** obj)
{
    // On no match obj is nulled below, so the host never keeps a stale pointer.
    if (findInterface<IPluginFactory3, IPluginFactory2, IPluginFactory>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void MyVstPluginFactory::LoadSettings()
{
    // call_once makes concurrent first calls wait for a single read; without a loader the empty
    // text fails to parse and leaves every default, plug-in id -1.
    std::call_once(loaded_,
                   [this] { settings_ = readFactoryDocument(loadDocument_ ? loadDocument_() : ""); });
}

tresult MyVstPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    return guardHostCall(
        [&]() -> tresult
        {
            LoadSettings();
            if (!info)
            {
                return kInvalidArgument;
            }
            copyText(info->vendor, settings_.vendorName);
            copyText(info->url, settings_.vendorUrl);
            copyText(info->email, settings_.vendorEmail);
            info->flags = PFactoryInfo::kUnicode;
            return kResultOk;
        });
}

int32 MyVstPluginFactory::countClasses()
{
    return guardHostCall<int32>(0,
                                [&]
                                {
                                    LoadSettings();
                                    return 2;
                                });
}

// Fills the fields all three class-info variants share and reads settings_ without loading it, so
// callers must call LoadSettings first; an index other than 0 or 1 gives false, which callers turn
// into kInvalidArgument.
bool MyVstPluginFactory::ClassBasics(int32 index, char8* cid, int32& cardinality, char8* category)
{
    if (index != 0 && index != 1)
    {
        return false;
    }
    copyUid(cid, index == 0 ? settings_.processorId : settings_.controllerId);
    cardinality = PClassInfo::kManyInstances;
    copyText(category, PClassInfo::kCategorySize,
             index == 0 ? kVstAudioEffectClass : kVstComponentControllerClass);
    return true;
}

tresult MyVstPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    return guardHostCall(
        [&]() -> tresult
        {
            LoadSettings();
            if (!info || !ClassBasics(index, info->cid, info->cardinality, info->category))
            {
                return kInvalidArgument;
            }
            copyText(info->name, settings_.pluginName);
            return kResultOk;
        });
}

tresult MyVstPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    return guardHostCall(
        [&]() -> tresult
        {
            LoadSettings();
            if (!info || !ClassBasics(index, info->cid, info->cardinality, info->category))
            {
                return kInvalidArgument;
            }
            copyText(info->name, settings_.pluginName);
            // Only the processor is marked distributable and given subcategories; the controller
            // gets no flags and empty subcategories.
            info->classFlags = index == 0 ? uint32{kDistributable} : 0u;
            copyText(info->subCategories, index == 0 ? settings_.subCategories : std::string());
            copyText(info->vendor, settings_.vendorName);
            copyText(info->version, settings_.version);
            copyText(info->sdkVersion, kVstVersionString);
            return kResultOk;
        });
}

tresult MyVstPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    return guardHostCall(
        [&]() -> tresult
        {
            LoadSettings();
            if (!info || !ClassBasics(index, info->cid, info->cardinality, info->category))
            {
                return kInvalidArgument;
            }
            // Name and vendor are decoded from UTF-8, while the version texts are widened byte by
            // byte and subcategories stay narrow.
            copyText(info->name, decodeUtf8(settings_.pluginName));
            info->classFlags = index == 0 ? uint32{kDistributable} : 0u;
            copyText(info->subCategories, index == 0 ? settings_.subCategories : std::string());
            copyText(info->vendor, decodeUtf8(settings_.vendorName));
            copyText(info->version, widenBytes(settings_.version));
            copyText(info->sdkVersion, widenBytes(kVstVersionString));
            return kResultOk;
        });
}

tresult MyVstPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    return guardHostCall(
        [&]() -> tresult
        {
            LoadSettings();
            if (!obj)
            {
                return kInvalidArgument;
            }
            *obj = nullptr;
            if (!cid || !iid)
            {
                return kInvalidArgument;
            }
            FUnknown* made = nullptr;
            // The processor is chosen by interface or by class id; any other request goes to the
            // controller creator. A creator not yet registered leaves made null, giving
            // kNoInterface.
            if (uidEqual(iid, IComponent::iid) || uidEqual(cid, settings_.processorId))
            {
                if (const ProcessorCreator create = processorCreator_.load())
                {
                    made = create(settings_.controllerId, settings_.latencyMode);
                }
            }
            else if (const ControllerCreator create = controllerCreator_.load())
            {
                made = create();
            }
            if (!made)
            {
                return kNoInterface;
            }
            const tresult result = made->queryInterface(iid, obj);
            // The creation reference is dropped either way; on success the host keeps the
            // reference queryInterface added.
            made->release();
            if (result != kResultOk)
            {
                *obj = nullptr;
                return kNoInterface;
            }
            return kResultOk;
        });
}

tresult MyVstPluginFactory::setHostContext(FUnknown* context)
{
    // Shared outside the lock; after the swap held owns the previous context and, as locals die in
    // reverse order, releases it after the mutex is unlocked.
    auto held = Ptr<FUnknown>::share(context);
    std::lock_guard lock(contextMutex_);
    std::swap(held, hostContext_);
    return kResultOk;
}

Ptr<FUnknown> MyVstPluginFactory::HostContext()
{
    std::lock_guard lock(contextMutex_);
    return hostContext_;
}

void MyVstPluginFactory::DropHostContext()
{
    // Declared before the lock, so the old context is released only after unlocking.
    Ptr<FUnknown> old;
    std::lock_guard lock(contextMutex_);
    std::swap(old, hostContext_);
}

int32_t MyVstPluginFactory::Vst2UniqueIdOf(const char8* classId)
{
    // The sum runs over the id's COM order on every platform, so both builds give one unique id.
    const Uid comOrder = swapComFields(uidInTextOrder(classId).bytes);
    // Each of the 16 bytes is added, wrapping at 256, into lane i % 4, each lane seeded with 0x41:
    // an all-zero id gives 0x41414141, and one whose first COM-order byte is 1 gives 0x41414142.
    uint8 sum[4] = {0x41, 0x41, 0x41, 0x41};
    for (int i = 0; i < 16; ++i)
    {
        sum[i % 4] = static_cast<uint8>(sum[i % 4] + static_cast<uint8>(comOrder.bytes[i]));
    }
    // Lane 0 is the low byte, whatever the platform's byte order.
    const uint32 value = sum[0] | (uint32{sum[1]} << 8) | (uint32{sum[2]} << 16) | (uint32{sum[3]} << 24);
    return static_cast<int32_t>(value);
}

int32_t MyVstPluginFactory::GetVst2UniqueId()
{
    LoadSettings();
    return Vst2UniqueIdOf(settings_.processorId);
}

int32_t MyVstPluginFactory::GetPluginId()
{
    LoadSettings();
    // -1 when the document did not parse, 0 when it parsed without a PluginID.
    return settings_.pluginId;
}

std::string MyVstPluginFactory::GetVendorName()
{
    LoadSettings();
    return settings_.vendorName;
}

std::string MyVstPluginFactory::GetPluginName()
{
    LoadSettings();
    return settings_.pluginName;
}

std::u16string MyVstPluginFactory::GetOutputBusName(int32_t busIndex)
{
    LoadSettings();
    // Decoded on every call; an index FindIndex cannot locate gets the fixed name "AudioOutput".
    const std::u16string names = decodeUtf8(settings_.outputNames);
    EnumListIterator it(names);
    if (it.FindIndex(busIndex))
    {
        return std::u16string(it.CurrentText());
    }
    return u"AudioOutput";
}

const FactorySettings& MyVstPluginFactory::Settings()
{
    LoadSettings();
    // The reference stays valid as long as the factory, and settings_ is written only inside
    // call_once.
    return settings_;
}

MyVstPluginFactory& pluginFactory()
{
    // A function-local static, initialised once even when first calls race; the document itself is
    // read only at the first LoadSettings.
    static MyVstPluginFactory& factory = []() -> MyVstPluginFactory&
    {
        // Made once, as the host first reaches the plug-in by either interface, on its thread: the
        // plug-in's code is mapped then, not as each routine first runs on the audio thread (the
        // packs' code is mapped as they load).
        platform::mapReadOnlyPages(reinterpret_cast<const void*>(&pluginFactory));
        return platform::keepProcessWide(new MyVstPluginFactory(
            [] { return std::string(pluginResources().LoadDataResource("factory.ts.xml")); }));
    }();
    return factory;
}
