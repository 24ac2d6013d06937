/*
 * Decodes one MIDI message at a time into calls on a MidiDecoderTarget. Decode checks the status
 * byte and the length, then handles channel messages in its own switch or passes them to
 * ControlChange. It hands SysEx to SystemExclusive, which passes 17-byte wrapper messages on to
 * HighDefinitionWrapper. Plain notes and the wrapper share NoteOn and NoteOff, so both produce the
 * same route sequence. State carries across calls: the RPN/NRPN selection, the data-entry register
 * and table, and the velocity prefix that controller 88 sets and the next plain note-on uses up.
 */
#include "midi_input_decoder.h"

#include "midi_controller_ids.h"

#include "engine/events/resident_pages.h"

#include <algorithm>

namespace mc = midi_controller;

namespace
{
constexpr int32_t kNoteOff = 0x80;
constexpr int32_t kNoteOn = 0x90;
constexpr int32_t kPolyPressure = 0xA0;
constexpr int32_t kControlChange = 0xB0;
constexpr int32_t kProgramChange = 0xC0;
constexpr int32_t kChannelPressure = 0xD0;
constexpr int32_t kPitchBend = 0xE0;
constexpr int32_t kSystemExclusive = 0xF0;

constexpr int32_t kKeys = 128;
// Value 64 on the 7-bit scale; the tests expect about 0.503937, which is 64/127.
constexpr float kAllNotesOffReleaseVelocity = 64 * kMidi7BitScale;
// Maps the wrapper's 12-bit fields onto 0-1, so 4095 gives exactly 1.
constexpr float kWrapperScale = 1.0f / 4095.0f;

// Bytes each channel message needs (status included).
int32_t channelMessageLength(int32_t kind)
{
    return (kind == kProgramChange || kind == kChannelPressure) ? 2 : 3;
}
} // namespace

MidiInputDecoder::MidiInputDecoder()
{
    PrepareDataEntry();
}

void MidiInputDecoder::PrepareDataEntry()
{
    // A second call keeps the existing table and its values.
    if (dataEntry_)
        return;
    // Every data-entry value (64 KiB) is written now: the table's pages made resident in one call
    // first, rather than a page fault each.
    dataEntry_ = std::make_unique_for_overwrite<uint16_t[]>(kDataEntryKeys);
    resident_pages::makeResident(dataEntry_.get(), kDataEntryKeys * sizeof(uint16_t));
    // make_unique_for_overwrite leaves the values uninitialised, so this fill is what makes every
    // key start at 0.
    std::fill_n(dataEntry_.get(), kDataEntryKeys, uint16_t{0});
}

uint16_t& MidiInputDecoder::DataEntryValue(uint16_t key)
{
    // Without a table, every key, selected or not, reads and writes the one shared value.
    if (!dataEntry_)
        return sharedEntry_;
    // NRPN keys are 0-0x3FFF and RPN keys 0x4000-0x7FFF. Nothing selected (0xFFFF) goes to index
    // 0x8000, the last of the 0x8001 slots.
    return dataEntry_[key == kNoneSelected ? kDataEntryKeys - 1 : key];
}

void MidiInputDecoder::Decode(MidiDecoderTarget& target, const uint8_t* m, int32_t n, bool fromRedirect,
                              bool handleNotes)
{
    // Running status is not supported, so a message that starts with a data byte is dropped, as is
    // a null or empty buffer.
    if (m == nullptr || n < 1 || m[0] < 0x80)
        return; // no running status

    if (m[0] == kSystemExclusive)
    {
        SystemExclusive(target, m, n, fromRedirect, handleNotes);
        return;
    }

    // The channel nibble is dropped here, so every channel is decoded alike.
    int32_t kind = m[0] & 0xF0;
    // Statuses 0xF1-0xFF mask to kSystemExclusive and are ignored. So is a channel message shorter
    // than its length, such as a 2-byte note-on.
    if (kind == kSystemExclusive || n < channelMessageLength(kind))
        return;
    const int32_t d1 = m[1] & 0x7F;
    // Only program change and channel pressure are 2 bytes; for them d2 is 0.
    const int32_t d2 = n > 2 ? (m[2] & 0x7F) : 0;
    // A note-on with velocity 0 is a note-off. Reading m[2] is in range because note-on needs 3
    // bytes.
    if (kind == kNoteOn && m[2] == 0)
        kind = kNoteOff;

    const bool plain = !fromRedirect;
    switch (kind)
    {
    case kNoteOn:
        if (handleNotes)
        {
            // The 7-bit velocity becomes the high part of a 14-bit value with the prefix below it.
            // Velocity 100 with prefix 1 gives 12801, and the tests expect 12801/16383.
            const float velocity = static_cast<float>((d2 << 7) + velocityPrefix_) * kMidi14BitScale;
            velocityPrefix_ = 0;
            NoteOn(target, d1, velocity);
        }
        break;
    case kNoteOff:
        if (handleNotes)
            NoteOff(target, d1, static_cast<float>(d2) * kMidi7BitScale);
        break;
    case kPolyPressure:
        if (handleNotes)
            target.Route(mc::makeId(mc::kPolyAftertouch, d1), static_cast<float>(d2) * kMidi7BitScale, true,
                         true);
        break;
    case kChannelPressure:
        if (handleNotes)
            target.Route(mc::makeId(mc::kChannelPressure), static_cast<float>(d1) * kMidi7BitScale, true,
                         true);
        break;
    case kPitchBend:
    {
        // Centre (LSB 0, MSB 0x40) gives 0, so normalized is exactly 0.5.
        const int32_t v = ((d2 - 64) << 7) + d1; // -8192 to 8191
        // The bottom value, -8192, lands just under 0 with the tests' 1/16382 scale, hence the
        // clamp; the top value, 8191, gives 1.0.
        const float normalized = std::max(0.0f, static_cast<float>(v) * kMidiBendScale + 0.5f);
        // Bend is routed even without handleNotes; hostControlFlag follows handleNotes and
        // plainFlag is false when redirected.
        target.Route(mc::makeId(mc::kBender), normalized, handleNotes, plain);
        break;
    }
    case kProgramChange:
        if (!fromRedirect)
            target.ChangeProgram(d1);
        break;
    case kControlChange:
        ControlChange(target, d1, d2, fromRedirect, handleNotes);
        break;
    default:
        break;
    }
}

void MidiInputDecoder::NoteOn(MidiDecoderTarget& target, int32_t key, float velocity)
{
    target.Route(mc::makeId(mc::kVelocityKeyOn, key), velocity, true, true);
    target.Route(mc::makeId(mc::kPolyAftertouch, key), 0.0f, true, true);
    target.Route(mc::makeId(mc::kGate, key), 1.0f, true, true);
}

void MidiInputDecoder::NoteOff(MidiDecoderTarget& target, int32_t key, float releaseVelocity)
{
    target.Route(mc::makeId(mc::kGate, key), 0.0f, true, true);
    target.Route(mc::makeId(mc::kVelocityKeyOff, key), releaseVelocity, true, true);
}

void MidiInputDecoder::ControlChange(MidiDecoderTarget& target, int32_t c, int32_t value, bool fromRedirect,
                                     bool handleNotes)
{
    // Controllers 98-101 set an NRPN or RPN number 7 bits at a time and route nothing. Selecting
    // one kind clears the other, so at most one is selected.
    switch (c)
    {
    case 98:
        setMidi14Lsb(nrpn_, value);
        rpn_ = kNoneSelected;
        return;
    case 99:
        setMidi14Msb(nrpn_, value);
        rpn_ = kNoneSelected;
        return;
    case 100:
        setMidi14Lsb(rpn_, value);
        nrpn_ = kNoneSelected;
        return;
    case 101:
        setMidi14Msb(rpn_, value);
        nrpn_ = kNoneSelected;
        return;
    default:
        break;
    }

    int32_t id;
    float normalized;
    if (c == 6 || c == 38)
    {
        // With nothing selected this is 0xFFFF | 0x4000, which is still kNoneSelected. RPN 1 gives
        // key 0x4001.
        const uint16_t key = nrpn_ != kNoneSelected ? nrpn_ : static_cast<uint16_t>(rpn_ | 0x4000);
        uint16_t& stored = DataEntryValue(key);
        // The register is loaded from the table so an LSB edit keeps the stored MSB: MSB 2 then
        // LSB 5 gives 2*128+5 = 261, and switching numbers and back resumes each value.
        dataEntryRegister_ = stored;
        if (c == 6)
            setMidi14Msb(dataEntryRegister_, value);
        else
            setMidi14Lsb(dataEntryRegister_, value);
        stored = dataEntryRegister_;
        normalized = static_cast<float>(dataEntryRegister_) * kMidi14BitScale;
        // With nothing selected, both 6 and 38 route under controller 6.
        if (rpn_ != kNoneSelected)
            id = mc::makeId(mc::kRpn, rpn_);
        else if (nrpn_ != kNoneSelected)
            id = mc::makeId(mc::kNrpn, nrpn_);
        else
            id = mc::makeId(mc::kControlChange, 6);
    }
    else
    {
        id = mc::makeId(mc::kControlChange, c);
        // The value is multiplied by 128 and then scaled by kMidiCcScale; the tests expect
        // 1/16256, so 127 gives exactly 1.0. The min keeps rounding from passing 1.
        normalized = std::min(static_cast<float>(value * 128) * kMidiCcScale, 1.0f);
    }

    // A redirect module's controllers still update decoder state but are not routed here.
    if (!fromRedirect)
        target.Route(id, normalized, true, true);

    switch (c)
    {
    case 64:
    case 69:
        // Hold pedals route a second time under handleNotes and !fromRedirect, so a plain message
        // with notes gives two identical routes.
        target.Route(mc::makeId(mc::kControlChange, c), static_cast<float>(value) * kMidi7BitScale,
                     handleNotes, !fromRedirect);
        if (handleNotes)
            target.SetHoldPedal(value >= 64);
        break;
    case 88:
        // Kept until the next plain note-on or controller 121.
        velocityPrefix_ = value;
        break;
    case 120: // all sound off
        // With value 0, only the controller's own route above remains.
        if (handleNotes && value != 0)
        {
            for (int32_t key = 0; key < kKeys; ++key)
            {
                target.Route(mc::makeId(mc::kGate, key), 0.0f, true, true);
                target.KillKey(key);
            }
        }
        break;
    case 121: // reset all controllers
        // The RPN/NRPN selection and the stored data-entry values are kept.
        velocityPrefix_ = 0;
        dataEntryRegister_ = 0;
        if (!fromRedirect)
        {
            for (int32_t controller = 0; controller < 120; ++controller)
                target.Route(mc::makeId(mc::kControlChange, controller), 0.0f, true, true);
        }
        break;
    case 123: // all notes off
        if (handleNotes)
        {
            for (int32_t key = 0; key < kKeys; ++key)
            {
                // For each key, release velocity is routed before gate-off, the reverse of
                // NoteOff.
                target.Route(mc::makeId(mc::kVelocityKeyOff, key), kAllNotesOffReleaseVelocity, true, true);
                target.Route(mc::makeId(mc::kGate, key), 0.0f, true, true);
            }
        }
        break;
    default:
        break;
    }
}

void MidiInputDecoder::SystemExclusive(MidiDecoderTarget& target, const uint8_t* m, int32_t n,
                                       bool fromRedirect, bool handleNotes)
{
    // The wrapper is recognised only at exactly 17 bytes with this header; a 16-byte one falls
    // through to the general checks.
    if (n == 17 && m[1] == 0x7F && m[2] == 0 && m[3] == 0x70 && m[4] == 0)
    {
        HighDefinitionWrapper(target, m, fromRedirect, handleNotes);
        return;
    }
    if (n < 2)
        return;

    int32_t manufacturer = m[1];
    if (manufacturer == 0)
    {
        if (n < 4)
            return;
        // Manufacturer 0 means a three-byte id: the next two bytes form one number, so 0x01 0x02
        // gives 0x0102.
        manufacturer = (m[2] << 8) + m[3];
    }

    if (manufacturer == 0x41)
    {
        // Takes the third byte from the end, which is m[8] in an 11-byte message.
        if (n >= 3)
            target.Route(mc::makeId(mc::kRolandSysex), static_cast<float>(m[n - 3]) * kMidi7BitScale, true,
                         true);
        return;
    }

    // Only universal SysEx (0x7E, 0x7F) goes further, and only when notes are handled.
    if (!handleNotes || (manufacturer != 0x7E && manufacturer != 0x7F) || n < 4)
        return;

    if (m[3] == 8)
    {
        if (n >= 5)
            target.ApplyTuningSysex(m, n);
    }
    else if (manufacturer == 0x7F && m[3] == 0x0A && n >= 9)
    {
        // Key-based instrument control: key m[6], controller m[7], value m[8].
        const int32_t key = m[6];
        // m[6] is a byte, so only 128-255 need rejecting.
        if (key >= kKeys)
            return;
        int32_t controllerClass = mc::kPerNoteExpression;
        int32_t number;
        // Each known controller maps to a number placed above the key: controller 1 gives number
        // 4, so key 60 becomes (4 << 16) | 60. Unknown controllers are dropped.
        switch (m[7])
        {
        case 1:
            number = 4;
            break;
        case 7:
            number = 0;
            break;
        case 10:
            number = 1;
            break;
        case 74:
            number = 5;
            break;
        case 77:
            number = 3;
            break;
        case 65:
            controllerClass = mc::kPerKeyController;
            number = 0x14;
            break;
        case 120:
            target.KillKey(key);
            return;
        default:
            return;
        }
        target.Route(mc::makeId(controllerClass, (number << 16) | key),
                     static_cast<float>(m[8]) * kMidi7BitScale, true, true);
    }
}

void MidiInputDecoder::HighDefinitionWrapper(MidiDecoderTarget& target, const uint8_t* m, bool fromRedirect,
                                             bool handleNotes)
{
    const int32_t status = m[8] & 0xF0;
    const int32_t key = m[10]; // 0xFF: no key
    // A little-endian word is read from bytes 12-15. hi is its top 12 bits and lo its bottom 12;
    // bits 12-19 are not read.
    const uint32_t w = static_cast<uint32_t>(m[12]) | (static_cast<uint32_t>(m[13]) << 8) |
                       (static_cast<uint32_t>(m[14]) << 16) | (static_cast<uint32_t>(m[15]) << 24);
    const int32_t hi = static_cast<int32_t>(w >> 20);
    const int32_t lo = static_cast<int32_t>(w & 0xFFF);

    switch (status)
    {
    case kNoteOn:
        // The velocity prefix is neither used nor cleared here, and key 0xFF or any key over 127
        // is dropped.
        if (handleNotes && key < kKeys)
            NoteOn(target, key, static_cast<float>(hi) * kWrapperScale);
        break;
    case kNoteOff:
        if (handleNotes && key < kKeys)
            NoteOff(target, key, static_cast<float>(hi) * kWrapperScale);
        break;
    case kControlChange:
        // Key 0xFF means a controller tied to no key, and hi is its number, which may exceed 127:
        // hi 1000 with lo 4095 routes controller 1000 at 1.0.
        if (key == 0xFF)
        {
            if (!fromRedirect)
                target.Route(mc::makeId(mc::kControlChange, hi), static_cast<float>(lo) * kWrapperScale, true,
                             true);
        }
        else if (handleNotes && key < kKeys)
        {
            if (hi == 300)
                target.SetUserControl2Raw(key, static_cast<float>(lo));
            else
                target.Route(((0x1F00 | (hi & 0xFF)) << 16) | key, static_cast<float>(lo) * kWrapperScale,
                             true, true);
        }
        break;
    default:
        break;
    }
}
