#include "engine/util/atomic_wait.h"

#include "engine/util/address_wait_fallback.h"

#include <windows.h>

#include <algorithm>

namespace atomic_wait
{
namespace
{

using WaitOnAddressCall = BOOL(WINAPI*)(volatile VOID*, PVOID, SIZE_T, DWORD);
using WakeByAddressCall = VOID(WINAPI*)(PVOID);

// The system's address wait, found at run time: Windows 7 has none, and a binary that imported it
// would not load there.
struct SystemWait
{
    WaitOnAddressCall wait = nullptr;
    WakeByAddressCall wakeOne = nullptr;
    WakeByAddressCall wakeAll = nullptr;
};

template <class Call> Call systemCall(HMODULE module, const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Windows 8 and later export it from kernelbase.dll, which every process has loaded (so this needs
// no library load while the plug-in's own is being loaded). All three or none.
SystemWait findSystemWait()
{
    const HMODULE kernelBase = GetModuleHandleW(L"kernelbase.dll");
    if (kernelBase == nullptr)
        return {};
    SystemWait found{systemCall<WaitOnAddressCall>(kernelBase, "WaitOnAddress"),
                     systemCall<WakeByAddressCall>(kernelBase, "WakeByAddressSingle"),
                     systemCall<WakeByAddressCall>(kernelBase, "WakeByAddressAll")};
    if (found.wait == nullptr || found.wakeOne == nullptr || found.wakeAll == nullptr)
        return {};
    return found;
}

// Chosen as the binary loads, before any thread of ours waits: sleepers and wakers must take the
// same road.
const SystemWait systemWait = findSystemWait();

} // namespace

namespace detail
{

bool usesSystemWait()
{
    return systemWait.wait != nullptr;
}

void waitOnAddress(volatile void* address, const void* old, std::size_t size, int64_t milliseconds)
{
    if (systemWait.wait == nullptr)
    {
        fallback::waitOnAddress(address, old, size, milliseconds);
        return;
    }
    const DWORD wait =
        milliseconds < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(milliseconds, INFINITE - 1));
    systemWait.wait(address, const_cast<void*>(old), size, wait);
}

void wakeOne(void* address)
{
    if (systemWait.wakeOne != nullptr)
        systemWait.wakeOne(address);
    else
        fallback::wakeAll(address);
}

void wakeAll(void* address)
{
    if (systemWait.wakeAll != nullptr)
        systemWait.wakeAll(address);
    else
        fallback::wakeAll(address);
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
