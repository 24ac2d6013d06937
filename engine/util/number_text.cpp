/*
 * Converts between numbers and their text, for narrow and UTF-16 strings. Parsing copies the view
 * into a zero-terminated std::string, narrowing UTF-16 to ASCII first, and hands it to the
 * c_numbers parsers; integer results are clamped to int32. Formatting uses std::to_chars, with the
 * general format and six significant digits for floating point, and widens the ASCII result for
 * UTF-16.
 */
#include "engine/util/number_text.h"

#include <charconv>
#include <limits>

#include "engine/util/c_numbers.h"

namespace
{

// The C parsers need a terminated text; a zero character ends the number as it would a C string.
std::string terminated(std::string_view text)
{
    // Copies because a string_view need not be followed by a zero character.
    return std::string(text);
}

// Characters outside ASCII become DEL, which no parser accepts, so they end the number.
std::string narrowDigits(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7F');
    return out;
}

int32_t clampToInt32(long long value)
{
    constexpr long long lo = std::numeric_limits<int32_t>::min();
    constexpr long long hi = std::numeric_limits<int32_t>::max();
    // 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
    return static_cast<int32_t>(value < lo ? lo : (value > hi ? hi : value));
}

int32_t parseIntTerminated(const std::string& text, int base)
{
    // Base 0 and bases 2 to 36 pass; any other base returns 0 without parsing.
    if (base != 0 && (base < 2 || base > 36))
        return 0;
    return clampToInt32(c_numbers::toLongLong(text.c_str(), base));
}

template <typename T> std::string formatGeneral6(T value)
{
    char buffer[64];
    // Six significant digits in the general form: 1234567.0 gives "1.23457e+06" and 0.5 gives
    // "0.5"; 64 characters hold any such result.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::u16string widenAscii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}
} // namespace

int32_t parseInt(std::string_view text)
{
    return parseIntTerminated(terminated(text), 10);
}

std::optional<int32_t> leadingInt(std::string_view text)
{
    std::size_t i = 0;
    // Skips spaces and \t through \r, then an optional sign, then requires a digit: " -7x" gets
    // parsed, while "+" or "x7" gives nullopt.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    // Hands the whole original text, not just the part after the sign, to parseInt.
    return parseInt(text);
}

int32_t parseIntBase(std::string_view text, int base)
{
    return parseIntTerminated(terminated(text), base);
}

double parseDouble(std::string_view text)
{
    return c_numbers::toDouble(terminated(text).c_str());
}

float parseFloat(std::string_view text)
{
    return c_numbers::toFloat(terminated(text).c_str());
}

std::string formatInt(int64_t value)
{
    // 24 characters hold the longest int64 text, which is 20 characters with the minus sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatDouble(double value)
{
    return formatGeneral6(value);
}

std::string formatFloat(float value)
{
    return formatGeneral6(value);
}

int32_t wideToInt(std::u16string_view text, int base)
{
    return parseIntTerminated(narrowDigits(text), base);
}

double wideToDouble(std::u16string_view text)
{
    return c_numbers::toDouble(narrowDigits(text).c_str());
}

float wideToFloat(std::u16string_view text)
{
    return c_numbers::toFloat(narrowDigits(text).c_str());
}

std::u16string intToWide(int64_t value)
{
    return widenAscii(formatInt(value));
}

std::u16string doubleToWide(double value)
{
    return widenAscii(formatDouble(value));
}
