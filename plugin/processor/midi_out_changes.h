#pragma once
// The patch's MIDI output after a host block, handed to the host as output parameter changes: a
// control change on MIDI channel 1 becomes a point of host parameter 10000 + controller, at the
// message's offset into the block, with the value / 127. Everything else the patch sent (other
// statuses and channels, system exclusive) is read and dropped.

#include "vst/parameter_changes.h"

#include <cstdint>

class MidiOutRing;

// Takes from `ring` every record stamped before the end of the block that started at sample clock
// `blockStart` and lasts `sampleCount` samples; later records stay for a later block. A record
// stamped before the block lands at offset 0. Nothing is read when `changes` is null. Records are
// dropped when their controller byte is 128 or more or when the host gives no queue for the id.
// [audio thread, no allocation]
void midiOutToParameterChanges(MidiOutRing& ring, int64_t blockStart, int32_t sampleCount,
                               vst3::IParameterChanges* changes);
