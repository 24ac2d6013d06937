/*
 * Reads a folder once through detail::listFolder, keeps the entries whose names match the wildcard
 * part of the search pattern, and sorts them by name without regard to ASCII case; the iterator
 * then only walks the stored vector. matchesWildcard does shell-style matching in which "*"
 * backtracks and "?" takes a whole UTF-8 sequence. Each full path is the pattern's folder prefix
 * followed by the entry's name.
 */
#include "platform/folder_iterator.h"

#include <algorithm>

#include "platform/folder_listing.h"

namespace platform
{
namespace
{

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isUtf8Continuation(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking off the top two bits and
    // comparing with 0x80 finds them.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool lessIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    // Compared as unsigned char, bytes of 0x80 and up sort after all of ASCII, so "é1.txt" comes
    // after "notes.txt".
    const auto lowerLess = [](char x, char y)
    { return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y)); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowerLess))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowerLess))
        return false;
    // The byte order puts uppercase first: "A" sorts before "a", since 'A' is 0x41 and 'a' is
    // 0x61.
    return a < b; // names equal but for case: a fixed order all the same
}

} // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*")
        return true;
    // Greedy match with backtracking to the last "*".
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            // Remember where the star was, first trying it as an empty run; a later mismatch
            // returns here.
            starP = p++;
            starN = n;
        }
        else if (p < pattern.size() && pattern[p] == '?')
        {
            ++p;
            ++n;
            // Skip the continuation bytes, so "?" matches the two bytes of "é" as one character.
            while (n < name.size() && isUtf8Continuation(name[n]))
                ++n;
        }
        else if (p < pattern.size() && asciiLower(pattern[p]) == asciiLower(name[n]))
        {
            ++p;
            ++n;
        }
        else if (starP != std::string_view::npos)
        {
            // Let the last star take one more character of the name and retry the rest of the
            // pattern: for "a*b*c" on "abbbc", the second star grows until the final "c" lines up.
            p = starP + 1;
            n = ++starN;
        }
        else
        {
            return false;
        }
    }
    // Only trailing stars may be left once the name is used up, which is why "*" matches "" and
    // "?" does not.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

FolderIterator::FolderIterator(const std::string& searchPattern)
{
    detail::FolderListing listing = detail::listFolder(searchPattern);
    for (auto& entry : listing.entries)
    {
        if (matchesWildcard(listing.wildcard, entry.name))
            entries_.push_back({entry.name, listing.prefix + entry.name, entry.isFolder});
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return lessIgnoringAsciiCase(a.name, b.name); });
}

} // namespace platform
