/*
 * Parses hexadecimal ARGB text the way base-16 wcstoul does and turns the 32-bit result into a
 * drawing colour. colourFromArgbText uses the fallback for empty text and otherwise parses;
 * colourFromArgb then splits the value into alpha, red, green and blue bytes.
 */
#include "packs/shapers/legacy_gui/argb_colour.h"

#include "sdk/colour_tables.h"

namespace
{
int32_t hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isWideSpace(char16_t c)
{
    // The range tab through carriage return covers tab, line feed, vertical tab, form feed and
    // carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
} // namespace

uint32_t readHexArgb(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && isWideSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // "0x" counts as a prefix only when a hex digit follows it.
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        hexDigit(text[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    // Digits past the 32-bit limit are still consumed, so reading stops at the same place as it
    // would without overflow; the flag, once set, stays set.
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i)
    {
        value = value * 16 + static_cast<uint64_t>(hexDigit(text[i]));
        if (value > 0xFFFFFFFFull)
            overflow = true;
    }
    if (overflow)
        return 0xFFFFFFFFu;
    const auto result = static_cast<uint32_t>(value);
    // The sign applies modulo 2^32, so "-1" gives FFFFFFFF and "-FFFFFFFF" gives 1.
    return negative ? 0u - result : result;
}

MP1_COLOR colourFromArgb(uint32_t argb)
{
    // The top byte is alpha, scaled to 0..1 by about 1/255; for "80FF0000", alpha 0x80 gives about
    // 0.502 and red is 255.
    return VexaDrawing_API::colourFromSrgb(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                           static_cast<uint8_t>(argb),
                                           static_cast<float>(argb >> 24) * 0.003921569f);
}

MP1_COLOR colourFromArgbText(std::u16string_view text, uint32_t fallback)
{
    return colourFromArgb(text.empty() ? fallback : readHexArgb(text));
}
