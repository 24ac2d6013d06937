#include "platform/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/windows/wide_text.h"

namespace platform
{
namespace
{
// A folder is never replaced by a file (Wine's ReplaceFileW would, losing what it held).
bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
} // namespace

std::string temporaryPathBeside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter.fetch_add(1));
}

bool putInPlace(const std::string& temporary, const std::string& path)
{
    const std::wstring from = windows::toWidePath(temporary);
    const std::wstring target = windows::toWidePath(path);
    // ReplaceFileW hands the replaced file's attributes and security on to the new one; a target
    // that does not exist yet is simply moved into place.
    const bool placed =
        !isFolder(target) &&
        (ReplaceFileW(target.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr) ||
         MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    if (!placed)
        DeleteFileW(from.c_str());
    return placed;
}

bool replaceFile(const std::string& path, std::string_view bytes)
{
    if (path.empty() || isFolder(windows::toWidePath(path)))
        return false;
    const std::string temporary = temporaryPathBeside(path);
    const HANDLE file = CreateFileW(windows::toWidePath(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();)
    {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD put = 0;
        written = WriteFile(file, bytes.data() + done, ask, &put, nullptr) && put > 0;
        done += put;
    }
    written = FlushFileBuffers(file) && written;
    written = CloseHandle(file) && written;
    if (!written)
    {
        DeleteFileW(windows::toWidePath(temporary).c_str());
        return false;
    }
    return putInPlace(temporary, path);
}

} // namespace platform
