/*
 * Finds the user's home and documents folders on POSIX systems and builds the VST3 user preset
 * folder under the home folder. homeFolder tries $HOME, then the password database, then "/".
 * documentsFolder reads the XDG user-dirs file and passes its text to documentsFolderFromUserDirs,
 * which does the parsing and so can be tested without a file.
 */
#include "plugin/factory/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
    {
        path += '/';
    }
    return path;
}

// Only '/' is replaced, so "A/B" becomes "A_B" and the name stays one folder level.
std::string folderName(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe)
    {
        if (c == '/')
        {
            c = '_';
        }
    }
    return safe;
}
} // namespace

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
    {
        return home;
    }
    // getpwuid_r writes the entry's strings into this buffer. A nonzero result or a null entry
    // leads to the "/" fallback.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    {
        return found->pw_dir;
    }
    return "/";
}

std::string documentsFolderFromUserDirs(std::string_view userDirsText, std::string_view home)
{
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    std::istringstream lines{std::string(userDirsText)};
    std::string line;
    while (std::getline(lines, line))
    {
        // Leading blanks and tabs are skipped, so an indented line still matches. A blank line
        // gives npos and is passed over.
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0)
        {
            continue;
        }
        const auto valueStart = start + kKey.size();
        const auto valueEnd = line.find('"', valueStart);
        if (valueEnd == std::string::npos)
        {
            continue;
        }
        std::string value = line.substr(valueStart, valueEnd - valueStart);
        // Only "$HOME" alone or followed by "/" is expanded. With home "/home/u",
        // "$HOME/Dokumente" becomes "/home/u/Dokumente". "$HOMEX/d" stays as it is and is then
        // dropped because it is not absolute.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
        {
            value = std::string(home) + value.substr(5);
        }
        // A relative or empty value is skipped, so a later line or the home folder decides.
        if (!value.empty() && value.front() == '/')
        {
            return withSlash(value);
        }
    }
    return withSlash(std::string(home));
}

std::string documentsFolder()
{
    const std::string home = homeFolder();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise ~/.config is used.
    const std::string config = configHome && *configHome == '/' ? configHome : home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
    std::stringstream text;
    // A missing or unreadable file leaves the text empty, which yields the home folder plus "/".
    text << file.rdbuf();
    return documentsFolderFromUserDirs(text.str(), home);
}

std::string presetRootFolder()
{
    return homeFolder();
}

std::string userPresetFolder(std::string_view home, std::string_view vendor, std::string_view plugin)
{
    return std::string(home) + "/.vst3/presets/" + folderName(vendor) + "/" + folderName(plugin) + "/";
}
