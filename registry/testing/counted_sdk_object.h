#pragma once
// The reference counting of module SDK objects that registry tests make: counts from 1, deletes
// itself at 0, and answers queryInterface for `Interface` (by `interfaceId`) and IMpUnknown, adding
// a reference for each answer.

#include <cstdint>

#include "sdk/mp_api.h"

template <class Interface, const vexa::MpGuid& interfaceId> class CountedSdkObject : public Interface
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (iid == interfaceId || iid == vexa::IID_IMpUnknown)
        {
            addRef();
            *out = static_cast<Interface*>(this);
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override
    {
        const int32_t count = --references;
        if (count == 0)
            delete this;
        return count;
    }

    int32_t references = 1;

protected:
    virtual ~CountedSdkObject() = default;
};
