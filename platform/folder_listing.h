#pragma once
// What each system's form gives the folder iterator: the raw entries of the folder a search
// pattern names. The iterator itself filters and sorts them the same way everywhere.

#include <string>
#include <vector>

namespace platform::detail
{

struct FolderListing
{
    std::string prefix;   // the pattern's folder part with its final separator; empty for none
    std::string wildcard; // the pattern's name part
    struct Entry
    {
        std::string name; // UTF-8
        bool isFolder;
    };
    std::vector<Entry> entries; // in the system's order; none when the folder does not open
};

// Splits `searchPattern` at its last separator and reads every entry of that folder (the current
// folder when the pattern has no folder part). [any thread]
FolderListing listFolder(const std::string& searchPattern);

} // namespace platform::detail
