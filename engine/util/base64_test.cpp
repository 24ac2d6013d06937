/*
 * Tests base64 against the standard vectors and a round trip of every byte value. It also checks
 * how the decoder handles white space, padding, unpadded final groups and characters outside the
 * alphabet.
 */
#include "engine/util/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> bytesOf(std::string_view text)
{
    // Takes the text's characters as bytes, without a terminator.
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Base64, EncodesAndDecodesTheStandardTestVectors)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors)
    {
        EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
        // The encoded text names the failing case.
        EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValue)
{
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    const std::string text = base64Encode(all);
    // Encoded output uses only alphabet characters and "=".
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(base64Decode(text), all);
}

TEST(Base64Decode, SkipsWhiteSpaceAndLineBreaks)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\nYmFy", "foobar"},
        {"Zm9v\r\nYmFy\r\n", "foobar"},
        {"  Zm 9v\tYg==\n", "foob"},
        {"Z\nm\n8\n=", "fo"},
        {"\n\n", ""},
    };
    for (const auto& [encoded, plain] : cases)
        EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
}

TEST(Base64Decode, PaddingEndsDecoding)
{
    // Padding ends the decoding, so the groups after it are ignored.
    EXPECT_EQ(base64Decode("Zg==Zm9v"), bytesOf("f"));
    EXPECT_EQ(base64Decode("Zm8=Zm9v"), bytesOf("fo"));
    // A single "=" in the third place already ends the group with one byte.
    EXPECT_EQ(base64Decode("Zg="), bytesOf("f"));
}

TEST(Base64Decode, UnpaddedFinalGroupGivesItsWholeBytes)
{
    EXPECT_EQ(base64Decode("Zm9vYg"), bytesOf("foob"));
    EXPECT_EQ(base64Decode("Zm9vYmE"), bytesOf("fooba"));
    // In "Zm9vY", the lone "Y" after a full group yields nothing.
    EXPECT_EQ(base64Decode("Zm9vY"), bytesOf("foo"));
}

TEST(Base64Decode, OtherForeignCharactersCountAs255)
{
    // 'Z' is 25; '!' counts as 255, so the first byte is (25 << 2 | 255 >> 4) & 0xFF = 0x6F.
    EXPECT_EQ(base64Decode("Z!=="), std::vector<uint8_t>{0x6F});
    // With every character at 255, each byte keeps only the low 8 bits of its shifted values, so
    // all three bytes are 0xFF.
    EXPECT_EQ(base64Decode("!!!!"), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}
} // namespace
