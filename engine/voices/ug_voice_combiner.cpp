/*
 * Only the aggregator flag is set here; the summing comes from the adder base.
 */
#include "engine/voices/ug_voice_combiner.h"

#include "engine/core/module_flags.h"

ug_voice_combiner::ug_voice_combiner()
{
    flags |= module_flags::kPolyphonicAggregator;
}
