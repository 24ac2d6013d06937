#pragma once
// The internal block size: every host block is cut into slices on this grid (audio_master_base.h).

#include <cstdint>

// The internal block size for a host maximum block size of `hostMaximum` samples: an exact divisor
// of it near 96 samples (the smallest divisor of at least 96, or a divisor a little below 96 when
// that one is close enough); a maximum below 96 is used whole. A maximum of 0 or less (a host that
// reports none) gives 96, so the slicing of a host block always advances. [any thread]
int32_t ComputeInternalBlockSize(int32_t hostMaximum);
