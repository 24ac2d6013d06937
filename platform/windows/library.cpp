/*
 * Loads a dynamic library by UTF-8 path, looks up its exported symbols and releases it, and finds
 * the path and folder of the binary that holds this code. open first closes any library already
 * held and checks the file, then loads it with the system's error boxes turned off, then reads
 * through the module's read-only pages. Failures are kept as text in error_. close and symbol act
 * only while a handle is held.
 */
#include "platform/library.h"

#include <windows.h>

#include <utility>

#include "platform/library_image.h"
#include "platform/paths.h"
#include "platform/windows/own_module.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace platform
{

bool Library::open(const std::string& utf8Path)
{
    close();
    error_.clear();
    fileFault_ = libraryFileFault(utf8Path);
    if (!fileFault_.empty())
    {
        error_ = "the library " + fileFault_;
        return false;
    }
    // The libraries a pack needs are looked for beside the pack first; the altered search order
    // is defined for absolute paths only.
    const DWORD flags = isAbsolutePath(utf8Path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // No "cannot find" box from the system when the file is missing or broken.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ =
        utf8Path.empty() ? nullptr : LoadLibraryExW(windows::toWidePath(utf8Path).c_str(), nullptr, flags);
    // Read at once, before SetErrorMode, so that no later call replaces the load's code.
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (handle_ == nullptr)
    {
        const std::string message = windows::systemMessage(code);
        // A load failure reads "error N", followed by the system's own text when it has any.
        error_ = utf8Path.empty() ? std::string("no path")
                                  : "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
        return false;
    }
    mapReadOnlyPages(handle_);
    return true;
}

// Reads one byte from each page of every section that is neither writable nor discardable. The
// volatile read keeps the loads from being dropped. For example, a 10000-byte section with
// 4096-byte pages is read at 0, 4096 and 8192. Returns quietly when no module holds the address.
void mapReadOnlyPages(const void* address)
{
    HMODULE module = nullptr;
    // No reference is taken, so nothing is freed afterwards.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return;
    // An HMODULE is the image's load address, so the headers are read in place from there.
    const auto* base = reinterpret_cast<const char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
    {
        // Writable data is first touched by whoever writes it; discardable sections (debug
        // information) are never read by the code.
        if ((section->Characteristics & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_DISCARDABLE)) != 0)
            continue;
        const char* start = base + section->VirtualAddress;
        for (DWORD at = 0; at < section->Misc.VirtualSize; at += system.dwPageSize)
            static_cast<void>(*static_cast<const volatile char*>(start + at));
    }
}

void Library::close()
{
    if (handle_ != nullptr)
        FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

void* Library::symbol(const char* name) const
{
    if (handle_ == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string ownModulePath()
{
    const HMODULE self = windows::ownModuleHandle();
    if (self == nullptr)
        return {};
    // GetModuleFileNameW returns the buffer's size when it truncates, so only a smaller count is a
    // whole path. The buffer grows 260, 520, 1040 until the path fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD n = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return windows::toUtf8(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2); // truncated
    }
}

std::string ownModuleFolder()
{
    std::string path = ownModulePath();
    // For example, "C:\\a\\b.dll" becomes "C:\\a\\".
    path.resize(path.find_last_of("\\/") + 1); // npos + 1 == 0: empty when the path is unknown
    return path;
}

} // namespace platform
