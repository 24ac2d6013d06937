#pragma once
// Base64 text of blobs in documents and presets. [any thread]

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Standard alphabet (A-Z, a-z, 0-9, "+", "/"), three bytes per four characters, the last group
// padded with "=", no line breaks.
std::string base64Encode(const uint8_t* bytes, std::size_t count);
std::string base64Encode(const std::vector<uint8_t>& bytes);

// Four characters per three bytes. White space (blank, tab, line breaks, vertical tab, form feed)
// is skipped, so wrapped texts decode. An "=" in the third or fourth place of a group ends
// decoding. Any other character outside the alphabet counts as the value 255, whose bits land in
// the output (stored texts decode as they always have). A final group of two or three characters
// gives one or two bytes; a single leftover character gives none.
std::vector<uint8_t> base64Decode(std::string_view text);
