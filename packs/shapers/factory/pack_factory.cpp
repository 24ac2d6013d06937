/*
 * Keeps one factory object per loaded library that maps (subtype, id) keys to create functions and
 * answers the host through it. packFactory creates it on first call; RegisterPlugin and
 * RegisterGuiPlugin fill its map through add, and MP_GetFactory hands the same object out through
 * queryInterface. createModuleWithHost runs createModule and then attaches the host to objects
 * that take it the older way. A static teardown object deletes the factory when the library's
 * statics are destroyed, and addRef and release change nothing.
 */
#include "packs/shapers/factory/pack_factory.h"

#include "sdk/colour_tables.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace
{
// Null until packFactory first runs; the teardown deletes it and resets it to null, so a later
// packFactory call would create a new one.
MpFactory* factoryInstance = nullptr;

// Destroys the factory and its registry when the library unloads. Module objects created earlier
// belong to their holders, who release them before unloading.
struct FactoryTeardown
{
    ~FactoryTeardown()
    {
        delete factoryInstance;
        factoryInstance = nullptr;
    }
} factoryTeardown;

constexpr int32_t kSdkVersion = 30800;
constexpr char16_t kSdkText[] = u"GCC Compiler V1014 (Release)";
} // namespace

int32_t MpFactory::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // All three ids get the same pointer, the factory seen as IMpFactory2.
    if (iid == vexa::IID_IMpFactory2 || iid == vexa::IID_IMpFactory || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<vexa::IMpFactory2*>(this);
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

int32_t MpFactory::addRef()
{
    return 1;
}

int32_t MpFactory::release()
{
    return 1;
}

int32_t MpFactory::createModule(const char16_t* id, int32_t subtype, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // The out slot is already cleared here, so every failure path below leaves null in it.
    if (id == nullptr)
        return vexa::MP_NOSUPPORT;
    try
    {
        // Building the key copies id and may throw, which the catch turns into MP_FAIL, as with a
        // throwing create function; an id registered only under another subtype is not found and
        // answers MP_NOSUPPORT.
        const auto entry = registry_.find({subtype, std::u16string(id)});
        if (entry == registry_.end())
            return vexa::MP_NOSUPPORT;
        *out = entry->second();
    }
    catch (...)
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    return vexa::MP_OK;
}

int32_t MpFactory::createModuleWithHost(const char16_t* id, int32_t subtype, vexa::IMpUnknown* host,
                                        void** out)
{
    const int32_t result = createModule(id, subtype, out);
    // Creation failures pass through unchanged; the null check also covers a create function that
    // returned null.
    if (result != vexa::MP_OK || *out == nullptr)
        return result;
    auto* object = static_cast<vexa::IMpUnknown*>(*out);
    try
    {
        // Only objects implementing IMpLegacyInitialization receive the host; others are returned
        // as created.
        if (auto* legacy = dynamic_cast<vexa::IMpLegacyInitialization*>(object))
            legacy->attachHost(host);
    }
    catch (...)
    {
        // Drops the one reference the create function gave, so a failed attach leaves no object
        // behind.
        object->release();
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    return vexa::MP_OK;
}

int32_t MpFactory::describeSdk(int32_t* version, int32_t maxChars, char16_t* text)
{
    // The version is written even when the text buffer is unusable.
    if (version != nullptr)
        *version = kSdkVersion;
    if (text == nullptr || maxChars <= 0)
        return vexa::MP_FAIL;
    constexpr int32_t length = static_cast<int32_t>(std::size(kSdkText)) - 1;
    // When the text does not fit, maxChars - 1 characters are copied: maxChars 10 copies 9 and
    // writes the terminator at text[9].
    const int32_t copied = length < maxChars ? length : maxChars - 1;
    std::copy(kSdkText, kSdkText + copied, text);
    text[copied] = 0;
    return copied == length ? vexa::MP_OK : vexa::MP_FAIL;
}

bool MpFactory::add(int32_t subtype, std::u16string id, CreateFunction create)
{
    // try_emplace leaves an existing entry in place and reports false for the duplicate key.
    return registry_.try_emplace({subtype, std::move(id)}, create).second;
}

MpFactory& packFactory()
{
    // Creation here takes no lock; whichever call comes first creates the object every later call
    // returns.
    if (factoryInstance == nullptr)
        factoryInstance = new MpFactory();
    return *factoryInstance;
}

bool RegisterPlugin(int32_t subtype, const char16_t* id, MpFactory::CreateFunction create)
{
    return packFactory().add(subtype, id, create);
}

bool RegisterGuiPlugin(const char16_t* id, MpFactory::CreateFunction create)
{
    return RegisterPlugin(vexa::MP_SUBTYPE_GUI, id, create);
}

// Checks at compile time that the export's signature matches the function type the SDK declares
// for it.
static_assert(std::is_same_v<decltype(&MP_GetFactory), vexa::MP_GetFactoryFunction>);

extern "C" int32_t MP_GetFactory(void** factory)
{
    if (factory == nullptr)
        return vexa::MP_FAIL;
    return packFactory().queryInterface(vexa::IID_IMpUnknown, factory);
}
