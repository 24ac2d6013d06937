#pragma once
// Numbers <-> text, independent of the process locale (a host may set any locale). [any thread]
//
// Parsing is the standard base-10 (or given base) integer parse and decimal parse: leading white
// space skipped, an optional sign, trailing text ignored, 0 when nothing parses. Integers beyond the
// 32-bit range are clamped to it.
// Printing is the default formatting of a text stream: integers in decimal; float and double in
// general notation with six significant digits ("0.5", "100000", "1e+06", "1.23457e+06", "1e-05").
// Stored presets rely on exactly these texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

int32_t parseInt(std::string_view text);
// parseInt of a text that starts with a number (leading blanks and a sign allowed before the
// digits); nothing when it does not.
std::optional<int32_t> leadingInt(std::string_view text);
// Base 2 to 36, or 0 to take the base from the prefix ("0x" hexadecimal, "0" octal).
int32_t parseIntBase(std::string_view text, int base);
double parseDouble(std::string_view text);
float parseFloat(std::string_view text);

std::string formatInt(int64_t value);
std::string formatDouble(double value);
std::string formatFloat(float value);

// Wide forms of the same. A wide character outside ASCII ends the number.
int32_t wideToInt(std::u16string_view text, int base = 10);
double wideToDouble(std::u16string_view text);
float wideToFloat(std::u16string_view text);
std::u16string intToWide(int64_t value);
std::u16string doubleToWide(double value);
