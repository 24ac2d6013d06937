/*
 * Encodes bytes as standard base64 and decodes it back through a 256-entry table built at compile
 * time. The decoder gathers four six-bit values per group, skips white space and stops at padding.
 */
#include "engine/util/base64.h"

#include <array>

namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The table value of every character outside the alphabet; emit masks its surplus high bits into
// the output bytes.
constexpr uint8_t kOutside = 255;

constexpr std::array<uint8_t, 256> makeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    // The fill comes first, so every byte the alphabet loop does not overwrite maps to 255.
    table.fill(kOutside);
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = makeDecodeTable();

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

std::string base64Encode(const uint8_t* bytes, std::size_t count)
{
    std::string out;
    // This is the exact output length: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 0x3F]);
        out.push_back(kAlphabet[(v >> 12) & 0x3F]);
        out.push_back(kAlphabet[(v >> 6) & 0x3F]);
        out.push_back(kAlphabet[v & 0x3F]);
    }
    const std::size_t rest = count - i;
    if (rest > 0)
    {
        // One leftover byte 'f' (0x66) gives the characters 'Z' (25) and 'g' (32), then "=="; two
        // leftover bytes give three characters and one "=".
        const uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out.push_back(kAlphabet[(v >> 18) & 0x3F]);
        out.push_back(kAlphabet[(v >> 12) & 0x3F]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::string base64Encode(const std::vector<uint8_t>& bytes)
{
    return base64Encode(bytes.data(), bytes.size());
}

std::vector<uint8_t> base64Decode(std::string_view text)
{
    std::vector<uint8_t> out;
    // This is only an estimate: white space and padding mean the real output is never larger.
    out.reserve(text.size() / 4 * 3);
    std::array<unsigned, 4> group{};
    int filled = 0;
    // Bytes of a group whose characters 0..filled-1 are known; each byte keeps its low 8 bits.
    auto emit = [&](int byteCount)
    {
        const unsigned bytes[3] = {(group[0] << 2) | (group[1] >> 4), (group[1] << 4) | (group[2] >> 2),
                                   (group[2] << 6) | group[3]};
        for (int k = 0; k < byteCount; ++k)
            out.push_back(static_cast<uint8_t>(bytes[k] & 0xFF));
    };
    for (const char c : text)
    {
        if (isWhiteSpace(c))
            continue;
        // An "=" in the first or second place is not padding; it falls through and decodes as 255.
        if (c == '=' && filled >= 2)
        {
            // The unknown characters are zeroed, so filled 2 emits one byte and filled 3 emits
            // two.
            group[filled] = 0;
            if (filled == 2)
                group[3] = 0;
            emit(filled - 1);
            return out;
        }
        group[filled++] = kDecode[static_cast<unsigned char>(c)];
        if (filled == 4)
        {
            emit(3);
            filled = 0;
        }
    }
    // An unpadded trailing group of two or three characters still decodes; a single leftover
    // character is dropped.
    if (filled >= 2)
    {
        for (int k = filled; k < 4; ++k)
            group[k] = 0;
        emit(filled - 1);
    }
    return out;
}
