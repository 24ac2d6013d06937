/*
 * Waits on a word's change through 64 address-keyed buckets, each a lock and a condition variable.
 */
#include "engine/util/address_wait_fallback.h"

#include <windows.h>

#include <algorithm>
#include <array>

namespace atomic_wait::fallback
{
namespace
{

struct Bucket
{
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE sleepers = CONDITION_VARIABLE_INIT;
};

// Constant-initialised, so no thread meets the table half made.
constinit std::array<Bucket, 64> buckets;

Bucket& bucketOf(const volatile void* address)
{
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    // The hash drops the low three bits and mixes in the bits from 9 up. For address 0x1000, 0x200
    // ^ 0x8 = 0x208 = 520, and 520 % 64 = 8.
    return buckets[((value >> 3) ^ (value >> 9)) % buckets.size()];
}

template <class T> bool holds(const volatile void* address, const void* old)
{
    // The acquire load is compared with the caller's old value at the same width.
    return __atomic_load_n(static_cast<const volatile T*>(address), __ATOMIC_ACQUIRE) ==
           *static_cast<const T*>(old);
}

bool holds(const volatile void* address, const void* old, std::size_t size)
{
    switch (size)
    {
    case 1:
        return holds<uint8_t>(address, old);
    case 2:
        return holds<uint16_t>(address, old);
    case 4:
        return holds<uint32_t>(address, old);
    case 8:
        return holds<uint64_t>(address, old);
    default:
        // An unsupported size reads as changed, so the wait returns at once without sleeping.
        return false;
    }
}

} // namespace

void waitOnAddress(volatile void* address, const void* old, std::size_t size, int64_t milliseconds)
{
    // A negative wait is infinite; a finite one is capped below INFINITE so that a long wait never
    // turns infinite.
    const DWORD wait =
        milliseconds < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(milliseconds, INFINITE - 1));
    Bucket& bucket = bucketOf(address);
    AcquireSRWLockExclusive(&bucket.lock);
    // The compare runs under the bucket lock, which wakeAll also takes, so no wake can fall
    // between the compare and the sleep.
    if (holds(address, old, size))
        SleepConditionVariableSRW(&bucket.sleepers, &bucket.lock, wait, 0);
    ReleaseSRWLockExclusive(&bucket.lock);
}

void wakeAll(void* address)
{
    Bucket& bucket = bucketOf(address);
    // A sleeper that compared before the change now sleeps; one that comes after sees the change.
    AcquireSRWLockExclusive(&bucket.lock);
    ReleaseSRWLockExclusive(&bucket.lock);
    WakeAllConditionVariable(&bucket.sleepers);
}

} // namespace atomic_wait::fallback
