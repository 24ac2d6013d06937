#include "platform/windows/own_module.h"

namespace platform::windows
{

HMODULE ownModuleHandle()
{
    HMODULE self = nullptr;
    // Unchanged count: the binary cannot go while its own code runs.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModuleHandle), &self);
    return self;
}

} // namespace platform::windows
