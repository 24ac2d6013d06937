/*
 * Gets the profile and Documents known folders through the shell API and builds the VST3 user
 * preset folder under Documents. When Documents is unknown, the profile folder is used instead.
 */
#include "plugin/factory/user_folders.h"

#include "platform/windows/wide_text.h"

#include <shlobj.h>
#include <windows.h>

namespace
{
// A known folder's path; empty when the system has none for the user.
std::string knownFolder(REFKNOWNFOLDERID id)
{
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = platform::windows::toUtf8(path);
    // The shell API asks the caller to free this buffer even when the call fails.
    CoTaskMemFree(path);
    return folder;
}

std::string withBackslash(std::string path)
{
    // A path that already ends in '/' is left as it is, so a result may end in either separator.
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
    return path;
}

std::string folderName(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe)
    {
        if (c == '\\' || c == '/')
            c = '_';
    }
    return safe;
}
} // namespace

std::string homeFolder()
{
    std::string home = knownFolder(FOLDERID_Profile);
    while (home.size() > 3 && (home.back() == '\\' || home.back() == '/'))
        home.pop_back();
    return home.empty() ? std::string("C:\\") : home;
}

std::string documentsFolder()
{
    const std::string documents = knownFolder(FOLDERID_Documents);
    return withBackslash(documents.empty() ? homeFolder() : documents);
}

std::string presetRootFolder()
{
    std::string root = documentsFolder();
    root.pop_back(); // the separator documentsFolder ends in
    return root;
}

std::string userPresetFolder(std::string_view root, std::string_view vendor, std::string_view plugin)
{
    return std::string(root) + "\\VST3 Presets\\" + folderName(vendor) + "\\" + folderName(plugin) + "\\";
}
