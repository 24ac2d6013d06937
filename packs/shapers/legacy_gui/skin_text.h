#pragma once
// The line-and-token syntax of the skin's text files (style sheets and image metadata): lines end at
// a line feed (a carriage return before it is dropped; text after the last one is a line too), and
// a line is cut into tokens at white space and commas, with quoted tokens kept whole. [UI thread]

#include "sdk/mp_api.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using SkinLine = std::vector<std::string>;

// The tokens of every line of `text`, lines without tokens included (as empty lists).
std::vector<SkinLine> tokeniseSkinText(std::string_view text);

// A decimal integer read from the start of a token as atoi reads it (leading white space, a sign,
// digits; no digits give 0), limited to the int32 range.
int32_t readSkinNumber(std::string_view token);

// The whole content of a skin file. False when its size cannot be read, is negative, is larger
// than any skin file (4 MiB), or the bytes cannot be read.
bool readSkinFile(vexa::IProtectedFile2* file, std::string& text);
