#pragma once
// A module SDK object for registry tests: answers only IMpUnknown, counts references from 1 and the
// objects alive, and carries a tag saying which routine made it.

#include <atomic>
#include <cstdint>

#include "registry/testing/counted_sdk_object.h"
#include "sdk/mp_api.h"

struct TestSdkObject final : CountedSdkObject<vexa::IMpUnknown, vexa::IID_IMpUnknown>
{
    explicit TestSdkObject(int32_t tag) : tag(tag) { ++alive; }

    const int32_t tag;
    static inline std::atomic<int> alive{0};

private:
    ~TestSdkObject() override { --alive; }
};

// A create routine whose objects carry `Tag` (a vexa::MP_SUBTYPE_... or any other number).
template <int32_t Tag> vexa::IMpUnknown* makeTestSdkObject()
{
    return new TestSdkObject(Tag);
}

// The tag of an object made by makeTestSdkObject; -1 for none. Releases the object.
inline int32_t madeTag(vexa::IMpUnknown* object)
{
    if (!object)
        return -1;
    const int32_t tag = static_cast<TestSdkObject*>(object)->tag;
    object->release();
    return tag;
}
