#include "engine/util/shared_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(SharedText, HoldersOfEqualTextsShareOneCopyAndOtherTextsGetTheirOwn)
{
    // Equal texts in separate buffers: the store goes by the text, not by where it lies.
    const std::string first = "<Document>shared</Document>";
    const std::string second = first;
    const auto a = sharedText(first);
    const auto b = sharedText(second);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(*a, first);

    for (const std::string other : {"<Document>shared</Document> ", "<Document>shareD</Document>", ""})
    {
        const auto c = sharedText(other);
        EXPECT_NE(c.get(), a.get()) << other;
        EXPECT_EQ(*c, other);
    }
}

TEST(SharedText, ATextNoOneHoldsIsMadeAgainAndAHeldOneOutlivesTheStoresOtherEntries)
{
    auto held = sharedText("kept while held");
    const std::weak_ptr<const std::string> watch = held;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(*sharedText("passing " + std::to_string(i)), "passing " + std::to_string(i));
    EXPECT_EQ(sharedText("kept while held").get(), held.get());

    held.reset();
    // The last holder let go: the store does not keep the copy alive.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(*sharedText("kept while held"), "kept while held");
}
