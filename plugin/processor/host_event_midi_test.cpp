/*
 * Checks hostEventToMidi byte by byte: three-byte note and pressure messages, the 17-byte
 * note-expression wrapper, system-exclusive data passed through, and the empty result for other
 * event types. Each test builds an event with eventOfType, fills one union member and compares the
 * bytes midiOf copies out.
 */
#include "plugin/processor/host_event_midi.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace vst3;

// Copies the bytes out before `midi` goes out of scope, since they may point into its local
// buffer; an event with no MIDI form gives an empty vector.
std::vector<uint8_t> midiOf(const Event& event)
{
    HostEventMidi midi;
    hostEventToMidi(event, midi);
    return midi.bytes ? std::vector<uint8_t>(midi.bytes, midi.bytes + midi.size) : std::vector<uint8_t>{};
}

Event eventOfType(uint16 type)
{
    Event event{};
    event.type = type;
    // A nonzero sample offset shows that the offset never reaches the bytes.
    event.sampleOffset = 12;
    return event;
}

TEST(HostEventMidi, NotesAndPressureGoToChannelOneWhateverTheirChannel)
{
    Event on = eventOfType(Event::kNoteOnEvent);
    // Channel 4 and velocity 1.0 still give status 0x90 and data byte 1.0 * 127 = 0x7F.
    on.noteOn = {4, 60, 0.0f, 1.0f, 0, -1};
    EXPECT_EQ(midiOf(on), (std::vector<uint8_t>{0x90, 0x3C, 0x7F}));

    Event off = eventOfType(Event::kNoteOffEvent);
    off.noteOff = {9, 0x13C, 0.5f, -1, 0.0f}; // only the pitch's low 8 bits count
    EXPECT_EQ(midiOf(off), (std::vector<uint8_t>{0x80, 0x3C, 63}));

    Event pressure = eventOfType(Event::kPolyPressureEvent);
    // 0.999 * 127 = 126.87, which truncates to 126 rather than rounding to 127.
    pressure.polyPressure = {1, 61, 0.999f, 3};
    EXPECT_EQ(midiOf(pressure), (std::vector<uint8_t>{0xA0, 0x3D, 126}));
}

TEST(HostEventMidi, NoteExpressionIsTheSeventeenByteWrapper)
{
    Event event = eventOfType(Event::kNoteExpressionValueEvent);
    // Note id 300 keeps only its low byte, 0x2C, and value 0.5 gives 2047 = 0x7FF under type id 2.
    event.noteExpressionValue = {2, 300, 0.5};
    EXPECT_EQ(midiOf(event), (std::vector<uint8_t>{0xF0, 0x7F, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0xB0, 0x00,
                                                   0x2C, 0x00, 0xFF, 0x07, 0x20, 0x00, 0xF7}));

    // Value 1.0 gives all 12 bits, 4095 = 0xFFF, so with type id 0 the word's low bytes are FF 0F.
    event.noteExpressionValue = {0, 5, 1.0};
    const std::vector<uint8_t> full = midiOf(event);
    ASSERT_EQ(full.size(), 17u);
    EXPECT_EQ(full[12], 0xFF);
    EXPECT_EQ(full[13], 0x0F);
}

TEST(HostEventMidi, SystemExclusiveDataPassesAsIsAndOtherDataIsDropped)
{
    const uint8_t sysex[] = {0xF0, 0x43, 0x10, 0x4C, 0xF7};
    Event event = eventOfType(Event::kDataEvent);
    event.data = {sizeof(sysex), DataEvent::kMidiSysEx, sysex};
    HostEventMidi midi;
    hostEventToMidi(event, midi);
    // The pointer itself is compared: system-exclusive bytes pass through without a copy.
    EXPECT_EQ(midi.bytes, sysex);
    EXPECT_EQ(midi.size, 5);

    // A data type other than system exclusive has no MIDI form, and neither does a size of 0.
    event.data.type = 1;
    EXPECT_TRUE(midiOf(event).empty());
    event.data = {0, DataEvent::kMidiSysEx, sysex};
    EXPECT_TRUE(midiOf(event).empty());
}

TEST(HostEventMidi, OtherEventTypesHaveNoMidiForm)
{
    // 42 is a type the conversion's switch does not handle.
    for (const uint16 type : {uint16(Event::kNoteExpressionTextEvent), uint16(Event::kChordEvent),
                              uint16(Event::kScaleEvent), uint16(Event::kLegacyMIDICCOutEvent), uint16(42)})
    {
        EXPECT_TRUE(midiOf(eventOfType(type)).empty()) << type;
    }
}
} // namespace
