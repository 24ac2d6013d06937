#pragma once
// Making engine modules of registered module types. Every module the engine makes by type id goes
// through CreateModuleById: the registry (registry) knows the types, the engine makes their
// modules. Module-SDK types are made by the SDK module adapter, which sits above the engine and
// hands in its maker once, before the first build (InstallSdkModuleMaker).
//
// [building thread, the maker is installed before the first build]

#include <memory>
#include <string_view>

class Module_Info;
class ug_base;

// Makes the engine module of a module-SDK type (`Module_Info3_base` and its kinds); null when it
// cannot.
using SdkModuleMaker = ug_base* (*)(Module_Info& type);

// The maker of SDK types' engine modules, from now on. [any thread]
void InstallSdkModuleMaker(SdkModuleMaker maker);

// A new engine module of `type`, or null. A classic type's module is made by its create routine and
// stamped with the type and its latency; a module-SDK type's by the installed maker (null while
// none is installed).
ug_base* CreateModule(Module_Info& type);

// CreateModule of the type filed under `id` in the process-wide registry; null when no type is.
ug_base* CreateModuleById(std::u16string_view id);

// `type` with the pins of a classic type's own pin list filed, as a prototype made by its create
// routine describes them; the prototype is deleted again. For registering classic types.
std::unique_ptr<Module_Info> WithPrototypePins(std::unique_ptr<Module_Info> type);
