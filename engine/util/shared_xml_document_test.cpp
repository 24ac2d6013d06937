#include "engine/util/shared_xml_document.h"

#include "engine/util/packed_xml.h"
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
std::string documentNamed(const std::string& name)
{
    return "<Document><DSP Name=\"" + name + "\"/></Document>";
}

const char* dspName(const PackedXml& document)
{
    return document.RootElement()->FirstChildElement("DSP")->Attribute("Name");
}
} // namespace

TEST(SharedXmlDocument, AnEqualTextIsParsedOnceAndSharedByEveryReader)
{
    // Two copies in separate buffers: the cache goes by the text, not by where it lies.
    const std::string first = documentNamed("shared");
    const std::string second = documentNamed("shared");
    const auto a = sharedXmlDocument(first);
    const auto b = sharedXmlDocument(second);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_STREQ(dspName(*a), "shared");

    const auto other = sharedXmlDocument(documentNamed("other"));
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), a.get());
    EXPECT_STREQ(dspName(*other), "other");
}

TEST(SharedXmlDocument, ATextThatDoesNotParseGivesNoDocument)
{
    for (const char* text : {"", "<Document>", "<Document><DSP></Document>", "<\xF4"})
        EXPECT_FALSE(sharedXmlDocument(text)) << text;
    // A document that parses after one that did not is unaffected.
    EXPECT_TRUE(sharedXmlDocument(documentNamed("after")));
}

TEST(SharedXmlDocument, ADocumentPushedOutOfTheCacheStaysValidForItsHolders)
{
    const std::string text = documentNamed("old");
    const auto held = sharedXmlDocument(text);
    ASSERT_TRUE(held);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(sharedXmlDocument(documentNamed("newer " + std::to_string(i))));
    EXPECT_STREQ(dspName(*held), "old");
    // Asked for again, the text is parsed again and reads the same.
    const auto again = sharedXmlDocument(text);
    ASSERT_TRUE(again);
    EXPECT_STREQ(dspName(*again), "old");
}

TEST(SharedXmlDocument, ReadersOnSeveralThreadsGetOneDocument)
{
    // Started together on a text none has asked for: one parse, or several racing, end in one kept
    // document that every later reader gets.
    const std::string text = documentNamed("threads");
    std::vector<const PackedXml*> last(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < last.size(); ++t)
    {
        threads.emplace_back(
            [&text, &last, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    const auto document = sharedXmlDocument(text);
                    if (document && std::string(dspName(*document)) == "threads")
                        last[t] = document.get();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    const auto kept = sharedXmlDocument(text);
    for (const PackedXml* document : last)
        EXPECT_EQ(document, kept.get());
}
