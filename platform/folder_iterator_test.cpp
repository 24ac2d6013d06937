/*
 * Tests FolderIterator and matchesWildcard against a temporary folder filled with files whose
 * names differ in case and in byte length, plus one folder. scan walks an iterator to its end and
 * records each entry, so each test compares whole ordered lists; names keeps only the names when
 * the paths do not matter.
 */
#include "platform/folder_iterator.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace
{

using platform::testing_support::TempFolder;

struct Seen
{
    std::string name;
    std::string fullPath;
    bool isFolder;
    bool operator==(const Seen&) const = default;
};

// Follows the header's loop: Name, FullPath and IsFolder are read only while AtEnd is false.
std::vector<Seen> scan(const std::string& pattern)
{
    std::vector<Seen> seen;
    for (platform::FolderIterator it(pattern); !it.AtEnd(); it.Next())
    {
        seen.push_back({it.Name(), it.FullPath(), it.IsFolder()});
    }
    return seen;
}

std::vector<std::string> names(const std::vector<Seen>& seen)
{
    std::vector<std::string> out;
    for (const Seen& s : seen)
        out.push_back(s.name);
    return out;
}

class FolderIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Names mixing the case of the same extension, a name that starts with a two-byte
        // character, and single-letter names written out of order, to check matching and sorting.
        for (const char* file :
             {"b", "a", "Zeta.XMLPreset", "alpha.xmlpreset", "beta.xmlPRESET", "notes.txt", "é1.txt"})
        {
            std::ofstream(platform::fileSystemPath(temp / file)) << file;
        }
        // A folder that matches the file pattern, so the results must carry isFolder true for it.
        std::filesystem::create_directory(temp / "Sub.xmlpreset");
    }
    TempFolder temp;
};

TEST_F(FolderIteratorTest, ReportsMatchingEntriesSortedWithFullPathsThenEnds)
{
    // Sorted as if lowercase: alpha, beta, sub, zeta, whatever each name's case.
    EXPECT_EQ(scan(temp / "*.xmlpreset"),
              (std::vector<Seen>{{"alpha.xmlpreset", temp / "alpha.xmlpreset", false},
                                 {"beta.xmlPRESET", temp / "beta.xmlPRESET", false},
                                 {"Sub.xmlpreset", temp / "Sub.xmlpreset", true},
                                 {"Zeta.XMLPreset", temp / "Zeta.XMLPreset", false}}));
    // "?" matches only the one-character names, so ".." is left out; "." comes first because '.'
    // (0x2E) is below every letter.
    EXPECT_EQ(names(scan(temp / "?")), (std::vector<std::string>{".", "a", "b"}));
}

TEST_F(FolderIteratorTest, WildcardsIgnoreCaseAndQuestionMarkTakesOneCharacter)
{
    struct Case
    {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // "*.xml" finds nothing because the match must reach the end of the name, and "*.TXT" lists
    // "é1.txt" last because its first byte is above ASCII.
    const Case cases[] = {
        {"*.TXT", {"notes.txt", "é1.txt"}},
        {"?1.txt", {"é1.txt"}}, // one character, two bytes
        {"N*s.*", {"notes.txt"}},
        {"*eta*", {"beta.xmlPRESET", "Zeta.XMLPreset"}},
        {"*.xml", {}},
        {"nothing-*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(scan(temp / c.pattern)), c.expected) << c.pattern;
}

TEST_F(FolderIteratorTest, StarIncludesDotEntriesAndFolders)
{
    const auto seen = scan(temp / "*");
    ASSERT_GE(seen.size(), 3u);
    // "." and ".." sort ahead of every letter and are reported as folders.
    EXPECT_EQ(seen[0], (Seen{".", temp / ".", true}));
    EXPECT_EQ(seen[1], (Seen{"..", temp / "..", true}));
    // "*.*" matches every name, with or without a dot, so it finds as many entries as "*".
    EXPECT_EQ(names(scan(temp / "*.*")).size(), seen.size());
}

TEST_F(FolderIteratorTest, AMissingFolderOrAnEmptyMatchEndsAtOnce)
{
    EXPECT_TRUE(platform::FolderIterator(temp / "no-such-folder/*").AtEnd());
    EXPECT_TRUE(platform::FolderIterator(temp / "*.nothing").AtEnd());
    // A file in the folder part cannot be opened as a folder, so it gives no entries instead of an
    // error.
    EXPECT_TRUE(platform::FolderIterator(temp / "notes.txt/*").AtEnd()); // a file, not a folder
}

TEST_F(FolderIteratorTest, AFolderPatternEndingInItsSeparatorKeepsOneSeparator)
{
    std::filesystem::create_directory(temp / "two");
    std::ofstream(temp / "two/x") << "x";
    EXPECT_EQ(scan(temp / "two//x"), (std::vector<Seen>{{"x", temp / "two//x", false}}));
}

TEST(Wildcard, MatchesLikeTheShellWithoutCase)
{
    // The lone star matches the empty name; "abcX" fails because no run taken by a star leaves "c"
    // at the very end; "**" behaves like one star.
    EXPECT_TRUE(platform::matchesWildcard("*", ""));
    EXPECT_TRUE(platform::matchesWildcard("a*b*c", "aXXbYYc"));
    EXPECT_TRUE(platform::matchesWildcard("a*b*c", "abbbc"));
    EXPECT_FALSE(platform::matchesWildcard("a*b*c", "abcX"));
    EXPECT_TRUE(platform::matchesWildcard("**.Wav", "loop.wAV"));
    EXPECT_FALSE(platform::matchesWildcard("?", ""));
    EXPECT_FALSE(platform::matchesWildcard("", "a"));
    EXPECT_TRUE(platform::matchesWildcard("*.*", "no-dot"));
}

} // namespace
