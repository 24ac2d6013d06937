#include "engine/util/value_text.h"

#include "engine/util/enum_list.h"
#include "engine/util/float_to_int.h"
#include "engine/util/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without blanks around it and without one leading "+" (from_chars takes none); nothing
// when what is left is not one decimal number from end to end.
std::optional<std::string_view> numberPart(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || result.ptr != end ||
        (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
        return std::nullopt;
    return text;
}

// The value itself comes from the parsers every other number text of the system goes through, which
// read a number too large for the type as infinite and one too small as 0.
template <class T> std::optional<T> finiteNumber(std::string_view text)
{
    const std::optional<std::string_view> number = numberPart(text);
    if (!number)
        return std::nullopt;
    const T value = std::is_same_v<T, float> ? parseFloat(*number) : parseDouble(*number);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

template <class T> T held(T value, const ValueRange* range)
{
    if (range == nullptr)
        return value;
    const T low = static_cast<T>(std::min(range->low, range->high));
    const T high = static_cast<T>(std::max(range->low, range->high));
    return std::clamp(value, low, high);
}

// A character a unit's word is made of.
bool isUnitCharacter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || c == '/' || u >= 0x80;
}

// Rounded to the nearest whole number, halves upward, and held to 32 bits.
int32_t wholeNumber(double value)
{
    return floorToInt32(std::clamp(value + 0.5, -2147483648.0, 2147483647.0));
}
} // namespace

std::optional<double> numberOfValueText(std::string_view text)
{
    return finiteNumber<double>(text);
}

std::optional<double> numberOfEnteredText(std::string_view text)
{
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::size_t unit = text.size();
    while (unit > 0 && isUnitCharacter(text[unit - 1]))
        --unit;
    const bool unitAfterBlank = unit > 0 && unit < text.size() && isBlank(text[unit - 1]);
    const bool percentAtOnce = text.substr(unit) == "%" && unit > 0;
    if (unitAfterBlank || percentAtOnce)
        text = text.substr(0, unit);
    return numberOfValueText(text);
}

std::optional<float> floatOfValueText(std::string_view text, const ValueRange* range)
{
    const std::optional<float> value = finiteNumber<float>(text);
    if (!value)
        return std::nullopt;
    return held(*value, range);
}

std::optional<double> doubleOfValueText(std::string_view text, const ValueRange* range)
{
    const std::optional<double> value = finiteNumber<double>(text);
    if (!value)
        return std::nullopt;
    return held(*value, range);
}

std::optional<int32_t> integerOfValueText(std::string_view text, const ValueRange* range)
{
    const std::optional<double> value = finiteNumber<double>(text);
    if (!value)
        return std::nullopt;
    const int32_t whole = wholeNumber(*value);
    if (range == nullptr)
        return whole;
    // The ends as whole numbers inside the range.
    const double low = std::ceil(std::max(std::min(range->low, range->high), -2147483648.0));
    const double high = std::floor(std::min(std::max(range->low, range->high), 2147483647.0));
    if (low > high)
        return floorToInt32(low); // no whole number inside: the lower end rounded up
    return std::clamp(whole, floorToInt32(low), floorToInt32(high));
}

std::optional<int32_t> listValueOfValueText(std::string_view text, std::u16string_view listText)
{
    const std::optional<int32_t> value = integerOfValueText(text, nullptr);
    if (!value)
        return std::nullopt;
    return enumValueHeldToItems(listText, *value);
}

std::optional<bool> switchOfValueText(std::string_view text)
{
    const std::optional<int32_t> value = integerOfValueText(text, nullptr);
    if (!value)
        return std::nullopt;
    return *value != 0;
}
