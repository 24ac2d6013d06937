#pragma once
// The pack's module factory: a registry of (subtype, module id) -> create function, filled by the
// modules' static registrations while the library loads and read-only afterwards. One factory per
// loaded library, created on first use and destroyed when the library unloads; MP_GetFactory hands
// it out. No lock: registration happens during load (one thread), lookups only read.

#include "sdk/mp_api.h"
#include "sdk/mp_gui_api.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class MpFactory final : public vexa::IMpFactory2
{
public:
    // Returns a new module object with one reference: a DSP module's IMpPlugin2 part, a GUI module
    // itself (its IMpUserInterface2B part).
    using CreateFunction = vexa::IMpUnknown* (*)();

    MpFactory() = default;
    MpFactory(const MpFactory&) = delete;
    MpFactory& operator=(const MpFactory&) = delete;

    // IMpFactory2, IMpFactory and IMpUnknown store this factory; other ids store null (-2).
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    // Not counted: the factory lives as long as the library. Both answer 1.
    int32_t addRef() override;
    int32_t release() override;
    // As createModule, then gives the new object the host when it takes one the older way
    // (IMpLegacyInitialization). -1 when creation or attaching throws.
    int32_t createModuleWithHost(const char16_t* id, int32_t subtype, vexa::IMpUnknown* host,
                                 void** out) override;
    // Version 30800 and the text "GCC Compiler V1014 (Release)", zero-terminated within maxChars
    // characters; a text cut short to fit answers -1.
    int32_t describeSdk(int32_t* version, int32_t maxChars, char16_t* text) override;
    // Stores null, then: -2 for an unregistered (subtype, id); 0 with the new object; -1 when the
    // create function throws.
    int32_t createModule(const char16_t* id, int32_t subtype, void** out) override;
    virtual ~MpFactory() = default;

    // Enters a create function; a key already present keeps its first entry (answers false).
    bool add(int32_t subtype, std::u16string id, CreateFunction create);

private:
    std::map<std::pair<int32_t, std::u16string>, CreateFunction> registry_;
};

// The library's factory, created on first use. [any thread after load]
MpFactory& packFactory();

// Static registration of one module id with the library's factory; answers true when entered
// (a second registration of the same key is ignored). [library load]
bool RegisterPlugin(int32_t subtype, const char16_t* id, MpFactory::CreateFunction create);

// Registration of a GUI module (subtype 2); the first one builds the colour tables the pack's GUI
// modules convert colours with. [library load]
bool RegisterGuiPlugin(const char16_t* id, MpFactory::CreateFunction create);

// Create function of a GUI module: hands out the object itself (its IMpUserInterface2B part).
template <class Module> vexa::IMpUnknown* createGuiModule()
{
    return static_cast<vexa::IMpUserInterface2B*>(new Module());
}

// Create function of a DSP module: hands out its IMpPlugin2 part.
template <class Module> vexa::IMpUnknown* createDspModule()
{
    return static_cast<vexa::IMpPlugin2*>(new Module());
}

// The pack's one export: stores the factory (as IMpUnknown) in *factory and answers 0.
extern "C" MP_PACK_EXPORT int32_t MP_GetFactory(void** factory);
