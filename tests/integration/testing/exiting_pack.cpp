// A module pack whose initialiser ends the process (status 3) while the loader maps it, before any
// of it is asked for a module: an installed library's constructor is its own, and a host that loads
// the plug-in beside it must then end as that library asked, never hang.

#include "sdk/mp_api.h"

#include <chrono>
#include <cstdlib>
#include <thread>

__attribute__((constructor)) static void endTheProcess()
{
    // Long enough for the plug-in's other threads to reach what the loading thread holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::exit(3);
}

extern "C" MP_PACK_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = nullptr;
    return -1;
}
