/*
 * Turns one host event into MIDI bytes held in a caller-owned HostEventMidi. Notes and poly
 * pressure become three bytes, and note-expression values become the wrapper; both are built in
 * its local buffer. System-exclusive data is pointed at where the event holds it.
 */
#include "plugin/processor/host_event_midi.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
using namespace vst3;

// A velocity or pressure (0 to 1) as a 7-bit data byte, truncated.
uint8_t sevenBit(float v)
{
    // NaN and negatives fail the first test and become 0, so the byte stays in 0 to 127; for
    // example, 0.5 * 127 = 63.5 truncates to 63.
    const float clamped = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(clamped * 127.0f));
}

// Only the pitch's low byte is kept, so a pitch of 0x13C gives 0x3C.
void threeBytes(HostEventMidi& out, uint8_t status, int16 pitch, float amount)
{
    out.local[0] = status;
    out.local[1] = static_cast<uint8_t>(pitch & 0xFF);
    out.local[2] = sevenBit(amount);
    out.bytes = out.local;
    out.size = 3;
}

void noteExpression(HostEventMidi& out, const NoteExpressionValueEvent& e)
{
    static constexpr uint8_t kHead[12] = {0xF0, 0x7F, 0x00, 0x70, 0x00, 0x00,
                                          0x00, 0x00, 0xB0, 0x00, 0x00, 0x00};
    std::memcpy(out.local, kHead, sizeof(kHead));
    out.local[10] = static_cast<uint8_t>(e.noteId & 0xFF);
    const double clamped = e.value >= 0.0 ? std::min(e.value, 1.0) : 0.0;
    const auto t = static_cast<int32_t>(clamped * 4095.0);
    // Type id 2 and value 0.5 give t = 2047 (0x7FF) and word 0x002007FF, which is stored below low
    // byte first as FF 07 20 00.
    const uint32_t word = (static_cast<uint32_t>(e.typeId) << 20) | (static_cast<uint32_t>(t) & 0xFFF);
    for (int i = 0; i < 4; ++i)
    {
        out.local[12 + i] = static_cast<uint8_t>((word >> (8 * i)) & 0xFF);
    }
    out.local[16] = 0xF7;
    out.bytes = out.local;
    out.size = HostEventMidi::kNoteExpressionSize;
}
} // namespace

void hostEventToMidi(const Event& event, HostEventMidi& out)
{
    // Cleared first so that a reused `out` never keeps an earlier event's bytes when this event
    // has no MIDI form.
    out.bytes = nullptr;
    out.size = 0;
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        threeBytes(out, 0x90, event.noteOn.pitch, event.noteOn.velocity);
        break;
    case Event::kNoteOffEvent:
        threeBytes(out, 0x80, event.noteOff.pitch, event.noteOff.velocity);
        break;
    case Event::kPolyPressureEvent:
        threeBytes(out, 0xA0, event.polyPressure.pitch, event.polyPressure.pressure);
        break;
    case Event::kDataEvent:
        // The upper bound keeps the size within the int32_t `out.size`.
        if (event.data.type == DataEvent::kMidiSysEx && event.data.bytes && event.data.size > 0 &&
            event.data.size <= static_cast<uint32>(std::numeric_limits<int32_t>::max()))
        {
            out.bytes = event.data.bytes;
            out.size = static_cast<int32_t>(event.data.size);
        }
        break;
    case Event::kNoteExpressionValueEvent:
        noteExpression(out, event.noteExpressionValue);
        break;
    default:
        break;
    }
}
