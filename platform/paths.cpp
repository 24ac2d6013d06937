#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr std::string_view kSeparators = "/\\";

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isFolder(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool isAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

std::string lowerExtension(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    const auto separator = path.find_last_of(kSeparators);
    if (separator != std::string_view::npos && separator > dot)
        return {};
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = asciiLower(c);
    return extension;
}

std::string stripExtension(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return std::string(path);
    const auto separator = path.find_last_of(kSeparators);
    if (separator != std::string_view::npos && separator > dot)
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string stripFolder(std::string_view path)
{
    const auto separator = path.find_last_of(kSeparators);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string folderOfPath(std::string_view path)
{
    const auto separator = path.find_last_of(kSeparators);
    return std::string(separator == std::string_view::npos ? path : path.substr(0, separator));
}

SplitPath splitPath(std::string_view path)
{
    SplitPath parts;
    parts.extension = lowerExtension(path);
    parts.name = stripFolder(stripExtension(path));
    const auto separator = path.find_last_of(kSeparators);
    if (separator != std::string_view::npos)
        parts.folder = std::string(path.substr(0, separator + 1));
    return parts;
}

bool createFolderPath(const std::string& path)
{
    // Every prefix that ends before a "/" is a level (the root "/" itself is not created).
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        mkdir(path.substr(0, slash).c_str(), 0777); // failures show in the final check
    }
    mkdir(path.c_str(), 0777);
    return isFolder(path);
}

bool fileExists(const std::string& path)
{
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a named pipe must not block
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    const bool notAFolder = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    close(fd);
    return notAFolder;
}

} // namespace platform
