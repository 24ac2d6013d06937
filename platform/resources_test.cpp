/*
 * Checks findResource against the three files this test program embeds. Any ASCII case of a whole
 * file name finds the file, and a zero byte follows its bytes; a name with its folder, a cut name
 * or an unrelated name finds nothing.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

namespace
{

// This test program embeds testdata/Greeting.Txt, testdata/greeting.txt.bak and testdata/empty.bin.
TEST(Resources, AreFoundByFileNameInAnyCase)
{
    for (const char* name : {"Greeting.Txt", "greeting.txt", "GREETING.TXT"})
    {
        const auto bytes = platform::findResource(name);
        ASSERT_TRUE(bytes.has_value()) << name;
        EXPECT_EQ(*bytes, "Hello, resources.\n") << name;
        EXPECT_EQ(bytes->data()[bytes->size()], '\0') << "a zero byte follows the resource";
    }
}

TEST(Resources, AnswerNothingForUnknownOrPartialNames)
{
    // Each name differs from every embedded file name: empty, cut short, with its folder, or
    // unrelated.
    for (const char* name : {"", "Greeting", "greeting.txt.ba", "testdata/Greeting.Txt", "x"})
    {
        EXPECT_FALSE(platform::findResource(name).has_value()) << name;
    }
}

TEST(Resources, AnEmptyFileIsFoundWithNoBytes)
{
    const auto bytes = platform::findResource("EMPTY.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->empty());
}

TEST(Resources, NamesDifferingOnlyInTheirTailAreToldApart)
{
    const auto bytes = platform::findResource("greeting.TXT.bak");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, "second");
}

} // namespace
