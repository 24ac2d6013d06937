/*
 * Defines the record of the event-based latency adjuster and the create routines of the feedback
 * delays, each returning a newly allocated module.
 */
#include "engine/master/engine_module_types.h"

#include "engine/master/feedback_delay.h"
#include "engine/master/latency_adjust_event_based.h"
#include "engine/util/datatypes.h"
#include "registry/module_info.h"

const StaticModuleRecord kLatencyAdjustEventBased2Record{
    "TS LatencyAdjust-eventbased2", 474, 32829, &CreateLatencyAdjustEventBased2, 0x100, nullptr, 0};

ug_base* CreateFeedbackDelayVolts()
{
    return new ug_feedback_delay();
}

template <int Datatype> ug_base* CreateFeedbackDelay()
{
    return new ug_feedback_delay_base<Datatype, 0>();
}
// Only these eight datatypes are instantiated, so a call with any other Datatype fails to link.
template ug_base* CreateFeedbackDelay<DT_MIDI>();
template ug_base* CreateFeedbackDelay<DT_FLOAT>();
template ug_base* CreateFeedbackDelay<DT_INT>();
template ug_base* CreateFeedbackDelay<DT_TEXT>();
template ug_base* CreateFeedbackDelay<DT_DOUBLE>();
template ug_base* CreateFeedbackDelay<DT_BOOL>();
template ug_base* CreateFeedbackDelay<DT_INT64>();
template ug_base* CreateFeedbackDelay<DT_BLOB>();
