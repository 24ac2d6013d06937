#pragma once
// Host events as the MIDI bytes the engine takes. Every message is on MIDI channel 1 whatever the
// event's channel; the event's bus and musical position are not used.

#include "vst/events.h"

#include <cstdint>

// The MIDI form of one host event.
struct HostEventMidi
{
    // The note-expression message: a 17-byte system-exclusive wrapper that the patch manager
    // decodes as a high-definition controller message.
    static constexpr int32_t kNoteExpressionSize = 17;

    // Null when the event has no MIDI form (an event type other than note on, note off, MIDI
    // system exclusive data, poly pressure and note-expression value). Points into `local`, or into
    // the event's own bytes for system exclusive data.
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    uint8_t local[kNoteExpressionSize] = {};
};

// Fills `out` for `event`:
//   note on        0x90, pitch & 0xFF, velocity * 127 truncated
//   note off       0x80, pitch & 0xFF, velocity * 127 truncated
//   data           MIDI system exclusive only: the event's bytes and size (none when empty)
//   poly pressure  0xA0, pitch & 0xFF, pressure * 127 truncated
//   note expression value   F0 7F 00 70 00 00 00 00 B0 00 (note id & 0xFF) 00, then the int32
//                  (type id << 20) | (value * 4095 truncated & 0xFFF) little-endian, then F7
// Velocities and pressures are taken in single precision and clamped to 0 to 1 first.
// [audio thread, no allocation]
void hostEventToMidi(const vst3::Event& event, HostEventMidi& out);
