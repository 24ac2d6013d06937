#include "platform/folder_listing.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace platform::detail
{

FolderListing listFolder(const std::string& searchPattern)
{
    // Every entry is read and the wildcard matched by the iterator: the system's own matching
    // also matches a name's short 8.3 form ("*.xml" would find "a.xmlpreset").
    FolderListing listing;
    const auto separator = searchPattern.find_last_of("/\\");
    listing.wildcard = separator == std::string::npos ? searchPattern : searchPattern.substr(separator + 1);
    listing.prefix = separator == std::string::npos ? std::string() : searchPattern.substr(0, separator + 1);

    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(windows::toWidePath(listing.prefix + "*").c_str(), FindExInfoBasic,
                                           &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return listing;
    do
    {
        listing.entries.push_back(
            {windows::toUtf8(found.cFileName), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return listing;
}

} // namespace platform::detail
