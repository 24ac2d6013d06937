#include "engine/util/atomic_wait.h"

#include <windows.h>

#include <algorithm>

namespace atomic_wait
{
namespace detail
{

void waitOnAddress(volatile void* address, const void* old, std::size_t size, int64_t milliseconds)
{
    const DWORD wait =
        milliseconds < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(milliseconds, INFINITE - 1));
    WaitOnAddress(address, const_cast<void*>(old), size, wait);
}

void wakeOne(void* address)
{
    WakeByAddressSingle(address);
}

void wakeAll(void* address)
{
    WakeByAddressAll(address);
}

} // namespace detail

void Semaphore::release()
{
    count_.fetch_add(1, std::memory_order_release);
    wakeOne(count_);
}

bool Semaphore::tryTake()
{
    int32_t count = count_.load(std::memory_order_acquire);
    while (count > 0)
        if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acquire))
            return true;
    return false;
}

void Semaphore::acquire()
{
    while (!tryTake())
        waitWhile(count_, 0);
}

bool Semaphore::tryAcquireFor(std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        if (tryTake())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int32_t none = 0;
        detail::waitOnAddress(&count_, &none, sizeof none, left.count());
    }
}

} // namespace atomic_wait
