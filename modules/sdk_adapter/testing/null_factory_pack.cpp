// A library with the pack export whose factory is missing: the export gives nothing.

#include "sdk/mp_api.h"

extern "C" MP_PACK_EXPORT int32_t MP_GetFactory(void** factory)
{
    *factory = nullptr;
    return 0;
}
