/*
 * Turns changes of a container's MIDI-bound parameters into MIDI messages on "MIDI Out".
 * SendParameterChange first applies the class filter and the program-change rule, then branches on
 * the controller class. Control change, RPN and NRPN go through SendController and need a started,
 * connected output. System-exclusive texts are built by sysexBytes into a fixed buffer. Bend and
 * pressures go out directly through SendMidi. The per-key classes fill per-key tables that a later
 * key-gate change turns into a note-on or note-off. Repeats are suppressed against the caller's
 * lastSent record.
 */
#include "engine/automation/ug_patch_automator_out.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/automation/ug_patch_automator.h"
#include "engine/core/module_flags.h"
#include "engine/parameters/midi_controller_ids.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
// Controller classes (bits 24-31 of a controller id).
constexpr int32_t kClassControlChange = 2;
constexpr int32_t kClassRpn = 3;
constexpr int32_t kClassNrpn = 4;
constexpr int32_t kClassSysex = 5;
constexpr int32_t kClassBender = 6;
constexpr int32_t kClassChannelPressure = 7;
constexpr int32_t kClassKeyPitch = 0x13;
constexpr int32_t kClassKeyGate = 0x14;
constexpr int32_t kClassKeyVelocityOn = 0x15;
constexpr int32_t kClassKeyVelocityOff = 0x16;
constexpr int32_t kClassKeyPressure = 0x17;

// The lastSent value meaning that nothing has been compared yet.
constexpr int32_t kNothingSent = 0x7FFFFFFF;
// A text that would give more bytes is cut at this count.
constexpr size_t kMaxSysexBytes = 64;

// A normalised value scaled to 0..range and rounded; values outside 0..1 are held at the ends.
int32_t scaled(float normalized, int32_t range)
{
    const float x = std::isnan(normalized) ? 0.0f : std::clamp(normalized, 0.0f, 1.0f);
    // Examples: 0.5 gives 63.5 + 0.5 = 64 for range 127, and 8191.5 + 0.5 = 8192 for range 16383.
    return static_cast<int32_t>(x * static_cast<float>(range) + 0.5f);
}

// The bytes of a system-exclusive text: two characters per byte, high nibble first. Hex digits
// (upper case) stand for themselves; "v" is the 7-bit value, "M" the high and "L" the low 7 bits of
// the 14-bit value, "m" the channel, "S" the checksum over the bytes from the sixth on. Other
// characters are skipped. `compare` gets the last of the 7- or 14-bit value used. The bytes go to a
// fixed buffer (nothing is allocated on the audio thread); answers their count.
size_t sysexBytes(const std::u16string& text, int32_t value7, int32_t value14, int32_t channel,
                  int32_t& compare, std::array<uint8_t, kMaxSysexBytes>& bytes)
{
    size_t count = 0;
    compare = kNothingSent;
    // The first nibble of a pending byte, or -1 when none is pending.
    int32_t high = -1;
    for (char16_t c : text)
    {
        if (count == kMaxSysexBytes)
            break;
        int32_t source = 0; // a value placed like "v": (value >> 4) & 7 high, value & 0xF low
        bool isValue = true;
        int32_t nibble = 0;
        if (c >= u'0' && c <= u'9')
        {
            isValue = false;
            nibble = c - u'0';
        }
        else if (c >= u'A' && c <= u'F')
        {
            isValue = false;
            nibble = c - u'A' + 10;
        }
        else if (c == u'm')
        {
            isValue = false;
            nibble = channel & 0xF;
        }
        else if (c == u'v')
        {
            // A value letter gives the nibble for the position it lands in. For "vv" with 127, the
            // first gives (127 >> 4) & 7 = 7 and the second 127 & 0xF = 15, so the byte is 0x7F.
            source = value7;
            compare = value7;
        }
        else if (c == u'M')
        {
            // For "MM" with 8192: 8192 >> 7 = 64, which gives 0x40. "LL" with 8192 gives 0 and 0,
            // so the byte is 0x00.
            source = value14 >> 7;
            compare = value14;
        }
        else if (c == u'L')
        {
            source = value14;
            compare = value14;
        }
        else if (c == u'S')
        {
            int32_t sum = 0;
            for (size_t i = 5; i < count; ++i)
                sum += bytes[i];
            // Example: bytes 40 00 7F 7F from the sixth on sum to 318, whose low 7 bits are 62, so
            // the checksum is 66 (0x42). When those bits are 0 the source is 128, and the byte
            // comes out as 0x00.
            source = 128 - (sum & 0x7F);
        }
        else
        {
            // Spaces and other characters are skipped and leave a pending nibble in place, so "4
            // 1" still gives 0x41.
            continue;
        }
        if (isValue)
            nibble = high < 0 ? (source >> 4) & 7 : source & 0xF;
        if (high < 0)
        {
            high = nibble;
        }
        else
        {
            // A nibble left unpaired at the end is dropped.
            bytes[count++] = static_cast<uint8_t>((high << 4) | nibble);
            high = -1;
        }
    }
    return count;
}
} // namespace

ug_patch_automator_out::ug_patch_automator_out()
{
    for (int32_t k = 0; k < 128; ++k)
        pitch_[k] = static_cast<float>(k) * (1.0f / 127.0f);
    noteOnVelocity_.fill(0.5f);
    noteOffVelocity_.fill(0.5f);
    noteSent_.fill(-1);
}

void ug_patch_automator_out::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &channelPin_, u"Channel", DIR_IN, DT_ENUM, u"0", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel selection", nullptr);
    AddPinDescription(pins, &hiddenInput_, u"Hidden Input", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"Hidden Output", DIR_OUT, DT_MIDI, u"0", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, &sendAllPin_, u"Send All On Patch Change", DIR_IN, DT_BOOL, u"0", u"",
                      PF_MINIMISED, u"", nullptr);
}

int32_t ug_patch_automator_out::Start()
{
    midiOut_ = FindPlugByName(u"MIDI Out");
    // The module sleeps until a send wakes it.
    processRoutine = &ug_base::SleepWhenIdle;
    return ug_base::Start();
}

void ug_patch_automator_out::SendMidi(const uint8_t* bytes, int32_t length)
{
    Wake();
    if (midiOut_)
        midiOut_->SendValue(clock, length, bytes);
    // Recorded even without a plug, so the ordering check in SendParameterChange also counts
    // messages sent this way.
    lastMessageTime_ = clock;
}

void ug_patch_automator_out::SendController(int64_t time, int32_t number, int32_t value)
{
    if (!midiOut_)
        return;
    const uint8_t status = static_cast<uint8_t>(0xB0 | OutputChannel());
    const uint8_t message[3] = {status, static_cast<uint8_t>(number & 0x7F),
                                static_cast<uint8_t>((value >> 7) & 0x7F)};
    midiOut_->SendValue(time, 3, message);

    int32_t lowNumber = -1;
    // Data entry (6), NRPN select (99) and RPN select (101) are followed by their low-byte
    // partners 38, 98 and 100.
    if (number == 6)
        lowNumber = 38;
    else if (number == 99)
        lowNumber = 98;
    else if (number == 101)
        lowNumber = 100;
    if (lowNumber < 0)
        return;
    const uint8_t low[3] = {status, static_cast<uint8_t>(lowNumber), static_cast<uint8_t>(value & 0x7F)};
    midiOut_->SendValue(time, 3, low);
}

void ug_patch_automator_out::SendProgramChange(int32_t program)
{
    Wake();
    if (!midiOut_)
        return;
    // A program number outside 0..127 must not make a status byte of its data byte.
    const uint8_t message[2] = {0xC0, static_cast<uint8_t>(program & 0x7F)};
    midiOut_->SendValue(clock, 2, message);
}

void ug_patch_automator_out::SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                                                 const std::u16string& sysex, bool fromProgramChange,
                                                 int32_t* lastSent)
{
    // The classes answered below; a parameter reports nothing of any other (ReportToMidiAutomator).
    if (!midi_controller::reachesMidiOutput(midi_controller::classOf(controllerId)))
        return;
    if (fromProgramChange)
    {
        // A value from a program change is sent only when a patch automator exists and has its
        // flag on; a failed cast drops the value.
        auto* automator = patchManagerContainer
                              ? dynamic_cast<ug_patch_automator*>(patchManagerContainer->PatchAutomator())
                              : nullptr;
        if (!automator || !automator->SendsAllOnPatchChange())
            return;
    }
    const int32_t channel = OutputChannel();
    const auto controllerClass = static_cast<int32_t>(static_cast<uint32_t>(controllerId) >> 24);
    int32_t unused = kNothingSent;
    // With a null lastSent, the repeat checks compare against a local, so nothing is remembered
    // between calls.
    int32_t& last = lastSent ? *lastSent : unused;

    switch (controllerClass)
    {
    case kClassControlChange:
    case kClassRpn:
    case kClassNrpn:
    {
        // Returning here comes before the last value is updated, so a value dropped here is not
        // remembered either.
        if (!midiOut_ || midiOut_->connections.empty() || (flags & module_flags::kStarted) == 0)
            return;
        Wake();
        const int64_t t = clock;
        // A message that would be stamped before the last one sent is dropped.
        if (lastMessageTime_ > t)
            return;
        lastMessageTime_ = t;
        if (controllerClass == kClassControlChange)
        {
            // The 7-bit value is shifted into the high position, because SendController sends only
            // the high 7 bits for plain numbers.
            const int32_t v = scaled(normalized, 127) << 7;
            if (v == last)
                return;
            last = v;
            SendController(t, controllerId & 0x7F, v);
            return;
        }
        if (lastSelection_ != controllerId)
        {
            // The parameter is selected only when the id changes. For NRPN 0x123, 99 carries
            // (0x123 >> 7) & 0x7F = 2 and 98 carries 0x23.
            SendController(t, controllerClass == kClassRpn ? 101 : 99, controllerId & 0x3FFF);
            lastSelection_ = controllerId;
        }
        const int32_t v = scaled(normalized, 16383);
        if (v == last)
            return;
        last = v;
        SendController(t, 6, v);
        return;
    }
    case kClassSysex:
    {
        int32_t compare = kNothingSent;
        std::array<uint8_t, kMaxSysexBytes> bytes;
        const size_t count =
            sysexBytes(sysex, scaled(normalized, 127), scaled(normalized, 16383), channel, compare, bytes);
        // A text without value letters leaves compare at kNothingSent, so it is sent every time. A
        // text that gives no bytes is recorded but sends nothing.
        if (compare == last && compare != kNothingSent)
            return;
        last = compare;
        if (count > 0)
            SendMidi(bytes.data(), static_cast<int32_t>(count));
        return;
    }
    case kClassBender:
    {
        const int32_t w = scaled(normalized, 16383);
        if (w == last)
            return;
        last = w;
        // Pitch bend sends the low 7 bits first. For example, 0.5 gives 8192, which sends 0x00
        // then 0x40.
        const uint8_t message[3] = {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(w & 0x7F),
                                    static_cast<uint8_t>((w >> 7) & 0x7F)};
        SendMidi(message, 3);
        return;
    }
    case kClassChannelPressure:
    {
        const int32_t v = scaled(normalized, 127);
        if (v == last)
            return;
        last = v;
        const uint8_t message[2] = {static_cast<uint8_t>(0xD0 | channel), static_cast<uint8_t>(v)};
        SendMidi(message, 2);
        return;
    }
    default:
        break;
    }

    if (index < 0 || index >= 128)
        return;
    switch (controllerClass)
    {
    case kClassKeyPitch:
        // The pitch and velocity classes only store a value; it shapes the next key-gate message.
        pitch_[index] = normalized;
        return;
    case kClassKeyVelocityOn:
        noteOnVelocity_[index] = normalized;
        return;
    case kClassKeyVelocityOff:
        noteOffVelocity_[index] = normalized;
        return;
    case kClassKeyGate:
    {
        // Any positive value is gate on. Comparing 127 or 0 with last suppresses a repeated on or
        // off.
        const bool on = normalized > 0.0f;
        const int32_t compare = on ? 127 : 0;
        if (compare == last)
            return;
        last = compare;
        uint8_t message[3];
        if (on)
        {
            // Example: a key pitch of 64/127 gives note 64. The note-on velocity is then read at
            // index 64, the note number, not at the key.
            const int32_t note = scaled(pitch_[index], 127);
            noteSent_[index] = static_cast<int8_t>(note);
            message[0] = static_cast<uint8_t>(0x90 | channel);
            message[1] = static_cast<uint8_t>(note);
            message[2] = static_cast<uint8_t>(scaled(noteOnVelocity_[note], 127));
        }
        else
        {
            // The note-off ends the note that the key's note-on started, even when the key's pitch
            // changed in between.
            const int32_t note = noteSent_[index] >= 0 ? noteSent_[index] : scaled(pitch_[index], 127);
            noteSent_[index] = -1;
            message[0] = static_cast<uint8_t>(0x80 | channel);
            message[1] = static_cast<uint8_t>(note);
            message[2] = static_cast<uint8_t>(scaled(noteOffVelocity_[note], 127));
        }
        SendMidi(message, 3);
        return;
    }
    case kClassKeyPressure:
    {
        const int32_t v = scaled(normalized, 127);
        if (v == last)
            return;
        last = v;
        const uint8_t message[3] = {static_cast<uint8_t>(0xA0 | channel), static_cast<uint8_t>(index),
                                    static_cast<uint8_t>(v)};
        SendMidi(message, 3);
        return;
    }
    default:
        return;
    }
}
