/*
 * Lists one folder for a search pattern: splits at the last slash into a prefix kept for full
 * paths and a wildcard left unmatched here, reads each entry with readdir and marks which ones are
 * folders.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace platform::detail
{
namespace
{

// d_type decides when it can; a link or unknown type is followed with stat, so a link to a folder
// counts as a folder.
bool isFolderEntry(const dirent& entry, const std::string& fullPath)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info
    {
    };
    return stat(fullPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

FolderListing listFolder(const std::string& searchPattern)
{
    // A file-system operation: only "/" separates (see paths.h).
    FolderListing listing;
    const auto slash = searchPattern.rfind('/');
    listing.wildcard = slash == std::string::npos ? searchPattern : searchPattern.substr(slash + 1);
    listing.prefix = slash == std::string::npos ? std::string() : searchPattern.substr(0, slash + 1);
    const std::string folder = listing.prefix.empty() ? "." : listing.prefix;

    struct CloseDir
    {
        void operator()(DIR* d) const { closedir(d); }
    };
    const std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
    // A folder that cannot be opened gives an empty listing with prefix and wildcard still set.
    if (!dir)
        return listing;
    while (const dirent* entry = readdir(dir.get()))
        listing.entries.push_back({entry->d_name, isFolderEntry(*entry, listing.prefix + entry->d_name)});
    return listing;
}

} // namespace platform::detail
