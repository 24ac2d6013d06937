#pragma once
// The text line "MIDI Monitor" shows for one MIDI message, built in a fixed buffer so that the audio
// thread allocates nothing. Numbers are decimal unless hex is asked for (lower-case, no padding);
// system-exclusive values are shown with two significant digits.
//
// [any thread]

#include <cstdint>
#include <string_view>

class MidiMonitorLine
{
public:
    // The line of `byteCount` bytes; bytes past the message's end read as 0. `ambiguous` puts
    // "!!AMBIGUOUS!! " before a note line. The line ends with a line break.
    void Format(const uint8_t* bytes, int32_t byteCount, bool ambiguous);

    std::u16string_view Text() const { return {text_, static_cast<size_t>(length_)}; }

private:
    void FormatChannelMessage(const uint8_t* bytes, int32_t byteCount, bool ambiguous);
    void FormatSystemMessage(const uint8_t* bytes, int32_t byteCount);
    void FormatSystemExclusive(const uint8_t* bytes, int32_t byteCount);
    void Append(std::u16string_view text);
    void Append(const char* text);
    void AppendDecimal(int32_t value);
    void AppendHex(int32_t value);
    // %.*g of `value`.
    void AppendNumber(double value, int32_t precision);

    // Longer than any line: none reaches 40 characters.
    static constexpr int32_t kCapacity = 64;
    char16_t text_[kCapacity] = {};
    int32_t length_ = 0;
};
