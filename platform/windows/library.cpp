#include "platform/library.h"

#include <windows.h>

#include <utility>

#include "platform/paths.h"
#include "platform/windows/wide_text.h"

namespace platform
{
namespace
{

std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? windows::toUtf8(std::wstring_view(text, length)) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

} // namespace

Library::Library(const std::string& utf8Path)
{
    open(utf8Path);
}

Library::~Library()
{
    close();
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{
}

Library& Library::operator=(Library&& other) noexcept
{
    if (this != &other)
    {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool Library::open(const std::string& utf8Path)
{
    close();
    error_.clear();
    // The libraries a pack needs are looked for beside the pack first; the altered search order
    // is defined for absolute paths only.
    const DWORD flags = isAbsolutePath(utf8Path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // No "cannot find" box from the system when the file is missing or broken.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = utf8Path.empty() ? nullptr : LoadLibraryExW(windows::toWidePath(utf8Path).c_str(), nullptr, flags);
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (handle_ == nullptr)
        error_ = utf8Path.empty() ? std::string("no path") : systemMessage(code);
    return handle_ != nullptr;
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
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownModulePath), &self))
        return {};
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
    path.resize(path.find_last_of("\\/") + 1); // npos + 1 == 0: empty when the path is unknown
    return path;
}

} // namespace platform
