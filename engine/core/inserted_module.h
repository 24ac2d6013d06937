#pragma once
// Modules the engine inserts into a graph by module id (converters, adders, latency adjusters).
// [building thread]

#include <string_view>

class IModuleContainer;
class ITsAudioMaster;
class ug_base;

// A new module of the registered type `id`: registered under the next dynamic handle of `master`,
// given `master`, its plugs from its description, added to `container` (with the container's
// patch-manager container) and given its audio buffers. Null when the type is not registered or
// makes no engine module.
ug_base* CreateInsertedModule(std::u16string_view id, ITsAudioMaster* master, IModuleContainer* container);
