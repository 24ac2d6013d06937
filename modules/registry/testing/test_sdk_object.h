#pragma once
// A module SDK object for registry tests: answers only IMpUnknown, counts references from 1 and the
// objects alive, and carries a tag saying which routine made it.

#include <atomic>
#include <cstdint>

#include "modules/registry/testing/counted_sdk_object.h"
#include "sdk/mp_api.h"

struct TestSdkObject final : CountedSdkObject<vexa::IMpUnknown, vexa::IID_IMpUnknown>
{
    explicit TestSdkObject(int32_t tag) : tag(tag) { ++alive; }

    const int32_t tag;
    static inline std::atomic<int> alive{0};

private:
    ~TestSdkObject() override { --alive; }
};
