#pragma once
// The one rule for a parameter value that comes as text from outside (a preset, a state, a file a
// host or a user wrote), kept here so that the DSP side and the controller hold the same value:
//
//   - the whole text is one finite decimal number, with blanks around it and one leading "+"
//     allowed; anything else ("", "abc", "1x", "0x10", "nan", "inf", a number past a double) is
//     no value, and the parameter keeps what it had;
//   - a float or double is held within its range when the patch gave one, whichever way round the
//     range counts; a number past the largest float is no float (it reads as infinite);
//   - an integer is rounded to the nearest whole number (halves upward) and held to 32 bits, then
//     within its range when the patch gave one;
//   - a list value is rounded likewise and held to the list's items: a value no item has becomes
//     the nearest item's (the lower of two as near); a list without items holds any integer;
//   - a switch is on for any number that rounds to something other than 0.
//
// Numbers read the same whatever locale the host set. [any thread, no lock]

#include <cstdint>
#include <optional>
#include <string_view>

// A range as the patch gave it: `low` and `high` in either order.
struct ValueRange
{
    double low = 0.0;
    double high = 0.0;
};

// The number the whole of `text` holds, or nothing.
std::optional<double> numberOfValueText(std::string_view text);

// The number a user or a host typed into a parameter's field (UTF-8): the rule above, and a unit
// after the number may stay, as a host's field shows one: one word of letters, "%", "/" or
// characters past ASCII ("dB", "Hz", "%", "°") after a blank, or "%" right after the number. "5 dB"
// and "50%" are numbers; "1x", "1e" and "5 6" are none.
std::optional<double> numberOfEnteredText(std::string_view text);

// `range` null: no range holds the value.
std::optional<float> floatOfValueText(std::string_view text, const ValueRange* range);
std::optional<double> doubleOfValueText(std::string_view text, const ValueRange* range);
std::optional<int32_t> integerOfValueText(std::string_view text, const ValueRange* range);
// `listText` in the enum-list form (enum_list.h).
std::optional<int32_t> listValueOfValueText(std::string_view text, std::u16string_view listText);
std::optional<bool> switchOfValueText(std::string_view text);
