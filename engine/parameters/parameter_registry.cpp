/*
 * Keeps one process-wide map from parameter type id to the factory that creates parameters of that
 * type. Static initialisation fills it with seven types, and createParameterOfType reads it,
 * returning null for an id with no factory.
 */
#include "parameter_registry.h"

#include "dsp_patch_parameter.h"
#include "platform/process_wide.h"

#include <memory>

namespace
{
// Owns the factories; the map hands out plain pointers.
struct Registry
{
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry()
    {
        for (auto& entry : factories)
            delete entry.second;
    }

    std::map<int32_t, PersistanceRegister_base*> factories;
};

template <typename Parameter> bool registerType(int32_t typeId)
{
    // From here the factory is owned by the registry, or deleted if the id is already taken.
    return registerPersistance(typeId, new PersistanceRegister<Parameter>());
}

// Static registration of the seven types, before any engine exists.
[[maybe_unused]] const bool kRegistered = registerType<dsp_parameter_filename>(parameter_type::kFilename) &&
                                          registerType<dsp_parameter_enum>(parameter_type::kEnum) &&
                                          registerType<dsp_parameter_float>(parameter_type::kFloat) &&
                                          registerType<dsp_parameter_bool>(parameter_type::kBool) &&
                                          registerType<dsp_parameter_int>(parameter_type::kInt) &&
                                          registerType<dsp_parameter_blob>(parameter_type::kBlob) &&
                                          registerType<dsp_parameter_text>(parameter_type::kText);
} // namespace

std::map<int32_t, PersistanceRegister_base*>& persistanceRegistry()
{
    // A function-local static, so the map exists on first use even when a static registration runs
    // first.
    static Registry& registry = platform::keepProcessWide(new Registry);
    return registry.factories;
}

bool registerPersistance(int32_t typeId, PersistanceRegister_base* factory)
{
    // On a duplicate id the earlier factory stays, this one is deleted when owned leaves scope,
    // and false is returned.
    std::unique_ptr<PersistanceRegister_base> owned(factory);
    auto [it, inserted] = persistanceRegistry().emplace(typeId, owned.get());
    if (inserted)
        owned.release();
    return inserted;
}

dsp_patch_parameter_base* createParameterOfType(int32_t typeId)
{
    auto& registry = persistanceRegistry();
    auto it = registry.find(typeId);
    return it == registry.end() ? nullptr : it->second->CreateParameter();
}
