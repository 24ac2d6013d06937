/*
 * Converts between UTF-8 and UTF-16 in two modes. A lenient decoder reads the unit-by-unit
 * encoder's output back to the same units. A strict decoder and a path encoder replace ill-formed
 * input with U+FFFD. appendCodePoint and appendUtf8 do the bit packing for all of them, and the
 * ANSI forms only forward to the strict decoder.
 */
#include "engine/util/utf8.h"

#include <algorithm>

namespace
{
void appendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // Code points above FFFF become a surrogate pair: U+1F600 gives D83D, then DE00. Masking cp
    // itself works because 0x10000 is a multiple of 0x400.
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        // Only narrowUtf8Path reaches this branch, with a joined pair; encodeUtf8 passes single
        // units, all below 0x10000.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isHighSurrogate(char32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

constexpr char16_t kReplacement = 0xFFFD;
} // namespace

std::u16string decodeUtf8(std::string_view text)
{
    std::u16string out;
    // Each output unit consumes at least one input byte, so the byte count bounds the result.
    out.reserve(text.size());
    char32_t pending = 0;
    int expected = 0; // continuation bytes still expected
    for (const char c : text)
    {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
        {
            out.push_back(b);
            expected = 0;
        }
        else if (b < 0xC0)
        {
            if (expected == 0)
            {
                out.push_back(0);
                continue;
            }
            // Payload bits build up six at a time: E2 82 AC gives 2, then 0x82, then 0x20AC.
            pending = (pending << 6) | (b & 0x3F);
            if (--expected == 0)
                appendCodePoint(out, pending);
        }
        else if (b < 0xE0)
        {
            // A new lead byte overwrites pending and expected, which discards any unfinished
            // sequence.
            pending = b & 0x1F;
            expected = 1;
        }
        else if (b < 0xF0)
        {
            pending = b & 0x0F;
            expected = 2;
        }
        else
        {
            pending = b & 0x07;
            expected = 3;
        }
    }
    return out;
}

std::u16string decodeUtf8(const char* text)
{
    return text ? decodeUtf8(std::string_view(text)) : std::u16string();
}

std::string encodeUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text)
        appendUtf8(out, unit);
    return out;
}

std::u16string widenUtf8String(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n)
    {
        const unsigned char b = byteAt(i);
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        // Valid range of the second byte narrows for E0, ED, F0 and F4 so that overlong forms,
        // surrogates and code points above 10FFFF are rejected at the earliest byte.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
        {
            length = 2;
            cp = b & 0x1F;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            length = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            length = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        }
        else
        {
            // C0, C1, F5 to FF and stray continuation bytes can never start a sequence, so each is
            // replaced on its own.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < static_cast<std::size_t>(length) && i + k < n; ++k)
        {
            const unsigned char c = byteAt(i + k);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            // A byte outside its range stops the sequence without being consumed. For E0 80, the
            // 80 is below A0, so k stays 1 and one U+FFFD is written. The 80 is then read next as
            // a lone byte and gives a second one.
            if (c < lo || c > hi)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k == static_cast<std::size_t>(length))
            appendCodePoint(out, cp);
        else
            out.push_back(kReplacement);
        // k counts the lead byte plus every accepted continuation byte, which is the maximal bad
        // subpart when the sequence failed.
        i += k;
    }
    return out;
}

std::u16string widenUtf8Chars(const char* text)
{
    return text ? widenUtf8String(text) : std::u16string();
}

std::u16string widenAnsiString(std::string_view text)
{
    return widenUtf8String(text);
}

std::u16string widenAnsiChars(const char* text)
{
    return widenUtf8Chars(text);
}

std::string narrowUtf8Path(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char32_t u = text[i];
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
        {
            // A high and low pair joins into one code point: D83D DE00 gives 0x1F600, which is
            // written as four bytes.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        }
        else if (isHighSurrogate(u) || isLowSurrogate(u))
        {
            appendUtf8(out, kReplacement);
        }
        else
        {
            appendUtf8(out, u);
        }
    }
    return out;
}

void copyToWideBuffer(std::u16string_view text, char16_t* destination, int32_t capacity)
{
    if (!destination || capacity <= 0)
        return;
    // One slot is kept for the terminator. Text "abc" into a capacity of 3 writes "ab" and a zero;
    // a capacity of 1 writes only the zero.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(text.data(), count, destination);
    destination[count] = 0;
}
