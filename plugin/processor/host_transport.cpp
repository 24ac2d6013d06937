/*
 * Copies the host's musical position, tempo, cycle bounds and time signature into the engine's
 * transport record, and rebuilds the record's flags from the context on each call.
 */
#include "plugin/processor/host_transport.h"

void updateTransport(TransportRecord& record, const vst3::ProcessContext& context, double sampleRate)
{
    using vst3::ProcessContext;
    using namespace host_transport;

    const bool playing = (context.state & ProcessContext::kPlaying) != 0;
    // The record's previous flags hold the last playing state, so kChanged is set only on the call
    // where playing starts or stops; a zeroed record counts as stopped.
    const bool wasPlaying = (record.flags & kPlaying) != 0;
    // Flags start afresh on each call, so cycle bits the context no longer sets are cleared.
    int32_t flags = kFieldsValid;
    if (context.state & ProcessContext::kCycleValid)
    {
        flags |= kCycleValid;
    }
    if (context.state & ProcessContext::kCycleActive)
    {
        flags |= kCycleActive;
    }
    if (playing != wasPlaying)
    {
        flags |= kChanged;
    }
    if (playing)
    {
        flags |= kPlaying;
    }

    record.sampleRate = sampleRate;
    record.ppqPos = context.projectTimeMusic;
    record.tempo = context.tempo;
    record.barStartPos = context.barPositionMusic;
    record.cycleStartPos = context.cycleStartMusic;
    record.cycleEndPos = context.cycleEndMusic;
    record.timeSigNumerator = context.timeSigNumerator;
    record.timeSigDenominator = context.timeSigDenominator;
    record.flags = flags;
}
