#include "platform/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/paths.h"
#include "platform/unfinished_files.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace platform
{
namespace
{
// The status Windows gives a console process that Ctrl+C ends.
constexpr UINT kStoppedStatus = 0xC000013Au;

std::string lastError()
{
    const DWORD code = GetLastError();
    const std::string said = windows::systemMessage(code);
    return said.empty() ? "system error " + std::to_string(code) : said;
}

bool processRuns(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD status = 0;
    const bool runs = !GetExitCodeProcess(process, &status) || status == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

// Whether "NAME.partial-PID-N" beside a target is what a process killed outright left: no process
// PID runs, or this process has that PID and did not make the file (Wine gives a new process the
// PID of one that ended).
bool isLeftover(const std::string& file, uint64_t pid)
{
    if (pid == GetCurrentProcessId())
        return !unfinished_files::isOurs(file);
    return pid <= MAXDWORD && !processRuns(static_cast<DWORD>(pid));
}

void removeLeftovers(const std::string& target)
{
    unfinished_files::forEachLeftover(target,
                                      [](const std::string& file, uint64_t pid)
                                      {
                                          if (isLeftover(file, pid))
                                              DeleteFileW(windows::toWidePath(file).c_str());
                                      });
}

// An unfinished file is open with its deletion shared: removed now, it goes when the process
// closes its handle as it ends.
void removeName(const char* path)
{
    DeleteFileW(windows::toWidePath(path).c_str());
}

BOOL WINAPI onConsoleStop(DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        unfinished_files::removeAll(removeName);
        ExitProcess(kStoppedStatus);
    default:
        return FALSE;
    }
}

// What the file system's own kinds do not tell apart: a device name (NUL, CON, COM1...) or a named
// pipe at `path`; empty for a file on a disk or nothing there.
std::string deviceRefusal(const std::string& path)
{
    const HANDLE opened = CreateFileW(windows::toWidePath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return {};
    const DWORD type = GetFileType(opened);
    CloseHandle(opened);
    return type == FILE_TYPE_CHAR   ? "a device, not a file"
           : type == FILE_TYPE_PIPE ? "a pipe, not a file"
                                    : "";
}

// A folder is never replaced by a file (Wine's ReplaceFileW would, losing what it held).
bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
} // namespace

ReplacingFile::ReplacingFile(const std::string& path)
{
    const SaveTarget where = saveTargetOf(path);
    if (where.path.empty())
    {
        error_ = where.refusal;
        return;
    }
    error_ = deviceRefusal(where.path);
    if (!error_.empty())
        return;
    target_ = where.path;
    removeLeftovers(target_);
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string taken;
    temporary_ = unfinished_files::makeUnfinished(
        target_, GetCurrentProcessId(),
        [&](const std::string& path)
        {
            const std::wstring wide = windows::toWidePath(path);
            file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE)
                return unfinished_files::Making::Made;
            const DWORD error = GetLastError();
            // A folder there answers "access denied".
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)
                return unfinished_files::Making::Taken;
            SetLastError(error);
            error_ = lastError();
            return unfinished_files::Making::Failed;
        },
        &taken);
    if (temporary_.empty())
    {
        if (!taken.empty())
            error_ = utf8Path(fileSystemPath(taken).filename()) + " is in the way (it exists)";
        return;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::discard()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    if (!temporary_.empty())
    {
        DeleteFileW(windows::toWidePath(temporary_).c_str());
        unfinished_files::forget(temporary_);
        temporary_.clear();
    }
}

bool ReplacingFile::write(const void* bytes, std::size_t count)
{
    const char* from = static_cast<const char*>(bytes);
    while (isOpen() && count > 0)
    {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), from, ask, &put, nullptr) || put == 0)
        {
            error_ = lastError();
            discard();
            return false;
        }
        from += put;
        count -= put;
    }
    return isOpen();
}

bool ReplacingFile::writeAt(uint64_t offset, const void* bytes, std::size_t count)
{
    if (!isOpen())
        return false;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER end{};
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_CURRENT) ||
        !SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
    {
        error_ = lastError();
        discard();
        return false;
    }
    return write(bytes, count) && (SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || (discard(), false));
}

bool ReplacingFile::putInPlace()
{
    if (!isOpen())
        return false;
    const std::wstring from = windows::toWidePath(temporary_);
    const std::wstring target = windows::toWidePath(target_);
    bool placed = FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)) != 0;
    if (!placed)
        error_ = lastError();
    placed = CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))) && placed;
    // ReplaceFileW hands the replaced file's attributes and security on to the new one; a target
    // that does not exist yet is simply moved into place.
    placed = placed && !isFolder(target) &&
             (ReplaceFileW(target.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                           nullptr) ||
              MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    if (!placed)
    {
        if (error_.empty())
            error_ = lastError();
        DeleteFileW(from.c_str());
    }
    unfinished_files::forget(temporary_);
    temporary_.clear();
    return placed;
}

void removeUnfinishedFilesWhenStopped()
{
    SetConsoleCtrlHandler(onConsoleStop, TRUE);
}

} // namespace platform
