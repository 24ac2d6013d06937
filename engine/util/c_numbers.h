#pragma once
// The C library's number parsers in the "C" locale, whatever locale the host has set: a leading
// run of white space, a sign, then digits (decimal, or hexadecimal after "0x"), "inf" or "nan";
// parsing stops at the first character that cannot continue the number, and a text without a
// number reads as 0. Out of range: the largest value of the sign (infinity for floating point) or
// 0. The text must be zero-terminated. [any thread, no lock, no allocation]

namespace c_numbers
{

double toDouble(const char* text);
float toFloat(const char* text);
// base 0 (the prefix chooses: "0x" hexadecimal, "0" octal, else decimal) or 2 to 36.
long long toLongLong(const char* text, int base);

} // namespace c_numbers
