#pragma once
// Positions inside the current internal block, for routines that act at a sample inside their range
// and for modules that reach plug buffers without a buffer member. [audio thread]

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"

#include <cstdint>

// The absolute time of `position` in the current internal block.
inline int64_t timeAtPosition(const ug_base& module, int32_t position)
{
    return module.audioMaster->BlockStartClock() + position;
}

// An output's own sample buffer, or an input's source buffer; null while there is none.
inline float* samplesOf(const UPlug* plug)
{
    USampBlock* block = plug->SampleBlock();
    return block ? block->samples : nullptr;
}
