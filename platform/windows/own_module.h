#pragma once
// The binary (program or DLL) that holds this code. The platform layer is linked statically into
// each binary, so that is the caller's own: its resources, its window classes, its path.

#include <windows.h>

namespace platform::windows
{

// Null only when the system cannot tell. [any thread]
HMODULE ownModuleHandle();

} // namespace platform::windows
