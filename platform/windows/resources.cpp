#include "platform/resources.h"

#include "platform/windows/own_module.h"

#include <windows.h>

namespace platform
{

std::optional<std::string_view> findResource(std::string_view name)
{
    // Resource names are kept in capitals and found without regard to case. A name starting with
    // "#" would be read as a number, and no embedded name is that long: neither is looked up.
    wchar_t wide[256];
    if (name.empty() || name.front() == '#' || name.size() >= std::size(wide))
        return std::nullopt;
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide,
                            static_cast<int>(std::size(wide)) - 1);
    if (length <= 0)
        return std::nullopt;
    wide[length] = L'\0';
    const HMODULE module = windows::ownModuleHandle();
    const HRSRC found = FindResourceW(module, wide, L"DATA");
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    if (bytes == nullptr || size == 0)
        return std::nullopt;
    // The build stores each file with one zero byte after it.
    return std::string_view(static_cast<const char*>(bytes), size - 1);
}

} // namespace platform
