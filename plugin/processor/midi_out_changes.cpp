/*
 * Turns the patch's MIDI output for one host block into output parameter points, draining the ring
 * in time order up to the block's end.
 */
#include "plugin/processor/midi_out_changes.h"

#include "engine/master/midi_out_ring.h"
#include "plugin/protocol/host_parameter_ids.h"

#include <algorithm>
#include <array>

void midiOutToParameterChanges(MidiOutRing& ring, int64_t blockStart, int32_t sampleCount,
                               vst3::IParameterChanges* changes)
{
    MidiOutRing::Record record{};
    // A null `changes` returns before Peek, so the ring is left untouched; an empty ring returns
    // without asking the host for anything.
    if (!changes || !ring.Peek(record))
    {
        return;
    }
    // One output queue per controller number, asked of the host at the first point for it.
    std::array<vst3::IParamValueQueue*, 128> queues{};
    do
    {
        const int64_t offset = record.time - blockStart;
        // The record is not popped, so it and every record behind it wait in the ring for the next
        // block.
        if (offset >= sampleCount)
        {
            return;
        }
        // Only status 0xB0 with at least three bytes qualifies; other channels, notes and system
        // exclusive fall through to Pop.
        if (record.byteCount >= 3 && record.bytes[0] == 0xB0 && record.bytes[1] < 128)
        {
            const uint8_t controller = record.bytes[1];
            vst3::IParamValueQueue*& queue = queues[controller];
            if (!queue)
            {
                // If the host gives no queue, the entry stays null and the host is asked again at
                // this controller's next record.
                vst3::int32 index = 0;
                queue = changes->addParameterData(host_parameter_ids::ofController(controller), index);
            }
            if (queue)
            {
                // Caps a value byte above 127; a byte of 100 gives 100 / 127 ≈ 0.787.
                const int value = std::min<int>(record.bytes[2], 127);
                vst3::int32 index = 0;
                // A record stamped before the block has a negative offset and is placed at sample
                // 0.
                queue->addPoint(static_cast<vst3::int32>(std::max<int64_t>(offset, 0)), value * (1.0 / 127.0),
                                index);
            }
        }
        // Popped whether or not a point was added, so unusable records never block the ring.
        ring.Pop();
    } while (ring.Peek(record));
}
