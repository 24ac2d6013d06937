/*
 * Passes MIDI messages from "MIDI In" to "MIDI Out" only when they fall inside the channel, note
 * and velocity ranges and the program-change switch set on its inputs. When Passes accepts a
 * message, ReceiveMidiMessage sends the same bytes unchanged at the current clock.
 */
#include "modules/builtin/midi/midi_filter.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

namespace
{
// MIDI Out comes right after MIDI In in DescribePins.
constexpr int32_t kMidiOutPlug = 1;
} // namespace

ug_base* ug_midi_filter::CreateInstance()
{
    return new ug_midi_filter();
}

void ug_midi_filter::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &midiIn, u"MIDI In", DIR_IN, DT_MIDI, u"", u"", 0, u"MIDI Input Plug", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", 0, u"MIDI Output Plug",
                      nullptr);
    constexpr int32_t kRange = PF_NONLINEAR_AUDIO_INPUT;
    AddPinDescription(pins, &channelLo_, u"Channel Lo", DIR_IN, DT_ENUM, u"1", u"range 1,16", kRange,
                      u"MIDI Channel Low", nullptr);
    AddPinDescription(pins, &channelHi_, u"Channel Hi", DIR_IN, DT_ENUM, u"16", u"range 1,16", kRange,
                      u"MIDI Channel Hi", nullptr);
    AddPinDescription(pins, &noteLo_, u"Note Lo", DIR_IN, DT_ENUM, u"0", u"range 0,127", kRange, u"Note Low",
                      nullptr);
    AddPinDescription(pins, &noteHi_, u"Note Hi", DIR_IN, DT_ENUM, u"127", u"range 0,127", kRange, u"Note Hi",
                      nullptr);
    AddPinDescription(pins, &velocityLo_, u"Velocity Lo", DIR_IN, DT_ENUM, u"0", u"range 0,127", kRange,
                      u"Velocity Low", nullptr);
    AddPinDescription(pins, &velocityHi_, u"Velocity Hi", DIR_IN, DT_ENUM, u"127", u"range 0,127", kRange,
                      u"Velocity Hi", nullptr);
    AddPinDescription(pins, &programChange_, u"Program Change", DIR_IN, DT_ENUM, u"1", u"Off,On", 0,
                      u"Program Change", nullptr);
}

void ug_midi_filter::ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes)
{
    if (Passes(byteCount, bytes))
        plugs[kMidiOutPlug]->SendValue(clock, byteCount, bytes);
}

bool ug_midi_filter::Passes(int32_t byteCount, const uint8_t* bytes) const
{
    const uint8_t status = bytes[0];
    // System messages carry no channel and always pass.
    if (status >= 0xF0)
        return true;
    const int32_t messageChannel = status & 0x0F;
    // Channels are 0 to 15 in the status byte but 1 to 16 on the pins, so Lo 3 and Hi 5 accept
    // channel bits 2 to 4.
    if (messageChannel < channelLo_ - 1 || messageChannel > channelHi_ - 1)
        return false;

    const int32_t kind = status & 0xF0;
    // Note-on and note-off with at least a key byte are checked against the note range.
    if ((kind == 0x90 || kind == 0x80) && byteCount >= 2)
    {
        const int32_t key = bytes[1];
        if (key < noteLo_ || key > noteHi_)
            return false;
        const int32_t velocity = byteCount >= 3 ? bytes[2] : 0;
        // Only a note-on with nonzero velocity is checked against the velocity range, so note-offs
        // and zero-velocity note-ons of an accepted key pass through.
        if (kind == 0x90 && velocity != 0 && (velocity < velocityLo_ || velocity > velocityHi_))
            return false;
    }
    // Program changes are dropped when the switch is off; every other kind that reaches here
    // passes.
    return kind != 0xC0 || programChange_ != 0;
}
