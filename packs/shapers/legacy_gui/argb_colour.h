#pragma once
// Colours that the pack's GUI modules receive as hexadecimal ARGB text ("FF00A0C0", "0xFF00A0C0").
// [UI thread]

#include "sdk/drawing_api.h"

#include <cstdint>
#include <string_view>

// Reads the text as the C library's wcstoul does in base 16: leading white space, a sign and "0x"
// accepted, reading stops at the first character that is not a hex digit, no digits give 0, a value
// beyond 32 bits gives FFFFFFFF (a "-" sign negates modulo 2^32, as wcstoul does).
uint32_t readHexArgb(std::u16string_view text);

// A drawing colour from ARGB: red, green and blue through the sRGB-to-linear table, alpha / 255.
// An empty text gives `fallback`.
MP1_COLOR colourFromArgbText(std::u16string_view text, uint32_t fallback);
MP1_COLOR colourFromArgb(uint32_t argb);
