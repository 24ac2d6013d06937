#pragma once
// The persistence registry: maps the numeric parameter type ids of patch documents ("DataType" of a
// "Parameter" element) to factories of DSP-side parameters. The seven types register themselves
// when the library loads (20 file-name text, 21 enum, 22 float, 23 bool, 24 int, 28 blob, 30 text);
// `createParameterOfType` lives in the same object file as those registrations, so a program that
// creates parameters always links them.

#include <cstdint>
#include <map>

class dsp_patch_parameter_base;

class PersistanceRegister_base
{
public:
    virtual ~PersistanceRegister_base() = default;
    // A new parameter of the registered type, owned by the caller.
    virtual dsp_patch_parameter_base* CreateParameter() = 0;
};

template <typename Parameter> class PersistanceRegister final : public PersistanceRegister_base
{
public:
    dsp_patch_parameter_base* CreateParameter() override { return new Parameter(); }
};

// The process-wide registry, created on first use (thread-safe), kept past static destruction and
// freed with the plug-in library (platform/process_wide.h). It owns its factories. [filled while the library
// loads; read from any thread afterwards]
std::map<int32_t, PersistanceRegister_base*>& persistanceRegistry();

// Registers `factory` (taking ownership) under `typeId`; false, and `factory` deleted, when the id
// is already registered (the first registration stays).
bool registerPersistance(int32_t typeId, PersistanceRegister_base* factory);

// A new parameter of type `typeId`, owned by the caller; null for an id not in the registry.
dsp_patch_parameter_base* createParameterOfType(int32_t typeId);

// Persistence type ids of the parameter types.
namespace parameter_type
{
constexpr int32_t kFilename = 20;
constexpr int32_t kEnum = 21;
constexpr int32_t kFloat = 22;
constexpr int32_t kBool = 23;
constexpr int32_t kInt = 24;
constexpr int32_t kBlob = 28;
constexpr int32_t kText = 30;
} // namespace parameter_type
