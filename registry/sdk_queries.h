#pragma once
// Asking module-SDK objects for their interfaces, as pack factories and the parts they make answer.
// [any thread]

#include "sdk/mp_api.h"

// `object`'s interface `iid`, carrying its own reference; null when the object does not answer it.
template <class Interface> Interface* sdkQuery(vexa::IMpUnknown* object, const vexa::MpGuid& iid)
{
    void* found = nullptr;
    if (object->queryInterface(iid, &found) != vexa::MP_OK)
        return nullptr;
    return static_cast<Interface*>(found);
}

// Releases what a failed creation may still have given.
inline void releaseIfGiven(void* object)
{
    if (object)
        static_cast<vexa::IMpUnknown*>(object)->release();
}
