#pragma once
// A module SDK object for registry tests: answers only IMpUnknown, counts references from 1 and the
// objects alive, and carries a tag saying which routine made it.

#include <atomic>
#include <cstdint>

#include "sdk/mp_api.h"

struct TestSdkObject final : vexa::IMpUnknown
{
    explicit TestSdkObject(std::int32_t tag) : tag(tag) { ++alive; }

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (iid == vexa::IID_IMpUnknown)
        {
            addRef();
            *out = static_cast<vexa::IMpUnknown*>(this);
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

    const std::int32_t tag;
    std::int32_t references = 1;
    static inline std::atomic<int> alive{0};

private:
    ~TestSdkObject() { --alive; }
};
