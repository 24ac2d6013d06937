#pragma once
// The host's channel pointers of one process call, gathered bus by bus into the flat list of
// channels the engine reads and writes.

#include "vst/processor.h"

#include <cstdint>
#include <vector>

// Gathers the channel pointers of the host's `busCount` buses at `buses` into `channels`: each
// declared bus (`busWidths`, one or two channels each, as many in all as `channels` holds) keeps its
// slots, and a bus or channel the host gives no buffer for (a missing bus, a null channel list, fewer
// channels than declared) leaves its slots null (silence in, discarded out); channels a bus gives
// beyond its declared width are not read. Answers the number of slots. A host may hand other
// pointers in every block: everything is read again each call. [audio thread]
int32_t gatherHostChannels(vst3::AudioBusBuffers* buses, vst3::int32 busCount,
                           const std::vector<int32_t>& busWidths, std::vector<float*>& channels);
