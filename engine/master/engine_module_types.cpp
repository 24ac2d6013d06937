#include "engine/master/engine_module_types.h"

#include "engine/master/latency_adjust_event_based.h"
#include "modules/registry/module_info.h"

const StaticModuleRecord kLatencyAdjustEventBased2Record{
    "TS LatencyAdjust-eventbased2", 474, 32829, &CreateLatencyAdjustEventBased2, 0x100, nullptr, 0};
