#pragma once
// The entries of one folder whose names match a wildcard, in sorted order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// True when `name` matches `pattern`, without regard to ASCII case: "*" stands for any run of
// characters, "?" for one character (a whole UTF-8 sequence), and "*.*" for every name.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// Walks the entries of a folder that match a search pattern: a folder path, "/" and a wildcard
// name, such as "/home/me/presets/*.xmlpreset" (a bare wildcard searches the current folder). Entries are
// sorted by name without regard to ASCII case ("." and ".." are entries like any other). The folder is read
// once, at construction; a folder that does not open, or a pattern that matches nothing, gives no entries.
//
//   for (FolderIterator it(pattern); !it.AtEnd(); it.Next()) use(it.FullPath());
class FolderIterator
{
public:
    explicit FolderIterator(const std::string& searchPattern);

    bool AtEnd() const { return index_ >= entries_.size(); }
    void Next() { ++index_; }

    // The current entry; only while !AtEnd().
    const std::string& Name() const { return entries_[index_].name; }
    const std::string& FullPath() const
    {
        return entries_[index_].fullPath;
    } // the pattern's folder part + name
    bool IsFolder() const { return entries_[index_].isFolder; }

private:
    struct Entry
    {
        std::string name;
        std::string fullPath;
        bool isFolder;
    };
    std::vector<Entry> entries_;
    std::size_t index_ = 0;
};

} // namespace platform
