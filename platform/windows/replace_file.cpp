#include "platform/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/windows/wide_text.h"

namespace platform
{

bool replaceFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    static std::atomic<unsigned> counter{0};
    const std::wstring target = windows::toWidePath(path);
    // A folder is never replaced by a file (Wine's ReplaceFileW would, losing what it held).
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    const std::wstring temporary = target + L".partial-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(counter.fetch_add(1));
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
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
    // ReplaceFileW hands the replaced file's attributes and security on to the new one; a target
    // that does not exist yet is simply moved into place.
    const bool placed = written && (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
                                    MoveFileExW(temporary.c_str(), target.c_str(),
                                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    if (!placed)
        DeleteFileW(temporary.c_str());
    return placed;
}

} // namespace platform
