/*
 * Parses and writes the braced registry form of a 16-byte id. Both directions work in text order,
 * two hex digits per byte. Parsing converts the result with uidFromTextOrder, and writing first
 * applies uidInTextOrder, so the text reads the same on every platform while the bytes follow
 * memory order.
 */
#include "vst/uid_text.h"

namespace vst3
{
namespace
{
constexpr std::size_t kRegistryLength = 38;
// These are the indices in the full text, with the brace at 0: digits fill 1 to 8, a hyphen sits
// at 9, and then one comes after each further group of four digits.
constexpr std::size_t kHyphens[] = {9, 14, 19, 24};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

bool isHyphenPosition(std::size_t i)
{
    for (std::size_t h : kHyphens)
    {
        if (i == h)
        {
            return true;
        }
    }
    return false;
}
} // namespace

std::optional<Uid> uidFromRegistryString(std::string_view text)
{
    if (text.size() != kRegistryLength || text.front() != '{' || text.back() != '}')
    {
        return std::nullopt;
    }
    Uid textOrder{};
    int nibbles = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
    {
        if (isHyphenPosition(i))
        {
            if (text[i] != '-')
            {
                return std::nullopt;
            }
            continue;
        }
        const int d = hexDigit(text[i]);
        if (d < 0)
        {
            return std::nullopt;
        }
        auto& byte = textOrder.bytes[nibbles / 2];
        // An even nibble starts a byte as its high half, and an odd one ORs in the low half; the
        // uint8 cast stops a negative char8 from sign-extending. For "4A", 4 gives 0x40 and then A
        // gives 0x4A.
        byte = static_cast<char8>((nibbles % 2 == 0) ? d << 4 : (static_cast<uint8>(byte) | d));
        ++nibbles;
    }
    return uidFromTextOrder(textOrder.bytes);
}

std::string uidToRegistryString(const char8* uid)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const Uid textOrder = uidInTextOrder(uid);
    std::string text = "{";
    for (int i = 0; i < 16; ++i)
    {
        // Hyphens before bytes 4, 6, 8 and 10 give byte groups of 4, 2, 2, 2 and 6, which match
        // the positions the parser checks.
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            text += '-';
        }
        const auto byte = static_cast<uint8>(textOrder.bytes[i]);
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    text += '}';
    return text;
}

} // namespace vst3
