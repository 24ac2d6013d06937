#pragma once
// The host's transport in the record the engine reads (the VST 2.4 time-information layout).

#include "engine/events/transport_record.h"
#include "vst/process_context.h"

namespace host_transport
{
// Record flags: position, tempo, bar and time-signature fields valid; transport changed, playing,
// cycle active; cycle fields valid.
inline constexpr int32_t kFieldsValid = 0x2E00;
inline constexpr int32_t kChanged = 0x1;
inline constexpr int32_t kPlaying = 0x2;
inline constexpr int32_t kCycleActive = 0x4;
inline constexpr int32_t kCycleValid = 0x1000;
} // namespace host_transport

// Updates `record` from the host's process context: quarter-note position, tempo, bar start,
// cycle, time signature and flags; `sampleRate` is the processing setup's, not the context's.
// The changed flag is set when the context's playing state differs from the record's previous
// flags. Sample position, nanoseconds, SMPTE fields and samples to next clock are left as they are.
// [audio thread]
void updateTransport(TransportRecord& record, const vst3::ProcessContext& context, double sampleRate);
