/*
 * Builds the monitor's text for one MIDI message. Format resets the buffer, then picks a formatter
 * by status byte: below 0xF0 goes to channel messages, 0xF0 to system exclusive, and the rest to
 * system messages. Every formatter reads bytes through byteAt, so a short message reads its
 * missing bytes as 0. All text goes through the Append overloads, which stop at kCapacity, so an
 * overlong line is cut short rather than written past the buffer. The number helpers format with
 * snprintf into small char buffers and widen each char to char16_t.
 */
#include "modules/builtin/midi/midi_monitor_line.h"

#include "engine/parameters/midi_cc_names.h"
#include "engine/parameters/midi_controller_ids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kControllerNameLength = 20;
constexpr int32_t kSysexBytesShown = 10;
constexpr int32_t kSysexPrecision = 2;
constexpr int32_t kDefaultPrecision = 6;
constexpr int32_t kBendCentre = 8192;
// The high-definition wrapper of note expression: its length and first five bytes.
constexpr int32_t kWrapperLength = 17;
constexpr uint8_t kWrapperPrefix[5] = {0xF0, 0x7F, 0x00, 0x70, 0x00};
constexpr int32_t kTuning = 8;

// Byte i of the message, 0 past its end.
uint8_t byteAt(const uint8_t* bytes, int32_t byteCount, int32_t i)
{
    // An index that is negative or past the end reads 0 rather than touching memory outside the
    // message.
    return i >= 0 && i < byteCount ? bytes[i] : 0;
}

// The shown part of a controller's name: from its first "-" (the whole name without one), at most
// 20 characters.
std::u16string_view controllerName(int32_t controller)
{
    // Only the low seven bits pick the name, so the index stays within 0 to 127.
    std::u16string_view name = ensureMidiCcNames()[static_cast<size_t>(controller & 0x7F)];
    // The dash is kept: a name such as "Mod-Wheel" shows as "-Wheel".
    if (const size_t dash = name.find(u'-'); dash != std::u16string_view::npos)
        name.remove_prefix(dash);
    return name.substr(0, kControllerNameLength);
}
} // namespace

void MidiMonitorLine::Format(const uint8_t* bytes, int32_t byteCount, bool ambiguous)
{
    // One line per message: the text of the previous message is discarded.
    length_ = 0;
    const uint8_t status = byteAt(bytes, byteCount, 0);
    if (status < 0xF0)
        FormatChannelMessage(bytes, byteCount, ambiguous);
    else if (status == 0xF0)
        FormatSystemExclusive(bytes, byteCount);
    else
        FormatSystemMessage(bytes, byteCount);
    Append(u"\n");
}

void MidiMonitorLine::FormatChannelMessage(const uint8_t* bytes, int32_t byteCount, bool ambiguous)
{
    const uint8_t status = byteAt(bytes, byteCount, 0);
    // Data bytes are masked to seven bits, so a stray high bit shows as the value without it.
    const int32_t data1 = byteAt(bytes, byteCount, 1) & 0x7F;
    const int32_t data2 = byteAt(bytes, byteCount, 2) & 0x7F;
    Append(u"C");
    AppendDecimal((status & 0x0F) + 1);
    Append(u" ");

    int32_t kind = status & 0xF0;
    // A note-on with velocity 0 is shown as Note Off, the same rule Show uses for ambiguity.
    if (kind == 0x90 && data2 == 0)
        kind = 0x80;
    switch (kind)
    {
    // Kind 0x00 arises only from a status byte of 0x00 to 0x0F. Other bytes below 0x80 reach the
    // default case.
    case 0x00:
        Append(u"Zeros bytes!");
        return;
    case 0x80:
    case 0x90:
        if (ambiguous)
            Append(u"!!AMBIGUOUS!! ");
        Append(kind == 0x80 ? u"Note Off  (" : u"Note On  (");
        AppendDecimal(data1);
        Append(u",");
        AppendDecimal(data2);
        Append(u")");
        return;
    case 0xA0:
        Append(u"Aftertouch  (");
        AppendDecimal(data1);
        Append(u",");
        AppendDecimal(data2);
        Append(u")");
        return;
    case 0xB0:
    {
        Append(u"CC");
        AppendDecimal(data1);
        char value[8];
        // The value is padded to three characters, so 7 shows as ":  7 ". A seven-bit value always
        // fits the buffer.
        std::snprintf(value, sizeof value, ":%3d ", data2);
        Append(value);
        Append(controllerName(data1));
        return;
    }
    case 0xC0:
        Append(u"Prg change  (");
        // The program is shown counting from one, so byte 3 shows as "(4)".
        AppendDecimal(data1 + 1);
        Append(u")");
        return;
    case 0xD0:
        Append(u"Channel Pressure  (");
        AppendDecimal(data1);
        Append(u")");
        return;
    case 0xE0:
    {
        // The LSB is data1 and the MSB is data2, centred on 8192. 0x7F 0x7F gives +8191, and 0 0
        // gives −8192.
        const int32_t bend = ((data2 << 7) | data1) - kBendCentre;
        Append(u"Bender  (");
        AppendDecimal(bend);
        Append(u") ");
        // The second number is max(bend × kMidiBendScale + 0.5, 0) × 2 − 1. Anything that falls
        // below zero after the shift shows as −1.
        AppendNumber(std::max(static_cast<float>(bend) * kMidiBendScale + 0.5f, 0.0f) * 2.0f - 1.0f,
                     kDefaultPrecision);
        return;
    }
    default: // a data byte where a status byte was expected
        Append(u"Byte = ");
        // Only the high nibble of the status is shown.
        AppendHex(status & 0xF0);
        Append(u" ");
        AppendHex(data1);
        Append(u" ");
        AppendHex(data2);
        return;
    }
}

void MidiMonitorLine::FormatSystemMessage(const uint8_t* bytes, int32_t byteCount)
{
    const uint8_t status = byteAt(bytes, byteCount, 0);
    const int32_t data1 = byteAt(bytes, byteCount, 1) & 0x7F;
    const int32_t data2 = byteAt(bytes, byteCount, 2) & 0x7F;
    // Status bytes without a case, such as 0xF4, 0xF5, 0xF9 and 0xFD, fall to the default and show
    // data1.
    switch (status)
    {
    case 0xF1:
        Append(u"F1 ");
        AppendHex(data1);
        Append(u" (MTC QF)");
        return;
    case 0xF2:
        Append(u"F2 ");
        AppendHex(data1);
        // The two bytes are joined with no separator: 0x10 then 0x02 shows as "F2 102 (SPP)".
        AppendHex(data2);
        Append(u" (SPP)");
        return;
    case 0xF3:
        Append(u"F3 ");
        AppendHex(data1);
        Append(u" (SS)");
        return;
    case 0xF6:
        Append(u"F6 - Tune Request");
        return;
    case 0xF8:
        Append(u"F8 - CLOCK");
        return;
    case 0xFA:
        Append(u"FA - CLOCK - Start");
        return;
    case 0xFB:
        Append(u"FB - CLOCK - Continue");
        return;
    case 0xFC:
        Append(u"FC - CLOCK - Stop");
        return;
    case 0xFE:
        Append(u"FE - Active Sensing");
        return;
    case 0xFF:
        Append(u"FF - System Reset");
        return;
    default:
        Append(u"SYSTEM (");
        AppendHex(data1);
        Append(u")");
        return;
    }
}

void MidiMonitorLine::FormatSystemExclusive(const uint8_t* bytes, int32_t byteCount)
{
    const auto at = [&](int32_t i) { return static_cast<int32_t>(byteAt(bytes, byteCount, i)); };
    if ((at(1) == 0x7E || at(1) == 0x7F) && at(3) == kTuning)
    {
        const int32_t subId = at(4);
        // Sub-IDs 1 and 4 are always shown as bulk. Sub-ID 2 is bulk when byte 6 is 2 or more, and
        // sub-ID 7 when byte 7 is 2 or more.
        if (subId == 1 || subId == 4 || (subId == 2 && at(6) >= 2) || (subId == 7 && at(7) >= 2))
        {
            Append(u"TUNE (BULK)");
            return;
        }
        // This is the key byte's index: 7 for sub-ID 2, 8 for sub-ID 7, and 0 otherwise. The next
        // three bytes give semitones as b1 + b2 / 128 + b3 / 16384, so 1, 64, 0 shows as 1.5.
        const int32_t first = subId == 2 ? 7 : subId == 7 ? 8 : 0;
        const double semitones = (at(first + 1) * 16384 + at(first + 2) * 128 + at(first + 3)) / 16384.0;
        Append(u"TUNE: k");
        AppendDecimal(at(first));
        Append(u" ");
        AppendNumber(semitones, kSysexPrecision);
        return;
    }

    // This branch needs the exact length and the exact five leading bytes; anything else falls
    // through to the generic dump.
    if (byteCount == kWrapperLength && std::memcmp(bytes, kWrapperPrefix, sizeof kWrapperPrefix) == 0)
    {
        // The high nibble of byte 8 picks the kind, and byte 10 is the key. Bytes 12 to 15 form a
        // little-endian 32-bit word.
        const int32_t kind = at(8) >> 4;
        const int32_t key = at(10);
        const uint32_t word = static_cast<uint32_t>(at(12)) | static_cast<uint32_t>(at(13)) << 8 |
                              static_cast<uint32_t>(at(14)) << 16 | static_cast<uint32_t>(at(15)) << 24;
        if (kind == 0x8 || kind == 0x9)
        {
            Append(kind == 0x8 ? u"HDNoteOff: k" : u"HDNoteOn: k");
            AppendDecimal(key);
        }
        else if (kind == 0xB)
        {
            Append(key == 0xFF ? u"HDCC:" : u"HDCC");
            // The top 12 bits of the word are the controller number. The low 12 bits divided by
            // 4095 are the value, so 0xFFF shows as 1.
            AppendDecimal(static_cast<int32_t>(word >> 20));
            if (key != 0xFF)
            {
                Append(u" k");
                AppendDecimal(key);
            }
            Append(u" v");
            AppendNumber((word & 0xFFF) / 4095.0, kSysexPrecision);
        }
        // Any other kind leaves the line with nothing but its line break.
        return;
    }

    Append(u"SYSEX");
    // At most the first ten bytes are shown, the status byte included, as "f0". Longer messages
    // end with "...".
    for (int32_t i = 0; i < std::min(byteCount, kSysexBytesShown); ++i)
    {
        Append(u" ");
        AppendHex(bytes[i]);
    }
    if (byteCount > kSysexBytesShown)
        Append(u"...");
}

void MidiMonitorLine::Append(std::u16string_view text)
{
    // The copy is cut at the capacity, so the length never exceeds kCapacity.
    const auto count = std::min(static_cast<int32_t>(text.size()), kCapacity - length_);
    std::copy_n(text.data(), count, text_ + length_);
    length_ += count;
}

void MidiMonitorLine::Append(const char* text)
{
    // Each char is widened on its own and copying stops at capacity.
    for (; *text != 0 && length_ < kCapacity; ++text)
        text_[length_++] = static_cast<char16_t>(*text);
}

void MidiMonitorLine::AppendDecimal(int32_t value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    Append(digits);
}

void MidiMonitorLine::AppendHex(int32_t value)
{
    char digits[16];
    // Lower-case with no padding or prefix: 10 shows as "a".
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(value));
    Append(digits);
}

void MidiMonitorLine::AppendNumber(double value, int32_t precision)
{
    char digits[32];
    // precision counts significant digits, so 0.5 at precision 2 shows as "0.5".
    std::snprintf(digits, sizeof digits, "%.*g", precision, value);
    Append(digits);
}
