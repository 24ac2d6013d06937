#include <windows.h>

#include "platform/c_file.h"
#include "platform/paths.h"
#include "platform/windows/wide_text.h"

namespace platform
{
namespace
{

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the levels createFolderPath may make begin: past "C:\" or past "\\server\share\", which
// no make-folder call creates.
std::size_t firstCreatableLevel(std::string_view path)
{
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
    {
        std::size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part)
        {
            while (at < path.size() && !isSeparator(path[at]))
                ++at;
            ++at;
        }
        return at;
    }
    return isAbsolutePath(path) ? 3 : 1;
}

} // namespace

bool isAbsolutePath(std::string_view path)
{
    const bool driveLetter = path.size() >= 3 &&
                             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                             path[1] == ':' && isSeparator(path[2]);
    const bool unc = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    return driveLetter || unc;
}

bool createFolderPath(const std::string& path)
{
    // Every prefix that ends before a separator is a level, shortest first.
    for (std::size_t at = firstCreatableLevel(path); at < path.size(); ++at)
    {
        if (isSeparator(path[at]))
            CreateDirectoryW(windows::toWidePath(path.substr(0, at)).c_str(), nullptr); // failures show below
    }
    const std::wstring wide = windows::toWidePath(path);
    CreateDirectoryW(wide.c_str(), nullptr);
    return isFolder(wide);
}

bool fileExists(const std::string& path)
{
    if (path.empty())
        return false;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    const HANDLE file = CreateFileW(windows::toWidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

std::FILE* openCFile(const std::string& path, const char* mode)
{
    // "N": not inherited by processes the runtime starts.
    return _wfopen(windows::toWidePath(path).c_str(), windows::toWide(std::string(mode) + "N").c_str());
}

bool seekCFile(std::FILE* file, int64_t offset, int whence)
{
    return _fseeki64(file, offset, whence) == 0;
}

int64_t tellCFile(std::FILE* file)
{
    return _ftelli64(file);
}

} // namespace platform
