#pragma once
// UTF-8 (narrow std::string) <-> UTF-16 (std::u16string) text. `decodeUtf8` and `encodeUtf8` are the
// one pair every layer uses for documents, descriptions, presets, queue texts and file names.
// All functions are stateless. [any thread]

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 -> UTF-16, byte by byte, never failing:
// - a byte below 0x80 is a character by itself and drops any unfinished sequence;
// - a lead byte C0-DF, E0-EF or F0-FF starts a sequence of 1, 2 or 3 continuation bytes (5, 4 or 3
//   payload bits) and drops any unfinished sequence;
// - a continuation byte (80-BF) when none is expected gives one zero character;
// - code points up to FFFF give one unit (encoded surrogates pass through as those units), higher
//   ones a surrogate pair; a sequence unfinished at the end is dropped.
// The pointer form stops at the terminating zero (null gives ""); the view form reads every byte.
std::u16string decodeUtf8(const char* text);
std::u16string decodeUtf8(std::string_view text);
inline std::u16string decodeUtf8String(const std::string& text)
{
    return decodeUtf8(std::string_view(text));
}

// UTF-16 -> UTF-8, each code unit encoded as its own code point in 1 to 3 bytes: a surrogate pair
// becomes two 3-byte sequences, which `decodeUtf8` reads back to the same pair. Stored texts rely
// on this form.
std::string encodeUtf8(std::u16string_view text);

// Strict UTF-8 -> UTF-16 as the system converts names of files and resources: 4-byte sequences give
// surrogate pairs; an invalid, overlong or truncated sequence, an encoded surrogate or a code point
// above 10FFFF gives one U+FFFD per maximal bad subpart.
std::u16string widenUtf8String(std::string_view text);
std::u16string widenUtf8Chars(const char* text); // null gives ""

// Text in the system's narrow code page, which is UTF-8 on this platform.
std::u16string widenAnsiString(std::string_view text);
std::u16string widenAnsiChars(const char* text); // null gives ""

// Strict UTF-16 -> UTF-8 for file-system paths: a surrogate pair becomes one 4-byte sequence (the
// bytes the file system stores), a lone surrogate becomes U+FFFD. Use it where a path must match
// names on disk; `encodeUtf8` keeps pairs as two sequences.
std::string narrowUtf8Path(std::u16string_view text);

// Copies `text` with a terminator into `destination` of `capacity` characters: an empty text
// writes one terminator; a text that does not fit is cut to capacity - 1 characters and
// terminated. A capacity of 0 or less writes nothing.
void copyToWideBuffer(std::u16string_view text, char16_t* destination, int32_t capacity);
