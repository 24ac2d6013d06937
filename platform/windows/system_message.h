#pragma once
// The system's own words for an error code, in UTF-8.

#include <windows.h>

#include <string>

namespace platform::windows
{

// Without trailing line breaks; empty when the system has no text for `code`. [any thread]
std::string systemMessage(DWORD code);

} // namespace platform::windows
