#include "platform/process_wide.h"

#include "platform/constant_lock.h"

#include <atomic>
#include <mutex>

namespace platform
{
namespace
{
struct Kept
{
    void* object;
    void (*destroy)(void*);
    Kept* next;
};

// Constant-initialised, so that objects kept during static initialisation find them ready.
constinit ConstantLock keeperMutex;
constinit Kept* lastKept = nullptr;
constinit std::atomic<int32_t> liveUses{0};
constinit int32_t moduleEntries = 0; // under keeperMutex
} // namespace

void enterModule()
{
    const std::lock_guard lock(keeperMutex);
    ++moduleEntries;
}

bool exitModule()
{
    const std::lock_guard lock(keeperMutex);
    if (moduleEntries > 0)
        --moduleEntries;
    return moduleEntries == 0 && liveUses.load(std::memory_order_acquire) == 0;
}

void detail::keepProcessWide(void* object, void (*destroy)(void*))
{
    auto* kept = new Kept{object, destroy, nullptr};
    const std::lock_guard lock(keeperMutex);
    kept->next = lastKept;
    lastKept = kept;
}

ProcessWideUse::ProcessWideUse()
{
    liveUses.fetch_add(1, std::memory_order_relaxed);
}

ProcessWideUse::~ProcessWideUse()
{
    liveUses.fetch_sub(1, std::memory_order_release);
}

bool releaseProcessWideObjects()
{
    if (liveUses.load(std::memory_order_acquire) != 0)
        return false;
    for (;;)
    {
        Kept* kept = nullptr;
        {
            // Unlocked while an object is deleted: its destructor may reach another kept object, even
            // make one, which is then the next to go.
            const std::lock_guard lock(keeperMutex);
            kept = lastKept;
            if (kept == nullptr)
                return true;
            lastKept = kept->next;
        }
        kept->destroy(kept->object);
        delete kept;
    }
}
} // namespace platform
