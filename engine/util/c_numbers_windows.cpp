#include "engine/util/c_numbers.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

// The Windows C runtime's own parsers follow the process's locale and, in its older forms, know
// neither "inf", "nan" nor hexadecimal fractions: floating point is read with std::from_chars,
// which never looks at a locale, around the parts of the C syntax it leaves out (white space, "+",
// "0x").
namespace c_numbers
{
namespace
{
bool isCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether a number that from_chars found out of range is too large (rather than too small): its
// first significant digit stands far enough left of the point, with the exponent counted in.
bool tooLarge(const char* digits, const char* end, bool hexadecimal)
{
    long long position = 0; // of the point, counted from the first significant digit
    bool significant = false, afterPoint = false;
    const char* p = digits;
    for (; p < end; ++p)
    {
        const char c = *p;
        if (c == '.')
        {
            afterPoint = true;
            continue;
        }
        const bool digit =
            hexadecimal ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!digit)
            break;
        if (c != '0')
            significant = true;
        if (significant && !afterPoint)
            ++position;
        if (!significant && afterPoint)
            --position;
    }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P'))
        exponent = std::strtoll(p + 1, nullptr, 10);
    return hexadecimal ? position * 4 + exponent > 0 : position + exponent > 0;
}

template <class T> T parse(const char* text)
{
    const char* p = text;
    while (isCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* end = p + std::strlen(p);
    const bool hexadecimal = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const char* digits = hexadecimal ? p + 2 : p;
    T value = 0;
    // from_chars takes a sign of its own, which would make a second one ("--1") a number.
    const auto result =
        *digits == '-' ? std::from_chars_result{digits, std::errc::invalid_argument}
                       : std::from_chars(digits, end, value,
                                         hexadecimal ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
    {
        if (!hexadecimal)
            return T(0); // no number, and so no sign
        value = 0;       // "0x" alone reads as the 0 before the "x"
    }
    else if (result.ec == std::errc::result_out_of_range)
        value = tooLarge(digits, end, hexadecimal) ? std::numeric_limits<T>::infinity() : T(0);
    return negative ? -value : value;
}
} // namespace

double toDouble(const char* text)
{
    return parse<double>(text);
}

float toFloat(const char* text)
{
    return parse<float>(text);
}

long long toLongLong(const char* text, int base)
{
    return std::strtoll(text, nullptr, base); // integers read alike in every locale
}

} // namespace c_numbers
