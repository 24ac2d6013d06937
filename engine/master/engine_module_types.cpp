#include "engine/master/engine_module_types.h"

#include "engine/ug_container.h"
#include "modules/registry/builtin_static_pins.h"
#include "modules/registry/module_info.h"

#include <iterator>

ug_base* CreateContainer()
{
    return new ug_container();
}

const StaticModuleRecord kContainerRecord{
    "Container", 403, 0, &CreateContainer, 0x100, containerPins, static_cast<int32_t>(std::size(containerPins))};

const StaticModuleRecord kLatencyAdjustEventBased2Record{
    "TS LatencyAdjust-eventbased2", 474, 32829, &CreateLatencyAdjustEventBased2, 0x100, nullptr, 0};
