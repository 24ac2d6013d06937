/*
 * Character-level helpers over UTF-16 and narrow text: clamped left and right slices, trimming of
 * blanks, ASCII-only case-blind comparison, a quote-aware tokenizer and an escaper for echoing
 * bytes. The narrow and wide right slices share one template, and the classifiers in the anonymous
 * namespace serve the functions below; nothing keeps state between calls.
 */
#include "engine/util/text_helpers.h"

namespace
{
template <typename Char> std::basic_string<Char> lastChars(std::basic_string_view<Char> text, int32_t n)
{
    if (n <= 0)
        return {};
    // The n <= 0 test above keeps this cast from wrapping, and the whole-text branch avoids
    // subtracting past zero, so rightChars(u"ab", 5) returns "ab".
    const auto count = static_cast<std::size_t>(n);
    return std::basic_string<Char>(count >= text.size() ? text : text.substr(text.size() - count));
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

bool isBlank(char16_t c)
{
    // Tab through carriage return (0x09 to 0x0D) covers the same five controls that isWhiteSpace
    // lists by name.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}
} // namespace

std::u16string_view withoutBlanksAround(std::u16string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameTextIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    }
    return true;
}

std::u16string leftChars(std::u16string_view text, int32_t n)
{
    if (n <= 0)
        return {};
    // substr clamps the count itself, so an n beyond the length returns the whole text.
    return std::u16string(text.substr(0, static_cast<std::size_t>(n)));
}

std::u16string rightChars(std::u16string_view text, int32_t n)
{
    return lastChars(text, n);
}

std::string rightCharsNarrow(std::string_view text, int32_t n)
{
    return lastChars(text, n);
}

void splitCommandLine(std::string_view text, std::vector<std::string>& tokens)
{
    // Everything from the first zero byte on is ignored, so "a\0b" yields only a.
    text = text.substr(0, text.find('\0'));
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true)
    {
        while (i < n && isWhiteSpace(text[i]))
            ++i;
        if (i >= n)
            return;
        if (isQuote(text[i]))
        {
            const char quote = text[i++];
            std::size_t end = text.find(quote, i);
            if (end == std::string_view::npos)
                end = n;
            tokens.emplace_back(text.substr(i, end - i));
            // An unclosed quote ends the text: i jumps to n and the loop returns on its next pass.
            i = end < n ? end + 1 : n;
        }
        else
        {
            // A quote ending this token starts the next, quoted one.
            std::size_t end = text.find_first_of(" \"'", i);
            if (end == std::string_view::npos)
                end = n;
            tokens.emplace_back(text.substr(i, end - i));
            // i stays on the quote or blank, so the next pass either starts a quoted token or
            // skips the blank.
            i = end;
        }
    }
}

std::string printableAscii(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\')
        {
            shown += "\\\\";
        }
        else if (byte >= 0x20 && byte < 0x7F)
        {
            shown += c;
        }
        else
        {
            shown += "\\x";
            // The high nibble comes first, then the low one: byte 0x1B becomes \x1B.
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
        }
    }
    return shown;
}
