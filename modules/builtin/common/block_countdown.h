#pragma once
// Modules whose output settles write one more block (RefreshBlockSize sets the count), then sleep.
// [audio thread]

#include "engine/core/ug_base.h"

#include <cstdint>

// Counts `count` written samples off the module's block; once the block is written it sleeps.
inline void countDownBlockThenSleep(ug_base& module, int32_t count)
{
    module.blockCount -= count;
    if (module.blockCount <= 0)
        module.processRoutine = &ug_base::SleepWhenIdle;
}
