#pragma once
// Small text helpers. [any thread]

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The first `n` characters, or the whole text when it is shorter (nothing for n <= 0).
std::u16string leftChars(std::u16string_view text, int32_t n);
// The last `n` characters, or the whole text when it is shorter (nothing for n <= 0).
std::u16string rightChars(std::u16string_view text, int32_t n);
std::string rightCharsNarrow(std::string_view text, int32_t n);

// The text without blanks (spaces, tabs, line breaks) at either end.
std::u16string_view withoutBlanksAround(std::u16string_view text);
// True when the texts are equal once ASCII letters are read without regard to case ("Gate" and
// "GATE"); every other character must be the same.
bool sameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

// The text, or "" for null (optional XML attributes).
inline const char* nullToEmpty(const char* text)
{
    return text ? text : "";
}

// Text from outside (a file, a library) as a message may echo it: printable ASCII as it is, every
// other byte (controls, DEL, 0x80 and above, so also UTF-8 sequences) as \xHH, and a backslash as
// \\. What is shown can neither move a terminal's cursor nor pass for other characters.
std::string printableAscii(std::string_view text);

// Splits a command-line-like text into tokens appended to `tokens` in order:
// - white space between tokens is skipped; a zero byte ends the text;
// - a token starting with a double or single quote runs to the next equal quote or the end; the
//   quotes are dropped, so a pair of quotes gives an empty token;
// - any other token runs to the next blank, double quote, single quote or the end (tabs belong
//   to it); a quote ending such a token starts the next, quoted token at once.
// Used for the per-patch values of a parameter ("10 10.5 'a b'" gives 10, 10.5 and a b).
void splitCommandLine(std::string_view text, std::vector<std::string>& tokens);
