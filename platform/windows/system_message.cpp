/*
 * Turns a Windows error code into the system's UTF-8 text for it.
 */
#include "platform/windows/system_message.h"

#include "platform/windows/wide_text.h"

namespace platform::windows
{

std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? toUtf8(std::wstring_view(text, length)) : std::string();
    LocalFree(text);
    // The system's texts end in "\r\n", which is removed here along with trailing spaces.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace platform::windows
